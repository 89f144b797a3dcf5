/*
 * Serves the two road views: view 1, the list of roads with bridge counts and total lengths, and
 * view 2, the one-row table of a road's contents. QueryWay is a read-only summary for display,
 * while records are edited through TblWay; after a change the summary is reopened and the tree and
 * bridge lists are brought into line. Reading the summary is put off with m_wayListStale until
 * something needs it, and m_pendingWay remembers the road to stand on meanwhile. Grids and tool
 * panels appear in BuildViews, later than the queries and popups, so code that may run earlier has
 * to allow for their absence.
 */
#include "passport/roads/form_way.h"

#include "framework/controls/my_tree_view.h"
#include "framework/fields/fixed2_field.h"
#include "framework/forms/menu_utils.h"
#include "framework/forms/module_images.h"
#include "framework/grid_tools/grid_utils.h"
#include "framework/routines/data_utils.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "passport/navigator/levels_database.h"
#include "passport/navigator/module_tree.h"
#include "passport/navigator/obj_any.h"
#include "passport/roads/form_delete_way.h"
#include "passport/roads/levels_way.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/shell/bridge_clipboard.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QTreeWidgetItem>

#include <functional>

namespace {

// Raised by Print for the length of one export and read from outside through PrintingWayList().
bool g_printingWayList = false;

// Used in the initial statement and again by SortWayList when the grid has no sort markers; the
// names are those of the statement's result columns.
const QString DesignWayOrder = QStringLiteral("Way_Name ASC, Way_Code ASC, Brd_Count ASC, Brds_Length ASC");

} // namespace

bool PrintingWayList()
{
    return g_printingWayList;
}

TFormWay::TFormWay(IObjectBrowser *browser)
    : TFormAnyObj(browser)
{
    setObjectName(QStringLiteral("FormWay"));
    CreateQueries();
    CreatePopups();
    DeclareDataSets({QueryWay, TblWay});
    // Sets the starting state of the actions while the list is still closed. It has to follow
    // CreatePopups, because it uses PopupDBGridWay and the record actions.
    SourceWayDataChange();
}

// The grids and panels must exist before they are declared, sorted by or given a counter text, so
// the two Create calls stay first.
void TFormWay::BuildViews()
{
    CreateGrids();
    CreateToolPanels();
    DeclareViews({DBGridWay, DBGridBridgeTube});
    RegisterGrid(DBGridWay);
    // The list was left in its design order while the grid was not there.
    if (m_databaseOpen)
        SortWayList();
    UpdateCounter();
}

TFormWay::~TFormWay()
{
    // The grids go while the base still keeps their registration.
    delete DBGridWay;
    delete DBGridBridgeTube;
}

// Left joins keep roads without bridges in the list: COUNT(B.Brd_No) skips nulls and gives 0 for
// them, where COUNT(*) would give 1. Their length sum is null, not 0.
void TFormWay::CreateQueries()
{
    QueryWay = new TQuery(this);
    QueryWay->setObjectName(QStringLiteral("QueryWay"));
    QueryWay->SetDatabaseName(MainDatabaseName());
    // The lengths are summed as binary fractions: the sum is rounded to the column's two digits.
    QueryWay->SetSQL({QStringLiteral("SELECT Way_No, Way_Code, Way_Name, COUNT(B.Brd_No) Brd_Count, "
                                     "ROUND(SUM(C.Cm_BridgeLength), 2) Brds_Length"),
                      QStringLiteral("FROM Way W LEFT JOIN Bridge B ON (W.Way_No = B.Brd_WayNo) "
                                     "LEFT JOIN Common C ON (B.Brd_No = C.Cm_Bridge)"),
                      QStringLiteral("GROUP BY Way_No, Way_Code, Way_Name"), QStringLiteral("ORDER BY"),
                      DesignWayOrder});
    // Hidden from the user but needed in the result: CurrentWayNo and every Locate on the list
    // work by this field.
    TField *wayNo = QueryWay->AddField(std::make_unique<TIntegerField>(QStringLiteral("Way_No")));
    wayNo->SetVisible(false);
    QueryWay->AddField(std::make_unique<TStringField>(QStringLiteral("Way_Code"), 20))
        ->SetDisplayLabel(QStringLiteral("Дорога|Код"));
    QueryWay->AddField(std::make_unique<TStringField>(QStringLiteral("Way_Name"), 100))
        ->SetDisplayLabel(QStringLiteral("Дорога|Название"));
    QueryWay->AddField(std::make_unique<TIntegerField>(QStringLiteral("Brd_Count")))
        ->SetDisplayLabel(QStringLiteral("Мосты|Кол-во"));
    QueryWay->AddField(std::make_unique<TFixed2Field>(QStringLiteral("Brds_Length")))
        ->SetDisplayLabel(QStringLiteral("Мосты|Длина, м"));
    // Beyond the selected columns the grid reads RecNo and the counter reads RecNoAndCount, so
    // these fields have to be on the query before it is opened.
    AddRecNoFields(QueryWay);
    SourceWay = new TDataSource(this);
    SourceWay->setObjectName(QStringLiteral("SourceWay"));
    SourceWay->SetDataSet(QueryWay);
    // Keeps the actions and the counter in step with the list's cursor.
    SourceWay->OnDataChange.Set(this, [this](TDataSource *, TField *) { SourceWayDataChange(); });

    TblWay = new TTable(this);
    TblWay->setObjectName(QStringLiteral("TblWay"));
    TblWay->SetDatabaseName(MainDatabaseName());
    TblWay->SetTableName(QStringLiteral("Way"));
    // Runs for edited and new roads alike, so the date stamp and the substitute name do not depend
    // on which command opened the dialog.
    TblWay->BeforePost.Set(this, &TFormWay::Set_EditDate);
    TblWay->AfterPost.Set(this, [this](TDataSet *dataSet) { AnyTableCommit(dataSet); });

    // View 2 has fixed contents: a single row, 1 and "Мосты", kept in memory so that an ordinary
    // grid can show it. No database is involved, and it is filled once here.
    MemTable2 = new TMemTable(this);
    MemTable2->setObjectName(QStringLiteral("MemTable2"));
    TField *no = MemTable2->AddField(std::make_unique<TIntegerField>(QStringLiteral("No")));
    TField *name = MemTable2->AddField(std::make_unique<TStringField>(QStringLiteral("Name"), 30));
    MemTable2->Open();
    MemTable2->Append();
    no->SetAsInteger(1);
    name->SetAsString(QStringLiteral("Мосты"));
    MemTable2->Post();
    MemTable2->First();
    SourceBridgeTube = new TDataSource(this);
    SourceBridgeTube->setObjectName(QStringLiteral("SourceBridgeTube"));
    SourceBridgeTube->SetDataSet(MemTable2);
}

void TFormWay::CreateGrids()
{
    DBGridWay = new TDBGridEh(this);
    DBGridWay->setObjectName(QStringLiteral("DBGridWay"));
    DBGridWay->setProperty("HelpContext", 5005);
    DBGridWay->SetReadOnly(true);
    DBGridWay->SetRowSelect(true);
    DBGridWay->SetRowLines(2);
    DBGridWay->SetFooterRowCount(1);
    DBGridWay->SetDataSource(SourceWay);
    DBGridWay->AddColumn(QStringLiteral("RecNo"), QStringLiteral("№ п/п"));
    DBGridWay->AddColumn(QStringLiteral("Way_Code"), QStringLiteral("Дорога|Код"));
    DBGridWay->AddColumn(QStringLiteral("Way_Name"), QStringLiteral("Дорога|Название"));
    TColumnEh *length = DBGridWay->AddColumn(QStringLiteral("Brds_Length"), QStringLiteral("Мосты|Длина, м"));
    length->Alignment = taRightJustify;
    length->Footer.ValueType = fvtSum;
    length->Footer.DisplayFormat = QStringLiteral("#,##0.00");
    TColumnEh *count = DBGridWay->AddColumn(QStringLiteral("Brd_Count"), QStringLiteral("Мосты|Кол-во"));
    count->Alignment = taRightJustify;
    count->Footer.ValueType = fvtSum;
    // With sorting bound, the columns can carry the sort markers from which SortWayList builds the
    // ORDER BY.
    BindGrid(DBGridWay, gbSorting);
    DBGridWay->hide();

    DBGridBridgeTube = new TDBGridEh(this);
    DBGridBridgeTube->setObjectName(QStringLiteral("DBGridBridgeTube"));
    DBGridBridgeTube->setProperty("HelpContext", 5006);
    DBGridBridgeTube->SetReadOnly(true);
    DBGridBridgeTube->SetRowSelect(true);
    DBGridBridgeTube->SetShowTitles(false);
    DBGridBridgeTube->SetDataSource(SourceBridgeTube);
    DBGridBridgeTube->AddColumn(QStringLiteral("No"), QString(), 28)->ImageList = ModuleImages()->ImageList1;
    DBGridBridgeTube->AddColumn(QStringLiteral("Name"));
    BindGrid(DBGridBridgeTube, gbPictures);
    DBGridBridgeTube->hide();

    // Both grids navigate alike: a double click goes one level down, and keys are first offered to
    // the level navigation, whose answer decides whether the grid still handles them.
    for (TDBGridEh *grid : {DBGridWay, DBGridBridgeTube}) {
        grid->OnDblClick.Set(this, [this](TDBGridEh *) { NextLevel(); });
        grid->OnKeyDown.Set(this, [this](TDBGridEh *, QKeyEvent *event, bool &handled) {
            handled = KeyDownNextPrevLevel(event->key());
        });
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint &pos) {
            QMenu *popup = grid == DBGridWay ? PopupDBGridWay : PopupDBGridBridgeTube;
            // The requested point is relative to the viewport, so it is mapped from there and not
            // from the grid's frame.
            popup->popup(grid->viewport()->mapToGlobal(pos));
        });
    }
}

// Runs in the constructor, before any grid exists; the grids look up their popup when a menu is
// requested.
void TFormWay::CreatePopups()
{
    SetRecordCommands({
        .Edit = {QStringLiteral("Редактировать"), QStringLiteral("Редактирование информации о выбранной дороге"),
                 std::bind_front(&TFormWay::ActObjectEditExecute, this)},
        .Insert = {QStringLiteral("Создать"), QStringLiteral("Создание новой дороги"),
                   std::bind_front(&TFormWay::ActObjectInsertExecute, this)},
        .Delete = {QStringLiteral("Удалить"), QStringLiteral("Удаление текущей дороги"),
                   std::bind_front(&TFormWay::ActObjectDeleteExecute, this)},
    });
    ActObjectPrint->setText(QStringLiteral("Печать"));
    ActObjectPrint->setStatusTip(QStringLiteral("Печать списка имеющихся дорог"));

    PopupDBGridWay =
        NewObjectPopup(QStringLiteral("PopupDBGridWay"), {ActObjectEdit, ActObjectInsert, ActObjectDelete});
    const TPrintItems print = AddPrintItems(PopupDBGridWay);
    PopItemWayPrintHtml = print.Html;
    PopItemWayPrintHtml->setObjectName(QStringLiteral("PopItemWayPrintHtml"));
    PopItemWayPrintExcel = print.Excel;
    PopItemWayPrintExcel->setObjectName(QStringLiteral("PopItemWayPrintExcel"));

    PopupDBGridBridgeTube = NewObjectPopup(QStringLiteral("PopupDBGridBridgeTube"));
}

void TFormWay::CreateToolPanels()
{
    PanelDBGridWay =
        NewToolPanel(QStringLiteral("PanelDBGridWay"), {ActObjectEdit, ActObjectInsert, ActObjectDelete, DataSetFirst,
                                                        DataSetPrior, DataSetNext, DataSetLast});
    DBTextNumsWay = new QLabel(PanelDBGridWay);
    DBTextNumsWay->setObjectName(QStringLiteral("DBTextNumsWay"));
    DBTextNumsWay->setToolTip(QStringLiteral("Текущий номер дороги и общее число дорог"));
    AddToToolPanel(PanelDBGridWay, DBTextNumsWay);

    PanelDBGridBridgeTube =
        NewToolPanel(QStringLiteral("PanelDBGridBridgeTube"), {ActObjectPrevLevel, ActObjectNextLevel});
}

// Content kind 1 is the one with a picture: 7 when selected, otherwise 6. Any other kind returns
// -1, no picture.
int TFormWay::GetPictureIndex(bool selected, int kind)
{
    if (kind != 1)
        return -1;
    return selected ? 7 : 6;
}

// Reads the grid's columns, so it may be called only once the grid is built: DatabaseOpened checks
// ViewsBuilt(), and BuildViews calls it after CreateGrids. It changes the statement's text alone
// and does not open the query.
void TFormWay::SortWayList()
{
    // Without sort markers the list keeps the order it was designed with.
    const QString order = BuildOrderByList(DBGridWay->Columns());
    ReplaceOrderBy(QueryWay, order.isEmpty() ? DesignWayOrder : order);
}

void TFormWay::DatabaseOpened()
{
    // Without the grid the list stays closed until BuildViews sorts it (ReopenWayListIfStale, ReopenWayList).
    if (ViewsBuilt())
        SortWayList();
    TblWay->Open();
    // The list counts and sums every bridge of its roads: it is read when first needed (shown, its tree
    // folder built, a road located), not with the database.
    m_databaseOpen = true;
    m_wayListStale = true;
    UpdateCounter();
}

void TFormWay::DatabaseClosed()
{
    // Lowered before the base class closes the data sets, so that nothing triggered on the way can
    // make ReopenWayListIfStale open the list again.
    m_databaseOpen = false;
    TFormAnyObj::DatabaseClosed();
    m_wayListStale = true;
    UpdateCounter();
}

// Any kind other than 2 gets the road list's popup.
QMenu *TFormWay::ViewPopup(quint8 viewKind) const
{
    return viewKind == 2 ? PopupDBGridBridgeTube : PopupDBGridWay;
}

void TFormWay::ActivateView(quint8 viewKind)
{
    TFormAnyObj::ActivateView(viewKind);
    if (viewKind == 1)
        UpdateNavigationActions(SourceWay);
    CopyPopupItems(ViewPopup(viewKind), GetObjectMenu(), 0);
}

void TFormWay::PrepareEditMenu()
{
    TFormAnyObj::PrepareEditMenu();
    SyncPopupItems(ViewPopup(GetViewKind()), GetObjectMenu(), 0);
}

// In the road list this rereads the query whether or not it is stale and returns to the current
// road; the stale flag is then cleared, sparing the next visit a second read.
void TFormWay::RefreshTreeNode()
{
    if (GetViewKind() == 1) {
        ReopenQueryAndLocate(GetTreeView(), QueryWay, CurrentWayNo(), QStringLiteral("Way_No"));
        m_wayListStale = false;
    } else {
        RefreshSelectedNode(GetTreeView());
    }
}

void TFormWay::ReopenLevelQuery()
{
    if (GetViewKind() == 1)
        ReopenWayListIfStale();
}

// Does nothing when the list is fresh or no database is open. The flag is cleared last, so if the
// opening throws, the list remains stale and the next call tries again.
void TFormWay::ReopenWayListIfStale()
{
    if (!m_wayListStale || !m_databaseOpen)
        return;
    // The list is read in its grid's order.
    EnsureViews();
    // Chosen before Close, as CurrentWayNo answers -1 for a closed query. A road left by
    // StandOnWay counts only if the list was not open: with 7 pending and the list closed it lands
    // on road 7, but with the list open on road 3 it stays on 3. The pending number is used up
    // either way.
    const qint32 way = !QueryWay->Active() && m_pendingWay >= 0 ? m_pendingWay : CurrentWayNo();
    m_pendingWay = -1;
    QueryWay->Close();
    QueryWay->Open();
    if (way >= 0)
        QueryWay->Locate(QStringLiteral("Way_No"), way);
    m_wayListStale = false;
}

void TFormWay::UpdateActions()
{
    TFormAnyObj::UpdateActions();
    ActObjectDelete->setEnabled(CurrentWayNo() >= 0 && !ReadOnly());
}

void TFormWay::ApplySettings()
{
    TFormAnyObj::ApplySettings();
    SetupGrid(DBGridWay); // none before BuildViews
    SetupGrid(DBGridBridgeTube);
}

QString TFormWay::GetUniqueNameMessage()
{
    return TFormAnyObj::GetUniqueNameMessage() + QStringLiteral("дороги");
}

quint8 TFormWay::GetPrintKinds()
{
    return GetViewKind() == 1 ? pkHtmlExcel : pkNone;
}

void TFormWay::Print()
{
    TFormAnyObj::Print();
    if (GetViewKind() != 1)
        return;
    EnsureViews();
    const QString caption = BrowserLevelCaption();
    const int kind = PrintKind();
    // The guard lowers the flag even if the export throws; left raised, it would make later
    // exports pass for the road list.
    g_printingWayList = true;
    const auto clear = qScopeGuard([] { g_printingWayList = false; });
    if (kind == TVelmarodConfig::cpkHtml)
        PrintGridToHtml(DBGridWay, caption, 1);
    else
        PrintGridToExcel(DBGridWay, caption, 1);
}

// Returns -1 for a closed query, an empty list or a null key. Callers rely on this single value to
// mean "no road", so real numbers must not be negative.
qint32 TFormWay::CurrentWayNo() const
{
    if (!QueryWay->Active() || QueryWay->IsEmpty())
        return -1;
    const TField *field = QueryWay->FieldByName(QStringLiteral("Way_No"));
    return field->IsNull() ? -1 : field->AsInteger();
}

QString TFormWay::CurrentWayName() const
{
    if (CurrentWayNo() < 0)
        return {};
    return QueryWay->FieldByName(QStringLiteral("Way_Name"))->AsString();
}

// May open the list, which sums up all bridges. False means that the list could not be opened here
// or does not contain the road.
bool TFormWay::LocateWay(qint32 wayNo)
{
    ReopenWayListIfStale();
    return QueryWay->Active() && QueryWay->Locate(QStringLiteral("Way_No"), wayNo);
}

// For callers that want the cursor moved but do not need the list now: if it has never been read,
// the number is just remembered and ReopenWayListIfStale goes to it later. Otherwise it is located
// at once. With no database open nothing is remembered.
void TFormWay::StandOnWay(qint32 wayNo)
{
    if (m_wayListStale && !QueryWay->Active() && m_databaseOpen)
        m_pendingWay = wayNo;
    else
        LocateWay(wayNo);
}

qint32 TFormWay::CurrentContentRow() const
{
    return MemTable2->IsEmpty() ? -1 : MemTable2->FieldByName(QStringLiteral("No"))->AsInteger();
}

bool TFormWay::LocateContentRow(qint32 no)
{
    return MemTable2->Locate(QStringLiteral("No"), no);
}

// Can be called before the tool panel exists, from the constructor for one; the label is then null
// and there is nothing to update.
void TFormWay::UpdateCounter()
{
    if (!DBTextNumsWay)
        return;
    const bool open = QueryWay->Active() && !QueryWay->IsEmpty();
    DBTextNumsWay->setText(open ? QueryWay->FieldByName(QStringLiteral("RecNoAndCount"))->AsString() : QString());
}

// Editing is enabled by a current road alone, since in read-only mode the same command opens the
// record for viewing. Deleting also needs write access. The print items are tested for null before
// use, as are the other actions in the loop.
void TFormWay::SourceWayDataChange()
{
    const bool road = CurrentWayNo() >= 0;
    for (QAction *action : {ActObjectNextLevel, ActObjectEdit, PopItemWayPrintHtml, PopItemWayPrintExcel})
        if (action)
            action->setEnabled(road);
    ActObjectDelete->setEnabled(road && !ReadOnly());
    PopupDBGridWay->setDefaultAction(road ? ActObjectNextLevel : nullptr);
    UpdateCounter();
}

void TFormWay::Set_EditDate(TDataSet *dataSet)
{
    StampEditDate(dataSet);
    TField *name = dataSet->FieldByName(QStringLiteral("Way_Name"));
    // A name of blanks counts as missing: "   " is stored as "Без названия", so the list and the
    // tree have something to show.
    if (name->AsString().trimmed().isEmpty())
        name->SetAsString(QStringLiteral("Без названия"));
}

// Brings TblWay up to date with what other copies have written before a record is looked up or
// added. A table in the middle of an edit or insert is left alone, as refreshing is limited to the
// browse state.
void TFormWay::OpenWayTable()
{
    if (!TblWay->Active())
        TblWay->Open();
    else if (TblWay->State() == dsBrowse)
        TblWay->Refresh();
}

// Rereads the list regardless of the stale flag, for use after a change to the roads. A negative
// number skips the search and leaves the cursor where opening put it.
void TFormWay::ReopenWayList(qint32 wayNo)
{
    EnsureViews();
    // The grid and the actions do not follow the closing, opening and searching one by one; the
    // guard enables them again even if the query fails.
    QueryWay->DisableControls();
    const auto enable = qScopeGuard([this] { QueryWay->EnableControls(); });
    QueryWay->Close();
    QueryWay->Open();
    if (wayNo >= 0)
        QueryWay->Locate(QStringLiteral("Way_No"), wayNo);
    m_wayListStale = false;
}

// Prepares the name as node text, with line breaks turned to blanks and the length cut to the
// tree's setting, and compares that with the node. Comparing the raw name would see a difference
// for any shortened one.
void TFormWay::RenameWayNode(qint32 wayNo, const QString &name)
{
    QTreeWidgetItem *node = FindWayNode(GetTreeView(), wayNo, false);
    const QString text = CutLevelTitle(LineBreaksToBlanks(name), TreeNodeSize());
    if (node && node->text(0) != text)
        node->setText(0, text);
}

// Null when there is no form for that level or it lacks the interface; callers check before use.
IWayBridgesForm *TFormWay::WayBridgesForm() const
{
    return dynamic_cast<IWayBridgesForm *>(FormOfLevel(this, lcWayBridges));
}

void TFormWay::ActObjectEditExecute()
{
    const qint32 wayNo = CurrentWayNo();
    // With no road to edit, the command turns into creating one, unless the data is read-only.
    if (wayNo < 0) {
        if (!ReadOnly())
            ActObjectInsertExecute();
        return;
    }
    // The list is a grouped query and cannot be edited, so the same road is looked up in the
    // table.
    OpenWayTable();
    if (!TblWay->Locate(QStringLiteral("Way_No"), wayNo)) {
        // Another copy deleted it since the list was read.
        ReopenWayList(-1);
        DatabaseError(TDbErrorKind::RecordDeleted, {}, TblWay->TableName());
    }
    TFormDlgInput *dialog = CreateRecordDialog(QStringLiteral("Way"), TblWay);
    const auto free = qScopeGuard([dialog] { delete dialog; });
    // Taken once, so the title, the switch to edit mode and the handling of the result agree with
    // one another.
    const bool viewOnly = ReadOnly();
    dialog->setWindowTitle(viewOnly ? QStringLiteral("Просмотр дороги") : QStringLiteral("Редактирование дороги"));
    if (!viewOnly)
        TblWay->Edit();
    // Declared after the guard that frees the dialog and so runs before it: an unfinished edit is
    // cancelled while the dialog bound to the table still exists. After a successful post the
    // table is back in browse state and nothing is cancelled.
    const auto cancel = qScopeGuard([this] {
        if (TblWay->State() != dsBrowse)
            TblWay->Cancel();
    });
    if (dialog->ShowModal() != mrOk || viewOnly)
        return;
    const QString name = TblWay->FieldByName(QStringLiteral("Way_Name"))->AsString();
    // The list is reread since a changed name may also change the road's place in the order; the
    // cursor returns to the edited road.
    ReopenWayList(wayNo);
    RenameWayNode(wayNo, name);
    // The bridge lists show the road's name.
    if (IWayBridgesForm *bridges = WayBridgesForm())
        bridges->MarkBridgeViewsStale();
}

// The record is appended before the dialog is shown, so the dialog opens on the new row; leaving
// it other than by OK cancels the row through the guard.
void TFormWay::ActObjectInsertExecute()
{
    if (ReadOnly())
        return;
    OpenWayTable();
    TFormDlgInput *dialog = CreateRecordDialog(QStringLiteral("Way"), TblWay);
    const auto free = qScopeGuard([dialog] { delete dialog; });
    dialog->setWindowTitle(QStringLiteral("Создание новой дороги"));
    TblWay->Append();
    const auto cancel = qScopeGuard([this] {
        if (TblWay->State() != dsBrowse)
            TblWay->Cancel();
    });
    // A number another copy takes first is given anew when the post fails (the key violation's handling).
    TblWay->FieldByName(QStringLiteral("Way_No"))->SetAsInteger(NextTableId(TblWay));
    if (dialog->ShowModal() != mrOk)
        return;
    // Read back from the table, not kept from before the dialog, because the number may have been
    // replaced while posting.
    const qint32 wayNo = TblWay->FieldByName(QStringLiteral("Way_No"))->AsInteger();
    const QString name = TblWay->FieldByName(QStringLiteral("Way_Name"))->AsString();
    ReopenWayList(wayNo);
    QTreeWidgetItem *ways = FindTopNode(GetTreeView(), 1);
    auto *level = qobject_cast<TPass_Ways *>(LevelOfNode(ways));
    // A folder with just its placeholder has not been read yet and will find the new road by
    // itself. FindChild prevents a second node if the road is already there.
    if (level && !level->HasOnlyPlaceholder() && !level->FindChild(wayNo))
        level->AddWayNode(wayNo, name);
}

void TFormWay::ActObjectDeleteExecute()
{
    const qint32 wayNo = CurrentWayNo();
    if (wayNo < 0 || ReadOnly())
        return;
    const QString question = QStringLiteral("Внимание! Восстановить данные будет невозможно.\r\rУдалить ")
                             + QStringLiteral("дорогу %1?").arg(CurrentWayName());
    // The second button, No, is the default, and No, Cancel and closing the box all leave the road
    // in place.
    if (ShowMessageBox(question, QStringLiteral("Удаление дороги"), MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    // False when the user closed the dialog without a completed deletion; the tree and the lists
    // then stay untouched.
    if (!RunDeleteWay(GetBrowser(), wayNo))
        return;
    // Deleting the item also takes it out of the tree, with its children. If the road has no node,
    // this deletes null, which does nothing.
    delete FindWayNode(GetTreeView(), wayNo, false);
    // The neighbour's key is worked out before the call, while the list is still open; afterwards
    // the cursor stands on that road instead of jumping to the start.
    ReopenWayList(NeighbourKey(QueryWay));
    if (IWayBridgesForm *bridges = WayBridgesForm())
        bridges->MarkBridgeViewsStale();
    // Bridges held in the clipboard may have been among those deleted. They are dropped
    // altogether, without checking which road they belonged to.
    if (ClipboardBridge()->GetBridges())
        ClipboardBridge()->ClearBridges();
}
