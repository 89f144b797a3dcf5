/*
 * Implements Qt controls that report to the form holding them by sending program events to their
 * window: a tree, a level combo, a page control with its tab bar, a data-bound memo, check and
 * radio buttons, and a help button and panel. Control flows from a Qt event handler, through a
 * check or a question to the form, to the Qt base class, which does the actual change. State flags
 * such as m_closePending, m_asking, m_loading and m_starting tell the user's own actions from
 * calls that the code causes itself. Paint code asks the form for data too, so the tree and combo
 * catch and log errors there.
 */
#include "framework/controls/my_controls.h"

#include "framework/settings/config.h"
#include "framework/routines/sndkey32.h"
#include "framework/routines/utils.h"
#include "platform/ui/help.h"
#include "platform/ui/slot_guard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTreeWidgetItemIterator>
#include <QWhatsThis>
#include <QtDebug>

#include <algorithm>
#include <exception>

namespace {

// Painting must go on whatever a handler raised; the error is logged instead.
void LogPaintError(const char *where)
{
    // The bare throw raises the exception being handled again so that its type can be told apart
    // here. It must be called from inside a catch block; with no exception in flight, it would end
    // the program.
    try {
        throw;
    } catch (const std::exception &e) {
        qWarning("%s: %s", where, e.what());
    } catch (...) {
        qWarning("%s: unknown error", where);
    }
}

bool BoldTreeNodeSetting()
{
    // Without a configuration the answer is false, so controls can be painted before one exists.
    const TVelmarodConfig *config = GetConfig();
    return config && config->BoldTreeNode();
}

// Other modifier bits are dropped, above all Qt::KeypadModifier. An arrow or Enter from the
// numeric keypad therefore compares equal to Qt::NoModifier in NavigationKey.
Qt::KeyboardModifiers ShiftCtrlAlt(const QKeyEvent *event)
{
    return event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

} // namespace

// ---- TMyTreeView ----

QString TreeNodeCountHint(int count)
{
    // The part before the bar is empty. UpdateCountHint cuts at the bar to get the status tip, so
    // the bar must stay even though it is not shown there.
    return QStringLiteral("|Узлов в дереве: ") + QString::number(count);
}

TMyTreeView::TMyTreeView(QWidget *parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("TMyTreeView"));
    setHeaderHidden(true);
    setColumnCount(1);
    setAutoScroll(false);
    // The handler just marks the count as stale. Filling the tree with a thousand nodes then costs
    // a thousand flag writes, and one walk when NodeCount is next asked.
    const auto countChanged = [this] {
        m_countDirty = true;
    };
    // The connections are kept so that the destructor can cut exactly these. A new signal that
    // uses countChanged belongs in this list too.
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

// The current item of a Qt tree can be unselected, for example after the selection was cleared, so
// being current is not enough here.
QTreeWidgetItem *TMyTreeView::Selected() const
{
    QTreeWidgetItem *item = currentItem();
    return item && item->isSelected() ? item : nullptr;
}

// Counts the nodes of all levels, collapsed branches included, and keeps the result until the
// model reports a change. The cache is refreshed inside a const method, and the cast is there
// because the iterator takes a non-const tree.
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

// Wraps the default handling of a context menu request in two events to the form: 1 before it and
// 0 after it. Both entry points, event() and viewportEvent(), pass their own base call as
// defaultHandling, and its result is what the caller gets.
bool TMyTreeView::PopupEvent(QEvent *event, const std::function<bool()> &defaultHandling)
{
    Q_UNUSED(event);
    // The default handling can run a menu, during which the form may be deleted. The QPointer then
    // turns null instead of dangling.
    const QPointer<QWidget> form = window();
    Guard(this, [&] {
        TTreePopupEvent before(1);
        SendProgramEvent(form, before);
    });
    // The guard runs after defaultHandling() has produced the return value, and also when it
    // throws, so the closing 0 follows on each way out.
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
    // Other buttons keep Qt's full behaviour. The right button skips the base class, so it starts
    // no drag and no change of the selection beyond the one made below.
    if (event->button() != Qt::RightButton) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    // The right button selects the node for its popup menu and nothing else.
    if (window()->focusWidget() != this || !hasFocus())
        setFocus(Qt::MouseFocusReason);
    // The position is in viewport coordinates, which is what itemAt() expects. A press on the
    // empty area finds no item and leaves the current node as it was.
    if (QTreeWidgetItem *item = itemAt(event->position().toPoint()))
        setCurrentItem(item);
    event->accept();
}

void TMyTreeView::keyPressEvent(QKeyEvent *event)
{
    // Enter toggles the selected node and the key still goes on to the base class below, so Qt's
    // own handling of Enter also runs. With no selected node, just the base class acts.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (QTreeWidgetItem *node = Selected())
            node->setExpanded(!node->isExpanded());
    }
    QTreeWidget::keyPressEvent(event);
}

void TMyTreeView::UpdateCountHint()
{
    // This runs on each paint, so the early return matters: the status tip is set again only when
    // the number has really changed.
    const int count = NodeCount();
    if (count == m_lastCount)
        return;
    m_lastCount = count;
    m_hint = TreeNodeCountHint(count);
    // For 12 nodes the bar is at index 0, so the tip is the text from index 1 up to and including
    // the 12. Without a bar indexOf() gives -1, and the whole text would be used.
    setStatusTip(m_hint.mid(m_hint.indexOf(u'|') + 1));
}

void TMyTreeView::paintEvent(QPaintEvent *event)
{
    // The hint is brought up to date here, since a change in the tree leads to a repaint. An
    // exception must not leave the handler, because Qt's event loop does not support exceptions
    // passing through it.
    try {
        UpdateCountHint();
        QTreeWidget::paintEvent(event);
    } catch (...) {
        LogPaintError("TMyTreeView");
    }
}

// ---- TMyComboBox ----

TComboItemLayout ComboItemLayout(const QRect &rect, const TLevelInfoRec &info, bool hasImages, bool selected,
                                 bool editField, bool boldSetting)
{
    // A negative indent means that no picture is drawn and the item starts at the left edge. An
    // indent of 0 or more allows a picture; in the closed combo the indent itself is dropped.
    TComboItemLayout layout;
    int left = rect.left();
    if (info.Indent >= 0) {
        // The closed combo shows its item without the level's indent.
        if (!editField)
            left = rect.left() + info.Indent;
        if (hasImages) {
            layout.DrawImage = true;
            layout.ImagePos = QPoint(left, rect.top());
            layout.Image = selected ? info.SelectedIndex : info.ImageIndex;
        }
    }
    // The 25 pixels for the picture are kept whenever there is an image list, even if this item
    // draws none, so texts stay in line. With rect at (0, 0), indent 16 and images, the text
    // starts at (42, 1) in the list and at (26, 1) in the closed combo.
    layout.TextPos = QPoint(left + 1 + (hasImages ? 25 : 0), rect.top() + 1);
    // With the setting on, the closed combo is bold whether or not it is selected, while in the
    // list just the selected item is.
    layout.Bold = boldSetting && (editField || selected);
    return layout;
}

QRect ComboFocusRect(QPoint textPos, int textWidth, int textHeight)
{
    // Leaves one pixel free on each side: a text of 100 by 16 at (42, 1) gets the rectangle at
    // (41, 0) sized 102 by 18.
    return QRect(textPos.x() - 1, textPos.y() - 1, textWidth + 2, textHeight + 2);
}

namespace {

// Hands the drawing of list items to TMyComboBox::DrawItem, so that the list and the closed combo
// share one drawing routine. The combo is also the delegate's parent and so outlives it, which is
// why a plain pointer is enough.
class TMyComboBoxDelegate : public QStyledItemDelegate
{
public:
    explicit TMyComboBoxDelegate(TMyComboBox *combo)
        : QStyledItemDelegate(combo)
        , m_combo(combo)
    {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        m_combo->DrawItem(painter, option.rect, index.row(), option.state & QStyle::State_Selected,
                          option.state & QStyle::State_HasFocus, false);
    }

    // Measures an item for the list. It asks the form for the indent just as DrawItem does; when
    // that fails, the error is logged and the item is measured with indent 0.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        Q_UNUSED(option);
        QFont font = m_combo->font();
        // The bold font is measured for all items when the setting is on, though the list draws
        // just the selected one bold. The size therefore does not depend on the selection, and a
        // text still fits once it turns bold.
        font.setBold(BoldTreeNodeSetting());
        const QFontMetrics metrics(font);
        const TImageList *images = m_combo->Images();
        int indent = 0;
        try {
            TLevelInfoEvent info(m_combo->ItemObject(index.row()));
            SendProgramEvent(m_combo->window(), info);
            indent = std::max(info.Info.Indent, 0);
        } catch (...) {
            LogPaintError("TMyComboBox");
        }
        // These offsets repeat those of ComboItemLayout and must change together with them. Indent
        // 16, images and a text 100 wide give 16 + 1 + 25 + 100 + 4 = 146; the last 4 is room at
        // the right.
        const int width = indent + 1 + (images ? 25 : 0) + metrics.horizontalAdvance(index.data().toString()) + 4;
        const int height = std::max(metrics.height() + 2, images ? images->Height() : 0);
        return QSize(width, height);
    }

private:
    TMyComboBox *m_combo;
};

} // namespace

TMyComboBox::TMyComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setObjectName(QStringLiteral("TMyComboBox"));
    setItemDelegate(new TMyComboBoxDelegate(this));
    // This is the quick way to finish after a pick. A queued call from ListHidden does the same
    // for a cancelled list, and m_closePending lets the first of the two win.
    connect(this, &QComboBox::activated, this, [this] { FinishClose(); });
    // A click moves the focus to the combo before the press is delivered, so by then the window no
    // longer knows the earlier control. It is remembered here for mousePressEvent.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (now == this)
            m_focusBefore = old;
    });
}

void TMyComboBox::AddItem(const QString &text, QObject *object)
{
    // The item stores a plain pointer and takes no ownership. It does not turn null when the
    // object is deleted, so the object has to live as long as its item. ItemObject must read it
    // back as the same QObject pointer type.
    addItem(text, QVariant::fromValue(object));
}

QObject *TMyComboBox::ItemObject(int index) const
{
    // Covers the index -1 of a combo without a current item as well as an index past the end.
    if (index < 0 || index >= count())
        return nullptr;
    return itemData(index).value<QObject *>();
}

void TMyComboBox::SetImages(TImageList *images)
{
    m_images = images;
    // A null list leaves the earlier icon size in place. The drawing itself tests m_images and not
    // the icon size.
    if (images)
        setIconSize(QSize(images->Width(), images->Height()));
    update();
    if (view())
        view()->viewport()->update();
}

// Each call asks the form afresh for the level's picture and indent, so a changed level state
// shows after a plain repaint. A colour or font rule changed here applies to the list and the
// closed combo alike.
void TMyComboBox::DrawItem(QPainter *painter, const QRect &rect, int index, bool selected, bool focused, bool editField)
{
    if (index < 0 || index >= count())
        return;
    // save() and restore() stand outside the try block so that they stay paired when the form's
    // answer throws. Otherwise the font and pen set here would leak into the next item.
    painter->save();
    try {
        TLevelInfoEvent info(ItemObject(index));
        SendProgramEvent(window(), info);
        const TComboItemLayout layout =
            ComboItemLayout(rect, info.Info, m_images, selected, editField, BoldTreeNodeSetting());
        QFont font = this->font();
        font.setBold(layout.Bold);
        painter->setFont(font);
        const QPalette &colors = palette();
        painter->fillRect(rect, colors.color(selected ? QPalette::Highlight : QPalette::Base));
        if (layout.DrawImage && m_images)
            m_images->Draw(painter, layout.ImagePos.x(), layout.ImagePos.y(), layout.Image, isEnabled());
        painter->setPen(colors.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QString text = itemText(index);
        const QFontMetrics metrics(font);
        // The text box runs from the text position to the item's bottom right corner, so a text
        // that is too long is cut at the right edge.
        painter->drawText(QRect(layout.TextPos, rect.bottomRight()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          text);
        if (focused) {
            QStyleOptionFocusRect frame;
            frame.initFrom(this);
            frame.rect = ComboFocusRect(layout.TextPos, metrics.horizontalAdvance(text), metrics.height());
            frame.backgroundColor = colors.color(selected ? QPalette::Highlight : QPalette::Base);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter, this);
        }
    } catch (...) {
        LogPaintError("TMyComboBox");
    }
    painter->restore();
}

void TMyComboBox::showPopup()
{
    // The index at opening is what ListClosed compares with and goes back to. The state is set
    // before the base class shows the list, so a hide that comes early is already recognised.
    m_dropIndex = currentIndex();
    m_dropped = true;
    // Cancels an unfinished close from the previous opening: its queued FinishClose will find the
    // flag cleared and do nothing.
    m_closePending = false;
    // Qt keeps a single entry when the same filter is installed again, so repeated openings do not
    // add up. A view that lives in the combo's own window is not watched.
    if (QWidget *container = view()->window(); container && container != window())
        container->installEventFilter(this);
    QComboBox::showPopup();
}

void TMyComboBox::hidePopup()
{
    // Hiding the list can already reach ListHidden through eventFilter. The call below then
    // returns at once, because m_dropped has been cleared.
    QComboBox::hidePopup();
    ListHidden();
}

void TMyComboBox::ListHidden()
{
    if (!m_dropped)
        return;
    // Qt hides the list before it moves to the picked item; the pick comes as
    // activated() right after, a cancelled list sends nothing.
    m_dropped = false;
    // From here FinishClose comes by one of two ways: at once through activated() after a pick, or
    // from the event loop. The call is queued because the index has not moved yet; run directly,
    // it would take each pick for a cancel.
    m_closePending = true;
    QMetaObject::invokeMethod(
        this, [this] { FinishClose(); }, Qt::QueuedConnection);
}

void TMyComboBox::FinishClose()
{
    if (!m_closePending)
        return;
    // Cleared before ListClosed, since the form may run an event loop while it changes level. The
    // queued call arriving in that time must not handle the same close twice.
    m_closePending = false;
    Guard(this, [this] { ListClosed(); });
}

bool TMyComboBox::eventFilter(QObject *watched, QEvent *event)
{
    // The list can also close without hidePopup (a click outside it).
    if (event->type() == QEvent::Hide && watched == view()->window())
        ListHidden();
    return QComboBox::eventFilter(watched, event);
}

void TMyComboBox::ReturnFocus()
{
    // The pointer is null when the control has been deleted meanwhile. It is the combo itself when
    // the focus came by keyboard, and then the focus simply stays.
    if (m_returnTo && m_returnTo != this)
        m_returnTo->setFocus(Qt::OtherFocusReason);
}

void TMyComboBox::ListClosed()
{
    // Qt moves the index only when an item is picked, so a cancelled list
    // still shows the remembered item.
    const int picked = currentIndex();
    if (picked == m_dropIndex) {
        ReturnFocus();
        return;
    }
    // The focus goes back before the form is asked. A control that the form focuses while it
    // changes level therefore keeps the focus.
    ReturnFocus();
    QObject *object = ItemObject(picked);
    if (!object)
        return;
    // With updates off, a refused item is not painted before the old one returns. The earlier
    // state is restored rather than plain true, in case a caller had already switched updates off.
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    const auto restoreUpdates = qScopeGuard([this, updates] { setUpdatesEnabled(updates); });
    TGotoLevelEvent go(object);
    // The form may have rebuilt the list while it handled the event, hence the check against
    // count(). A remembered -1 passes the check and leaves the combo without a current item.
    if (SendProgramEvent(window(), go) != 0 && m_dropIndex < count())
        setCurrentIndex(m_dropIndex);
}

// Sorts arrivals by reason. A mouse arrival just sets a flag for the press that follows, a closing
// popup changes nothing, and others, such as Tab, make the combo its own return target.
void TMyComboBox::focusInEvent(QFocusEvent *event)
{
    QComboBox::focusInEvent(event);
    // A click remembers the control it came from (mousePressEvent); the list
    // closing gives the focus back without counting as a new arrival.
    if (event->reason() == Qt::MouseFocusReason)
        m_mouseFocus = true;
    else if (event->reason() != Qt::PopupFocusReason)
        m_returnTo = this;
}

void TMyComboBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // If this click brought the focus, the control before it is the target. Otherwise the
        // window's focus widget is taken, which is the combo itself when it was already focused.
        m_returnTo = m_mouseFocus ? m_focusBefore.data() : window()->focusWidget();
        // The flag counts for one press; left set, a second click on the focused combo would
        // return to an outdated control.
        m_mouseFocus = false;
    }
    QComboBox::mousePressEvent(event);
}

void TMyComboBox::keyPressEvent(QKeyEvent *event)
{
    // While the list is open the keys move within it, and ListClosed checks the result, so Qt's
    // handling may run unchanged.
    if (view()->window()->isVisible()) {
        QComboBox::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    const bool alt = event->modifiers() & Qt::AltModifier;
    const bool navigation = key == Qt::Key_Backspace || key == Qt::Key_PageUp || key == Qt::Key_PageDown
                            || key == Qt::Key_End || key == Qt::Key_Home || key == Qt::Key_Left || key == Qt::Key_Up
                            || key == Qt::Key_Right || key == Qt::Key_Down;
    // Plain navigation keys open the list instead of changing the index. With Alt they fall
    // through to the tests below.
    if (navigation && !alt) {
        showPopup();
        event->accept();
        return;
    }
    // Qt would move to another item without the list and without asking the form.
    const QString text = event->text();
    // Space is left out so that it reaches Qt, which opens the list with it. Ctrl and Alt
    // combinations are not typing and also go on to the base class.
    const bool typed = !text.isEmpty() && text.at(0).isPrint() && key != Qt::Key_Space
                       && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // Alt+Down is the exception that Qt gets, since it opens the list. Alt+Up or a typed letter is
    // ignored here and so passes to the parent.
    if ((navigation && key != Qt::Key_Down) || typed) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TMyComboBox::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}

void TMyComboBox::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style is to draw just the frame and the arrow. DrawItem adds text and picture, so the
    // option carries neither.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    QFont font = this->font();
    font.setBold(BoldTreeNodeSetting());
    // The row is as high as the larger of font and picture, but no higher than the field. With a
    // font height of 16, pictures of 20 and a field of 24 it is 20 high and starts 2 pixels below
    // the field's top.
    const int itemHeight =
        std::min(std::max(QFontMetrics(font).height() + 2, m_images ? m_images->Height() : 0), field.height());
    const QRect item(field.left(), field.top() + (field.height() - itemHeight) / 2, field.width(), itemHeight);
    // Keeps a wide picture or text from running over the arrow button.
    painter.setClipRect(field);
    // With no current item the index is -1 and DrawItem returns at once, leaving just the frame.
    // The focused combo is shown in the selection colours.
    DrawItem(&painter, item, currentIndex(), hasFocus(), hasFocus(), true);
}

// ---- TMyTabBar ----

TMyTabBar::TMyTabBar(TMyPageControl *pageControl)
    : QTabBar(pageControl)
    , m_pageControl(pageControl)
{
    setObjectName(QStringLiteral("TMyTabBar"));
}

// Asks before Qt moves to the clicked page, because currentChanged would come too late to refuse.
// Clicks on the current tab, on a disabled one or beside the tabs are not asked about.
void TMyTabBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int index = tabAt(event->position().toPoint());
        if (index >= 0 && index != currentIndex() && isTabEnabled(index)) {
            // Starts as false, so the page changes only after CanChange has really returned true.
            bool allowed = false;
            Guard(this, [&] { allowed = m_pageControl->CanChange(); });
            if (!allowed) {
                event->accept();
                return;
            }
            // Asked already; the tab bar changes the page itself.
        }
    }
    QTabBar::mousePressEvent(event);
}

void TMyTabBar::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && !(event->modifiers() & Qt::AltModifier)) {
        // Left means the previous page in a left-to-right layout and the next one in a
        // right-to-left layout; Right is the reverse.
        const int step = (key == Qt::Key_Left) != isRightToLeft() ? -1 : 1;
        // The search skips disabled and hidden tabs and stops at the ends without wrapping. The
        // first usable tab is the one asked for; after a refusal no further tab is tried.
        for (int index = currentIndex() + step; index >= 0 && index < count(); index += step) {
            if (isTabEnabled(index) && isTabVisible(index)) {
                Guard(this, [&] { m_pageControl->SetActivePageIndex(index); });
                break;
            }
        }
        // The arrows end here even if there was no page to go to. Passed on, they would let
        // QTabBar change the page without asking.
        event->accept();
        return;
    }
    bool handled = false;
    // The page keys are tried first, and the level keys follow only if those did not take the
    // event.
    Guard(this, [&] { handled = m_pageControl->PageKey(event) || m_pageControl->NavigationKey(event); });
    if (handled) {
        event->accept();
        return;
    }
    QTabBar::keyPressEvent(event);
}

void TMyTabBar::wheelEvent(QWheelEvent *event)
{
    // QTabBar would turn the page with the wheel without calling CanChange, so the event is left
    // to the parent.
    event->ignore();
}

// ---- TMyPageControl ----

TMyPageControl::TMyPageControl(QWidget *parent)
    : QTabWidget(parent)
{
    setObjectName(QStringLiteral("TMyPageControl"));
    // Qt expects a custom tab bar before the first page is added, so this has to stay in the
    // constructor.
    setTabBar(new TMyTabBar(this));
}

// Asks in order the OnChanging handler, the current page and then the page's direct child
// controls. One refusal is enough, and those after it are not asked.
bool TMyPageControl::CanChange()
{
    // A handler may open a dialog or try to change the page itself. Such a nested request is
    // refused while the first one is still open.
    if (m_asking)
        return false;
    m_asking = true;
    const auto done = qScopeGuard([this] { m_asking = false; });
    bool allowed = true;
    if (OnChanging)
        OnChanging(this, allowed);
    if (!allowed)
        return false;
    QWidget *page = currentWidget();
    if (!page)
        return true;
    // The page itself may be the field-list editor when it was added as the page.
    QList<QWidget *> asked{page};
    // Just the first level of children is asked; a control nested in a panel is not reached from
    // here. Child windows such as dialogs are left out.
    for (QObject *child : page->children()) {
        auto *control = qobject_cast<QWidget *>(child);
        if (control && !control->isWindow())
            asked << control;
    }
    for (QWidget *control : std::as_const(asked)) {
        TCanLeavePageEvent question;
        if (SendProgramEvent(control, question) == -1)
            return false;
    }
    return true;
}

bool TMyPageControl::SetActivePageIndex(int index)
{
    // Staying on the page needs no permission, so nothing is asked. This also makes -1 on an empty
    // control count as success.
    if (index == currentIndex())
        return true;
    if (index < 0 || index >= count() || !CanChange())
        return false;
    // setCurrentIndex() asks no questions, so code that calls it directly skips CanChange. The
    // return value tells which page was really reached.
    setCurrentIndex(index);
    return currentIndex() == index;
}

bool TMyPageControl::SelectNextPage(bool goForward)
{
    const int pages = count();
    if (pages == 0)
        return false;
    const int start = std::max(currentIndex(), 0);
    // Stops one short of a full round, so the start page is not tried again and a single page
    // gives false.
    for (int step = 1; step < pages; ++step) {
        // In C++ the remainder of a negative number is negative or zero, hence the added pages and
        // the second remainder. With 3 pages, going back from page 0 gives -1, then 2, which is
        // the last page.
        const int index = ((start + (goForward ? step : -step)) % pages + pages) % pages;
        if (isTabEnabled(index) && isTabVisible(index))
            return SetActivePageIndex(index);
    }
    return false;
}

// Handles Ctrl+Tab and Ctrl+PageUp or PageDown. True means that the key is used up, also when the
// page refused to change, so that nobody handles it a second time.
bool TMyPageControl::PageKey(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = ShiftCtrlAlt(event);
    const int key = event->key();
    if (!(modifiers & Qt::ControlModifier) || (modifiers & Qt::AltModifier))
        return false;
    bool forward;
    // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift, so both forms lead backward.
    // For the page keys Shift makes no difference.
    if (key == Qt::Key_Tab)
        forward = !(modifiers & Qt::ShiftModifier);
    else if (key == Qt::Key_Backtab)
        forward = false;
    else if (key == Qt::Key_PageDown || key == Qt::Key_PageUp)
        forward = key == Qt::Key_PageDown; // Qt's own page keys, checked the same way
    else
        return false;
    // A hidden page control leaves the key to others, for example when it sits on a page of
    // another control.
    if (!isVisible())
        return false;
    SelectNextPage(forward);
    return true;
}

bool TMyPageControl::NavigationKey(QKeyEvent *event)
{
    // Any of Shift, Ctrl or Alt turns these keys off, so combinations such as Ctrl+Enter keep
    // their usual handling.
    if (ShiftCtrlAlt(event) != Qt::NoModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Backspace: {
        TPrevLevelEvent previous;
        SendProgramEvent(window(), previous);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter moves on like Tab until the last page is current, and there it asks the form for
        // the next level. A control without pages has index -1 and count 0, so it asks for the
        // next level as well.
        if (currentIndex() == count() - 1) {
            TNextLevelEvent next;
            SendProgramEvent(window(), next);
        } else {
            SendKeys(QStringLiteral("{TAB}"));
        }
        return true;
    case Qt::Key_Up:
        // The plus sign stands for Shift, so this moves the focus one control back.
        SendKeys(QStringLiteral("+{TAB}"));
        return true;
    case Qt::Key_Down:
        SendKeys(QStringLiteral("{TAB}"));
        return true;
    default:
        return false;
    }
}

void TMyPageControl::keyPressEvent(QKeyEvent *event)
{
    bool handled = false;
    Guard(this, [&] {
        handled = PageKey(event);
        // The level keys belong to the page control itself, not to keys its pages let through.
        if (!handled && (QApplication::focusWidget() == this || QApplication::focusWidget() == tabBar()))
            handled = NavigationKey(event);
    });
    if (handled) {
        event->accept();
        return;
    }
    QTabWidget::keyPressEvent(event);
}

bool TMyPageControl::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+Tab that no control of the window took turns the pages.
    if (watched == m_window && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Shift is masked out, so Ctrl+Tab and Ctrl+Shift+Tab both match while any combination
        // with Alt does not.
        const bool ctrlTab = (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
                             && (ShiftCtrlAlt(key) & ~Qt::ShiftModifier) == Qt::ControlModifier;
        if (ctrlTab && isVisible()) {
            Guard(this, [&] { PageKey(key); });
            // The key is taken even when no other page could be shown, which keeps the window from
            // handling it as well.
            return true;
        }
    }
    return QTabWidget::eventFilter(watched, event);
}

// Keeps the event filter on the window that currently holds the control. It is called on a change
// of parent and again on show, because moving an ancestor to another window sends this control no
// ParentChange.
void TMyPageControl::WatchWindow()
{
    QWidget *form = window();
    // A control without a parent is its own window. Its keys already reach keyPressEvent, so no
    // filter is needed.
    if (form == this)
        form = nullptr;
    if (m_window == form)
        return;
    // The old window must lose the filter first, or its Ctrl+Tab would still be passed here after
    // the move.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = form;
    if (m_window)
        m_window->installEventFilter(this);
}

bool TMyPageControl::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        WatchWindow();
    return QTabWidget::event(event);
}

void TMyPageControl::showEvent(QShowEvent *event)
{
    WatchWindow();
    QTabWidget::showEvent(event);
}

// ---- TMyDBMemo ----

namespace {

// Memo and blob fields are read and written as whole strings, others through their Text. LoadMemo
// and WriteMemo both decide by this test, so that a value goes back the way it came.
bool IsBlobField(const TField *field)
{
    return field->DataType() == ftMemo || field->DataType() == ftBlob;
}

} // namespace

// Unlike the two notifications below, this one ignores m_starting, so an opened or closed dataset
// is shown even while editing is being started.
void TMyDBMemo::TMemoDataLink::ActiveChanged()
{
    if (m_memo)
        m_memo->LoadMemo();
}

void TMyDBMemo::TMemoDataLink::DataSetChanged()
{
    if (m_memo && !m_memo->m_starting)
        m_memo->LoadMemo();
}

void TMyDBMemo::TMemoDataLink::RecordChanged(TField *field)
{
    // A null field means that any field may have changed. Otherwise the text is reloaded just for
    // the memo's own field, since a reload drops typed text that was not written yet.
    if (m_memo && !m_memo->m_starting && (!field || field == m_memo->Field()))
        m_memo->LoadMemo();
}

void TMyDBMemo::TMemoDataLink::EditingChanged()
{
    if (m_memo)
        m_memo->UpdateReadOnly();
}

void TMyDBMemo::TMemoDataLink::UpdateData()
{
    // WriteMemo checks m_modified itself, so a request without any typing leaves the field alone.
    if (m_memo)
        m_memo->WriteMemo();
}

TMyDBMemo::TMyDBMemo(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_link(this)
{
    setObjectName(QStringLiteral("TMyDBMemo"));
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // The signal comes for typing and for setPlainText() alike; m_loading tells them apart in
    // TextEdited.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { Guard(this, [this] { TextEdited(); }); });
    // No field name is set yet, so Field() gives nullptr and the memo starts out read-only.
    UpdateReadOnly();
}

TMyDBMemo::~TMyDBMemo()
{
    // The link may notify while detaching; the memo is going away.
    m_link.m_memo = nullptr;
    m_link.SetDataSource(nullptr);
}

void TMyDBMemo::SetDataSource(TDataSource *source)
{
    m_link.SetDataSource(source);
    LoadMemo();
}

void TMyDBMemo::SetDataField(const QString &fieldName)
{
    m_dataField = fieldName;
    LoadMemo();
}

void TMyDBMemo::SetReadOnly(bool on)
{
    // The wish is kept in the link, and UpdateReadOnly works out the editor's real state from it.
    // Calling Qt's setReadOnly() directly would be undone at the next notification.
    m_link.ReadOnly = on;
    UpdateReadOnly();
}

// The field is looked up by name on each call, so no pointer is kept that could outlive a reopened
// dataset. Callers must expect nullptr for no dataset, a closed one or an empty name.
TField *TMyDBMemo::Field() const
{
    TDataSet *dataSet = m_link.DataSet();
    if (!dataSet || !dataSet->Active() || m_dataField.isEmpty())
        return nullptr;
    return dataSet->FindField(m_dataField);
}

void TMyDBMemo::LoadMemo()
{
    // Marks the change as the code's own. Without it, setPlainText() would reach TextEdited and
    // put the dataset into edit mode merely for showing a record.
    m_loading = true;
    const auto done = qScopeGuard([this] { m_loading = false; });
    const TField *field = m_link.Active() ? Field() : nullptr;
    const QString text = field ? (IsBlobField(field) ? field->AsString() : field->Text()) : QString();
    // Setting the text resets the cursor and the undo history, so an unchanged text is left in
    // place.
    if (text != toPlainText())
        setPlainText(text);
    // The text now matches the field, so nothing is pending. Escape relies on this to throw away
    // what was typed.
    m_modified = false;
    UpdateReadOnly();
}

void TMyDBMemo::UpdateReadOnly()
{
    const TField *field = m_link.Active() ? Field() : nullptr;
    const TDataSource *source = m_link.DataSource();
    // The field must be a writable data field of a dataset that can be modified. On top of that
    // the dataset must already be editing or AutoEdit must allow typing to start it; with AutoEdit
    // off and no editing, the memo stays locked.
    const bool editable = field && !m_link.ReadOnly && field->FieldKind() == fkData && !field->ReadOnly()
                          && field->DataSet()->CanModify() && (m_link.Editing() || (source && source->AutoEdit));
    setReadOnly(!editable);
}

// The first typed change puts the dataset into edit mode. By the time this runs the text has
// already changed, so if editing cannot start, the field's value is loaded again to take the
// typing back.
void TMyDBMemo::TextEdited()
{
    if (m_loading)
        return;
    if (!Field())
        return;
    if (!m_link.Editing()) {
        // The dataset's notifications while it enters edit must not overwrite what was typed.
        m_starting = true;
        const auto done = qScopeGuard([this] { m_starting = false; });
        bool editing = false;
        try {
            editing = m_link.Edit();
        } catch (...) {
            // Notifications count again from here on, and the reload shows the field's real value
            // before the error goes on. The scope guard clears the flag a second time without
            // effect.
            m_starting = false;
            LoadMemo();
            throw;
        }
        if (!editing) {
            m_starting = false;
            LoadMemo();
            return;
        }
    }
    // Reached only when the dataset is editing, so WriteMemo does not write to a record that was
    // never opened for editing.
    m_modified = true;
}

void TMyDBMemo::WriteMemo()
{
    // Leaving the memo without typing therefore changes nothing in the record.
    if (!m_modified)
        return;
    TField *field = Field();
    if (!field)
        return;
    const QString text = toPlainText();
    if (IsBlobField(field))
        field->SetAsString(text);
    else
        field->SetText(text);
    // Cleared after the write, so if the field refuses the value with an exception the text stays
    // pending and can be corrected or dropped with Escape.
    m_modified = false;
}

void TMyDBMemo::contextMenuEvent(QContextMenuEvent *event)
{
    // Always the memo's own editing menu: the form's popup belongs to the form.
    QMenu *menu = createStandardContextMenu();
    menu->setObjectName(QStringLiteral("TMyDBMemoMenu"));
    // popup() returns while the menu is still open, so the menu cannot be deleted here and frees
    // itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_lastMenu = menu;
    menu->popup(event->globalPos());
    event->accept();
}

void TMyDBMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    // The memo's own menu takes the focus for a moment; that is no leaving.
    if (event->reason() != Qt::PopupFocusReason)
        Guard(this, [this] { m_link.UpdateRecord(); });
}

void TMyDBMemo::keyPressEvent(QKeyEvent *event)
{
    // Escape is used up just while typed text is pending. A second Escape goes on to the base
    // class. The dataset itself is not taken out of edit mode here.
    if (event->key() == Qt::Key_Escape && m_modified) {
        LoadMemo();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// ---- TCheckBox95, TRadioButton95 ----

Button95::TLayout Button95::Layout(const QRect &client, const QSize &indicator, int spacing, TAlignment alignment,
                                   TAlignment alignmentBtn, TVerticalAlignment verticalAlignment, bool wordWrap,
                                   bool likePushButton)
{
    TLayout layout;
    // The alignment places the text within its own rectangle, while alignmentBtn chooses the side
    // of the indicator. The two are independent.
    const int horizontal = alignment == taRightJustify ? Qt::AlignRight
                           : alignment == taCenter     ? Qt::AlignHCenter
                                                       : Qt::AlignLeft;
    const int vertical = verticalAlignment == vaTop      ? Qt::AlignTop
                         : verticalAlignment == vaBottom ? Qt::AlignBottom
                                                         : Qt::AlignVCenter;
    layout.TextFlags =
        horizontal | vertical | Qt::TextShowMnemonic | (wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
    // A push-like button has no indicator, so its text gets the whole area and layout.Indicator
    // stays empty.
    if (likePushButton) {
        layout.Text = client;
        return layout;
    }
    // bottom() and right() of a QRect are the last pixel inside, hence the + 1. With a client
    // height of 20 and an indicator of 13, y is 0 at the top, 3 in the middle and 7 at the bottom.
    const int y = verticalAlignment == vaTop      ? client.top()
                  : verticalAlignment == vaBottom ? client.bottom() - indicator.height() + 1
                                                  : client.top() + (client.height() - indicator.height()) / 2;
    // A client 100 wide with an indicator of 13 and spacing 4 leaves 83 for the text. An indicator
    // on the right then starts at 87; one on the left puts the text at 17. A client that is too
    // narrow gives 0, not a negative width.
    const int textWidth = std::max(client.width() - indicator.width() - spacing, 0);
    if (alignmentBtn == taRightJustify) {
        layout.Indicator = QRect(QPoint(client.right() - indicator.width() + 1, y), indicator);
        layout.Text = QRect(client.left(), client.top(), textWidth, client.height());
    } else {
        layout.Indicator = QRect(QPoint(client.left(), y), indicator);
        layout.Text = QRect(client.left() + indicator.width() + spacing, client.top(), textWidth, client.height());
    }
    return layout;
}

namespace {

// Carries the five settings from the button classes to the shared functions. The macro below fills
// it by position, so the order of the fields must match there; two swapped bools would still
// compile.
struct TButton95Style
{
    Button95::TAlignment Alignment;
    Button95::TAlignment AlignmentBtn;
    Button95::TVerticalAlignment VerticalAlignment;
    bool LikePushButton;
    bool WordWrap;
};

QSize IndicatorSize(const QWidget *button, bool radio)
{
    const QStyle *style = button->style();
    if (radio)
        return QSize(style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, button),
                     style->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, button));
    return QSize(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button),
                 style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, button));
}

int LabelSpacing(const QWidget *button, bool radio)
{
    return button->style()->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing,
                                        nullptr, button);
}

Button95::TLayout LayoutOf(const QWidget *button, const QRect &client, bool radio, const TButton95Style &s)
{
    // Layout takes wordWrap before likePushButton, the reverse of their order in TButton95Style.
    return Button95::Layout(client, IndicatorSize(button, radio), LabelSpacing(button, radio), s.Alignment,
                            s.AlignmentBtn, s.VerticalAlignment, s.WordWrap, s.LikePushButton);
}

void PaintButton95(QWidget *button, const QStyleOptionButton &option, bool radio, const TButton95Style &s)
{
    QStylePainter painter(button);
    QStyle *style = button->style();
    if (s.LikePushButton) {
        // Works on a copy, as the text below still needs the original option. Features are cleared
        // to get a plain button, and a checked one is drawn sunken, since it has no indicator to
        // show its state.
        QStyleOptionButton bevel = option;
        bevel.features = QStyleOptionButton::None;
        if (option.state & QStyle::State_On)
            bevel.state |= QStyle::State_Sunken;
        painter.drawControl(QStyle::CE_PushButtonBevel, bevel);
        const QRect contents = style->subElementRect(QStyle::SE_PushButtonContents, &bevel, button);
        const Button95::TLayout layout = LayoutOf(button, contents, radio, s);
        painter.drawItemText(layout.Text, layout.TextFlags, option.palette, button->isEnabled(), option.text,
                             QPalette::ButtonText);
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect frame;
            frame.initFrom(button);
            frame.rect = style->subElementRect(QStyle::SE_PushButtonFocusRect, &bevel, button);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, frame);
        }
        return;
    }
    const Button95::TLayout layout = LayoutOf(button, button->rect(), radio, s);
    QStyleOptionButton indicator = option;
    indicator.rect = layout.Indicator;
    painter.drawPrimitive(radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, indicator);
    painter.drawItemText(layout.Text, layout.TextFlags, option.palette, button->isEnabled(), option.text,
                         QPalette::WindowText);
    // Without a text there is nothing to frame. Otherwise the frame follows the laid-out text with
    // one pixel around it and is cut at the button's edges.
    if ((option.state & QStyle::State_HasFocus) && !option.text.isEmpty()) {
        QStyleOptionFocusRect frame;
        frame.initFrom(button);
        frame.rect = painter.fontMetrics()
                         .boundingRect(layout.Text, layout.TextFlags, option.text)
                         .adjusted(-1, -1, 1, 1)
                         .intersected(button->rect());
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, frame);
    }
}

QSize PushLikeSize(const QWidget *button, const QString &text)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    const QSize textSize = button->fontMetrics().size(Qt::TextShowMnemonic, text);
    return button->style()->sizeFromContents(QStyle::CT_PushButton, &option, textSize, button);
}

int WrappedHeight(const QWidget *button, const QString &text, int width, bool radio, const TButton95Style &s)
{
    // The width left for text is what remains beside the indicator, or after a fixed 12 pixels for
    // a push-like button. With width 100, indicator 13 and spacing 4 the text wraps at 83; the
    // lower limit of 1 keeps the rectangle valid.
    const int margin = s.LikePushButton ? 12 : IndicatorSize(button, radio).width() + LabelSpacing(button, radio);
    // The height of 100000 is just a bound that no real label reaches, so the result is the height
    // that the wrapped text needs.
    const QRect bound = button->fontMetrics().boundingRect(QRect(0, 0, std::max(width - margin, 1), 100000),
                                                           Qt::TextWordWrap | Qt::TextShowMnemonic, text);
    const int height = s.LikePushButton ? bound.height() + 8 : bound.height();
    return std::max(height, IndicatorSize(button, radio).height());
}

} // namespace

// Defines the same members for two classes with different Qt bases; Radio picks the indicator and
// its metrics. The setters lay out and repaint only on a real change, and the whole rectangle
// takes clicks, not just the indicator and text. Each line but the last must end in a backslash,
// and a // comment inside would swallow the lines after it.
#define VELMAROD_BUTTON95_MEMBERS(Class, Base, Radio)                                                                  \
    Class::Class(QWidget *parent)                                                                                      \
        : Base(parent)                                                                                                 \
    {                                                                                                                  \
        setObjectName(QStringLiteral(#Class));                                                                         \
    }                                                                                                                  \
    Class::Class(const QString &text, QWidget *parent)                                                                 \
        : Base(text, parent)                                                                                           \
    {                                                                                                                  \
        setObjectName(QStringLiteral(#Class));                                                                         \
    }                                                                                                                  \
    void Class::StyleChanged()                                                                                         \
    {                                                                                                                  \
        updateGeometry();                                                                                              \
        update();                                                                                                      \
    }                                                                                                                  \
    void Class::SetAlignment(Button95::TAlignment value)                                                               \
    {                                                                                                                  \
        if (m_alignment != value) {                                                                                    \
            m_alignment = value;                                                                                       \
            StyleChanged();                                                                                            \
        }                                                                                                              \
    }                                                                                                                  \
    void Class::SetAlignmentBtn(Button95::TAlignment value)                                                            \
    {                                                                                                                  \
        if (m_alignmentBtn != value) {                                                                                 \
            m_alignmentBtn = value;                                                                                    \
            StyleChanged();                                                                                            \
        }                                                                                                              \
    }                                                                                                                  \
    void Class::SetLikePushButton(bool on)                                                                             \
    {                                                                                                                  \
        if (m_likePushButton != on) {                                                                                  \
            m_likePushButton = on;                                                                                     \
            StyleChanged();                                                                                            \
        }                                                                                                              \
    }                                                                                                                  \
    void Class::SetVerticalAlignment(Button95::TVerticalAlignment value)                                               \
    {                                                                                                                  \
        if (m_verticalAlignment != value) {                                                                            \
            m_verticalAlignment = value;                                                                               \
            StyleChanged();                                                                                            \
        }                                                                                                              \
    }                                                                                                                  \
    void Class::SetWordWrap(bool on)                                                                                   \
    {                                                                                                                  \
        if (m_wordWrap != on) {                                                                                        \
            m_wordWrap = on;                                                                                           \
            StyleChanged();                                                                                            \
        }                                                                                                              \
    }                                                                                                                  \
    QSize Class::sizeHint() const                                                                                      \
    {                                                                                                                  \
        return m_likePushButton ? PushLikeSize(this, text()) : Base::sizeHint();                                       \
    }                                                                                                                  \
    bool Class::hasHeightForWidth() const                                                                              \
    {                                                                                                                  \
        return m_wordWrap;                                                                                             \
    }                                                                                                                  \
    int Class::heightForWidth(int width) const                                                                         \
    {                                                                                                                  \
        if (!m_wordWrap)                                                                                               \
            return Base::heightForWidth(width);                                                                        \
        return WrappedHeight(this, text(), width, Radio,                                                               \
                             {m_alignment, m_alignmentBtn, m_verticalAlignment, m_likePushButton, m_wordWrap});        \
    }                                                                                                                  \
    void Class::paintEvent(QPaintEvent *)                                                                              \
    {                                                                                                                  \
        QStyleOptionButton option;                                                                                     \
        initStyleOption(&option);                                                                                      \
        PaintButton95(this, option, Radio,                                                                             \
                      {m_alignment, m_alignmentBtn, m_verticalAlignment, m_likePushButton, m_wordWrap});               \
    }                                                                                                                  \
    bool Class::hitButton(const QPoint &pos) const                                                                     \
    {                                                                                                                  \
        return rect().contains(pos);                                                                                   \
    }

VELMAROD_BUTTON95_MEMBERS(TCheckBox95, QCheckBox, false)
VELMAROD_BUTTON95_MEMBERS(TRadioButton95, QRadioButton, true)
#undef VELMAROD_BUTTON95_MEMBERS

// ---- TToolButtonHelp, TPanelHelp ----

TToolButtonHelp::TToolButtonHelp(QWidget *parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("TToolButtonHelp"));
    // The press comes here even in the What's This mode.
    setAttribute(Qt::WA_CustomWhatsThis);
}

void TToolButtonHelp::mousePressEvent(QMouseEvent *event)
{
    // Nothing resets the hint when the mode ends, so the mode itself is asked too.
    if (ApplicationHint() == ContextHelpPrompt() && QWhatsThis::inWhatsThisMode()) {
        // The mode is left before the help shows, so the popup does not open while clicks still
        // count as help requests.
        QWhatsThis::leaveWhatsThisMode();
        // A button without the Tag property reads as 0 and shows no help. The press is used up all
        // the same, so asking for help does not trigger the button.
        const int tag = property("Tag").toInt();
        if (tag != 0)
            ShowHelpPopup(tag);
        event->accept();
        return;
    }
    QToolButton::mousePressEvent(event);
}

// A raised panel whose help context starts as HelpContextUnderMouse instead of a topic of its own.
TPanelHelp::TPanelHelp(QWidget *parent)
    : QFrame(parent)
    , m_helpContext(HelpContextUnderMouse)
{
    setObjectName(QStringLiteral("TPanelHelp"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
}
