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

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QScopeGuard>
#include <QTreeWidget>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

QPointer<TModuleTree> g_moduleTree;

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

QString ListBridgesCondition(const QString &list)
{
    return QStringLiteral("(%1 = 0 OR B.Brd_No IN (SELECT L.Bridge FROM BrdLItem L WHERE L.List = %1)) AND "
                          "B.Brd_No <> 0 AND B.Brd_WayNo = W.Way_No AND B.Brd_No = C.Cm_Bridge")
        .arg(list);
}

} // namespace

QString WayBridgeNodeSql()
{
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
        query->Close();
        query->UnPrepare();
    }
}

QStringList SplitOrderItems(const QString &line)
{
    QStringList items;
    for (const QString &part : line.split(u','))
        if (const QString item = part.trimmed(); !item.isEmpty())
            items << item;
    return items;
}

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
        bool keyed = false;
        for (const QString &item : SplitOrderItems(line))
            keyed = keyed || FirstWord(item).compare(QLatin1String("Brd_No"), Qt::CaseInsensitive) == 0;
        if (!keyed)
            line += QStringLiteral(", ") + designItems.constLast();
    }
    if (line.isEmpty() || line == std::as_const(*treeQuery).SQL().constLast())
        return;
    const bool prepared = treeQuery->Prepared();
    treeQuery->Close();
    treeQuery->SQL().last() = line;
    if (prepared)
        treeQuery->Prepare();
}

namespace {

// Texts as SQLite's BINARY collation orders them, by their characters' codes: UTF-16 puts the surrogates of the
// characters past U+FFFF below U+E000 to U+FFFF, whose codes are smaller.
int CompareCodePoints(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y) {
            const auto code = [](char16_t c) {
                return c >= 0xE000 ? c - 0x800 : c >= 0xD800 ? c + 0x2000 : int(c);
            };
            return code(x) < code(y) ? -1 : 1;
        }
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// One value of a sort item: its class as ORDER BY ranks them (null, number, text, bytes), the number, and for a
// text or bytes its place among the column's distinct ones.
struct TOrderCell
{
    int Class = 0;
    bool Real = false;
    qint64 Integer = 0;
    double Number = 0;
};

int CompareCells(const TOrderCell &a, const TOrderCell &b)
{
    if (a.Class != b.Class)
        return a.Class < b.Class ? -1 : 1;
    if (a.Class == 1 && (a.Real || b.Real)) {
        const double x = a.Real ? a.Number : double(a.Integer);
        const double y = b.Real ? b.Number : double(b.Integer);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    return a.Integer < b.Integer ? -1 : a.Integer > b.Integer ? 1 : 0;
}

// The column's values as cells; texts and bytes ranked once each, so the sort compares numbers only.
std::vector<TOrderCell> OrderCells(const std::vector<QVariant> &values)
{
    std::vector<TOrderCell> cells(values.size());
    // Each distinct text (and bytes) numbered as first met; the numbers become their places at the end.
    QHash<QString, qint64> texts;
    QMap<QByteArray, qint64> bytes;
    // The text of the row before: rows sharing one string (a road's name) take its number without a lookup.
    QString last;
    qint64 lastNumber = 0;
    for (std::size_t row = 0; row < values.size(); ++row) {
        const QVariant &value = values[row];
        TOrderCell &cell = cells[row];
        // A dataset's null is the invalid variant.
        if (!value.isValid())
            continue;
        switch (value.typeId()) {
        case QMetaType::QString: {
            cell.Class = 2;
            const QString text = value.toString();
            if (!last.isNull() && text.constData() == last.constData() && text.size() == last.size()) {
                cell.Integer = lastNumber;
                break;
            }
            if (const auto seen = texts.constFind(text); seen != texts.cend())
                cell.Integer = *seen;
            else
                cell.Integer = *texts.insert(text, texts.size());
            last = text;
            lastNumber = cell.Integer;
            break;
        }
        case QMetaType::QByteArray:
            cell.Class = 3;
            bytes.insert(value.toByteArray(), 0);
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            cell.Class = 1;
            cell.Real = true;
            cell.Number = value.toDouble();
            break;
        case QMetaType::Int:
            // Taken as it is held: the conversion toLongLong goes through costs more than the sort's compare.
            cell.Class = 1;
            cell.Integer = qvariant_cast<int>(value);
            break;
        case QMetaType::LongLong:
            cell.Class = 1;
            cell.Integer = qvariant_cast<qint64>(value);
            break;
        default:
            cell.Class = 1;
            cell.Integer = value.toLongLong();
            break;
        }
    }
    if (!texts.isEmpty()) {
        std::vector<std::pair<QString, qint64>> distinct;
        distinct.reserve(std::size_t(texts.size()));
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            distinct.emplace_back(it.key(), it.value());
        std::sort(distinct.begin(), distinct.end(),
                  [](const auto &a, const auto &b) { return CompareCodePoints(a.first, b.first) < 0; });
        std::vector<qint64> place(distinct.size());
        for (std::size_t rank = 0; rank < distinct.size(); ++rank)
            place[std::size_t(distinct[rank].second)] = qint64(rank);
        for (TOrderCell &cell : cells)
            if (cell.Class == 2)
                cell.Integer = place[std::size_t(cell.Integer)];
    }
    if (!bytes.isEmpty()) {
        qint64 rank = 0;
        for (auto it = bytes.begin(); it != bytes.end(); ++it)
            it.value() = rank++;
        for (std::size_t row = 0; row < values.size(); ++row)
            if (TOrderCell &cell = cells[row]; cell.Class == 3)
                cell.Integer = bytes.value(values[row].toByteArray());
    }
    return cells;
}

} // namespace

TRowColumns::TRowColumns(const TDataSet *rows)
    : m_rows(rows)
    , m_rowCount(rows ? rows->RecordCount() : 0)
{}

TRowColumns::~TRowColumns() = default;

const std::vector<QVariant> *TRowColumns::Column(const QString &field)
{
    return Column(m_rows ? m_rows->FindField(field) : nullptr);
}

void TRowColumns::Follow(const QString &field, const QString &key)
{
    const TField *follower = m_rows ? m_rows->FindField(field) : nullptr;
    const TField *keyField = m_rows ? m_rows->FindField(key) : nullptr;
    if (follower && keyField && follower != keyField)
        m_keys.insert(follower, keyField);
}

const std::vector<QVariant> *TRowColumns::Column(const TField *field)
{
    if (!field)
        return nullptr;
    if (const auto read = m_columns.find(field); read != m_columns.end())
        return &read->second;
    std::vector<QVariant> values;
    values.reserve(std::size_t(m_rowCount));
    if (const TField *key = m_keys.value(field)) {
        const std::vector<QVariant> &keys = *Column(key);
        QHash<qint64, QVariant> byKey;
        for (int row = 0; row < m_rowCount; ++row) {
            const QVariant &k = keys[std::size_t(row)];
            if (k.isNull()) {
                values.push_back(m_rows->RowValue(row, field));
                continue;
            }
            auto seen = byKey.find(k.toLongLong());
            if (seen == byKey.end())
                seen = byKey.insert(k.toLongLong(), m_rows->RowValue(row, field));
            values.push_back(*seen);
        }
    } else {
        for (int row = 0; row < m_rowCount; ++row)
            values.push_back(m_rows->RowValue(row, field));
    }
    return &m_columns.emplace(field, std::move(values)).first->second;
}

bool RowsInOrder(TRowColumns &rows, const QString &orderLine, QList<int> &order)
{
    struct TKey
    {
        std::vector<TOrderCell> Cells;
        bool Descending = false;
    };
    std::vector<TKey> keys;
    for (const QString &item : SplitOrderItems(orderLine)) {
        const std::vector<QVariant> *values = rows.Column(FirstWord(item));
        if (!values)
            return false;
        keys.push_back({OrderCells(*values), IsDescending(item)});
    }
    const auto less = [&keys](int a, int b) {
        for (const TKey &key : keys) {
            const int d = CompareCells(key.Cells[std::size_t(a)], key.Cells[std::size_t(b)]);
            if (d != 0)
                return key.Descending ? d > 0 : d < 0;
        }
        return false;
    };
    const qsizetype count = rows.RowCount();
    order.resize(count);
    std::iota(order.begin(), order.end(), 0);
    // The rows mostly come in long runs already in this order (a grid's rows of a road by kilometre): the runs
    // are merged two by two, each merge keeping the rows alike in their order.
    QList<qsizetype> runs{0};
    for (qsizetype i = 1; i < count; ++i)
        if (less(order[i], order[i - 1]))
            runs << i;
    runs << count;
    QList<int> merged(count);
    while (runs.size() > 2) {
        QList<qsizetype> next{0};
        qsizetype run = 0;
        for (; run + 2 < runs.size(); run += 2) {
            std::merge(order.cbegin() + runs[run], order.cbegin() + runs[run + 1], order.cbegin() + runs[run + 1],
                       order.cbegin() + runs[run + 2], merged.begin() + runs[run], less);
            next << runs[run + 2];
        }
        if (run + 1 < runs.size()) {
            std::copy(order.cbegin() + runs[run], order.cend(), merged.begin() + runs[run]);
            next << count;
        }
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
    return ChildWithId(tree->topLevelItem(0), folderId);
}

QTreeWidgetItem *FindSubNode(QTreeWidget *tree, qint32 folderId, qint32 subId)
{
    QTreeWidgetItem *top = FindTopNode(tree, folderId);
    return top ? ChildWithId(top, subId) : nullptr;
}

QTreeWidgetItem *FindWayNode(QTreeWidget *tree, qint32 wayNo, bool build)
{
    QTreeWidgetItem *ways = FindTopNode(tree, 1);
    return ways ? FindOrBuild(ways, wayNo, build) : nullptr;
}

QTreeWidgetItem *FindWayBridgesNode(QTreeWidgetItem *wayNode)
{
    return wayNode ? ChildWithId(wayNode, 1) : nullptr;
}

QTreeWidgetItem *FindQueryNode(QTreeWidget *tree, qint32 qryNo, bool build)
{
    QTreeWidgetItem *queries = FindSubNode(tree, 2, 1);
    return queries ? FindOrBuild(queries, qryNo, build) : nullptr;
}

QTreeWidgetItem *FindListNode(QTreeWidget *tree, qint32 listNo, bool build)
{
    QTreeWidgetItem *lists = FindSubNode(tree, 2, 2);
    return lists ? FindOrBuild(lists, listNo, build) : nullptr;
}

void DeleteQueryNode(QTreeWidget *tree, qint32 qryNo)
{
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
    const QString text = name.isEmpty() ? QStringLiteral("Список без имени") : LineBreaksToBlanks(name);
    if (node && node->text(0) != text)
        node->setText(0, text);
}

void WalkLevelQuery(QWidget *owner, TQuery *query, const QString &keyField, int threshold,
                    const std::function<void()> &perRow)
{
    const bool grid = !keyField.isEmpty();
    QVariant key;
    if (grid) {
        if (!query->Active())
            query->Open();
        if (!query->IsEmpty())
            key = query->FieldByName(keyField)->Value();
        query->DisableControls();
    }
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
        perRow();
        progress.Step();
    }
}
