/*
 * Runs the bridge passport and the bridge list views inside an object browser. Each view has a row
 * in m_views naming its query, grid, popup and refresh action, and the menu, refresh and
 * navigation code looks that row up by level. Reading is lazy: a change marks views stale,
 * ReopenIfStale reads a stale view when it is shown, and Reopen reads at once, both ending in
 * ReopenOn. The constructor makes the datasets and popups, and BuildViews adds the widgets later.
 * SelectBridge brings the passport tables and the navigation queries onto one bridge together.
 */
#include "passport/bridge/form_bridge.h"

#include "framework/controls/db_document_container.h"
#include "framework/controls/my_tree_view.h"
#include "framework/controls/scroll_image.h"
#include "framework/forms/menu_utils.h"
#include "framework/forms/module_images.h"
#include "framework/grid_tools/grid_utils.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "passport/dialogs/add_brd_to_list.h"
#include "passport/main/form_any_open.h"
#include "passport/main/module_database.h"
#include "passport/navigator/bridge_list_sql.h"
#include "passport/navigator/levels.h"
#include "passport/navigator/module_tree.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <tuple>

namespace {

// The form made last. QPointer turns null when that form is destroyed, so FormBridge(),
// BridgeServices() and BridgeModule() then give null instead of a dangling pointer.
QPointer<TFormBridge> g_formBridge;

// A reopen that stays on the first row (the list shows another road, query or list now).
constexpr qint32 ShowFirstRow = -2;

// A query text that has an ORDER BY must keep its column list alone on the last line. That line is
// remembered as DesignOrder, the order ApplyGridOrder returns to when the grid has no sort
// markers; for QueryBridge it is "Reg_Name, Cm_Kilometer, Brd_No". A text without ORDER BY gets an
// empty DesignOrder.
TQuery *MakeQuery(QObject *owner, const char *name, const QStringList &sql)
{
    auto *query = new TQuery(owner);
    query->setObjectName(QLatin1String(name));
    query->SetDatabaseName(MainDatabaseName());
    query->SetSQL(sql);
    query->setProperty("DesignOrder", QueryHasOrderBy(sql) ? sql.constLast() : QString());
    return query;
}

TDataSource *MakeSource(QObject *owner, const char *name, TDataSet *dataSet)
{
    auto *source = new TDataSource(owner);
    source->setObjectName(QLatin1String(name));
    source->SetDataSet(dataSet);
    return source;
}

// The fields of the bridge grids, then the running numbers.
void AddBridgeFields(TQuery *query, const QString &keyName, TBridgeList list)
{
    AddBridgeListFields(query, list, keyName);
    TFormWithEditForm::AddRecNoFields(query);
}

// The columns take the widths of their titles and data (a width the user gives one stays).
void AddBridgeColumns(TDBGridEh *grid, TBridgeList list)
{
    grid->AddColumn(QStringLiteral("RecNo"), QStringLiteral("№ п/п"));
    AddBridgeListColumns(grid, list);
    grid->SetMultiSelect(true);
    grid->SetFooterRowCount(1);
}

// The grid's sort markers as its query's order; without markers the order it was designed with.
void ApplyGridOrder(TDBGridEh *grid, TQuery *query)
{
    const QString order = BuildOrderByList(grid->Columns());
    ReplaceOrderBy(query, order.isEmpty() ? query->property("DesignOrder").toString() : order);
}

} // namespace

TFormBridge *FormBridge()
{
    return g_formBridge;
}

IBridgeServices *BridgeServices()
{
    return g_formBridge.data();
}

TModuleBridge *BridgeModule()
{
    return g_formBridge ? g_formBridge->Module : nullptr;
}

TFormAnyObj *CreateBridgeForm(IObjectBrowser *browser)
{
    return new TFormBridge(browser);
}

TFormBridge::TFormBridge(IObjectBrowser *browser)
    : TFormAnyObj(browser)
{
    setObjectName(QStringLiteral("FormBridge"));
    g_formBridge = this;
    Module = new TModuleBridge(this, this);
    Module->setObjectName(QStringLiteral("ModuleBridge"));
    CreateQueries();
    CreateTables();
    CreateBrowserActions();
    CreatePopups();
    AddBrowserPopupItems();
    AddBridgeRoadItems();
    // Copies the query, source and popup pointers into the view rows, so it has to follow
    // CreateQueries and CreatePopups. The grids do not exist yet; BuildViews puts them into the
    // rows.
    CreateViewTable();
    CreateQueryListItems();
    InstallDefectHooks();
    // QueryNavBrdObj is missing here because it is the query of the passport's view row, which the
    // loop below declares.
    DeclareDataSets({TblBrdList, TblBrdLItem, TblBrdOLE, TblBrdQry, QueryNavBuilding, QueryNavSupport, QueryNavDocument,
                     QueryNavDefect});
    for (const TBridgeView &view : m_views)
        DeclareDataSets({view.Query});
}

void TFormBridge::BuildViews()
{
    // The panels go first: CreateGrids adds DBGridRunQuery to SplitterH, which is made in
    // CreateViewPanels.
    CreateViewPanels();
    CreateGrids();
    AddBridgeRoadButtons();
    WireRunQueryGrid();
    for (auto [level, grid] : {std::pair{lcWayBridges, DBGridBridge}, std::pair{lcBridges, DBGridBridges},
                               std::pair{lcQueries, DBGridQueryList}, std::pair{lcQuery, DBGridRunQuery},
                               std::pair{lcLists, DBGridListList}, std::pair{lcList, DBGridListBridges}})
        ViewRow(level)->Grid = grid;
    // DBGridRunQuery is left out because it lives inside PanelBrdQuery. The tool panels below are
    // listed in the same order as these views; keep the two lists in step.
    DeclareViews({DBGridBridge, PagesBridge, ScrollImage, OleContainer, DBGridBridges, DBGridQueryList, PanelBrdQuery,
                  DBGridListList, DBGridListBridges});
    DeclareToolPanels({PanelDBGridBridge, PanelTabBrd0, PanelImage, PanelOleContainer, PanelDBGridBridges,
                       PanelDBGridQueryList, PanelPagesBrdQuery, PanelDBGridListList, PanelDBGridListBridges});
    for (TDBGridEh *grid : {DBGridBridge, DBGridListBridges, DBGridListList, DBGridQueryList, DBGridRunQuery})
        RegisterGrid(grid);
    if (QWidget *browser = GetBrowser())
        ScrollImage->SetPropertyStatusBar(browser->findChild<QWidget *>(QStringLiteral("StatusBar")));
    // What DatabaseOpened gives the widgets of an open database.
    if (m_databaseOpen) {
        ScrollImage->SetBaseFolder(ModuleDatabase() ? ModuleDatabase()->GetDataPath() : QString());
        ApplyGridOrders();
    }
}

// Rows lacking a grid or a query are passed over. DatabaseOpened may therefore call this before
// BuildViews has run, and BuildViews repeats the call itself for a database that is already open.
void TFormBridge::ApplyGridOrders()
{
    for (const TBridgeView &view : m_views)
        if (view.Grid && view.Query)
            ApplyGridOrder(view.Grid, view.Query);
}

TFormBridge::~TFormBridge()
{
    // The editors borrow their descriptions from this form, which go before the editors do.
    for (TDBInpListBox *editor : m_pageEditors)
        if (editor)
            editor->ClearInpTitles();
    // The grids go while the base still keeps their registration.
    for (TDBGridEh *grid :
         {DBGridBridge, DBGridBridges, DBGridQueryList, DBGridRunQuery, DBGridListList, DBGridListBridges})
        delete grid;
}

// clang-format off
void TFormBridge::CreateQueries()
{
    // Way_No has no value yet. ReopenOn leaves a query with an unbound parameter closed, so this
    // list stays empty until ShowWayBridges gives a road.
    QueryBridge = MakeQuery(this, "QueryBridge", {
        QStringLiteral("SELECT B.Brd_No, ") + BridgeListColumns(blRoad),
        QStringLiteral("FROM Bridge B JOIN Common C ON (B.Brd_No = C.Cm_Bridge) ") + BridgeListJoins(),
        QStringLiteral("WHERE B.Brd_WayNo = :Way_No"),
        QStringLiteral("ORDER BY"),
        QStringLiteral("Reg_Name, Cm_Kilometer, Brd_No")});
    AddBridgeFields(QueryBridge, QStringLiteral("Brd_No"), blRoad);
    SourceBridge = MakeSource(this, "SourceBridge", QueryBridge);

    // With :List = 0 the first half of the condition holds for each row; with :List = 5 it fails,
    // and only bridges having a BrdLItem row of list 5 remain.
    QueryListBridges = MakeQuery(this, "QueryListBridges", {
        // List 0 is every bridge: its rows are the plain join, the members are looked up only for another
        // list (a bridge is in a list once, so no row comes twice).
        QStringLiteral("SELECT B.Brd_No, ") + BridgeListColumns(blLists),
        QStringLiteral("FROM Bridge B JOIN Way W ON (B.Brd_WayNo = W.Way_No) "
                       "JOIN Common C ON (B.Brd_No = C.Cm_Bridge) ") + BridgeListJoins(),
        QStringLiteral("WHERE"),
        QStringLiteral("(:List = 0 OR B.Brd_No IN (SELECT L.Bridge FROM BrdLItem L WHERE L.List = :List))"),
        QStringLiteral("ORDER BY"),
        QStringLiteral("Reg_Name, Way_Name, Cm_Kilometer")});
    AddBridgeFields(QueryListBridges, QStringLiteral("Brd_No"), blLists);
    SourceListBridges = MakeSource(this, "SourceListBridges", QueryListBridges);

    // The key column of this result is Bridge, not Brd_No as in the two lists above, so the view
    // row of lcQuery names Bridge as its key field too.
    QueryQryBridgesList = MakeQuery(this, "QueryQryBridgesList", QueryResultSql());
    AddBridgeFields(QueryQryBridgesList, QStringLiteral("Bridge"), blLists);
    SourceQryBridgesList = MakeSource(this, "SourceQryBridgesList", QueryQryBridgesList);

    QueryBrdQry = MakeQuery(this, "QueryBrdQry", {
        QStringLiteral("SELECT Qry_No, Name, CreateDate, EditDate, Note FROM BrdQry"),
        QStringLiteral("ORDER BY"),
        QStringLiteral("Name")});
    // Hidden from the user but needed: ReopenOn finds the row again by this number, and
    // GetAddToListTarget returns it as the id of the query.
    QueryBrdQry->AddField(std::make_unique<TIntegerField>(QStringLiteral("Qry_No")))->SetVisible(false);
    QueryBrdQry->AddField(std::make_unique<TStringField>(QStringLiteral("Name"), 50))
        ->SetDisplayLabel(QStringLiteral("Название запроса"));
    QueryBrdQry->AddField(std::make_unique<TDateTimeField>(QStringLiteral("CreateDate")))
        ->SetDisplayLabel(QStringLiteral("Даты|Создания"));
    QueryBrdQry->AddField(std::make_unique<TDateTimeField>(QStringLiteral("EditDate")))
        ->SetDisplayLabel(QStringLiteral("Даты|Изменения"));
    QueryBrdQry->AddField(std::make_unique<TStringField>(QStringLiteral("Note"), 100))
        ->SetDisplayLabel(QStringLiteral("Примечание"));
    TFormWithEditForm::AddRecNoFields(QueryBrdQry);
    SourceQryBrdQry = MakeSource(this, "SourceQryBrdQry", QueryBrdQry);

    // The outer joins keep a list without bridges: COUNT(Cm_Bridge) skips nulls and gives 0, SUM
    // gives null. AND binds tighter than OR, so a list of type 2 or 3 whose owner is gone from
    // PassLoad or RepPlan drops out. A column added to the selection must also go into GROUP BY
    // unless it is an aggregate.
    QueryBrdLst = MakeQuery(this, "QueryBrdLst", {
        QStringLiteral("SELECT Lst_No, Lst_ObjectType, Lst_Object, Lst_Name, BrdList.CreateDate AS CreateDate, "
                       "BrdList.EditDate AS EditDate, Lst_Note, COUNT(Cm_Bridge) Brd_Count, "
                       "SUM(Cm_BridgeLength) SumLength"),
        QStringLiteral("FROM BrdList LEFT JOIN BrdLItem ON (Lst_No = List) LEFT JOIN Common ON (Bridge = Cm_Bridge)"),
        QStringLiteral("WHERE"),
        QStringLiteral("Lst_Object IS NULL"),
        QStringLiteral("OR (Lst_ObjectType = 1)"),
        QStringLiteral("OR (Lst_ObjectType = 2) AND (Lst_Object IN (SELECT Pld_No FROM PassLoad))"),
        QStringLiteral("OR (Lst_ObjectType = 3) AND (Lst_Object IN (SELECT RP_No FROM RepPlan))"),
        QStringLiteral("GROUP BY Lst_No, Lst_ObjectType, Lst_Object, Lst_Name, BrdList.CreateDate, BrdList.EditDate, "
                       "Lst_Note"),
        QStringLiteral("ORDER BY"),
        QStringLiteral("Lst_Name")});
    QueryBrdLst->AddField(std::make_unique<TIntegerField>(QStringLiteral("Lst_No")))->SetVisible(false);
    QueryBrdLst->AddField(std::make_unique<TIntegerField>(QStringLiteral("Lst_ObjectType")))->SetVisible(false);
    QueryBrdLst->AddField(std::make_unique<TIntegerField>(QStringLiteral("Lst_Object")))->SetVisible(false);
    QueryBrdLst->AddField(std::make_unique<TStringField>(QStringLiteral("Lst_Name"), 60))
        ->SetDisplayLabel(QStringLiteral("Название списка"));
    QueryBrdLst->AddField(std::make_unique<TDateTimeField>(QStringLiteral("CreateDate")))->SetVisible(false);
    QueryBrdLst->AddField(std::make_unique<TDateTimeField>(QStringLiteral("EditDate")))->SetVisible(false);
    QueryBrdLst->AddField(std::make_unique<TStringField>(QStringLiteral("Lst_Note"), 100))
        ->SetDisplayLabel(QStringLiteral("Примечание"));
    QueryBrdLst->AddField(MakeListTotalField(QStringLiteral("Brd_Count"), false))
        ->SetDisplayLabel(QStringLiteral("Мосты|Кол-во"));
    QueryBrdLst->AddField(MakeListTotalField(QStringLiteral("SumLength"), true))
        ->SetDisplayLabel(QStringLiteral("Мосты|Длина, м"));
    TFormWithEditForm::AddRecNoFields(QueryBrdLst);
    SourceQryBrdLst = MakeSource(this, "SourceQryBrdLst", QueryBrdLst);

    // The four queries up to QueryNavDefect share the parameter name Bridge, which lets
    // SelectBridge bind them in one loop.
    QueryNavBuilding = MakeQuery(this, "QueryNavBuilding",
                                 {QStringLiteral("SELECT Bld_No FROM Building WHERE Bld_Bridge = :Bridge")});
    QueryNavSupport = MakeQuery(this, "QueryNavSupport",
                                {QStringLiteral("SELECT Sup_No FROM Support WHERE Sup_Bridge = :Bridge")});
    QueryNavDocument = MakeQuery(this, "QueryNavDocument",
                                 {QStringLiteral("SELECT Doc_No FROM Document WHERE Doc_Bridge = :Bridge")});
    // Def_No closes the sort so that defects equal in all the columns before it still come in a
    // fixed order.
    QueryNavDefect = MakeQuery(this, "QueryNavDefect",
                               {QStringLiteral("SELECT Def_No, Def_Code, Def_Description, Def_BuildingsNumbers, "
                                               "Def_SupportsNumbers, Def_Element, Def_Localization FROM Defect "
                                               "WHERE Def_BrdNo = :Bridge"),
                                QStringLiteral("ORDER BY"),
                                QStringLiteral("Def_Code, Def_Description, Def_BuildingsNumbers, Def_SupportsNumbers, "
                                               "Def_Element, Def_Localization, Def_No")});
    AddDefectNavigationFields();
    // The parameter is called Obj_Bridge here, not Bridge, so SelectBridge sets this query apart
    // from its loop over the other four.
    QueryNavBrdObj = MakeQuery(this, "QueryNavBrdObj", {
        QStringLiteral("SELECT Obj_No, Obj_Name, Obj_Type, Obj_TypeID FROM BrdObj WHERE Obj_Bridge = :Obj_Bridge"),
        QStringLiteral("ORDER BY"),
        QStringLiteral("Obj_TypeID, Obj_Name, Obj_No")});
    AddObjectNavigationFields();

    // Holds the rows of the bridges folder in memory. It is opened once here, so ClearFolderRows
    // and AddFolderRow can work on it without opening it.
    MemTable1 = new TMemTable(this);
    MemTable1->setObjectName(QStringLiteral("MemTable1"));
    MemTable1->AddField(std::make_unique<TIntegerField>(QStringLiteral("No")));
    MemTable1->AddField(std::make_unique<TStringField>(QStringLiteral("Name"), 30));
    MemTable1->Open();
    SourceBridges = MakeSource(this, "SourceBridges", MemTable1);
}
// clang-format on

TDBGridEh *TFormBridge::MakeGrid(const char *name, TDataSource *source, int helpContext)
{
    auto *grid = new TDBGridEh(this);
    grid->setObjectName(QLatin1String(name));
    if (helpContext)
        grid->setProperty("HelpContext", helpContext);
    grid->SetReadOnly(true);
    grid->SetRowSelect(true);
    grid->SetDataSource(source);
    grid->OnDblClick.Set(this, [this](TDBGridEh *) { NextLevel(); });
    // KeyDownNextPrevLevel reports whether the key moved between levels; otherwise handled stays
    // false and the grid deals with the key itself.
    grid->OnKeyDown.Set(
        this, [this](TDBGridEh *, QKeyEvent *event, bool &handled) { handled = KeyDownNextPrevLevel(event->key()); });
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint &pos) {
        if (QMenu *popup = ViewPopup(GetViewKind()))
            popup->popup(grid->viewport()->mapToGlobal(pos));
    });
    grid->hide();
    return grid;
}

QWidget *TFormBridge::MakeToolPanel(const char *name, TDataSource *navigation)
{
    // Each panel starts with the two level buttons. The record buttons follow only for a view with
    // a navigation source; the folder, the passport's spare panel, the picture and the document go
    // without.
    QList<QAction *> actions{ActObjectPrevLevel, ActObjectNextLevel};
    if (navigation)
        actions << DataSetFirst << DataSetPrior << DataSetNext << DataSetLast;
    QWidget *panel = NewToolPanel(QLatin1String(name), actions);
    // Flat buttons side by side, as on a tool bar: the panel has to fit beside the level combo.
    panel->layout()->setSpacing(0);
    return panel;
}

void TFormBridge::CreateGrids()
{
    DBGridBridge = MakeGrid("DBGridBridge", SourceBridge, 5007);
    AddBridgeColumns(DBGridBridge, blRoad);
    BindGrid(DBGridBridge);
    PanelDBGridBridge = MakeToolPanel("PanelDBGridBridge", SourceBridge);

    DBGridBridges = MakeGrid("DBGridBridges", SourceBridges, 0);
    DBGridBridges->SetShowTitles(false);
    DBGridBridges->AddColumn(QStringLiteral("No"), QString(), 28)->ImageList = ModuleImages()->ImageList1;
    DBGridBridges->AddColumn(QStringLiteral("Name"));
    BindGrid(DBGridBridges, gbPictures);
    PanelDBGridBridges = MakeToolPanel("PanelDBGridBridges", nullptr);

    DBGridQueryList = MakeGrid("DBGridQueryList", SourceQryBrdQry, 0);
    DBGridQueryList->AddColumn(QStringLiteral("RecNo"), QStringLiteral("№ п/п"));
    DBGridQueryList->AddColumn(QStringLiteral("CreateDate"), QStringLiteral("Даты|Создания"));
    DBGridQueryList->AddColumn(QStringLiteral("EditDate"), QStringLiteral("Даты|Изменения"));
    DBGridQueryList->AddColumn(QStringLiteral("Name"), QStringLiteral("Название запроса"));
    DBGridQueryList->AddColumn(QStringLiteral("Note"), QStringLiteral("Примечание"));
    BindGrid(DBGridQueryList, gbSorting);
    PanelDBGridQueryList = MakeToolPanel("PanelDBGridQueryList", SourceQryBrdQry);

    DBGridRunQuery = MakeGrid("DBGridRunQuery", SourceQryBridgesList, 0);
    AddBridgeColumns(DBGridRunQuery, blLists);
    BindGrid(DBGridRunQuery);
    DBGridRunQuery->setMinimumHeight(GetQueryGridMinHeight());
    // Becomes index 1 of the splitter, below PagesBrdQuery, which CreateViewPanels added at index
    // 0. The stretch factors that follow rely on this order.
    SplitterH->addWidget(DBGridRunQuery);
    // The grid alone follows the panel's height until it is down to its minimum; the pages give way then.
    SplitterH->setStretchFactor(0, 0);
    SplitterH->setStretchFactor(1, 1);
    DBGridRunQuery->show();
    PanelPagesBrdQuery = MakeToolPanel("PanelPagesBrdQuery", SourceQryBridgesList);

    DBGridListList = MakeGrid("DBGridListList", SourceQryBrdLst, 0);
    DBGridListList->AddColumn(QStringLiteral("RecNo"), QStringLiteral("№ п/п"));
    DBGridListList->AddColumn(QStringLiteral("Lst_Name"), QStringLiteral("Название списка"));
    DBGridListList->AddColumn(QStringLiteral("Lst_Note"), QStringLiteral("Примечание"));
    DBGridListList->AddColumn(QStringLiteral("Brd_Count"), QStringLiteral("Мосты|Кол-во"))->Alignment = taRightJustify;
    DBGridListList->AddColumn(QStringLiteral("SumLength"), QStringLiteral("Мосты|Длина, м"))->Alignment =
        taRightJustify;
    BindGrid(DBGridListList, gbSorting);
    PanelDBGridListList = MakeToolPanel("PanelDBGridListList", SourceQryBrdLst);

    DBGridListBridges = MakeGrid("DBGridListBridges", SourceListBridges, 0);
    AddBridgeColumns(DBGridListBridges, blLists);
    BindGrid(DBGridListBridges);
    PanelDBGridListBridges = MakeToolPanel("PanelDBGridListBridges", SourceListBridges);

    // The footers of the bridge grids count their marked rows.
    for (TDBGridEh *grid : {DBGridBridge, DBGridRunQuery, DBGridListBridges})
        grid->OnMarksChanged.Set(this, [this](TDBGridEh *g) { GetFooterParamsSelectCount(g); });
}

void TFormBridge::CreateTables()
{
    TblBrdOLE = new TTable(this);
    TblBrdOLE->setObjectName(QStringLiteral("TblBrdOLE"));
    TblBrdOLE->SetDatabaseName(MainDatabaseName());
    TblBrdOLE->SetTableName(QStringLiteral("BrdOle"));
    // The index on Ole_No is what lets OpenBridgeObject narrow the table to one document with
    // SetRange.
    TblBrdOLE->SetIndexFieldNames(QStringLiteral("Ole_No"));
    SourceTblOLE = MakeSource(this, "SourceTblOLE", TblBrdOLE);

    // The tuples carry the addresses of the member pointers, so the loop can store each new table
    // in its member. The order List;Bridge keeps the rows of one list together.
    for (auto [table, name, tableName, index] : {std::tuple{&TblBrdList, "TblBrdList", "BrdList", "Lst_No"},
                                                 std::tuple{&TblBrdLItem, "TblBrdLItem", "BrdLItem", "List;Bridge"}}) {
        *table = new TTable(this);
        (*table)->setObjectName(QLatin1String(name));
        (*table)->SetDatabaseName(MainDatabaseName());
        (*table)->SetTableName(QLatin1String(tableName));
        (*table)->SetIndexFieldNames(QLatin1String(index));
    }
}

void TFormBridge::CreateViewPanels()
{
    PagesBridge = new TMyPageControl(this);
    PagesBridge->setObjectName(QStringLiteral("PagesBridge"));
    PagesBridge->hide();
    // Fallback for the passport: the getter set in AttachToBrowser returns it when the current
    // page has no tool panel of its own.
    PanelTabBrd0 = MakeToolPanel("PanelTabBrd0", nullptr);

    // The object of view 5: a picture file in the viewer, or a stored document in the container.
    ScrollImage = new TScrollImage(this);
    ScrollImage->setObjectName(QStringLiteral("ScrollImage"));
    ScrollImage->hide();
    PanelImage = MakeToolPanel("PanelImage", nullptr);
    ComboImageScale = new QComboBox(PanelImage);
    ComboImageScale->setObjectName(QStringLiteral("ComboImageScale"));
    ComboImageScale->setMinimumContentsLength(12);
    static_cast<QHBoxLayout *>(PanelImage->layout())->insertWidget(2, ComboImageScale);
    ScrollImage->SetScaleComboBox(ComboImageScale);

    OleContainer = new TDBDocumentContainer(this);
    OleContainer->setObjectName(QStringLiteral("OleContainer"));
    OleContainer->SetDataSource(SourceTblOLE);
    OleContainer->SetDataField(QStringLiteral("Ole_Data"));
    OleContainer->hide();
    PanelOleContainer = MakeToolPanel("PanelOleContainer", nullptr);
    ComboOleSizeMode = new QComboBox(PanelOleContainer);
    ComboOleSizeMode->setObjectName(QStringLiteral("ComboOleSizeMode"));
    ComboOleSizeMode->addItems({QStringLiteral("Отсекать"), QStringLiteral("Масштабировать")});
    static_cast<QHBoxLayout *>(PanelOleContainer->layout())->insertWidget(2, ComboOleSizeMode);

    PanelBrdQuery = new QWidget(this);
    PanelBrdQuery->setObjectName(QStringLiteral("PanelBrdQuery"));
    auto *layout = new QVBoxLayout(PanelBrdQuery);
    layout->setContentsMargins(0, 0, 0, 0);
    // QSplitter drags with the left button only; neither side may be collapsed away.
    SplitterH = new QSplitter(Qt::Vertical, PanelBrdQuery);
    SplitterH->setObjectName(QStringLiteral("SplitterH"));
    SplitterH->setChildrenCollapsible(false);
    layout->addWidget(SplitterH);
    PagesBrdQuery = new QTabWidget(SplitterH);
    PagesBrdQuery->setObjectName(QStringLiteral("PagesBrdQuery"));
    PagesBrdQuery->setMinimumHeight(GetQueryGridMinHeight());
    SplitterH->addWidget(PagesBrdQuery);
    PanelBrdQuery->hide();
}

void TFormBridge::CreatePopups()
{
    const auto make = [this](const char *name) {
        return NewObjectPopup(QLatin1String(name));
    };
    PopupDBGridBridge = make("PopupDBGridBridge");
    PopupDBGridBridges = make("PopupDBGridBridges");
    PopupDBGridQuery = make("PopupDBGridQuery");
    PopupDBGridList = make("PopupDBGridList");
    PopupDBGridListBridges = make("PopupDBGridListBridges");
    PopupLevels = make("PopupLevels");
}

void TFormBridge::CreateViewTable()
{
    // Rows are filled in the order of the calls below. at() throws when there are more calls than
    // m_views has rows, so the table's size has to grow with a new view.
    std::size_t next = 0;
    const auto add = [this, &next](TLevelCode level, TQuery *query, TDBGridEh *grid, TDataSource *navigation,
                                   QMenu *popup, const char *keyField) -> TBridgeView & {
        TBridgeView &view = m_views.at(next++);
        view.Level = level;
        view.Query = query;
        view.Grid = grid;
        view.Navigation = navigation;
        view.Popup = popup;
        view.KeyField = QLatin1String(keyField);
        // A view with a query starts stale, so its first showing reads it. A view without one
        // starts fresh and stays so, because MarkStale passes it over.
        view.Stale = query != nullptr;
        return view;
    };
    // clang-format off
    TBridgeView &wayBridges = add(lcWayBridges, QueryBridge,         DBGridBridge,      SourceBridge,
                                  PopupDBGridBridge,      "Brd_No");
    // The passport's popup replaces the levels popup once the pages are built.
    TBridgeView &bridge     = add(lcBridge,     QueryNavBrdObj,      nullptr,           nullptr,
                                  PopupLevels,            "Obj_No");
    // Neither this view nor the folder has a query, so Reopen does nothing for them; that is why
    // both get a Refresh of their own below.
    TBridgeView &object     = add(lcBridgeObject, nullptr,           nullptr,           nullptr,
                                  PopupLevels,            "");
    TBridgeView &folder     = add(lcBridges,    nullptr,             DBGridBridges,     nullptr,
                                  PopupDBGridBridges,     "No");
    TBridgeView &queries    = add(lcQueries,    QueryBrdQry,         DBGridQueryList,   SourceQryBrdQry,
                                  PopupDBGridQuery,       "Qry_No");
    TBridgeView &query      = add(lcQuery,      QueryQryBridgesList, DBGridRunQuery,    SourceQryBridgesList,
                                  PopupLevels,            "Bridge");
    TBridgeView &lists      = add(lcLists,      QueryBrdLst,         DBGridListList,    SourceQryBrdLst,
                                  PopupDBGridList,        "Lst_No");
    TBridgeView &list       = add(lcList,       QueryListBridges,    DBGridListBridges, SourceListBridges,
                                  PopupDBGridListBridges, "Brd_No");
    // clang-format on
    for (TBridgeView *view : {&wayBridges, &query, &list})
        view->Bridges = true;
    wayBridges.MapRow = list.MapRow = true;
    // These two queries take no parameter and are read whenever they are found closed, stale or
    // not. The lists that depend on a number are left closed until they get one.
    queries.ReopenClosed = lists.ReopenClosed = true;
    for (auto [view, htmlKind] :
         {std::pair{&wayBridges, 4}, std::pair{&queries, 5}, std::pair{&lists, 2}, std::pair{&list, 3}}) {
        view->PrintKinds = pkHtmlExcel;
        view->HtmlKind = htmlKind;
    }
    bridge.PrintKinds = pkWord;
    // Completes the base message about a taken name in GetUniqueNameMessage. Views without a noun
    // give no message.
    queries.NameNoun = QStringLiteral("запроса");
    lists.NameNoun = QStringLiteral("списка");
    // A nonzero EditHelp does more than name a help page: ActivateView then fills the Edit menu
    // from the browser's bridge list popup. EditorHelp does the same with the popup of the editor.
    wayBridges.EditHelp = 1011;
    list.EditHelp = 1014;
    bridge.EditorHelp = 1012;
    bridge.FormHelp = 1021;
    bridge.FormPopup = [this] {
        return PagePopup(GetPageTag());
    };
    bridge.FieldToolItem = [this]() -> QAction * {
        const int tag = GetPageTag();
        // A tag of -1, with no page shown, or one past m_pages gives null, and PrepareEditMenu
        // then leaves the field item alone.
        return tag >= 0 && tag < int(m_pages.size()) ? m_pages[size_t(tag)].CaseTable : nullptr;
    };
    query.EditorHelp = 1015;
    query.FormHelp = 1022;
    query.FormPopup = [this] {
        return PopupBrdQuery;
    };
    query.FieldToolItem = [this] {
        return PopItemBrdQueryCaseTable;
    };
    // The passport refreshes page by page instead of through Reopen. The lists are marked
    // afterwards because they show columns of the same tables, such as Cm_Kilometer.
    bridge.Refresh = [this] {
        for (int page = 0; page <= 8; ++page)
            RefreshPage(page);
        MarkBridgeViewsStale();
    };
    object.Refresh = [this] {
        Reopen(lcBridge);
        RefreshLevelTitles();
    };
    folder.Refresh = [this] {
        RefreshSelectedNode(GetTreeView());
    };
    query.Refresh = [this] {
        MarkStale(lcList);
        Reopen(lcQuery);
    };
}

const TBridgeView *TFormBridge::FindView(TLevelCode level) const
{
    for (const TBridgeView &view : m_views)
        if (view.Level == level)
            return &view;
    return nullptr;
}

TBridgeView *TFormBridge::ViewRow(TLevelCode level)
{
    return const_cast<TBridgeView *>(std::as_const(*this).FindView(level));
}

QMenu *TFormBridge::ViewPopup(quint8 viewKind) const
{
    const TBridgeView *view = FindView(TLevelCode(viewKind));
    return view ? view->Popup : PopupLevels;
}

TDBInpListBox *TFormBridge::PageEditor(int page)
{
    if (page < 0 || page >= int(m_pageEditors.size()))
        return nullptr;
    if (m_pagesBuilt)
        BuildPageEditor(page);
    return m_pageEditors[size_t(page)];
}

TQuery *TFormBridge::PageNavigation(int page) const
{
    switch (page) {
    case 2:
        return QueryNavBuilding;
    case 3:
        return QueryNavSupport;
    case 4:
        return QueryNavDocument;
    case 5:
        return QueryNavDefect;
    case ObjectsPageTag:
        return QueryNavBrdObj;
    default:
        return nullptr;
    }
}

bool TFormBridge::ShowPassportSheet(QWidget *sheet)
{
    const int index = PagesBridge ? PagesBridge->indexOf(sheet) : -1;
    if (index < 0)
        return false;
    PagesBridge->SetActivePageIndex(index);
    return true;
}

// Pages are told apart by their Tag property, not by position. The two can differ: the wear page
// stands at position 7 and answers 10. Without pages the result is -1.
int TFormBridge::GetPageTag() const
{
    const QWidget *page = PagesBridge ? PagesBridge->currentWidget() : nullptr;
    return page ? page->property("Tag").toInt() : -1;
}

bool TFormBridge::ActivatePage(int tag)
{
    if (!m_pagesBuilt)
        BuildPages();
    for (int i = 0; i < PagesBridge->count(); ++i) {
        if (PagesBridge->widget(i)->property("Tag").toInt() != tag)
            continue;
        if (PagesBridge->currentIndex() != i)
            PagesBridge->setCurrentIndex(i);
        // The change may not have been taken up, the page control still standing on the old page;
        // the caller then learns that the page was not activated.
        if (PagesBridge->currentIndex() != i)
            return false;
        PagesBridgeChange();
        return true;
    }
    return false;
}

// The pictures lie in pairs, the selected form right after the plain one: row 3 gives 8, or 9 when
// selected. Numbers outside 1 to 4 give -1.
int TFormBridge::GetPictureIndex(bool selected, int no)
{
    int picture;
    switch (no) {
    case 1:
        picture = 14;
        break;
    case 2:
        picture = 16;
        break;
    case 3:
        picture = 8;
        break;
    case 4:
        picture = 20;
        break;
    default:
        return -1;
    }
    return selected ? picture + 1 : picture;
}

void TFormBridge::AttachToBrowser()
{
    TFormAnyObj::AttachToBrowser();
    // The picture's size and zoom go to the browser's status bar.
    if (ScrollImage)
        ScrollImage->SetPropertyStatusBar(GetBrowser()->findChild<QWidget *>(QStringLiteral("StatusBar")));
    if (auto *browser = dynamic_cast<TFormAnyOpen *>(Browser())) {
        // The passport shows the tool panel of its page; an object its viewer by its kind.
        QPointer<TFormBridge> self(this);
        // The getters stay with the browser and may be called after the form is gone, hence the
        // QPointer. The pages are built first, since the tool panel is that of the current page.
        browser->SetViewGetter(lcBridge, {}, [self]() -> QWidget * {
            if (!self)
                return nullptr;
            self->BuildPages();
            QWidget *panel = self->GetPageToolPanel();
            return panel ? panel : self->PanelTabBrd0;
        });
        // View and tool panel use the same test: kind 2 takes the document container, other kinds
        // the picture viewer, so the two match.
        browser->SetViewGetter(
            lcBridgeObject,
            [self]() -> QWidget * {
                if (!self)
                    return nullptr;
                return self->GetObjectKind() == 2 ? self->OleContainer : static_cast<QWidget *>(self->ScrollImage);
            },
            [self]() -> QWidget * {
                if (!self)
                    return nullptr;
                return self->GetObjectKind() == 2 ? self->PanelOleContainer : self->PanelImage;
            });
    }
}

void TFormBridge::DatabaseOpened()
{
    // The passport tables and the lists wait for their first use: the start shows neither.
    m_databaseOpen = true;
    // The pictures stored relative to the database are found beside it, wherever it was copied to.
    if (ScrollImage)
        ScrollImage->SetBaseFolder(ModuleDatabase() ? ModuleDatabase()->GetDataPath() : QString());
    ApplyGridOrders();
    // The queries prepare themselves as they first open.
    m_passportBridge = -1;
    // This and the two calls after it mark the six views that have a query, so nothing read from
    // an earlier database is shown as current.
    MarkStale(lcQueries);
    MarkBridgeViewsStale();
    MarkStale(lcBridge);
}

void TFormBridge::DatabaseClosed()
{
    // Cleared first, so that OpenPassportTables and OpenListTables refuse to open anything while
    // the closing is under way.
    m_databaseOpen = false;
    // The container edits a row of TblBrdOLE, so its edit has to end while the table is still
    // open.
    if (OleContainer)
        OleContainer->EndEdit();
    // Closing a table that never opened does nothing.
    Module->CloseTables();
    TFormAnyObj::DatabaseClosed();
    m_passportBridge = -1;
}

// The menus are put together anew for the view shown. States are brought up to date before a popup
// is copied into a menu, and the pages of the passport and the query view are built before their
// editor's popup is asked for.
void TFormBridge::ActivateView(quint8 viewKind)
{
    TFormAnyObj::ActivateView(viewKind);
    const TBridgeView *view = FindView(TLevelCode(viewKind));
    if (view && view->Navigation)
        UpdateNavigationActions(view->Navigation);
    UpdateQueryListItems();
    SetBrowserPopupMenu(ViewPopup(viewKind));
    CopyPopupItems(ViewPopup(viewKind), GetObjectMenu(), 0);
    UpdateGotoMap();
    if (view && view->EditHelp) {
        QMenu *edit = GetEditMenu();
        if (edit && Browser()) {
            CopyPopupItems(Browser()->PopupAnyListBridgeEdit(), edit, 0);
            edit->menuAction()->setEnabled(true);
            edit->menuAction()->setProperty("HelpContext", view->EditHelp);
        }
    }
    if (viewKind == lcBridge)
        BuildPages();
    if (viewKind == lcQuery)
        BuildQueryPages();
    if (view && view->EditorHelp) {
        if (QMenu *edit = GetEditMenu()) {
            CopyPopupItems(GetEditorPopup(), edit, 0);
            edit->menuAction()->setEnabled(true);
            edit->menuAction()->setProperty("HelpContext", view->EditorHelp);
        }
        if (QMenu *form = GetFormMenu())
            form->menuAction()->setProperty("HelpContext", view->FormHelp);
        MergeFormMenu();
    }
    MergeOleEditMenu(viewKind);
    // Showing the passport on the page it had before causes no tab change, so the page's handling
    // is started by hand.
    if (viewKind == lcBridge)
        PagesBridgeChange();
}

// Runs over menus that ActivateView has already filled: the items are synchronised with their
// popup, not copied again. UpdateQueryListItems goes first, so the states it sets reach the menu
// too.
void TFormBridge::PrepareEditMenu()
{
    TFormAnyObj::PrepareEditMenu();
    UpdateQueryListItems();
    SyncPopupItems(ViewPopup(GetViewKind()), GetObjectMenu(), 0);
    // "Изменить поле..." names the editor's line.
    if (const TBridgeView *view = FindView(TLevelCode(GetViewKind())); view && view->FieldToolItem)
        if (QAction *caseTable = view->FieldToolItem())
            UpdateFieldToolItem(GetActiveEditor(), caseTable, GetFormMenu());
    if (GetViewKind() == lcQuery)
        UpdateQueryPageItems();
    if (GetViewKind() == lcBridgeObject && GetObjectKind() == 2)
        UpdateObjectViewItems();
}

void TFormBridge::RefreshTreeNode()
{
    RefreshViewData(GetViewKind());
}

// A view's own Refresh takes precedence; other views are simply reopened on their current row. A
// kind outside the table is ignored.
void TFormBridge::RefreshViewData(quint8 view)
{
    const TBridgeView *row = FindView(TLevelCode(view));
    if (!row)
        return;
    if (row->Refresh)
        row->Refresh();
    else
        Reopen(row->Level);
}

void TFormBridge::ReopenLevelQuery()
{
    ReopenIfStale(TLevelCode(GetViewKind()));
}

// Besides the bridge lists, the list of lists goes stale, because its rows count the bridges and
// sum their lengths. The saved queries show nothing of a bridge and stay as they are, and so does
// the passport.
void TFormBridge::MarkBridgeViewsStale()
{
    if (TFormWay *way = GetFormWay())
        way->MarkWayListStale();
    for (TLevelCode level : {lcWayBridges, lcList, lcQuery, lcLists})
        MarkStale(level);
}

void TFormBridge::MarkStale(TLevelCode level)
{
    if (TBridgeView *view = ViewRow(level); view && view->Query)
        view->Stale = true;
}

void TFormBridge::MarkFresh(TLevelCode level)
{
    if (TBridgeView *view = ViewRow(level))
        view->Stale = false;
}

bool TFormBridge::IsStale(TLevelCode level) const
{
    const TBridgeView *view = FindView(level);
    return view && view->Stale;
}

// Rereads a query and settles the current row by key: -1 keeps the row that is current now,
// ShowFirstRow (-2) goes to the first, another value is looked up. With key -1 on a list standing
// at bridge 120, key becomes 120 before the rows are read, and Locate returns to it. Whether
// Locate finds the row is not checked.
void TFormBridge::ReopenOn(TQuery *query, TDBGridEh *grid, const QString &keyField, qint32 key, bool &stale)
{
    if (grid && grid->MultiSelect())
        grid->ClearMarks();
    // Has to come before Close, after which the current row can no longer be asked.
    if (key == -1 && query->Active() && !query->IsEmpty())
        key = query->FieldByName(keyField)->AsInteger();
    // A query whose parameter was never given has nothing to show yet.
    bool bound = true;
    for (const QString &name : query->ParamNames())
        bound = bound && query->ParamByName(name)->Bound();
    // Only a query at rest takes this shorter way; one that is closed or in edit goes through
    // Close and Open below.
    if (bound && query->Active() && query->State() == dsBrowse) {
        // Refreshed, the rows are read again only when the file or the parameters changed since: the way
        // back to a list of 50 000 bridges costs nothing when nothing was written.
        query->Refresh();
        // A refreshed query may stand on another row, so the first has to be asked for. A newly
        // opened one starts there by itself.
        if (key == ShowFirstRow)
            query->First();
        else if (key != -1)
            query->Locate(keyField, key);
        stale = false;
        return;
    }
    query->Close();
    // The stale mark is kept here: nothing was read, so the view must still be read once its
    // parameter has a value.
    if (!bound)
        return;
    query->Open();
    if (key != -1 && key != ShowFirstRow)
        query->Locate(keyField, key);
    stale = false;
}

void TFormBridge::Reopen(TLevelCode level, qint32 key)
{
    if (TBridgeView *view = ViewRow(level); view && view->Query) {
        // The grid's stored sort order is the query's: the grid comes first.
        if (m_databaseOpen)
            EnsureViews();
        // The key was handed over by value, so clearing the pending one here loses nothing; it
        // serves a single reopening.
        view->PendingKey = -1;
        ReopenOn(view->Query, view->Grid, view->KeyField, key, view->Stale);
    }
}

// PendingKey is normally -1, which keeps the current row. After LocateListBridge it holds a
// bridge, and the delayed reading then ends on it.
void TFormBridge::ReopenIfStale(TLevelCode level)
{
    const TBridgeView *view = FindView(level);
    if (view && view->Query && (view->Stale || (view->ReopenClosed && !view->Query->Active())))
        Reopen(level, view->PendingKey);
}

// For the road already shown, the rows are read only if stale and the current row is kept. Another
// road is bound and starts on its first row, because the old row means nothing there.
void TFormBridge::ShowWayBridges(qint32 wayNo)
{
    TQuery::TParam *param = QueryBridge->ParamByName(QStringLiteral("Way_No"));
    if (QueryBridge->Active() && param->Value() == QVariant(wayNo)) {
        ReopenIfStale(lcWayBridges);
        return;
    }
    param->SetAsInteger(wayNo);
    Reopen(lcWayBridges, ShowFirstRow);
}

void TFormBridge::ShowQueryResult(qint32 qryNo)
{
    if (QueryPagesBuilt())
        LocateQueryPagesRow(qryNo);
    TQuery::TParam *param = QueryQryBridgesList->ParamByName(QStringLiteral("Query"));
    if (QueryQryBridgesList->Active() && param->Value() == QVariant(qryNo)) {
        MarkFresh(lcQuery);
        return;
    }
    param->SetAsInteger(qryNo);
    Reopen(lcQuery, ShowFirstRow);
}

void TFormBridge::ShowListBridges(qint32 listNo)
{
    TQuery::TParam *param = QueryListBridges->ParamByName(QStringLiteral("List"));
    if (QueryListBridges->Active() && param->Value() == QVariant(listNo)) {
        MarkFresh(lcList);
        return;
    }
    param->SetAsInteger(listNo);
    Reopen(lcList, ShowFirstRow);
}

// Unlike ShowListBridges, this binds the list without reading it. Closing the query and marking
// the view stale leaves the reading to ReopenIfStale, at the time the list is really shown.
void TFormBridge::SetListBridges(qint32 listNo)
{
    TQuery::TParam *param = QueryListBridges->ParamByName(QStringLiteral("List"));
    if (QueryListBridges->Active() && param->Value() == QVariant(listNo)) {
        MarkFresh(lcList);
        return;
    }
    // A list of thousands of bridges passed on the way to one of them is not read for it.
    QueryListBridges->Close();
    param->SetAsInteger(listNo);
    MarkStale(lcList);
}

// An open list is searched in place. A list left unread by SetListBridges is asked with one small
// query: after SetListBridges(5), looking for bridge 120 fetches just its road, notes 120 as
// PendingKey, and list 5 opens on that bridge when it is shown.
bool TFormBridge::LocateListBridge(qint32 bridgeNo, qint32 &wayNo)
{
    TQuery *bridges = QueryListBridges;
    const QString key = QStringLiteral("Brd_No");
    if (bridges->Active()) {
        if (!bridges->Locate(key, bridgeNo))
            return false;
        wayNo = bridges->FieldByName(QStringLiteral("Way_No"))->AsInteger();
        return true;
    }
    TBridgeView *view = ViewRow(lcList);
    const TQuery::TParam *list = bridges->ParamByName(QStringLiteral("List"));
    if (!view || !view->Stale || !list->Bound())
        return false;
    const QVariant way =
        OpenDatabaseByAlias(MainDatabaseName())->SelectValue(ListBridgeWaySql(), {bridgeNo, list->Value()});
    if (way.isNull())
        return false;
    wayNo = way.toInt();
    view->PendingKey = bridgeNo;
    return true;
}

bool TFormBridge::SelectBridge(qint32 bridgeNo)
{
    // The passport's many small reads take the working database's lock once.
    const TReadScope reads(DatabaseByAlias(MainDatabaseName()));
    // A failure leaves the navigation queries, m_passportBridge and the stale mark as they were.
    if (!LocatePassport(bridgeNo))
        return false;
    // Queries that already show this bridge are left open, so selecting it again does not read
    // them anew. For the others the parameter changes while they are closed.
    for (TQuery *query : {QueryNavBuilding, QueryNavSupport, QueryNavDocument, QueryNavDefect}) {
        TQuery::TParam *param = query->ParamByName(QStringLiteral("Bridge"));
        if (query->Active() && param->Value() == QVariant(bridgeNo))
            continue;
        query->Close();
        param->SetAsInteger(bridgeNo);
        query->Open();
    }
    TQuery::TParam *objects = QueryNavBrdObj->ParamByName(QStringLiteral("Obj_Bridge"));
    if (!QueryNavBrdObj->Active() || objects->Value() != QVariant(bridgeNo)) {
        QueryNavBrdObj->Close();
        objects->SetAsInteger(bridgeNo);
        QueryNavBrdObj->Open();
    }
    MarkFresh(lcBridge);
    // The caption parts are empty while this is negative, so it is set before UpdateWindow.
    m_passportBridge = bridgeNo;
    if (IBridgeWearPage *wear = WearPage())
        wear->WearBridgeShown(bridgeNo);
    UpdateWindow();
    return true;
}

// Gives true only when this call opened the tables. They are ranged before they open, so the first
// reading already covers a single bridge; LocatePassport uses the result to skip ranging them
// again.
bool TFormBridge::OpenPassportTables(qint32 bridgeNo)
{
    if (!m_databaseOpen || Module->TablesOpen())
        return false;
    // The passport tables hold one bridge at a time (SelectBridge).
    for (TTable *table : Module->PassportTables())
        table->SetRange({bridgeNo}, {bridgeNo});
    Module->OpenTables();
    return true;
}

void TFormBridge::OpenListTables()
{
    if (!m_databaseOpen)
        return;
    for (TTable *table : {TblBrdList, TblBrdLItem})
        if (!table->Active())
            table->Open();
}

// Bridge, Common and State must each have a record, else the result is false. The tables between
// may be empty, since a bridge need not have defects or documents, so their result is dropped.
// State comes last: when it is missing, the others already stand on the new bridge.
bool TFormBridge::LocatePassport(qint32 bridgeNo)
{
    // Tables opened here open on the bridge; open ones are ranged on it unless they stand on it already.
    const bool opened = OpenPassportTables(bridgeNo);
    const auto standsOn = [bridgeNo, opened](TTable *table, const char *field) {
        TField *key = table->FieldByName(QLatin1String(field));
        // Open tables are ranged anew only if empty or on another bridge: one standing on bridge 7
        // stays put when 7 is asked for and moves for 8. Just opened tables are ranged already,
        // even when they came out empty.
        if (!opened && (table->IsEmpty() || key->IsNull() || key->AsInteger() != bridgeNo))
            table->SetRange({bridgeNo}, {bridgeNo});
        return !table->IsEmpty();
    };
    if (!standsOn(Module->TblBridge, "Brd_No") || !standsOn(Module->TblCommon, "Cm_Bridge"))
        return false;
    for (auto [table, field] :
         {std::pair{Module->TblBuilding, "Bld_Bridge"}, std::pair{Module->TblSupport, "Sup_Bridge"},
          std::pair{Module->TblDocument, "Doc_Bridge"}, std::pair{Module->TblDefect, "Def_BrdNo"},
          std::pair{Module->TblBrdObj, "Obj_Bridge"}})
        standsOn(table, field);
    return standsOn(Module->TblState, "St_Bridge");
}

TPassportCaption TFormBridge::PassportCaptionParts()
{
    TPassportCaption caption;
    TTable *common = Module->TblCommon;
    if (m_passportBridge < 0 || !common->Active() || common->IsEmpty())
        return caption;
    caption.Name = common->FieldByName(QStringLiteral("Cm_Name"))->AsString();
    caption.Obstacle = common->FieldByName(QStringLiteral("Cm_Obstacle"))->AsString();
    caption.Kilometer = common->FieldByName(QStringLiteral("Cm_Kilometer"))->Value();
    if (Module->TblBridge->Active() && !Module->TblBridge->IsEmpty())
        caption.WayName = Module->TblBridge->FieldByName(QStringLiteral("Look_WayName"))->AsString();
    return caption;
}

void TFormBridge::SetObjectKind(int kind)
{
    m_objectKind = kind;
}

// Shows an object of the passport: kind 1 is a picture file, kind 2 a document, and for other
// kinds just the kind is set and the items are updated. The view is built first, since the viewer
// is used below without a check, and the kind is stored because the browser's getters choose the
// widget by it.
void TFormBridge::OpenBridgeObject(qint32 objNo, int kind)
{
    BuildObjectView();
    SetObjectKind(kind);
    TTable *objects = Module->TblBrdObj;
    const bool located = objects->Active() && objects->Locate(QStringLiteral("Obj_No"), objNo);
    // Runs on each way out, also when posting the new row throws.
    const auto updated = qScopeGuard([this] { UpdateObjectViewItems(); });
    if (kind == 1) {
        if (located)
            ScrollImage->SetFileName(objects->FieldByName(QStringLiteral("Obj_Source"))->AsString());
        return;
    }
    if (kind != 2)
        return;
    // A linked document's source file.
    m_oleLink = located ? objects->FieldByName(QStringLiteral("Obj_Source"))->AsString() : QString();
    // The stored document's row; a document without one gets an empty row, except in read-only mode,
    // where the container stays empty.
    TblBrdOLE->SetRange({objNo}, {objNo});
    if (!TblBrdOLE->Active())
        TblBrdOLE->Open();
    if (!TblBrdOLE->IsEmpty() || ReadOnly())
        return;
    // Posted at once, so that the container has a real row to store into. On a failure Cancel
    // takes the half-made row away and the error goes on to the caller.
    TblBrdOLE->Insert();
    try {
        TblBrdOLE->FieldByName(QStringLiteral("Ole_No"))->SetAsInteger(objNo);
        Module->PostWithoutPrompt(TblBrdOLE);
    } catch (...) {
        TblBrdOLE->Cancel();
        throw;
    }
}

void TFormBridge::RefreshLevelTitles()
{
    const auto *browser = dynamic_cast<const ILevelBrowser *>(Browser());
    TLevels::RefreshTitles(browser ? browser->Navigator() : nullptr);
}

void TFormBridge::ReloadPicture(const QString &source)
{
    if (!ScrollImage)
        return;
    // The file may have changed under the same name, so an equal name is reloaded, not just set
    // again.
    if (source == ScrollImage->FileName())
        ScrollImage->ReloadPicture();
    else
        ScrollImage->SetFileName(source);
}

// Gives the pair that LocateBridgeList understands. The query view gives kind 1 and the query's
// number. A list with an owner gives that owner, so one of repair plan 4 becomes (3, 4); a list
// without one gives (-1, its number), for instance (-1, 12). Outside these two views it aborts.
void TFormBridge::GetAddToListTarget(int &kind, qint32 &id)
{
    const quint8 view = GetViewKind();
    if (view == lcQuery) {
        kind = 1;
        id = QueryBrdQry->FieldByName(QStringLiteral("Qry_No"))->AsInteger();
        return;
    }
    if (view != lcList)
        Abort();
    const qint32 listNo = QueryBrdLst->FieldByName(QStringLiteral("Lst_No"))->AsInteger();
    OpenListTables();
    TTable *lists = TblBrdList;
    if (lists->Active() && lists->Locate(QStringLiteral("Lst_No"), listNo)
        && !lists->FieldByName(QStringLiteral("Lst_ObjectType"))->IsNull()
        && lists->FieldByName(QStringLiteral("Lst_ObjectType"))->AsInteger() != -1) {
        kind = lists->FieldByName(QStringLiteral("Lst_ObjectType"))->AsInteger();
        id = lists->FieldByName(QStringLiteral("Lst_Object"))->AsInteger();
    } else {
        kind = -1;
        id = listNo;
    }
}

// The query view is reread whether or not reopen is set. The list view is reread only with it and
// then returns early; in the other cases, the query view included, the list's node in the tree is
// rebuilt, provided it has been filled before.
void TFormBridge::BridgeListChanged(qint32 listNo, bool reopen, quint8 viewKind)
{
    MarkStale(lcLists);
    MarkStale(lcList);
    if (viewKind == lcQuery) {
        // Reopen returns to the key of the current row. Stepping off first makes that the key of
        // another row, in case the current bridge has left the list.
        if (reopen)
            StepOffCurrentRecord(QueryQryBridgesList);
        Reopen(lcQuery);
    } else if (viewKind == lcList && reopen) {
        StepOffCurrentRecord(QueryListBridges);
        Reopen(lcList);
        return;
    }
    // The list's node shows the bridges anew when it was built.
    if (QTreeWidgetItem *node = FindListNode(GetTreeView(), listNo, false))
        if (auto *level = qobject_cast<TPass_Any *>(LevelOfNode(node)); level && !level->HasOnlyPlaceholder())
            level->RebuildChildren();
}

qint32 TFormBridge::AddBridgesToList(IObjectBrowser *browser, int kind, qint32 id)
{
    QString name;
    qint32 listNo = -1;
    // Has to run first: it turns a list number (kind -1) into the list's owner and gives the name
    // and number used below.
    LocateBridgeList(kind, id, name, listNo);
    TFormAddBrdToList dialog(browser, browser ? browser->BrowserWidget() : nullptr);
    dialog.setWindowTitle(dialog.windowTitle() + QStringLiteral(" (") + name + u')');
    dialog.SetList(listNo);
    dialog.SetListOwner(kind, id);
    // The list's row stays in edit while the dialog runs, so no other window changes the list meanwhile.
    const bool held = TblBrdList->Locate(QStringLiteral("Lst_No"), listNo);
    if (held)
        TblBrdList->Edit();
    // Ends the hold on each way out, including an error in the dialog. Nothing is cancelled if the
    // row is back in browse state.
    const auto release = qScopeGuard([this, held] {
        if (held && TblBrdList->State() != dsBrowse)
            TblBrdList->Cancel();
    });
    ExecModal(&dialog);
    return dialog.BridgesAdded() ? listNo : -1;
}

// kind and id work both ways: with kind -1 id is a list number, and both are replaced by the
// list's owner. Otherwise they name the owner and stay. TblBrdList is left standing on the row
// found.
void TFormBridge::LocateBridgeList(int &kind, qint32 &id, QString &name, qint32 &listNo)
{
    if (id == -1)
        Abort();
    OpenListTables();
    if (!TblBrdList->Active())
        TblBrdList->Open();
    const auto locate = [this, kind, id] {
        return kind == -1
                   ? TblBrdList->Locate(QStringLiteral("Lst_No"), id)
                   : TblBrdList->Locate(QStringLiteral("Lst_ObjectType;Lst_Object"), QVariant(QVariantList{kind, id}));
    };
    // A list made since the table was read (a new calculation's or plan's, written by its own form) is found
    // once the table is read again.
    bool found = locate();
    if (!found) {
        TblBrdList->Refresh();
        found = locate();
    }
    if (!found)
        Abort();
    if (kind == -1) {
        kind = TblBrdList->FieldByName(QStringLiteral("Lst_ObjectType"))->AsInteger();
        id = TblBrdList->FieldByName(QStringLiteral("Lst_Object"))->AsInteger();
    }
    listNo = TblBrdList->FieldByName(QStringLiteral("Lst_No"))->AsInteger();
    name = TblBrdList->FieldByName(QStringLiteral("Lst_Name"))->AsString();
}

TFormWay *TFormBridge::GetFormWay() const
{
    return qobject_cast<TFormWay *>(FormOfLevel(this, lcWays));
}

bool TFormBridge::IsBridgeListView()
{
    const TBridgeView *view = FindView(TLevelCode(GetViewKind()));
    return view && view->Bridges;
}

TDBGridEh *TFormBridge::GetBridgeGrid()
{
    const TBridgeView *view = FindView(TLevelCode(GetViewKind()));
    // Null for views that do not list bridges, and for those that do until BuildViews has filled
    // in the grid.
    return view && view->Bridges ? view->Grid : nullptr;
}

QString TFormBridge::GetUniqueNameMessage()
{
    const TBridgeView *view = FindView(TLevelCode(GetViewKind()));
    return view && !view->NameNoun.isEmpty() ? TFormAnyObj::GetUniqueNameMessage() + view->NameNoun : QString();
}

// ---- The bridges folder's list ----

void TFormBridge::ClearFolderRows()
{
    MemTable1->EmptyTable();
}

void TFormBridge::AddFolderRow(qint32 no, const QString &name)
{
    MemTable1->Append();
    MemTable1->FieldByName(QStringLiteral("No"))->SetAsInteger(no);
    MemTable1->FieldByName(QStringLiteral("Name"))->SetAsString(name);
    MemTable1->Post();
}

bool TFormBridge::LocateFolderRow(qint32 no)
{
    return MemTable1->Locate(QStringLiteral("No"), no);
}

qint32 TFormBridge::CurrentFolderRow() const
{
    // The empty table has no current row to read, so -1 stands for none.
    return MemTable1->IsEmpty() ? -1 : MemTable1->FieldByName(QStringLiteral("No"))->AsInteger();
}
