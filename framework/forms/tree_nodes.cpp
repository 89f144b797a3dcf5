#include "framework/forms/tree_nodes.h"

TNodeObject::TNodeObject() = default;

TNodeObject::~TNodeObject()
{
    if (m_node)
        m_node->m_object = nullptr;
}

TObjectNode::TObjectNode(const QString &text)
    : QTreeWidgetItem(QStringList{text}, NodeType)
{}

TObjectNode::TObjectNode(QTreeWidgetItem *parent, const QString &text)
    : QTreeWidgetItem(parent, QStringList{text}, NodeType)
{}

TObjectNode::~TObjectNode()
{
    SetObject(nullptr);
}

void TObjectNode::SetObject(TNodeObject *object)
{
    if (object == m_object)
        return;
    TNodeObject *old = m_object;
    m_object = object;
    if (object) {
        if (object->m_node)
            object->m_node->m_object = nullptr;
        object->m_node = this;
    }
    if (old) {
        old->m_node = nullptr;
        delete old;
    }
}

TNodeObject *NodeObject(const QTreeWidgetItem *node)
{
    if (!node || node->type() != TObjectNode::NodeType)
        return nullptr;
    return static_cast<const TObjectNode *>(node)->Object();
}

bool HasOnlyPlaceholder(const QTreeWidgetItem *node)
{
    return node && node->childCount() == 1 && node->child(0)->text(0) == PlaceholderText();
}

QTreeWidgetItem *AddPlaceholder(QTreeWidgetItem *node)
{
    return new QTreeWidgetItem(node, QStringList{PlaceholderText()});
}

void DeleteChildNodes(QTreeWidgetItem *node)
{
    if (!node)
        return;
    const QList<QTreeWidgetItem *> children = node->takeChildren();
    qDeleteAll(children);
}
