/*
 * Shows a reference of districts or of operating organisations on two levels: the records with
 * their bridge totals, and the bridges of one record. One class does both; the texts, column names
 * and level codes that differ come from a traits table, and the SQL is assembled from it. Queries
 * and menus are made in the constructor, the grids later in BuildViews, so the code in between has
 * to manage without grids. Opening or closing the database just marks both queries stale, and they
 * are read when their level needs them. Edits go through a separate table, after which the list is
 * read again and the tree node is brought in line.
 */
#include "passport/reference/form_reference.h"

#include "framework/controls/my_tree_view.h"
#include "framework/fields/fixed2_field.h"
#include "framework/forms/menu_utils.h"
#include "framework/grid_tools/grid_utils.h"
#include "framework/routines/data_utils.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "passport/bridge/bridge_services.h"
#include "passport/main/form_any_open.h"
#include "passport/navigator/bridge_list_sql.h"
#include "passport/navigator/levels_database.h"
#include "passport/navigator/record_nodes.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/open_tables.h"
#include "platform/grid/db_grid.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>

#include <functional>

namespace {

// The traits keep their texts as UTF-8 char pointers, Cyrillic captions among them, so each one
// passes through here before Qt gets it.
QString L(const char *text)
{
    return QString::fromUtf8(text);
}

// Gives -1 for a closed or empty data set and for a null key, so callers test one value instead of
// three states. Because a closed query answers -1, a key that must survive a reread has to be
// taken before Close.
qint32 KeyOf(const TDataSet *dataSet, const QString &field)
{
    if (!dataSet->Active() || dataSet->IsEmpty())
        return -1;
    const TField *key = dataSet->FieldByName(field);
    return key->IsNull() ? -1 : key->AsInteger();
}

// The SQL columns, the query fields and the grid columns of the bridges all take their set from
// this choice. They have to agree, or a grid column would name a field the query does not give.
TBridgeList BridgeListOf(const TReferenceTraits &t)
{
    return t.IsRegion ? blRegion : blOwner;
}

void Warn(const QString &text, const QString &caption)
{
    ShowMessageBox(text, caption, MB_OK | MB_ICONWARNING);
}

} // namespace

// clang-format off
const TReferenceTraits &TReferenceTraits::Regions()
{
    // The values are matched to the struct's members by position. Most neighbours are plain
    // strings, so two swapped entries would still compile and show up just as a wrong caption or a
    // wrong column name in the SQL.
    static const TReferenceTraits traits{
        lcRegions, lcRegion, "Region", "Reg_No", "Reg_Name", "Reg_Center", "Cm_Region", "Region",
        "Район", "Районный центр",
        "QueryBrdRegion", "QueryRegionBridges", "DBGridListRegion", "DBGridRegionBridges",
        "PopupDBGridRegion", "PopupDBGridRegionBridges",
        5018, 5019, 5061, "Вывод и скрытие районов, в которых нет мостов",
        "Просмотр района", "Редактирование района", "Создание нового района",
        "Для создания района необходимо снять фильтр.",
        "Удаление района", "Районы отсутствуют.", "Нельзя удалить район, который содержит мосты.",
        "текущий район?", "района", "%s район",
        "Печать списка районов", "Печать списка мостов текущего района",
        "Редактирование информации о выбранном районе", "Создание нового района",
        "Удаление из базы данных текущего района",
        "Переход на первый район", "Переход на предыдущий район", "Переход на следующий район",
        "Переход на последний район",
        10, 11, true};
    return traits;
}

const TReferenceTraits &TReferenceTraits::Owners()
{
    // Same order of members as in Regions. The bracket text is a bare "%s" here, so the
    // organisation's name appears alone, while a district gets the word "район" behind its name.
    static const TReferenceTraits traits{
        lcOwners, lcOwner, "Owner", "Own_No", "Own_Name", "Own_Address", "Cm_Owner", "Owner",
        "Организация", "Адрес",
        "QueryBrdOwner", "QueryOwnerBridges", "DBGridListOwner", "DBGridOwnerBridges",
        "PopupDBGridOwner", "PopupDBGridOwnerBridges",
        5020, 5021, 5062, "Вывод и скрытие эксплуатирующих организаций, в которых нет обслуживаемых мостов",
        "Просмотр эксплуатирующей организации", "Редактирование эксплуатирующей организации",
        "Создание новой эксплуатирующей организации",
        "Для создания эксплуатирующих организаций необходимо снять фильтр.",
        "Удаление эксплуатирующей организации", "Эксплуатирующие организации отсутствуют.",
        "Нельзя удалить эксплуатирующую организацию, которая содержит мосты.",
        "текущую эксплуатирующую организацию?", "эксплуатирующей организации", "%s",
        "Печать списка эксплуатирующих организаций", "Печать списка мостов текущей эксплуатирующей организации",
        "Редактирование информации о выбранной эксплуатирующей организации",
        "Создание новой эксплуатирующей организации",
        "Удаление из базы данных текущей эксплуатирующей организации",
        "Переход на первую эксплуатирующую организацию", "Переход на предыдущую эксплуатирующую организацию",
        "Переход на следующую эксплуатирующую организацию", "Переход на последнюю эксплуатирующую организацию",
        20, 21, false};
    return traits;
}
// clang-format on

QStringList ReferenceListSql(const TReferenceTraits &t, bool nonEmpty)
{
    // Only the traits' own column names go in.
    const QString key = L(t.KeyField);
    // The same column string serves SELECT and GROUP BY, so the plain columns and the grouping
    // cannot drift apart. For the districts it reads "Reg_No, Reg_Name, Reg_Center".
    const QString columns = key + QStringLiteral(", ") + L(t.NameField) + QStringLiteral(", ") + L(t.ExtraField);
    // The LEFT JOIN keeps records without bridges. COUNT(Cm_Bridge) skips the null of such a row
    // and gives 0, where COUNT(*) would give 1; SUM gives null. Records with a key of 0 or less
    // are left out of the list.
    QStringList sql{
        QStringLiteral("SELECT ") + columns
            + QStringLiteral(", COUNT(Cm_Bridge) Brd_Count, SUM(Cm_BridgeLength) SumLength"),
        QStringLiteral("FROM %1 LEFT JOIN Common ON (%2 = %3)").arg(L(t.Table), key, L(t.CommonField)),
        QStringLiteral("WHERE %1 > 0").arg(key),
        QStringLiteral("GROUP BY ") + columns,
    };
    // The condition is on a total, so it stands in HAVING behind the grouping; WHERE is applied
    // before anything has been counted.
    if (nonEmpty)
        sql << QStringLiteral("HAVING COUNT(Cm_Bridge) > 0");
    // The sort list is a text line of its own and has to stay the last one: ApplyFilter takes the
    // last line as the current order and puts it back into the new text.
    sql << QStringLiteral("ORDER BY") << L(t.NameField);
    return sql;
}

QStringList ReferenceBridgesSql(const TReferenceTraits &t)
{
    // For the districts the text ends in "WHERE C.Cm_Region = :Region", "ORDER BY", "Way_Name,
    // Cm_Kilometer". The district name is missing from that order because all the rows share one
    // district; the bridges of an organisation may lie in several, so there it leads. As in the
    // list, the sort columns are the last line.
    return {QStringLiteral("SELECT B.Brd_No, ") + BridgeListColumns(BridgeListOf(t)),
            QStringLiteral("FROM Bridge B JOIN Way W ON (B.Brd_WayNo = W.Way_No) "
                           "JOIN Common C ON (B.Brd_No = C.Cm_Bridge) ")
                + BridgeListJoins(),
            QStringLiteral("WHERE C.%1 = :%2").arg(L(t.CommonField), L(t.Param)), QStringLiteral("ORDER BY"),
            t.IsRegion ? QStringLiteral("Way_Name, Cm_Kilometer") : QStringLiteral("Reg_Name, Way_Name, Cm_Kilometer")};
}

// False means that no row went, either because a bridge names the record or because the record is
// no longer there. The caller tells the two apart with RecordExists. The key is passed twice, once
// for each question mark.
bool DeleteReferenceRecord(TDatabase *database, const TReferenceTraits &t, qint32 key)
{
    // Whether a bridge names the record is read by the delete itself: a bridge another copy of the program
    // gave it after the list was read keeps it.
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND NOT EXISTS (SELECT 1 FROM Common WHERE %3 = ?)")
                            .arg(L(t.Table), L(t.KeyField), L(t.CommonField));
    return database->ExecSQL(sql, {key, key}) > 0;
}

// ---- The form ----

TFormReference::TFormReference(IObjectBrowser *browser, const TReferenceTraits &traits)
    : TFormAnyObj(browser)
    , m_traits(traits)
{
    // The order matters: DeclareDataSets takes the pointers that CreateQueries sets, and the
    // closing call gives the actions and print items made by CreatePopups their first enabled
    // state.
    CreateQueries();
    CreatePopups();
    DeclareDataSets({QueryList, QueryBridges, TblRecord});
    SourceListDataChange();
}

// Runs after the constructor, possibly with the database already open. The tool panels reuse the
// actions of CreatePopups, and the counter is filled at the end because its label has just come
// into being.
void TFormReference::BuildViews()
{
    CreateGrids();
    CreateToolPanels();
    DeclareViews({DBGridList, DBGridBridges});
    RegisterGrid(DBGridList);
    RegisterGrid(DBGridBridges);
    // The queries were left in their design order while the grids were not there.
    if (m_databaseOpen)
        SortQueriesByGrids();
    UpdateCounter();
}

TFormReference::~TFormReference()
{
    // The grids go while the base still keeps their registration.
    delete DBGridList;
    delete DBGridBridges;
}

void TFormReference::CreateQueries()
{
    const TReferenceTraits &t = m_traits;
    QueryList = new TQuery(this);
    QueryList->setObjectName(L(t.ListQuery));
    QueryList->SetDatabaseName(MainDatabaseName());
    QueryList->SetSQL(ReferenceListSql(t, false));
    // Kept so that SortQueriesByGrids can return to this order when the grid has no sorted column.
    QueryList->setProperty("DesignOrder", L(t.NameField));
    // Hidden from the user but needed in the rows: CurrentRecord and each Locate in the list work
    // by this field.
    QueryList->AddField(std::make_unique<TIntegerField>(L(t.KeyField)))->SetVisible(false);
    QueryList->AddField(std::make_unique<TStringField>(L(t.NameField), 50))->SetDisplayLabel(L(t.NameLabel));
    QueryList->AddField(std::make_unique<TStringField>(L(t.ExtraField), 40))->SetDisplayLabel(L(t.ExtraLabel));
    QueryList->AddField(std::make_unique<TIntegerField>(QStringLiteral("Brd_Count")))
        ->SetDisplayLabel(QStringLiteral("Мосты|Кол-во"));
    QueryList->AddField(std::make_unique<TFixed2Field>(QStringLiteral("SumLength")))
        ->SetDisplayLabel(QStringLiteral("Мосты|Длина, м"));
    AddRecNoFields(QueryList);
    SourceList = new TDataSource(this);
    SourceList->SetDataSet(QueryList);
    // Every move in the list passes through this handler, which keeps the commands, the print
    // items and the record counter in step with the current row.
    SourceList->OnDataChange.Set(this, [this](TDataSource *, TField *) { SourceListDataChange(); });

    QueryBridges = new TQuery(this);
    QueryBridges->setObjectName(L(t.BridgeQuery));
    QueryBridges->SetDatabaseName(MainDatabaseName());
    QueryBridges->SetSQL(ReferenceBridgesSql(t));
    // The last line of the SQL is the sort list, so the design order is taken from the text itself
    // and differs between districts and organisations without a second copy of it.
    QueryBridges->setProperty("DesignOrder", std::as_const(*QueryBridges).SQL().constLast());
    AddBridgeListFields(QueryBridges, BridgeListOf(t), QStringLiteral("Brd_No"));
    AddRecNoFields(QueryBridges);
    SourceBridges = new TDataSource(this);
    SourceBridges->SetDataSet(QueryBridges);

    // The list is a grouped query over two tables, so single records are edited through this
    // table. It is ordered by the key, the field by which ActObjectEditExecute finds the record.
    TblRecord = new TTable(this);
    TblRecord->setObjectName(QStringLiteral("Tbl") + L(t.Table));
    TblRecord->SetDatabaseName(MainDatabaseName());
    TblRecord->SetTableName(L(t.Table));
    TblRecord->SetIndexFieldNames(L(t.KeyField));
}

void TFormReference::CreateGrids()
{
    const TReferenceTraits &t = m_traits;
    // The field names given to AddColumn are those declared in CreateQueries. The footer sums the
    // bridge counts and lengths of the listed records, so with the filter on the totals cover the
    // filtered list.
    DBGridList = new TDBGridEh(this);
    DBGridList->setObjectName(L(t.ListGrid));
    DBGridList->setProperty("HelpContext", t.ListHelp);
    DBGridList->SetReadOnly(true);
    DBGridList->SetRowSelect(true);
    DBGridList->SetFooterRowCount(1);
    DBGridList->SetDataSource(SourceList);
    // No designed widths: each column takes its title's and its texts' width, names and addresses whole.
    DBGridList->AddColumn(QStringLiteral("RecNo"), QStringLiteral("№ п/п"));
    DBGridList->AddColumn(L(t.NameField), L(t.NameLabel));
    DBGridList->AddColumn(L(t.ExtraField), L(t.ExtraLabel));
    TColumnEh *count = DBGridList->AddColumn(QStringLiteral("Brd_Count"), QStringLiteral("Мосты|Кол-во"));
    count->Alignment = taRightJustify;
    count->Footer.ValueType = fvtSum;
    TColumnEh *length = DBGridList->AddColumn(QStringLiteral("SumLength"), QStringLiteral("Мосты|Длина, м"));
    length->Alignment = taRightJustify;
    length->Footer.ValueType = fvtSum;
    length->Footer.DisplayFormat = QStringLiteral("#,##0.00");
    BindGrid(DBGridList, gbSorting);
    DBGridList->hide();

    DBGridBridges = new TDBGridEh(this);
    DBGridBridges->setObjectName(L(t.BridgeGrid));
    DBGridBridges->setProperty("HelpContext", t.BridgeHelp);
    DBGridBridges->SetReadOnly(true);
    DBGridBridges->SetRowSelect(true);
    DBGridBridges->SetDataSource(SourceBridges);
    DBGridBridges->AddColumn(QStringLiteral("RecNo"), QStringLiteral("№ п/п"));
    AddBridgeListColumns(DBGridBridges, BridgeListOf(t));
    DBGridBridges->SetMultiSelect(true);
    DBGridBridges->SetFooterRowCount(1);
    BindGrid(DBGridBridges, gbSorting);
    DBGridBridges->hide();

    // Both grids share the handlers for going a level down, for keys and for the context menu. A
    // key that KeyDownNextPrevLevel does not take is reported as not handled.
    for (TDBGridEh *grid : {DBGridList, DBGridBridges}) {
        grid->OnDblClick.Set(this, [this](TDBGridEh *) { NextLevel(); });
        grid->OnKeyDown.Set(this, [this](TDBGridEh *, QKeyEvent *event, bool &handled) {
            handled = KeyDownNextPrevLevel(event->key());
        });
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        ConnectGuarded(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint &pos) {
            QMenu *popup = grid == DBGridList ? PopupList : PopupBridges;
            // A grid with a viewport reports the click in viewport coordinates; mapping from the
            // grid itself would shift the menu by the frame and the headings.
            popup->popup(grid->viewport()->mapToGlobal(pos));
        });
    }
    // Just the bridge grid allows marking several rows, so the count of marked rows is followed
    // there alone.
    DBGridBridges->OnMarksChanged.Set(this, [this](TDBGridEh *grid) { GetFooterParamsSelectCount(grid); });
}

// The same QAction objects are put into the popups here and into the tool panels later. Enabling
// or disabling one in UpdateActions therefore changes every place where it is shown.
void TFormReference::CreatePopups()
{
    const TReferenceTraits &t = m_traits;
    SetRecordCommands({
        .Edit = {QStringLiteral("Редактировать"), L(t.EditHint),
                 std::bind_front(&TFormReference::ActObjectEditExecute, this)},
        .Insert = {QStringLiteral("Создать"), L(t.InsertHint),
                   std::bind_front(&TFormReference::ActObjectInsertExecute, this)},
        .Delete = {QStringLiteral("Удалить"), L(t.DeleteHint),
                   std::bind_front(&TFormReference::ActObjectDeleteExecute, this)},
    });
    DataSetFirst->setText(QStringLiteral("Начало"));
    DataSetFirst->setStatusTip(L(t.FirstHint));
    DataSetPrior->setStatusTip(L(t.PriorHint));
    DataSetNext->setStatusTip(L(t.NextHint));
    DataSetLast->setStatusTip(L(t.LastHint));
    // The two last parameters are references to the pointer members, so the created items are
    // stored where SourceListDataChange can find them.
    const auto printItems = [this](QMenu *popup, const QString &hint, QAction *&html, QAction *&excel) {
        const TPrintItems items = AddPrintItems(popup, hint);
        html = items.Html;
        excel = items.Excel;
    };

    PopupList = NewObjectPopup(L(t.ListPopup), {ActObjectEdit, ActObjectInsert, ActObjectDelete});
    PopupList->addSeparator();
    PopItemFilter = PopupList->addAction(QStringLiteral("&Фильтр"));
    PopItemFilter->setObjectName(QStringLiteral("PopItemFilter"));
    PopItemFilter->setCheckable(true);
    PopItemFilter->setStatusTip(L(t.FilterHint));
    PopItemFilter->setProperty("HelpContext", t.FilterHelp);
    // The click handler flips the form's own flag and sets the check mark from it, so the mark
    // follows the flag also when the settings, not the user, change the filter.
    ConnectGuarded(PopItemFilter, &QAction::triggered, this, &TFormReference::PopItemFilterClick);
    printItems(PopupList, L(t.ListPrintHint), PopItemListPrintHtml, PopItemListPrintExcel);

    PopupBridges = NewObjectPopup(L(t.BridgePopup));
    PopupBridges->addSeparator();
    PopItemBridgesGotoWay = PopupBridges->addAction(QStringLiteral("Перейти к &Дороге"));
    PopItemBridgesGotoWay->setObjectName(QStringLiteral("PopItemBridgesGotoWay"));
    PopItemBridgesGotoWay->setProperty("HelpContext", 5523);
    ConnectGuarded(PopItemBridgesGotoWay, &QAction::triggered, this, &TFormReference::PopItemBridgesGotoWayClick);
    PopItemBridgesGotoMap = PopupBridges->addAction(QStringLiteral("Перейти на &карту..."));
    PopItemBridgesGotoMap->setObjectName(QStringLiteral("PopItemBridgesGotoMap"));
    PopItemBridgesGotoMap->setProperty("HelpContext", 5518);
    ConnectGuarded(PopItemBridgesGotoMap, &QAction::triggered, this, &TFormReference::PopItemBridgesGotoMapClick);
    printItems(PopupBridges, L(t.BridgesPrintHint), PopItemBridgesPrintHtml, PopItemBridgesPrintExcel);
}

// The list panel carries the record commands and the counter, the bridge panel the moves between
// levels. Both have the four record moves, which ActivateView ties to the data source of the level
// shown.
void TFormReference::CreateToolPanels()
{
    PanelDBGridList = NewToolPanel(
        QStringLiteral("Panel") + L(m_traits.ListGrid),
        {ActObjectEdit, ActObjectInsert, ActObjectDelete, DataSetFirst, DataSetPrior, DataSetNext, DataSetLast});
    DBTextNums = new QLabel(PanelDBGridList);
    DBTextNums->setObjectName(QStringLiteral("DBTextNums"));
    AddToToolPanel(PanelDBGridList, DBTextNums);

    PanelDBGridBridges =
        NewToolPanel(QStringLiteral("Panel") + L(m_traits.BridgeGrid),
                     {ActObjectPrevLevel, ActObjectNextLevel, DataSetFirst, DataSetPrior, DataSetNext, DataSetLast});
}

// ---- The protocol ----

bool TFormReference::BridgesView() const
{
    // Asks the current view level each time instead of keeping a flag. Refreshing, printing and
    // clipboard commands choose between the list and the bridges by this answer.
    return GetViewKind() == m_traits.BridgesLevel;
}

QTreeWidget *TFormReference::Tree() const
{
    return GetTreeView();
}

// Needs both grids, since it reads their columns. A grid without sorted columns gives an empty
// order, and the saved design order is used then, so the text never ends in a bare ORDER BY.
void TFormReference::SortQueriesByGrids()
{
    for (auto [grid, query] : {std::pair{DBGridList, QueryList}, std::pair{DBGridBridges, QueryBridges}}) {
        const QString order = BuildOrderByList(grid->Columns());
        ReplaceOrderBy(query, order.isEmpty() ? query->property("DesignOrder").toString() : order);
    }
    QueryBridges->Prepare();
}

// Reads no rows, just marks both levels as out of date. The sorting happens here if the grids
// exist and otherwise in BuildViews, which looks at m_databaseOpen; so either order of the two
// events ends with sorted queries.
void TFormReference::DatabaseOpened()
{
    // Without the grids the queries stay closed until BuildViews sorts them (ReopenList, ReopenBridges).
    if (ViewsBuilt())
        SortQueriesByGrids();
    m_databaseOpen = true;
    m_listStale = true;
    m_bridgesStale = true;
    UpdateCounter();
}

void TFormReference::DatabaseClosed()
{
    // Cleared before the base class does its part, so that a reread asked for meanwhile returns at
    // once instead of opening a query on a closing database.
    m_databaseOpen = false;
    TFormAnyObj::DatabaseClosed();
    m_listStale = true;
    m_bridgesStale = true;
    UpdateCounter();
}

// Any level other than the bridges gets the menu of the list.
QMenu *TFormReference::ViewPopup(quint8 viewKind) const
{
    return viewKind == m_traits.BridgesLevel ? PopupBridges : PopupList;
}

// The base class goes first, then the record moves are pointed at the level's data source and its
// popup is copied into the main window's object menu. On the bridge level the edit menu is also
// filled, from the browser's own popup for bridge lists.
void TFormReference::ActivateView(quint8 viewKind)
{
    TFormAnyObj::ActivateView(viewKind);
    UpdateNavigationActions(viewKind == m_traits.BridgesLevel ? SourceBridges : SourceList);
    QMenu *popup = ViewPopup(viewKind);
    SetBrowserPopupMenu(popup);
    CopyPopupItems(popup, GetObjectMenu(), 0);
    if (viewKind == m_traits.BridgesLevel && Browser()) {
        if (QMenu *edit = GetEditMenu()) {
            CopyPopupItems(Browser()->PopupAnyListBridgeEdit(), edit, 0);
            edit->menuAction()->setEnabled(true);
            edit->menuAction()->setProperty("HelpContext", 1014);
            // The status tip of the whole edit menu is stored on a separator of that popup; the
            // first separator found supplies it.
            const QList<QAction *> items = Browser()->PopupAnyListBridgeEdit()->actions();
            for (QAction *item : items)
                if (item->isSeparator()) {
                    edit->menuAction()->setStatusTip(item->statusTip());
                    break;
                }
        }
    }
    UpdateActions();
}

// The object menu holds items copied from the popup in ActivateView, so they are matched with the
// popup's items again before the menu is used.
void TFormReference::PrepareEditMenu()
{
    TFormAnyObj::PrepareEditMenu();
    SyncPopupItems(ViewPopup(GetViewKind()), GetObjectMenu(), 0);
}

// An asked-for refresh reads the level again even when it is not stale. ReopenLevelQuery is the
// sparing counterpart, which reads just what is out of date.
void TFormReference::RefreshTreeNode()
{
    if (BridgesView())
        ReopenBridges();
    else
        ReopenList();
    RefreshSelectedNode(GetTreeView());
}

void TFormReference::ReopenLevelQuery()
{
    if (BridgesView())
        ReopenBridgesIfStale();
    else
        ReopenListIfStale();
}

void TFormReference::ApplySettings()
{
    TFormAnyObj::ApplySettings();
    SetupGrid(DBGridList); // none before BuildViews
    SetupGrid(DBGridBridges);
    const TVelmarodConfig *config = GetConfig();
    // The map command is hidden while the settings name no program for it.
    PopItemBridgesGotoMap->setVisible(config && !config->TrivolyEXE().isEmpty());
    // The click handler flips the flag, so it is called just when the setting and the form differ.
    // With the setting on and m_filterOn false, one call turns the filter on and writes the same
    // value back; a call without the test would turn a matching filter off.
    const bool filter = config && (m_traits.IsRegion ? config->FilterRegion() : config->FilterOwner());
    if (filter != m_filterOn)
        PopItemFilterClick();
}

// With the filter on, the list holds records that have bridges. A new record has none and would
// not appear in it, and none of the listed ones could be deleted, so both commands are off.
void TFormReference::UpdateActions()
{
    TFormAnyObj::UpdateActions();
    ActObjectInsert->setEnabled(!ReadOnly() && !m_filterOn);
    ActObjectDelete->setEnabled(CurrentRecord() >= 0 && !ReadOnly() && !m_filterOn);
}

bool TFormReference::IsBridgeListView()
{
    return BridgesView();
}

// Copying is the one clipboard operation offered here, and it needs marked bridges; the current
// row alone is not enough. The grid is tested because this may be asked before BuildViews.
bool TFormReference::CanClipboardOp(int operation)
{
    return BridgesView() && operation == coCopy && DBGridBridges && DBGridBridges->MarkedCount() > 0;
}

TDBGridEh *TFormReference::GetBridgeGrid()
{
    return BridgesView() ? DBGridBridges : nullptr;
}

QString TFormReference::GetUniqueNameMessage()
{
    return TFormAnyObj::GetUniqueNameMessage() + L(m_traits.UniqueNoun);
}

quint8 TFormReference::GetPrintKinds()
{
    return pkHtmlExcel;
}

void TFormReference::Print()
{
    TFormAnyObj::Print();
    PrintView();
}

// The view may be printed before it was ever shown, so the grids are made first if needed.
void TFormReference::PrintView()
{
    EnsureViews();
    const bool bridges = BridgesView();
    TDBGridEh *grid = bridges ? DBGridBridges : DBGridList;
    const int listKind = bridges ? m_traits.BridgesHtmlKind : m_traits.ListHtmlKind;
    const int kind = PrintKind();
    const QString caption = BrowserLevelCaption();
    PrintingRegionList = m_traits.IsRegion && !bridges;
    // The flag has to hold during the printing and no longer. The guard clears it even when the
    // printing raises an exception.
    const auto clear = qScopeGuard([this] { PrintingRegionList = false; });
    if (kind == TVelmarodConfig::cpkHtml)
        PrintGridToHtml(grid, caption, listKind);
    else
        PrintGridToExcel(grid, caption, listKind);
}

// Describes the bridges of the shown record in words. With a count below 2 one bridge is named by
// name, kilometre and road; from 2 on just the number and the noun are given, such as 5 with its
// plural form. In both cases the record's name follows in brackets. Without rows the text is
// empty.
void TFormReference::GetBridgesText(int count, QString &text)
{
    text.clear();
    if (!QueryBridges->Active() || QueryBridges->IsEmpty())
        return;
    const QString owner = Format(L(m_traits.BridgesBracket), {RecordName(BridgesRecord())});
    if (count < 2) {
        // The text is to describe the marked bridge, which need not be the current row. The
        // query's cursor moves to the first mark and stays there.
        if (DBGridBridges && DBGridBridges->MarkedCount() > 0)
            QueryBridges->GotoBookmark(DBGridBridges->MarkedRows().front());
        const auto shown = [this](const char *field) {
            return QueryBridges->FieldByName(QLatin1String(field))->DisplayText();
        };
        text = Format(QStringLiteral("%s на км %s а/д %s (%s)"),
                      {shown("Cm_Name"), shown("Cm_Kilometer"), shown("Way_Name"), owner});
        return;
    }
    text = Format(QStringLiteral("%d %s (%s)"), {count, PluralNoun(QStringLiteral("мост"), count), owner});
}

// ---- The list ----

void TFormReference::ReopenList(qint32 key)
{
    if (!m_databaseOpen)
        return;
    // The list is read in its grid's order.
    EnsureViews();
    // Read before Close, because a closed query has no current record.
    if (key == -1)
        key = CurrentRecord();
    // The grid and the data source are kept quiet while the query is closed, opened and
    // positioned, so the rows between are not shown. The guard turns them on again also when Open
    // raises.
    QueryList->DisableControls();
    const auto enable = qScopeGuard([this] { QueryList->EnableControls(); });
    QueryList->Close();
    QueryList->Open();
    if (key != -1)
        QueryList->Locate(L(m_traits.KeyField), key);
    m_listStale = false;
}

// The query is also opened when the flag is clear but the query is closed.
void TFormReference::ReopenListIfStale()
{
    if (m_listStale || !QueryList->Active())
        ReopenList();
}

qint32 TFormReference::CurrentRecord() const
{
    return KeyOf(QueryList, L(m_traits.KeyField));
}

QString TFormReference::CurrentName() const
{
    return CurrentRecord() < 0 ? QString() : QueryList->FieldByName(L(m_traits.NameField))->AsString();
}

// Tries the rows at hand first and reads the list again if the key is missing, since the record
// may have been added meanwhile. False after the second try means that it is gone or, with the
// filter on, that it has no bridges.
bool TFormReference::LocateRecord(qint32 key)
{
    ReopenListIfStale();
    if (QueryList->Active() && QueryList->Locate(L(m_traits.KeyField), key))
        return true;
    ReopenList();
    return QueryList->Active() && QueryList->Locate(L(m_traits.KeyField), key);
}

// The current row answers without a database access. Another key is read from the table directly,
// so the name is found even if the list is closed or filtered; an unknown or negative key gives an
// empty string.
QString TFormReference::RecordName(qint32 key) const
{
    if (key >= 0 && CurrentRecord() == key)
        return CurrentName();
    if (key < 0 || !m_databaseOpen)
        return {};
    const QVariant name = OpenDatabaseByAlias(MainDatabaseName())
                              ->SelectValue(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                                .arg(L(m_traits.NameField), L(m_traits.Table), L(m_traits.KeyField)),
                                            {key});
    return name.isNull() ? QString() : name.toString();
}

bool TFormReference::RecordExists(qint32 key) const
{
    return !OpenDatabaseByAlias(MainDatabaseName())
                ->SelectValue(
                    QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(L(m_traits.Table), L(m_traits.KeyField)), {key})
                .isNull();
}

// ---- The bridges ----

qint32 TFormReference::BridgesRecord() const
{
    TQuery::TParam *param = QueryBridges->ParamByName(L(m_traits.Param));
    return param->Bound() && !param->IsNull() ? param->Value().toInt() : -1;
}

// The key says where to stand afterwards: -1 keeps the current bridge, a value from 0 up is looked
// for, and another negative value leaves the cursor where Open puts it.
void TFormReference::ReopenBridges(qint32 key)
{
    if (!m_databaseOpen)
        return;
    // The bridges are read in their grid's order.
    EnsureViews();
    // The marks belong to the rows about to be closed, so they are dropped first.
    DBGridBridges->ClearMarks();
    if (key == -1)
        key = CurrentBridge();
    QueryBridges->Close();
    // Before a record has been chosen there is nothing to bind to the parameter. The query stays
    // closed and the stale flag set, so a later call tries again.
    if (BridgesRecord() < 0)
        return;
    QueryBridges->Open();
    if (key >= 0)
        QueryBridges->Locate(QStringLiteral("Brd_No"), key);
    m_bridgesStale = false;
}

void TFormReference::ReopenBridgesIfStale()
{
    if (m_bridgesStale)
        ReopenBridges();
}

void TFormReference::ShowBridgesOf(qint32 key)
{
    // Coming back to the record already shown keeps its rows, the current bridge and the marks.
    if (QueryBridges->Active() && BridgesRecord() == key) {
        m_bridgesStale = false;
        return;
    }
    QueryBridges->Close();
    // -2 is neither the "keep the current bridge" value nor a key to look for, so no bridge of the
    // former record is sought among the new rows.
    QueryBridges->ParamByName(L(m_traits.Param))->SetAsInteger(key);
    // A record shown anew starts at its first bridge.
    ReopenBridges(-2);
}

qint32 TFormReference::CurrentBridge() const
{
    return KeyOf(QueryBridges, QStringLiteral("Brd_No"));
}

qint32 TFormReference::CurrentBridgeWay() const
{
    return KeyOf(QueryBridges, QStringLiteral("Way_No"));
}

// ---- Commands ----

void TFormReference::UpdateCounter()
{
    // The label is made together with the tool panels, while the constructor and the database
    // events already call this.
    if (!DBTextNums)
        return;
    const bool rows = QueryList->Active() && !QueryList->IsEmpty();
    DBTextNums->setText(rows ? QueryList->FieldByName(QStringLiteral("RecNoAndCount"))->AsString() : QString());
}

void TFormReference::SourceListDataChange()
{
    UpdateActions();
    const bool record = CurrentRecord() >= 0;
    // The handler is attached in CreateQueries, before the print items exist, hence the test for
    // null.
    for (QAction *item : {PopItemListPrintHtml, PopItemListPrintExcel})
        if (item)
            item->setEnabled(record);
    UpdateCounter();
}

void TFormReference::ApplyFilter(bool on)
{
    m_filterOn = on;
    PopItemFilter->setChecked(on);
    // The key is taken while the query is still open, and ReopenList then returns to that record
    // if the new list still has it.
    const qint32 key = CurrentRecord();
    QueryList->DisableControls();
    const auto enable = qScopeGuard([this] { QueryList->EnableControls(); });
    QueryList->Close();
    // The order the user chose stays.
    const QString order = std::as_const(*QueryList).SQL().constLast();
    QStringList sql = ReferenceListSql(m_traits, on);
    // The last line of the text is the sort list both in the old and in the new SQL, so replacing
    // it alone carries the order over whether or not the HAVING line is there.
    sql.last() = order;
    QueryList->SetSQL(sql);
    if (m_databaseOpen)
        ReopenList(key);
}

void TFormReference::PopItemFilterClick()
{
    ApplyFilter(!m_filterOn);
    // The new state is stored under the setting of this reference, so districts and organisations
    // remember their filters separately.
    if (TVelmarodConfig *config = GetConfig()) {
        if (m_traits.IsRegion)
            config->SetFilterRegion(m_filterOn);
        else
            config->SetFilterOwner(m_filterOn);
    }
    if (m_databaseOpen && GetViewKind() == m_traits.ListLevel)
        RefreshSelectedNode(GetTreeView());
    UpdateActions();
}

// Does nothing without a current bridge, or when the form of the road level does not offer the
// bridge services: the cast gives null then.
void TFormReference::PopItemBridgesGotoWayClick()
{
    const qint32 bridge = CurrentBridge();
    if (bridge < 0)
        return;
    if (auto *form = dynamic_cast<IBridgeServices *>(FormOfLevel(this, lcWayBridges)))
        form->GotoWayBridge(CurrentBridgeWay(), bridge);
}

void TFormReference::PopItemBridgesGotoMapClick()
{
    const quint8 view = GetViewKind();
    if (view != lcBridge && view != m_traits.BridgesLevel)
        return;
    const qint32 bridge = CurrentBridge();
    if (bridge <= 0)
        return;
    if (auto *browser = dynamic_cast<TFormAnyOpen *>(Browser()))
        browser->ShowBridgeOnMap(bridge);
}

// Shows the record on which TblRecord already stands; the caller puts the table into edit or
// append state before and cancels after a false result. The guard frees the dialog on each way
// out, after an exception too.
bool TFormReference::EditRecord(const QString &caption, bool readOnly)
{
    TFormDlgInput *dialog = CreateRecordDialog(L(m_traits.Table), TblRecord);
    const auto free = qScopeGuard([dialog] { delete dialog; });
    dialog->setWindowTitle(caption);
    if (readOnly)
        dialog->DBInpListBox->SetReadOnly(true);
    return dialog->ShowModal() == mrOk;
}

// On an empty list the command turns into creating a record, unless the filter is on, where the
// list may be empty just because no record has bridges. In read-only mode the same dialog opens
// for viewing, and nothing is reread afterwards.
void TFormReference::ActObjectEditExecute()
{
    const qint32 key = CurrentRecord();
    if (key < 0) {
        if (m_filterOn)
            Warn(L(m_traits.FilterWarning), L(m_traits.InsertCaption));
        else if (!ReadOnly())
            ActObjectInsertExecute();
        return;
    }
    if (!TblRecord->Active())
        TblRecord->Open();
    // The table may have been open for a long time, so its rows are read again before the key is
    // looked for. A record deleted in the meantime is not found, and the list is then brought up
    // to date instead.
    TblRecord->Refresh();
    if (!TblRecord->Locate(L(m_traits.KeyField), key)) {
        ReopenList();
        return;
    }
    const bool readOnly = ReadOnly();
    if (!readOnly)
        TblRecord->Edit();
    if (!EditRecord(L(readOnly ? m_traits.ViewCaption : m_traits.EditCaption), readOnly)) {
        // A refused dialog can leave the record half edited. Cancel drops the changes; in
        // read-only mode the table never left the browse state.
        if (TblRecord->State() != dsBrowse)
            TblRecord->Cancel();
        return;
    }
    if (readOnly)
        return;
    const QString name = TblRecord->FieldByName(L(m_traits.NameField))->AsString();
    // The changed name can move the record to another place in the sorted list, so the list is
    // read again and positioned by key.
    ReopenList(key);
    RenameNode(key, name);
}

void TFormReference::ActObjectInsertExecute()
{
    if (ReadOnly())
        return;
    // Tested here although UpdateActions disables the command, since the list may be called on to
    // create a record from ActObjectEditExecute as well.
    if (m_filterOn) {
        Warn(L(m_traits.FilterWarning), L(m_traits.InsertCaption));
        return;
    }
    if (!TblRecord->Active())
        TblRecord->Open();
    TblRecord->Append();
    // The new number is set before the dialog opens, so the user fills in a record that already
    // has its key. It is read back from the same field afterwards to find the row and name the
    // tree node.
    TblRecord->Field(0)->SetAsInteger(NextTableId(TblRecord));
    if (!EditRecord(L(m_traits.InsertCaption), false)) {
        if (TblRecord->State() != dsBrowse)
            TblRecord->Cancel();
        return;
    }
    const qint32 key = TblRecord->Field(0)->AsInteger();
    const QString name = TblRecord->FieldByName(L(m_traits.NameField))->AsString();
    ReopenList(key);
    AddNode(key, name);
}

void TFormReference::ActObjectDeleteExecute()
{
    const QString caption = L(m_traits.DeleteCaption);
    const qint32 key = CurrentRecord();
    if (key < 0) {
        Warn(L(m_traits.NoneText), caption);
        return;
    }
    if (ReadOnly() || m_filterOn)
        return;
    // The count in the list answers the common case without touching the database. It may be out
    // of date, so DeleteReferenceRecord checks again within the deletion itself.
    if (QueryList->FieldByName(QStringLiteral("Brd_Count"))->AsInteger() > 0) {
        Warn(L(m_traits.HasBridgesText), caption);
        return;
    }
    const QString question = QStringLiteral("Внимание! Восстановить данные будет невозможно.\r\rУдалить ");
    // The second button, "No", is the default, so a hasty Enter deletes nothing. "No" and "Cancel"
    // both leave the record alone.
    if (ShowMessageBox(question + L(m_traits.QuestionEnd), caption, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    TDatabase *database = OpenDatabaseByAlias(MainDatabaseName());
    // A failed deletion of a record that no longer exists counts as done: the code goes on to
    // remove the node and refresh the list, just as after its own deletion.
    if (!DeleteReferenceRecord(database, m_traits, key) && RecordExists(key)) {
        // A bridge was given to it since the list was read.
        Warn(L(m_traits.HasBridgesText), caption);
        ReopenList(key);
        return;
    }
    RefreshOpenTables(database, {L(m_traits.Table)});
    DeleteNode(key);
    ReopenQueryAtNeighbour(GetTreeView(), QueryList);
    m_listStale = false;
}

// The tree has separate routines for districts and organisations; this and the next two methods
// pick the pair by the traits, so the commands above need not know which reference they serve.
void TFormReference::AddNode(qint32 key, const QString &name)
{
    if (m_traits.IsRegion)
        AddRegionNode(Tree(), key, name);
    else
        AddOwnerNode(Tree(), key, name);
}

void TFormReference::RenameNode(qint32 key, const QString &name)
{
    if (m_traits.IsRegion)
        RenameRegionNode(Tree(), key, name);
    else
        RenameOwnerNode(Tree(), key, name);
}

void TFormReference::DeleteNode(qint32 key)
{
    if (m_traits.IsRegion)
        DeleteRegionNode(Tree(), key);
    else
        DeleteOwnerNode(Tree(), key);
}

// The two final classes add no behaviour: they choose the traits and give the form its object
// name.
TFormRegions::TFormRegions(IObjectBrowser *browser)
    : TFormReference(browser, TReferenceTraits::Regions())
{
    setObjectName(QStringLiteral("FormRegions"));
}

TFormOwners::TFormOwners(IObjectBrowser *browser)
    : TFormReference(browser, TReferenceTraits::Owners())
{
    setObjectName(QStringLiteral("FormOwners"));
}
