/*
 * Ties the bridge form to the browser that hosts it: the map command, printing, copying and
 * pasting of bridges, and recovery when a record turns out to be deleted. Methods that depend on
 * the level shown ask GetViewKind for it, and many then take the grid, query or print kind from
 * the row FindView returns. The small helpers at the top turn a closed or empty dataset into -1 or
 * an empty string, so their callers need no checks of their own. After a deletion HandleException
 * picks the message and moves the navigator, leaving the passport level to PassportRecordVanished.
 */
#include "passport/bridge/form_bridge.h"

#include "framework/controls/my_tree_view.h"
#include "framework/routines/required_seams.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "passport/main/form_any_open.h"
#include "passport/main/module_database.h"
#include "passport/navigator/levels.h"
#include "passport/navigator/obj_any.h"
#include "passport/query/query_inp_list_box.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/shell/bridge_clipboard.h"
#include "platform/text/format.h"
#include "platform/ui/slot_guard.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace {

// The record an operation stood on is gone: another user deleted it (an update, delete or edit by key found no
// row), or a row the dataset went back to is no longer there.
const EDatabaseError *VanishedRecordError(const std::exception &error)
{
    // The cast gives null for an error that is not a database error, and HandleException then
    // leaves it as the base class handled it.
    const auto *dbError = dynamic_cast<const EDatabaseError *>(&error);
    if (!dbError)
        return nullptr;
    const TDbErrorKind kind = dbError->Kind();
    return kind == TDbErrorKind::RecordDeleted || kind == TDbErrorKind::RecordNotFound ? dbError : nullptr;
}

// The statement has to select something that is never null, such as SELECT 1, because a null
// result is read as "no row". A null key answers false without asking the database.
bool RecordExists(const QString &sql, const QVariant &key)
{
    return !key.isNull() && !OpenDatabaseByAlias(MainDatabaseName())->SelectValue(sql, {key}).isNull();
}

// Returns -1 for a closed or empty dataset and for a null key. The map command accepts only keys
// above 0, so -1 disables it.
qint32 CurrentKey(const TDataSet *dataSet, const QString &keyField)
{
    if (!dataSet->Active() || dataSet->IsEmpty())
        return -1;
    const TField *field = dataSet->FieldByName(keyField);
    return field->IsNull() ? -1 : field->AsInteger();
}

QString CurrentText(const TDataSet *dataSet, const QString &field)
{
    return dataSet->Active() && !dataSet->IsEmpty() ? dataSet->FieldByName(field)->AsString() : QString();
}

// The value of a bound parameter; an unbound one aborts silently (the view shows nothing yet).
qint32 BoundParam(TQuery *query, const QString &name)
{
    TQuery::TParam *param = query->ParamByName(name);
    // Abort has to leave the function here: a null value would otherwise go through toInt as 0,
    // and list 0 is the list of all bridges.
    if (!param->Bound() || param->IsNull())
        Abort();
    return param->Value().toInt();
}

// Null when there is no browser or when it has no levels, so the result must be tested before use.
TLevels *NavigatorOf(IObjectBrowser *browser)
{
    const auto *levels = dynamic_cast<const ILevelBrowser *>(browser);
    return levels ? levels->Navigator() : nullptr;
}

TPass_Any *LevelAt(QTreeWidgetItem *node)
{
    return qobject_cast<TPass_Any *>(LevelOfNode(node));
}

// Cancels without asking the user, since by then the edit has no record to go to. A dataset that
// is not being edited is left alone.
void CancelPending(TModuleBridge *module, TDataSet *dataSet)
{
    if (dataSet->Editing())
        module->CancelWithoutPrompt(dataSet);
}

void ReadAgain(TModuleBridge *module, TDataSet *dataSet)
{
    if (dataSet->Active())
        module->RefreshWithoutPrompt(dataSet);
}

} // namespace

void TFormBridge::CreateBrowserActions()
{
    // One action object serves several menus, so enabling or hiding it in one place changes it in
    // all of them.
    ActGotoMap = new QAction(QStringLiteral("Перейти на &карту"), this);
    ActGotoMap->setObjectName(QStringLiteral("ActGotoMap"));
    ConnectGuarded(ActGotoMap, &QAction::triggered, this, &TFormBridge::GotoMap);
}

// Must run after CreateBrowserActions and after both popups exist, because it adds ActGotoMap to
// each of them.
void TFormBridge::AddBrowserPopupItems()
{
    PopupDBGridBridge->addSeparator();
    PopItemBridgePrintHtml = PopupDBGridBridge->addAction(QStringLiteral("Документ &HTML..."));
    PopItemBridgePrintHtml->setObjectName(QStringLiteral("PopItemBridgePrintHtml"));
    PopItemBridgePrintExcel = PopupDBGridBridge->addAction(QStringLiteral("Документ Microsoft &Excel..."));
    PopItemBridgePrintExcel->setObjectName(QStringLiteral("PopItemBridgePrintExcel"));
    // The item is captured by value, as the loop variable is gone when the click comes. The
    // caption is read at the click, so it names the level shown then.
    for (QAction *item : {PopItemBridgePrintHtml, PopItemBridgePrintExcel})
        ConnectGuarded(item, &QAction::triggered, this, [this, item] {
            const QString caption = BrowserLevelCaption();
            if (item == PopItemBridgePrintExcel)
                PrintGridToExcel(DBGridBridge, caption);
            else
                PrintGridToHtml(DBGridBridge, caption, 4);
        });
    SourceBridge->OnDataChange.Set(this, [this](TDataSource *, TField *) { UpdateBridgeGridItems(); });
    // Sets the state the items have until the first data change arrives.
    UpdateBridgeGridItems();

    for (QMenu *popup : {PopupDBGridBridge, PopupDBGridListBridges}) {
        popup->addSeparator();
        popup->addAction(ActGotoMap);
        // The browser's Object menu lends the same action and asks the popup before it opens.
        connect(popup, &QMenu::aboutToShow, this, &TFormBridge::UpdateGotoMap);
    }
}

// ---- The map ----

qint32 TFormBridge::MapBridge()
{
    // On the passport the bridge is the one the form shows; in a list it is the current row,
    // provided the view is marked with MapRow. Other views give -1.
    const quint8 view = GetViewKind();
    if (view == lcBridge)
        return PassportBridge();
    const TBridgeView *row = FindView(TLevelCode(view));
    return row && row->MapRow ? CurrentKey(row->Query, row->KeyField) : -1;
}

void TFormBridge::UpdateGotoMap()
{
    ActGotoMap->setEnabled(MapBridge() > 0);
}

void TFormBridge::UpdateBridgeGridItems()
{
    const bool bridge = QueryBridge->Active() && !QueryBridge->IsEmpty();
    // The null tests let this run before the items have been created.
    for (QAction *item : {PopItemBridgePrintHtml, PopItemBridgePrintExcel})
        if (item)
            item->setEnabled(bridge);
    // The map command is shared with the passport and the list's bridges, which answer for it there.
    if (GetViewKind() == lcWayBridges)
        ActGotoMap->setEnabled(bridge);
    // Deleting also needs write access, while printing and the map only read.
    if (ActObjectDelete)
        ActObjectDelete->setEnabled(bridge && !ReadOnly());
}

void TFormBridge::GotoMap()
{
    // The bridge is asked for again at the click, because the current row may have changed since
    // the action was last enabled.
    const qint32 bridge = MapBridge();
    if (bridge <= 0)
        return;
    if (auto *browser = dynamic_cast<TFormAnyOpen *>(Browser()))
        browser->ShowBridgeOnMap(bridge);
}

// ---- Settings ----

void TFormBridge::ApplySettings()
{
    TFormAnyObj::ApplySettings();
    // Editors not built yet take the settings when they are.
    for (int page = 0; page < 8; ++page) {
        if (TDBInpListBox *editor = m_pageEditors[size_t(page)])
            ApplyEditorSettings(editor);
        if (TDBQueryInpListBox *editor = QueryPageEditor(page))
            ApplyEditorSettings(editor);
    }
    ApplyPageSettings();
    const TVelmarodConfig *config = GetConfig();
    // The settings decide only whether the command is seen; whether it is enabled follows the
    // current bridge in UpdateGotoMap and UpdateBridgeGridItems.
    ActGotoMap->setVisible(config && !config->TrivolyEXE().isEmpty());
    for (TDBGridEh *grid :
         {DBGridBridge, DBGridBridges, DBGridQueryList, DBGridRunQuery, DBGridListList, DBGridListBridges})
        SetupGrid(grid);
    // The register shows the sections the settings name, from the first showing on.
    ApplyDefectFilter(false);
}

// ---- Printing ----

quint8 TFormBridge::GetPrintKinds()
{
    const TBridgeView *view = FindView(TLevelCode(GetViewKind()));
    return view ? view->PrintKinds : quint8(pkNone);
}

// The base class prints first, whatever the view. After that a pkWord view goes to the passport
// documents, and any other view that can print sends its grid to Excel or HTML.
void TFormBridge::Print()
{
    TFormAnyObj::Print();
    const TBridgeView *view = FindView(TLevelCode(GetViewKind()));
    if (!view || view->PrintKinds == pkNone)
        return;
    if (view->PrintKinds == pkWord) {
        // A menu's print command makes the documents of every page.
        PrintPassport(true);
        return;
    }
    TDBGridEh *grid = view->Grid;
    const int listKind = view->HtmlKind;
    const QString caption = BrowserLevelCaption();
    const TVelmarodConfig *config = GetConfig();
    // HTML is also the choice when there is no configuration; Excel needs one whose print kind is
    // something other than cpkHtml.
    if (config && config->CurrentPrintKind() != TVelmarodConfig::cpkHtml)
        PrintGridToExcel(grid, caption);
    else
        PrintGridToHtml(grid, caption, listKind);
}

namespace {

TFormBridge::TPrintPassportDialog &PrintPassportDialog()
{
    // A static inside the function is built on first use, so the dialog can be set or checked
    // during the start-up of other files, whatever their order.
    static TFormBridge::TPrintPassportDialog dialog;
    return dialog;
}

const TRequiredSeam PrintPassportSeam("TFormBridge::SetPrintPassportDialog",
                                      [] { return bool(PrintPassportDialog()); });

} // namespace

// Has to be called before anything prints a passport: PrintPassport calls the stored dialog
// without testing it, and the seam above reports whether it was set.
void IBridgeServices::SetPrintPassportDialog(TPrintPassportDialog dialog)
{
    PrintPassportDialog() = std::move(dialog);
}

void TFormBridge::PrintPassport(bool allForms)
{
    PrintPassportDialog()(this, GetPageTag(), allForms);
}

// ---- The bridge clipboard ----

void TFormBridge::GetBridgeSource(qint32 &list, qint32 &road)
{
    const quint8 view = GetViewKind();
    const TBridgeView *row = FindView(TLevelCode(view));
    if (!row || !row->Bridges)
        Abort();
    if (view == lcWayBridges) {
        list = -1;
        road = BoundParam(QueryBridge, QStringLiteral("Way_No"));
        return;
    }
    road = -1;
    if (view == lcList) {
        list = BoundParam(QueryListBridges, QStringLiteral("List"));
        return;
    }
    // The query's result is the list the query owns.
    int kind = 1;
    qint32 id = BoundParam(QueryQryBridgesList, QStringLiteral("Query"));
    QString name;
    LocateBridgeList(kind, id, name, list);
}

// Copying needs marked rows, cutting also a list other than 0, and pasting a writable form with
// bridges on the clipboard. With three rows marked in list 0, copy is allowed while cut and paste
// are refused.
bool TFormBridge::CanClipboardOp(int operation)
{
    const quint8 view = GetViewKind();
    if (!IsBridgeListView())
        return false;
    TDBGridEh *grid = GetBridgeGrid();
    const bool marked = grid && grid->MarkedCount() > 0;
    // List 0 holds every bridge: none can leave it and none be added.
    bool allBridges = false;
    if (view == lcList) {
        TQuery::TParam *list = QueryListBridges->ParamByName(QStringLiteral("List"));
        // A list that is not known yet counts as list 0, so cut and paste stay off until the
        // parameter is bound.
        allBridges = !list->Bound() || list->IsNull() || list->Value().toInt() == 0;
    }
    switch (operation) {
    case coCopy:
        return marked;
    case coCut:
        return marked && !allBridges;
    case coPaste: {
        if (ReadOnly() || allBridges)
            return false;
        const std::optional<TBridgeClipRec> bridges = ClipboardBridge()->GetBridges();
        // A road takes only bridges that were copied from a road; a clip with SourceRoad -1 can
        // still be pasted into a list.
        return bridges && (view != lcWayBridges || bridges->SourceRoad != -1);
    }
    default:
        return false;
    }
}

void TFormBridge::PasteBridges()
{
    if (!IsBridgeListView())
        return;
    const quint8 view = GetViewKind();
    // The row from FindView is used untested, which relies on IsBridgeListView letting through
    // only views that have one.
    if (view == lcWayBridges)
        PasteBridgesToRoad();
    else
        PasteBridgesToList(ShownList(), FindView(TLevelCode(view))->Query);
}

void TFormBridge::GetBridgesText(int count, QString &text)
{
    // Cleared first, so that a missing or closed grid yields an empty text.
    text.clear();
    const quint8 view = GetViewKind();
    TDBGridEh *grid = GetBridgeGrid();
    TDataSet *rows = grid ? grid->DataSet() : nullptr;
    if (!rows || !rows->Active())
        return;
    const QString wayName = view == lcWayBridges && GetFormWay() ? GetFormWay()->CurrentWayName() : QString();
    if (count == 1) {
        // The first marked row is described, or the current one if nothing is marked or the marked
        // row is not found. A row with name "Ока", kilometre 12 and road "М-5" gives "Ока на км 12
        // а/д М-5".
        int row = grid->MarkedCount() > 0 ? rows->SerialRow(grid->MarkedSerials().front()) : -1;
        if (row < 0)
            row = rows->DisplayRow();
        const QString name = rows->RowDisplayText(row, rows->FieldByName(QStringLiteral("Cm_Name")));
        const QString km = rows->RowDisplayText(row, rows->FieldByName(QStringLiteral("Cm_Kilometer")));
        const QString way =
            view == lcWayBridges ? wayName : rows->RowDisplayText(row, rows->FieldByName(QStringLiteral("Way_Name")));
        text = Format(QStringLiteral("%s на км %s а/д %s"), {name, km, way});
        return;
    }
    const QString noun = PluralNoun(QStringLiteral("мост"), count);
    if (view == lcWayBridges)
        text = Format(QStringLiteral("%d %s на а/д %s"), {count, noun, wayName});
    else if (view == lcQuery)
        text = Format(QStringLiteral("%d %s из списка запроса \"%s\""),
                      {count, noun, CurrentText(QueryBrdQry, QStringLiteral("Name"))});
    else
        text = Format(QStringLiteral("%d %s из списка \"%s\""),
                      {count, noun, CurrentText(QueryBrdLst, QStringLiteral("Lst_Name"))});
}

// ---- The exception filter ----

void TFormBridge::HandleException(const std::exception &error)
{
    // The base class goes first, since the code below may replace the message and move to another
    // level.
    TFormAnyObj::HandleException(error);
    const EDatabaseError *vanished = VanishedRecordError(error);
    TLevels *navigator = NavigatorOf(Browser());
    if (!vanished || !navigator)
        return;
    // The application's handler shows this very object after the hook; a thrown object is never const.
    auto &message = const_cast<EDatabaseError &>(*vanished);
    // Moving on the navigator itself: the browser's own level change would post the failed edit again.
    const auto goUp = [navigator](int levels) {
        for (int i = 0; i < levels; ++i)
            navigator->GoUp();
        // Activated once, after all the steps up, so the levels passed on the way are not
        // activated from here.
        navigator->Activate();
    };
    try {
        // The edit of the record that went cannot be posted any more.
        QList<TTable *> tables = Module->PassportTables();
        // Only the table the error names loses its edit; pending edits in the other tables are
        // kept.
        tables << TblBrdOLE;
        for (TTable *table : std::as_const(tables))
            if (table->TableName().compare(vanished->TableName(), Qt::CaseInsensitive) == 0)
                CancelPending(Module, table);
        switch (GetViewKind()) {
        case lcWayBridges:
            // Either the road or just one of its bridges may have gone. If the road's row is
            // missing, the browser goes up two levels; otherwise it stays and rereads the bridges.
            if (!RecordExists(QStringLiteral("SELECT 1 FROM Way WHERE Way_No = ?"),
                              QueryBridge->ParamByName(QStringLiteral("Way_No"))->Value())) {
                message.SetMessage(QStringLiteral("Эта дорога была удалена"));
                goUp(2);
                if (auto *browser = dynamic_cast<IDatabaseBrowser *>(Browser()))
                    browser->RefreshCurrentObject();
            } else {
                message.SetMessage(QStringLiteral("Мост был удален"));
                RefreshViewData(lcWayBridges);
                RefreshSelectedNode(GetTreeView());
            }
            break;
        case lcBridge:
            // Said even when the move behind it fails.
            message.SetMessage(QStringLiteral("Редактируемая запись была удалена другим пользователем"));
            message.SetMessage(PassportRecordVanished());
            break;
        case lcBridgeObject: {
            // The node's text is taken before goUp, because the move can change the selection.
            QTreeWidgetItem *node = GetTreeView() ? GetTreeView()->Selected() : nullptr;
            message.SetMessage((node ? node->text(0) : QString()) + QStringLiteral(" был удален"));
            // Both tables are cancelled whichever one the error names, so no edit is pending when
            // the level is left.
            for (TTable *table : {Module->TblBrdObj, TblBrdOLE})
                CancelPending(Module, table);
            goUp(1);
            Reopen(lcBridge);
            ReadAgain(Module, Module->TblBrdObj);
            RefreshSelectedNode(GetTreeView());
            break;
        }
        case lcQuery:
            message.SetMessage(QStringLiteral("Этот запрос был удален"));
            goUp(1);
            RefreshViewData(lcQueries);
            RefreshSelectedNode(GetTreeView());
            break;
        default:
            break;
        }
    } catch (const std::exception &) {
        // The message of the error in hand is what the user is shown; a failure of the move behind it must not
        // replace it, and the browser stays on the level it reached.
    }
}

// Leaves the passport and tries to enter it again, which shows whether the bridge itself went or
// only a record of it, and returns the message to show. The navigator must exist; HandleException
// has checked that.
QString TFormBridge::PassportRecordVanished()
{
    TLevels *navigator = NavigatorOf(Browser());
    TPass_Any *bridge = navigator->Current();
    const qint32 bridgeNo = bridge ? bridge->Id() : -1;
    TPass_Any *parent = bridge ? bridge->ParentPass() : nullptr;
    const QString recordGone = QStringLiteral("Редактируемая запись была удалена другим пользователем");
    if (!parent)
        return recordGone;
    // Everything needed for the way back is noted before the move up. The selected level may be
    // destroyed on the way; the QPointer then turns null and the bridge is looked up under its
    // parent by key.
    const QPointer<TPass_Any> selected = LevelAt(GetTreeView() ? GetTreeView()->Selected() : nullptr);
    const int page = GetPageTag();
    // Stale first, so that the level above reads its rows again as it shows them.
    MarkBridgeViewsStale();
    navigator->GoUp();
    navigator->Activate();
    // The cached rows of the bridge would let a bridge that went be restored.
    for (TTable *table : {Module->TblBridge, Module->TblCommon})
        ReadAgain(Module, table);
    bool restored = false;
    TPass_Any *again = selected ? selected.data() : LevelAt(parent->FindChild(bridgeNo));
    if (again) {
        try {
            again->MakeCurrent();
            // Entering counts as success only if the navigator really stands on that level
            // afterwards.
            restored = navigator->Current() == again;
        } catch (const EBadNextLevel &) {
            // The bridge itself went: its node goes from the level above, which stays current.
            parent->RebuildChildren();
            parent->ExpandNode();
        }
    }
    // If the passport opened again on one of these five pages, only the form shown there was
    // deleted, so the view is reread and the message says so. If the bridge went too, or the page
    // is another one, the general message is returned.
    if (restored
        && (page == bpBuilding || page == bpSupport || page == bpDocument || page == bpDefect || page == bpObject)) {
        RefreshViewData(lcBridge);
        return QStringLiteral("Редактируемая форма была удалена");
    }
    return recordGone;
}
