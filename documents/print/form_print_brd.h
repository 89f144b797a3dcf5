#pragma once

// Passport printing: up to eight documents of one bridge, one per passport form (the title page and forms 1
// to 7), each made from its template (Form<n>.dotx in FolderDot), filled through bookmarks and table cells
// from the bridge's data and saved under its BrdForm<n> name in FolderDoc. Page counts come from one
// conversion once every document exists; then the starting page numbers, the page number fields and the
// title page's counts are written. The data are borrowed and must outlive the dialog.

#include "documents/print/passport_print_data.h"
#include "documents/print/word_document_dialog.h"

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QRadioButton;

class TFormPrintBrd : public TFormWordPrint
{
    Q_OBJECT
public:
    TFormPrintBrd(QWidget *parent, IPassportPrintData *data);
    ~TFormPrintBrd() override;

    void SetCurrentForm(int form);
    int CurrentForm() const noexcept { return m_currentForm; }
    void RadioAllFormsClick();
    void CheckBox0Click(QCheckBox *box);
    void SetStartEnabled(bool enabled) override;
    void RadioPrintModeClick() override;
    QString GetDocumentName() override;
    void CloseDocuments() override;
    int GetStepCount() override;

    // The form numbers of ListBoxDocuments, in list order.
    QList<int> ListedForms() const;
    // The page counts of this run, -1 for a form not made or not counted.
    const std::array<int, PassportFormCount> &PageCounts() const noexcept { return m_pageCounts; }
    // The template and document paths of form n with the current settings.
    static QString TemplatePath(int form);
    static QString DocumentName(int form);
    static QString DocumentPath(int form);

    QGroupBox *GroupBoxForms = nullptr;
    QRadioButton *RadioCurrentForm = nullptr;
    QRadioButton *RadioAllForms = nullptr;
    std::array<QCheckBox *, PassportFormCount> CheckBoxes{};
    QListWidget *ListBoxDocuments = nullptr;
    QLabel *LabelFormCase = nullptr;
    QListWidget *CheckForms = nullptr;

protected:
    void MakeDocuments() override;
    void FormClose() override;

private:
    void BuildDocuments();
    void MakeFormDocument(int form);
    void NumberPages(int numberingLimit);
    void FillEditorBookmarks(int form);
    void FillDocuments();
    void FillDefects();
    void FillObjects();
    void FillPageCounts();
    void WriteCell(const QString &text);
    // The notice of the defects the sheet left out, on a line of its own; empty when none.
    QString DefectsLeftOutText() const;

    IPassportPrintData *m_data;
    int m_currentForm = -1;
    bool m_savedState = false;
    int m_totalPages = 0;
    std::array<int, PassportFormCount> m_pageCounts{};
    // Counted once a run, for the progress maximum.
    int m_documentCount = 0;
    int m_defectCount = 0;
    int m_objectCount = 0;
    int m_defectsLeftOut = 0;
};
