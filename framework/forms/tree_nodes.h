#pragma once

// The nodes of the navigation tree and the objects they carry. A node owns its
// object: deleting the node (or its parent, or clearing the tree) frees the
// object, and an object freed first leaves its node empty. A node whose
// children were never built holds the placeholder: no child yet, but the
// tree's expander (an item per node of a large folder would cost as much as
// the node itself).

#include <QIcon>
#include <QObject>
#include <QString>
#include <QTreeWidgetItem>

class TObjectNode;

// The object of a tree node; the levels of the navigator derive from it.
class TNodeObject : public QObject
{
    Q_OBJECT
public:
    TNodeObject();
    ~TNodeObject() override;

    TObjectNode *Node() const noexcept { return m_node; }
    // Deletes and builds the node's children anew from the database.
    virtual void RebuildChildren() = 0;

private:
    friend class TObjectNode;
    TObjectNode *m_node = nullptr;
};

// The item data roles of a node's two image indices.
inline constexpr int NodeImageRole = Qt::UserRole + 1;
inline constexpr int NodeSelectedImageRole = Qt::UserRole + 2;

// A node keeps its text, its two image indices and its icon (column 0) in
// itself rather than in the item's role lists: a large folder builds
// thousands of nodes at once. They read and change as any item data does.
class TObjectNode : public QTreeWidgetItem
{
public:
    static constexpr int NodeType = QTreeWidgetItem::UserType + 1;

    explicit TObjectNode(const QString &text);
    TObjectNode(QTreeWidgetItem *parent, const QString &text);
    ~TObjectNode() override;

    TNodeObject *Object() const noexcept { return m_object; }
    // Takes the object; a previous one is freed.
    void SetObject(TNodeObject *object);
    // NodeImageRole, NodeSelectedImageRole and the icon at once.
    void SetImages(int image, int selected, const QIcon &icon);

    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant &value) override;

    bool PartlyBuilt() const noexcept { return m_partlyBuilt; }
    void SetPartlyBuilt(bool partly) noexcept { m_partlyBuilt = partly; }

private:
    friend class TNodeObject;
    TNodeObject *m_object = nullptr;
    QString m_text;
    QIcon m_icon;
    int m_image = 0;
    int m_selectedImage = 0;
    bool m_hasImages = false;
    bool m_partlyBuilt = false;
};

// The object a node carries, or none (the placeholder, a plain node).
TNodeObject *NodeObject(const QTreeWidgetItem *node);
// The node's children were never built: it has none and shows the expander.
bool HasOnlyPlaceholder(const QTreeWidgetItem *node);
// Marks the node as not built (it shows the expander until its children are built).
void AddPlaceholder(QTreeWidgetItem *node);
// Deletes every child of the node (their objects with them); the node counts as built.
void DeleteChildNodes(QTreeWidgetItem *node);
// Some children were built alone, the others not yet: the node keeps its expander.
bool IsPartlyBuilt(const QTreeWidgetItem *node);
void MarkPartlyBuilt(QTreeWidgetItem *node);
// The node's children are all there: it shows an expander only for the children it has.
void MarkBuilt(QTreeWidgetItem *node);

// Nodes made without a parent, added under `parent` in one insertion when the
// batch is flushed or ends (a failure half way keeps those made), so the view
// hears of a large folder once rather than once per node.
class TChildBatch
{
public:
    explicit TChildBatch(QTreeWidgetItem *parent, qsizetype expected = 0);
    ~TChildBatch();
    TChildBatch(const TChildBatch &) = delete;
    TChildBatch &operator=(const TChildBatch &) = delete;

    void Add(QTreeWidgetItem *child) { m_children.append(child); }
    void Flush();

private:
    QTreeWidgetItem *m_parent;
    QList<QTreeWidgetItem *> m_children;
};
