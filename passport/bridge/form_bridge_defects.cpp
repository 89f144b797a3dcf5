// The defects page of the passport: the heading with the defect's number and its classifier path, the
// grid of the bridge's defects, the catalogue, the parameters, clone, delete and the section filter.
// Every write of a defect with its parameters runs in one transaction (passport/dialogs/defect_rows.h);
// the page's tables are read again afterwards.

#include "framework/controls/my_win_msg.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/forms/editor_forms.h"
#include "framework/settings/config.h"
#include "passport/bridge/form_bridge.h"
#include "passport/dialogs/defect_rows.h"
#include "passport/dialogs/defect_show.h"
#include "passport/dialogs/edit_params.h"
#include "passport/dialogs/filter_defect.h"
#include "passport/query/condition_dialogs.h"
#include "passport/query/query_inp_list_box.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QVBoxLayout>

#include <functional>

namespace {

// Starting height of the defect list when it is switched on; the editor below gets the rest of the
// splitter.
constexpr int DefectGridHeight = 200;

// A double click on the heading opens the catalogue for the defect.
class THeadingClicks : public QObject
{
public:
    // The owner becomes the QObject parent, so the filter is deleted together with the widget it
    // is made for and needs no member to hold it.
    THeadingClicks(QObject *owner, std::function<void()> clicked)
        : QObject(owner)
        , m_clicked(std::move(clicked))
    {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Everything but a double click goes on to the default handling, so the context menu and
        // repainting of the watched widget work as usual. The double click itself is consumed by
        // the true below.
        if (event->type() != QEvent::MouseButtonDblClick)
            return QObject::eventFilter(watched, event);
        m_clicked();
        return true;
    }

private:
    std::function<void()> m_clicked;
};

// Gives -1 for "no defect", the mark the callers pass on and test. The closed query is tested
// first, so a field is read from an open, non-empty query.
qint32 CurrentDefectNo(const TQuery *navigation)
{
    if (!navigation->Active() || navigation->IsEmpty())
        return -1;
    return navigation->FieldByName(QStringLiteral("Def_No"))->AsInteger();
}

} // namespace

// ---- The classifier and the texts of the defect row ----

const TDefectClassifier &TFormBridge::DefectClassifier()
{
    // Loaded on first use. While the system database is missing or not connected the classifier
    // stays empty and every later call tries again, so texts asked for early come out without it
    // and later ones are complete.
    if (m_defectClassifier.IsEmpty()) {
        TDatabase *system = DatabaseByAlias(QStringLiteral("PSystemDB"));
        if (system && system->Connected())
            m_defectClassifier.Load(system);
    }
    return m_defectClassifier;
}

QString TFormBridge::GetSectionPathText(const QString &code, int indent)
{
    return DefectClassifier().SectionPathText(code, indent);
}

QString TFormBridge::GetDefectParamsText(qint32 defectNo)
{
    // A negative number stands for no defect; it gives an empty text, as a closed database does,
    // so a text can be asked for at any moment.
    TDatabase *database = Module->TblDefect->Database();
    if (!database || !database->Connected() || defectNo < 0)
        return {};
    QList<TDefectParamValue> values;
    // A failed read gives the text of what could be read.
    try {
        for (const TDefectParamRow &row : ReadDefectParams(database, defectNo))
            values << TDefectParamValue{row.Param, row.Value, row.Dim};
    } catch (const std::exception &) {
    }
    return DefectParamsText(values);
}

// Lets the module get texts that need the form's classifier and parameter reading. Both functions
// capture this form, so they must not be called after it is destroyed.
void TFormBridge::InstallDefectHooks()
{
    Module->Hooks.DefectParamsText = [this](TModuleBridge *module) {
        // FindField is tested for null here and below, so a table without the field gives an empty
        // text instead of an error.
        const TField *no = module->TblDefect->FindField(QStringLiteral("Def_No"));
        return no && !no->IsNull() ? GetDefectParamsText(no->AsInteger()) : QString();
    };
    Module->Hooks.DefectSectionText = [this](TModuleBridge *module) {
        const TField *code = module->TblDefect->FindField(QStringLiteral("Def_Code"));
        // The heading shows the number beside the path, so the path needs no indent.
        return code ? GetSectionPathText(code->AsString().trimmed(), 0) : QString();
    };
}

// ---- The page's widgets ----

void TFormBridge::AddDefectNavigationFields()
{
    // The fields are declared by hand because the grid shows values the SELECT does not return:
    // the record number and the three classifier texts are worked out row by row in OnCalcFields.
    TQuery *query = QueryNavDefect;
    query->AddField(std::make_unique<TIntegerField>(QStringLiteral("Def_No")))->SetVisible(false);
    // Has to come before the two lines below, which look up RecNo and RecNoAndCount by name.
    TFormWithEditForm::AddRecNoFields(query);
    query->FieldByName(QStringLiteral("RecNo"))->SetDisplayWidth(4);
    query->FieldByName(QStringLiteral("RecNoAndCount"))->SetVisible(false);
    query->AddField(std::make_unique<TStringField>(QStringLiteral("Def_Code"), 10))->SetVisible(false);
    // Section, Element and Type are calculated from Def_Code, which is why the code itself must be
    // in the query although it stays hidden.
    query->AddField(std::make_unique<TStringField>(QStringLiteral("Section"), 50, fkCalculated))
        ->SetDisplayLabel(QStringLiteral("Раздел"));
    query->AddField(std::make_unique<TStringField>(QStringLiteral("Element"), 100, fkCalculated))
        ->SetDisplayLabel(QStringLiteral("Элемент (объект)"));
    query->AddField(std::make_unique<TStringField>(QStringLiteral("Type"), 100, fkCalculated))
        ->SetDisplayLabel(QStringLiteral("Тип дефекта"));
    query->AddField(std::make_unique<TStringField>(QStringLiteral("Def_Description"), 200))
        ->SetDisplayLabel(QStringLiteral("Описание дефекта"));
    for (const char *name : {"Def_BuildingsNumbers", "Def_SupportsNumbers", "Def_Element", "Def_Localization"})
        query->AddField(std::make_unique<TStringField>(QLatin1String(name), 160))->SetVisible(false);
    // Runs for the rows of the query as they are read. One look-up of the trimmed code gives all
    // three texts, and an edit to the classifier path therefore shows after the query is reopened.
    query->OnCalcFields.Set(query, [this](TDataSet *dataSet) {
        TFormWithEditForm::CalcRecNoAndCount(dataSet);
        const TDefectClassifier::TGridTexts texts =
            DefectClassifier().GridTexts(dataSet->FieldByName(QStringLiteral("Def_Code"))->AsString().trimmed());
        // The cuts match the sizes the fields were declared with above, 50 for Section and 100 for
        // Element and Type. Change a size and its cut together.
        dataSet->FieldByName(QStringLiteral("Section"))->SetAsString(texts.Section.left(50));
        dataSet->FieldByName(QStringLiteral("Element"))->SetAsString(texts.Element.left(100));
        dataSet->FieldByName(QStringLiteral("Type"))->SetAsString(texts.Type.left(100));
    });
}

// Rebuilds a sheet that already holds the editor: the heading goes on top, and the editor moves
// from the sheet's layout into a splitter under the defect grid. Runs before UpdateDefectPage can
// do anything, since that method leaves while PnlDefSection is null.
void TFormBridge::BuildDefectPage(QWidget *sheet, TDBInpListBox *editor, TDataSource *navigation)
{
    // The sheet must come with a QVBoxLayout; the cast does not check it.
    auto *layout = static_cast<QVBoxLayout *>(sheet->layout());
    layout->removeWidget(editor);

    PnlDefSection = new QWidget(sheet);
    PnlDefSection->setObjectName(QStringLiteral("PnlDefSection"));
    auto *heading = new QHBoxLayout(PnlDefSection);
    heading->setContentsMargins(4, 2, 4, 2);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(21);
    StaticDefNo = new QLabel(PnlDefSection);
    StaticDefNo->setObjectName(QStringLiteral("StaticDefNo"));
    StaticDefNo->setFont(font);
    StaticDefNo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    DBTextSection = new QLabel(PnlDefSection);
    DBTextSection->setObjectName(QStringLiteral("DBTextSection"));
    DBTextSection->setFont(font);
    DBTextSection->setAlignment(Qt::AlignCenter);
    DBTextSection->setWordWrap(true);
    heading->addWidget(StaticDefNo, 0, Qt::AlignTop);
    heading->addWidget(DBTextSection, 1);
    layout->addWidget(PnlDefSection);

    PopupSection = new QMenu(this);
    PopupSection->setObjectName(QStringLiteral("PopupSection"));
    QAction *item = PopupSection->addAction(QStringLiteral("&Код дефекта..."));
    item->setObjectName(QStringLiteral("PopItemSection"));
    ConnectGuarded(item, &QAction::triggered, this, &TFormBridge::PopItemSectionClick);
    PnlDefSection->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the position inside the panel, while popup needs screen coordinates.
    connect(PnlDefSection, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupSection->popup(PnlDefSection->mapToGlobal(pos)); });
    // An event filter is not a signal connection, so ConnectGuarded cannot cover it and Guard is
    // called by hand; Qt does not support exceptions passing through its event delivery.
    auto *clicks = new THeadingClicks(PnlDefSection, [this] { Guard(this, &TFormBridge::PopItemSectionClick); });
    PnlDefSection->installEventFilter(clicks);
    DBTextSection->installEventFilter(clicks);

    SplitterDefects = new QSplitter(Qt::Vertical, sheet);
    SplitterDefects->setObjectName(QStringLiteral("SplitterDefects"));
    // Dragging the splitter can shrink the grid or the editor to its minimum size but not fold it
    // away.
    SplitterDefects->setChildrenCollapsible(false);
    PnlDefectGrid = new QWidget(SplitterDefects);
    PnlDefectGrid->setObjectName(QStringLiteral("PnlDefectGrid"));
    auto *gridLayout = new QVBoxLayout(PnlDefectGrid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    DBGridDefects = new TDBGridEh(PnlDefectGrid);
    DBGridDefects->setObjectName(QStringLiteral("DBGridDefects"));
    DBGridDefects->SetReadOnly(true);
    DBGridDefects->SetRowSelect(true);
    DBGridDefects->SetDataSource(navigation);
    DBGridDefects->AddColumn(QStringLiteral("RecNo"), QStringLiteral("№ п/п"), 44);
    DBGridDefects->AddColumn(QStringLiteral("Section"), QStringLiteral("Раздел"), 150);
    DBGridDefects->AddColumn(QStringLiteral("Element"), QStringLiteral("Элемент (объект)"), 170);
    DBGridDefects->AddColumn(QStringLiteral("Type"), QStringLiteral("Тип дефекта"), 170);
    DBGridDefects->AddColumn(QStringLiteral("Def_Description"), QStringLiteral("Описание дефекта"), 260);
    gridLayout->addWidget(DBGridDefects);
    SplitterDefects->addWidget(PnlDefectGrid);
    SplitterDefects->addWidget(editor);
    // Index 1 is the editor, added second. It takes the extra height when the window grows, and
    // the grid keeps its own.
    SplitterDefects->setStretchFactor(1, 1);
    // Hidden until UpdateDefectPage finds both rows and a checked list item.
    PnlDefectGrid->hide();
    layout->addWidget(SplitterDefects, 1);
    // The page control asks only the controls placed directly on the page; the editor stands in the splitter,
    // so the splitter answers for it.
    AnswerCanLeavePage(SplitterDefects, this, [this] { return CanLeavePage(bpDefect); });
}

// Sets the visible state of the page from the query, the table and the settings, and changes no
// data, so it can be called after any step. The callers move the rows first.
void TFormBridge::UpdateDefectPage()
{
    if (!PnlDefSection)
        return;
    const bool rows = QueryNavDefect->Active() && !QueryNavDefect->IsEmpty();
    PnlDefSection->setVisible(rows);
    // The list needs rows as well as the check mark: with no defects the grid hides, though the
    // menu item stays checked, and it returns with the first defect.
    const bool listed = rows && PopForm5DefectsList && PopForm5DefectsList->isChecked();
    PnlDefectGrid->setVisible(listed);
    // The mark means that some sections are filtered out. It is set from the stored mask each time
    // and does not depend on what a click did to it.
    if (PopForm5Filter)
        PopForm5Filter->setChecked(GetConfig()
                                   && GetConfig()->DefectSectionMask() != TVelmarodConfig::AllDefectSections);
    if (!rows)
        return;
    // This is the position in the navigation query, not Def_No: with a filter on, the third defect
    // shown is 3 whatever its stored number.
    StaticDefNo->setText(QString::number(QueryNavDefect->RecNo()));
    TTable *defects = Module->TblDefect;
    // The code comes from the edited table, not the navigation query, so both must stand on the
    // same defect; RefreshDefects sees to that before it calls here.
    const QString code = defects->Active() && !defects->IsEmpty()
                             ? defects->FieldByName(QStringLiteral("Def_Code"))->AsString().trimmed()
                             : QString();
    DBTextSection->setText(GetSectionPathText(code, 0));
}

void TFormBridge::PopForm5DefectsListClick()
{
    // The list stands on the page, built with its editor.
    if (!PageEditor(bpDefect))
        return;
    PopForm5DefectsList->setChecked(PopForm5DefectsList->isChecked());
    UpdateDefectPage();
    // The grid can stay hidden with the item checked, when there are no defects; sizes are then
    // left alone.
    if (PopForm5DefectsList->isChecked() && PnlDefectGrid->isVisible()) {
        const int total = SplitterDefects->height();
        // A splitter 600 high is split into 200 and 400. At 150 the difference would be -50, and
        // qMax makes it 0.
        SplitterDefects->setSizes({DefectGridHeight, qMax(0, total - DefectGridHeight)});
    }
}

// ---- Reading the page again ----

void TFormBridge::RefreshDefects(qint32 defectNo)
{
    // -1 means "stay where the page is". The number has to be taken now, before the reopening
    // below loses the position.
    if (defectNo == -1)
        defectNo = CurrentDefectNo(QueryNavDefect);
    Module->TblDefect->Refresh();
    bool stale = false;
    ReopenOn(QueryNavDefect, nullptr, QStringLiteral("Def_No"), defectNo, stale);
    // The table is placed separately because reopening the query does not by itself promise the
    // table's position; without rows there is nothing to look for.
    if (defectNo >= 0 && !QueryNavDefect->IsEmpty())
        Module->TblDefect->Locate(QStringLiteral("Def_No"), defectNo);
    // The parameters query follows the defect row; a write beside it needs it read anew.
    Module->QueryDefParam->Close();
    // Set between Close and Open so that the query runs with the new value. With no defect the
    // parameter becomes -1, the number used here for none.
    Module->QueryDefParam->ParamByName(QStringLiteral("Defect"))
        ->SetValue(Module->TblDefect->IsEmpty() ? QVariant(-1)
                                                : Module->TblDefect->FieldByName(QStringLiteral("Def_No"))->Value());
    Module->QueryDefParam->Open();
    UpdateNavigationItems(bpDefect);
    UpdateDefectPage();
}

// Swaps the filter line in the navigation query's SQL and runs the query again if the text
// changed. With reopen true a closed query is opened too, provided its bridge is known.
void TFormBridge::ApplyDefectFilter(bool reopen)
{
    // Without settings the mask means all sections. That also keeps config from being used below
    // when it is null, as the last branch needs a different mask.
    const TVelmarodConfig *config = GetConfig();
    const uint mask = config ? config->DefectSectionMask() : TVelmarodConfig::AllDefectSections;
    // The filter line stands between the SELECT and its ORDER BY; its text is the program's own.
    QStringList sql = QueryNavDefect->SQL();
    // The plain text has three lines, a filter makes it four. So A, F, B, C goes back to A, B, C
    // before a new filter is put in, and filters never pile up. Adding a line to the base query
    // would break this test.
    if (sql.size() > 3)
        sql.removeAt(1);
    // No section chosen must show no defects, so the condition is one that never holds; leaving
    // the line out would show them all.
    if (mask == 0)
        sql.insert(1, QStringLiteral("AND (0 = 1)"));
    else if (mask != TVelmarodConfig::AllDefectSections)
        sql.insert(1, config->GetDefectCodeFilter());
    // An equal text means the same filter, and the query is neither closed nor run again.
    if (sql != QueryNavDefect->SQL()) {
        const bool wasOpen = QueryNavDefect->Active();
        // Must be read before Close: CurrentDefectNo gives -1 for a closed query and the position
        // would be lost.
        const qint32 current = CurrentDefectNo(QueryNavDefect);
        QueryNavDefect->Close();
        QueryNavDefect->SetSQL(sql);
        // While Bridge has no value there is no bridge to list, so the new text is stored and the
        // query stays closed.
        if ((reopen || wasOpen) && QueryNavDefect->ParamByName(QStringLiteral("Bridge"))->Bound()) {
            bool stale = false;
            ReopenOn(QueryNavDefect, nullptr, QStringLiteral("Def_No"), current, stale);
        }
        if (m_pagesBuilt)
            UpdateNavigationItems(bpDefect);
    }
    UpdateDefectPage();
}

void TFormBridge::PopForm5FilterClick()
{
    if (!GetBrowser() || !GetBrowser()->isVisible())
        return;
    if (!TFormFilterDefect::Execute(this)) {
        // After a cancelled dialog this sets the menu mark from the mask again, undoing a toggle
        // the click itself may have made.
        UpdateDefectPage();
        return;
    }
    ApplyDefectFilter(true);
}

// ---- The commands ----

TDatabase *TFormBridge::DefectDatabase()
{
    // The commands pass the result straight on to the writing functions, so a missing or closed
    // database has to end here, before anything is written.
    TDatabase *database = Module->TblDefect->Database();
    if (!database || !database->Connected())
        RaiseNotOpen(QStringLiteral("Defect"));
    return database;
}

// Serves both adding a defect and changing the code of the current one. The choice is collected
// into a TDefectChoice while the dialog's rows are at hand, then written in one transaction, and
// the page is read again whether that worked or not.
void TFormBridge::AddDefectFromCatalogue(bool isNew, const QString &startCode)
{
    CheckCommonCurrent();
    TTable *defects = Module->TblDefect;
    if (!isNew && (defects->IsEmpty() || !defects->Active()))
        return;
    TFormDefectShow *catalogue = FormDefectShow(window());
    if (catalogue->Classifier().IsEmpty())
        catalogue->SetClassifier(DefectClassifier());
    catalogue->PositionOnCode(startCode);
    catalogue->BtnOK->setEnabled(!ReadOnly());
    // ReadOnly is tested again after the dialog, so the disabled button is not the sole thing
    // standing between a read-only database and a write.
    if (ExecModal(catalogue) != mrOk || ReadOnly())
        return;
    const QString code = catalogue->SelectedCode();
    if (code.isEmpty())
        return;
    // For a new defect this is -1, which makes the refresh after a failure stay on the navigation
    // query's row.
    const qint32 current = isNew ? -1 : defects->FieldByName(QStringLiteral("Def_No"))->AsInteger();
    // Choosing the code the row already has leaves the defect, its parameters and the page as they
    // are.
    if (!isNew && code == defects->FieldByName(QStringLiteral("Def_Code"))->AsString().trimmed())
        return;
    TDefectChoice choice;
    choice.Code = code;
    if (catalogue->ActivePage() == TFormDefectShow::SheetDescription) {
        if (const TSectionRow *row = catalogue->CurrentRow(TFormDefectShow::SheetDescription)) {
            choice.IsDescription = true;
            choice.Description = row->Name;
            // Takes up to three parameters and stops at the first empty name: names "a", "", "c"
            // give just "a". The values start empty for the user to fill in, and the unit is cut
            // to three characters.
            for (int i = 0; i < 3 && !row->Par[i].isEmpty(); ++i)
                choice.Params << TDefectParamRow{0, row->Par[i], QVariant(), row->Dim[i].left(3)};
        }
    }
    // What was typed into the row goes first: the write below reads the row from the file.
    if (defects->Editing())
        Module->PostWithoutPrompt(defects);
    const qint32 bridge = GetCurrentBridge();
    qint32 defect = -1;
    try {
        TTransaction transaction(DefectDatabase());
        if (isNew) {
            // A new row is made as every new passport row is, with the record's defaults (an unset lookup key
            // -1, the creation date); the choice is then written into it, all or nothing.
            CreateFormRecord(bpDefect, bridge);
            // CreateFormRecord leaves the table on the row it made, and its number is read from
            // there.
            defect = defects->FieldByName(QStringLiteral("Def_No"))->AsInteger();
        }
        defect = ApplyDefectChoice(DefectDatabase(), bridge, isNew ? defect : current, choice);
        // An exception before this line skips the commit, so a new row does not remain without its
        // code and parameters.
        transaction.Commit();
    } catch (...) {
        // The tables may still show the abandoned state, so they are read again before the error
        // goes on to the caller.
        RefreshDefects(current);
        if (isNew)
            Module->RefreshWithoutPrompt(Module->TblState);
        throw;
    }
    RefreshDefects(defect);
    // The categories depend on the set of defects, so adding, cloning and deleting each end with
    // this call, after the refresh.
    Module->UpdateMaxDefectCategories();
    if (TDBInpListBox *editor = PageEditor(bpDefect); editor && editor->isVisible())
        editor->setFocus();
}

// Reached from the heading's menu and from a double click on it; the catalogue opens at the code
// the defect has now.
void TFormBridge::PopItemSectionClick()
{
    TTable *defects = Module->TblDefect;
    if (!defects->Active() || defects->IsEmpty())
        return;
    AddDefectFromCatalogue(false, defects->FieldByName(QStringLiteral("Def_Code"))->AsString().trimmed());
}

void TFormBridge::EditDefectParams()
{
    TTable *defects = Module->TblDefect;
    if (!defects->Active() || defects->IsEmpty())
        return;
    // Typed but unsaved text is posted first, because the refresh after the dialog reads the table
    // again.
    if (defects->Editing())
        Module->PostWithoutPrompt(defects);
    const qint32 defect = defects->FieldByName(QStringLiteral("Def_No"))->AsInteger();
    {
        // The dialog lives in its own block so that it is destroyed before the page is read again.
        TFormEditParams dialog(DefectDatabase(), DatabaseByAlias(QStringLiteral("PSystemDB")), defect, ReadOnly(),
                               this);
        ExecModal(&dialog);
    }
    // Done however the dialog was closed, as its result is not looked at.
    RefreshDefects(defect);
}

void TFormBridge::PopForm5CloneClick()
{
    TTable *defects = Module->TblDefect;
    // Unlike the catalogue and the parameters, cloning does not post an unfinished edit; it simply
    // does nothing until the row is saved.
    if (!defects->Active() || defects->IsEmpty() || defects->Editing() || ReadOnly())
        return;
    const qint32 source = defects->FieldByName(QStringLiteral("Def_No"))->AsInteger();
    CheckCommonCurrent();
    // No typing into the source row while it is copied. The scope guard enables the editor again
    // on the error path too.
    PageEditor(bpDefect)->setEnabled(false);
    const auto enable = qScopeGuard([this] { PageEditor(bpDefect)->setEnabled(true); });
    qint32 clone = -1;
    try {
        clone = CloneDefect(DefectDatabase(), source);
    } catch (...) {
        RefreshDefects(source);
        throw;
    }
    // The page moves to the copy, not back to the source.
    RefreshDefects(clone);
    Module->UpdateMaxDefectCategories();
}

void TFormBridge::BtnDeleteDefectClick()
{
    TTable *defects = Module->TblDefect;
    TDBInpListBox *editor = PageEditor(bpDefect);
    if (!editor || editor->isHidden() || !defects->Active() || defects->IsEmpty() || ReadOnly())
        return;
    // The second button, No, is the default, so a careless Enter deletes nothing; No, Cancel and
    // closing the box all leave here.
    if (ShowMessageBox(QStringLiteral("Удалить текущий дефект?"), QStringLiteral("Удаление дефекта"),
                       MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    const qint32 defect = defects->FieldByName(QStringLiteral("Def_No"))->AsInteger();
    // The row next to it, or the one before when it was the last.
    qint32 next = -1;
    // The neighbour must be found before the delete, while the order is still known. Of 5 defects,
    // deleting number 3 moves on to number 4, and deleting number 5 falls back to number 4. A
    // single defect leaves next at -1.
    const int recNo = QueryNavDefect->RecNo();
    if (QueryNavDefect->RecordCount() > 1) {
        // Raised for the short trip to the neighbour and back; the scope guard lowers it even if a
        // move throws.
        m_locatingPage[bpDefect] = true;
        const auto located = qScopeGuard([this] { m_locatingPage[bpDefect] = false; });
        if (recNo < QueryNavDefect->RecordCount())
            QueryNavDefect->Next();
        else
            QueryNavDefect->Prior();
        next = CurrentDefectNo(QueryNavDefect);
        // Back to the defect being deleted, so that a failed delete leaves the query on it.
        QueryNavDefect->Locate(QStringLiteral("Def_No"), defect);
    }
    // An unfinished edit is dropped rather than posted, since its row is about to go.
    if (defects->Editing())
        Module->CancelWithoutPrompt(defects);
    try {
        DeleteDefect(DefectDatabase(), defect);
    } catch (...) {
        RefreshDefects(defect);
        throw;
    }
    RefreshDefects(next);
    Module->UpdateMaxDefectCategories();
}

// ---- The defect line of the query page ----

void TFormBridge::BuildQueryDefectLine(QWidget *sheet, TDBQueryInpListBox *editor)
{
    auto *layout = static_cast<QVBoxLayout *>(sheet->layout());
    LabelQryDefSection = new QLabel(sheet);
    LabelQryDefSection->setObjectName(QStringLiteral("LabelQryDefSection"));
    LabelQryDefSection->setAlignment(Qt::AlignCenter);
    LabelQryDefSection->setWordWrap(true);
    // Position 0 puts the label above what the sheet already holds.
    layout->insertWidget(0, LabelQryDefSection);
    auto *clicks =
        new THeadingClicks(LabelQryDefSection, [this] { Guard(this, &TFormBridge::QueryDefectCatalogue, true); });
    LabelQryDefSection->installEventFilter(clicks);
    // The label shows the path of the code the stored conditions hold; conditions without one clear it.
    editor->SetOnBeforeDataChange(this, [this](int, TField *) { m_qryDefCodeRead = false; });
    // The three handlers work as one pass: the first clears the flag, this one raises it on
    // meeting Def_Code among the lines, and the last clears the label if the flag stayed down.
    editor->SetOnReadLine(this, [this](const QString &fieldName, const QString &text) {
        if (fieldName.compare(QLatin1String("Def_Code"), Qt::CaseInsensitive) != 0)
            return;
        m_qryDefCodeRead = true;
        LabelQryDefSection->setText(GetSectionPathText(QueryConditionCode(text), 0));
    });
    editor->SetOnAfterDataChange(this, [this](int, TField *) {
        if (!m_qryDefCodeRead)
            LabelQryDefSection->clear();
    });
}

// Turns a condition's text into a bare code: = "1.1." loses the equals sign, then the quotes, and
// becomes 1.1. with its final dot. Other comparison signs are kept as they are.
QString TFormBridge::QueryConditionCode(const QString &text)
{
    QString code = text.trimmed();
    if (code.startsWith(u'=')) // "= 1.1." names the code as well
        code = code.mid(1).trimmed();
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    // Escaped quotes inside become plain ones.
    if (code.size() >= 2 && code.startsWith(u'"') && code.endsWith(u'"'))
        code = code.mid(1, code.size() - 2).replace(QStringLiteral("\\\""), QStringLiteral("\""));
    return code;
}

// Fills the code and description conditions from the catalogue. With returnToLine the cursor goes
// back to the line it was on; otherwise it ends on the code line.
void TFormBridge::QueryDefectCatalogue(bool returnToLine)
{
    TDBQueryInpListBox *page = QueryPageEditor(bpDefect);
    if (!page)
        return;
    TStringInpLinesSource *source = page->QueryLinesSource();
    const QStringList fields = source->FieldNames();
    const int codeLine = int(fields.indexOf(QStringLiteral("Def_Code")));
    const int descriptionLine = int(fields.indexOf(QStringLiteral("Def_Description")));
    // The code line is required; a missing description line is allowed and is just skipped below.
    if (codeLine < 0)
        return;
    // Remembered now, because writing the conditions moves the current line.
    const int current = page->CurrentLine();
    // The code to start at: the selected text, else the line's text, else the first section.
    QString start;
    if (current == codeLine)
        if (TInpEdit *edit = page->Editor(); edit && edit->isVisible())
            start = edit->textCursor().selectedText();
    // On the code line the open editor is asked before the source, as it may hold typing not yet
    // posted.
    if (start.trimmed().isEmpty())
        start = current == codeLine && page->Editor() && page->Editor()->isVisible() ? page->Editor()->LineText()
                                                                                     : source->GetLineText(codeLine);
    start = QueryConditionCode(start);
    if (start.isEmpty())
        start = QStringLiteral("1.");
    // Saves what was typed before the dialog opens. It stays even if the catalogue is cancelled.
    page->PostCurrentLine();
    TFormDefectShow *catalogue = FormDefectShow(window());
    if (catalogue->Classifier().IsEmpty())
        catalogue->SetClassifier(DefectClassifier());
    catalogue->PositionOnCode(start);
    // A read-only database shows the catalogue, never a choice.
    catalogue->BtnOK->setEnabled(!ReadOnly());
    if (ExecModal(catalogue) != mrOk || ReadOnly() || catalogue->SelectedCode().isEmpty())
        return;
    const TSectionRow *row = catalogue->ActivePage() == TFormDefectShow::SheetDescription
                                 ? catalogue->CurrentRow(TFormDefectShow::SheetDescription)
                                 : nullptr;
    // Each line takes its text as if typed into it. The description is one quoted value, whatever quotes it
    // holds itself.
    const auto put = [page](int line, const QString &text) {
        page->SetCurrentLine(line);
        page->InsertEditorText(text, false);
        page->PostCurrentLine();
    };
    // A choice made outside the description sheet empties the description, so that an old text
    // does not go on narrowing the search for the new code.
    if (descriptionLine >= 0)
        put(descriptionLine, row ? QuoteConditionValue(row->Name) : QString());
    put(codeLine, QuoteConditionValue(catalogue->SelectedCode()));
    page->SaveConditions();
    // The path is set directly from the chosen code, so the label does not wait for the conditions
    // to be read again.
    LabelQryDefSection->setText(GetSectionPathText(catalogue->SelectedCode(), 0));
    page->SetCurrentLine(returnToLine && current >= 0 ? current : codeLine);
}
