/*
 * Ties the nodes of the navigation tree to level objects and keeps the tree, the level combo and
 * the navigator on one path. LevelOfNode leads from a node to its level and has the parent folder
 * make a lazy one, while LevelIdOfNode reads the id without making it. Folders build their
 * children late, whole or one record alone, and TFolderBuild merges a partly built folder into a
 * whole one. MakeCurrent applies a selection: SyncPath recurses to the root, the forms locate
 * their children on the way back, then the navigator activates the level.
 */
#include "passport/navigator/obj_any.h"

#include "framework/controls/my_combo_box.h"
#include "framework/controls/my_tree_view.h"
#include "framework/forms/form_any_obj.h"
#include "framework/forms/module_images.h"
#include "framework/settings/config.h"
#include "passport/navigator/levels.h"
#include "passport/navigator/module_tree.h"
#include "platform/ui/wait_cursor.h"

#include <QAbstractItemView>
#include <QHash>
#include <QIcon>
#include <QScopeGuard>
#include <QSet>
#include <QSignalBlocker>

namespace {

QPointer<TPass_Any> g_lastSynced;
// SelectLevelNode is expanding the ancestors of the node it shows.
int g_revealing = 0;
// The level MakeCurrent synchronises the path to.
QPointer<TPass_Any> g_pathEnd;

// The tree's painting held while its nodes change.
class TTreeUpdate
{
public:
    // The previous state is restored rather than plain true, so a nested hold leaves painting off
    // until the outermost one ends.
    explicit TTreeUpdate(QTreeWidget *tree)
        : m_tree(tree)
        , m_enabled(tree && tree->updatesEnabled())
    {
        if (m_tree)
            m_tree->setUpdatesEnabled(false);
    }
    ~TTreeUpdate()
    {
        if (m_tree)
            m_tree->setUpdatesEnabled(m_enabled);
    }
    TTreeUpdate(const TTreeUpdate &) = delete;
    TTreeUpdate &operator=(const TTreeUpdate &) = delete;

private:
    QPointer<QTreeWidget> m_tree;
    bool m_enabled;
};

// One icon per pair of pictures, shared by every node that shows it: a large
// folder would otherwise make an icon engine per node. Keyed by the pixmaps'
// cache keys, so a redrawn picture gets a new icon; the icons go with the
// image list they were made from.
class TNodeIcons : public QObject
{
public:
    using QObject::QObject;
    QHash<std::pair<qint64, qint64>, QIcon> Icons;
};

QIcon NodeIcon(TImageList *images, int image, int selected)
{
    static QPointer<TNodeIcons> cache;
    // The cache dies with its parent list, which nulls the guarded pointer; a call with another
    // list starts an empty cache.
    if (!cache || cache->parent() != images)
        cache = new TNodeIcons(images);
    const QPixmap normal = images->Image(image);
    const QPixmap marked = images->Image(selected);
    const std::pair key(normal.cacheKey(), marked.cacheKey());
    if (const auto found = cache->Icons.constFind(key); found != cache->Icons.cend())
        return *found;
    // Redrawn pictures leave entries under old keys, so the map is emptied at 256. Nodes keep
    // their icons, as QIcon is implicitly shared.
    if (cache->Icons.size() >= 256)
        cache->Icons.clear();
    QIcon icon;
    icon.addPixmap(normal, QIcon::Normal);
    icon.addPixmap(marked, QIcon::Selected);
    cache->Icons.insert(key, icon);
    return icon;
}

} // namespace

// ---- TObj_Any ----

TObj_Any::TObj_Any(TFormAnyObj *form, qint32 id)
    : m_form(form)
    , m_id(id)
{}

TObj_Any::~TObj_Any() = default;

// Create calls this after construction, because GetImageIndex is pure virtual here and needs the
// finished derived object. With a null node the object stays unattached.
void TObj_Any::AttachNode(TObjectNode *node)
{
    if (!node)
        return;
    node->SetObject(this);
    const int image = GetImageIndex(0);
    const int selected = GetImageIndex(1);
    node->SetImages(image, selected, NodeIcon(ModuleImages()->ImageList1, image, selected));
}

TObj_Any *TObj_Any::GetParentLevel() const
{
    return Node() ? LevelOfNode(Node()->parent()) : nullptr;
}

qint32 TLazyLevelNode::LevelId() const
{
    // A made level may have taken another key since (SetId).
    const auto *level = qobject_cast<const TObj_Any *>(Object());
    return level ? level->Id() : m_id;
}

namespace {

// The node as a lazy one whose level is not made yet; none else.
const TLazyLevelNode *Unmade(const QTreeWidgetItem *node, const TNodeObject *object)
{
    if (object || !node || node->type() != TObjectNode::NodeType)
        return nullptr;
    return dynamic_cast<const TLazyLevelNode *>(node);
}

} // namespace

bool IsObjectNode(const QTreeWidgetItem *node)
{
    qint32 id;
    return LevelIdOfNode(node, id);
}

TObj_Any *LevelOfNode(const QTreeWidgetItem *node)
{
    TNodeObject *object = NodeObject(node);
    if (const TLazyLevelNode *lazy = Unmade(node, object)) {
        // The parent is resolved by the same function, so a chain of unmade levels is made from
        // the top down. The const_cast is needed because MakeChildLevel attaches the level to the
        // node; later calls then find the object and skip this branch.
        auto *folder = qobject_cast<TPass_Any *>(LevelOfNode(node->parent()));
        return folder ? folder->MakeChildLevel(const_cast<TLazyLevelNode *>(lazy)) : nullptr;
    }
    return qobject_cast<TObj_Any *>(object);
}

// On false `id` is left untouched, so callers test the result before reading it.
bool LevelIdOfNode(const QTreeWidgetItem *node, qint32 &id)
{
    const TNodeObject *object = NodeObject(node);
    if (const TLazyLevelNode *lazy = Unmade(node, object)) {
        id = lazy->LevelId();
        return true;
    }
    const auto *level = qobject_cast<const TObj_Any *>(object);
    if (!level)
        return false;
    id = level->Id();
    return true;
}

QIcon LevelNodeIcon(int image, int selected)
{
    return NodeIcon(ModuleImages()->ImageList1, image, selected);
}

// ---- TPass_Any ----

TPass_Any::TPass_Any(TFormAnyObj *form, qint32 id)
    : TObj_Any(form, id)
    , m_levelCombo(form ? form->GetLevelCombo() : nullptr)
    , m_treeView(form ? form->GetTreeView() : nullptr)
{}

TPass_Any::~TPass_Any()
{
    if (!m_levelCombo)
        return;
    for (int i = m_levelCombo->count() - 1; i >= 0; --i)
        if (m_levelCombo->ItemObject(i) == this) {
            m_levelCombo->removeItem(i);
            break;
        }
}

TMyComboBox *TPass_Any::LevelCombo() const
{
    return m_levelCombo;
}

TMyTreeView *TPass_Any::TreeView() const
{
    return m_treeView;
}

QString TPass_Any::GetLevelCaption()
{
    return QStringLiteral("BLANK");
}

QString TPass_Any::GetObjectTitle()
{
    return {};
}

void TPass_Any::FillLevelInfo(TLevelInfo &) {}

bool TPass_Any::IsItemLevel() const
{
    return IsLevelCode(LevelCode()) && LevelTraits(LevelCode()).ItemLevel;
}

void TPass_Any::RefreshLevelData() {}

void TPass_Any::CreateNewChild(TLevelCode &childCode, qint32 &)
{
    childCode = lcNone;
}

QString TPass_Any::GetChildBridgeSuffix()
{
    return {};
}

void TPass_Any::AfterActivate() {}

ILevelBrowser *TPass_Any::GetBrowser() const
{
    return Form() ? dynamic_cast<ILevelBrowser *>(Form()->Browser()) : nullptr;
}

TLevels *TPass_Any::Navigator() const
{
    ILevelBrowser *browser = GetBrowser();
    return browser ? browser->Navigator() : nullptr;
}

TPass_Any *TPass_Any::ParentPass() const
{
    return qobject_cast<TPass_Any *>(GetParentLevel());
}

int TPass_Any::Depth() const
{
    int depth = 0;
    for (const QTreeWidgetItem *n = Node() ? Node()->parent() : nullptr; n; n = n->parent())
        ++depth;
    return depth;
}

QTreeWidgetItem *TPass_Any::FindChild(qint32 id) const
{
    const QTreeWidgetItem *node = Node();
    if (!node)
        return nullptr;
    const int count = node->childCount();
    qint32 childId;
    // A stored row is a hint, used only while it is in range and its node still has the id. With
    // children 10, 20, 30 and 10 deleted, row 1 stored for 20 now holds 30, so the map is rebuilt.
    // An absent id costs a full scan.
    if (const auto seen = m_childRows.constFind(id); seen != m_childRows.cend() && *seen < count) {
        if (LevelIdOfNode(node->child(*seen), childId) && childId == id)
            return node->child(*seen);
    }
    // The children changed since: the rows are taken anew, the first child of an id kept. Lazy children's
    // levels stay unmade.
    m_childRows.clear();
    QTreeWidgetItem *found = nullptr;
    for (int i = 0; i < count; ++i) {
        if (LevelIdOfNode(node->child(i), childId)) {
            if (!m_childRows.contains(childId))
                m_childRows.insert(childId, i);
            if (!found && childId == id)
                found = node->child(i);
        }
    }
    return found;
}

void TPass_Any::BuildChildren()
{
    TTreeUpdate update(m_treeView);
    RebuildChildren();
}

QTreeWidgetItem *TPass_Any::FindOrBuildChild(qint32 id)
{
    if (QTreeWidgetItem *child = FindChild(id))
        return child;
    // A child is built alone only in a folder that is not built whole; if that yields none, null
    // is returned without a full build. In a complete folder a miss rebuilds all the children.
    if (Node() && BuildsChildAlone() && (HasOnlyPlaceholder() || IsPartlyBuilt())) {
        // The folder's other rows wait until it is expanded or shown.
        QTreeWidgetItem *child = BuildChildAlone(id);
        if (child)
            MarkPartlyBuilt(Node());
        return child;
    }
    BuildChildren();
    return FindChild(id);
}

void TPass_Any::DeleteChild(qint32 id)
{
    delete FindChild(id);
}

void TPass_Any::DeleteChildren(const QList<qint32> &ids)
{
    QTreeWidgetItem *node = Node();
    if (!node || ids.isEmpty())
        return;
    QSet<qint32> left(ids.cbegin(), ids.cend());
    QList<QTreeWidgetItem *> doomed;
    qint32 id;
    // Nodes are gathered first and deleted afterwards, since deleting inside the loop would shift
    // the rows. Taking each id out of the set at its first match leaves later duplicates alone and
    // ends the walk early.
    for (int i = 0; i < node->childCount() && !left.isEmpty(); ++i)
        if (LevelIdOfNode(node->child(i), id) && left.remove(id))
            doomed << node->child(i);
    m_childRows.clear();
    TTreeUpdate update(m_treeView);
    qDeleteAll(doomed);
}

void TPass_Any::RenameChild(qint32 id, const QString &text)
{
    if (HasOnlyPlaceholder())
        return;
    QTreeWidgetItem *child = FindChild(id);
    if (child && child->text(0) != text)
        child->setText(0, text);
}

bool TPass_Any::HasOnlyPlaceholder() const
{
    return ::HasOnlyPlaceholder(Node());
}

bool TPass_Any::IsPartlyBuilt() const
{
    return ::IsPartlyBuilt(Node());
}

void TPass_Any::ExpandNode()
{
    if (!Node())
        return;
    // A lone placeholder is replaced even during a reveal; a partly built folder is not, as
    // completing it would build the remaining rows just to show one.
    if (HasOnlyPlaceholder() || (IsPartlyBuilt() && g_revealing == 0))
        BuildChildren();
    if (!Node()->isExpanded())
        Node()->setExpanded(true);
}

void TPass_Any::CompleteChildren()
{
    if (IsPartlyBuilt())
        BuildChildren();
}

void TPass_Any::ClearChildrenForBuild()
{
    // Must run before the TFolderBuild is made: that adds its rows to whatever children stand, so
    // those left in a fully built folder would appear twice.
    if (!IsPartlyBuilt())
        DeleteChildNodes(Node());
}

void TPass_Any::ResetToPlaceholders()
{
    QTreeWidgetItem *node = Node();
    if (!node || HasOnlyPlaceholder())
        return;
    for (int i = 0; i < node->childCount(); ++i) {
        QTreeWidgetItem *child = node->child(i);
        if (child->childCount() == 0) {
            AddPlaceholder(child);
            child->setExpanded(false);
            continue;
        }
        // The first grandchild stands for its siblings: if it is an item level, the child holds
        // records and they all give way to a placeholder. Otherwise the reset goes down into the
        // child.
        const auto *first = qobject_cast<const TPass_Any *>(LevelOfNode(child->child(0)));
        if (first && first->IsItemLevel()) {
            DeleteChildNodes(child);
            AddPlaceholder(child);
            child->setExpanded(false);
        } else if (auto *level = qobject_cast<TPass_Any *>(LevelOfNode(child))) {
            level->ResetToPlaceholders();
        }
    }
}

void TPass_Any::SyncParent()
{
    if (TPass_Any *parent = ParentPass())
        parent->SyncPath(true, Id(), Node() ? Node()->text(0) : QString(), LevelCode());
}

void TPass_Any::SyncPath(bool locate, qint32 childId, const QString &childName, TLevelCode childCode)
{
    // The parent does the same first, so the work starts at the root. For a path A, B, C, C calls
    // B and B calls A; then A locates B, B locates C, and C, called with locate false, locates
    // nothing.
    SyncParent();
    // Set after the ancestors are done and before this level's own query, so when GetNextLevel
    // throws, the pointer names the level that failed.
    g_lastSynced = this;
    if (locate && Navigator()) {
        // lcNone would put GetNextLevel into go-down mode, so this level's own code stands in for
        // it.
        TLevelCode code = childCode != lcNone ? childCode : LevelCode();
        GetNextLevel(code, childId, childName);
    }
}

void TPass_Any::MakeCurrent()
{
    TWaitCursor wait;
    TLevels *navigator = Navigator();
    if (!navigator)
        return;
    try {
        const QPointer<TPass_Any> before = g_pathEnd;
        g_pathEnd = this;
        // Puts back the outer call's level when calls nest, or null if that level was deleted
        // meanwhile. On an exception it runs before the handler below.
        const auto restore = qScopeGuard([before] { g_pathEnd = before; });
        SyncPath(false, -1, QString());
        navigator->SetCurrent(this, false);
        navigator->Activate();
    } catch (...) {
        if (ILevelBrowser *browser = GetBrowser())
            browser->SetApplyingChange(false);
        throw;
    }
}

// Recursion climbs to the nearest level that is no item level, whose entry is looked up, not
// inserted. If that is at index 2, its record goes to 3 and a record below that to 4. With no
// entry found, -1 + 1 puts the first record at 0. The caller checks m_levelCombo for null.
int TPass_Any::InsertPathEntries()
{
    if (!IsItemLevel())
        return m_levelCombo->findData(QVariant::fromValue<QObject *>(this));
    TPass_Any *parent = ParentPass();
    const int index = (parent ? parent->InsertPathEntries() : -1) + 1;
    m_levelCombo->insertItem(index, Node() ? Node()->text(0) : QString(), QVariant::fromValue<QObject *>(this));
    return index;
}

void TPass_Any::UpdateLevelCombo()
{
    if (!m_levelCombo)
        return;
    const QSignalBlocker blocker(m_levelCombo);
    // Backwards, so a removal does not shift the entries still to be visited. The old path's
    // records go; other entries stay.
    for (int i = m_levelCombo->count() - 1; i >= 0; --i) {
        const auto *level = qobject_cast<const TPass_Any *>(m_levelCombo->ItemObject(i));
        if (level && level->IsItemLevel())
            m_levelCombo->removeItem(i);
    }
    m_levelCombo->setCurrentIndex(InsertPathEntries());
}

int TPass_Any::GetDepthIndent() const
{
    return IsLevelCode(LevelCode()) ? LevelIndent(LevelCode()) : 0;
}

void TPass_Any::SelectLevelNode()
{
    QTreeWidgetItem *node = Node();
    if (!node)
        return;
    QTreeWidget *tree = node->treeWidget();
    {
        // A partly built folder on the way shows the node without building its other rows.
        ++g_revealing;
        // The counter lets reveals nest, and the guard lowers it even on an exception. It ends
        // before setCurrentItem, so the selection is not part of this reveal.
        const auto done = qScopeGuard([] { --g_revealing; });
        for (QTreeWidgetItem *p = node->parent(); p; p = p->parent())
            p->setExpanded(true);
        if (tree)
            tree->scrollToItem(node);
    }
    if (tree)
        tree->setCurrentItem(node);
}

void TPass_Any::RefreshLevelTitles(TPass_Any *level)
{
    if (!level)
        return;
    const QString title = CutLevelTitle(level->GetObjectTitle(), TreeNodeSize());
    IObjectBrowser *browser = ActiveObjectBrowser();
    if (title.isEmpty() || !browser)
        return;
    browser->RefreshCaption();
    // The level's own node: a click may have selected another one before the level's post came.
    QTreeWidgetItem *node = level->Node();
    if (node && node->text(0) != title)
        node->setText(0, title);
    TMyTreeView *tree = browser->GetTreeView();
    // The combo's current entry belongs to the selected node, so another level's title must not be
    // written over it.
    if (node && tree && tree->Selected() != node)
        return;
    TMyComboBox *combo = browser->LevelCombo();
    if (!combo || combo->view()->isVisible())
        return;
    const int index = combo->currentIndex();
    if (index >= 0 && combo->itemText(index) != title) {
        const QSignalBlocker blocker(combo);
        combo->setItemText(index, title);
        combo->setCurrentIndex(index);
    }
}

// ---- TFolderBuild ----

TFolderBuild::TFolderBuild(TPass_Any *folder, qsizetype expected)
    : m_node(folder ? folder->Node() : nullptr)
{
    m_rows.reserve(expected);
    if (!IsPartlyBuilt(m_node))
        return;
    qint32 id;
    for (int i = 0; i < m_node->childCount(); ++i)
        if (LevelIdOfNode(m_node->child(i), id))
            m_built.insert(id, m_node->child(i));
}

TFolderBuild::~TFolderBuild()
{
    if (!m_node) {
        for (QTreeWidgetItem *child : std::as_const(m_rows))
            if (!m_kept.contains(child))
                delete child;
        return;
    }
    // The child that holds the tree's current node stays in place, so the selection and the current level do.
    QTreeWidgetItem *stay = nullptr;
    if (const QTreeWidget *tree = m_node->treeWidget())
        for (QTreeWidgetItem *item = tree->currentItem(); item && !stay; item = item->parent())
            if (item->parent() == m_node)
                stay = item;
    // What Keep did not claim has no row any more. The branch with the current node is spared even
    // then, and the rows are appended behind it.
    for (QTreeWidgetItem *gone : std::as_const(m_built))
        if (gone != stay)
            delete gone;
    // Kept nodes are detached because Qt does not insert items that already have a parent; they
    // come back below in row order.
    for (QTreeWidgetItem *kept : std::as_const(m_kept))
        if (kept != stay)
            m_node->removeChild(kept);
    const qsizetype at = stay ? m_rows.indexOf(stay) : -1;
    if (at < 0) {
        m_node->addChildren(m_rows);
    } else {
        // With rows A, B, C, D and C staying, `at` is 2: A and B go to the front, D to the end,
        // and C is not moved.
        m_node->insertChildren(0, m_rows.mid(0, at));
        m_node->addChildren(m_rows.mid(at + 1));
    }
    MarkBuilt(m_node);
}

bool TFolderBuild::Keep(qint32 id)
{
    const auto built = m_built.find(id);
    if (built == m_built.end())
        return false;
    m_rows.append(*built);
    m_kept.append(*built);
    // Out of m_built, the node escapes deletion in the destructor, and a second row with the same
    // id gets false.
    m_built.erase(built);
    return true;
}

QString CutLevelTitle(const QString &title, int treeNodeSize)
{
    return CutLevelTitle(QString(title), treeNodeSize);
}

QString CutLevelTitle(QString &&title, int treeNodeSize)
{
    // With a size of 10, an 11-character title keeps 7 characters plus the dots, and one of
    // exactly 10 is unchanged. For sizes up to 3 a longer title becomes just the dots.
    if (title.size() > treeNodeSize) {
        // In place: the buffer already holds more than the cut text.
        title.truncate(std::max(treeNodeSize - 3, 0));
        title += QLatin1String("...");
    }
    return std::move(title);
}

TPass_Any *LastSyncedLevel()
{
    return g_lastSynced;
}

TPass_Any *PathEndLevel()
{
    return g_pathEnd;
}
