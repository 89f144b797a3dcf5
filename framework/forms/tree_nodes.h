#pragma once

// The nodes of the navigation tree and the objects they carry. A node owns its
// object: deleting the node (or its parent, or clearing the tree) frees the
// object, and an object freed first leaves its node empty. A node whose
// children were never built has one placeholder child "Blank" without an
// object, so the tree shows it as expandable.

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

private:
    friend class TNodeObject;
    TNodeObject *m_object = nullptr;
};

inline const QString &PlaceholderText()
{
    static const QString text = QStringLiteral("Blank");
    return text;
}

// The object a node carries, or none (the placeholder, a plain node).
TNodeObject *NodeObject(const QTreeWidgetItem *node);
// The node has exactly one child and its text is "Blank".
bool HasOnlyPlaceholder(const QTreeWidgetItem *node);
// Adds the placeholder child under the node.
QTreeWidgetItem *AddPlaceholder(QTreeWidgetItem *node);
// Deletes every child of the node (their objects with them).
void DeleteChildNodes(QTreeWidgetItem *node);
