#pragma once

// The main window of Velmarod: the object browser with the navigation tree on
// the left, the info lines and the right panel. A tree selection reaches the
// view after the settings' delay (or at once with delay 0); a refused commit
// of the current form puts the selection back. The window also owns the
// close path: the commit of the current form, the exit dialog with the
// working time, a forced close after a failure, and the position and
// settings stored at the end of a run.

#include "passport/main/form_any_open.h"

#include <QStringList>

#include <memory>

class QAction;
class QCloseEvent;
class QLabel;
class QMenu;
class QTimer;
class QTreeWidgetItem;
class TFormAbout;

class TFormMain : public TFormAnyOpen
{
    Q_OBJECT
public:
    explicit TFormMain(QWidget *parent = nullptr);
    ~TFormMain() override;

    // Set by the exception handler when it reported a start error.
    bool StartFailed = false;

    // The first show: settings, navigation, the last working database, then
    // the command line (`arguments` without the program): one argument is a
    // bridge to go to, else the stored position is restored.
    void FormShow(const QStringList &arguments);
    void FormActivate();
    // Detaches the forms, stores the placement, the position and the settings;
    // may raise when the settings cannot be written. Runs once, at the end of a
    // run that reached the message loop; a window destroyed without it (a
    // failed start) writes nothing.
    void FormDestroy();

    // Closes the window with "Продолжить" disabled in the exit dialog.
    void ForceClose();
    // A start error was reported: close at the next idle moment once shown.
    void ReportStartFailure();
    // The idle moment (the start-failure close, the resource panel); also run
    // by TimerIdle once a second.
    void AppOnIdle();
    // A later copy of the program asked this one to come forward.
    void BringToFront();

    // The splash shown until the first activation (or a while after the window
    // shows), or until a message box or modal dialog opens; the window owns it
    // from here and frees it with the wait cursor.
    void SetSplash(std::unique_ptr<TFormAbout> splash);
    void FreeSplash();

    // The session is ending without room for questions: close without the exit dialog.
    void SetSessionEnding(bool ending) { m_sessionEnding = ending; }

    // ---- Navigation ----
    // The root, the navigator, the level combo; the root selected.
    void InitNavigation();
    TLevelPosition CollectPosition() const;
    // False when nothing could be restored.
    bool GotoPosition(const TLevelPosition &position);
    bool GotoWay(qint32 wayNo);
    // To the passport of the bridge. True when the bridge's passport is shown; a bridge the walk cannot reach changes
    // nothing.
    bool GotoBridge(qint32 bridgeNo);
    // GotoBridge once no modal dialog is open (a request from another program).
    void RequestGotoBridge(qint32 bridgeNo);

    // ---- The delayed tree selection ----
    void ScheduleChange();
    void TimerChangeDataTimer();
    void ApplyPendingChange() override;
    bool HasPendingChange() override;

    // ---- Browser overrides ----
    TMyTreeView *GetTreeView() override { return Tree; }
    int GetExtraHeight() override;
    void DatabaseOpened() override;
    void DatabaseClosed(bool full) override;
    void RefreshCaption() override;
    void DeleteChildNode(qint32 id) override;
    void ApplySettings() override;
    // The map link, asked under the window's caption.
    void ShowBridgeOnMap(qint32 bridgeNo) override;

    void ItemViewLeftPanelClick();
    void ItemViewRightPanelClick();
    // The divider follows the mouse until a click, a key or the program losing the focus.
    void ItemViewSplitClick();
    void EndKeyboardSplit();
    bool KeyboardSplit() const noexcept { return m_keyboardSplit; }
    void ItemViewPictureClick() override;
    void ItemViewPictureMenuClick() override;

    // ---- The tree popup ----
    // Brings the items up to date with the selected node.
    void PopupMenuTreePopup();
    void ItemTreeExpandCollapseClick();
    // With a sender the font dialog is shown first (a cancel stops); the tree takes the font, the level
    // combo and the tool panel a plain one of at most 12 points.
    void ItemTreeFontClick(bool withSender);

    // ---- Components ----
    QWidget *PanelLeft = nullptr;
    QLabel *PanelInfoTree = nullptr;
    TMyTreeView *Tree = nullptr;
    QLabel *PanelInfo = nullptr;
    QTimer *TimerChangeData = nullptr;
    QTimer *TimerIdle = nullptr;
    QAction *ItemViewLeftPanel = nullptr;
    QAction *ItemViewRightPanel = nullptr;
    QAction *ItemViewSplit = nullptr;
    QMenu *PopupMenuTree = nullptr;
    QAction *ItemTreePrevLevel = nullptr;
    QAction *ItemTreeExpandCollapse = nullptr;
    QAction *ItemTreeRefresh = nullptr;
    QAction *ItemTreePicture = nullptr;
    QAction *ItemTreeFont = nullptr;

protected:
    // The road of the bridge in the working database; -1 when there is none.
    virtual qint32 BridgeWayNo(qint32 bridgeNo);
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateComponents();
    void RunWaitingBridges();
    void TreeChange(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    // Commits the current form before the selection leaves `node`; false refused.
    bool TreeChanging(QTreeWidgetItem *node);
    void TreeExpanded(QTreeWidgetItem *node);
    // Shows a failure of a tree handler unless it is silent or already explained.
    void ShowTreeFailure();
    TPass_Any *RootLevel() const;
    // The current level locates the child row; true when it was there.
    bool LocateChild(TLevelCode code, qint32 id);
    void RememberPanels();
    void RestorePanels();

    bool m_closing = false;
    bool m_destroyed = false;
    bool m_sessionEnding = false;
    bool m_gotoBridgeRunning = false;
    bool m_restoringSelection = false;
    bool m_expanding = false;
    bool m_keyboardSplit = false;
    int m_timerTag = -1;
    QList<qint32> m_waitingBridges;
    QTimer *m_gotoBridgeWait = nullptr;
    // Visibility of PanelLeft, PanelRight and PanelTools while a database is open.
    bool m_leftVisible = true;
    bool m_rightVisible = true;
    bool m_toolsVisible = true;
    std::unique_ptr<TFormAbout> m_splash;
};

// The program's one main window while it exists.
TFormMain *FormMain();
