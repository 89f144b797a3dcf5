/*
 * Gives the navigator tree its bridge levels: the bridges of a road, a bridge and its objects, the
 * saved queries, and the bridge lists. Each level fills its child nodes from a tree query or from
 * the form's view, takes or finds the child row when the user goes down, and raises EBadNextLevel
 * when that child is gone. Positions are saved and restored as numbered words that all levels
 * share. Views are read again only once marked stale, so a level that finds a deleted row marks
 * its view before raising. Folders of bridges build light nodes whose text is made when first
 * shown.
 */
#include "passport/bridge/levels_bridge.h"

#include "framework/field_editor/db_inp_list_box.h"
#include "framework/routines/utils.h"
#include "passport/bridge/form_bridge.h"
#include "passport/main/module_database.h"
#include "passport/navigator/bridge_list_sql.h"
#include "passport/navigator/form_make_tree_progress.h"
#include "passport/navigator/level_position.h"
#include "passport/navigator/levels.h"
#include "passport/navigator/module_tree.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/text/kilometre.h"
#include "platform/ui/message_box.h"

#include <QScopeGuard>
#include <QTabWidget>
#include <QTreeWidgetItem>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// The rebuild of the objects of a bridge runs once at a time in the program.
bool g_bridgeRebuilding = false;

bool RecordExists(const QString &sql, qint32 key)
{
    // Asks the main database itself, since an open view may still hold a row deleted meanwhile.
    // The statement has to select something that is not null, such as 1: no row is told by a null
    // result.
    return !OpenDatabaseByAlias(MainDatabaseName())->SelectValue(sql, {key}).isNull();
}

void Inform(const QString &text, const QString &caption)
{
    ShowMessageBox(text, caption, MB_OK | MB_ICONINFORMATION);
}

// -1 stands for a closed or empty query and for a null key alike.
qint32 CurrentKey(TDataSet *query, const QString &field)
{
    if (!query->Active() || query->IsEmpty())
        return -1;
    const TField *key = query->FieldByName(field);
    return key->IsNull() ? -1 : key->AsInteger();
}

QString CurrentText(TDataSet *query, const QString &field)
{
    return query->Active() && !query->IsEmpty() ? query->FieldByName(field)->AsString() : QString();
}

// Go-down mode takes the key of the current row of the level's view (an empty
// view says so and gives none); locate mode puts the rows on the key, once
// reopened when it is not there. True when there is a key to go on with.
bool TakeOrLocate(bool locate, TFormBridge *form, TLevelCode level, qint32 &childId, const QString &emptyText,
                  const QString &caption)
{
    const TBridgeView *view = form->FindView(level);
    TQuery *query = view->Query;
    const QString &keyField = view->KeyField;
    if (locate) {
        // The first search is skipped for a closed view, which Reopen then opens.
        if (!query->Active() || !query->Locate(keyField, childId)) {
            form->Reopen(level);
            // The result of this second search is not used: the caller checks for itself that the
            // record exists and raises its own message.
            query->Locate(keyField, childId);
        }
        return true;
    }
    childId = CurrentKey(query, keyField);
    // The message is meant for a view without rows. A null key in a filled view also gives -1 but
    // goes on, and the caller's check of the record decides.
    if (childId == -1 && (!query->Active() || query->IsEmpty())) {
        Inform(emptyText, caption);
        return false;
    }
    return true;
}

} // namespace

void RegisterBridgeLevels()
{
    // Ties level codes to factories. CreateFixedChildren looks the folders up here and leaves out
    // a code without a class, so registration has to come before the tree is built.
    RegisterLevelClass(lcWayBridges, &MakeLevel<TPass__Ways_Way_Bridges>);
    RegisterLevelClass(lcBridge, &MakeLevel<TPass_Bridge>);
    RegisterLevelClass(lcBridgeObject, &MakeLevel<TPass__Bridge_Object>);
    RegisterLevelClass(lcBridges, &MakeLevel<TPass_Bridges>);
    RegisterLevelClass(lcQueries, &MakeLevel<TPass__Bridges_Queries>);
    RegisterLevelClass(lcQuery, &MakeLevel<TPass__Bridges_Queries_Query>);
    RegisterLevelClass(lcLists, &MakeLevel<TPass__Bridges_Lists>);
    RegisterLevelClass(lcList, &MakeLevel<TPass__Bridges_Lists_List>);
}

// ---- Shared parts ----

TFormBridge *TPass_BridgeLevel::BridgeForm() const
{
    // Null when the level has no form or one of another class; the methods below test for it
    // instead of assuming a bridge form.
    return qobject_cast<TFormBridge *>(Form());
}

const TBridgeView *TPass_BridgeLevel::View() const
{
    const TFormBridge *form = BridgeForm();
    // The view is found by the level's own code, which lets the shared methods below serve the
    // different levels unchanged.
    return form ? form->FindView(LevelCode()) : nullptr;
}

qint32 TPass_BridgeLevel::CurrentChildKey() const
{
    const TBridgeView *view = View();
    return view && view->Query ? CurrentKey(view->Query, view->KeyField) : -1;
}

bool TPass_BridgeLevel::LocateChildKey(qint32 key)
{
    const TBridgeView *view = View();
    return view && view->Query && view->Query->Active() && view->Query->Locate(view->KeyField, key);
}

TDBGridEh *TPass_BridgeLevel::PositionGrid() const
{
    const TBridgeView *view = View();
    return view && view->Query ? view->Grid : nullptr;
}

void TPass_BridgeLevel::SavePosition(TLevelPosition &position)
{
    const TDBGridEh *grid = PositionGrid();
    // A level without a current row writes -1, and one without a grid writes column 0.
    position.WriteRow(Depth(), CurrentChildKey(), grid ? grid->SelectedIndex() : 0);
}

void TPass_BridgeLevel::RestorePosition(const TLevelPosition &position)
{
    // The child's key lies one word past the level's depth: a level at depth 2 reads Words[3]. A
    // depth that would point outside the array restores nothing.
    const int word = Depth() + 1;
    if (word < 1 || word >= TLevelPosition::WordCount)
        return;
    const qint32 key = position.Words[std::size_t(word)];
    // A stored row that is gone leaves the rest as it is.
    if (key != -1 && !LocateChildKey(key))
        return;
    // Comes before the grid is asked for: a view's grid may not have been built yet, and its
    // column could then not be set.
    if (TFormBridge *form = BridgeForm())
        form->EnsureViews();
    if (TDBGridEh *grid = PositionGrid())
        grid->SetSelectedIndex(position.Words[8]);
}

void TPass_BridgeFolder::AddBridgeNode(qint32 bridgeNo, const QString &name, double km, const QString &wayName)
{
    // A folder showing only its placeholder has not been built. Nothing is added to it, since its
    // build will read all the bridges, this one included.
    if (!Node() || HasOnlyPlaceholder())
        return;
    Node()->addChild(MakeBridgeNode(bridgeNo, name, QVariant(km), wayName, TreeNodeSize(), BridgeIcon()));
}

void TPass_BridgeFolder::AddBridgeNodeText(qint32 bridgeNo, const QString &name, const QString &kmText,
                                           const QString &wayName)
{
    if (!Node() || HasOnlyPlaceholder())
        return;
    // The text goes in as a string QVariant, which the node uses as it stands instead of
    // formatting a number.
    Node()->addChild(MakeBridgeNode(bridgeNo, name, QVariant(kmText), wayName, TreeNodeSize(), BridgeIcon()));
}

namespace {

// A row's value of an integer field as the field reads it.
qint32 RowInteger(const TDataSet *rows, int row, const TField *field)
{
    // The cell is read straight from the row store when it holds an integer; other kinds go
    // through the field's conversion, where a null becomes 0.
    TRowStore::TCell cell;
    if (rows->RowCell(row, field, cell) && cell.Type == TRowStore::ctInteger)
        return qint32(cell.Integer);
    return qvariant_cast<qint32>(rows->RowValue(row, field));
}

// A bridge node with its level's pictures without the level (they are every bridge's), its children not built;
// filled while apart from the tree, so the view hears of the node once, when it is added.
TObjectNode *WithBridgeImages(TLazyLevelNode *node, const QIcon &icon)
{
    node->SetImages(TPass_Bridge::NodeImage, TPass_Bridge::NodeSelectedImage, icon);
    AddPlaceholder(node);
    return node;
}

// The UTF-8 names of the bridges of a folder built from rows already read, in one block its nodes share: a folder
// of thousands shows a few of them, and each makes its text only when it is shown.
using TNameBlock = std::shared_ptr<const std::string>;

// A bridge's node as its folder builds it: its level made when first asked for (TLazyLevelNode), its text when
// first read, from the parts of its row; a folder of thousands shows a few of them.
class TBridgeNode : public TLazyLevelNode
{
public:
    // `km`: null for none, a number, or the kilometre's text.
    TBridgeNode(qint32 bridgeNo, const QString &name, const QVariant &km, const QString &wayName, int treeNodeSize)
        : TLazyLevelNode(bridgeNo)
        , m_name(name)
        , m_way(wayName)
        , m_size(treeNodeSize)
    {
        if (km.isNull()) {
            m_state = NoKm;
        } else if (km.typeId() == QMetaType::QString) {
            m_text = km.toString();
            m_state = KmText;
        } else {
            m_km = km.toDouble();
            m_state = KmNumber;
        }
    }
    // The name: the `size` bytes at `at` of the block; `km` none for no kilometre.
    TBridgeNode(qint32 bridgeNo, const TNameBlock &names, std::size_t at, std::size_t size, std::optional<double> km,
                const QString &wayName, int treeNodeSize)
        : TLazyLevelNode(bridgeNo)
        , m_way(wayName)
        , m_names(names)
        , m_nameAt(quint32(at))
        , m_nameSize(quint32(size))
        , m_km(km.value_or(0))
        , m_size(treeNodeSize)
        , m_state(km ? KmNumber : NoKm)
    {}

    QVariant data(int column, int role) const override
    {
        // The text is kept outside the base class's data, so display and edit reads of column 0
        // must be answered here; everything else is the base class's.
        if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole))
            return Text();
        return TLazyLevelNode::data(column, role);
    }

    void setData(int column, int role, const QVariant &value) override
    {
        if (column != 0 || (role != Qt::DisplayRole && role != Qt::EditRole)) {
            TLazyLevelNode::setData(column, role, value);
            return;
        }
        const QString text = value.toString();
        // The comparison also makes the text, so the state is Made before m_text is replaced.
        // Without that a later read would build the old title again over the new one.
        if (text == Text())
            return;
        m_text = text;
        // The base setData is not called for this text, so the view has to be told of the change
        // here.
        emitDataChanged();
    }

private:
    // A node starts in one of the first three states and moves once to Made, where it stays.
    enum TState : quint8
    {
        NoKm,
        KmNumber,
        KmText, // m_text holds it until the text is made
        Made,
    };

    const QString &Text() const
    {
        // The first read joins the parts into the cut title; later ones return it at once. This
        // happens inside data(), which is const, hence the mutable members.
        if (m_state != Made) {
            // The kilometre has to be taken out before m_text is assigned below: in the KmText
            // state both use the same member.
            const QString km = m_state == KmNumber ? FormatKilometre(m_km) : m_state == KmText ? m_text : QString();
            if (m_names)
                m_name = QString::fromUtf8(m_names->data() + m_nameAt, qsizetype(m_nameSize));
            m_text = CutLevelTitle(BridgeText(m_name, km, m_way), m_size);
            // The parts are not needed any more. Dropping the share of the name block lets it be
            // freed once the last node of the folder has made its text or is deleted.
            m_name = QString();
            m_way = QString();
            m_names.reset();
            m_state = Made;
        }
        return m_text;
    }

    mutable QString m_text;
    mutable QString m_name;
    mutable QString m_way;
    mutable TNameBlock m_names;
    // Place and length within the shared block, in bytes and not in characters. Both are 32 bits
    // wide, so the names of one folder have to stay below 4 GiB.
    quint32 m_nameAt = 0;
    quint32 m_nameSize = 0;
    double m_km = 0;
    int m_size;
    mutable TState m_state = NoKm;
};

// The parts of the bridge nodes of a folder built from rows already read, each taken from the cell as the rows hold
// it; a cell of another kind than its field's (a text in a number column) is taken as the field reads it.
class TBridgeRowParts
{
public:
    TBridgeRowParts(const TDataSet *rows, const TField *bridgeNo, const TField *name, const TField *km,
                    const TField *way, std::size_t count)
        : m_rows(rows)
        , m_bridgeNo(bridgeNo)
        , m_name(name)
        , m_km(km)
        , m_way(way)
    {
        // About the bytes of a name of a bridge; the block grows when they are more.
        m_block->reserve(count * 48);
    }

    // The nodes get read-only access to the same string that AddName goes on extending.
    const TNameBlock &Names() const { return m_names; }

    qint32 BridgeNo(int row) const { return RowInteger(m_rows, row, m_bridgeNo); }

    // The name's bytes appended to the block: where they start and how many.
    std::pair<std::size_t, std::size_t> AddName(int row)
    {
        // The place is kept as an offset because a later append may move the block's bytes and
        // leave a pointer dangling. With 10 bytes in the block, a name of 5 gives {10, 5}.
        const std::size_t at = m_block->size();
        TRowStore::TCell cell;
        if (m_rows->RowCell(row, m_name, cell) && (cell.Type == TRowStore::ctText || cell.Type == TRowStore::ctNull))
            m_block->append(cell.Bytes.data(), std::size_t(cell.Bytes.size()));
        else
            m_block->append(m_rows->RowValue(row, m_name).toString().toStdString());
        return {at, m_block->size() - at};
    }

    std::optional<double> Kilometre(int row) const
    {
        // Nullopt means no kilometre and is not the same as 0. Real and integer cells are taken as
        // they are; a text or other cell falls through to the field's own conversion.
        TRowStore::TCell cell;
        if (m_rows->RowCell(row, m_km, cell)) {
            if (cell.Type == TRowStore::ctNull)
                return std::nullopt;
            if (cell.Type == TRowStore::ctFloat)
                return cell.Real;
            if (cell.Type == TRowStore::ctInteger)
                return double(cell.Integer);
        }
        const QVariant km = m_rows->RowValue(row, m_km);
        return km.isNull() ? std::nullopt : std::optional<double>(km.toDouble());
    }

    // A road's name made once for the rows that share it.
    QString WayName(int row)
    {
        // Without a road field the folder shows bridges of one known road, and the node gets no
        // road name.
        if (!m_way)
            return QString();
        TRowStore::TCell cell;
        if (!m_rows->RowCell(row, m_way, cell) || (cell.Type != TRowStore::ctText && cell.Type != TRowStore::ctNull))
            return m_rows->RowValue(row, m_way).toString();
        if (cell.Type == TRowStore::ctNull)
            return QString();
        const std::string_view bytes(cell.Bytes.data(), std::size_t(cell.Bytes.size()));
        // A default view has a null data pointer, which tells that no road was seen yet from a
        // road with an empty name. For rows of roads A, A, B the second row is answered here and
        // only the first and third reach the map.
        if (m_lastWay.data() && bytes == m_lastWay)
            return m_lastWayName;
        // The map is searched by the raw bytes, so a name already seen is not converted from UTF-8
        // again. The copies handed out share one QString buffer.
        auto seen = m_ways.find(bytes);
        if (seen == m_ways.end())
            seen = m_ways.emplace(bytes, QString::fromUtf8(cell.Bytes)).first;
        m_lastWay = bytes;
        m_lastWayName = seen->second;
        return m_lastWayName;
    }

private:
    const TDataSet *m_rows;
    const TField *m_bridgeNo;
    const TField *m_name;
    const TField *m_km;
    const TField *m_way;
    std::shared_ptr<std::string> m_block = std::make_shared<std::string>();
    // Has to stand below m_block: members are initialized in the order of their declaration, and
    // this one copies the pointer made there.
    TNameBlock m_names = m_block;
    // The bytes are the rows' own, which stay while the folder is built.
    std::unordered_map<std::string_view, QString> m_ways;
    std::string_view m_lastWay;
    QString m_lastWayName;
};

} // namespace

TObj_Any *TPass_BridgeFolder::MakeChildLevel(TLazyLevelNode *node)
{
    // The number given to the node at its creation becomes the id of the level, so the rest of the
    // row is not needed to make it.
    return node ? TObj_Any::Create<TPass_Bridge>(BridgeNodeForm(), node->LevelId(), node) : nullptr;
}

TObjectNode *TPass_BridgeFolder::MakeBridgeNode(qint32 bridgeNo, const QString &name, const QVariant &km,
                                                const QString &wayName, int treeNodeSize, const QIcon &icon)
{
    // The node comes back without a parent; the caller has to add it to the tree.
    return WithBridgeImages(new TBridgeNode(bridgeNo, name, km, wayName, treeNodeSize), icon);
}

QIcon TPass_BridgeFolder::BridgeIcon()
{
    return LevelNodeIcon(TPass_Bridge::NodeImage, TPass_Bridge::NodeSelectedImage);
}

void TPass_BridgeFolder::AddBridgeRows(TQuery *tree, QWidget *owner, int threshold, const QString &wayField)
{
    if (!Node() || HasOnlyPlaceholder())
        return;
    // Looked up once: the walk reads them for every row.
    const TField *bridgeNo = tree->FieldByName(QStringLiteral("Brd_No"));
    const TField *name = tree->FieldByName(QStringLiteral("Cm_Name"));
    const TField *km = tree->FieldByName(QStringLiteral("Cm_Kilometer"));
    // An empty field name means the query has no road column, as below a road.
    const TField *way = wayField.isEmpty() ? nullptr : tree->FieldByName(wayField);
    // Title length and icon are the same for all nodes of the folder, so they are fetched once
    // before the walk.
    const int size = TreeNodeSize();
    const QIcon icon = BridgeIcon();
    TFolderBuild build(this, tree->RecordCount());
    WalkLevelQuery(owner, tree, QString(), threshold, [&] {
        const qint32 no = bridgeNo->AsInteger();
        // A bridge whose node the build keeps is not made a second time; only new ones cost a
        // node.
        if (!build.Keep(no))
            build.Add(MakeBridgeNode(no, name->AsString(), km->IsNull() ? QVariant() : QVariant(km->AsFloat()),
                                     way ? way->AsString() : QString(), size, icon));
    });
}

void TPass_BridgeFolder::AddBridgeRowsOf(const TDataSet *rows, const QList<int> &order, QWidget *owner, int threshold,
                                         const QString &wayField)
{
    if (!Node() || HasOnlyPlaceholder())
        return;
    // A field the rows lack raises, as it does in a walk of a query.
    TBridgeRowParts parts(rows, rows->FieldByName(QStringLiteral("Brd_No")),
                          rows->FieldByName(QStringLiteral("Cm_Name")),
                          rows->FieldByName(QStringLiteral("Cm_Kilometer")),
                          wayField.isEmpty() ? nullptr : rows->FieldByName(wayField), std::size_t(order.size()));
    const int size = TreeNodeSize();
    const QIcon icon = BridgeIcon();
    // Built from stored rows by their index, so the current row of the grid they come from does
    // not move.
    TFolderBuild build(this, order.size());
    TTreeProgress progress(owner, int(order.size()), threshold);
    for (const int row : order) {
        const qint32 no = parts.BridgeNo(row);
        // The name is appended only for a node that is really made, so kept bridges take no room
        // in the block.
        if (!build.Keep(no)) {
            const auto [at, length] = parts.AddName(row);
            build.Add(WithBridgeImages(
                new TBridgeNode(no, parts.Names(), at, length, parts.Kilometre(row), parts.WayName(row), size), icon));
        }
        // Kept rows are counted too, since the progress was set up for the whole order.
        progress.Step();
    }
}

QTreeWidgetItem *TPass_BridgeFolder::BuildChildAlone(qint32 bridgeNo)
{
    if (!Node() || !IsWorkingDatabaseOpen())
        return nullptr;
    // Reads the one bridge with the statement and parameters of the folder itself, so a bridge
    // that does not belong to it gives no row and no node.
    const QList<QVariantList> rows =
        OpenDatabaseByAlias(MainDatabaseName())->SelectRows(BridgeNodeSql(), BridgeNodeParams(bridgeNo));
    if (rows.isEmpty())
        return nullptr;
    const QVariantList &row = rows.first();
    // The columns have to come in the order name, kilometre, road name, the order in which they
    // are read here.
    const QVariant km = row.at(1).isNull() ? QVariant() : QVariant(row.at(1).toDouble());
    TObjectNode *node =
        MakeBridgeNode(bridgeNo, row.at(0).toString(), km, row.at(2).toString(), TreeNodeSize(), BridgeIcon());
    // There is no test for a placeholder here, unlike in AddBridgeNode: the node is made in a
    // folder not built yet as well.
    Node()->addChild(node);
    return node;
}

// ---- The bridges of a road ----

TPass__Ways_Way_Bridges::TPass__Ways_Way_Bridges(TFormAnyObj *form, qint32 id)
    : TPass_BridgeFolder(form, id)
{}

int TPass__Ways_Way_Bridges::GetImageIndex(int selected)
{
    return selected ? 7 : 6;
}

void TPass__Ways_Way_Bridges::RebuildChildren()
{
    ClearChildrenForBuild();
    TFormBridge *form = BridgeForm();
    TModuleTree *module = ModuleTree();
    const TPass_Any *road = ParentPass();
    if (!form || !module || !road || !IsWorkingDatabaseOpen())
        return;
    TQuery *tree = module->QueryBridgeTree;
    // Closed before the parameter changes, so that opening it below reads the rows of this road.
    tree->Close();
    tree->ParamByName(QStringLiteral("Way_No"))->SetAsInteger(road->Id());
    // The order of these steps matters: the view is brought up to date, its sort order is passed
    // on to the tree query, and only then is that query opened.
    RefreshLevelData();
    TModuleTree::SyncTreeOrder(form->QueryBridge, tree);
    tree->Open();
    AddBridgeRows(tree, form->GetBrowser(), WayBridgesProgressThreshold);
}

QString TPass__Ways_Way_Bridges::BridgeNodeSql() const
{
    return WayBridgeNodeSql();
}

QVariantList TPass__Ways_Way_Bridges::BridgeNodeParams(qint32 bridgeNo) const
{
    const TPass_Any *road = ParentPass();
    // In the order of the question marks of the statement: the bridge first, then its road, or -1
    // for a level without a parent.
    return {bridgeNo, road ? road->Id() : -1};
}

void TPass__Ways_Way_Bridges::RefreshLevelData()
{
    if (TFormBridge *form = BridgeForm())
        form->ReopenIfStale(lcWayBridges);
}

QString TPass__Ways_Way_Bridges::GetLevelCaption()
{
    const TFormBridge *form = BridgeForm();
    const TFormWay *way = form ? form->GetFormWay() : nullptr;
    return QStringLiteral("Мосты на а/д ") + LineBreaksToBlanks(way ? way->CurrentWayName() : QString());
}

void TPass__Ways_Way_Bridges::GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name)
{
    // The code works both ways. Coming in, lcNone asks to go down to the current row, and another
    // code asks to find childId; going out, lcNone means there is nowhere to go. It is cleared
    // first so that an early return says just that.
    const bool locate = childCode != lcNone;
    childCode = lcNone;
    TFormBridge *form = BridgeForm();
    if (!form)
        return;
    if (!TakeOrLocate(locate, form, lcWayBridges, childId,
                      QStringLiteral("Текущая дорога") + QStringLiteral(" не содержит мостов."),
                      QStringLiteral("Переход к просмотру паспорта моста")))
        return;
    // A refused selection means the bridge is gone. The view is marked stale before raising, so
    // the next refresh drops the row.
    if (!form->SelectBridge(childId)) {
        form->MarkStale(lcWayBridges);
        throw EBadNextLevel((locate ? name : QStringLiteral("Мост")) + QStringLiteral(" был удален"), lcWayBridges);
    }
    childCode = lcBridge;
}

// ---- A bridge ----

TPass_Bridge::TPass_Bridge(TFormAnyObj *form, qint32 id)
    : TPass_BridgeLevel(form, id)
{}

int TPass_Bridge::GetImageIndex(int selected)
{
    return selected ? NodeSelectedImage : NodeImage;
}

void TPass_Bridge::RebuildChildren()
{
    // A rebuild asked for while one is running returns before it touches a node; otherwise it
    // would delete the children the running one is adding and reopen the query it is walking.
    if (g_bridgeRebuilding)
        return;
    g_bridgeRebuilding = true;
    // Resets the flag on every way out, exceptions included; left set, it would block the rebuild
    // of all bridges.
    const auto clear = qScopeGuard([] { g_bridgeRebuilding = false; });
    DeleteChildNodes(Node());
    TFormBridge *form = BridgeForm();
    TModuleTree *module = ModuleTree();
    if (!form || !module || !IsWorkingDatabaseOpen())
        return;
    TQuery *tree = module->QueryBrdObjTree;
    tree->Close();
    tree->ParamByName(QStringLiteral("Brd_No"))->SetAsInteger(Id());
    tree->Open();
    TQuery *navigation = form->QueryNavBrdObj;
    // The view is open on this same bridge but counts other objects than the fresh tree query, say
    // 5 against 6: it is out of date and is reopened by the refresh that follows. An equal count
    // leaves it as it is.
    if (navigation->Active() && navigation->ParamByName(QStringLiteral("Obj_Bridge"))->Value() == QVariant(Id())
        && navigation->RecordCount() != tree->RecordCount())
        form->MarkStale(lcBridge);
    RefreshLevelData();
    WalkLevelQuery(form->GetBrowser(), tree, QString(), ObjectsProgressThreshold, [&] {
        AddObjectNode(tree->FieldByName(QStringLiteral("Obj_No"))->AsInteger(),
                      ObjectKindOfTypeId(tree->FieldByName(QStringLiteral("Obj_TypeID"))->AsString()),
                      module->GetObjectNodeCaption());
    });
}

void TPass_Bridge::RefreshLevelData()
{
    // Nodes can be built for a bridge whose passport is not the one open; the form's view then
    // belongs to another bridge and is not touched.
    if (TFormBridge *form = BridgeForm(); form && form->PassportBridge() == Id())
        form->ReopenIfStale(lcBridge);
}

void TPass_Bridge::AddObjectNode(qint32 objNo, int kind, const QString &caption)
{
    // An unbuilt bridge gets no single object: its build reads them all.
    if (!Node() || HasOnlyPlaceholder())
        return;
    auto *node = new TObjectNode(Node(), caption);
    auto *object = TObj_Any::Create<TPass__Bridge_Object>(Form(), objNo, node);
    // Set after the level has its node, because the picture depends on the kind and SetObjectKind
    // attaches the node again to renew it.
    object->SetObjectKind(kind);
}

QString TPass_Bridge::BridgeCaption()
{
    TFormBridge *form = BridgeForm();
    if (!form)
        return {};
    // The full caption, taken from the passport open on the form and not from the node, with the
    // road and without a cut.
    const TPassportCaption caption = form->PassportCaption();
    const QString km = caption.Kilometer.isNull() ? QString() : FormatKilometre(caption.Kilometer.toDouble());
    return BridgeText(BridgeNameText(caption.Name, caption.Obstacle), km, LineBreaksToBlanks(caption.WayName));
}

QString TPass_Bridge::GetLevelCaption()
{
    TPass_Any *parent = ParentPass();
    // The parent adds its own ending, so the same bridge is captioned differently below a road and
    // below a list.
    return BridgeCaption() + (parent ? parent->GetChildBridgeSuffix() : QString());
}

QString TPass_Bridge::GetObjectTitle()
{
    TFormBridge *form = BridgeForm();
    if (!form || !Navigator())
        return {};
    const TPassportCaption caption = form->PassportCaption();
    const TPass_Any *parent = ParentPass();
    // Below a road's folder the road is known from the parent, so the node leaves it out.
    // Elsewhere it is shown, and the whole title is cut to the node size.
    const QString road = parent && parent->LevelCode() == lcWayBridges ? QString() : caption.WayName;
    const QString km = caption.Kilometer.isNull() ? QString() : FormatKilometre(caption.Kilometer.toDouble());
    return CutLevelTitle(BridgeText(BridgeNameText(caption.Name, caption.Obstacle), km, road), TreeNodeSize());
}

void TPass_Bridge::AfterGoUp()
{
    // Coming back from an object shows the page that lists the objects; if it is already active
    // nothing is switched.
    if (TFormBridge *form = BridgeForm(); form && form->GetPageTag() != TFormBridge::ObjectsPageTag)
        form->ActivatePage(TFormBridge::ObjectsPageTag);
}

void TPass_Bridge::SavePosition(TLevelPosition &position)
{
    TFormBridge *form = BridgeForm();
    // A position that already holds something gets only the usual row of this level. An empty one
    // means the passport itself is the selected level.
    if (!position.IsEmpty() || !form) {
        TPass_BridgeLevel::SavePosition(position);
        return;
    }
    // The passport selected: its page, the page's row and the editor's line.
    const TInpListBox *editor = form->GetActiveEditor();
    const int tag = form->GetPageTag();
    position.WriteRow(Depth(), CurrentChildKey(), editor ? editor->CurrentLine() : 0);
    // Without an active page the tag is negative and 0 is stored in its place.
    position.Words[6] = tag < 0 ? 0 : tag;
    position.Words[7] = form->PageRowKey(tag);
}

void TPass_Bridge::RestorePosition(const TLevelPosition &position)
{
    TFormBridge *form = BridgeForm();
    // Page, row and line are restored in this order, each depending on the one before, and the
    // first that fails ends the restoring: a line number means nothing on another page or row.
    if (!form || !form->ActivatePage(position.Words[6]))
        return;
    const qint32 row = position.Words[7];
    // 0 stands for no stored row, so only the line is restored then.
    if (row != 0 && !form->LocatePageRow(position.Words[6], row))
        return;
    TInpListBox *editor = form->GetActiveEditor();
    const int line = position.Words[8];
    // The stored line may not fit the editor now shown, so it is used only when it is within the
    // line count and enabled.
    if (editor && editor->isVisible() && line >= 0 && line < editor->LineCount() && !editor->IsLineDisabled(line))
        editor->SetCurrentLine(line);
}

void TPass_Bridge::GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name)
{
    const bool locate = childCode != lcNone;
    childCode = lcNone;
    TFormBridge *form = BridgeForm();
    if (!form)
        return;
    TQuery *objects = form->QueryNavBrdObj;
    if (!TakeOrLocate(locate, form, lcBridge, childId, QStringLiteral("Мост не содержит объектов."),
                      QStringLiteral("Переход к просмотру объекта")))
        return;
    // The view may still show an object that has been deleted, so the table itself is asked before
    // the form opens it.
    if (!RecordExists(QStringLiteral("SELECT 1 FROM BrdObj WHERE Obj_No = ?"), childId)) {
        form->MarkStale(lcBridge);
        const QString objectName = locate ? name : CurrentText(objects, QStringLiteral("Obj_Name"));
        throw EBadNextLevel(QStringLiteral("Объект \"%1\" был удален").arg(objectName), lcBridge);
    }
    // 0 means not known. The tree node is asked first; when it is not built or has no kind, the
    // kind is worked out from the type of the view's row.
    int kind = 0;
    if (QTreeWidgetItem *node = FindChild(childId))
        if (auto *object = qobject_cast<TPass__Bridge_Object *>(LevelOfNode(node)))
            kind = object->ObjectKind();
    if (kind == 0 && objects->Locate(QStringLiteral("Obj_No"), childId))
        kind = ObjectKindOfTypeId(CurrentText(objects, QStringLiteral("Obj_TypeID")));
    form->OpenBridgeObject(childId, kind);
    childCode = lcBridgeObject;
}

// ---- A bridge object ----

TPass__Bridge_Object::TPass__Bridge_Object(TFormAnyObj *form, qint32 id)
    : TPass_BridgeLevel(form, id)
{}

int TPass__Bridge_Object::GetImageIndex(int selected)
{
    return ObjectImageIndex(m_objectKind, selected);
}

void TPass__Bridge_Object::SetObjectKind(int kind)
{
    m_objectKind = kind;
    // Attaching the same node again makes it take the picture of the new kind. A level without a
    // node just keeps the kind.
    if (TObjectNode *node = Node())
        AttachNode(node);
}

QString TPass__Bridge_Object::ObjectName() const
{
    // The navigation row stands on the object while it is shown; a row elsewhere leaves the stored name.
    if (const TFormBridge *form = BridgeForm();
        form && CurrentKey(form->QueryNavBrdObj, QStringLiteral("Obj_No")) == Id())
        return form->QueryNavBrdObj->FieldByName(QStringLiteral("Obj_Name"))->AsString();
    // Another row is current, so the name is read from the table; a deleted object gives an empty
    // name, which GetLevelCaption words as an object without one.
    const QVariant name = OpenDatabaseByAlias(MainDatabaseName())
                              ->SelectValue(QStringLiteral("SELECT Obj_Name FROM BrdObj WHERE Obj_No = ?"), {Id()});
    return name.isNull() ? QString() : name.toString();
}

QString TPass__Bridge_Object::GetLevelCaption()
{
    const QString name = ObjectName();
    // The name and the bridge's whole caption are joined by a hyphen, and that caption already
    // carries the ending of the bridge's own parent.
    auto *bridge = qobject_cast<TPass_Bridge *>(ParentPass());
    return (name.isEmpty() ? QStringLiteral("Объект без имени") : name) + u'-'
           + (bridge ? bridge->GetLevelCaption() : QString());
}

QString TPass__Bridge_Object::GetObjectTitle()
{
    return Node() ? Node()->text(0) : QString();
}

void TPass__Bridge_Object::AfterActivate()
{
    // The form has one object page for all kinds and has to be told which one is now active.
    if (TFormBridge *form = BridgeForm())
        form->SetObjectKind(m_objectKind);
}

// ---- The bridges folder ----

TPass_Bridges::TPass_Bridges(TFormAnyObj *form, qint32 id)
    : TPass_BridgeLevel(form, id)
{}

int TPass_Bridges::GetImageIndex(int selected)
{
    return selected ? 7 : 6;
}

void TPass_Bridges::CreateFixedChildren()
{
    TFormBridge *form = BridgeForm();
    if (!form || !Node())
        return;
    // The grid's rows are cleared before they are filled again, so a repeated call does not double
    // them.
    form->ClearFolderRows();
    // The numbers serve as level ids, as the keys of the grid rows and as the index into the codes
    // in GetNextLevel, so both tables have to change together.
    static const std::pair<qint32, TLevelCode> folders[] = {
        {1, lcQueries}, {2, lcLists}, {3, lcRegions}, {4, lcOwners}};
    for (const auto &[no, code] : folders) {
        const TLevelClass levelClass = LevelClass(code);
        TFormAnyObj *folderForm = FormOfLevel(form, code);
        // A folder without a registered class or a form is left out of the tree and of the grid
        // alike, so neither offers a way to it.
        if (!levelClass || !folderForm)
            continue;
        QString name;
        switch (no) {
        case 1:
            name = QStringLiteral("Запросы");
            break;
        case 2:
            name = QStringLiteral("Списки");
            break;
        case 3:
            name = QStringLiteral("Районы");
            break;
        default:
            name = QStringLiteral("Эксплуатирующие организации");
            break;
        }
        auto *node = new TObjectNode(Node(), name);
        levelClass(folderForm, no, node);
        // The placeholder marks the folder as not built yet; its children are read later.
        AddPlaceholder(node);
        form->AddFolderRow(no, name);
    }
    // Adding rows leaves the last one current, so the grid is put back on the first.
    form->MemTable1->First();
    Node()->setExpanded(true);
}

void TPass_Bridges::RebuildChildren()
{
    // The four folders are fixed and stay; only what was built below them is dropped, to be read
    // again when needed.
    ResetToPlaceholders();
}

QString TPass_Bridges::GetLevelCaption()
{
    return QStringLiteral("Объекты для работы с мостами");
}

qint32 TPass_Bridges::CurrentChildKey() const
{
    const TFormBridge *form = BridgeForm();
    // The folders are rows of a memory table and not of a view's query, so this level replaces the
    // shared key methods with the form's.
    return form ? form->CurrentFolderRow() : -1;
}

bool TPass_Bridges::LocateChildKey(qint32 key)
{
    TFormBridge *form = BridgeForm();
    return form && form->LocateFolderRow(key);
}

void TPass_Bridges::GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &)
{
    const bool locate = childCode != lcNone;
    childCode = lcNone;
    TFormBridge *form = BridgeForm();
    if (!form)
        return;
    if (locate) {
        // A folder that is not in the grid leaves the code at lcNone and raises nothing, since
        // folders cannot be deleted by the user.
        if (!form->LocateFolderRow(childId))
            return;
    } else {
        childId = form->CurrentFolderRow();
    }
    static const TLevelCode codes[] = {lcQueries, lcLists, lcRegions, lcOwners};
    // The number is one more than the index: 3 gives codes[2], lcRegions. The -1 of a grid without
    // a row fails the test and the user stays here.
    if (childId >= 1 && childId <= 4)
        childCode = codes[childId - 1];
}

// ---- The saved queries ----

TPass__Bridges_Queries::TPass__Bridges_Queries(TFormAnyObj *form, qint32 id)
    : TPass_BridgeLevel(form, id)
{}

int TPass__Bridges_Queries::GetImageIndex(int selected)
{
    return selected ? 15 : 14;
}

void TPass__Bridges_Queries::RebuildChildren()
{
    DeleteChildNodes(Node());
    TFormBridge *form = BridgeForm();
    if (!form || !IsWorkingDatabaseOpen())
        return;
    // Refreshed before the walk, because the nodes are built from the form's own view and not from
    // a separate tree query.
    RefreshLevelData();
    TQuery *query = form->QueryBrdQry;
    WalkLevelQuery(form->GetBrowser(), query, QStringLiteral("Qry_No"), RecordFolderProgressThreshold, [&] {
        AddQueryNode(query->FieldByName(QStringLiteral("Qry_No"))->AsInteger(),
                     query->FieldByName(QStringLiteral("Name"))->AsString());
    });
}

void TPass__Bridges_Queries::RefreshLevelData()
{
    if (TFormBridge *form = BridgeForm())
        form->ReopenIfStale(lcQueries);
}

void TPass__Bridges_Queries::AddQueryNode(qint32 qryNo, const QString &name)
{
    // The same rule as for bridges: a folder not built yet will read the new query itself.
    if (!Node() || HasOnlyPlaceholder())
        return;
    auto *node = new TObjectNode(Node(), LineBreaksToBlanks(name));
    // No placeholder is added, since a query has no children in the tree.
    TObj_Any::Create<TPass__Bridges_Queries_Query>(Form(), qryNo, node);
}

QString TPass__Bridges_Queries::GetLevelCaption()
{
    return QStringLiteral("Запросы на поиск мостов");
}

void TPass__Bridges_Queries::GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name)
{
    const bool locate = childCode != lcNone;
    childCode = lcNone;
    TFormBridge *form = BridgeForm();
    if (!form)
        return;
    // Done before the current row is taken, so a row deleted meanwhile is not offered when the
    // view is known to be stale.
    form->ReopenIfStale(lcQueries);
    if (!TakeOrLocate(locate, form, lcQueries, childId,
                      QStringLiteral("База данных не содержит ") + QStringLiteral("запросов."),
                      QStringLiteral("Переход к просмотру запроса на поиск мостов")))
        return;
    if (!RecordExists(QStringLiteral("SELECT 1 FROM BrdQry WHERE Qry_No = ?"), childId)) {
        form->MarkStale(lcQueries);
        // When locating, the view may stand on another row, so the name given by the caller is
        // used; when going down, the current row has it.
        const QString queryName = locate ? name : CurrentText(form->QueryBrdQry, QStringLiteral("Name"));
        throw EBadNextLevel(QStringLiteral("Запрос \"%1\" был удален").arg(queryName), lcQueries);
    }
    // Run only after the query is known to exist, since its result is shown at once.
    form->ShowQueryResult(childId);
    childCode = lcQuery;
}

TPass__Bridges_Queries_Query::TPass__Bridges_Queries_Query(TFormAnyObj *form, qint32 id)
    : TPass_BridgeLevel(form, id)
{}

int TPass__Bridges_Queries_Query::GetImageIndex(int selected)
{
    return selected ? 15 : 14;
}

void TPass__Bridges_Queries_Query::SavePosition(TLevelPosition &position)
{
    TFormBridge *form = BridgeForm();
    if (!position.IsEmpty() || !form)
        return;
    // Word 4, the next depth's, holds the result grid's column here: a query has no children.
    position.Words[0] = Depth();
    // Grids and pages not built yet stand on their first column and page.
    position.Words[4] = form->DBGridRunQuery ? form->DBGridRunQuery->SelectedIndex() : 0;
    position.Words[6] =
        form->PagesBrdQuery && form->PagesBrdQuery->count() > 0 ? form->PagesBrdQuery->currentIndex() : 0;
    // The bridge selected in the result, or -1 when the query gave none.
    position.Words[7] = CurrentKey(form->QueryQryBridgesList, QStringLiteral("Bridge"));
    const TInpListBox *editor = form->GetActiveEditor();
    position.Words[8] = editor ? editor->CurrentLine() : 0;
}

void TPass__Bridges_Queries_Query::RestorePosition(const TLevelPosition &position)
{
    TFormBridge *form = BridgeForm();
    if (!form || position.Words[6] == TFormBridge::WearPageTag)
        return;
    // Builds the grids and pages first: the lines below use their pointers without a test.
    form->EnsureViews();
    if (position.Words[6] >= 0 && position.Words[6] < form->PagesBrdQuery->count())
        form->PagesBrdQuery->setCurrentIndex(position.Words[6]);
    TInpListBox *editor = form->GetActiveEditor();
    const int line = position.Words[8];
    if (editor && line >= 0 && line < editor->LineCount() && !editor->IsLineDisabled(line))
        editor->SetCurrentLine(line);
    const qint32 bridge = position.Words[7];
    // -1 means no bridge was selected and the column is still restored; a bridge that is no longer
    // in the result ends the restoring here.
    if (bridge != -1
        && (!form->QueryQryBridgesList->Active()
            || !form->QueryQryBridgesList->Locate(QStringLiteral("Bridge"), bridge)))
        return;
    form->DBGridRunQuery->SetSelectedIndex(position.Words[4]);
}

QString TPass__Bridges_Queries_Query::GetLevelCaption()
{
    const TFormBridge *form = BridgeForm();
    return QStringLiteral("Запрос ")
           + LineBreaksToBlanks(form ? CurrentText(form->QueryBrdQry, QStringLiteral("Name")) : QString());
}

// ---- The bridge lists ----

TPass__Bridges_Lists::TPass__Bridges_Lists(TFormAnyObj *form, qint32 id)
    : TPass_BridgeLevel(form, id)
{}

int TPass__Bridges_Lists::GetImageIndex(int selected)
{
    return selected ? 17 : 16;
}

void TPass__Bridges_Lists::RebuildChildren()
{
    DeleteChildNodes(Node());
    TFormBridge *form = BridgeForm();
    if (!form || !IsWorkingDatabaseOpen())
        return;
    // The walk below reads the form's own view, so it is brought up to date first.
    form->ReopenIfStale(lcLists);
    TQuery *query = form->QueryBrdLst;
    WalkLevelQuery(form->GetBrowser(), query, QStringLiteral("Lst_No"), RecordFolderProgressThreshold, [&] {
        AddListNode(query->FieldByName(QStringLiteral("Lst_No"))->AsInteger(),
                    query->FieldByName(QStringLiteral("Lst_Name"))->AsString());
    });
}

void TPass__Bridges_Lists::RefreshLevelData()
{
    if (TFormBridge *form = BridgeForm())
        form->ReopenIfStale(lcLists);
}

void TPass__Bridges_Lists::AddListNode(qint32 listNo, const QString &name)
{
    if (!Node() || HasOnlyPlaceholder())
        return;
    // A nameless list still needs a node the user can see and pick, so it gets a fixed text.
    const QString text = name.isEmpty() ? QStringLiteral("Список без имени") : LineBreaksToBlanks(name);
    auto *node = new TObjectNode(Node(), text);
    TObj_Any::Create<TPass__Bridges_Lists_List>(Form(), listNo, node);
    // Unlike a query, a list has bridges below it; the placeholder keeps the node expandable until
    // they are read.
    AddPlaceholder(node);
}

QString TPass__Bridges_Lists::GetLevelCaption()
{
    return QStringLiteral("Списки мостов");
}

void TPass__Bridges_Lists::GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name)
{
    const bool locate = childCode != lcNone;
    childCode = lcNone;
    TFormBridge *form = BridgeForm();
    if (!form)
        return;
    TQuery *lists = form->QueryBrdLst;
    form->ReopenIfStale(lcLists);
    if (locate) {
        // Locating is done here and not by TakeOrLocate, which goes on even when the second search
        // fails. A list still missing after the reopening raises at once.
        if (!lists->Locate(QStringLiteral("Lst_No"), childId)) {
            form->Reopen(lcLists);
            if (!lists->Locate(QStringLiteral("Lst_No"), childId))
                throw EBadNextLevel(QStringLiteral("Этот список мостов был удален"), lcLists);
        }
    } else if (!TakeOrLocate(false, form, lcLists, childId,
                             QStringLiteral("База данных не содержит ") + QStringLiteral("списков."),
                             QStringLiteral("Переход к просмотру списка мостов"))) {
        return;
    }
    // Asked for both modes: the row found in the view may have been deleted from the table since
    // it was read.
    if (!RecordExists(QStringLiteral("SELECT 1 FROM BrdList WHERE Lst_No = ?"), childId)) {
        form->MarkStale(lcLists);
        const QString listName = locate ? name : CurrentText(lists, QStringLiteral("Lst_Name"));
        throw EBadNextLevel(QStringLiteral("Список \"%1\" был удален").arg(listName), lcLists);
    }
    // A list on the way to one of its bridges is read when it is shown; a list shown is read now.
    const TPass_Any *end = PathEndLevel();
    if (locate && end && end->LevelCode() != lcList)
        form->SetListBridges(childId);
    else
        form->ShowListBridges(childId);
    childCode = lcList;
}

// ---- A list ----

TPass__Bridges_Lists_List::TPass__Bridges_Lists_List(TFormAnyObj *form, qint32 id)
    : TPass_BridgeFolder(form, id)
{}

int TPass__Bridges_Lists_List::GetImageIndex(int selected)
{
    return selected ? 17 : 16;
}

void TPass__Bridges_Lists_List::RebuildChildren()
{
    ClearChildrenForBuild();
    TFormBridge *form = BridgeForm();
    TModuleTree *module = ModuleTree();
    if (!form || !module || !IsWorkingDatabaseOpen())
        return;
    TQuery *tree = module->QueryListBridgesTree;
    // Closed and given its parameter, but not opened yet: the grid may already hold the rows, and
    // then the query is not run at all.
    tree->Close();
    tree->ParamByName(QStringLiteral("List"))->SetAsInteger(Id());
    RefreshLevelData();
    TQuery *grid = form->QueryListBridges;
    // Needed on both paths: the sorted query is opened below, and its last line also gives the
    // order for the rows taken from the grid.
    TModuleTree::SyncTreeOrder(grid, tree);
    // The grid holding this list as the file has it holds the tree query's rows (and bridge 0, which the tree
    // leaves out): the way back from a bridge of 50 000 reads the list once, for the grid, and builds from it.
    const TQuery::TParam *list = grid->ParamByName(QStringLiteral("List"));
    // All three must hold: the grid was opened with a list, it is this one, and its rows still
    // match the database. A grid left on list 5 is of no use to list 7.
    if (list->Bound() && list->Value() == QVariant(Id()) && grid->HoldsCurrentRows()) {
        QList<int> order;
        const TField *bridgeNo = grid->FindField(QStringLiteral("Brd_No"));
        // When the grid lacks the number column or its rows cannot be put in that order, the tree
        // query is opened as usual.
        if (bridgeNo && RowsInOrder(grid, std::as_const(*tree).SQL().constLast(), order)) {
            // Removed to match the tree query, so both paths build the same nodes.
            order.removeIf([&](int row) { return RowInteger(grid, row, bridgeNo) == 0; });
            AddBridgeRowsOf(grid, order, form->GetBrowser(), RecordFolderProgressThreshold, QStringLiteral("Way_Name"));
            return;
        }
    }
    // The plain path: the file is read and the nodes are made from the query as it is walked.
    tree->Open();
    AddBridgeRows(tree, form->GetBrowser(), RecordFolderProgressThreshold, QStringLiteral("Way_Name"));
}

QString TPass__Bridges_Lists_List::BridgeNodeSql() const
{
    return ListBridgeNodeSql();
}

QVariantList TPass__Bridges_Lists_List::BridgeNodeParams(qint32 bridgeNo) const
{
    // In the order of the statement's question marks: the bridge first, then the list it has to be
    // in.
    return {bridgeNo, Id()};
}

void TPass__Bridges_Lists_List::RefreshLevelData()
{
    if (TFormBridge *form = BridgeForm())
        form->ReopenIfStale(lcList);
}

QString TPass__Bridges_Lists_List::GetLevelCaption()
{
    const TFormBridge *form = BridgeForm();
    // The name is that of the current row of the lists view, so the caption relies on that view
    // standing on this list.
    const QString name = form ? CurrentText(form->QueryBrdLst, QStringLiteral("Lst_Name")) : QString();
    return name.isEmpty() ? QStringLiteral("Мосты из списка без имени")
                          : QStringLiteral("Мосты из списка ") + LineBreaksToBlanks(name);
}

void TPass__Bridges_Lists_List::GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name)
{
    const bool locate = childCode != lcNone;
    childCode = lcNone;
    TFormBridge *form = BridgeForm();
    if (!form)
        return;
    TQuery *bridges = form->QueryListBridges;
    const QString listName = CurrentText(form->QueryBrdLst, QStringLiteral("Lst_Name"));
    bool found = true;
    qint32 wayNo = -1;
    if (locate) {
        // Finds the bridge and also gives the road it lies on; when going down, the road is taken
        // from the current row instead.
        found = form->LocateListBridge(childId, wayNo);
    } else if (!TakeOrLocate(false, form, lcList, childId,
                             LineBreaksToBlanks(listName) + QStringLiteral(" не содержит мостов."),
                             QStringLiteral("Переход к просмотру паспорта моста"))) {
        return;
    } else {
        wayNo = CurrentKey(bridges, QStringLiteral("Way_No"));
    }
    if (found) {
        // The road form is put on the bridge's road before the bridge is selected; a list mixes
        // roads, so it may stand on another one.
        if (TFormWay *way = form->GetFormWay())
            way->StandOnWay(wayNo);
    }
    // SelectBridge is not tried for a bridge that was not found in the list. Both failures mark
    // the list stale and are reported as a deleted bridge.
    if (!found || !form->SelectBridge(childId)) {
        form->MarkStale(lcList);
        throw EBadNextLevel((locate ? name : QStringLiteral("Мост")) + QStringLiteral(" был удален"), lcList);
    }
    childCode = lcBridge;
}
