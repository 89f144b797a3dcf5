#pragma once

// The page control: pages that ask before they are left and level keys on the
// tabs, sent to the form that holds it through the events of my_win_msg.h.

#include "platform/base/event.h"

#include <QPointer>
#include <QTabBar>
#include <QTabWidget>

class TMyPageControl;

// The tab strip of TMyPageControl: tab clicks, arrow keys and the captions'
// Alt+letter keys go through the page control's check; the wheel does not turn pages.
class TMyTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit TMyTabBar(TMyPageControl *pageControl);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    TMyPageControl *m_pageControl;
};

// Pages that may refuse to be left: before the active page changes (tab
// click, arrow keys on the tabs, a caption's Alt+letter, Ctrl+Tab,
// SetActivePageIndex) OnChanging is
// asked, then the page widget and each widget placed directly on it get a
// TCanLeavePageEvent; the first -1 keeps the page. QTabWidget::setCurrentIndex
// itself is not checked. With the tabs focused, Backspace asks the form for
// the previous level, Enter moves to the next control or, on the last page,
// asks for the next level, and Up/Down move between controls (typed as
// Shift+Tab/Tab with SendKeys). Ctrl+Tab and Ctrl+Shift+Tab turn the pages
// from anywhere in the window while the page control is visible.
class TMyPageControl : public QTabWidget
{
    Q_OBJECT
public:
    explicit TMyPageControl(QWidget *parent = nullptr);

    int ActivePageIndex() const { return currentIndex(); }
    // Checked change; true when `index` is the active page afterwards.
    bool SetActivePageIndex(int index);
    // The next (or previous) visible enabled page, wrapping around; checked.
    bool SelectNextPage(bool goForward);
    // Whether the active page may be left now.
    bool CanChange();

    // The form's own check, asked first; clearing `allowChange` keeps the page.
    TEvent<void(TMyPageControl *, bool &allowChange)> OnChanging;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class TMyTabBar;
    // The keys of the focused tabs; true when handled.
    bool NavigationKey(QKeyEvent *event);
    // Ctrl+Tab and its kin; true when handled.
    bool PageKey(QKeyEvent *event);
    void WatchWindow();

    QPointer<QWidget> m_window;
    bool m_asking = false;
};
