/*
 * Holds the queries that feed the navigation tree and the routines that order their rows, word the
 * node texts and find or change nodes. Each tree query keeps its sort items alone in its last SQL
 * line, and SyncTreeOrder swaps that line to follow the matching grid. RowsInOrder sorts rows
 * already loaded in a dataset by such a line, so a folder can be filled from a grid's rows in the
 * same order. Nodes are looked up by ids through their level objects, and WalkLevelQuery runs a
 * callback over the rows while it looks after the query's state.
 */
#include "passport/navigator/module_tree.h"

#include "framework/controls/my_tree_view.h"
#include "framework/grid_tools/grid_utils.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "passport/navigator/bridge_list_sql.h"
#include "passport/navigator/form_make_tree_progress.h"
#include "passport/navigator/obj_any.h"
#include "platform/db/dataset.h"
#include "platform/db/sql_cursor.h"

#include <QPointer>
#include <QScopeGuard>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

// A QPointer does not own the module; it only lets ModuleTree() give null when the module is gone.
QPointer<TModuleTree> g_moduleTree;

// The module owns the query as its QObject parent. The last element of sql must be the sort items
// alone, without the ORDER BY keyword, because SyncTreeOrder later replaces that line as a whole.
TQuery *MakeTreeQuery(TModuleTree *module, const char *name, const QStringList &sql)
{
    auto *query = new TQuery(module);
    query->setObjectName(QLatin1String(name));
    query->SetDatabaseName(MainDatabaseName());
    query->SetSQL(sql);
    // The order the query was designed with, for a grid that gives none.
    query->setProperty("DesignOrder", sql.constLast());
    return query;
}

QString FirstWord(const QString &item)
{
    const QString trimmed = item.trimmed();
    const qsizetype blank = trimmed.indexOf(u' ');
    return blank < 0 ? trimmed : trimmed.left(blank);
}

// Only a lone DESC after the field counts, in either case: "Cm_Name desc" is descending, while
// "Cm_Name" and "Cm_Name ASC" are not.
bool IsDescending(const QString &item)
{
    const QString trimmed = item.trimmed();
    const qsizetype blank = trimmed.indexOf(u' ');
    return blank >= 0 && trimmed.mid(blank + 1).trimmed().compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
}

QTreeWidgetItem *ChildWithId(QTreeWidgetItem *node, qint32 id)
{
    auto *level = qobject_cast<TPass_Any *>(LevelOfNode(node));
    return level ? level->FindChild(id) : nullptr;
}

// Looks first and rebuilds at most once, so an id that has no record ends in null and not in
// repeated rebuilding. RebuildChildren acts on the whole folder, so pointers to its child nodes
// taken earlier should not be used after a call with build set.
QTreeWidgetItem *FindOrBuild(QTreeWidgetItem *folder, qint32 id, bool build)
{
    auto *level = qobject_cast<TPass_Any *>(LevelOfNode(folder));
    if (!level)
        return nullptr;
    if (QTreeWidgetItem *child = level->FindChild(id))
        return child;
    if (!build)
        return nullptr;
    level->RebuildChildren();
    return level->FindChild(id);
}

// The conditions of a road's and a list's bridges, for their tree queries and for one bridge of them.
QString WayBridgesCondition(const QString &way)
{
    return QStringLiteral("B.Brd_WayNo = %1 AND B.Brd_No = C.Cm_Bridge").arg(way);
}

// The marker %1 stands twice and arg() fills both places, so the list parameter appears twice in
// the SQL under one name. List 0 makes the first test true and lets through bridges of any list or
// none; bridge number 0 is left out in either case.
QString ListBridgesCondition(const QString &list)
{
    return QStringLiteral("(%1 = 0 OR B.Brd_No IN (SELECT L.Bridge FROM BrdLItem L WHERE L.List = %1)) AND "
                          "B.Brd_No <> 0 AND B.Brd_WayNo = W.Way_No AND B.Brd_No = C.Cm_Bridge")
        .arg(list);
}

} // namespace

QString WayBridgeNodeSql()
{
    // The numbered parameters ?1 and ?2 fix the binding order whatever their place in the text.
    // NULL fills the road name's column, so this query and ListBridgeNodeSql give rows of the same
    // shape.
    return QStringLiteral("SELECT ") + BridgeNameColumn()
           + QStringLiteral(", C.Cm_Kilometer, NULL FROM Bridge B, Common C WHERE B.Brd_No = ?1 AND ")
           + WayBridgesCondition(QStringLiteral("?2"));
}

QString ListBridgeNodeSql()
{
    return QStringLiteral("SELECT ") + BridgeNameColumn()
           + QStringLiteral(", C.Cm_Kilometer, W.Way_Name FROM Bridge B, Way W, Common C WHERE B.Brd_No = ?1 AND ")
           + ListBridgesCondition(QStringLiteral("?2"));
}

QString ListBridgeWaySql()
{
    return QStringLiteral("SELECT B.Brd_WayNo FROM Bridge B, Way W, Common C WHERE B.Brd_No = ?1 AND ")
           + ListBridgesCondition(QStringLiteral("?2"));
}

// clang-format off
TModuleTree::TModuleTree(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("ModuleTree"));
    // ORDER BY has a line of its own, so that changing the last line leaves the keyword in place.
    // The fields named in that last line are also the only ones this query can later be sorted by.
    QueryBridgeTree = MakeTreeQuery(this, "QueryBridgeTree", {
        QStringLiteral("SELECT B.Brd_No, C.Cm_Kilometer, ") + BridgeNameColumn(),
        QStringLiteral("FROM Bridge B, Common C"),
        QStringLiteral("WHERE ") + WayBridgesCondition(QStringLiteral(":Way_No")),
        QStringLiteral("ORDER BY"),
        QStringLiteral("Cm_Kilometer ASC, Cm_Name ASC")});
    QueryBrdObjTree = MakeTreeQuery(this, "QueryBrdObjTree", {
        QStringLiteral("SELECT Obj_No, Obj_Name, Obj_Type, Obj_TypeID"),
        QStringLiteral("FROM BrdObj"),
        QStringLiteral("WHERE Obj_Bridge = :Brd_No"),
        QStringLiteral("ORDER BY"),
        QStringLiteral("Obj_TypeID, Obj_Name")});
    QueryListBridgesTree = MakeTreeQuery(this, "QueryListBridgesTree", {
        // As the list grid: list 0 reads the plain join, another list looks its members up.
        QStringLiteral("SELECT B.Brd_No, W.Way_Name, C.Cm_Kilometer, C.Cm_BridgeLength, ") + BridgeNameColumn(),
        QStringLiteral("FROM Bridge B, Way W, Common C"),
        QStringLiteral("WHERE"),
        ListBridgesCondition(QStringLiteral(":List")),
        QStringLiteral("ORDER BY"),
        QStringLiteral("Way_Name ASC, Cm_Kilometer ASC, Cm_BridgeLength ASC, Cm_Name ASC, Brd_No ASC")});
    // Regions and owners share one query text and differ only in the condition passed in. That
    // condition must end with AND, since the join conditions follow it directly.
    const auto byOwner = [](const QString &condition) {
        return QStringList{
            QStringLiteral("SELECT B.Brd_No, W.Way_No, W.Way_Name, C.Cm_Kilometer, ") + BridgeNameColumn(),
            QStringLiteral("FROM Way W, Common C, Bridge B"),
            QStringLiteral("WHERE"),
            condition,
            QStringLiteral("B.Brd_No = C.Cm_Bridge AND"),
            QStringLiteral("B.Brd_WayNo = W.Way_No"),
            QStringLiteral("ORDER BY"),
            QStringLiteral("Way_Name ASC, Way_No ASC, Cm_Kilometer ASC, Cm_Name ASC, Brd_No ASC")};
    };
    QueryRegionBridgesTree =
        MakeTreeQuery(this, "QueryRegionBridgesTree", byOwner(QStringLiteral("C.Cm_Region = :Region AND")));
    QueryOwnerBridgesTree =
        MakeTreeQuery(this, "QueryOwnerBridgesTree", byOwner(QStringLiteral("C.Cm_Owner = :Owner AND")));
    g_moduleTree = this;
}
// clang-format on

TModuleTree::~TModuleTree()
{
    // The pointer is cleared only if it still names this module; a module made later has put
    // itself there and must stay reachable.
    if (g_moduleTree == this)
        g_moduleTree = nullptr;
}

TModuleTree *ModuleTree()
{
    return g_moduleTree;
}

void TModuleTree::PrepareTreeQueries()
{
    for (TQuery *query :
         {QueryBridgeTree, QueryBrdObjTree, QueryListBridgesTree, QueryRegionBridgesTree, QueryOwnerBridgesTree})
        query->Prepare();
}

void TModuleTree::UnprepareTreeQueries()
{
    for (TQuery *query :
         {QueryBridgeTree, QueryBrdObjTree, QueryListBridgesTree, QueryRegionBridgesTree, QueryOwnerBridgesTree}) {
        // The cursor is closed before its statement is given up, so no query is left reading when
        // the database closes.
        query->Close();
        query->UnPrepare();
    }
}

// The split is made at each comma, so an item must be a plain field or number with its direction,
// not a function call with several arguments. Empty pieces are dropped: "A, ,B DESC" gives "A" and
// "B DESC".
QStringList SplitOrderItems(const QString &line)
{
    QStringList items;
    for (const QString &part : line.split(u','))
        if (const QString item = part.trimmed(); !item.isEmpty())
            items << item;
    return items;
}

// The list's items set the order and the direction, the tree line only says which fields are
// allowed and how they are spelled. Items "Way_Name" and "cm_name DESC" against the tree line
// "Cm_Kilometer ASC, Cm_Name ASC" give "Cm_Name DESC": the road is dropped because the tree query
// does not sort by it.
QString SyncTreeOrderLine(const QStringList &listItems, const QString &treeLine)
{
    QStringList treeFields;
    for (const QString &item : SplitOrderItems(treeLine))
        treeFields << FirstWord(item);
    QStringList result;
    for (const QString &item : listItems) {
        const QString name = FirstWord(item);
        for (const QString &field : std::as_const(treeFields))
            if (field.compare(name, Qt::CaseInsensitive) == 0) {
                result << field + (IsDescending(item) ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
                break;
            }
    }
    return result.join(QStringLiteral(", "));
}

// Works in three steps: name the grid's sort items by field, keep those that the tree's design
// order knows, then put the result in place of the tree query's last SQL line. A tree query
// without ORDER BY is left alone, as its last line would be something else. A grid without ORDER
// BY gives no items, which leads back to the design order.
void TModuleTree::SyncTreeOrder(TQuery *listQuery, TQuery *treeQuery)
{
    if (!listQuery || !treeQuery || !QueryHasOrderBy(treeQuery))
        return;
    QStringList listItems;
    if (QueryHasOrderBy(listQuery)) {
        const QStringList columns = ResultColumns(listQuery);
        for (const QString &item : SplitOrderItems(std::as_const(*listQuery).SQL().constLast())) {
            // The grids name their sort columns by position in the result.
            bool isNumber = false;
            // Positions count from 1: "2 DESC" becomes the name of columns.at(1) followed by "
            // DESC". A number outside the result's columns is dropped, and a word that is no
            // number is taken as a field name.
            const int position = FirstWord(item).toInt(&isNumber);
            if (!isNumber) {
                listItems << item;
            } else if (position >= 1 && position <= columns.size()) {
                listItems << columns.at(position - 1) + (IsDescending(item) ? QStringLiteral(" DESC") : QString());
            }
        }
    }
    // The fields the tree can sort by are those of its own order, not of the last one it was given.
    const QString design = treeQuery->property("DesignOrder").toString();
    QString line =
        SyncTreeOrderLine(listItems, design.isEmpty() ? std::as_const(*treeQuery).SQL().constLast() : design);
    if (line.isEmpty())
        line = design;
    // A design order that ends with the bridge's number keeps it last: bridges alike in the grid's sort items
    // stand in one order, whether the folder is built from its tree query or from its grid's rows.
    const QStringList designItems = SplitOrderItems(design);
    if (!designItems.isEmpty()
        && FirstWord(designItems.constLast()).compare(QLatin1String("Brd_No"), Qt::CaseInsensitive) == 0) {
        // A list sorted in the grid by "Cm_Name DESC" gives "Cm_Name DESC, Brd_No ASC" here. If
        // the grid already sorts by Brd_No, its own place and direction are kept and nothing is
        // added.
        bool keyed = false;
        for (const QString &item : SplitOrderItems(line))
            keyed = keyed || FirstWord(item).compare(QLatin1String("Brd_No"), Qt::CaseInsensitive) == 0;
        if (!keyed)
            line += QStringLiteral(", ") + designItems.constLast();
    }
    // An unchanged line leaves the query as it is, which spares closing and preparing it again
    // before each rebuild.
    if (line.isEmpty() || line == std::as_const(*treeQuery).SQL().constLast())
        return;
    // The state is read before the text changes, and the query is closed before its SQL is
    // altered. Only a query that was prepared is prepared again, so syncing does not prepare one
    // while the tree queries are released.
    const bool prepared = treeQuery->Prepared();
    treeQuery->Close();
    treeQuery->SQL().last() = line;
    if (prepared)
        treeQuery->Prepare();
}

namespace {

// One value of a sort item as the rows hold it: its class as ORDER BY ranks them (null, number, text, bytes), the
// number, or the text's UTF-8 or the blob's bytes, which SQLite's plain collation compares byte by byte (UTF-8 in
// byte order is in the characters' order).
struct TOrderCell
{
    // Class and Real tell which member holds the value: Bytes for classes 2 and 3, Number for
    // class 1 with Real set, Integer for class 1 without it. Reading another member would give a
    // meaningless value.
    union {
        qint64 Integer;
        double Number;
        const char *Bytes;
    };
    quint32 Size;
    quint8 Class;
    bool Real;
};

TOrderCell OrderCell(const TRowStore::TCell &cell)
{
    TOrderCell order;
    order.Integer = 0;
    order.Size = 0;
    order.Real = false;
    switch (cell.Type) {
    case TRowStore::ctNull:
        order.Class = 0;
        break;
    case TRowStore::ctInteger:
        order.Class = 1;
        order.Integer = cell.Integer;
        break;
    case TRowStore::ctFloat:
        order.Class = 1;
        order.Real = true;
        order.Number = cell.Real;
        break;
    case TRowStore::ctText:
    case TRowStore::ctBlob:
        order.Class = cell.Type == TRowStore::ctText ? 2 : 3;
        // Only the address and the length are kept, not a copy, so the bytes must stay in place
        // until the sorting is over.
        order.Bytes = cell.Bytes.data();
        order.Size = quint32(cell.Bytes.size());
        break;
    }
    return order;
}

int CompareCells(const TOrderCell &a, const TOrderCell &b)
{
    // Different classes settle the order without looking at the values, so a number stands before
    // a text even when the text is made of digits.
    if (a.Class != b.Class)
        return a.Class < b.Class ? -1 : 1;
    switch (a.Class) {
    case 1:
        // A real on either side turns both into double, so 2 and 2.5 compare by value. Two
        // integers are compared as integers and lose no digits.
        if (a.Real || b.Real) {
            const double x = a.Real ? a.Number : double(a.Integer);
            const double y = b.Real ? b.Number : double(b.Integer);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        return a.Integer < b.Integer ? -1 : a.Integer > b.Integer ? 1 : 0;
    case 2:
    case 3: {
        // The common length is compared first, and the shorter value wins a tie: "AB" stands
        // before "ABC". memcmp takes bytes as unsigned, which the UTF-8 order relies on.
        const int d = std::memcmp(a.Bytes, b.Bytes, std::min(a.Size, b.Size));
        if (d != 0)
            return d < 0 ? -1 : 1;
        return a.Size < b.Size ? -1 : a.Size > b.Size ? 1 : 0;
    }
    // Two nulls count as equal, so the next sort item decides between them.
    default:
        return 0;
    }
}

} // namespace

// Reads the sort fields into one array of cells per item, then sorts row indices and leaves the
// dataset's rows where they are. The result is written only after the cells have been read, so a
// false return leaves `order` as it was. A line without items gives the rows in their present
// order.
bool RowsInOrder(const TDataSet *rows, const QString &orderLine, QList<int> &order)
{
    struct TKey
    {
        std::vector<TOrderCell> Cells;
        bool Descending = false;
    };
    const int count = rows ? rows->RecordCount() : 0;
    std::vector<TKey> keys;
    for (const QString &item : SplitOrderItems(orderLine)) {
        const TField *field = rows ? rows->FindField(FirstWord(item)) : nullptr;
        if (!field)
            return false;
        TKey key;
        key.Descending = IsDescending(item);
        key.Cells.resize(std::size_t(count));
        TRowStore::TCell cell;
        for (int row = 0; row < count; ++row) {
            if (!rows->RowCell(row, field, cell))
                return false;
            key.Cells[std::size_t(row)] = OrderCell(cell);
        }
        keys.push_back(std::move(key));
    }
    // A descending item turns the test round and not the result, so equal rows are "not less" in
    // both directions. The merging needs this to keep rows alike in their order. Nulls, first when
    // ascending, come last when descending.
    const auto less = [&keys](int a, int b) {
        for (const TKey &key : keys) {
            const int d = CompareCells(key.Cells[std::size_t(a)], key.Cells[std::size_t(b)]);
            if (d != 0)
                return key.Descending ? d > 0 : d < 0;
        }
        return false;
    };
    order.resize(count);
    std::iota(order.begin(), order.end(), 0);
    // The rows mostly come in long runs already in this order (a grid's rows of a road by kilometre): the runs
    // are merged two by two, each merge keeping the rows alike in their order.
    QList<qsizetype> runs{0};
    // A new run starts where a row belongs before the one ahead of it. Keys 1, 4, 2, 3, 0 give the
    // bounds 0, 2, 4 and, with the count added, 5: three runs of two, two and one rows.
    for (qsizetype i = 1; i < count; ++i)
        if (less(order[i], order[i - 1]))
            runs << i;
    runs << count;
    QList<int> merged(count);
    // More than two bounds mean more than one run. The bounds 0, 2, 4, 5 become 0, 4, 5 after the
    // first pass and 0, 5 after the second. Rows already in order, or no rows at all, skip the
    // loop.
    while (runs.size() > 2) {
        QList<qsizetype> next{0};
        qsizetype run = 0;
        for (; run + 2 < runs.size(); run += 2) {
            // On a tie std::merge takes from its first range, which is the earlier run, and so
            // keeps the sort stable. It may not write over its input, hence the second buffer.
            std::merge(order.cbegin() + runs[run], order.cbegin() + runs[run + 1], order.cbegin() + runs[run + 1],
                       order.cbegin() + runs[run + 2], merged.begin() + runs[run], less);
            next << runs[run + 2];
        }
        // With an odd number of runs the last has no partner. It is copied across so that the new
        // buffer holds all indices before the swap.
        if (run + 1 < runs.size()) {
            std::copy(order.cbegin() + runs[run], order.cend(), merged.begin() + runs[run]);
            next << count;
        }
        // The old buffer needs no clearing, as the next pass writes it from end to end.
        order.swap(merged);
        runs = std::move(next);
    }
    return true;
}

QString TModuleTree::GetObjectNodeCaption() const
{
    return ObjectNodeCaption(QueryBrdObjTree->FieldByName(QStringLiteral("Obj_Name"))->AsString(),
                             QueryBrdObjTree->FieldByName(QStringLiteral("Obj_Type"))->AsString(), TreeNodeSize());
}

// ---- Texts ----

int TreeNodeSize()
{
    const TVelmarodConfig *config = GetConfig();
    // Without a configuration a node size of 40 is used.
    return config ? config->TreeNodeSize() : 40;
}

QString ObjectNodeCaption(const QString &name, const QString &type, int treeNodeSize)
{
    QString caption = name.isEmpty() ? QStringLiteral("Объект без имени") : LineBreaksToBlanks(name);
    const QString suffix = type.isEmpty() ? QString() : QStringLiteral(" (") + type + u')';
    // The bracketed type stays whole at the end.
    return CutLevelTitle(std::move(caption), treeNodeSize - int(suffix.size())) + suffix;
}

QString BridgeText(const QString &name, const QString &kmText, const QString &wayName)
{
    // Built in one buffer: a large folder makes one text per bridge.
    constexpr QStringView atKm = u" на км ";
    constexpr QStringView onWay = u" а/д ";
    const QString shown = name.isEmpty() ? QStringLiteral("сооружение") : LineBreaksToBlanks(name);
    QString text;
    text.reserve(shown.size() + atKm.size() + kmText.size() + (wayName.isEmpty() ? 0 : onWay.size() + wayName.size()));
    text += shown;
    text += atKm;
    text += kmText;
    if (!wayName.isEmpty()) {
        text += onWay;
        text += wayName;
    }
    return text;
}

int ObjectKindOfTypeId(const QString &typeId)
{
    // The comparison is case-sensitive, so "g" is no picture and gives 0.
    if (typeId == QLatin1String("G"))
        return 1;
    if (typeId == QLatin1String("O"))
        return 2;
    return 0;
}

int ObjectImageIndex(int kind, bool selected)
{
    switch (kind) {
    case 1:
        return selected ? 13 : 12;
    case 2:
        return selected ? 19 : 18;
    default:
        return -1;
    }
}

// ---- Tree routines ----

QTreeWidgetItem *FindTopNode(QTreeWidget *tree, qint32 folderId)
{
    if (!tree || tree->topLevelItemCount() == 0)
        return nullptr;
    // The root is taken to be the first top-level item, and only its children are searched.
    // ChildWithId goes through the level object, so a node without one is treated as having no
    // children.
    return ChildWithId(tree->topLevelItem(0), folderId);
}

QTreeWidgetItem *FindSubNode(QTreeWidget *tree, qint32 folderId, qint32 subId)
{
    QTreeWidgetItem *top = FindTopNode(tree, folderId);
    return top ? ChildWithId(top, subId) : nullptr;
}

QTreeWidgetItem *FindWayNode(QTreeWidget *tree, qint32 wayNo, bool build)
{
    // Folder 1 holds the roads. Only the road itself can be built on request; a missing roads
    // folder gives null even with build set.
    QTreeWidgetItem *ways = FindTopNode(tree, 1);
    return ways ? FindOrBuild(ways, wayNo, build) : nullptr;
}

QTreeWidgetItem *FindWayBridgesNode(QTreeWidgetItem *wayNode)
{
    return wayNode ? ChildWithId(wayNode, 1) : nullptr;
}

QTreeWidgetItem *FindQueryNode(QTreeWidget *tree, qint32 qryNo, bool build)
{
    // The path is fixed: folder 2 of the root holds the bridges, and its child 1 holds the
    // queries.
    QTreeWidgetItem *queries = FindSubNode(tree, 2, 1);
    return queries ? FindOrBuild(queries, qryNo, build) : nullptr;
}

QTreeWidgetItem *FindListNode(QTreeWidget *tree, qint32 listNo, bool build)
{
    // The lists sit beside the queries, as child 2 of folder 2.
    QTreeWidgetItem *lists = FindSubNode(tree, 2, 2);
    return lists ? FindOrBuild(lists, listNo, build) : nullptr;
}

void DeleteQueryNode(QTreeWidget *tree, qint32 qryNo)
{
    // The search runs without building, since a node not in the tree needs no removal. Deleting a
    // QTreeWidgetItem takes it out of its tree with its children, and deleting null does nothing.
    delete FindQueryNode(tree, qryNo, false);
}

void DeleteListNode(QTreeWidget *tree, qint32 listNo)
{
    delete FindListNode(tree, listNo, false);
}

void RenameQueryNode(QTreeWidget *tree, qint32 qryNo, const QString &name)
{
    QTreeWidgetItem *node = FindQueryNode(tree, qryNo, false);
    const QString text = LineBreaksToBlanks(name);
    if (node && node->text(0) != text)
        node->setText(0, text);
}

void RenameListNode(QTreeWidget *tree, qint32 listNo, const QString &name)
{
    QTreeWidgetItem *node = FindListNode(tree, listNo, false);
    // Unlike a query's name, an empty list name is replaced, so the node does not stand without a
    // text.
    const QString text = name.isEmpty() ? QStringLiteral("Список без имени") : LineBreaksToBlanks(name);
    if (node && node->text(0) != text)
        node->setText(0, text);
}

void WalkLevelQuery(QWidget *owner, TQuery *query, const QString &keyField, int threshold,
                    const std::function<void()> &perRow)
{
    // The key field also chooses the kind of query. A grid query is opened here if needed and
    // stays open afterwards; a tree query is not opened here, so the caller sets its parameters
    // and opens it first.
    const bool grid = !keyField.isEmpty();
    QVariant key;
    if (grid) {
        if (!query->Active())
            query->Open();
        // The key is read before the walk moves the cursor. An empty grid leaves it null, and then
        // no row is looked for at the end.
        if (!query->IsEmpty())
            key = query->FieldByName(keyField)->Value();
        query->DisableControls();
    }
    // The guard also runs when perRow throws. It returns to the old row before the controls are
    // enabled, so they wake up on the row the user left. Because progress is declared later it is
    // destroyed first, before this cleanup.
    const auto cleanup = qScopeGuard([&] {
        if (grid) {
            if (!key.isNull())
                query->Locate(keyField, key);
            query->EnableControls();
        } else {
            query->Close();
        }
    });
    TTreeProgress progress(owner, query->RecordCount(), threshold);
    for (query->First(); !query->Eof(); query->Next()) {
        // perRow reads the current row and must leave the cursor on it; moving or closing the
        // query there would make the loop skip rows or fail.
        perRow();
        progress.Step();
    }
}
