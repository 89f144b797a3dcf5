/*
 * Keeps each tree node and the object it carries pointing at each other, so that when either is
 * destroyed the other is cleared or freed with it. A node's text, icon and image indices live in
 * its own fields: data() and setData() serve column 0 from them and pass the rest to
 * QTreeWidgetItem. How far the children are built is held in the child indicator policy plus a
 * partly-built flag, which the free functions set together. TChildBatch collects parentless nodes
 * and hands them over in one insertion.
 */
#include "framework/forms/tree_nodes.h"

TNodeObject::TNodeObject() = default;

TNodeObject::~TNodeObject()
{
    // When SetObject deletes the object, m_node is already null and this step is skipped;
    // otherwise it keeps the surviving node from deleting the object a second time.
    if (m_node)
        m_node->m_object = nullptr;
}

TObjectNode::TObjectNode(const QString &text)
    : QTreeWidgetItem(NodeType)
    , m_text(text)
{}

TObjectNode::TObjectNode(QTreeWidgetItem *parent, const QString &text)
    : QTreeWidgetItem(NodeType)
    , m_text(text)
{
    if (parent)
        parent->addChild(this);
}

TObjectNode::~TObjectNode()
{
    SetObject(nullptr);
}

void TObjectNode::SetObject(TNodeObject *object)
{
    if (object == m_object)
        return;
    // Both new links are in place before the old object is deleted, so its destructor finds no
    // node and cannot clear the m_object just set.
    TNodeObject *old = m_object;
    m_object = object;
    if (object) {
        // An object taken over from another node leaves that node empty, so two nodes never free
        // the same object.
        if (object->m_node)
            object->m_node->m_object = nullptr;
        object->m_node = this;
    }
    if (old) {
        old->m_node = nullptr;
        delete old;
    }
}

void TObjectNode::SetImages(int image, int selected, const QIcon &icon)
{
    // Icons are compared by cacheKey because QIcon has no equality operator; an unchanged set
    // raises no change signal.
    if (m_hasImages && m_image == image && m_selectedImage == selected && m_icon.cacheKey() == icon.cacheKey())
        return;
    m_image = image;
    m_selectedImage = selected;
    m_icon = icon;
    m_hasImages = true;
    emitDataChanged();
}

QVariant TObjectNode::data(int column, int role) const
{
    if (column == 0) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return m_text;
        case Qt::DecorationRole:
            if (m_hasImages)
                return m_icon;
            break;
        case NodeImageRole:
            if (m_hasImages)
                return m_image;
            break;
        case NodeSelectedImageRole:
            if (m_hasImages)
                return m_selectedImage;
            break;
        default:
            break;
        }
    }
    return QTreeWidgetItem::data(column, role);
}

void TObjectNode::setData(int column, int role, const QVariant &value)
{
    if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        const QString text = value.toString();
        if (text == m_text)
            return;
        m_text = text;
        emitDataChanged();
        return;
    }
    // The flag drops before the base calls because they can notify the view, and data() must by
    // then read the item's role lists.
    if (column == 0 && m_hasImages
        && (role == Qt::DecorationRole || role == NodeImageRole || role == NodeSelectedImageRole)) {
        // One of them set alone: from here on the item keeps all three as any item does.
        m_hasImages = false;
        QTreeWidgetItem::setData(0, NodeImageRole, m_image);
        QTreeWidgetItem::setData(0, NodeSelectedImageRole, m_selectedImage);
        QTreeWidgetItem::setData(0, Qt::DecorationRole, QVariant(m_icon));
        m_icon = QIcon();
    }
    QTreeWidgetItem::setData(column, role, value);
}

TNodeObject *NodeObject(const QTreeWidgetItem *node)
{
    // The type test is what makes the downcast valid: a plain QTreeWidgetItem reports another
    // type.
    if (!node || node->type() != TObjectNode::NodeType)
        return nullptr;
    return static_cast<const TObjectNode *>(node)->Object();
}

bool HasOnlyPlaceholder(const QTreeWidgetItem *node)
{
    return node && node->childCount() == 0 && node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
}

namespace {

// A plain item has no such flag, so for it the callers change only the indicator policy.
void SetPartly(QTreeWidgetItem *node, bool partly)
{
    if (node->type() == TObjectNode::NodeType)
        static_cast<TObjectNode *>(node)->SetPartlyBuilt(partly);
}

} // namespace

void AddPlaceholder(QTreeWidgetItem *node)
{
    if (!node)
        return;
    SetPartly(node, false);
    node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

void DeleteChildNodes(QTreeWidgetItem *node)
{
    if (!node)
        return;
    MarkBuilt(node);
    // Detached first, the children do not each have to remove themselves from the parent as they
    // are destroyed.
    const QList<QTreeWidgetItem *> children = node->takeChildren();
    qDeleteAll(children);
}

bool IsPartlyBuilt(const QTreeWidgetItem *node)
{
    return node && node->type() == TObjectNode::NodeType && static_cast<const TObjectNode *>(node)->PartlyBuilt();
}

void MarkPartlyBuilt(QTreeWidgetItem *node)
{
    if (!node)
        return;
    SetPartly(node, true);
    node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

void MarkBuilt(QTreeWidgetItem *node)
{
    if (!node)
        return;
    SetPartly(node, false);
    node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

TChildBatch::TChildBatch(QTreeWidgetItem *parent, qsizetype expected)
    : m_parent(parent)
{
    m_children.reserve(expected);
}

TChildBatch::~TChildBatch()
{
    Flush();
}

void TChildBatch::Flush()
{
    if (m_children.isEmpty())
        return;
    // Until this point the batch owns its nodes, so without a parent it has to free them. The list
    // is emptied afterwards so that the destructor's flush does not handle them twice.
    if (m_parent)
        m_parent->addChildren(m_children);
    else
        qDeleteAll(m_children);
    m_children.clear();
}
