/*
 * Creates, deletes, moves and pastes the bridges of one road, and adds or removes the repeatable
 * records of a bridge passport. The commands take the road from the grid query's Way_No parameter
 * and write new rows through the passport tables shared in Module, which are ranged to one bridge
 * at a time. The database is changed first; the lists are then reopened or marked stale, and the
 * tree nodes are brought into line. A move locks its bridges before its transaction begins and
 * keeps the locks until the function ends. Locks, ranges and painting are put back by scope
 * objects, so this also happens when an exception passes through.
 */
#include "passport/bridge/bridge_cascade.h"
#include "passport/bridge/form_bridge.h"

#include "passport/bridge/levels_bridge.h"

#include "framework/controls/my_tree_view.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/grid_tools/grid_utils.h"
#include "framework/routines/data_utils.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "framework/settings/without_prompt.h"
#include "passport/dialogs/double_bridge.h"
#include "passport/navigator/bridge_list_sql.h"
#include "passport/navigator/levels.h"
#include "passport/navigator/module_tree.h"
#include "passport/navigator/obj_any.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/open_tables.h"
#include "platform/grid/db_grid.h"
#include "platform/shell/bridge_clipboard.h"
#include "platform/text/format.h"
#include "platform/text/kilometre.h"
#include "platform/ui/message_box.h"
#include "platform/ui/slot_guard.h"
#include "platform/ui/wait_cursor.h"

#include <QAction>
#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QMenu>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSet>
#include <QTimer>
#include <QToolButton>

namespace {

TDatabase *WorkingDatabase()
{
    return OpenDatabaseByAlias(MainDatabaseName());
}

bool BridgeExists(qint32 bridgeNo)
{
    // A found row yields the constant 1, so a null value can only mean that no bridge has this
    // number.
    return !WorkingDatabase()
                ->SelectValue(QStringLiteral("SELECT 1 FROM Bridge WHERE Brd_No = ?"), {bridgeNo})
                .isNull();
}

// The bridge numbers as one bound value: a JSON list of integers for json_each, never text of the SQL.
QString NumbersParam(const QList<qint32> &ids)
{
    QString list;
    // Room for about seven digits and a comma per number. It is only an estimate: the string grows
    // if the numbers are longer.
    list.reserve(ids.size() * 8 + 2);
    list += u'[';
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // The comma goes before each number but the first, so {5, 12} becomes [5,12] and an empty
        // list becomes [].
        if (i > 0)
            list += u',';
        list += QString::number(ids.at(i));
    }
    list += u']';
    return list;
}

// Those of the bridges that are in the working database (on the road given, unless -1), in one statement.
QSet<qint32> BridgesFound(const QList<qint32> &ids, qint32 road = -1)
{
    QSet<qint32> found;
    if (ids.isEmpty())
        return found;
    // json_each turns the single bound text into rows, so the statement stays the same for any
    // number of bridges and does not meet SQLite's limit on bound parameters.
    QString sql = QStringLiteral("SELECT Brd_No FROM Bridge WHERE Brd_No IN (SELECT value FROM json_each(?))");
    QVariantList params{NumbersParam(ids)};
    // The parameters are bound by position: the list must stay first and the road second, as their
    // question marks stand in the text.
    if (road != -1) {
        sql += QStringLiteral(" AND Brd_WayNo = ?");
        params << road;
    }
    for (const QVariantList &row : WorkingDatabase()->SelectRows(sql, params))
        found.insert(row.value(0).toInt());
    return found;
}

// The record locks of the bridges a move writes, taken as an edit of each takes them and released with the scope.
class TBridgeRowHolds
{
public:
    // Takes no lock by itself; each bridge is locked by its own call of Take.
    explicit TBridgeRowHolds(TDatabase *database)
        : m_database(database)
    {}
    ~TBridgeRowHolds()
    {
        // Only bridges that Take really locked are in the list, so a lock held by someone else is
        // not released here. Token, table and key text must be the same as in Take.
        for (qint32 id : std::as_const(m_bridges))
            m_database->UnlockRecord(Token(), Table, QString::number(id));
    }
    // A copy would release the same bridges a second time, and under a different token, since the
    // token is the object's own address.
    TBridgeRowHolds(const TBridgeRowHolds &) = delete;
    TBridgeRowHolds &operator=(const TBridgeRowHolds &) = delete;

    // False when another user or a window of this program holds the bridge.
    bool Take(qint32 id)
    {
        try {
            m_database->LockRecord(Token(), Table, QString::number(id));
        } catch (const EDatabaseError &error) {
            // These kinds mean that the row or its table is in use, which costs only this one
            // bridge. Any other database error goes on to the caller and ends the whole move.
            switch (error.Kind()) {
            case TDbErrorKind::RecordLocked:
            case TDbErrorKind::AlreadyEditing:
            case TDbErrorKind::FileLocked:
            case TDbErrorKind::TableBusy:
                return false;
            default:
                throw;
            }
        }
        // Noted only after the lock succeeded; the destructor and the move's update loop both rely
        // on that.
        m_bridges << id;
        return true;
    }
    const QList<qint32> &Bridges() const { return m_bridges; }

private:
    inline static const QString Table = QStringLiteral("Bridge");
    // The record lock's owner is only compared, never used as a dataset.
    const TDataSet *Token() const { return reinterpret_cast<const TDataSet *>(this); }

    // Not owned. The database must outlive this object, because the destructor still calls it.
    TDatabase *m_database;
    QList<qint32> m_bridges;
};

bool IsKeyViolation(const EDatabaseError &error)
{
    // Both kinds mean that a row with the same key is already there. The functions that create
    // rows use this to replace the message with one that names the table.
    return error.Kind() == TDbErrorKind::KeyViolation || error.Kind() == TDbErrorKind::UniqueIndex;
}

// The bridge field of the passport tables by form number.
QString BridgeField(int form)
{
    switch (form) {
    case 0:
        return QStringLiteral("Brd_No");
    case 1:
        return QStringLiteral("Cm_Bridge");
    case 2:
        return QStringLiteral("Bld_Bridge");
    case 3:
        return QStringLiteral("Sup_Bridge");
    case 4:
        return QStringLiteral("Doc_Bridge");
    case 5:
        return QStringLiteral("Def_BrdNo");
    case 6:
        return QStringLiteral("St_Bridge");
    case 7:
        return QStringLiteral("Obj_Bridge");
    // An empty name marks an unknown form number. CreateFormRecord lets only 1 to 7 through before
    // it asks for the field.
    default:
        return {};
    }
}

} // namespace

// ---- View 3's commands ----

void TFormBridge::AddBridgeRoadItems()
{
    // No new actions are made: the menu items are the form's existing insert and delete actions,
    // so the texts set below change wherever these actions are shown. That is also why the
    // handlers check the view.
    PopItemBridgeInsert = ActObjectInsert;
    PopItemBridgeDelete = ActObjectDelete;
    PopItemBridgeInsert->setText(QStringLiteral("Соз&дать..."));
    PopItemBridgeInsert->setToolTip(QStringLiteral("Создать"));
    PopItemBridgeInsert->setStatusTip(QStringLiteral("Добавление нового моста на текущей дороге"));
    PopItemBridgeDelete->setText(QStringLiteral("Уда&лить..."));
    PopItemBridgeDelete->setToolTip(QStringLiteral("Удалить"));
    PopItemBridgeDelete->setStatusTip(QStringLiteral("Удаление выделенных мостов"));
    // Only the road's bridges are made and deleted here; the other views have commands of their own.
    ConnectGuarded(PopItemBridgeInsert, &QAction::triggered, this, [this] {
        if (GetViewKind() == lcWayBridges)
            PopItemBridgeInsertClick();
    });
    ConnectGuarded(PopItemBridgeDelete, &QAction::triggered, this, [this] {
        if (GetViewKind() == lcWayBridges)
            PopItemBridgeDeleteClick();
    });
    // With fewer than three actions in the menu this is null, and insertAction then appends at the
    // end. Otherwise the result is the first two items, a separator, create, delete, and then the
    // former third item.
    QAction *before = PopupDBGridBridge->actions().value(2);
    PopupDBGridBridge->insertAction(before, PopItemBridgeInsert);
    PopupDBGridBridge->insertAction(before, PopItemBridgeDelete);
    PopupDBGridBridge->insertSeparator(PopItemBridgeInsert);
}

void TFormBridge::AddBridgeRoadButtons()
{
    // The cast is unchecked, so the panel must have a horizontal box layout. AddBridgeRoadItems
    // has to run first, because it sets the two actions used below.
    auto *layout = static_cast<QHBoxLayout *>(PanelDBGridBridge->layout());
    // With four items the stretch is at index 3: the create button goes to 3, the delete button to
    // 4, and the stretch ends up at 5.
    int at = layout->count() - 1; // before the stretch
    for (QAction *action : {PopItemBridgeInsert, PopItemBridgeDelete}) {
        auto *button = new QToolButton(PanelDBGridBridge);
        button->setObjectName(action == PopItemBridgeInsert ? QStringLiteral("ToolBridgeInsert")
                                                            : QStringLiteral("ToolBridgeDelete"));
        // The button takes its text, tips and enabled state from the action and so stays in step
        // with the menu item.
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        layout->insertWidget(at++, button);
    }
}

qint32 TFormBridge::RoadShown() const
{
    TQuery::TParam *param = QueryBridge->ParamByName(QStringLiteral("Way_No"));
    // An unbound or null parameter gives -1, which the create and paste commands treat as no road.
    return param->Bound() && !param->IsNull() ? param->Value().toInt() : -1;
}

void TFormBridge::PopItemBridgeInsertClick()
{
    const qint32 road = RoadShown();
    if (road < 0)
        Abort();
    // Everything after this call runs only once the new rows are committed. An exception while
    // creating leaves the lists and the tree as they were.
    const qint32 bridgeNo = CreateBridge(road);
    if (TFormWay *way = GetFormWay())
        way->MarkWayListStale();
    MarkStale(lcList);
    MarkStale(lcLists);
    ReopenBridges(bridgeNo);
    AddBridgeNodeToSelected(bridgeNo);
    NextLevel();
}

qint32 TFormBridge::CreateBridge(qint32 road)
{
    // The page editors give the new rows their default values.
    BuildPages();
    // The new rows are the program's own: no save question on the way.
    qint32 bridgeNo = 0;
    // The Bridge row comes first, because its number is the link written into the four form
    // records. One transaction holds all five rows, so a failure in any of them leaves no
    // half-made bridge.
    PostWithoutPrompt([&] {
        TDatabase *db = WorkingDatabase();
        // Kept because the ranges are about to move to the new bridge; the guard below puts them
        // back on the passport that was open.
        const qint32 passport = m_passportBridge;
        // Declared before the transaction, so the tables are read again after its rollback too.
        const auto back = qScopeGuard([this, passport] { RangePassportTables(passport); });
        TTransaction transaction(db);
        TTable *bridge = Module->TblBridge;
        bridge->Insert();
        try {
            const TCancelUnposted unposted(bridge);
            bridge->FieldByName(QStringLiteral("Brd_WayNo"))->SetAsInteger(road);
            PostWithoutPrompt(bridge);
        } catch (const EDatabaseError &error) {
            // The new exception keeps the error kind and the SQLite code, so callers can still
            // tell the cause; only the message becomes readable for the user. Other errors pass on
            // unchanged.
            if (IsKeyViolation(error))
                throw EDatabaseError(
                    error.Kind(),
                    Format(QStringLiteral("Не могу создать новый мост.\rВозможно испорчена таблица %s"),
                           {bridge->TableName()}),
                    bridge->TableName(), error.SqliteCode(), error.SqliteMessage());
            throw;
        }
        // This code never sets the number; it is read back from the row after the post, so it
        // cannot be taken any earlier.
        bridgeNo = bridge->FieldByName(QStringLiteral("Brd_No"))->AsInteger();
        RangePassportTables(bridgeNo);
        CreateFormRecord(bpCommon, bridgeNo);
        {
            // The span structure takes the general data's widths, year, seams and loads without a question.
            const QScopedValueRollback quiet(MoveAllWithoutAsking, true);
            CreateFormRecord(bpBuilding, bridgeNo);
        }
        CreateFormRecord(bpSupport, bridgeNo);
        CreateFormRecord(bpState, bridgeNo);
        transaction.Commit();
    });
    return bridgeNo;
}

void TFormBridge::RangePassportTables(qint32 bridgeNo)
{
    // Lower and upper bound are the same number, which leaves just this bridge's rows in view.
    // Closed tables are passed over.
    for (TTable *table : Module->PassportTables())
        if (table->Active())
            table->SetRange({bridgeNo}, {bridgeNo});
}

void TFormBridge::CreateFormRecord(int form, qint32 brdNo)
{
    // Form 0 is refused as well, although BridgeField knows it: the Bridge row itself is made in
    // CreateBridge.
    TTable *table = form >= 1 && form <= 7 ? GetFormTable(form) : nullptr;
    if (!table)
        Abort();
    table->Insert();
    try {
        const TCancelUnposted unposted(table);
        // The bridge link and the object's kind are read-only in the editors, not here.
        AssignFieldValue(table->FieldByName(BridgeField(form)), brdNo);
        if (form == bpState) {
            AssignFieldValue(table->FieldByName(QStringLiteral("St_ComputerInputDate")), QDate::currentDate());
        } else if (form == bpObject) {
            const TVelmarodConfig *config = GetConfig();
            // Without a configuration the object is created as a picture, with type "G".
            const bool ole = config && config->ObjTypeCreate() == TVelmarodConfig::otOLE;
            AssignFieldValue(table->FieldByName(QStringLiteral("Obj_TypeID")),
                             ole ? QStringLiteral("O") : QStringLiteral("G"));
            AssignFieldValue(table->FieldByName(QStringLiteral("Obj_Type")),
                             ole ? QStringLiteral("OLE-объект") : QStringLiteral("Рисунок"));
        }
        PostWithoutPrompt(table);
    } catch (const EDatabaseError &error) {
        // As in CreateBridge, a duplicate key gets a message of its own, here with the form number
        // and the table, while the kind and codes are kept.
        if (IsKeyViolation(error))
            throw EDatabaseError(
                error.Kind(),
                QStringLiteral("Не могу создать запись для Формы №")
                    + Format(QStringLiteral("%d.\rВозможно испорчена таблица %s"), {form, table->TableName()}),
                table->TableName(), error.SqliteCode(), error.SqliteMessage());
        throw;
    }
}

void TFormBridge::CheckCommonCurrent()
{
    TTable *common = Module->TblCommon;
    // A row being edited is not read again; the check below then uses the values held in memory.
    if (!common->Editing())
        Module->RefreshWithoutPrompt(common);
    const TField *bridge = common->FieldByName(QStringLiteral("Cm_Bridge"));
    // Not only an empty table counts as deleted: a row without a bridge, or with a bridge other
    // than the current one, raises the same error. InsertPageRecord calls this first, so no record
    // is added to a passport whose general data are gone.
    if (common->IsEmpty() || bridge->IsNull() || bridge->AsInteger() != GetCurrentBridge())
        DatabaseError(TDbErrorKind::RecordDeleted, {}, common->TableName());
}

void TFormBridge::AddBridgeNodeToSelected(qint32 bridgeNo)
{
    TMyTreeView *tree = GetTreeView();
    // Without a tree, or with a selected node that has no level of this type, nothing is added.
    auto *level = tree ? qobject_cast<TPass_Any *>(LevelOfNode(tree->Selected())) : nullptr;
    if (!level)
        return;
    // Named as the folder's query names its bridges.
    const QList<QVariantList> rows =
        WorkingDatabase()->SelectRows(QStringLiteral("SELECT ") + BridgeNameColumn(QStringLiteral("Common"))
                                          + QStringLiteral(", Cm_Kilometer FROM Common WHERE Cm_Bridge = ?"),
                                      {bridgeNo});
    // If the bridge has no Common row, two nulls stand in for it and the node is still added, with
    // an empty name.
    const QVariantList row = rows.value(0, {QVariant(), QVariant()});
    // A folder gets the kilometre as text, empty when it is null. Other levels get the number
    // itself, where null reads as 0.
    const QString km = row.at(1).isNull() ? QString() : FormatKilometre(row.at(1).toDouble());
    if (auto *folder = qobject_cast<TPass_BridgeFolder *>(level))
        folder->AddBridgeNodeText(bridgeNo, row.at(0).toString(), km, QString());
    else
        level->AddBridgeNode(bridgeNo, row.at(0).toString(), row.at(1).toDouble(), QString());
    level->ExpandNode();
}

// ---- A bridge another copy moved ----

void TFormBridge::BridgePosted(qint32 bridgeNo, qint32 road)
{
    // The road the tree shows the passport's bridge under; only the road's "Мосты" folders depend on it.
    const auto *browser = dynamic_cast<const ILevelBrowser *>(Browser());
    TPass_Any *level = browser && browser->Navigator() ? browser->Navigator()->Current() : nullptr;
    // Climbs from the current level, which may lie below the bridge, up to the level of this
    // bridge. It ends with null when the navigator is somewhere else, and then nothing is moved.
    while (level && !(level->LevelCode() == lcBridge && level->Id() == bridgeNo))
        level = level->ParentPass();
    const TPass_Any *folder = level ? level->ParentPass() : nullptr;
    const TPass_Any *way = folder && folder->LevelCode() == lcWayBridges ? folder->ParentPass() : nullptr;
    if (!way || way->Id() == road)
        return;
    // The deferred call captures only numbers and looks the nodes up again, because level pointers
    // might no longer be valid by then. Since the timer is bound to this form, it does not fire
    // after the form is destroyed.
    const qint32 oldRoad = way->Id();
    MarkBridgeViewsStale();
    // The save may run while the tree changes its selection: the nodes move once it is over.
    QTimer::singleShot(
        0, this, [this, bridgeNo, oldRoad, road] { Guard(this, [&] { MoveBridgeNode(bridgeNo, oldRoad, road); }); });
}

void TFormBridge::MoveBridgeNode(qint32 bridgeNo, qint32 oldRoad, qint32 road)
{
    TMyTreeView *tree = GetTreeView();
    if (!tree)
        return;
    auto *oldFolder = qobject_cast<TPass_Any *>(LevelOfNode(FindWayBridgesNode(FindWayNode(tree, oldRoad, false))));
    QTreeWidgetItem *oldNode = oldFolder ? oldFolder->FindChild(bridgeNo) : nullptr;
    // If the bridge has no node in its old folder, there is nothing to move or remove.
    if (!oldNode)
        return;
    // Is the user on the bridge (its passport or one of its objects)?
    bool onBridge = false;
    // Walks from the current item up to the root, so a node anywhere below the bridge also counts
    // as being on it.
    for (QTreeWidgetItem *node = tree->currentItem(); node; node = node->parent())
        onBridge = onBridge || node == oldNode;
    const auto *browser = dynamic_cast<const ILevelBrowser *>(Browser());
    TLevels *navigator = browser ? browser->Navigator() : nullptr;
    bool navigatorOnBridge = false;
    // The same walk over the navigator's levels, since its current level can differ from the
    // tree's current item for a while.
    for (TPass_Any *level = navigator ? navigator->Current() : nullptr; level; level = level->ParentPass())
        navigatorOnBridge = navigatorOnBridge || level->Node() == oldNode;
    if (navigatorOnBridge && !onBridge)
        return; // a change of the selection waits; the next rebuild puts the node right
    TPass_Any *moved = nullptr;
    if (auto *newFolder = qobject_cast<TPass_Any *>(LevelOfNode(FindWayBridgesNode(FindWayNode(tree, road, true))))) {
        // A folder that still holds only its placeholder has not been filled, so the bridge gets
        // no node there, unless the user is on the bridge and must be taken along.
        if (!newFolder->HasOnlyPlaceholder() || onBridge)
            moved = qobject_cast<TPass_Any *>(LevelOfNode(newFolder->FindOrBuildChild(bridgeNo)));
    }
    // The new node becomes current before the old one is deleted; otherwise the node the user
    // stands on would be removed.
    if (onBridge && moved)
        moved->MakeCurrent();
    else if (onBridge)
        return; // nowhere to go: the node stays until the road's bridges are rebuilt
    oldFolder->DeleteChild(bridgeNo);
}

// ---- Deleting the road's bridges ----

qint32 TFormBridge::RowAfterBridgeDelete(const QList<qint32> &rows, qint32 current, const QList<qint32> &marked)
{
    // The rows are in display order. With rows {10, 20, 30}, deleting the current 20 gives 30, and
    // deleting the current 30 gives 20. Deleting only 10 while on 20 stays on 20, and deleting 10
    // and 30 together gives 20, the first row left.
    if (marked.size() == 1) {
        if (marked.first() != current)
            return current;
        const qsizetype at = rows.indexOf(current);
        if (at >= 0 && at + 1 < rows.size())
            return rows.at(at + 1);
        // If the current row is the only one, or is not in the list, the loop below decides: it
        // gives the first unmarked row, or -1 when none is left.
        if (at > 0)
            return rows.at(at - 1);
    }
    for (qint32 row : rows)
        if (!marked.contains(row))
            return row;
    return -1;
}

void TFormBridge::PopItemBridgeDeleteClick()
{
    const int count = RequireMarkedRows(DBGridBridge, 1);
    const QString question =
        QStringLiteral("Внимание! Восстановить данные будет невозможно.\r\rУдалить ")
        + Format(QStringLiteral("из базы данных %d %s?"), {count, PluralNoun(QStringLiteral("мост"), count)});
    // The second button, No, is the default, so pressing Enter alone deletes nothing.
    if (ShowMessageBox(question, QStringLiteral("Удаление мостов"), MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    const TWaitCursor busy;
    const QList<qint32> ids = GetMarkedIds(DBGridBridge);
    // Row order and current row are read before the deletion, because RowAfterBridgeDelete needs
    // the list as the user saw it.
    QList<qint32> rows;
    const TField *key = QueryBridge->FieldByName(QStringLiteral("Brd_No"));
    for (int row = 0; row < QueryBridge->DisplayRowCount(); ++row)
        rows << QueryBridge->RowValue(row, key).toInt();
    const qint32 current = QueryBridge->IsEmpty() ? -1 : key->AsInteger();
    const qint32 road = RoadShown();
    DeleteBridges(ids);
    // Bridges in the clipboard are dropped without comparing them with the deleted ones, so a
    // later paste cannot refer to one that is gone.
    if (ClipboardBridge()->GetBridges())
        ClipboardBridge()->ClearBridges();
    const qint32 stay = RowAfterBridgeDelete(rows, current, ids);
    ReopenBridges(stay);
    if (stay == -1)
        QueryBridge->First();
    QTreeWidgetItem *folder = FindWayBridgesNode(FindWayNode(GetTreeView(), road, false));
    // The nodes go last, after DeleteBridges has returned. If the road's folder is not found in
    // the tree, there is nothing to remove.
    if (auto *level = qobject_cast<TPass_Any *>(LevelOfNode(folder)))
        level->DeleteChildren(ids);
}

// ---- The repeatable records of the passport ----

void TFormBridge::BtnInsertBuildingClick()
{
    InsertPageRecord(bpBuilding);
}

void TFormBridge::BtnDeleteBuildingClick()
{
    DeletePageRecord(bpBuilding);
}

void TFormBridge::BtnInsertSupportClick()
{
    InsertPageRecord(bpSupport);
}

void TFormBridge::BtnDeleteSupportClick()
{
    DeletePageRecord(bpSupport);
}

void TFormBridge::BtnInsertDocumentClick()
{
    InsertPageRecord(bpDocument);
}

void TFormBridge::BtnDeleteDocumentClick()
{
    DeletePageRecord(bpDocument);
}

void TFormBridge::InsertPageRecord(int page)
{
    TPassportPage &p = m_pages[size_t(page)];
    CheckCommonCurrent();
    CreateFormRecord(page, GetCurrentBridge());
    // Read straight after the post, while the table still stands on the new row. The navigation
    // query is then reopened on this key.
    const qint32 key = GetFormTable(page)->FieldByName(p.KeyField)->AsInteger();
    bool stale = false;
    ReopenOn(p.Navigation, nullptr, p.KeyField, key, stale);
    UpdateNavigationItems(page);
    if (TDBInpListBox *editor = PageEditor(page))
        editor->setFocus();
}

void TFormBridge::DeletePageRecord(int page)
{
    TPassportPage &p = m_pages[size_t(page)];
    TDBInpListBox *editor = PageEditor(page);
    TQuery *navigation = p.Navigation;
    // A page whose editor is hidden, or whose list is closed or empty, has no current record to
    // delete.
    if (!editor || editor->isHidden() || !navigation->Active() || navigation->IsEmpty())
        return;
    // A bridge keeps one span structure and one support type.
    if ((page == bpBuilding || page == bpSupport) && navigation->RecordCount() <= 1)
        return;
    const auto [question, caption] =
        page == bpBuilding ? std::pair{QStringLiteral("Удалить текущий тип пролетного строения?"),
                                       QStringLiteral("Удаление пролетного строения")}
        : page == bpSupport
            ? std::pair{QStringLiteral("Удалить текущий тип опор?"), QStringLiteral("Удаление типа опор")}
            : std::pair{QStringLiteral("Удалить текущий документ?"), QStringLiteral("Удаление документа")};
    if (ShowMessageBox(question, caption, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    TTable *table = GetFormTable(page);
    // Must be found before the deletion, while the current record still has its place in the
    // navigation query.
    const qint32 neighbour = NeighbourKey(navigation);
    if (page == bpBuilding) {
        const qint32 no = table->FieldByName(QStringLiteral("Bld_No"))->AsInteger();
        // The additional calculation data go with their span structure, or neither goes.
        TTransaction transaction(WorkingDatabase());
        // If the edit is refused, the exception comes before any BuildAdd row has been deleted.
        table->Edit();
        const TCancelUnposted unposted(table);
        WorkingDatabase()->ExecSQL(QStringLiteral("DELETE FROM BuildAdd WHERE Add_BldNo = ?"), {no});
        table->Delete();
        transaction.Commit();
    } else {
        table->Delete();
    }
    // Here -1 means that there was no neighbour to go to.
    if (neighbour != -1)
        navigation->Locate(p.KeyField, neighbour);
    RefreshPage(page);
}

// ---- Moving and pasting into the road ----

int TFormBridge::MoveBridgesToRoad(const QList<qint32> &ids, qint32 targetRoad, qint32 sourceRoad)
{
    TDatabase *database = WorkingDatabase();
    QTreeWidgetItem *folder = FindWayBridgesNode(FindWayNode(GetTreeView(), sourceRoad, false));
    // Each bridge once, and those still on the source road found in one statement: only they are visited.
    QList<qint32> given;
    given.reserve(ids.size());
    {
        QSet<qint32> seen;
        seen.reserve(ids.size());
        // Keeps the order of first appearance: {7, 3, 7} becomes {7, 3}.
        for (qint32 id : ids)
            if (!seen.contains(id)) {
                seen.insert(id);
                given << id;
            }
    }
    const QSet<qint32> onRoad = BridgesFound(given, sourceRoad);
    // Every bridge's lock before the first row, as an edit of it takes it: one that another user or a window here
    // holds stays where it is. The rows go in one transaction, so a move is never half done.
    TBridgeRowHolds holds(database);
    // The result of Take is not needed: a refused bridge is simply missing from the holds, and the
    // update loop visits only those.
    for (qint32 id : std::as_const(given))
        if (onRoad.contains(id))
            holds.Take(id);
    QList<qint32> moved;
    {
        TTransaction transaction(database);
        // One time for the whole move, so all its rows carry the same EditDate.
        const QDateTime stamp = QDateTime::currentDateTime();
        for (qint32 id : holds.Bridges())
            // Under its lock a bridge moved elsewhere or deleted meanwhile changes no row.
            if (database->ExecSQL(QStringLiteral("UPDATE Bridge SET Brd_WayNo = ?, EditDate = ? "
                                                 "WHERE Brd_No = ? AND Brd_WayNo = ?"),
                                  {targetRoad, stamp, id, sourceRoad})
                == 1)
                moved << id;
        transaction.Commit();
    }
    // Runs after the commit, so the open tables read the roads as finally stored.
    RefreshOpenTables(database, {QStringLiteral("Bridge")});
    if (auto *level = qobject_cast<TPass_Any *>(LevelOfNode(folder)))
        for (qint32 id : std::as_const(moved))
            level->DeleteChild(id);
    // Compared with the list without duplicates: for {7, 3, 7} with bridge 3 locked elsewhere, one
    // of two was moved and the message says 1. A repeated number alone brings no message.
    if (moved.size() < given.size())
        ShowMessageBox(Format(QStringLiteral("Перенесено в другую дорогу %d моста(ов)"), {int(moved.size())}),
                       QStringLiteral("Вставка моста"), MB_OK | MB_ICONINFORMATION);
    return int(moved.size());
}

qint32 TFormBridge::DuplicateBridge(qint32 brdNo, qint32, qint32 targetRoad)
{
    // The source road is not used: the dialog needs only the bridge and the target road. The paste
    // command reads a result of -1 as no copy made.
    return TFormDoubleBridge::Execute(GetBrowser(), brdNo, targetRoad);
}

void TFormBridge::PasteBridgesToRoad()
{
    const std::optional<TBridgeClipRec> clip = ClipboardBridge()->GetBridges();
    const qint32 road = RoadShown();
    // All three are needed: bridges in the clipboard, the road they came from and a road shown in
    // the grid.
    if (!clip || clip->SourceRoad < 0 || road < 0)
        return;
    const QString text = ClipboardBridge()->Text();
    // Checked before the kind, so an oversized list is turned away before any query is run for it.
    if (clip->TooLarge()) {
        static_assert(MaxBridgeBlockCount == 100000, "the message names the limit");
        ShowMessageBox(Format(QStringLiteral("В буфере обмена слишком много мостов (%d).\r\n\r\nЗа один раз можно "
                                             "вставить не более 100 000 мостов."),
                              {clip->Count}),
                       QStringLiteral("Вставка мостов"), MB_OK | MB_ICONWARNING);
        return;
    }
    const QString sameRoad = QStringLiteral("Не удается переместить %s.\r\n\r\nИсходная и конечная дороги совпадают.");
    switch (clip->Kind) {
    case bckCutOne:
    case bckCopyOne: {
        const QString caption = QStringLiteral("Вставка моста");
        const qint32 single = clip->Single;
        // The bridge may have been deleted since it was put in the clipboard, so it is looked up
        // again before any question.
        if (!BridgeExists(single)) {
            ShowMessageBox(QStringLiteral("Скопированный в буфер ") + text + QStringLiteral(" был удален") + u'.',
                           caption, MB_OK | MB_ICONWARNING);
            ClipboardBridge()->ClearBridges();
            return;
        }
        const bool cut = clip->Kind == bckCutOne;
        // A copy may go to its own road; only a cut is stopped, and only when the grid really
        // shows the bridge. With a closed query or a bridge absent from the grid, the command goes
        // on to the question.
        if (cut && clip->SourceRoad == road) {
            const TField *key = QueryBridge->FieldByName(QStringLiteral("Brd_No"));
            bool inGrid = false;
            for (int row = 0; !inGrid && QueryBridge->Active() && row < QueryBridge->DisplayRowCount(); ++row)
                inGrid = QueryBridge->RowValue(row, key).toInt() == single;
            if (inGrid) {
                ShowMessageBox(Format(sameRoad, {text}), caption, MB_OK | MB_ICONWARNING);
                return;
            }
        }
        const QString question = Format(QStringLiteral("%s %s в текущую дорогу?"),
                                        {cut ? QStringLiteral("Переместить") : QStringLiteral("Добавить"), text});
        if (ShowMessageBox(question, caption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return;
        qint32 result = -1;
        // The move returns a count, turned here into the bridge number or -1. Zero means that the
        // bridge was locked or no longer on the source road.
        if (cut)
            result = MoveBridgesToRoad({single}, road, clip->SourceRoad) > 0 ? single : -1;
        else
            result = DuplicateBridge(single, clip->SourceRoad, road);
        // Happens before the result is checked, so the clipboard is emptied even when nothing was
        // moved or copied. Answering No above leaves it as it is.
        ClipboardBridge()->ClearBridges();
        if (result == -1)
            return;
        MarkBridgeViewsStale();
        ReopenBridges(result);
        AddBridgeNodeToSelected(result);
        return;
    }
    case bckCutSeveral: {
        const QString caption = QStringLiteral("Вставка мостов");
        if (clip->SourceRoad == road) {
            ShowMessageBox(Format(sameRoad, {text}), caption, MB_OK | MB_ICONWARNING);
            return;
        }
        // The question counts the bridges there are; the text's own count stands beside it when it differs.
        const int existing = int(BridgesFound(clip->Bridges).size());
        // Counted on any road, since no road is passed to the search. The move itself takes only
        // those still on the source road, so it can move fewer than the question names.
        if (existing == 0) {
            ShowMessageBox(QStringLiteral("Скопированные в буфер ") + text + QStringLiteral(" были удалены") + u'.',
                           caption, MB_OK | MB_ICONWARNING);
            ClipboardBridge()->ClearBridges();
            return;
        }
        // With five bridges in the clipboard and three still in the database, the question speaks
        // of three and quotes the clipboard text in brackets.
        const QString question = existing == clip->Count
                                     ? Format(QStringLiteral("Переместить %s в текущую дорогу?"), {text})
                                     : Format(QStringLiteral("Переместить %d %s (в буфере: %s) в текущую дорогу?"),
                                              {existing, PluralNoun(QStringLiteral("мост"), existing), text});
        if (ShowMessageBox(question, caption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return;
        TMyTreeView *tree = GetTreeView();
        // Painting is off while many nodes are removed and rebuilt; the guard below turns it on
        // again on every way out, including an exception.
        if (tree)
            tree->setUpdatesEnabled(false);
        const auto paint = qScopeGuard([tree] {
            if (tree)
                tree->setUpdatesEnabled(true);
        });
        // The result can be ignored, because the function itself tells the user when fewer bridges
        // were moved than given.
        MoveBridgesToRoad(clip->Bridges, road, clip->SourceRoad);
        ClipboardBridge()->ClearBridges();
        MarkBridgeViewsStale();
        ReopenBridges();
        if (auto *level = tree ? qobject_cast<TPass_Any *>(LevelOfNode(tree->Selected())) : nullptr) {
            // Unlike the single paste, which adds one node, the children are rebuilt as a whole,
            // so it does not matter here which bridges were really moved.
            level->RebuildChildren();
            level->ExpandNode();
        }
        return;
    }
    // Duplicating goes through a dialog that takes one bridge, so several copied bridges are
    // refused and stay in the clipboard.
    case bckCopySeveral:
        ShowMessageBox(QStringLiteral("Дублировать можно только по одному мосту."), QStringLiteral("Вставка мостов"),
                       MB_OK | MB_ICONWARNING);
        return;
    default:
        return;
    }
}
