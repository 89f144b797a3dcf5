#pragma once

// The navigation tree: it tells the form that holds it (its window()) about
// its popup menu through the events of my_win_msg.h and hints its node count.

#include <QList>
#include <QString>
#include <QTreeWidget>

#include <functional>

// The node count shown as the tree's hint: "|Узлов в дереве: " + count (no
// short hint, the long one for the status bar).
QString TreeNodeCountHint(int count);

class TMyTreeView : public QTreeWidget
{
    Q_OBJECT
    Q_PROPERTY(bool AutoScrollTree READ AutoScrollTree WRITE SetAutoScrollTree)
    Q_PROPERTY(QString Hint READ Hint)
public:
    explicit TMyTreeView(QWidget *parent = nullptr);
    ~TMyTreeView() override;

    // Scrolling while the pointer is dragged near an edge (off by default).
    bool AutoScrollTree() const { return hasAutoScroll(); }
    void SetAutoScrollTree(bool on) { setAutoScroll(on); }
    // The current node when it is selected, else none.
    QTreeWidgetItem *Selected() const;
    // Every node of the tree, collapsed branches included.
    int NodeCount() const;
    // Set when painting, or the nodes' change once it is handled, finds a new node count; its long part is
    // the status tip, which a status bar showing the old count shows at once.
    const QString &Hint() const noexcept { return m_hint; }

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // The node that becomes current is selected with it: a mouse press makes a
    // node current before it selects it, and the handlers of the change read Selected().
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Sends the popup notifications around the tree's own context-menu handling.
    bool PopupEvent(QEvent *event, const std::function<bool()> &defaultHandling);
    void UpdateCountHint();

    int m_lastCount = -1;
    mutable int m_count = 0;
    mutable bool m_countDirty = true;
    bool m_countQueued = false;
    QString m_hint;
    QList<QMetaObject::Connection> m_modelConnections;
};
