#pragma once

// The report editor (TFormReportEdit): a report's general data, its SQL, the captions and types of its parameters
// and the captions, widths and totals of its result columns, and the report file (.rep) read and written. The
// report form gives it the Report row (edited or inserted) and posts it: its before-post work calls ApplySql,
// SaveParams and the Build... lists here. Nothing reaches the database until that post, which writes the report and
// its RptParam rows in one transaction; a refused post leaves the editor open with the report as it was stored.

#include "documents/reports/report_connection.h"
#include "documents/reports/report_file.h"
#include "documents/reports/report_items.h"
#include "framework/forms/editor_forms.h"

#include <QString>

class QAction;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class TFormReport;
class TMemTable;

// The width in characters a new result column gets for its type and declared size.
int ReportDisplayWidth(int type, int size);

class TFormReportEdit : public TFormDlgInput
{
    Q_OBJECT
public:
    explicit TFormReportEdit(TFormReport *owner);
    ~TFormReportEdit() override;

    // The field-list editor, the SQL text and both grids take no input.
    void SetReadOnly(bool readOnly);
    bool ReadOnly() const noexcept { return m_readOnly; }

    // Checks the SQL (empty, the forbidden words, then SQLite on the report connection: one reading statement),
    // tidies its order clause and brings the parameter and field lists in line with it. A refusal shows its message
    // and aborts silently; an SQL error raises it.
    void ApplySql();
    // The parameter rows written into RptParam for the report (inside the caller's transaction).
    void SaveParams();
    TReportColumnList BuildColumnItems() const;
    TReportFieldList BuildFieldItems() const;
    TReportParamList BuildParamItems() const;

    // Set by a report read from a file until the report is posted.
    bool FileFlag() const noexcept { return m_fileFlag; }
    void ClearFileFlag() { m_fileFlag = false; }

    // The report file: the edited report posted, then written to `path`; raises Exception on failure.
    void SaveToFile(const QString &path);
    // A parsed file applied to the record and the lists (a damaged file changes nothing), then posted.
    void LoadFromFile(const QString &path);

    // The page states: 0 only the general and SQL pages, 1 with the parameters, 2 with the fields too.
    int PageState() const noexcept { return m_pageState; }
    void SetPageState(int state);

    void done(int result) override;

    // ---- Components ----
    QTabWidget *PageReportEdit = nullptr;
    QWidget *TabCommon = nullptr;
    QWidget *TabSQL = nullptr;
    QWidget *TabParams = nullptr;
    QWidget *TabFields = nullptr;
    QPlainTextEdit *DBMemoSQL = nullptr;
    TMemTable *MemTblParams = nullptr;
    TMemTable *MemTblFields = nullptr;
    TDBGridEh *DBGridParams = nullptr;
    TDBGridEh *DBGridFields = nullptr;
    QPushButton *BtnTest = nullptr;
    QToolButton *ToolBtnFile = nullptr;
    QMenu *MenuFile = nullptr;
    QAction *ItemFileOpen = nullptr;
    QAction *ItemFileSave = nullptr;
    QAction *ItemFileOptions = nullptr;

    void BtnTestClick();
    void ItemFileOpenClick();
    void ItemFileSaveClick();
    void ItemFileOptionsClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The steps of the constructor, in order.
    void MakePages();
    void MakeSqlPage();
    void MakeParamsTable();
    void MakeFieldsTable();
    void KeepListsToSql();
    void MakeGrids();
    void MakeFileButtons();
    void FormShow();
    void LoadLists();
    // The result columns as rows of the fields list (appended, not replacing).
    void AppendColumnRows(const TReportColumnList &columns);
    // The SQL text of the memo into the record (when it differs).
    void TakeSqlText();
    void MakeParams(const TReportStatementInfo &info);
    void MakeFields(const TReportStatementInfo &info);
    // The type of each result column: declared, else the class of its first non-NULL value, else a string.
    QList<int> ResultTypes(const QString &sql, const TReportStatementInfo &info, QList<int> *sizes);
    // A changed caption, width, type or total: the row posted and the report record put in edit.
    void ListRowChanged(TMemTable *table);
    void MarkRecordChanged();
    void ApplyFileData(const TReportFileData &data, const QString &path);

    TFormReport *m_owner;
    int m_pageState = 255;
    bool m_busy = false;
    bool m_readOnly = false;
    bool m_fileFlag = false;
    bool m_changing = false;
    bool m_shown = false;
    // The result types of the last preparation, by field name.
    QList<QPair<QString, int>> m_resultFields;
};
