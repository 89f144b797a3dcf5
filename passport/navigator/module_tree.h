#pragma once

// The queries that fill the navigation tree with bridges and objects, and the
// plain routines the levels and object forms share to find, add, rename and
// delete nodes of the tree.
//
// TModuleTree is made once at start-up and lives until the end of the run
// (ModuleTree() reaches it). Its queries are prepared while a working
// database is open and opened only for the time of one rebuild; every value
// they take is a bound parameter.

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TDataSet;
class TField;
class TQuery;

class TModuleTree : public QObject
{
    Q_OBJECT
public:
    explicit TModuleTree(QObject *parent = nullptr);
    ~TModuleTree() override;

    // When a working database was opened / when it is closed.
    void PrepareTreeQueries();
    void UnprepareTreeQueries();

    // The tree query takes the order the user chose for the matching grid:
    // the grid's sort items whose fields the tree query has, in the grid's
    // order; none of them gives the tree query its own order back.
    static void SyncTreeOrder(TQuery *listQuery, TQuery *treeQuery);
    // The node caption of QueryBrdObjTree's current row.
    QString GetObjectNodeCaption() const;

    TQuery *QueryBridgeTree = nullptr;
    TQuery *QueryBrdObjTree = nullptr;
    TQuery *QueryListBridgesTree = nullptr;
    TQuery *QueryRegionBridgesTree = nullptr;
    TQuery *QueryOwnerBridgesTree = nullptr;
};

// The module of the run; none before it is made.
TModuleTree *ModuleTree();

// One bridge of a road's bridges folder and of a list, under the conditions of QueryBridgeTree and
// QueryListBridgesTree: Cm_Name, Cm_Kilometer and the road's name (null for the road's own folder), no row
// when the folder does not hold the bridge. Parameters: the bridge, then the road or the list.
QString WayBridgeNodeSql();
QString ListBridgeNodeSql();
// The road of one bridge of a list (Brd_WayNo), no row when the list does not hold it; the same parameters.
QString ListBridgeWaySql();

// ---- The texts of the nodes ----

// The sort items of `listItems` (each "field [ASC|DESC]", already named by
// field) whose fields are among the fields of `treeLine`, as the tree query
// spells them, with their direction; joined by ", ". Empty when none is.
QString SyncTreeOrderLine(const QStringList &listItems, const QString &treeLine);
// The items of an ORDER BY list: split at commas, a blank after a comma skipped.
QStringList SplitOrderItems(const QString &line);
// Name with line breaks as blanks (else "Объект без имени") and " (type)";
// a long name is cut so that the type stays whole at the end.
QString ObjectNodeCaption(const QString &name, const QString &type, int treeNodeSize);
// Name ("сооружение" when empty, line breaks as blanks) + " на км " + the
// kilometre text + " а/д " + the road, the last part only with a road.
QString BridgeText(const QString &name, const QString &kmText, const QString &wayName);
// 1 for a picture ("G"), 2 for a document ("O"), else 0.
int ObjectKindOfTypeId(const QString &typeId);
// The tree images of a bridge object of the kind: 12/13, 18/19, else -1.
int ObjectImageIndex(int kind, bool selected);
// The setting TreeNodeSize.
int TreeNodeSize();

// ---- Tree routines ----

// The root's child with that id; none without a tree or root object.
QTreeWidgetItem *FindTopNode(QTreeWidget *tree, qint32 folderId);
// The child subId of that top folder.
QTreeWidgetItem *FindSubNode(QTreeWidget *tree, qint32 folderId, qint32 subId);
// The road's node under "Дороги"; with `build` the folder's children are
// rebuilt once when the road is missing.
QTreeWidgetItem *FindWayNode(QTreeWidget *tree, qint32 wayNo, bool build);
// The "Мосты" child (id 1) of a road node.
QTreeWidgetItem *FindWayBridgesNode(QTreeWidgetItem *wayNode);
QTreeWidgetItem *FindQueryNode(QTreeWidget *tree, qint32 qryNo, bool build);
QTreeWidgetItem *FindListNode(QTreeWidget *tree, qint32 listNo, bool build);
void DeleteQueryNode(QTreeWidget *tree, qint32 qryNo);
void DeleteListNode(QTreeWidget *tree, qint32 listNo);
void RenameQueryNode(QTreeWidget *tree, qint32 qryNo, const QString &name);
// An empty name becomes "Список без имени".
void RenameListNode(QTreeWidget *tree, qint32 listNo, const QString &name);

// ---- Rebuilding record folders ----

// Walks the rows of `query` from the first, calling `perRow` at each, with
// the progress window above `threshold` rows (owned by `owner`). A grid query
// (`keyField` given) walks with its controls disabled and goes back to the
// row of the key it stood on; a tree query is closed afterwards. Failures
// pass on after that cleanup.
void WalkLevelQuery(QWidget *owner, TQuery *query, const QString &keyField, int threshold,
                    const std::function<void()> &perRow);
// The rows (their indices) of a browsing dataset in the order of an ORDER BY line of "Field [ASC|DESC]" items over
// its fields, as SQLite gives it with its plain collation: the cells are compared as the rows hold them, and rows
// alike in every item keep their order. False when the line names a field the rows lack or the dataset is not
// browsing.
bool RowsInOrder(const TDataSet *rows, const QString &orderLine, QList<int> &order);
