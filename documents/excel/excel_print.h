#pragma once

// The dialog that makes the spreadsheet document of a list grid: the title, Start, and the action line with the
// document's figures. The workbook is written to "<FolderDoc>/<title>.xlsx" and shown by the desktop's program.
// Main thread only.

#include "documents/print/any_print.h"

#include <QString>

class QLabel;
class QLineEdit;
class TDBGridEh;

// The document's file for a title: "/" and control characters made "_", a trailing ".xlsx" or ".xls" dropped,
// ".xlsx" appended, in the folder (empty: the user's documents folder); " (2)", " (3)" .. before the extension
// while the name is taken.
QString ExcelDocumentPath(const QString &folderDoc, const QString &title);

class TFormExcelPrint : public TFormAnyPrint
{
    Q_OBJECT
public:
    explicit TFormExcelPrint(QWidget *parent = nullptr);

    // Set by the caller before the dialog is shown. List kind 1 (roads) makes no road rows, 10 (regions) no
    // region rows.
    void SetGrid(TDBGridEh *grid) { m_grid = grid; }
    void SetDocumentCaption(const QString &caption);
    void SetListKind(int kind) { m_listKind = kind; }

    QLabel *Label1 = nullptr;
    QLineEdit *EditDocumentCaption = nullptr;

    void BtnStartClick();
    // The file of the last document made; empty before.
    QString DocumentFile() const { return m_documentFile; }

    void CloseDocuments() override {}
    QString GetDocumentName() override { return m_documentFile; }
    int GetStepCount() override { return 7; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BadTemplate(const QString &why);

    TDBGridEh *m_grid = nullptr;
    int m_listKind = 0;
    QString m_documentFile;
};
