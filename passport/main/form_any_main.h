#pragma once

// The base of the main window: the menus, the tool panel with the level combo
// and the level buttons, the right panel, the status bar, and the window's
// placement in the settings. It is a QMainWindow with the form protocol, so
// help requests and the application's error handler reach it and the
// controls docked in it as they reach a dialog.

#include "framework/forms/form_any.h"
#include "platform/ui/help.h"

#include "framework/field_editor/inp_list_box.h"

#include <QList>
#include <QMainWindow>
#include <QRect>
#include <QSize>
#include <QStatusBar>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class TMyComboBox;

// Where the window goes from the settings: maximized, or at (left, top) with
// the stored client size, each outer dimension cut to the screen and the
// corner moved back so that the whole frame stands on it; a size below 1
// takes the default (600 x 450).
struct TWindowPlacement
{
    bool Maximized = false;
    QRect Geometry; // client rectangle when not maximized
};
TWindowPlacement PlacementFromSettings(int top, int left, int width, int height, bool maximized, const QRect &screen,
                                       const QSize &frameExtra);

struct TStoredPlacement
{
    int Top = 0;
    int Left = 0;
    int Width = 0;
    int Height = 0;
    bool Maximized = false;
};
// What the settings keep of a window: a window as large as the screen counts as maximized.
TStoredPlacement PlacementToSettings(const QRect &frame, const QSize &client, bool maximized, const QSize &screen);

// What a double click on the status bar at `x` does: F1 in panel 0 (`panel0Width`
// wide), the resource display flipped beyond 384 pixels, else nothing.
enum class TStatusBarClick
{
    None,
    Help,
    ToggleResource,
};
TStatusBarClick StatusBarDblClickAction(int x, int panel0Width);

// A menu item named `name` with its help context and status hint, added to the menu.
QAction *AddItem(QMenu *menu, const char *name, const QString &caption, int helpContext, const QString &hint,
                 bool checkable = false);
QAction *AddSeparator(QMenu *menu, const char *name, const QString &hint);

// The window's status bar: panel 0 for the help line, panels 1 to 3 for what the focused editor or picture
// reports, panel 4 for the free resources.
class TMainStatusBar : public QStatusBar, public TInpStatusPanels
{
    Q_OBJECT
public:
    explicit TMainStatusBar(QWidget *parent = nullptr);
    int PanelCount() const override { return int(m_panels.size()); }
    void SetPanelText(int index, const QString &text) override;
    QLabel *Panel(int index) const { return index >= 0 && index < m_panels.size() ? m_panels.at(index) : nullptr; }

private:
    QList<QLabel *> m_panels;
};

class TFormAnyMain : public QMainWindow, public IFormAny
{
    Q_OBJECT
public:
    explicit TFormAnyMain(QWidget *parent = nullptr);
    ~TFormAnyMain() override;

    // ---- The form protocol ----
    QWidget *FormWidget() const override { return const_cast<TFormAnyMain *>(this); }
    // The four View toggles follow their settings.
    void ApplySettings() override;
    void HandleException(const std::exception &error) override;
    void UpdateState() override;

    // Caption and placement from the settings.
    void FormCreate();
    // Stores the placement in the settings.
    void FormDestroy();

    void ItemViewPanelToolsClick();
    void ItemViewStatusBarClick();
    virtual void ItemViewPictureClick();
    virtual void ItemViewPictureMenuClick();
    // Stops (true) or resumes (false) repainting of the window.
    void LockRedraw(bool lock);
    bool RedrawLocked() const noexcept { return m_redrawLocked; }
    // A help request of this window: the wear and repair-planning contexts
    // go to their help sets first (AppOnHelp), the rest to the default help.
    void ShowHelp(THelpKind kind, int context);
    void ActWhatThisExecute();
    void ActHelpCallExecute();
    void ItemHelpOnHelpClick();
    virtual void ItemHelpAboutClick();
    void ActExitExecute();
    void StatusBarDblClick(int x);

    // ---- Components ----
    QWidget *PanelClient = nullptr; // the central widget: tool panel above the body
    QWidget *PanelToolsWidget = nullptr;
    QSplitter *SplitterTool = nullptr;
    TMyComboBox *MyComboBox = nullptr;
    QWidget *PanelToolsRightWidget = nullptr;
    QToolBar *ToolBarStandard = nullptr;
    QToolButton *ToolBtnLevelUp = nullptr;
    QToolButton *ToolBtnLevelDown = nullptr;
    // The body: the derived window puts its tree left of the right panel.
    QSplitter *SplitterBody = nullptr;
    QWidget *PanelRightWidget = nullptr;
    TMainStatusBar *StatusBar = nullptr;
    // Panel 4 of the status bar: the free resources while the settings ask for them.
    QLabel *StatusPanelResource = nullptr;

    QMenu *MenuObjectMenu = nullptr;
    QAction *ItemObjectLine1 = nullptr;
    QMenu *MenuEditMenu = nullptr;
    QMenu *MenuView = nullptr;
    QAction *ItemViewPanelTools = nullptr;
    QAction *ItemViewStatusBar = nullptr;
    QAction *ItemViewPicture = nullptr;
    QAction *ItemViewPictureMenu = nullptr;
    QAction *ItemViewLine1 = nullptr;
    QAction *ItemViewRefresh = nullptr;
    QAction *ItemViewOptions = nullptr;
    QMenu *MenuHelp = nullptr;
    QAction *ItemHelpOnHelp = nullptr;
    QAction *ItemHelpAbout = nullptr;

    QAction *ActExit = nullptr;
    QAction *ActPrevLevel = nullptr;
    QAction *ActNextLevel = nullptr;
    QAction *ActWhatThis = nullptr;
    QAction *ActHelpCall = nullptr;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateComponents();
    void ApplyPlacement();
    // Clicks the toggle when its check differs from the setting.
    static void SyncToggle(QAction *item, bool setting);

    bool m_redrawLocked = false;
};
