/*
 * Shows the repair plans, the record of one plan and its bridge list, and drives the evaluation
 * and the sum-up. The data sets exist from construction, the widgets only after EnsureViews, so
 * code that may run earlier tests the widget pointers. A post of the plan table passes through
 * PlanBeforePost, PlanWritten and PlanAfterPost, which keep the owned bridge list, the protocol
 * and the tree in step with the record. m_planListChanged and m_bridgeListChanged mark queries to
 * reread when their view is next shown. An evaluation calls StartEvaluation, EvaluateBridges and
 * EndEvaluation in this order, with the protocol locked in between.
 */
#include "loadcalc/repair/form_repair_plan.h"

#include "framework/controls/my_page_control.h"
#include "framework/controls/my_tree_view.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/forms/menu_utils.h"
#include "framework/grid_tools/grid_utils.h"
#include "framework/routines/data_utils.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "framework/settings/grids_columns.h"
#include "loadcalc/passage/form_pass_load_filter.h"
#include "loadcalc/repair/form_eval_repair_plan.h"
#include "loadcalc/repair/plan_store.h"
#include "passport/bridge/bridge_services.h"
#include "passport/bridge/module_any_obj.h"
#include "passport/bridge/module_bridge.h"
#include "passport/main/form_any_open.h"
#include "passport/navigator/levels.h"
#include "passport/navigator/module_tree.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/shell/bridge_clipboard.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "platform/ui/wait_cursor.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {

// The form constructed last, handed out by FormRepairPlan. The destructor clears it only while it
// still points to the form being destroyed, so a newer form is not lost.
TFormRepairPlan *g_form = nullptr;

const QString PlanCaption = QStringLiteral("Создание плана ремонта");

TDatabase *WorkDb()
{
    return OpenDatabaseByAlias(MainDatabaseName());
}

// Gives -1 whenever there is no key to read: no data set, a closed or empty one, or a null field.
// Callers test for -1 or for a negative number instead of checking the data set themselves.
qint32 KeyOf(const TDataSet *dataSet, const QString &field)
{
    if (!dataSet || !dataSet->Active() || dataSet->IsEmpty())
        return -1;
    const TField *key = dataSet->FieldByName(field);
    return key->IsNull() ? -1 : key->AsInteger();
}

QAction *NewAction(QObject *owner, const QString &text, const QKeySequence &shortcut = {})
{
    auto *action = new QAction(text, owner);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

// Both empty, or both the same year.
bool SameYear(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a.toInt() == b.toInt();
}

// The plans' order until a column title gives another.
const QString DefaultPlanOrder = QStringLiteral("RP_Name, RP_No");

// A sort by a column title replaces the list on the line after an "ORDER BY" line of its own.
QStringList OrderByOnItsLines(QStringList sql)
{
    if (sql.isEmpty())
        return sql;
    // A last line "ORDER BY Way_Name, Cm_Kilometer" becomes the two lines "ORDER BY" and
    // "Way_Name, Cm_Kilometer"; the prefix with its blank is nine characters long. A statement
    // that does not end in such a line comes back unchanged.
    const QString last = sql.constLast().trimmed();
    if (last.startsWith(QStringLiteral("ORDER BY "), Qt::CaseInsensitive)) {
        sql.removeLast();
        sql << QStringLiteral("ORDER BY") << last.mid(9).trimmed();
    }
    return sql;
}

// Only a broken unique index counts; other database errors and other exceptions give false and
// keep their own message.
bool TakenName(const std::exception &error)
{
    const auto *db = dynamic_cast<const EDatabaseError *>(&error);
    return db && db->Kind() == TDbErrorKind::UniqueIndex;
}

} // namespace

TFormRepairPlan *FormRepairPlan()
{
    return g_form;
}

TFormRepairPlan::TFormRepairPlan(IObjectBrowser *browser)
    : TFormAnyObj(browser)
{
    setObjectName(QStringLiteral("FormRepairPlan"));
    g_form = this;
    // The data sets come first: DeclareDataSets below takes their pointers, and UpdateActions
    // reads them without a null test. No widget is made here.
    CreateDataSets();
    CreateActions();
    m_titles.SetDbName(QStringLiteral("PSystemDB"));
    DeclareDataSets({QueryRepairPlan, TblRepPlan, TblRPlanPrt, QueryList});
}

void TFormRepairPlan::BuildViews()
{
    // The widgets must exist before they are declared and registered on the next lines.
    CreateWidgets();
    DeclareViews({DBGridRepairPlan, PageRepairPlan});
    RegisterGrid(DBGridRepairPlan);
    RegisterGrid(DBGridListForRepPlan);
    // What the open database gives the page "План" and the evaluation.
    if (IsWorkingDatabaseOpen()) {
        // DatabaseOpened leaves these two steps out while there are no views, so they are made up
        // for here. When the database opens after the views are built, DatabaseOpened does them
        // itself.
        BindPlanEditor();
        TblRPlanPrt->Open();
    }
    UpdateBridgeListTab();
    UpdateCounter();
    // Makes the next ApplySettings set up the grids and the editor without applying the filter
    // again.
    m_settingsForBuild = true;
}

TFormRepairPlan::~TFormRepairPlan()
{
    if (g_form == this)
        g_form = nullptr;
    // The grids go while the base still keeps their registration.
    delete DBGridRepairPlan;
    // Both pointers are null when the views were never built, and delete then does nothing.
    delete DBGridListForRepPlan;
}

void TFormRepairPlan::CreateDataSets()
{
    // The grouping runs in an inner query, so the lines' order matters: the filter line goes in at
    // index 2, between the joins and GROUP BY, where it limits the plans before they are counted.
    // A plan without protocol rows stays in the list with a count of 0. The last line holds only
    // the sort columns, which ReplaceOrderBy exchanges.
    QueryRepairPlan = new TQuery(this);
    QueryRepairPlan->setObjectName(QStringLiteral("QueryRepairPlan"));
    QueryRepairPlan->SetDatabaseName(MainDatabaseName());
    // The state's name is looked up outside the grouping; a date filter goes in as the third line.
    QueryRepairPlan->SetSQL(
        {QStringLiteral("SELECT P.*, T.RP_Result FROM (SELECT RP_No, RP_Name, RP_EvalYear, RP_Date, "
                        "RP_Money, RP_Note, COUNT(RPP_Bridge) AS BrdCount, ROUND(SUM(Cm_BridgeLength), 2) SumLength, "
                        "MIN(RPP_ProtocolState) AS RP_State"),
         QStringLiteral("FROM RepPlan LEFT JOIN RPlanPrt ON (RP_No = RPP_RPNo) "
                        "LEFT JOIN Common ON (Cm_Bridge = RPP_Bridge)"),
         QStringLiteral("GROUP BY RP_No, RP_Name, RP_EvalYear, RP_Date, RP_Money, RP_Note) P "
                        "LEFT JOIN (SELECT RP_No AS RS_No, RP_Name AS RP_Result FROM PSystemDB.RPState) T "
                        "ON (T.RS_No = P.RP_State)"),
         QStringLiteral("ORDER BY"), DefaultPlanOrder});
    // UpdateCounter reads its text from RecNoAndCount, a field that the statement itself does not
    // select.
    AddRecNoFields(QueryRepairPlan);
    SourceRepairPlan = new TDataSource(this);
    SourceRepairPlan->SetDataSet(QueryRepairPlan);
    SourceRepairPlan->OnDataChange.Set(this, [this](TDataSource *, TField *) {
        UpdateActions();
        UpdateCounter();
    });

    TblRepPlan = new TRepPlanTable(this);
    TblRepPlan->setObjectName(QStringLiteral("TblRepPlan"));
    TblRepPlan->SetDatabaseName(MainDatabaseName());
    // PlanWritten compares the record with m_editName and m_editYear, which PlanAfterPost
    // overwrites only near its end.
    TblRepPlan->OnWritten = [this](qint32 planNo, bool inserted) {
        PlanWritten(planNo, inserted);
    };
    // Remembers the name and the year before the change, so that after the write it is known
    // whether the owned list must be renamed and the protocol reset. Edits begun inside
    // PlanAfterPost are passed over, since they would replace the values still being compared.
    TblRepPlan->BeforeEdit.Set(this, [this](TDataSet *) {
        if (m_inAfterPost)
            return;
        m_editName = TblRepPlan->FieldByName(QStringLiteral("RP_Name"))->AsString();
        m_editYear = TblRepPlan->FieldByName(QStringLiteral("RP_EvalYear"))->Value();
    });
    TblRepPlan->BeforePost.Set(this, [this](TDataSet *) { PlanBeforePost(); });
    TblRepPlan->AfterPost.Set(this, [this](TDataSet *) { PlanAfterPost(); });
    TblRepPlan->BeforeCancel.Set(this, [this](TDataSet *) { PlanBeforeCancel(); });
    TblRepPlan->AfterCancel.Set(this, [this](TDataSet *) { PlanAfterCancel(); });
    SourceRepPlan = new TDataSource(this);
    SourceRepPlan->SetDataSet(TblRepPlan);
    SourceRepPlan->OnStateChange.Set(this, [this](TDataSource *) { UpdateActions(); });

    // Serves the lock of the evaluation: StartEvaluation opens or refreshes it before the protocol
    // is locked, and EndEvaluation unlocks through it.
    TblRPlanPrt = new TTable(this);
    TblRPlanPrt->setObjectName(QStringLiteral("TblRPlanPrt"));
    TblRPlanPrt->SetDatabaseName(MainDatabaseName());
    TblRPlanPrt->SetTableName(QStringLiteral("RPlanPrt"));

    QueryList = new TQuery(this);
    QueryList->setObjectName(QStringLiteral("QueryList"));
    QueryList->SetDatabaseName(MainDatabaseName());
    // The order is split off into a line of its own here, because DatabaseOpened later replaces
    // just that line by the sort of the column titles.
    QueryList->SetSQL(OrderByOnItsLines(PlanBridgeListSql()));
    SetBridgeListFieldClasses();
    AddRecNoFields(QueryList);
    SourceList = new TDataSource(this);
    SourceList->SetDataSet(QueryList);
    SourceList->OnDataChange.Set(this, [this](TDataSource *, TField *) { UpdateActions(); });
}

void TFormRepairPlan::CreateActions()
{
    SetRecordCommands({
        .Insert = {QStringLiteral("Созд&ать..."), QStringLiteral("Создание нового плана ремонта"),
                   std::bind_front(&TFormRepairPlan::CreatePlanClick, this)},
        .Delete = {QStringLiteral("У&далить..."), QStringLiteral("Удаление помеченных планов ремонта"),
                   std::bind_front(&TFormRepairPlan::DeletePlansClick, this)},
    });
    ActObjectPost->setText(QStringLiteral("Сохр&анить"));
    ActObjectPost->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F2));
    ActObjectCancel->setText(QStringLiteral("&Отменить"));
    ConnectGuarded(ActObjectPost, &QAction::triggered, this, [this] { CommitChanges(); });
    ConnectGuarded(ActObjectCancel, &QAction::triggered, this, [this] { CancelChanges(); });

    ActPlanFilter = NewAction(this, QStringLiteral("&Фильтр..."));
    ActPlanFilter->setCheckable(true);
    ActPlanRefresh = NewAction(this, QStringLiteral("О&бновить"), QKeySequence(Qt::SHIFT | Qt::Key_F5));
    ActEvaluate = NewAction(this, QStringLiteral("&Расчет..."), QKeySequence(Qt::Key_F9));
    ActEvaluate->setToolTip(QStringLiteral("Расчет (F9)"));
    ActEvaluate->setStatusTip(QStringLiteral("Выполнение расчета приоритетности ремонтных работ помеченных мостов"));
    ActSumUp = NewAction(this, QStringLiteral("Подвести &итог..."), QKeySequence(Qt::CTRL | Qt::Key_F9));
    ActGotoList = NewAction(this, QStringLiteral("Перейти на &Список"));
    ActGotoWay = NewAction(this, QStringLiteral("Перейти к &Дороге"));
    ActBridgesAdd = NewAction(this, QStringLiteral("Доб&авить..."), QKeySequence(Qt::Key_F7));
    ActBridgesDelete = NewAction(this, QStringLiteral("&Удалить..."), QKeySequence(Qt::Key_F8));
    ActBridgesRefresh = NewAction(this, QStringLiteral("О&бновить"), QKeySequence(Qt::SHIFT | Qt::Key_F5));
    // Shift+F5 belongs both to ActPlanRefresh and to ActBridgesRefresh. With the narrow context
    // the page holding the focus decides which one runs; with a window-wide context Qt would find
    // the key ambiguous and trigger neither. The actions work only because CreateWidgets adds them
    // to the pages.
    for (QAction *action : {ActBridgesAdd, ActBridgesDelete, ActBridgesRefresh, ActEvaluate, ActSumUp, ActPlanRefresh})
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    ConnectGuarded(ActPlanFilter, &QAction::triggered, this, &TFormRepairPlan::FilterClick);
    ConnectGuarded(ActPlanRefresh, &QAction::triggered, this, [this] {
        if (!TblRepPlan->Active())
            return;
        // The confirmation is switched off for the Cancel below and put back by the guard, also
        // when Cancel is aborted by an exception. Cancelling a new plan still asks, as
        // PlanBeforeCancel does not look at the setting in that state.
        const bool confirm = GetConfig() && GetConfig()->ConfirmCancel();
        if (GetConfig())
            GetConfig()->SetConfirmCancel(false);
        const auto restore = qScopeGuard([confirm] {
            if (GetConfig())
                GetConfig()->SetConfirmCancel(confirm);
        });
        // Cancel goes before Refresh, so that unsaved edits are dropped and the record is read
        // again as the database holds it.
        TblRepPlan->Cancel();
        TblRepPlan->Refresh();
    });
    ConnectGuarded(ActEvaluate, &QAction::triggered, this, &TFormRepairPlan::EvaluateClick);
    ConnectGuarded(ActSumUp, &QAction::triggered, this, &TFormRepairPlan::SumUpClick);
    ConnectGuarded(ActGotoList, &QAction::triggered, this, &TFormRepairPlan::GotoListClick);
    ConnectGuarded(ActGotoWay, &QAction::triggered, this, &TFormRepairPlan::GotoWayClick);
    ConnectGuarded(ActBridgesAdd, &QAction::triggered, this, &TFormRepairPlan::AddBridgesClick);
    ConnectGuarded(ActBridgesDelete, &QAction::triggered, this, &TFormRepairPlan::DeleteBridgesClick);
    ConnectGuarded(ActBridgesRefresh, &QAction::triggered, this, [this] { RefreshBridgeList(-1); });

    PopupRepairPlan = NewObjectPopup(QStringLiteral("PopupRepairPlan"), {ActObjectInsert, ActObjectDelete});
    PopupRepairPlan->addSeparator();
    PopupRepairPlan->addAction(ActPlanFilter);
    const TPrintItems plans =
        AddPrintItems(PopupRepairPlan, {}, [this](int kind) { PrintPlans(kind != TVelmarodConfig::cpkHtml); });
    ActPlanHtml = plans.Html;
    ActPlanExcel = plans.Excel;

    ActFieldEdit = NewAction(this, QStringLiteral("Изменить поле..."), QKeySequence(Qt::Key_F4));
    ActFieldEdit->setStatusTip(QStringLiteral("Редактирование поля с помощью диалога"));
    ActFieldEdit->setProperty("HelpContext", 5550);
    ActFieldHelp = NewAction(this, QStringLiteral("&Справка по полю..."));
    ActFieldHelp->setStatusTip(QStringLiteral("Получение информации о выбранном поле"));
    ActFieldHelp->setProperty("HelpContext", 5555);
    ActProperty = NewAction(this, QStringLiteral("Сво&йства..."));
    ActProperty->setStatusTip(QStringLiteral("Задание параметров редактора данных"));
    ActProperty->setProperty("HelpContext", 5565);
    ActFormCheck = NewAction(this, QStringLiteral("Контроль данных"), QKeySequence(Qt::Key_F11));
    ActFormEdit = NewAction(this, QStringLiteral("Правка формы"), QKeySequence(Qt::Key_F12));
    for (QAction *action : {ActFieldEdit, ActFormCheck, ActFormEdit})
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    ConnectGuarded(ActFieldEdit, &QAction::triggered, this, [this] {
        if (DBInpRepairPlan)
            DBInpRepairPlan->CallFieldTools();
    });
    ConnectGuarded(ActFieldHelp, &QAction::triggered, this, [this] { HelpOnField(); });
    ConnectGuarded(ActProperty, &QAction::triggered, this, [this] { ItemPopEditFormPropertyClick(); });
    ConnectGuarded(ActFormCheck, &QAction::triggered, this, [this] { ItemFormEditCheckClick(); });
    ConnectGuarded(ActFormEdit, &QAction::triggered, this, [this] {
        // The page holds this action for its key, so the level and the page are checked again
        // before the popup is opened.
        if (OnPlanLevel() && !OnBridgePage())
            BtnPopupForm0EditClick(BtnPopupFormEdit);
    });

    PopupTabPlan = new QMenu(this);
    PopupTabPlan->setObjectName(QStringLiteral("PopupTabPlan"));
    PopupTabPlan->addAction(ActObjectPost);
    PopupTabPlan->addAction(ActObjectCancel);
    PopupTabPlan->addSeparator();
    PopupTabPlan->addAction(ActFieldEdit);
    PopupTabPlan->addAction(ActFieldHelp);
    PopupTabPlan->addSeparator();
    PopupTabPlan->addAction(ActPlanRefresh);
    PopupTabPlan->addSeparator();
    PopupTabPlan->addAction(ActProperty);
    connect(PopupTabPlan, &QMenu::aboutToShow, this,
            [this] { UpdateFieldToolItem(DBInpRepairPlan, ActFieldEdit, PopupTabPlan); });
    // F4 reaches the field tools again after the menu.
    connect(PopupTabPlan, &QMenu::aboutToHide, this, [this] { ActFieldEdit->setEnabled(true); });

    // The level's own popup: the level up and the documents of the page shown.
    PopupPlanPage = NewObjectPopup(QStringLiteral("PopupPlanPage"), {}, false);
    const TPrintItems page =
        AddPrintItems(PopupPlanPage, {}, [this](int kind) { PrintBridges(kind != TVelmarodConfig::cpkHtml); });
    ActPageHtml = page.Html;
    ActPageExcel = page.Excel;

    PopupTabBridges = new QMenu(this);
    PopupTabBridges->setObjectName(QStringLiteral("PopupTabBridges"));
    PopupTabBridges->addAction(ActEvaluate);
    PopupTabBridges->addAction(ActSumUp);
    PopupTabBridges->addSeparator();
    PopupTabBridges->addAction(ActObjectPrevLevel);
    PopupTabBridges->addAction(ActGotoList);
    PopupTabBridges->setDefaultAction(ActGotoList);
    PopupTabBridges->addAction(ActGotoWay);
    PopupTabBridges->addSeparator();
    PopupTabBridges->addAction(ActBridgesAdd);
    PopupTabBridges->addAction(ActBridgesDelete);
    PopupTabBridges->addAction(ActBridgesRefresh);
}

void TFormRepairPlan::CreateWidgets()
{
    CreatePlanGrid();

    PageRepairPlan = new TMyPageControl(this);
    PageRepairPlan->setObjectName(QStringLiteral("PageRepairPlan"));
    TabPlan = new QWidget;
    TabPlan->setObjectName(QStringLiteral("TabPlan"));
    TabPlan->setProperty("Tag", 0);
    auto *planLayout = new QVBoxLayout(TabPlan);
    planLayout->setContentsMargins(0, 0, 0, 0);
    DBInpRepairPlan = new TDBInpListBox(TabPlan);
    DBInpRepairPlan->setObjectName(QStringLiteral("DBInpRepairPlan"));
    DBInpRepairPlan->SetDividePos(280);
    planLayout->addWidget(DBInpRepairPlan);
    BindListBox(DBInpRepairPlan);
    PageRepairPlan->addTab(TabPlan, QStringLiteral("План"));

    TabBridges = new QWidget;
    TabBridges->setObjectName(QStringLiteral("TabBridges"));
    TabBridges->setProperty("Tag", 1);
    auto *bridgesLayout = new QVBoxLayout(TabBridges);
    bridgesLayout->setContentsMargins(0, 0, 0, 0);
    CreateBridgeGrid();
    bridgesLayout->addWidget(DBGridListForRepPlan);
    PageRepairPlan->addTab(TabBridges, QStringLiteral("Список мостов"));
    PageRepairPlan->hide();
    // Connected only after both tabs are added, because adding the first tab already emits
    // currentChanged. PageChanged uses the tool panels, which are created further down.
    ConnectGuarded(PageRepairPlan, &QTabWidget::currentChanged, this, &TFormRepairPlan::PageChanged);
    // A shortcut with the widget context is heard only by widgets that hold the action, so each
    // page receives the actions of its own menu.
    for (QWidget *page : {TabPlan, TabBridges})
        page->addActions(page == TabPlan ? PopupTabPlan->actions() : PopupTabBridges->actions());
    // The data check and the form-edit popup stay out of the menus (a hidden action would take no keys): the
    // page holds them for their keys.
    TabPlan->addActions({ActFormCheck, ActFormEdit});

    PanelRepairPlan = NewToolPanel(QStringLiteral("PanelRepairPlan"),
                                   {ActObjectPrevLevel, ActObjectNextLevel, ActObjectInsert, ActObjectDelete,
                                    DataSetFirst, DataSetPrior, DataSetNext, DataSetLast});
    DBTextNums = new QLabel(PanelRepairPlan);
    DBTextNums->setObjectName(QStringLiteral("DBTextNums"));
    AddToToolPanel(PanelRepairPlan, DBTextNums);
    PanelTabPlan = NewToolPanel(QStringLiteral("PanelTabPlan"),
                                {ActObjectPrevLevel, ActObjectPost, ActObjectCancel, ActPlanRefresh});
    BtnPopupFormEdit = new QToolButton(PanelTabPlan);
    BtnPopupFormEdit->setObjectName(QStringLiteral("ToolBtnPopupFormEdit"));
    BtnPopupFormEdit->setText(QStringLiteral("Правка формы"));
    BtnPopupFormEdit->setToolTip(QStringLiteral("Правка формы"));
    BtnPopupFormEdit->setIcon(ActObjectEdit->icon());
    BtnPopupFormEdit->setAutoRaise(true);
    AddToToolPanel(PanelTabPlan, BtnPopupFormEdit);
    ConnectGuarded(BtnPopupFormEdit, &QToolButton::clicked, this, [this] { BtnPopupForm0EditClick(BtnPopupFormEdit); });
    PanelTabBridges = NewToolPanel(QStringLiteral("PanelTabBridges"), {ActObjectPrevLevel, ActEvaluate, ActSumUp,
                                                                       ActBridgesAdd, ActBridgesDelete, ActGotoList});
}

// ---- The protocol ----

void TFormRepairPlan::GetBridgesText(int count, QString &text)
{
    const QString plan = TblRepPlan->Active() && !TblRepPlan->IsEmpty()
                             ? TblRepPlan->FieldByName(QStringLiteral("RP_Name"))->AsString()
                             : QString();
    // The text names a single bridge by its own fields, so the query must stand on the row the
    // command will handle. When the current row is not marked but another one is, the query moves
    // to the first mark.
    if (count < 2) {
        if (DBGridListForRepPlan && !DBGridListForRepPlan->CurrentRowMarked()
            && DBGridListForRepPlan->MarkedCount() > 0) {
            const QList<TBookmark> marks = DBGridListForRepPlan->MarkedRows();
            QueryList->GotoBookmark(marks.first());
        }
        text = Format(QStringLiteral("%s на км %s а/д %s (план %s)"),
                      {QueryList->FieldByName(QStringLiteral("Cm_Name"))->AsString(),
                       QueryList->FieldByName(QStringLiteral("Cm_Kilometer"))->AsString(),
                       QueryList->FieldByName(QStringLiteral("Way_Name"))->AsString(), plan});
        return;
    }
    text = Format(QStringLiteral("%d %s из списка плана "), {count, PluralNoun(QStringLiteral("мост"), count)}) + u'"'
           + plan + u'"';
}

void TFormRepairPlan::AttachToBrowser()
{
    TFormAnyObj::AttachToBrowser();
    // The browser may ask for the panel after this form is gone, so the getter holds a guarded
    // pointer and returns null then. The page is looked at on each call, and the panel follows the
    // tab that is open.
    if (auto *browser = dynamic_cast<TFormAnyOpen *>(Browser())) {
        QPointer<TFormRepairPlan> self(this);
        browser->SetViewGetter(lcRepairPlan, {}, [self]() -> QWidget * {
            if (!self)
                return nullptr;
            return self->OnBridgePage() ? self->PanelTabBridges : self->PanelTabPlan;
        });
    }
    // A bridge's changed traffic resets its protocol rows: the plan's list reads them anew.
    if (TModuleBridge *module = BridgeModule()) {
        QPointer<TFormRepairPlan> self(this);
        // The bridge's number is ignored: one changed bridge marks both lists as stale. Nothing is
        // read here; the queries are reopened when their views are next shown.
        module->Hooks.MarkRepairPlanViewsStale = [self](qint32) {
            if (self) {
                self->MarkBridgeListChanged();
                self->MarkPlanListChanged();
            }
        };
    }
}

void TFormRepairPlan::DetachFromBrowser()
{
    // The hook is cleared while the form is still attached, so the bridge module does not keep
    // calling a form that has left the browser.
    if (TModuleBridge *module = BridgeModule())
        module->Hooks.MarkRepairPlanViewsStale = {};
    TFormAnyObj::DetachFromBrowser();
}

void TFormRepairPlan::DatabaseOpened()
{
    // The order the columns' titles were last sorted by: grids not made yet have the stored layouts' markers,
    // so a stored layout that sorts makes them now (the tree's plans come in that order too).
    if (!ViewsBuilt()) {
        const TGridsColumns *grids = GlobalGridsColumns();
        if (grids
            && (grids->PendingLayoutSorts(QStringLiteral("DBGridRepairPlan"))
                || grids->PendingLayoutSorts(QStringLiteral("DBGridListForRepPlan"))))
            EnsureViews();
    }
    // Without views there are no columns to take an order from, and the default orders are put
    // back. They must be set explicitly because the statements may still hold a sort from before.
    const QString plans = ViewsBuilt() ? BuildOrderByList(DBGridRepairPlan->Columns()) : QString();
    ReplaceOrderBy(QueryRepairPlan, plans.isEmpty() ? DefaultPlanOrder : plans);
    const QString bridges = ViewsBuilt() ? BuildOrderByList(DBGridListForRepPlan->Columns()) : QString();
    ReplaceOrderBy(QueryList, bridges.isEmpty() ? OrderByOnItsLines(PlanBridgeListSql()).constLast() : bridges);
    // Whatever the two queries hold may come from the database that was open before, so both count
    // as stale.
    m_planListChanged = true;
    m_bridgeListChanged = true;
    TblRepPlan->Open();
    // Views not made yet take the rest when made.
    if (ViewsBuilt()) {
        BindPlanEditor();
        TblRPlanPrt->Open();
    }
    // Comes last, after the sort lines are settled: it rebuilds the WHERE line, reopens the plans
    // only if the query was open, and otherwise leaves them to the next view by the stale flag.
    ApplyFilter(false);
}

void TFormRepairPlan::BindPlanEditor()
{
    // The empty table name shows that the titles are not set yet, so a second call, after another
    // database is opened, only attaches the data source again.
    if (m_titles.TableName().isEmpty()) {
        m_titles.SetTableName(QStringLiteral("RepPlan"));
        DBInpRepairPlan->SetInpTitles(&m_titles);
    }
    DBInpRepairPlan->SetDataSource(SourceRepPlan);
}

bool TFormRepairPlan::OnPlanLevel() const
{
    return GetViewKind() == lcRepairPlan;
}

bool TFormRepairPlan::OnBridgePage() const
{
    // False as long as the pages are not built, which lets UpdateActions call this at any time.
    return PageRepairPlan && PageRepairPlan->currentWidget() == TabBridges;
}

void TFormRepairPlan::ActivateView(quint8 viewKind)
{
    // PageChanged and the editor commands below use the widgets without a null test, so the views
    // are made first.
    EnsureViews();
    TFormAnyObj::ActivateView(viewKind);
    // Also called when the tab did not change, since the tool panels, the form menu and the edit
    // menu have to be filled for the level just entered.
    if (viewKind == lcRepairPlan)
        PageChanged();
    RestoreEditMenu();
    if (viewKind == lcRepairPlans) {
        UpdateNavigationActions(SourceRepairPlan);
        SetBrowserPopupMenu(PopupRepairPlan);
        CopyPopupItems(PopupRepairPlan, GetObjectMenu(), 0);
    } else if (viewKind == lcRepairPlan) {
        SetBrowserPopupMenu(PopupPlanPage);
        CopyPopupItems(PopupPlanPage, GetObjectMenu(), 0);
        if (QMenu *form = GetFormMenu()) {
            form->setEnabled(true);
            form->menuAction()->setEnabled(true);
            form->menuAction()->setProperty("HelpContext", 1021);
        }
    }
    UpdateActions();
}

void TFormRepairPlan::PrepareEditMenu()
{
    TFormAnyObj::PrepareEditMenu();
    // The actions are brought up to date before their states are copied into the object menu.
    UpdateActions();
    if (GetViewKind() == lcRepairPlans) {
        SyncPopupItems(PopupRepairPlan, GetObjectMenu(), 0);
    } else if (OnPlanLevel()) {
        SyncPopupItems(PopupPlanPage, GetObjectMenu(), 0);
        if (!OnBridgePage())
            UpdateFieldToolItem(DBInpRepairPlan, ActFieldEdit);
    }
}

void TFormRepairPlan::RestoreEditMenu()
{
    TFormAnyObj::RestoreEditMenu();
    if (OnPlanLevel() && !OnBridgePage()) {
        // While the edit menu is open, UpdateFieldToolItem governs this action by the current
        // field; afterwards it is enabled again so that F4 is heard.
        ActFieldEdit->setEnabled(true);
        BtnPopupFormEdit->setDown(false);
    }
}

void TFormRepairPlan::FillEditMenu(bool bridges)
{
    QMenu *edit = GetEditMenu();
    if (!edit || !Browser())
        return;
    // The menu is emptied first, because the copied items would otherwise pile up with each change
    // of page.
    ClearMenuItems(edit, 0);
    if (bridges) {
        CopyPopupItems(Browser()->PopupAnyListBridgeEdit(), edit, 0);
        edit->menuAction()->setStatusTip(QStringLiteral("Команды перемещения мостов"));
    } else {
        CopyPopupItems(GetEditorPopup(), edit, 0);
    }
    edit->setEnabled(true);
    edit->menuAction()->setEnabled(true);
    edit->menuAction()->setProperty("HelpContext", bridges ? 1014 : 1012);
}

void TFormRepairPlan::PageChanged()
{
    const bool bridges = OnBridgePage();
    PanelTabPlan->setVisible(!bridges && OnPlanLevel());
    PanelTabBridges->setVisible(bridges && OnPlanLevel());
    (bridges ? PanelTabBridges : PanelTabPlan)->raise();
    // The tab can change while another level is shown, for instance when BeginNewPlan or
    // RestorePlanPosition prepares the page in advance. The menus then belong to that other level
    // and are left alone.
    if (!OnPlanLevel())
        return;
    if (QMenu *form = GetFormMenu()) {
        ClearMenuItems(form, 0);
        CopyPopupItems(bridges ? PopupTabBridges : PopupTabPlan, form, 0);
        form->setEnabled(true);
        form->menuAction()->setEnabled(true);
        form->menuAction()->setProperty("HelpContext", 1021);
    }
    FillEditMenu(bridges);
    // The bridge list is read only once its page is visible, and only when it was marked as
    // changed.
    if (bridges)
        RefreshBridgeListIfChanged();
    UpdateActions();
}

void TFormRepairPlan::ReopenLevelQuery()
{
    // On the folder of plans the number of tree nodes is compared as well, which catches a tree
    // that no longer agrees with the query.
    if (GetViewKind() == lcRepairPlans)
        RefreshPlansIfChanged(true);
    else if (GetViewKind() == lcRepairPlan)
        RefreshBridgeListIfChanged();
}

void TFormRepairPlan::RefreshTreeNode()
{
    if (GetViewKind() == lcRepairPlans) {
        RefreshPlans(true, -1);
    } else if (GetViewKind() == lcRepairPlan) {
        // Refreshed only while browsing, so that an explicit refresh does not touch a record being
        // typed.
        if (TblRepPlan->State() == dsBrowse)
            TblRepPlan->Refresh();
        RefreshBridgeList(-1);
    }
}

void TFormRepairPlan::CommitChanges()
{
    if (OnPlanLevel() && (TblRepPlan->State() == dsEdit || TblRepPlan->State() == dsInsert)) {
        // PostData first carries the text still open in the editor's line into its field. It may
        // already post the record, so the state is read again before Post.
        DBInpRepairPlan->PostData();
        if (TblRepPlan->State() == dsEdit || TblRepPlan->State() == dsInsert)
            TblRepPlan->Post();
    }
}

void TFormRepairPlan::CancelChanges()
{
    // Cancel runs PlanBeforeCancel, where the user may refuse; the record then stays in its
    // editing state.
    if (OnPlanLevel() && (TblRepPlan->State() == dsEdit || TblRepPlan->State() == dsInsert))
        TblRepPlan->Cancel();
}

bool TFormRepairPlan::HasPendingChanges()
{
    return TblRepPlan->Active() && (TblRepPlan->State() == dsEdit || TblRepPlan->State() == dsInsert);
}

TInpListBox *TFormRepairPlan::GetActiveEditor()
{
    return OnPlanLevel() && !OnBridgePage() ? DBInpRepairPlan : nullptr;
}

bool TFormRepairPlan::IsBridgeListView()
{
    return OnPlanLevel() && OnBridgePage();
}

bool TFormRepairPlan::CanClipboardOp(int operation)
{
    if (!IsBridgeListView())
        return false;
    if (operation == coCut || operation == coCopy)
        return DBGridListForRepPlan->MarkedCount() > 0;
    // Cut and copy depend on marked rows, while paste depends only on the clipboard holding
    // bridges, so pasting works into an empty list too.
    if (operation == coPaste)
        return ClipboardBridge()->GetBridges().has_value();
    return false;
}

void TFormRepairPlan::GetBridgeSource(qint32 &a, qint32 &b)
{
    // The plan's list is looked up by the kind of its owner and the plan's number. Without the
    // bridge services the list number remains -1.
    int kind = PlanListKind;
    qint32 id = CurrentPlanNo();
    QString name;
    qint32 listNo = -1;
    if (IBridgeServices *bridgeForm = BridgeServices())
        bridgeForm->LocateBridgeList(kind, id, name, listNo);
    a = listNo;
    b = -1;
}

void TFormRepairPlan::PasteBridges()
{
    if (!IsBridgeListView())
        return;
    IBridgeServices *bridgeForm = BridgeServices();
    if (!bridgeForm)
        Abort();
    int kind = PlanListKind;
    qint32 id = CurrentPlanNo();
    QString name;
    qint32 listNo = -1;
    bridgeForm->LocateBridgeList(kind, id, name, listNo);
    bridgeForm->PasteBridgesToList(listNo, QueryList);
    // The plans show the number and total length of their bridges, so the list of plans goes stale
    // together with this one.
    m_planListChanged = true;
    RefreshBridgeList(-1);
}

TDBGridEh *TFormRepairPlan::GetBridgeGrid()
{
    return IsBridgeListView() ? DBGridListForRepPlan : nullptr;
}

void TFormRepairPlan::GetAddToListTarget(int &kind, qint32 &id)
{
    if (IsBridgeListView()) {
        kind = PlanListKind;
        id = CurrentPlanNo();
        return;
    }
    TFormAnyObj::GetAddToListTarget(kind, id);
}

void TFormRepairPlan::HandleException(const std::exception &error)
{
    TFormAnyObj::HandleException(error);
    if (!TakenName(error))
        return;
    // The caught exception itself is changed, so code that shows it after this call displays the
    // plan's message instead of the database's. The cast to EDatabaseError cannot fail, because
    // TakenName has just made the same one.
    auto &message = const_cast<EDatabaseError &>(dynamic_cast<const EDatabaseError &>(error));
    message.SetMessage(QStringLiteral("Необходимо ввести уникальное название плана"));
    ShowPlanPage(QStringLiteral("RP_Name"));
}

void TFormRepairPlan::ApplySettings()
{
    TFormAnyObj::ApplySettings();
    SetupGrid(DBGridRepairPlan);
    SetupGrid(DBGridListForRepPlan);
    ApplyEditorSettings(DBInpRepairPlan);
    // After the build the filter already follows the settings.
    if (std::exchange(m_settingsForBuild, false))
        return;
    if (IsWorkingDatabaseOpen() && GetConfig() && GetConfig()->RepairPlanDateFilter() != 0)
        ApplyFilter(false);
}

void TFormRepairPlan::UpdateActions()
{
    TFormAnyObj::UpdateActions();
    // Runs from data events even before the widgets exist, so only data sets and actions are used
    // here.
    const bool plans = QueryRepairPlan->Active() && !QueryRepairPlan->IsEmpty();
    const bool bridges = QueryList->Active() && !QueryList->IsEmpty();
    const bool editing = TblRepPlan->Active() && (TblRepPlan->State() == dsEdit || TblRepPlan->State() == dsInsert);
    ActObjectDelete->setEnabled(plans && !ReadOnly());
    ActPlanHtml->setEnabled(plans);
    ActPlanExcel->setEnabled(plans);
    ActObjectPost->setEnabled(editing);
    ActObjectCancel->setEnabled(editing);
    ActBridgesDelete->setEnabled(bridges && !ReadOnly());
    ActEvaluate->setEnabled(bridges && !ReadOnly());
    ActSumUp->setEnabled(bridges && !ReadOnly());
    ActGotoWay->setEnabled(bridges);
    ActGotoList->setEnabled(bridges);
    ActPageHtml->setEnabled(bridges && IsBridgeListView());
    ActPageExcel->setEnabled(bridges && IsBridgeListView());
    // An empty list can take bridges, so only a plan number is asked for. A new plan has -1 until
    // it is saved, and the command stays disabled for it.
    ActBridgesAdd->setEnabled(!ReadOnly() && CurrentPlanNo() >= 0);
    ActPlanFilter->setChecked(!m_filterLine.isEmpty());
}

void TFormRepairPlan::UpdateCounter()
{
    // The plan query's data events can arrive before CreateWidgets has made the label.
    if (!DBTextNums)
        return;
    const bool open = QueryRepairPlan->Active() && !QueryRepairPlan->IsEmpty();
    DBTextNums->setText(open ? QueryRepairPlan->FieldByName(QStringLiteral("RecNoAndCount"))->AsString() : QString());
}

void TFormRepairPlan::Print()
{
    TFormAnyObj::Print();
    if (GetViewKind() == lcRepairPlans) {
        PrintPlans(GetConfig() && GetConfig()->CurrentPrintKind() != 0);
    } else if (IsBridgeListView()) {
        PrintBridges(GetConfig() && GetConfig()->CurrentPrintKind() != 0);
    }
}

void TFormRepairPlan::PrintBridges(bool excel)
{
    // The page "План" prints nothing.
    if (!IsBridgeListView())
        return;
    const QString caption = QStringLiteral("Список мостов к плану ремонта \"") + PlanName(CurrentPlanNo()) + u'"';
    if (excel)
        PrintGridToExcel(DBGridListForRepPlan, caption);
    else
        PrintGridToHtml(DBGridListForRepPlan, caption, 51);
}

void TFormRepairPlan::PrintPlans(bool excel)
{
    EnsureViews();
    const QString caption = GetConfig() ? GetConfig()->RepairPlanList() : QStringLiteral("Планы ремонта");
    if (excel)
        PrintGridToExcel(DBGridRepairPlan, caption);
    else
        PrintGridToHtml(DBGridRepairPlan, caption, 50);
}

// ---- IRepairPlanLevelForm ----

void TFormRepairPlan::RefreshPlansIfChanged(bool checkCount)
{
    if (!IsWorkingDatabaseOpen())
        return;
    // The query is not stale in this branch; the question is whether the tree still matches it.
    // With three child nodes and four records the node and the query are both read again, and with
    // equal numbers nothing happens.
    if (checkCount && !m_planListChanged) {
        TMyTreeView *tree = GetTreeView();
        QTreeWidgetItem *node = tree ? tree->Selected() : nullptr;
        if (!node)
            return;
        // A single child that is no object only stands in for contents not loaded yet, so it must
        // not be counted as a plan.
        const bool placeholder = node->childCount() == 1 && !IsObjectNode(node->child(0));
        if (!placeholder && QueryRepairPlan->Active() && node->childCount() != QueryRepairPlan->RecordCount())
            RefreshPlans(true, -1);
        return;
    }
    if (m_planListChanged || !QueryRepairPlan->Active())
        RefreshPlans(false, -1);
}

void TFormRepairPlan::RefreshPlans(bool refreshNode, qint32 planNo)
{
    // Passing the tree rebuilds the node along with the query; null leaves the tree untouched.
    ReopenQueryAndLocate(refreshNode ? GetTreeView() : nullptr, QueryRepairPlan, planNo, QStringLiteral("RP_No"));
    if (DBGridRepairPlan)
        DBGridRepairPlan->ClearMarks();
    m_planListChanged = false;
    UpdateActions();
}

bool TFormRepairPlan::PlanExists(qint32 planNo)
{
    return !WorkDb()->SelectValue(QStringLiteral("SELECT 1 FROM RepPlan WHERE RP_No = ?"), {planNo}).isNull();
}

QString TFormRepairPlan::PlanName(qint32 planNo)
{
    if (planNo < 0 || !IsWorkingDatabaseOpen())
        return {};
    // The open record is asked first, so a name being typed is used before it is saved. Other
    // plans are looked up in the database, and a missing plan gives an empty name.
    if (TblRepPlan->Active() && KeyOf(TblRepPlan, QStringLiteral("RP_No")) == planNo)
        return TblRepPlan->FieldByName(QStringLiteral("RP_Name"))->AsString();
    const QVariant name =
        WorkDb()->SelectValue(QStringLiteral("SELECT RP_Name FROM RepPlan WHERE RP_No = ?"), {planNo});
    return name.isNull() ? QString() : name.toString();
}

bool TFormRepairPlan::PlanInserting()
{
    return TblRepPlan->Active() && TblRepPlan->State() == dsInsert;
}

void TFormRepairPlan::ShowPlanBridges(qint32 planNo)
{
    if (!TblRepPlan->Active())
        TblRepPlan->Open();
    // The table is put on the plan before the list is opened, so that the editor and the bridge
    // list show the same plan.
    if (KeyOf(TblRepPlan, QStringLiteral("RP_No")) != planNo)
        TblRepPlan->Locate(QStringLiteral("RP_No"), planNo);
    // The list is left open when it already holds this plan and nothing marked it as changed; this
    // keeps its position and marks. Bound() is tested because before the first plan the parameter
    // has no value to compare.
    TQuery::TParam *param = QueryList->ParamByName(QStringLiteral("RepPlan"));
    if (QueryList->Active() && param->Bound() && param->Value().toInt() == planNo && !m_bridgeListChanged)
        return;
    QueryList->Close();
    param->SetValue(planNo);
    QueryList->Open();
    if (DBGridListForRepPlan)
        DBGridListForRepPlan->ClearMarks();
    m_bridgeListChanged = false;
}

void TFormRepairPlan::BeginNewPlan()
{
    // The new plan is typed on the page "План" before its level shows it.
    EnsureViews();
    // The page is switched before the bridge tab is hidden below. PageChanged is called directly
    // because the menus and panels must be right whatever level is current.
    if (PageRepairPlan->currentWidget() != TabPlan) {
        PageRepairPlan->setCurrentWidget(TabPlan);
        PageChanged();
    }
    if (!TblRepPlan->Active())
        TblRepPlan->Open();
    TblRepPlan->Insert();
    // The previous plan's bridges must not stay visible under the new one. The tab returns through
    // UpdateBridgeListTab once the plan is saved or its creation cancelled.
    QueryList->Close();
    PageRepairPlan->setTabVisible(1, false);
    DBInpRepairPlan->GoToField(TblRepPlan->FieldByName(QStringLiteral("RP_Name")));
}

void TFormRepairPlan::UpdateBridgeListTab()
{
    if (PageRepairPlan)
        PageRepairPlan->setTabVisible(1, !PlanInserting());
}

void TFormRepairPlan::SavePlanPosition(qint32 &page, qint32 &row, qint32 &column)
{
    EnsureViews();
    // The meaning of the row depends on the page: on page 1 it is a bridge number, which still
    // finds its row after another sort, and on page 0 it is a line of the editor.
    // RestorePlanPosition reads the three values by the same rule.
    page = OnBridgePage() ? 1 : 0;
    if (page == 1) {
        row = CurrentBridge();
        column = DBGridListForRepPlan->SelectedIndex();
    } else {
        row = DBInpRepairPlan->CurrentLine();
        column = 0;
    }
}

void TFormRepairPlan::RestorePlanPosition(qint32 page, qint32 row, qint32 column)
{
    // A restored position may come before its level's view is shown.
    EnsureViews();
    PageRepairPlan->setCurrentWidget(page == 1 ? TabBridges : TabPlan);
    if (page == 1) {
        // The bridge can be found only in an open list; otherwise the row is ignored and just the
        // column is restored.
        if (QueryList->Active() && row >= 0)
            QueryList->Locate(QStringLiteral("Bridge"), row);
        DBGridListForRepPlan->SetSelectedIndex(column);
    } else if (row >= 0) {
        DBInpRepairPlan->SelectLine(row);
    }
    PageChanged();
}

// ---- The bridge list ----

qint32 TFormRepairPlan::CurrentPlanNo() const
{
    // The open level decides while there is one, and it gives -1 for a plan not yet saved.
    // PlanAfterPost depends on this to recognise a created plan.
    if (TPass__RepairPlan_Calculation *level = CurrentPlanLevel())
        return level->Id();
    // The cast gives both branches one pointer type, as the table and the query are different
    // classes.
    return KeyOf(OnPlanLevel() ? static_cast<TDataSet *>(TblRepPlan) : QueryRepairPlan, QStringLiteral("RP_No"));
}

qint32 TFormRepairPlan::CurrentBridge() const
{
    return KeyOf(QueryList, QStringLiteral("Bridge"));
}

TPass__RepairPlan_Calculation *TFormRepairPlan::CurrentPlanLevel() const
{
    if (!OnPlanLevel() || !Browser())
        return nullptr;
    // A level of some other kind gives null, so callers need only this one test.
    return qobject_cast<TPass__RepairPlan_Calculation *>(Browser()->GetCurrentLevel());
}

void TFormRepairPlan::RefreshBridgeList(qint32 bridge)
{
    // The parameter is unbound until ShowPlanBridges has shown a first plan, and there is nothing
    // to reread before that.
    if (!QueryList->ParamByName(QStringLiteral("RepPlan"))->Bound())
        return;
    // -1 asks to keep the current bridge. Its number must be taken before Close, since
    // CurrentBridge gives -1 for a closed query. With an empty list it is also -1, and no row is
    // looked for.
    const qint32 at = bridge == -1 ? CurrentBridge() : bridge;
    QueryList->Close();
    QueryList->Open();
    if (at >= 0)
        QueryList->Locate(QStringLiteral("Bridge"), at);
    if (DBGridListForRepPlan)
        DBGridListForRepPlan->ClearMarks();
    m_bridgeListChanged = false;
    UpdateActions();
}

void TFormRepairPlan::RefreshBridgeListIfChanged()
{
    if (m_bridgeListChanged)
        RefreshBridgeList(-1);
}

void TFormRepairPlan::ShowPlanPage(const QString &fieldName)
{
    if (!OnPlanLevel())
        return;
    // Changing the tab emits currentChanged only when another page was current, so PageChanged is
    // called explicitly on the next line. The field can be selected only in an open table.
    PageRepairPlan->setCurrentWidget(TabPlan);
    PageChanged();
    if (TblRepPlan->Active())
        DBInpRepairPlan->GoToField(TblRepPlan->FieldByName(fieldName));
    DBInpRepairPlan->setFocus();
}

// ---- The plan record ----

void TFormRepairPlan::CreatePlanClick()
{
    if (ShowMessageBox(QStringLiteral("Создать новый план ремонта?"), PlanCaption,
                       MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    // No record is inserted here: the navigator is asked for a new object, and without a browser
    // or navigator the command does nothing.
    auto *browser = dynamic_cast<ILevelBrowser *>(Browser());
    if (browser && browser->Navigator())
        browser->Navigator()->GoNewObject();
}

void TFormRepairPlan::PlanBeforePost()
{
    // Posts made while PlanAfterPost is at work neither ask the user nor stamp the date again.
    if (m_inAfterPost)
        return;
    TField *name = TblRepPlan->FieldByName(QStringLiteral("RP_Name"));
    // A name of blanks is replaced by a fixed one. A second plan left unnamed gets the same text
    // and is then turned down as a taken name, which HandleException explains to the user.
    if (name->AsString().trimmed().isEmpty())
        name->SetAsString(QStringLiteral("План ремонта без имени"));
    // Any answer but Yes aborts the post and leaves the record in editing with its changes. With
    // automatic posting the question is left out.
    if (!AutoPostOn()
        && ShowMessageBox(QStringLiteral("Сохранить сделанные в форме изменения?"),
                          QStringLiteral("Сохранение изменений"), MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1)
               != IDYES)
        Abort();
    // Stamped after the question, so a refused post does not alter the date.
    StampEditDate(TblRepPlan);
}

void TFormRepairPlan::PlanWritten(qint32 planNo, bool inserted)
{
    const QString name = TblRepPlan->FieldByName(QStringLiteral("RP_Name"))->AsString();
    IBridgeServices *bridgeForm = BridgeServices();
    // Creating a plan needs the bridge services for its list, and their absence aborts it; for an
    // existing plan their absence only skips the renaming.
    if (inserted) {
        // A plan is never left without its list: a failed list takes the plan back.
        if (!bridgeForm || !bridgeForm->CreateOwnedList(planNo, PlanListKind, PlanListName(name)))
            Abort();
        return;
    }
    // The stored results belong to the old year, so a change of year discards them through
    // ResetPlanProtocol. Two empty years count as unchanged.
    if (!SameYear(TblRepPlan->FieldByName(QStringLiteral("RP_EvalYear"))->Value(), m_editYear)) {
        // Another copy evaluating the plan holds its protocol: the new year waits for the end of that run.
        TDatabase *db = WorkDb();
        // The lock is taken only when it is not held already, and the guard releases only what was
        // taken here. A lock held by an outer operation thus survives this post.
        const bool held = db->TableLocked(TblRPlanPrt->TableName());
        if (!held)
            db->LockTable(TblRPlanPrt->TableName());
        const auto release = qScopeGuard([this, db, held] {
            if (!held)
                db->UnlockTable(TblRPlanPrt->TableName());
        });
        ResetPlanProtocol(db, planNo);
    }
    if (name != m_editName && bridgeForm && !bridgeForm->RenameOwnedList(planNo, PlanListKind, PlanListName(name)))
        Abort();
}

void TFormRepairPlan::PlanAfterPost()
{
    if (m_inAfterPost)
        return;
    // Set until the method returns: refreshing lists and leaving the level may post or edit again,
    // and the table's handlers then skip their questions and their bookkeeping.
    const QScopedValueRollback guard(m_inAfterPost, true);
    const qint32 planNo = KeyOf(TblRepPlan, QStringLiteral("RP_No"));
    const QString name = TblRepPlan->FieldByName(QStringLiteral("RP_Name"))->AsString();
    // Must be worked out before m_editYear takes the new value further down. For a created plan
    // the remembered year may be left from an earlier edit, so the result is used only when the
    // plan was not just created.
    const bool yearChanged = !SameYear(TblRepPlan->FieldByName(QStringLiteral("RP_EvalYear"))->Value(), m_editYear);
    m_planListChanged = true;
    TPass__RepairPlan_Calculation *level = CurrentPlanLevel();
    // A level still carrying -1 is the one opened for a new plan; the record now has its real
    // number.
    const bool created = level && level->Id() == -1;
    if (level) {
        if (created) {
            // The level gets the number before anything else, because CurrentPlanNo reads it from
            // there.
            level->SetPlanNo(planNo);
            ShowPlanBridges(planNo);
        } else if (yearChanged) {
            m_bridgeListChanged = true;
            // Disabled controls mean that an evaluation is just starting and has read its marks.
            // The list is then only flagged, and it is reread when that run ends or is refused.
            if (!QueryList->ControlsDisabled())
                RefreshBridgeList(-1);
        }
        if (QTreeWidgetItem *node = level->Node())
            node->setText(0, LineBreaksToBlanks(name));
        RefreshPlans(false, planNo);
        // The list was just reopened and should stand on this plan. Another key means the date
        // filter leaves the plan out, for example when a plan with a date is saved while the
        // filter shows only plans without one.
        if (KeyOf(QueryRepairPlan, QStringLiteral("RP_No")) != planNo) {
            const QString question =
                (created ? QStringLiteral("Созда") : QStringLiteral("Измене"))
                + QStringLiteral("нный план ремонта не удовлетворяет текущим условиям фильтрации.\nЧтобы продолжить "
                                 "редактирование, необходимо убрать фильтр.\n\nУбрать фильтрацию сейчас?");
            if (ShowMessageBox(question, created ? PlanCaption : QStringLiteral("Изменение плана ремонта"),
                               MB_YESNO | MB_ICONQUESTION)
                == IDYES) {
                // The setting is cleared before ApplyFilter, which takes the filter from the
                // settings and rebuilds the statement without a WHERE line.
                if (GetConfig())
                    GetConfig()->SetRepairPlanDateFilter(0);
                ApplyFilter(false);
            } else {
                // The level is left before its node is deleted, since the node must not vanish
                // under the current level. The method ends here because the level is no longer the
                // one on screen.
                PrevLevel();
                DeleteRepairPlanNode(GetTreeView(), planNo);
                return;
            }
        }
    }
    // The saved values become the new basis for comparison, so a further post does not rename the
    // list or reset the protocol again.
    m_editName = name;
    m_editYear = TblRepPlan->FieldByName(QStringLiteral("RP_EvalYear"))->Value();
    if (auto *browser = dynamic_cast<ILevelBrowser *>(Browser()))
        TLevels::RefreshTitles(browser->Navigator());
    UpdateBridgeListTab();
    UpdateActions();
}

void TFormRepairPlan::PlanBeforeCancel()
{
    if (m_inAfterPost)
        return;
    // Giving up a new plan asks regardless of the settings, as the whole record would go; undoing
    // an edit asks only when that confirmation is switched on. Abort stops the cancel and keeps
    // the record as typed.
    if (TblRepPlan->State() == dsInsert) {
        if (ShowMessageBox(QStringLiteral("Отменить создание плана ремонта?"), QStringLiteral("Отмена создания плана"),
                           MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
            != IDYES)
            Abort();
        return;
    }
    if (ConfirmCancelOn()
        && ShowMessageBox(QStringLiteral("Вернуть старое содержание текущей формы?"),
                          QStringLiteral("Отмена изменений"), MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
               != IDYES)
        Abort();
}

void TFormRepairPlan::PlanAfterCancel()
{
    TPass__RepairPlan_Calculation *level = CurrentPlanLevel();
    if (level && level->Id() == -1) {
        // The cancelled plan's node goes; its folder becomes current.
        QPointer<TPass__RepairPlan_Calculation> gone(level);
        // Leaving the level may already destroy it. The guarded pointer is then null and the node
        // is not deleted a second time.
        PrevLevel();
        if (gone)
            delete gone->Node();
    }
    UpdateBridgeListTab();
    UpdateActions();
}

// ---- Filter ----

void TFormRepairPlan::FilterClick()
{
    // The calculations' date dialog, with the plans' captions and settings.
    const TVelmarodConfig *config = GetConfig();
    // The old settings are copied first, because the dialog changes the configuration itself and
    // the comparison afterwards needs both states.
    const int filter = config ? config->RepairPlanDateFilter() : 0;
    const TDateTime from = config ? config->RepairPlanDateFrom() : 0;
    const TDateTime to = config ? config->RepairPlanDateTo() : 0;
    TFormPassLoadFilter dialog(this);
    dialog.SetObjectKind(2);
    // The query is rebuilt only when the dialog was accepted and something differs. The two dates
    // count only for kind 2; changing them while another kind is chosen has no effect on the list.
    if (ExecModal(&dialog) == mrOk
        && !(config && config->RepairPlanDateFilter() == filter
             && (filter != 2 || (config->RepairPlanDateFrom() == from && config->RepairPlanDateTo() == to))))
        ApplyFilter(true);
    // Also needed after a cancelled dialog: clicking a checkable action flips its mark, and
    // UpdateActions sets it back by the filter line in force.
    UpdateActions();
}

void TFormRepairPlan::ApplyFilter(bool)
{
    const TVelmarodConfig *config = GetConfig();
    const int kind = config ? config->RepairPlanDateFilter() : 0;
    QString line;
    if (kind == 1)
        line = QStringLiteral("WHERE RP_Date IS NULL");
    else if (kind == 2)
        line = QStringLiteral("WHERE RP_Date BETWEEN :DateFrom AND :DateTo");
    // Both are read before Close, after which the query no longer has a current record.
    const bool wasOpen = QueryRepairPlan->Active();
    const qint32 current = KeyOf(QueryRepairPlan, QStringLiteral("RP_No"));
    QueryRepairPlan->Close();
    QStringList sql = QueryRepairPlan->SQL();
    // m_filterLine tells whether index 2 of the statement now holds a filter or already GROUP BY.
    // The old line is removed before the new one goes in; otherwise part of the statement would be
    // lost or two WHERE lines would stand in it.
    const bool hadFilter = !m_filterLine.isEmpty();
    if (hadFilter)
        sql.removeAt(2);
    if (!line.isEmpty())
        sql.insert(2, line);
    QueryRepairPlan->SetSQL(sql);
    m_filterLine = line;
    // These parameters exist only in the range statement, so they are bound after SetSQL. Dates as
    // year-month-day texts compare in calendar order, which BETWEEN relies on.
    if (kind == 2 && config) {
        // Dates bound as ISO text, whatever the locale.
        QueryRepairPlan->ParamByName(QStringLiteral("DateFrom"))
            ->SetValue(DateTimeToQDateTime(config->RepairPlanDateFrom()).date().toString(Qt::ISODate));
        QueryRepairPlan->ParamByName(QStringLiteral("DateTo"))
            ->SetValue(DateTimeToQDateTime(config->RepairPlanDateTo()).date().toString(Qt::ISODate));
    }
    // The plans' lists follow a filter that is or was set; without one they are left as they are.
    IBridgeServices *bridgeForm = BridgeServices();
    // hadFilter covers the step back to no filter: the kind is 0 by then, but the owned lists
    // still have to be told to drop the old one.
    if (bridgeForm && (kind != 0 || hadFilter)) {
        const auto filter = kind == 1   ? IBridgeServices::TOwnedListFilter::NoDate
                            : kind == 2 ? IBridgeServices::TOwnedListFilter::Range
                                        : IBridgeServices::TOwnedListFilter::None;
        bridgeForm->SetOwnedListFilter(PlanListKind, filter,
                                       config ? DateTimeToQDateTime(config->RepairPlanDateFrom()).date() : QDate(),
                                       config ? DateTimeToQDateTime(config->RepairPlanDateTo()).date() : QDate());
    }
    // A closed query is not opened just for the filter. The tree node is rebuilt only while the
    // folder of plans is the current level.
    if (wasOpen)
        RefreshPlans(GetViewKind() == lcRepairPlans, current);
    else
        m_planListChanged = true;
}

// ---- Deleting plans ----

void TFormRepairPlan::DeletePlansClick()
{
    EnsureViews();
    const int count = RequireMarkedRows(DBGridRepairPlan, 4);
    if (ShowMessageBox(
            QStringLiteral("Внимание! Восстановить данные будет невозможно.\r\rУдалить ")
                + Format(QStringLiteral("из базы данных %d %s?"), {count, PluralNoun(QStringLiteral("план"), count)}),
            QStringLiteral("Удаление расчетов"), MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2)
        != IDYES)
        return;
    // The numbers are collected before the deletion, since the tree nodes are removed by them
    // after the rows are gone.
    const QList<qint32> plans = GetMarkedIds(DBGridRepairPlan);
    {
        TWaitCursor wait;
        DeletePlans(WorkDb(), plans);
    }
    // Both tables may still show rows that were just deleted, so those that are open are read
    // again.
    for (TDataSet *table : {static_cast<TDataSet *>(TblRepPlan), static_cast<TDataSet *>(TblRPlanPrt)})
        if (table->Active())
            table->Refresh();
    TMyTreeView *tree = GetTreeView();
    for (qint32 plan : plans)
        DeleteRepairPlanNode(tree, plan);
    if (IBridgeServices *bridgeForm = BridgeServices())
        bridgeForm->BridgeListChanged(-1, false, GetViewKind());
    // No tree is passed, because its nodes were removed one by one above. The query has now been
    // reread, so the stale flag can be cleared below.
    ReopenQueryAtNeighbour(nullptr, QueryRepairPlan);
    DBGridRepairPlan->ClearMarks();
    m_planListChanged = false;
    UpdateWindow();
}

// ---- Bridge list commands ----

void TFormRepairPlan::AddBridgesClick()
{
    if (!Browser())
        return;
    Browser()->AddBridgesToList();
    m_planListChanged = true;
    RefreshBridgeList(-1);
}

void TFormRepairPlan::DeleteBridgesClick()
{
    EnsureViews();
    if (!OnPlanLevel())
        return;
    IBridgeServices *bridgeForm = BridgeServices();
    if (!bridgeForm || !Browser())
        Abort();
    // A false answer skips the rereading and so keeps the list's marks and position.
    if (!bridgeForm->DeleteMarkedBridges(DBGridListForRepPlan, PlanListKind, CurrentPlanNo()))
        return;
    m_planListChanged = true;
    RefreshBridgeList(-1);
}

void TFormRepairPlan::GotoListClick()
{
    IBridgeServices *bridgeForm = BridgeServices();
    if (!bridgeForm)
        return;
    // The bridge services work with list numbers, so the plan's own list is looked up first and
    // the current bridge is then shown in it.
    int kind = PlanListKind;
    qint32 id = CurrentPlanNo();
    QString name;
    qint32 listNo = -1;
    bridgeForm->LocateBridgeList(kind, id, name, listNo);
    bridgeForm->GotoListBridge(listNo, CurrentBridge());
}

void TFormRepairPlan::GotoWayClick()
{
    if (IBridgeServices *bridgeForm = BridgeServices())
        bridgeForm->GotoWayBridge(KeyOf(QueryList, QStringLiteral("Way_No")), CurrentBridge());
}

// ---- Sum-up ----

int TFormRepairPlan::MarkUnpaidBridges()
{
    EnsureViews();
    const double budget = TblRepPlan->FieldByName(QStringLiteral("RP_Money"))->AsFloat();
    // The rows come from the database, not from the grid, so their number is compared with the
    // list on screen. A difference stops the sum-up before any mark is changed.
    const QList<TSumUpRow> rows = ReadSumUpRows(WorkDb(), CurrentPlanNo());
    // Protocol rows that do not match the list give no sum-up.
    if (rows.size() != QueryList->RecordCount())
        Abort();
    const qint32 current = CurrentBridge();
    // The loop below moves the query from row to row; with the controls off the grid does not
    // follow. The guard returns to the former bridge before the controls are switched on again.
    QueryList->DisableControls();
    const auto restore = qScopeGuard([this, current] {
        if (current >= 0)
            QueryList->Locate(QStringLiteral("Bridge"), current);
        QueryList->EnableControls();
    });
    // Earlier marks are dropped, so the number returned counts only bridges chosen by the sum-up.
    DBGridListForRepPlan->ClearMarks();
    const QList<qint32> marked = SumUpMarkedBridges(rows, budget);
    // SetCurrentRowMarked acts on the current row, so a bridge is marked only after Locate has
    // found it.
    for (qint32 bridge : marked)
        if (QueryList->Locate(QStringLiteral("Bridge"), bridge))
            DBGridListForRepPlan->SetCurrentRowMarked(true);
    return DBGridListForRepPlan->MarkedCount();
}

void TFormRepairPlan::SumUpClick()
{
    EnsureViews();
    // The required sum is the total shown in the grid's footer, so it covers the bridges of the
    // list as displayed.
    const double required = GetFooterSum(DBGridListForRepPlan, QStringLiteral("RPP_Money"));
    TField *money = TblRepPlan->FieldByName(QStringLiteral("RP_Money"));
    // An empty budget is not taken as zero: the user is told which field to fill and led to it,
    // and the command is aborted.
    if (money->IsNull()) {
        ShowMessageBox(Format(QStringLiteral("Чтобы выполнить эту команду, необходимо заполнить поле \"%s\"."),
                              {QStringLiteral("Выделяемые средства, тыс.руб.")}),
                       QStringLiteral("Расчет не выполнен"), MB_OK | MB_ICONWARNING);
        ShowPlanPage(QStringLiteral("RP_Money"));
        Abort();
    }
    if (ShowMessageBox(Format(QStringLiteral("Выделяемые средства: %3.0f тыс.руб.\r\nТребуемые средства: %3.0f "
                                             "тыс.руб.\r\n\r\nПометить мосты для удаления из списка?"),
                              {money->AsFloat(), required}),
                       QStringLiteral("Подведение итога"), MB_YESNO | MB_ICONQUESTION)
        != IDYES)
        return;
    // Nothing is deleted here. The bridges are only marked, and removing them remains a separate
    // command of the user.
    const int marked = MarkUnpaidBridges();
    ShowMessageBox(marked > 0 ? Format(QStringLiteral("Выделено для удаления из списка %d сооружений."), {marked})
                              : QStringLiteral("Нет мостов для удаления из списка."),
                   QStringLiteral("Подведение итогов завершено"), MB_OK | MB_ICONINFORMATION);
}

// ---- The evaluation ----

void TFormRepairPlan::EvaluateClick()
{
    EnsureViews();
    RequireMarkedRows(DBGridListForRepPlan, 5);
    // The dialog keeps a pointer to this form and reads the marked bridges in its constructor, so
    // the marks are required on the line before.
    TFormEvalRepairPlan dialog(this, GetBrowser());
    ExecModal(&dialog);
    UpdateWindow();
}

int TFormRepairPlan::EvalYear() const
{
    // A closed table gives 0, which StartEvaluation hands to PlanningYearError like any other
    // year.
    return TblRepPlan->Active() ? TblRepPlan->FieldByName(QStringLiteral("RP_EvalYear"))->AsInteger() : 0;
}

QList<qint32> TFormRepairPlan::MarkedBridges() const
{
    return GetMarkedIds(DBGridListForRepPlan);
}

bool TFormRepairPlan::StartEvaluation(const QList<qint32> &bridges)
{
    // Nothing has been posted or locked at this point, so the refusal needs no cleaning up.
    if (bridges.isEmpty())
        return false;
    // The record is posted before the year is checked, so the run uses the saved year. The post
    // can ask the user and be aborted, which leaves this method by an exception; a changed year
    // also resets the protocol here, before the lock is taken.
    if (TblRepPlan->State() == dsEdit || TblRepPlan->State() == dsInsert)
        TblRepPlan->Post();
    const int current = CurrentYearLimits().CurrentYear;
    // A text means the year is refused; the user sees it and is taken to the field of the year.
    const QString error = PlanningYearError(EvalYear(), current);
    if (!error.isEmpty()) {
        ShowMessageBox(error, QStringLiteral("Расчет не выполнен"), MB_OK | MB_ICONWARNING);
        ShowPlanPage(QStringLiteral("RP_EvalYear"));
        return false;
    }
    // Another copy evaluating a plan holds the protocol: the refusal names this plan.
    if (TblRPlanPrt->Active())
        TblRPlanPrt->Refresh();
    else
        TblRPlanPrt->Open();
    // The lock is the last step, so the earlier refusals leave nothing locked. If it cannot be
    // had, the exception reaches the caller, which must not call EndEvaluation then.
    LockPlanProtocol(WorkDb(), {CurrentPlanNo()});
    return true;
}

void TFormRepairPlan::EndEvaluation(qint32 currentBridge)
{
    // Evaluated rows change the state shown for the plan, so the list of plans must be reread as
    // well.
    m_planListChanged = true;
    // Unlocked before the list is reopened, so that an error while rereading does not leave the
    // protocol held.
    UnlockTableQuietly(TblRPlanPrt);
    RefreshBridgeList(currentBridge);
}

TPlanRunCounters TFormRepairPlan::EvaluateBridges(const QList<qint32> &bridges, const TPlanStep &step)
{
    TModuleBridge *module = BridgeModule();
    // The wear source is passed on by reference and has to live until the evaluation returns, so
    // it is kept in a local variable.
    const std::unique_ptr<IPlanWear> wear = CreatePlanWear();
    // The year is read once for the whole run. Without the bridge module the price function gives
    // 0 for each price number. The step function is handed through unchanged, and its false is
    // what ends the run early.
    return EvaluatePlanList(
        WorkDb(), CurrentPlanNo(), bridges, EvalYear(), *wear,
        [module](const QVariant &priceNo) { return module ? module->GetBuildPrice(priceNo.toInt()) : 0.0; }, step);
}
