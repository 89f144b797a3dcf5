/*
 * Asks for consent before a tab page is left, and turns keys into page or level moves. Clicks,
 * arrows, Alt+letters and Ctrl+Tab all lead to CanChange, which stops at the first refusal. Arrows
 * and Ctrl+Tab switch through SetActivePageIndex, while a click or Alt+letter only asks and then
 * lets QTabBar do the switching. An event filter on the surrounding window picks up Ctrl+Tab
 * pressed elsewhere, and WatchWindow moves that filter when the window changes.
 */
#include "framework/controls/my_page_control.h"

#include "framework/controls/my_win_msg.h"
#include "framework/routines/sndkey32.h"
#include "platform/ui/slot_guard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QShortcutEvent>
#include <QWheelEvent>

#include <algorithm>

namespace {

Qt::KeyboardModifiers ShiftCtrlAlt(const QKeyEvent *event)
{
    // Other modifiers are dropped: the keypad's Enter carries KeypadModifier and would otherwise
    // fail the no-modifier test in NavigationKey.
    return event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

} // namespace

TMyTabBar::TMyTabBar(TMyPageControl *pageControl)
    : QTabBar(pageControl)
    , m_pageControl(pageControl)
{
    setObjectName(QStringLiteral("TMyTabBar"));
}

void TMyTabBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int index = tabAt(event->position().toPoint());
        // A press on the current tab, a disabled tab or empty space changes no page, so nobody is
        // asked.
        if (index >= 0 && index != currentIndex() && isTabEnabled(index)) {
            bool allowed = false;
            Guard(this, [&] { allowed = m_pageControl->CanChange(); });
            if (!allowed) {
                // The base class never sees a refused press, so it cannot switch the tab.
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
        // Left means -1 in a left-to-right layout and +1 in a right-to-left one, so the arrow
        // follows what is seen on screen.
        const int step = (key == Qt::Key_Left) != isRightToLeft() ? -1 : 1;
        for (int index = currentIndex() + step; index >= 0 && index < count(); index += step) {
            if (isTabEnabled(index) && isTabVisible(index)) {
                Guard(this, [&] { m_pageControl->SetActivePageIndex(index); });
                break;
            }
        }
        // Taken even at the last tab or after a refusal; QTabBar's own arrow handling would change
        // the page unasked.
        event->accept();
        return;
    }
    bool handled = false;
    Guard(this, [&] { handled = m_pageControl->PageKey(event) || m_pageControl->NavigationKey(event); });
    if (handled) {
        event->accept();
        return;
    }
    QTabBar::keyPressEvent(event);
}

bool TMyTabBar::event(QEvent *event)
{
    // A caption's Alt+letter selects its page through the same check as a click.
    if (event->type() == QEvent::Shortcut) {
        const QKeySequence key = static_cast<QShortcutEvent *>(event)->key();
        int target = -1;
        // Of several pages with one letter the next after the current one, as Qt cycles them.
        for (int step = 1; step <= count() && target < 0; ++step) {
            // With three tabs and tab 2 current, the order tried is 0, 1, 2: the current tab comes
            // last.
            const int index = (currentIndex() + step) % count();
            if (QKeySequence::mnemonic(tabText(index)) == key)
                target = index;
        }
        if (target >= 0 && target != currentIndex() && isTabEnabled(target) && isTabVisible(target)) {
            bool allowed = false;
            Guard(this, [&] { allowed = m_pageControl->CanChange(); });
            // Returning true uses up the shortcut; passing it on would let QTabBar select the
            // page.
            if (!allowed)
                return true;
        }
    }
    return QTabBar::event(event);
}

void TMyTabBar::wheelEvent(QWheelEvent *event)
{
    // An ignored wheel event goes on to the parent, so a scroll area around the tabs can still
    // scroll.
    event->ignore();
}

TMyPageControl::TMyPageControl(QWidget *parent)
    : QTabWidget(parent)
{
    setObjectName(QStringLiteral("TMyPageControl"));
    // QTabWidget requires its tab bar to be replaced before any page is added.
    setTabBar(new TMyTabBar(this));
}

namespace {

// The rooms before this one cannot name TCanLeavePageEvent; their controls
// (the field-list editor) answer through an invokable bool CanLeavePage().
bool InvokableAllowsLeaving(QWidget *control)
{
    // Checked first because invokeMethod prints a warning for a missing method, and ordinary
    // widgets do not have this one.
    if (control->metaObject()->indexOfMethod("CanLeavePage()") < 0)
        return true;
    bool canLeave = true;
    // The call must be direct: a queued one could not deliver its return value.
    QMetaObject::invokeMethod(control, "CanLeavePage", Qt::DirectConnection, Q_RETURN_ARG(bool, canLeave));
    return canLeave;
}

} // namespace

bool TMyPageControl::CanChange()
{
    // A handler may run a message box or try to change the page itself; a second attempt is
    // refused while the first question is open.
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
    for (QObject *child : page->children()) {
        auto *control = qobject_cast<QWidget *>(child);
        // Child widgets that are windows of their own, such as dialogs, do not lie on the page and
        // are not asked.
        if (control && !control->isWindow())
            asked << control;
    }
    for (QWidget *control : std::as_const(asked)) {
        TCanLeavePageEvent question;
        // Both ways of answering must agree; the invokable is tried only when the event did not
        // return -1.
        if (SendProgramEvent(control, question) == -1 || !InvokableAllowsLeaving(control))
            return false;
    }
    return true;
}

bool TMyPageControl::SetActivePageIndex(int index)
{
    if (index == currentIndex())
        return true;
    // The range is tested first, so an index that does not exist troubles no page with a question.
    if (index < 0 || index >= count() || !CanChange())
        return false;
    setCurrentIndex(index);
    // Handlers of the page change may have moved on to another page, so the result is read back.
    return currentIndex() == index;
}

bool TMyPageControl::SelectNextPage(bool goForward)
{
    const int pages = count();
    if (pages == 0)
        return false;
    const int start = std::max(currentIndex(), 0);
    for (int step = 1; step < pages; ++step) {
        // Adding pages keeps the remainder from being negative: with 4 pages, one step back from 0
        // gives -1, then 3.
        const int index = ((start + (goForward ? step : -step)) % pages + pages) % pages;
        // Only the first suitable page is tried; a refusal comes from the page being left, so
        // another target would not help.
        if (isTabEnabled(index) && isTabVisible(index))
            return SetActivePageIndex(index);
    }
    return false;
}

bool TMyPageControl::PageKey(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = ShiftCtrlAlt(event);
    const int key = event->key();
    if (!(modifiers & Qt::ControlModifier) || (modifiers & Qt::AltModifier))
        return false;
    // Qt usually reports Shift+Tab as Key_Backtab, so both forms turn back.
    bool forward;
    if (key == Qt::Key_Tab)
        forward = !(modifiers & Qt::ShiftModifier);
    else if (key == Qt::Key_Backtab)
        forward = false;
    else if (key == Qt::Key_PageDown || key == Qt::Key_PageUp)
        forward = key == Qt::Key_PageDown; // Qt's own page keys, checked the same way
    else
        return false;
    if (!isVisible())
        return false;
    // The key counts as handled even if no page changed; otherwise QTabWidget's own Ctrl+Tab
    // handling would switch without asking.
    SelectNextPage(forward);
    return true;
}

bool TMyPageControl::NavigationKey(QKeyEvent *event)
{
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
        // Without pages both sides are -1, so Enter asks for the next level then too.
        if (currentIndex() == count() - 1) {
            TNextLevelEvent next;
            SendProgramEvent(window(), next);
        } else {
            SendKeys(QStringLiteral("{TAB}"));
        }
        return true;
    case Qt::Key_Up:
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
        // Shift is masked out, so Ctrl+Shift+Tab passes, while Ctrl+Alt+Tab keeps its Alt and does
        // not.
        const bool ctrlTab = (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
                             && (ShiftCtrlAlt(key) & ~Qt::ShiftModifier) == Qt::ControlModifier;
        if (ctrlTab && isVisible()) {
            Guard(this, [&] { PageKey(key); });
            return true;
        }
    }
    return QTabWidget::eventFilter(watched, event);
}

void TMyPageControl::WatchWindow()
{
    QWidget *form = window();
    // A page control that is itself the window needs no filter: its own keyPressEvent gets the
    // keys.
    if (form == this)
        form = nullptr;
    if (m_window == form)
        return;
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
    // ParentChange reaches only the widget that was moved; if an ancestor moved to another window,
    // this is where it is noticed.
    WatchWindow();
    QTabWidget::showEvent(event);
}
