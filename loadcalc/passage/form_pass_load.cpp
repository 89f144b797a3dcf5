/*
 * Shows the pass load calculations at two browser levels: their list, and one calculation with a
 * page for its vehicle and a page for its bridges. The constructor makes the data sets and
 * actions; grids and pages come later in BuildViews, so code that can run earlier tests the widget
 * pointers or calls EnsureViews. ShowCalculationBridges sets m_shown, whose number selects the
 * vehicle record and feeds the bridge query; -1 means none. m_listChanged and m_bridgesChanged
 * mark a list as stale, and the Reopen methods read it again when it is needed.
 */
#include "loadcalc/passage/form_pass_load.h"

#include "framework/controls/my_page_control.h"
#include "framework/controls/my_tree_view.h"
#include "framework/forms/menu_utils.h"
#include "framework/grid_tools/grid_utils.h"
#include "framework/routines/data_utils.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "framework/settings/without_prompt.h"
#include "loadcalc/loads/float_list.h"
#include "loadcalc/loads/load_record.h"
#include "loadcalc/passage/form_calc_bridges.h"
#include "loadcalc/passage/form_pass_load_filter.h"
#include "loadcalc/passage/passage_data.h"
#include "loadcalc/passage/passage_rules.h"
#include "loadcalc/span/bridge_passage.h"
#include "loadcalc/span/calc_log.h"
#include "passport/bridge/bridge_services.h"
#include "passport/bridge/module_bridge.h"
#include "passport/main/form_any_open.h"
#include "passport/navigator/bridge_list_sql.h"
#include "passport/navigator/levels_database.h"
#include "passport/navigator/module_tree.h"
#include "passport/navigator/obj_any.h"
#include "passport/navigator/record_nodes.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/shell/bridge_clipboard.h"
#include "platform/shell/shell_open.h"
#include "platform/text/format.h"
#include "platform/ui/image_list.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "platform/ui/wait_cursor.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <functional>

namespace {

// The Lst_ObjectType of a bridge list that belongs to a calculation; Lst_Object then holds the
// calculation's number. The queries below test both, since the number alone does not tell what
// kind of object owns the list.
constexpr int ListKind = 2;

// Answers -1 for a missing, closed or empty data set and for a null key, so callers test the
// result with >= 0 and need not check the data set first.
qint32 KeyOf(const TDataSet *dataSet, const QString &field)
{
    if (!dataSet || !dataSet->Active() || dataSet->IsEmpty())
        return -1;
    const TField *key = dataSet->FieldByName(field);
    return key->IsNull() ? -1 : key->AsInteger();
}

QString TextOf(const TDataSet *dataSet, const QString &field)
{
    if (!dataSet || !dataSet->Active() || dataSet->IsEmpty())
        return {};
    return dataSet->FieldByName(field)->AsString();
}

// The state pictures: not calculated, forbidden, no data, only by the axis, allowed.
QPixmap StatePicture(int index)
{
    // The order is that of the picture numbers PassStateImage hands to the grids, so a colour
    // can't be moved alone. The index isn't checked and must lie in 0 to 4; the constructor adds
    // exactly these five.
    static const QColor colours[] = {QColor(150, 150, 150), QColor(210, 40, 40), QColor(90, 120, 200),
                                     QColor(235, 185, 20), QColor(40, 165, 60)};
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(colours[index]);
    painter.drawEllipse(2, 2, 14, 14);
    return pixmap;
}

TDatabase *WorkDb()
{
    // Looked up by alias on each call, so the form keeps no database pointer across a close and a
    // new opening.
    return OpenDatabaseByAlias(MainDatabaseName());
}

} // namespace

TFormPassLoad::TBridgeCalculation &PassLoadCalculation()
{
    // A local static is constructed on the first call, so SetBridgeCalculation can run before any
    // form exists. The one object is shared: setting it again replaces the calculation for all
    // forms.
    static TFormPassLoad::TBridgeCalculation calculation;
    return calculation;
}

void TFormPassLoad::SetBridgeCalculation(TBridgeCalculation calculation)
{
    PassLoadCalculation() = std::move(calculation);
}

TFormPassLoad::TFormPassLoad(IObjectBrowser *browser)
    : TFormAnyObj(browser)
{
    setObjectName(QStringLiteral("FormPassLoad"));
    m_stateImages = new TImageList(18, 18, this);
    for (int i = 0; i < 5; ++i)
        m_stateImages->AddLazy([i] { return StatePicture(i); });
    // The order matters: UpdateActions enables actions made in CreatePopups and asks QueryPassLoad
    // for its current record, so both must exist by then.
    CreateQueries();
    CreatePopups();
    DeclareDataSets({QueryPassLoad, QueryBridges, TblLoad});
    UpdateActions();
}

void TFormPassLoad::BuildViews()
{
    // The grids come first, because CreatePages moves DBGridBridges into its tab.
    CreateGrids();
    CreatePages();
    DeclareViews({DBGridPassLoad, PagesPassLoad});
    RegisterGrid(DBGridPassLoad);
    RegisterGrid(DBGridBridges);
    // What an open database and a shown vehicle gave the widgets before they were built.
    if (m_databaseOpen)
        ApplyGridOrders();
    // ShowCalculationBridges can be what builds the views: its own BindLoadEditor call finds no
    // editor and returns, then ReopenBridges asks for the views with m_shown already set, and the
    // editor is bound here.
    if (m_shown >= 0)
        BindLoadEditor();
    UpdateActions();
    UpdateCounter();
}

TFormPassLoad::~TFormPassLoad()
{
    // The grids go while the base still keeps their registration.
    delete DBGridPassLoad;
    // If the views were never built, both pointers are null and the deletes do nothing.
    delete DBGridBridges;
}

void TFormPassLoad::CreateQueries()
{
    QueryPassLoad = new TQuery(this);
    QueryPassLoad->setObjectName(QStringLiteral("QueryPassLoad"));
    QueryPassLoad->SetDatabaseName(MainDatabaseName());
    QueryPassLoad->SetSQL(PassLoadListSql());
    QueryPassLoad->AddField(std::make_unique<TIntegerField>(QStringLiteral("Pld_No")))->SetVisible(false);
    QueryPassLoad->AddField(std::make_unique<TStringField>(QStringLiteral("Pld_Name"), 50))
        ->SetDisplayLabel(QStringLiteral("Расчет|Наименование"));
    QueryPassLoad->AddField(std::make_unique<TDateField>(QStringLiteral("Pld_Date")))
        ->SetDisplayLabel(QStringLiteral("Расчет|Дата"));
    QueryPassLoad->AddField(std::make_unique<TStringField>(QStringLiteral("Pld_Note"), 100))
        ->SetDisplayLabel(QStringLiteral("Примечание"));
    QueryPassLoad->AddField(std::make_unique<TStringField>(QStringLiteral("Load_Name"), 100))
        ->SetDisplayLabel(QStringLiteral("Нагрузка|Наименование"));
    QueryPassLoad->AddField(std::make_unique<TFloatField>(QStringLiteral("Load_FullMass")))
        ->SetDisplayLabel(QStringLiteral("Нагрузка|Масса, т"));
    QueryPassLoad->AddField(std::make_unique<TIntegerField>(QStringLiteral("Pld_State")))
        ->SetDisplayLabel(QStringLiteral("Расчет|Результат"));
    QueryPassLoad->AddField(std::make_unique<TIntegerField>(QStringLiteral("BrdCount")))
        ->SetDisplayLabel(QStringLiteral("Мостов"));
    // Not a column of the SQL: OnCalcFields below fills it from Pld_State. In QueryBridges the
    // field of the same name is an ordinary one that comes with the query.
    QueryPassLoad->AddField(std::make_unique<TStringField>(QStringLiteral("PS_Name"), 30, fkCalculated))
        ->SetDisplayLabel(QStringLiteral("Расчет|Результат"));
    AddRecNoFields(QueryPassLoad);
    // Runs for the records as they are read. A null Pld_State gives an empty text, so that a
    // calculation without a result isn't described by the text of some state number.
    QueryPassLoad->OnCalcFields.Set(QueryPassLoad, [](TDataSet *dataSet) {
        CalcRecNoAndCount(dataSet);
        const TField *state = dataSet->FieldByName(QStringLiteral("Pld_State"));
        dataSet->FieldByName(QStringLiteral("PS_Name"))
            ->SetAsString(state->IsNull() ? QString() : PassStateText(state->AsInteger()));
    });
    SourcePassLoad = new TDataSource(this);
    SourcePassLoad->setObjectName(QStringLiteral("SourcePassLoad"));
    SourcePassLoad->SetDataSet(QueryPassLoad);
    // Can come before the grids exist; UpdateCounter then finds no label and returns.
    SourcePassLoad->OnDataChange.Set(this, [this](TDataSource *, TField *) {
        UpdateActions();
        UpdateCounter();
    });

    TblLoad = new TTable(this);
    TblLoad->setObjectName(QStringLiteral("TblLoad"));
    TblLoad->SetDatabaseName(MainDatabaseName());
    TblLoad->SetTableName(QStringLiteral("Load"));
    // ShowCalculationBridges narrows the table with SetRange, whose values are matched against
    // these index fields. With another index the same call would select by something other than
    // the calculation's number.
    TblLoad->SetIndexFieldNames(QStringLiteral("Load_No"));
    TblLoad->BeforePost.Set(this, &TFormPassLoad::LoadBeforePost);
    TblLoad->AfterPost.Set(this, &TFormPassLoad::LoadAfterPost);
    SourceLoad = new TDataSource(this);
    SourceLoad->setObjectName(QStringLiteral("SourceLoad"));
    SourceLoad->SetDataSet(TblLoad);

    QueryBridges = new TQuery(this);
    QueryBridges->setObjectName(QStringLiteral("QueryBridges"));
    QueryBridges->SetDatabaseName(MainDatabaseName());
    QueryBridges->SetSQL(PassLoadBridgesSql());
    QueryBridges->AddField(std::make_unique<TIntegerField>(QStringLiteral("Bridge")))->SetVisible(false);
    AddBridgeColumnFields(QueryBridges, PassLoadBridgeColumns);
    QueryBridges->AddField(std::make_unique<TStringField>(QStringLiteral("Tonnage"), 20))
        ->SetDisplayLabel(QStringLiteral("Грузоподъемность, т"));
    AddBridgeColumnFields(QueryBridges, PassLoadLoadsColumns);
    QueryBridges->AddField(std::make_unique<TIntegerField>(QStringLiteral("PS_No")));
    QueryBridges->AddField(std::make_unique<TStringField>(QStringLiteral("PS_Name"), 30))
        ->SetDisplayLabel(QStringLiteral("Результат расчета"));
    QueryBridges->AddField(std::make_unique<TStringField>(QStringLiteral("Factors"), 20))
        ->SetDisplayLabel(QStringLiteral("Коэф-ты загружения"));
    AddRecNoFields(QueryBridges);
    SourceBridges = new TDataSource(this);
    SourceBridges->setObjectName(QStringLiteral("SourceBridges"));
    SourceBridges->SetDataSet(QueryBridges);
    SourceBridges->OnDataChange.Set(this, [this](TDataSource *, TField *) { UpdateBridgeItems(); });
}

void TFormPassLoad::CreatePopups()
{
    SetRecordCommands({
        .Edit = {QStringLiteral("Редактировать"), QStringLiteral("Редактирование текущего расчета"),
                 std::bind_front(&TFormPassLoad::EditCalculation, this)},
        .Insert = {QStringLiteral("Созд&ать..."), QStringLiteral("Создание нового расчета"),
                   std::bind_front(&TFormPassLoad::CreateCalculation, this)},
        .Delete = {QStringLiteral("У&далить..."), QStringLiteral("Удаление отмеченных расчетов"),
                   std::bind_front(&TFormPassLoad::DeleteCalculations, this)},
    });

    PopupPassLoad = NewObjectPopup(QStringLiteral("PopupPassLoad"), {ActObjectInsert, ActObjectDelete, ActObjectEdit});
    PopupPassLoad->addSeparator();
    PopItemFilter = PopupPassLoad->addAction(QStringLiteral("&Фильтр..."));
    PopItemFilter->setObjectName(QStringLiteral("PopItemFilter"));
    PopItemFilter->setCheckable(true);
    ConnectGuarded(PopItemFilter, &QAction::triggered, this, &TFormPassLoad::FilterCalculations);
    const TPrintItems print = AddPrintItems(PopupPassLoad);
    PopItemPrintHtml = print.Html;
    PopItemPrintHtml->setObjectName(QStringLiteral("PopItemPrintHtml"));
    PopItemPrintExcel = print.Excel;
    PopItemPrintExcel->setObjectName(QStringLiteral("PopItemPrintExcel"));

    // Makes an action with an optional key. The shortcut context limits the key to the widget the
    // action is added to, so ItemLoadRefresh and ItemBridgesRefresh can both own Shift+F5:
    // CreatePages adds one to TabLoad and the other to TabBridges.
    const auto action = [this](const QString &caption, const char *name, const QKeySequence &key,
                               std::function<void()> run) {
        auto *item = new QAction(caption, this);
        item->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) {
            item->setShortcut(key);
            item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        ConnectGuarded(item, &QAction::triggered, this, std::move(run));
        return item;
    };
    ItemLoadPost = action(QStringLiteral("Сохр&анить"), "ItemLoadPost", QKeySequence(Qt::SHIFT | Qt::Key_F2),
                          [this] { CommitChanges(); });
    ItemLoadCancel = action(QStringLiteral("&Отменить"), "ItemLoadCancel", {}, [this] { CancelChanges(); });
    ItemLoadRefresh = action(QStringLiteral("О&бновить"), "ItemLoadRefresh", QKeySequence(Qt::SHIFT | Qt::Key_F5),
                             [this] { RefreshTreeNode(); });

    // LocateBridgeList hands back the list's number in listNo. It is given copies of the kind and
    // the calculation's number, which keeps m_shown out of its reach. Without the bridge services
    // the command does nothing.
    ItemGotoList = action(QStringLiteral("Перейти на &Список"), "ItemGotoList", {}, [this] {
        int kind = ListKind;
        qint32 id = m_shown;
        QString name;
        qint32 listNo = -1;
        if (IBridgeServices *bridges = BridgeServices()) {
            bridges->LocateBridgeList(kind, id, name, listNo);
            bridges->GotoListBridge(listNo, CurrentBridge());
        }
    });
    ItemGotoWay = action(QStringLiteral("Перейти к &Дороге"), "ItemGotoWay", {}, [this] {
        if (IBridgeServices *bridges = BridgeServices())
            bridges->GotoWayBridge(KeyOf(QueryBridges, QStringLiteral("Way_No")), CurrentBridge());
    });
    ItemBridgesAdd = action(QStringLiteral("Доб&авить..."), "ItemBridgesAdd", QKeySequence(Qt::Key_F7), [this] {
        if (Browser())
            Browser()->AddBridgesToList();
    });
    ItemBridgesDelete = action(QStringLiteral("&Удалить..."), "ItemBridgesDelete", QKeySequence(Qt::Key_F8),
                               [this] { DeleteMarkedBridges(); });
    ItemBridgesRefresh = action(QStringLiteral("О&бновить"), "ItemBridgesRefresh", QKeySequence(Qt::SHIFT | Qt::Key_F5),
                                [this] { RefreshTreeNode(); });
    ItemCalcAll = action(QStringLiteral("Рассчитать &все..."), "ItemCalcAll", QKeySequence(Qt::CTRL | Qt::Key_F9),
                         [this] { CalcAllBridges(); });
    ItemCalcOne = action(QStringLiteral("Рассчитать &один мост"), "ItemCalcOne", QKeySequence(Qt::Key_F9),
                         [this] { CalcOneBridge(false); });
    CalcWithPrintLogFile = action(QStringLiteral("CalcWithPrintLogFile"), "CalcWithPrintLogFile",
                                  QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F9), [this] { CalcOneBridge(true); });
    // Kept out of the menus (a hidden action would take no shortcut): the page holds it for its keys only.

    PopupBridges = new QMenu(this);
    PopupBridges->setObjectName(QStringLiteral("PopupBridges"));
    PopupBridges->setStatusTip(QStringLiteral("Команды перемещения мостов"));
    PopupBridges->addAction(ActObjectPrevLevel);
    PopupBridges->addAction(ItemGotoList);
    // The same command as a double click on a bridge, set in CreateGrids.
    PopupBridges->setDefaultAction(ItemGotoList);
    PopupBridges->addAction(ItemGotoWay);
    PopupBridges->addSeparator();
    PopupBridges->addAction(ItemBridgesAdd);
    PopupBridges->addAction(ItemBridgesDelete);
    PopupBridges->addAction(ItemBridgesRefresh);
    PopupBridges->addSeparator();
    PopupBridges->addAction(ItemCalcAll);
    PopupBridges->addAction(ItemCalcOne);
}

void TFormPassLoad::CreateGrids()
{
    DBGridPassLoad = new TDBGridEh(this);
    DBGridPassLoad->setObjectName(QStringLiteral("DBGridPassLoad"));
    DBGridPassLoad->setProperty("HelpContext", 1020);
    DBGridPassLoad->SetReadOnly(true);
    DBGridPassLoad->SetRowSelect(true);
    DBGridPassLoad->SetMultiSelect(true);
    DBGridPassLoad->SetFooterRowCount(1);
    DBGridPassLoad->SetDataSource(SourcePassLoad);
    DBGridPassLoad->AddColumn(QStringLiteral("RecNo"), QStringLiteral("№ п/п"));
    DBGridPassLoad->AddColumn(QStringLiteral("Pld_Name"), QStringLiteral("Расчет|Наименование"));
    // A whole date at the font the settings give the grid (a stored layout, read later, still wins).
    ApplyTreeFontToGrid(DBGridPassLoad);
    // The text plus 16 pixels, but at least 80 below: a date 70 pixels wide gives 86, one of 60
    // gives 80 and not 76.
    const int dateWidth = DBGridPassLoad->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000")) + 16;
    DBGridPassLoad->AddColumn(QStringLiteral("Pld_Date"), QStringLiteral("Расчет|Дата"), std::max(dateWidth, 80))
        ->Alignment = taCenter;
    DBGridPassLoad->AddColumn(QStringLiteral("Pld_State"), QStringLiteral("Расчет| "), 24)->ImageList = m_stateImages;
    // The longest state text shown whole.
    const int resultWidth = DBGridPassLoad->fontMetrics().horizontalAdvance(QStringLiteral("нет исходных данных")) + 16;
    DBGridPassLoad->AddColumn(QStringLiteral("PS_Name"), QStringLiteral("Расчет|Результат"),
                              std::max(resultWidth, 140));
    DBGridPassLoad->AddColumn(QStringLiteral("Load_Name"), QStringLiteral("Нагрузка|Наименование"));
    DBGridPassLoad->AddColumn(QStringLiteral("Load_FullMass"), QStringLiteral("Нагрузка|Масса, т"))->Alignment =
        taRightJustify;
    DBGridPassLoad->AddColumn(QStringLiteral("BrdCount"), QStringLiteral("Мостов"))->Alignment = taRightJustify;
    DBGridPassLoad->AddColumn(QStringLiteral("Pld_Note"), QStringLiteral("Примечание"));
    BindGrid(DBGridPassLoad, gbSorting);
    DBGridPassLoad->hide();

    DBGridBridges = new TDBGridEh(this);
    DBGridBridges->setObjectName(QStringLiteral("DBGridPassLoadBridges"));
    DBGridBridges->setProperty("HelpContext", 1014);
    DBGridBridges->SetReadOnly(true);
    DBGridBridges->SetRowSelect(true);
    DBGridBridges->SetMultiSelect(true);
    DBGridBridges->SetFooterRowCount(1);
    DBGridBridges->SetDataSource(SourceBridges);
    DBGridBridges->AddColumn(QStringLiteral("RecNo"), QStringLiteral("№ п/п"));
    // Takes field name and label from the same column number, so a column added here also needs
    // its field in QueryBridges, made in CreateQueries.
    const auto bridgeColumn = [this](TBridgeColumn column) {
        return DBGridBridges->AddColumn(BridgeColumnField(column), BridgeColumnLabel(column));
    };
    bridgeColumn(brcWayName);
    bridgeColumn(brcName);
    bridgeColumn(brcKilometer);
    bridgeColumn(brcLength)->Alignment = taRightJustify;
    bridgeColumn(brcEstimation)->Alignment = taCenter;
    DBGridBridges->AddColumn(QStringLiteral("Tonnage"), QStringLiteral("Грузоподъемность, т"));
    bridgeColumn(brcDesignLoads);
    DBGridBridges->AddColumn(QStringLiteral("PS_No"), QStringLiteral(" "), 24)->ImageList = m_stateImages;
    ApplyTreeFontToGrid(DBGridBridges);
    // resultWidth was measured in the other grid; it can be used here because ApplyTreeFontToGrid
    // was called for both.
    DBGridBridges->AddColumn(QStringLiteral("PS_Name"), QStringLiteral("Результат расчета"),
                             std::max(resultWidth, 140));
    DBGridBridges->AddColumn(QStringLiteral("Factors"), QStringLiteral("Коэф-ты загружения"));
    BindGrid(DBGridBridges, gbSorting);

    // Both grids share these handlers. The popup handler tells them apart by the grid pointer,
    // captured by value because the loop variable is gone when the handler runs.
    for (TDBGridEh *grid : {DBGridPassLoad, DBGridBridges}) {
        grid->OnDrawColumnCell.Set(this, [this](TDBGridEh *g, QPainter *painter, const QRect &rect, int row, int,
                                                TColumnEh *column, TGridDrawState state) {
            return DrawStateCell(g, painter, rect, row, column, state, m_stateImages, PassStateImage);
        });
        grid->OnKeyDown.Set(this, [this](TDBGridEh *, QKeyEvent *event, bool &handled) {
            handled = KeyDownNextPrevLevel(event->key());
        });
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        // The position counts from the viewport's corner, not the widget's, so the viewport does
        // the mapping to the screen.
        ConnectGuarded(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint &pos) {
            (grid == DBGridPassLoad ? PopupPassLoad : PopupBridges)->popup(grid->viewport()->mapToGlobal(pos));
        });
        grid->OnMarksChanged.Set(this, [this](TDBGridEh *g) { GetFooterParamsSelectCount(g); });
    }
    DBGridPassLoad->OnDblClick.Set(this, [this](TDBGridEh *) { NextLevel(); });
    DBGridBridges->OnDblClick.Set(this, [this](TDBGridEh *) { ItemGotoList->trigger(); });

    DBTextNums = new QLabel;
    DBTextNums->setObjectName(QStringLiteral("DBTextNums"));
    PanelDBGridPassLoad =
        NewToolPanel(QStringLiteral("PanelDBGridPassLoad"), {ActObjectInsert, ActObjectEdit, ActObjectDelete,
                                                             DataSetFirst, DataSetPrior, DataSetNext, DataSetLast});
    AddToToolPanel(PanelDBGridPassLoad, DBTextNums);
}

void TFormPassLoad::CreatePages()
{
    PagesPassLoad = new TMyPageControl(this);
    PagesPassLoad->setObjectName(QStringLiteral("PagesPassLoad"));
    TabLoad = new QWidget;
    TabLoad->setObjectName(QStringLiteral("TabLoad"));
    auto *loadLayout = new QVBoxLayout(TabLoad);
    loadLayout->setContentsMargins(0, 0, 0, 0);
    DBInpLoad = new TDBInpListBox(TabLoad);
    DBInpLoad->setObjectName(QStringLiteral("DBInpLoad"));
    DBInpLoad->SetDividePos(300);
    loadLayout->addWidget(DBInpLoad);
    PagesPassLoad->addTab(TabLoad, QStringLiteral("Нагрузка"));
    TabBridges = new QWidget;
    TabBridges->setObjectName(QStringLiteral("TabBridges"));
    auto *bridgesLayout = new QVBoxLayout(TabBridges);
    bridgesLayout->setContentsMargins(0, 0, 0, 0);
    // CreateGrids made the grid a child of the form. With the tab as its parent it is shown and
    // hidden together with the page.
    DBGridBridges->setParent(TabBridges);
    bridgesLayout->addWidget(DBGridBridges);
    PagesPassLoad->addTab(TabBridges, QStringLiteral("Рассчитываемые мосты"));
    PagesPassLoad->hide();
    // A key is heard only inside a widget that holds the action, so being in PopupBridges is not
    // enough: F9 works while the focus is within TabBridges.
    for (QAction *item : {ItemBridgesAdd, ItemBridgesDelete, ItemBridgesRefresh, ItemCalcAll, ItemCalcOne,
                          CalcWithPrintLogFile, ItemGotoList, ItemGotoWay})
        TabBridges->addAction(item);
    // ItemLoadCancel has no key, so the page needn't hold it.
    for (QAction *item : {ItemLoadPost, ItemLoadRefresh})
        TabLoad->addAction(item);
    BindListBox(DBInpLoad);
    const TEditFormMenu menu = CreateEditFormMenu(DBInpLoad, TabLoad, TabLoad, Qt::WidgetWithChildrenShortcut);
    PopupLoad = menu.Menu;
    // Built from the bottom up, each item going in front of the one before: the menu then starts
    // with Save, Cancel, Refresh, and the item that was first has become number 3, in front of
    // which the separator goes. On an empty menu value gives null, and Qt appends the item.
    PopupLoad->insertAction(PopupLoad->actions().value(0), ItemLoadRefresh);
    PopupLoad->insertAction(ItemLoadRefresh, ItemLoadCancel);
    PopupLoad->insertAction(ItemLoadCancel, ItemLoadPost);
    PopupLoad->insertSeparator(PopupLoad->actions().value(3));

    PanelLoad =
        NewToolPanel(QStringLiteral("PanelLoad"), {ActObjectPrevLevel, ItemLoadPost, ItemLoadCancel, ItemLoadRefresh});
    PanelBridges =
        NewToolPanel(QStringLiteral("PanelBridges"), {ActObjectPrevLevel, ItemGotoList, ItemBridgesAdd,
                                                      ItemBridgesDelete, ItemCalcOne, ItemCalcAll, ItemBridgesRefresh});
    // Connected last: adding the first tab makes it current and emits currentChanged, while
    // PageChanged needs both panels to exist.
    ConnectGuarded(PagesPassLoad, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
}

// ---- The protocol ----

void TFormPassLoad::GetBridgesText(int count, QString &text)
{
    // The name may hold line breaks, and the text has to stay on one line.
    const QString calculation = LineBreaksToBlanks(CurrentPassLoadName());
    if (count < 2) {
        // If there are marks and the current bridge is not among them, the query moves to the
        // first marked one, so that the text names a bridge of the selection. The move stays: the
        // caller finds the grid on that bridge afterwards.
        if (const QList<qint32> marked = GetMarkedIds(DBGridBridges);
            !marked.isEmpty() && !marked.contains(CurrentBridge()))
            QueryBridges->Locate(QStringLiteral("Bridge"), marked.first());
        text = Format(QStringLiteral("%s на км %s а/д %s (расчет %s)"),
                      {TextOf(QueryBridges, QStringLiteral("Cm_Name")),
                       TextOf(QueryBridges, QStringLiteral("Cm_Kilometer")),
                       TextOf(QueryBridges, QStringLiteral("Way_Name")), calculation});
        return;
    }
    // A count of 3, for instance, gives the number, the noun in the form PluralNoun picks for 3,
    // and the calculation's name in quotes.
    text = Format(QStringLiteral("%d %s из списка расчета "), {count, PluralNoun(QStringLiteral("мост"), count)}) + u'"'
           + calculation + u'"';
}

void TFormPassLoad::AttachToBrowser()
{
    TFormAnyObj::AttachToBrowser();
    if (auto *browser = dynamic_cast<TFormAnyOpen *>(Browser())) {
        // The browser keeps the getter and may call it after the form is gone. The QPointer is
        // null by then, where a captured this would dangle.
        QPointer<TFormPassLoad> self(this);
        browser->SetViewGetter(lcPassLoad, {}, [self]() -> QWidget * {
            if (!self)
                return nullptr;
            return self->BridgesPage() ? self->PanelBridges : self->PanelLoad;
        });
    }
}

void TFormPassLoad::DatabaseOpened()
{
    // Grids not built yet give their sort orders when built, before either list is first read.
    if (ViewsBuilt())
        ApplyGridOrders();
    // The Reopen methods return at once while this is false. With both lists marked stale and
    // nothing shown, the next display reads everything from the database just opened.
    m_databaseOpen = true;
    m_listChanged = true;
    m_bridgesChanged = true;
    m_shown = -1;
    // The vehicle's table opens when a calculation is first shown (ShowCalculationBridges).
    ApplyDateFilter();
}

void TFormPassLoad::ApplyGridOrders()
{
    // A grid with no sorted column gives an empty order. The calculations then go by name, and the
    // bridges get back the last line of their own SQL, which holds the default order.
    const QString order = BuildOrderByList(DBGridPassLoad->Columns());
    ReplaceOrderBy(QueryPassLoad, order.isEmpty() ? QStringLiteral("Pld_Name") : order);
    const QString bridgeOrder = BuildOrderByList(DBGridBridges->Columns());
    ReplaceOrderBy(QueryBridges, bridgeOrder.isEmpty() ? PassLoadBridgesSql().constLast() : bridgeOrder);
}

void TFormPassLoad::DatabaseClosed()
{
    // Lowered first, so that anything the close sets off can't reopen a list. Unsaved vehicle
    // edits are dropped without a question before the base class handles the close.
    m_databaseOpen = false;
    if (TblLoad->Editing())
        CancelWithoutPrompt(TblLoad);
    TFormAnyObj::DatabaseClosed();
    m_shown = -1;
    m_listChanged = true;
    m_bridgesChanged = true;
}

bool TFormPassLoad::BridgesPage() const
{
    // False while the pages aren't built, so early callers take the vehicle branch.
    return PagesPassLoad && PagesPassLoad->currentWidget() == TabBridges;
}

void TFormPassLoad::ActivateView(quint8 viewKind)
{
    TFormAnyObj::ActivateView(viewKind);
    // The list has one popup, so it is set here. The calculation's popup, panel and menus depend
    // on the page and are left to PageChanged, called at the end.
    if (viewKind == lcPassLoads) {
        UpdateNavigationActions(SourcePassLoad);
        CopyPopupItems(PopupPassLoad, GetObjectMenu(), 0);
        SetBrowserPopupMenu(PopupPassLoad);
        return;
    }
    if (viewKind != lcPassLoad)
        return;
    CopyPopupItems(PopupPassLoad, GetObjectMenu(), 0);
    PageChanged();
}

void TFormPassLoad::PageChanged()
{
    // The tab can change while another level is in view, for example when code selects a page; the
    // menus then belong to that level and must not be touched.
    if (GetViewKind() != lcPassLoad)
        return;
    const bool bridges = BridgesPage();
    PanelBridges->setVisible(bridges);
    PanelLoad->setVisible(!bridges);
    if (bridges)
        UpdateNavigationActions(SourceBridges);
    QMenu *form = GetFormMenu();
    if (!form)
        return;
    // The items are copies added to whatever the menu holds, so it is emptied first; otherwise
    // each change of page would leave the former page's commands behind.
    ClearMenuItems(form, 0);
    CopyPopupItems(bridges ? PopupBridges : PopupLoad, form, 0);
    form->menuAction()->setEnabled(true);
    form->setEnabled(true);
    form->menuAction()->setProperty("HelpContext", 1021);
    // The Edit menu: the vehicle editor's commands, or the bridge commands of lists.
    if (QMenu *edit = GetEditMenu(); edit && Browser()) {
        ClearMenuItems(edit, 0);
        CopyPopupItems(bridges ? Browser()->PopupAnyListBridgeEdit() : GetEditorPopup(), edit, 0);
        if (bridges)
            edit->menuAction()->setStatusTip(QStringLiteral("Команды перемещения мостов"));
        edit->setEnabled(true);
        edit->menuAction()->setEnabled(true);
        edit->menuAction()->setProperty("HelpContext", bridges ? 1014 : 1012);
    }
    // On the vehicle page there is no lower level to go to; from the bridges page it is the
    // current bridge.
    ActObjectNextLevel->setEnabled(bridges && CurrentBridge() >= 0);
    // F7 and F8 are the page's own there: the calculations' create and delete would make them ambiguous.
    ActObjectInsert->setEnabled(!bridges && !ReadOnly());
    ActObjectDelete->setEnabled(!bridges && !ReadOnly());
    ActObjectNextLevel->setStatusTip(bridges ? QStringLiteral("Переход к просмотру текущего моста")
                                             : QStringLiteral("Эта команда запрещена"));
    SetBrowserPopupMenu(bridges ? PopupBridges : PopupLoad);
    if (auto *browser = dynamic_cast<TFormAnyOpen *>(Browser()))
        browser->UpdateLevelButtons();
}

void TFormPassLoad::PrepareEditMenu()
{
    TFormAnyObj::PrepareEditMenu();
    SyncPopupItems(PopupPassLoad, GetObjectMenu(), 0);
}

void TFormPassLoad::ReopenPassLoadsIfChanged()
{
    if (!m_databaseOpen)
        return;
    // An open list that isn't stale is left alone, which keeps its position and marks.
    if (m_listChanged || !QueryPassLoad->Active())
        ReopenPassLoads();
}

void TFormPassLoad::ReopenPassLoads(qint32 key)
{
    if (!m_databaseOpen)
        return;
    // The list's order comes from its grid.
    EnsureViews();
    // Read before Close, as KeyOf answers -1 for a closed query. A negative key therefore means
    // staying on the current calculation.
    const qint32 target = key >= 0 ? key : CurrentPassLoad();
    // Keeps the grid still through the close, the opening and the search. The scope guard switches
    // it on again even if Open throws.
    QueryPassLoad->DisableControls();
    const auto enable = qScopeGuard([this] { QueryPassLoad->EnableControls(); });
    QueryPassLoad->Close();
    // The dates must be set between Close and Open to count for this reading, and only a query
    // with a filter condition gets them.
    if (!m_filterWhere.isEmpty() && m_filterFrom.isValid()) {
        QueryPassLoad->ParamByName(QStringLiteral("DateFrom"))->SetValue(m_filterFrom.toString(Qt::ISODate));
        QueryPassLoad->ParamByName(QStringLiteral("DateTo"))->SetValue(m_filterTo.toString(Qt::ISODate));
    }
    QueryPassLoad->Open();
    // A calculation that was deleted or fell outside the filter isn't found, and the list stays at
    // its first record.
    if (target >= 0)
        QueryPassLoad->Locate(QStringLiteral("Pld_No"), target);
    // Lowered after Open has succeeded: if it throws, the list remains stale and the next call
    // tries again.
    m_listChanged = false;
    DBGridPassLoad->ClearMarks();
    UpdateCounter();
}

void TFormPassLoad::ReopenBridges(qint32 bridge)
{
    if (!m_databaseOpen || m_shown < 0)
        return;
    EnsureViews();
    // Also taken before Close. Any negative argument means the current bridge, so a refresh keeps
    // its place in the list if the bridge is still there.
    const qint32 target = bridge >= 0 ? bridge : CurrentBridge();
    QueryBridges->DisableControls();
    const auto enable = qScopeGuard([this] { QueryBridges->EnableControls(); });
    QueryBridges->Close();
    // The query is bound to m_shown and not to the list's current record, so moving in the list of
    // calculations doesn't change which bridges are read.
    QueryBridges->ParamByName(QStringLiteral("PassLoad"))->SetAsInteger(m_shown);
    QueryBridges->Open();
    if (target >= 0)
        QueryBridges->Locate(QStringLiteral("Bridge"), target);
    m_bridgesChanged = false;
    DBGridBridges->ClearMarks();
    UpdateBridgeItems();
}

void TFormPassLoad::ReopenLevelQuery()
{
    // Reads just the level in view and only if needed; the other list keeps its flag until its own
    // level is shown.
    if (GetViewKind() == lcPassLoads)
        ReopenPassLoadsIfChanged();
    else if (GetViewKind() == lcPassLoad && (m_bridgesChanged || !QueryBridges->Active()))
        ReopenBridges();
}

void TFormPassLoad::RefreshTreeNode()
{
    // A refresh asked for by the user reads again whatever the flags say, unlike ReopenLevelQuery.
    if (GetViewKind() == lcPassLoads) {
        ReopenQueryAndLocate(GetTreeView(), QueryPassLoad, CurrentPassLoad(), QStringLiteral("Pld_No"));
        m_listChanged = false;
        return;
    }
    if (GetViewKind() != lcPassLoad)
        return;
    RefreshWithoutPrompt(TblLoad);
    ReopenBridges();
}

void TFormPassLoad::CommitChanges()
{
    if (GetViewKind() == lcPassLoad && TblLoad->Active() && TblLoad->Editing()) {
        // Text still in the line's editor isn't in the record yet. It has to be handed over before
        // Post, or the last value typed would not be saved.
        DBInpLoad->PostLineValue(DBInpLoad->CurrentLine());
        TblLoad->Post();
    }
}

void TFormPassLoad::CancelChanges()
{
    if (TblLoad->Active() && TblLoad->Editing())
        TblLoad->Cancel();
}

bool TFormPassLoad::HasPendingChanges()
{
    // Edit mode alone is not a pending change; a field must have been modified as well.
    return TblLoad->Active() && TblLoad->Editing() && TblLoad->Modified();
}

TInpListBox *TFormPassLoad::GetActiveEditor()
{
    // Null on the bridges page, where the editor exists but is hidden.
    return GetViewKind() == lcPassLoad && !BridgesPage() ? DBInpLoad : nullptr;
}

bool TFormPassLoad::IsBridgeListView()
{
    return GetViewKind() == lcPassLoad && BridgesPage();
}

bool TFormPassLoad::CanClipboardOp(int operation)
{
    if (!IsBridgeListView())
        return false;
    if (operation == coCut || operation == coCopy)
        return DBGridBridges->MarkedCount() > 0;
    // Pasting adds to the calculation's list, so it needs bridges on the clipboard and a form that
    // isn't read only. Any other operation ends up false here.
    return operation == coPaste && ClipboardBridge()->GetBridges().has_value() && !ReadOnly();
}

void TFormPassLoad::GetBridgeSource(qint32 &a, qint32 &b)
{
    // The source list, no road: a cut moves the bridges out of the calculation's list.
    a = -1;
    b = -1;
    if (m_shown < 0)
        return;
    // The calculation has no list number of its own at hand; it is found through its owner's kind
    // and number. If there is no such row, a stays -1.
    const QVariant list = WorkDb()->SelectValue(
        QStringLiteral("SELECT Lst_No FROM BrdList WHERE Lst_ObjectType = ? AND Lst_Object = ?"), {ListKind, m_shown});
    if (!list.isNull())
        a = list.toInt();
}

void TFormPassLoad::PasteBridges()
{
    IBridgeServices *bridges = BridgeServices();
    if (!bridges || m_shown < 0)
        return;
    // As in ItemGotoList, the service works on copies and returns the list's number in listNo,
    // which the paste then uses.
    int kind = ListKind;
    qint32 id = m_shown;
    QString name;
    qint32 listNo = -1;
    bridges->LocateBridgeList(kind, id, name, listNo);
    bridges->PasteBridgesToList(listNo, QueryBridges);
}

TDBGridEh *TFormPassLoad::GetBridgeGrid()
{
    return IsBridgeListView() ? DBGridBridges : nullptr;
}

void TFormPassLoad::GetAddToListTarget(int &kind, qint32 &id)
{
    // Abort leaves the method, so the caller never goes on with a kind and a number that were not
    // set.
    if (!IsBridgeListView() || m_shown < 0)
        Abort();
    kind = ListKind;
    id = m_shown;
}

QString TFormPassLoad::GetUniqueNameMessage()
{
    return TFormAnyObj::GetUniqueNameMessage() + QStringLiteral("расчета");
}

quint8 TFormPassLoad::GetPrintKinds()
{
    return pkHtmlExcel;
}

void TFormPassLoad::HandleException(const std::exception &error)
{
    TFormAnyObj::HandleException(error);
    // The base class has already dealt with the error; what follows just leads the user to a
    // number list that could not be read.
    const auto *bad = dynamic_cast<const EBadFloatList *>(&error);
    if (!bad || GetViewKind() != lcPassLoad)
        return;
    // The page comes first: an editor on a hidden tab can't take the focus.
    PagesPassLoad->setCurrentWidget(TabLoad);
    DBInpLoad->SetCurrentLine(bad->LineIndex);
    DBInpLoad->setFocus();
    // Without a positive position there is no piece of text to select, and the line alone is
    // shown.
    if (bad->ErrorPos > 0)
        DBInpLoad->SelectEditorText(bad->ErrorPos, bad->ErrorLength);
}

void TFormPassLoad::ApplySettings()
{
    TFormAnyObj::ApplySettings();
    // Null before the views are built: EnsureViews applies the settings again after.
    SetupGrid(DBGridPassLoad);
    SetupGrid(DBGridBridges);
    ApplyEditorSettings(DBInpLoad);
    // Runs the filter again under the new settings, but only if one is on and there is a database
    // to read from.
    if (m_databaseOpen && FilterOn())
        ApplyDateFilter();
}

void TFormPassLoad::UpdateActions()
{
    // The base class goes first, since the lines below override states it may have set.
    TFormAnyObj::UpdateActions();
    const bool any = CurrentPassLoad() >= 0;
    ActObjectDelete->setEnabled(any && !ReadOnly());
    ActObjectEdit->setEnabled(true);
    PopItemPrintHtml->setEnabled(any);
    PopItemPrintExcel->setEnabled(any);
    if (GetViewKind() == lcPassLoads)
        ActObjectNextLevel->setEnabled(any);
    // Runs again on every move in the list of calculations, so the rule PageChanged applies to F7
    // and F8 has to be repeated; the line above for ActObjectDelete would otherwise enable it on
    // the bridges page.
    if (GetViewKind() == lcPassLoad && BridgesPage()) {
        ActObjectInsert->setEnabled(false);
        ActObjectDelete->setEnabled(false);
    }
}

void TFormPassLoad::UpdateBridgeItems()
{
    const bool any = CurrentBridge() >= 0;
    // The loop sets the common rule, that a current bridge is needed; ItemBridgesDelete is then
    // narrowed by ReadOnly, so its line must stay after the loop.
    for (QAction *item : {ItemGotoList, ItemGotoWay, ItemBridgesDelete, ItemCalcAll, ItemCalcOne, CalcWithPrintLogFile})
        item->setEnabled(any);
    // Needs no current bridge, or an empty list could never be filled.
    ItemBridgesAdd->setEnabled(!ReadOnly());
    ItemBridgesDelete->setEnabled(any && !ReadOnly());
    if (GetViewKind() == lcPassLoad && BridgesPage())
        ActObjectNextLevel->setEnabled(any);
}

void TFormPassLoad::UpdateCounter()
{
    // The label is made in CreateGrids, while the list's OnDataChange can call here from the
    // constructor's data sets on.
    if (!DBTextNums)
        return;
    const bool open = QueryPassLoad->Active() && !QueryPassLoad->IsEmpty();
    DBTextNums->setText(open ? QueryPassLoad->FieldByName(QStringLiteral("RecNoAndCount"))->AsString() : QString());
}

void TFormPassLoad::Print()
{
    TFormAnyObj::Print();
    // Zero prints to HTML, anything else to Excel; the vehicle page goes to HTML in either case.
    const int kind = PrintKind();
    if (GetViewKind() == lcPassLoads) {
        const QString caption = BrowserLevelCaption();
        if (kind != 0)
            PrintGridToExcel(DBGridPassLoad, caption);
        else
            PrintGridToHtml(DBGridPassLoad, caption, 30);
        return;
    }
    if (GetViewKind() != lcPassLoad)
        return;
    if (!BridgesPage()) {
        PrintEditorToHtml(DBInpLoad, CurrentPassLoadName());
        return;
    }
    const QString caption =
        Format(QStringLiteral("Список мостов к расчету на пропуск нагрузки \"%s\""), {CurrentPassLoadName()});
    if (kind != 0)
        PrintGridToExcel(DBGridBridges, caption);
    else
        PrintGridToHtml(DBGridBridges, caption, 31);
}

// ---- IPassLoadLevelForm ----

bool TFormPassLoad::LoadRowExists(qint32 pldNo)
{
    // A vehicle has the number of its calculation: Load_No and Pld_No are the same value, and
    // there is no separate link between the tables.
    return !WorkDb()->SelectValue(QStringLiteral("SELECT 1 FROM Load WHERE Load_No = ?"), {pldNo}).isNull();
}

void TFormPassLoad::InsertLoadRow(qint32 pldNo)
{
    // One stamp serves both dates, so a new vehicle has equal creation and edit times. Its two
    // factors start at 1, which leaves a product unchanged.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    WorkDb()->ExecSQL(QStringLiteral("INSERT INTO Load (Load_No, CreateDate, EditDate, Load_SafetyFactor, "
                                     "Load_DynamicFactor) VALUES (?, ?, ?, 1, 1)"),
                      {pldNo, stamp, stamp});
    // The row was inserted by SQL past the open table, which doesn't know of it until it is
    // refreshed.
    if (TblLoad->Active())
        TblLoad->Refresh();
}

void TFormPassLoad::ShowCalculationBridges(qint32 pldNo)
{
    if (!m_databaseOpen)
        return;
    // Unsaved edits belong to the vehicle shown so far and must be posted before the range moves
    // the table to another record.
    if (TblLoad->Editing())
        TblLoad->Post();
    if (!TblLoad->Active())
        TblLoad->Open();
    // Both ends are the same number, so the editor sees one vehicle at most: for calculation 7 the
    // row with Load_No 7, or nothing if it doesn't exist.
    TblLoad->SetRange({pldNo}, {pldNo});
    TblLoad->First();
    // Name and mass as the list shows them now, taken from its current record and not from
    // TblLoad. A closed or empty list gives an empty name and a null mass.
    m_listedName = TextOf(QueryPassLoad, QStringLiteral("Load_Name"));
    m_listedMass = QueryPassLoad->Active() && !QueryPassLoad->IsEmpty()
                       ? QueryPassLoad->FieldByName(QStringLiteral("Load_FullMass"))->Value()
                       : QVariant();
    BindLoadEditor();
    // Coming back to the same calculation with a fresh, open list changes nothing, so the current
    // bridge and the marks survive a visit to another level.
    if (pldNo != m_shown || m_bridgesChanged || !QueryBridges->Active()) {
        // Set before the call, because ReopenBridges takes its parameter from m_shown and returns
        // if that is negative.
        m_shown = pldNo;
        // Like any negative number, this makes ReopenBridges look for the bridge that was current
        // in the former calculation; First then puts the new list at its top.
        ReopenBridges(-2);
        QueryBridges->First();
    }
}

void TFormPassLoad::BindLoadEditor()
{
    // Called on every display, but binds once: after that the editor has its titles. Before the
    // views are built it does nothing, and BuildViews calls it again.
    if (!DBInpLoad || DBInpLoad->InpTitles())
        return;
    // The line titles are read when a vehicle is first shown.
    m_loadTitles.SetDbName(QStringLiteral("PSystemDB"));
    m_loadTitles.SetTableName(QStringLiteral("Load"));
    DBInpLoad->SetInpTitles(&m_loadTitles);
    DBInpLoad->SetDataSource(SourceLoad);
}

// ---- State ----

qint32 TFormPassLoad::CurrentPassLoad() const
{
    return KeyOf(QueryPassLoad, QStringLiteral("Pld_No"));
}

QString TFormPassLoad::CurrentPassLoadName() const
{
    // While a calculation is shown, the list may be closed or stand on another record, so the name
    // is read by m_shown. A row that no longer exists gives an empty name.
    if (m_shown >= 0 && GetViewKind() == lcPassLoad) {
        const QVariant name =
            WorkDb()->SelectValue(QStringLiteral("SELECT Pld_Name FROM PassLoad WHERE Pld_No = ?"), {m_shown});
        return name.toString();
    }
    return TextOf(QueryPassLoad, QStringLiteral("Pld_Name"));
}

qint32 TFormPassLoad::CurrentBridge() const
{
    return KeyOf(QueryBridges, QStringLiteral("Bridge"));
}

void TFormPassLoad::GotoCalculation(qint32 pldNo, qint32 bridge)
{
    // The list is brought up to date before the tree is searched for the node, so that a
    // calculation just created can be found.
    ReopenPassLoadsIfChanged();
    // A missing node, or one whose level is not a TPass_Any, gives null and ends the command
    // before anything on screen has changed.
    auto *level = qobject_cast<TPass_Any *>(LevelOfNode(FindPassLoadNode(GetTreeView(), pldNo, true)));
    if (!level)
        Abort();
    level->MakeCurrent();
    // PagesPassLoad is null until the views are built, and the next line uses it.
    EnsureViews();
    PagesPassLoad->setCurrentWidget(TabBridges);
    // A negative bridge leaves the position as it is.
    if (bridge >= 0 && QueryBridges->Active())
        QueryBridges->Locate(QStringLiteral("Bridge"), bridge);
}

void TFormPassLoad::BridgeListChanged(qint32 listNo)
{
    if (!m_databaseOpen || m_shown < 0)
        return;
    // Finds the calculation that owns the changed list. The kind is part of the condition, so a
    // list of some other object that happens to have the same number gives null and is ignored.
    const QVariant owner = WorkDb()->SelectValue(
        QStringLiteral("SELECT Lst_Object FROM BrdList WHERE Lst_No = ? AND Lst_ObjectType = ?"), {listNo, ListKind});
    if (owner.isNull() || owner.toInt() != m_shown)
        return;
    // Both flags, because the list of calculations shows the number of bridges in BrdCount and is
    // out of date as well.
    m_bridgesChanged = true;
    m_listChanged = true;
    // Read at once only if the calculation is in view; otherwise the flags make ReopenLevelQuery
    // or ShowCalculationBridges do it when it is next shown.
    if (GetViewKind() == lcPassLoad)
        ReopenBridges();
}
