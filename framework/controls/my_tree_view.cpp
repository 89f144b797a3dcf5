#include "framework/controls/my_tree_view.h"

#include "framework/controls/my_win_msg.h"
#include "framework/controls/paint_error.h"
#include "platform/ui/slot_guard.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTreeWidgetItemIterator>

QString TreeNodeCountHint(int count)
{
    return QStringLiteral("|Узлов в дереве: ") + QString::number(count);
}

TMyTreeView::TMyTreeView(QWidget *parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("TMyTreeView"));
    setHeaderHidden(true);
    setColumnCount(1);
    setAutoScroll(false);
    // The count follows the nodes built even while the tree is not painted (held, hidden): once per burst.
    const auto countChanged = [this] {
        m_countDirty = true;
        if (m_countQueued)
            return;
        m_countQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_countQueued = false;
                Guard(this, &TMyTreeView::UpdateCountHint);
            },
            Qt::QueuedConnection);
    };
    m_modelConnections = {
        connect(model(), &QAbstractItemModel::rowsInserted, this, countChanged),
        connect(model(), &QAbstractItemModel::rowsRemoved, this, countChanged),
        connect(model(), &QAbstractItemModel::modelReset, this, countChanged),
        connect(model(), &QAbstractItemModel::layoutChanged, this, countChanged),
    };
}

TMyTreeView::~TMyTreeView()
{
    // The model is deleted with the children, after this part of the tree is gone;
    // its last resets must not reach the handler.
    for (const QMetaObject::Connection &connection : std::as_const(m_modelConnections))
        disconnect(connection);
}

QTreeWidgetItem *TMyTreeView::Selected() const
{
    QTreeWidgetItem *item = currentItem();
    return item && item->isSelected() ? item : nullptr;
}

void TMyTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeWidget::currentChanged(current, previous);
    if (current.isValid() && selectionModel() && !selectionModel()->isSelected(current))
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int TMyTreeView::NodeCount() const
{
    if (m_countDirty) {
        int count = 0;
        for (QTreeWidgetItemIterator it(const_cast<TMyTreeView *>(this)); *it; ++it)
            ++count;
        m_count = count;
        m_countDirty = false;
    }
    return m_count;
}

bool TMyTreeView::PopupEvent(QEvent *event, const std::function<bool()> &defaultHandling)
{
    Q_UNUSED(event);
    const QPointer<QWidget> form = window();
    Guard(this, [&] {
        TTreePopupEvent before(1);
        SendProgramEvent(form, before);
    });
    const auto after = qScopeGuard([this, form] {
        Guard(this, [&] {
            TTreePopupEvent done(0);
            SendProgramEvent(form, done);
        });
    });
    return defaultHandling();
}

bool TMyTreeView::event(QEvent *event)
{
    // The menu key comes to the tree itself, a right click through the viewport.
    if (event->type() == QEvent::ContextMenu)
        return PopupEvent(event, [&] { return QTreeWidget::event(event); });
    return QTreeWidget::event(event);
}

bool TMyTreeView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ContextMenu)
        return PopupEvent(event, [&] { return QTreeWidget::viewportEvent(event); });
    return QTreeWidget::viewportEvent(event);
}

void TMyTreeView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::RightButton) {
        QTreeWidget::mousePressEvent(event);
        // A change the handlers refused put the old node back as current; the
        // press must not leave the clicked one selected beside it.
        if (QTreeWidgetItem *item = currentItem(); item && !item->isSelected())
            setCurrentItem(item);
        return;
    }
    // The right button selects the node for its popup menu and nothing else.
    if (window()->focusWidget() != this || !hasFocus())
        setFocus(Qt::MouseFocusReason);
    if (QTreeWidgetItem *item = itemAt(event->position().toPoint()))
        setCurrentItem(item);
    event->accept();
}

void TMyTreeView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (QTreeWidgetItem *node = Selected())
            node->setExpanded(!node->isExpanded());
    }
    QTreeWidget::keyPressEvent(event);
}

void TMyTreeView::UpdateCountHint()
{
    const int count = NodeCount();
    if (count == m_lastCount)
        return;
    m_lastCount = count;
    m_hint = TreeNodeCountHint(count);
    const QString shown = statusTip();
    setStatusTip(m_hint.mid(m_hint.indexOf(u'|') + 1));
    // A status bar that shows the old count (the pointer is over the tree) shows the new one.
    const auto *main = qobject_cast<QMainWindow *>(window());
    QStatusBar *bar = main ? main->findChild<QStatusBar *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (bar && !shown.isEmpty() && bar->currentMessage() == shown)
        bar->showMessage(statusTip());
}

void TMyTreeView::paintEvent(QPaintEvent *event)
{
    try {
        UpdateCountHint();
        QTreeWidget::paintEvent(event);
    } catch (...) {
        LogPaintError("TMyTreeView");
    }
}
