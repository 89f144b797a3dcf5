/*
 * Turns the chosen passport forms of one bridge into Word documents. The form number, 0 to 7, ties
 * the parts together: it indexes the tick boxes, captions and page counts, picks the template, and
 * travels in the user data of the list rows. MakeDocuments turns the ticks into the list of
 * documents. BuildDocuments then works through that list in a fixed order: fill the documents,
 * number the pages across them, write the counts on the title page. A starting page number needs
 * the counts of the documents before it, so numbering waits until the documents are made.
 */
#include "documents/print/form_print_brd.h"

#include "framework/settings/config.h"
#include "platform/office/private_output.h"
#include "platform/ui/message_box.h"
#include "platform/ui/slot_guard.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Indexed by form number. The text labels the tick box and, through box->text(), the row in the
// document list.
const char *const FormCaptions[PassportFormCount] = {
    "Титульный лист",
    "Общие сведения (форма 1)",
    "Пролетные строения (форма 2)",
    "Опоры (форма 3)",
    "Список документации (форма 4)",
    "Ведомость дефектов (форма 5)",
    "Состояние (форма 6)",
    "Объекты",
};

// Worded to follow "Создание " in the progress text of MakeFormDocument, and kept in the order of
// FormCaptions.
const char *const FormTitles[PassportFormCount] = {
    "Титульного листа",    "формы \"Общие сведения\"",     "формы \"Пролетные строения\"",   "формы \"Опоры\"",
    "формы \"Документы\"", "формы \"Ведомость дефектов\"", "формы \"Состояние сооружения\"", "формы \"Объекты\"",
};

QString PrintCaption()
{
    return QStringLiteral("Печать форм паспорта");
}

} // namespace

TFormPrintBrd::TFormPrintBrd(QWidget *parent, IPassportPrintData *data)
    : TFormWordPrint(parent)
    , m_data(data)
{
    setObjectName(QStringLiteral("FormPrintBrd"));
    setWindowTitle(QStringLiteral("Создание документов Word"));
    // Zero would read as a counted document without pages, so the array must not keep its initial
    // zeros.
    m_pageCounts.fill(-1);

    GroupBoxForms = new QGroupBox(QStringLiteral(" Выберите форму для печати: "), PanelBeginPrint);
    GroupBoxForms->setObjectName(QStringLiteral("GroupBoxForms"));
    auto *grid = new QGridLayout(GroupBoxForms);
    RadioCurrentForm = new QRadioButton(QStringLiteral("Текущая форма"), GroupBoxForms);
    RadioCurrentForm->setObjectName(QStringLiteral("RadioCurrentForm"));
    RadioAllForms = new QRadioButton(QStringLiteral("Все формы"), GroupBoxForms);
    RadioAllForms->setObjectName(QStringLiteral("RadioAllForms"));
    RadioAllForms->setChecked(true);
    grid->addWidget(RadioCurrentForm, 0, 0);
    grid->addWidget(RadioAllForms, 0, 1);
    for (int n = 0; n < PassportFormCount; ++n) {
        auto *box = new QCheckBox(QString::fromUtf8(FormCaptions[n]), GroupBoxForms);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(n));
        box->setProperty("Tag", n);
        box->setChecked(true);
        CheckBoxes[n] = box;
        // Row 0 holds the radio buttons and the boxes fill two columns of four below it: form 5
        // lands in row 2, column 1.
        grid->addWidget(box, 1 + n % 4, n / 4);
        // setChecked does not emit clicked, so ticks changed in code do not come back through
        // CheckBox0Click.
        ConnectGuarded(box, &QCheckBox::clicked, this, [this, box] { CheckBox0Click(box); });
    }
    PanelBeginPrint->layout()->addWidget(GroupBoxForms);
    // Kept for its place in the layout of the start panel; nothing reads it.
    CheckForms = new QListWidget(PanelBeginPrint);
    CheckForms->setObjectName(QStringLiteral("CheckForms"));
    CheckForms->hide();
    ConnectGuarded(RadioCurrentForm, &QRadioButton::clicked, this, [this] { RadioAllFormsClick(); });
    ConnectGuarded(RadioAllForms, &QRadioButton::clicked, this, [this] { RadioAllFormsClick(); });

    auto *endLayout = static_cast<QVBoxLayout *>(PanelEndPrint->layout());
    LabelFormCase = new QLabel(PanelEndPrint);
    LabelFormCase->setObjectName(QStringLiteral("LabelFormCase"));
    ListBoxDocuments = new QListWidget(PanelEndPrint);
    ListBoxDocuments->setObjectName(QStringLiteral("ListBoxDocuments"));
    endLayout->insertWidget(0, LabelFormCase);
    endLayout->insertWidget(1, ListBoxDocuments, 1);
    // takeAt hands the item to the caller, so it must be deleted here. Index 2 is right only after
    // the two inserts above, which moved the layout's former first item there.
    delete endLayout->takeAt(2); // the stretch above the mode choice; the list takes the room
    connect(ListBoxDocuments, &QListWidget::itemDoubleClicked, this, [this] { BtnStartClick(); });

    const TVelmarodConfig *config = GetConfig();
    // Bit n stands for form n. Without a configuration, 255 ticks all eight boxes; a stored 5
    // ticks forms 0 and 2.
    const int forms = config ? config->PrintForms() : 255;
    for (int n = 0; n < PassportFormCount; ++n)
        CheckBoxes[n]->setChecked(forms & (1 << n));
    resize(520, 330);
}

TFormPrintBrd::~TFormPrintBrd() = default;

QString TFormPrintBrd::TemplatePath(int form)
{
    const TVelmarodConfig *config = GetConfig();
    const bool wide = config && config->DefectSheetStyle() != 0;
    return PassportTemplatePath(config ? config->FolderDot() : QString(), PassportTemplateName(form, wide));
}

// Without a configuration the setting is empty and PassportDocumentName supplies its default.
// Documents are also found and closed by this name, so a setting changed during a run would make
// those lookups miss.
QString TFormPrintBrd::DocumentName(int form)
{
    const TVelmarodConfig *config = GetConfig();
    return PassportDocumentName(config ? config->BrdForm(form) : QString());
}

QString TFormPrintBrd::DocumentPath(int form)
{
    const TVelmarodConfig *config = GetConfig();
    return PassportDocumentPath(config ? config->FolderDoc() : QString(), DocumentName(form));
}

void TFormPrintBrd::SetCurrentForm(int form)
{
    if (form == m_currentForm)
        return;
    const bool inRange = m_currentForm >= 0 && m_currentForm < PassportFormCount;
    // In current-form mode the box of the page being left was forced on, so its own tick is put
    // back while m_currentForm still names it. In all-forms mode the box already shows its own
    // tick.
    if (RadioCurrentForm->isChecked() && inRange)
        CheckBoxes[m_currentForm]->setChecked(m_savedState);
    m_currentForm = form;
    // Must be read before RadioAllFormsClick, which may force the box on: an unticked form 2 is
    // saved as false, then shown ticked in current-form mode.
    if (form >= 0 && form < PassportFormCount)
        m_savedState = CheckBoxes[form]->isChecked();
    RadioAllFormsClick();
}

// Shows all boxes, or the current page's alone and ticked. Hidden boxes keep their ticks, which is
// why MakeDocuments tests for hidden boxes as well as for ticks.
void TFormPrintBrd::RadioAllFormsClick()
{
    const bool all = RadioAllForms->isChecked();
    for (int n = 0; n < PassportFormCount; ++n) {
        QCheckBox *box = CheckBoxes[n];
        if (n == m_currentForm)
            box->setChecked(all ? m_savedState : true);
        box->setVisible(all || n == m_currentForm);
    }
}

// In all-forms mode a click on the current page's box updates the saved tick. In current-form mode
// the click is undone, because the only form on offer must stay chosen.
void TFormPrintBrd::CheckBox0Click(QCheckBox *box)
{
    if (box->property("Tag").toInt() != m_currentForm)
        return;
    if (RadioAllForms->isChecked())
        m_savedState = box->isChecked();
    else
        box->setChecked(true);
}

void TFormPrintBrd::SetStartEnabled(bool enabled)
{
    TFormWordPrint::SetStartEnabled(enabled);
    // findChildren searches recursively, so the radio buttons and the tick boxes, shown or hidden,
    // are locked and released together.
    for (QWidget *child : GroupBoxForms->findChildren<QWidget *>())
        child->setEnabled(enabled);
}

// With 20 defects the text names 15 as printed and 5 as left out. It starts with a line break so
// that callers can append it to their own message.
QString TFormPrintBrd::DefectsLeftOutText() const
{
    if (m_defectsLeftOut <= 0)
        return QString();
    return QStringLiteral("\nВ ведомость вошли первые %1 дефектов, не вошли: %2.")
        .arg(MaxPrintedDefects)
        .arg(m_defectsLeftOut);
}

void TFormPrintBrd::RadioPrintModeClick()
{
    TFormWordPrint::RadioPrintModeClick();
    // The defects left out of the sheet stay in sight as long as the documents are.
    if (RunState() == rsDone || RunState() == rsRunning)
        SetActionText(LabelAction->text() + DefectsLeftOutText());
    LabelFormCase->setText(PrintModeIndex() == 0 ? QStringLiteral("Выберите форму для печати:")
                                                 : QStringLiteral("Выберите форму для просмотра:"));
}

// Folds the ticks into the mask that the constructor reads back: forms 0 and 2 ticked give 1 + 4 =
// 5.
void TFormPrintBrd::FormClose()
{
    int forms = 0;
    for (int n = 0; n < PassportFormCount; ++n)
        if (CheckBoxes[n]->isChecked())
            forms |= 1 << n;
    if (TVelmarodConfig *config = GetConfig())
        config->SetPrintForms(forms);
    TFormWordPrint::FormClose();
}

// MakeDocuments adds the rows in ascending form order, so the result is ascending too.
// PassportNumberingLimit and FillPageCounts rely on that.
QList<int> TFormPrintBrd::ListedForms() const
{
    QList<int> forms;
    for (int i = 0; i < ListBoxDocuments->count(); ++i)
        forms.append(ListBoxDocuments->item(i)->data(Qt::UserRole).toInt());
    return forms;
}

QString TFormPrintBrd::GetDocumentName()
{
    const QListWidgetItem *item = ListBoxDocuments->currentItem();
    return item ? DocumentName(item->data(Qt::UserRole).toInt()) : QString();
}

// Goes through all eight names, not just the listed ones, so that documents of an earlier run with
// other forms ticked are closed as well.
void TFormPrintBrd::CloseDocuments()
{
    TPrintWord *word = Word();
    if (!word)
        return;
    for (int n = 0; n < PassportFormCount; ++n)
        word->CloseDocument(DocumentName(n));
}

// Uses the row counts stored by MakeDocuments instead of querying again, so the list and the
// counts must be set first.
int TFormPrintBrd::GetStepCount()
{
    return PassportStepCount(ListedForms(), m_documentCount, m_defectCount, m_objectCount);
}

void TFormPrintBrd::MakeDocuments()
{
    ListBoxDocuments->clear();
    bool chosenEmpty = false;
    for (int n = 0; n < PassportFormCount; ++n) {
        QCheckBox *box = CheckBoxes[n];
        // isHidden asks about the box itself. isVisible would also be false while a parent panel
        // is hidden, and would drop boxes that are still on offer.
        if (box->isHidden() || !box->isChecked())
            continue;
        // A chosen form without data is left out without a message if other forms remain. The flag
        // only selects the message for a list that ends up empty.
        if (!m_data->FormHasData(n)) {
            chosenEmpty = true;
            continue;
        }
        auto *item = new QListWidgetItem(box->text(), ListBoxDocuments);
        item->setData(Qt::UserRole, n);
    }
    if (ListBoxDocuments->count() == 0) {
        ShowMessageBox(chosenEmpty ? QStringLiteral("Выбранная для печати форма не содержит данных.")
                                   : QStringLiteral("Надо выбрать хотя бы одну форму."),
                       PrintCaption(), MB_OK | MB_ICONWARNING);
        // Leaves before any rows are counted or any document is touched.
        throw EStopPrinting();
    }
    // GetDocumentName reads the current row, so one is selected from the start.
    ListBoxDocuments->setCurrentRow(0);
    const QList<int> forms = ListedForms();
    // Rows are counted only for the table forms listed, and before the base call, so that
    // GetStepCount has its numbers ready.
    m_documentCount = forms.contains(4) ? m_data->DocumentCount() : 0;
    m_defectCount = forms.contains(5) ? m_data->DefectCount() : 0;
    m_objectCount = forms.contains(7) ? m_data->ObjectCount() : 0;
    TFormWordPrint::MakeDocuments();
    if (Word())
        BuildDocuments();
}

void TFormPrintBrd::BuildDocuments()
{
    try {
        SetActionText(QStringLiteral("Подготовка к созданию документов..."));
        AdvanceProgress();
        // This run makes documents under the same names, so those still open from an earlier run
        // are closed first.
        CloseDocuments();
        const TVelmarodConfig *config = GetConfig();
        // The default folder is the user's own; a link in the place of any folder is refused.
        EnsureDocumentFolder(QFileInfo(DocumentPath(0)).absolutePath());
        m_totalPages = 0;
        const QList<int> forms = ListedForms();
        // Page numbering is on when there is no configuration to say otherwise.
        const int limit = PassportNumberingLimit(forms, !config || config->NumPages());
        m_pageCounts.fill(-1);
        m_defectsLeftOut = 0;
        for (int form : forms)
            MakeFormDocument(form);
        NumberPages(limit);
        FillPageCounts();
        SetActionText(QStringLiteral("Документы успешно сформированы") + DefectsLeftOutText());
        ProgressPrint->hide();
        ProgressPrint->setValue(0);
    } catch (...) {
        // The dialog asks for the focus on failure as well as on success; the same exception then
        // goes on to the caller.
        activateWindow();
        throw;
    }
    activateWindow();
}

void TFormPrintBrd::MakeFormDocument(int form)
{
    TPrintWord *word = Word();
    word->NewDocument(TemplatePath(form), DocumentPath(form));
    AdvanceProgress();
    const QString code = m_data->BridgeCode();
    SetActionText(QStringLiteral("Создание ") + QString::fromUtf8(FormTitles[form]) + QStringLiteral("..."));
    AdvanceProgress();
    // Forms 4, 5 and 7 are tables filled row by row. The others take the lines of their editor
    // through bookmarks.
    switch (form) {
    case 4:
        FillDocuments();
        break;
    case 5:
        FillDefects();
        break;
    case 7:
        FillObjects();
        break;
    default:
        FillEditorBookmarks(form);
        break;
    }
    word->OpenPageHeader();
    FillBookmark(QStringLiteral("Код"), PrintValueText(code));
    word->ClosePageHeader();
    word->GoToStart();
}

// Page counts need every document, so they are read after the last one is made; the count of a document does
// not depend on the number its first page carries.
void TFormPrintBrd::NumberPages(int numberingLimit)
{
    TPrintWord *word = Word();
    // Take forms 0, 1, 2 and 5 with 1, 4, 3 and 6 pages and a limit of 2: form 1 starts at 1 + 1 =
    // 2 and form 2 at 5 + 1 = 6, while form 5 is counted but gets no page number.
    bool totalKnown = true;
    for (int form : ListedForms()) {
        if (!word->FindDocument(DocumentName(form)))
            continue;
        const int count = word->GetPageCount();
        if (form <= numberingLimit) {
            word->OpenPageHeader();
            // Without a count of the documents before, this one numbers from 1.
            if (totalKnown)
                word->SetFirstPageNumber(m_totalPages + 1);
            if (GoToBookmark(QStringLiteral("Page")))
                word->InsertPageNumber();
            word->ClosePageHeader();
        }
        m_pageCounts[form] = count;
        // The flag is not set back within the run: after one unknown count, later forms still get
        // the page number field but no starting number.
        if (count < 0)
            totalKnown = false;
        else
            m_totalPages += count;
        word->GoToStart();
    }
}

// A line's field name is also the name of the bookmark that takes its value, so the two must be
// spelled alike.
void TFormPrintBrd::FillEditorBookmarks(int form)
{
    for (const TPrintLine &line : m_data->EditorLines(form)) {
        // MakeFormDocument writes the bridge code into the page header, so its editor line is
        // skipped here.
        if (line.FieldName == u"NotField" || line.FieldName == u"Brd_Code")
            continue;
        QString value = line.Value;
        if (line.FieldName == u"St_Estimation")
            value = EstimationPrintText(value);
        FillBookmark(line.FieldName, PrintValueText(value));
    }
}

void TFormPrintBrd::WriteCell(const QString &text)
{
    if (!text.isEmpty())
        Word()->InsertText(text);
}

// Each printed row makes four cell moves and writes after the second, third and fourth, so its
// first cell is stepped over. Another column would need another move, or the rows after it would
// shift.
void TFormPrintBrd::FillDocuments()
{
    TPrintWord *word = Word();
    GoToBookmark(QStringLiteral("StartTable"));
    m_data->VisitDocuments([&](const TPrintDocumentRow &row) {
        // Advances before the Found test, so a row whose record is gone still moves the progress
        // but takes no table row.
        AdvanceProgress();
        if (!row.Found)
            return;
        word->NextCell();
        word->NextCell();
        WriteCell(PrintValueText(row.Title));
        word->NextCell();
        WriteCell(PrintValueText(row.Producer));
        word->NextCell();
        WriteCell(PrintValueText(row.KeepPlace));
    });
}

void TFormPrintBrd::FillObjects()
{
    TPrintWord *word = Word();
    GoToBookmark(QStringLiteral("StartTable"));
    m_data->VisitObjects([&](const TPrintObjectRow &row) {
        AdvanceProgress();
        if (!row.Found)
            return;
        word->NextCell();
        word->NextCell();
        WriteCell(PrintValueText(row.Name));
        word->NextCell();
        WriteCell(PrintValueText(row.Text));
        word->NextCell();
        // The move to this cell is already made, so a row without a type keeps the four-move
        // count. The source is printed only beneath a type.
        if (!row.Type.isNull() && !row.Type.toString().isEmpty()) {
            QString text = row.Type.toString();
            if (!row.Source.isEmpty())
                text += QChar(11) + row.Source;
            WriteCell(text);
        }
    });
}

// A defect takes six cell moves. If it opens a new group, one row is left free above it, the
// defect is written, and only then does the free row become the heading.
void TFormPrintBrd::FillDefects()
{
    TPrintWord *word = Word();
    QHash<QString, TPrintSection> sections;
    for (const TPrintSection &section : m_data->Sections())
        sections.insert(section.Code, section);
    TDefectGroup group;
    GoToBookmark(QStringLiteral("StartTable"));
    m_data->VisitDefects(MaxPrintedDefects, [&](const TPrintDefectRow &row) {
        AdvanceProgress();
        if (!row.Found)
            return;
        // Called for found rows only, so the group describes the last defect actually printed.
        const QString heading = DefectHeading(sections, row.Code, group);
        // Six moves pass exactly one row. Its merging waits until the defect is written, because
        // the moves below count unmerged cells.
        if (!heading.isEmpty())
            for (int i = 0; i < 6; ++i)
                word->NextCell();
        word->NextCell();
        word->NextCell();
        WriteCell(PrintValueText(row.Position));
        word->NextCell();
        WriteCell(PrintValueText(row.Description));
        word->NextCell();
        WriteCell(PrintValueText(row.Params));
        word->NextCell();
        QString categories;
        // Values 2 and 3 give "Б 2" and "Д 3" on two lines. Either may be missing; with both null
        // the cell gets no text.
        if (!row.CategSafety.isNull())
            categories = QStringLiteral("Б ") + row.CategSafety.toString();
        if (!row.CategTimeFailure.isNull()) {
            if (!categories.isEmpty())
                categories += QChar(11);
            categories += QStringLiteral("Д ") + row.CategTimeFailure.toString();
        }
        WriteCell(categories);
        word->NextCell();
        WriteCell(PrintValueText(row.Comment));
        if (!heading.isEmpty()) {
            // Goes back from the defect to the free row above, merges it and ties it to the next
            // row, so that a page break does not part the heading from its defect.
            word->SelectRow();
            word->PrevCell();
            word->PrevCell();
            word->SelectRow();
            word->MergeCells();
            word->CenterParagraphs();
            word->ToggleKeepWithNext();
            WriteCell(heading);
            // The next defect counts its cells from the last filled row, so the cursor must leave
            // the heading.
            word->GoToEnd();
            word->MoveLeftChar();
        }
    });
    // The count covers all defects while the visit stops at the maximum: 20 leaves 5 out, 12
    // leaves none.
    m_defectsLeftOut = std::max(0, m_defectCount - MaxPrintedDefects);
}

void TFormPrintBrd::FillPageCounts()
{
    const QList<int> forms = ListedForms();
    TPrintWord *word = Word();
    // The list is ascending, so form 0 can only come first. Without a title page there is nowhere
    // to write the counts.
    if (forms.isEmpty() || forms.first() != 0 || !word->FindDocument(DocumentName(0)))
        return;
    for (int form : forms) {
        // Form 7 and the title page itself have no count to show here, and an unknown count leaves
        // its bookmark untouched.
        if (form < 1 || form > 6 || m_pageCounts[form] < 0)
            continue;
        const QString name = QStringLiteral("PagesF%1").arg(form);
        if (GoToBookmark(name)) {
            word->DeleteSelection();
            FillBookmark(name, QString::number(m_pageCounts[form]));
        }
    }
    word->GoToStart();
}
