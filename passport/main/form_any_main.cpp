/*
 * Builds the common frame of the main window: menus, tool panel, split body and status bar, with
 * the handlers for view options, help and exit. The constructor only makes the widgets; FormCreate
 * sets the title and restores the placement, ApplySettings brings the view options in line with
 * the configuration, and FormDestroy stores the placement again. View handlers change the window
 * and write the setting, so the configuration follows what the user sees. Help requests from
 * keyboard, menu and status bar meet in ShowHelp.
 */
#include "passport/main/form_any_main.h"

#include "framework/controls/my_combo_box.h"
#include "framework/forms/form_about.h"
#include "framework/forms/module_images.h"
#include "framework/routines/sndkey32.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "passport/main/app_events.h"
#include "platform/base/app_title.h"
#include "platform/ui/child.h"
#include "platform/ui/help.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// A helpContext of 0 leaves the property unset. The item belongs to the menu, so it goes when the
// menu does.
QAction *AddItem(QMenu *menu, const char *name, const QString &caption, int helpContext, const QString &hint,
                 bool checkable)
{
    auto *item = NewChild<QAction>(menu, name, caption);
    if (helpContext)
        item->setProperty("HelpContext", helpContext);
    item->setStatusTip(hint);
    // Starting checked matches a window built with everything shown; SyncToggle later has to act
    // only where a setting says otherwise.
    if (checkable) {
        item->setCheckable(true);
        item->setChecked(true);
    }
    menu->addAction(item);
    return item;
}

QAction *AddSeparator(QMenu *menu, const char *name, const QString &hint)
{
    QAction *line = menu->addSeparator();
    line->setObjectName(QLatin1String(name));
    line->setStatusTip(hint);
    return line;
}

namespace {

// "Short|long" hints: the long part goes to the status bar.
void SetHint(QAction *action, const QString &hint)
{
    // "Выход|Конец работы с Velmarod" gives the tool tip "Выход" and the status text "Конец работы
    // с Velmarod". Without a bar the whole text serves as both.
    const qsizetype bar = hint.indexOf(u'|');
    action->setToolTip(bar < 0 ? hint : hint.left(bar));
    action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

// A tool button's own hint over that of its action, which the button takes again whenever the action changes
// (enabled, checked); the action signals its change after the button has taken it.
void SetButtonHint(QToolButton *button, const QString &hint)
{
    // The default action must be set on the button beforehand; without one the hint is applied
    // once and not renewed.
    QAction *action = button->defaultAction();
    const auto apply = [button, hint] {
        const qsizetype bar = hint.indexOf(u'|');
        button->setToolTip(bar < 0 ? hint : hint.left(bar));
        button->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
    };
    apply();
    // The button is the connection's context, so the connection ends when the button is destroyed.
    if (action)
        QObject::connect(action, &QAction::changed, button, apply);
}

} // namespace

// Turns stored numbers into a placement that fits the present screen. The size is settled first,
// because the furthest allowed corner depends on it. On a 1024x768 screen at 0,0 with a frame of
// 8x30, a stored left of 900 and width of 600 give x = 416, since 1024 - 600 - 8 = 416.
TWindowPlacement PlacementFromSettings(int top, int left, int width, int height, bool maximized, const QRect &screen,
                                       const QSize &frameExtra)
{
    TWindowPlacement result;
    // The stored corner and size are ignored here, so damaged values do no harm to a maximized
    // window.
    if (maximized) {
        result.Maximized = true;
        result.Geometry = screen;
        return result;
    }
    // Each value is brought onto the screen before it is added to: a damaged setting may hold any number.
    // A size below one pixel is no size at all and takes the default.
    const auto clientSize = [](int stored, int fallback, int screenSize, int frame) {
        const int value = stored < 1 ? fallback : stored;
        // A stored width of 5000 on a 1024 screen with a frame of 8 becomes 1016. The outer max
        // keeps at least one pixel when the frame alone exceeds the screen.
        return std::max(1, std::min(value, screenSize - frame));
    };
    const int w = clientSize(width, 600, screen.width(), frameExtra.width());
    const int h = clientSize(height, 450, screen.height(), frameExtra.height());
    // The whole frame stands on the screen: the corner moves back by what sticks out on the right and below.
    const int x = std::clamp(left, screen.left(),
                             std::max(screen.left(), screen.left() + screen.width() - w - frameExtra.width()));
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. A window too tall for the screen then stands at its top edge.
    const int y =
        std::clamp(top, screen.top(), std::max(screen.top(), screen.top() + screen.height() - h - frameExtra.height()));
    result.Geometry = QRect(x, y, w, h);
    return result;
}

// Takes the corner from the frame but the size from the client area, the same pair that
// ApplyPlacement hands to move() and resize(). Mixing them up would make the window grow or creep
// by the frame at every start.
TStoredPlacement PlacementToSettings(const QRect &frame, const QSize &client, bool maximized, const QSize &screen)
{
    TStoredPlacement stored;
    stored.Top = frame.top();
    stored.Left = frame.left();
    stored.Width = client.width();
    stored.Height = client.height();
    // A frame covering the whole screen counts as maximized even if the window system does not say
    // so: 1024x768 on such a screen does, 1024x767 does not.
    stored.Maximized = maximized || (frame.height() >= screen.height() && frame.width() >= screen.width());
    return stored;
}

TStatusBarClick StatusBarDblClickAction(int x, int panel0Width)
{
    // Tested first, so a wide panel 0 cannot claim this range. With a panel 0 of 200 pixels, x =
    // 100 asks for help, 300 does nothing and 400 toggles the resources.
    if (x > 384)
        return TStatusBarClick::ToggleResource;
    if (x >= 0 && x < panel0Width)
        return TStatusBarClick::Help;
    return TStatusBarClick::None;
}

TMainStatusBar::TMainStatusBar(QWidget *parent)
    : QStatusBar(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
    // A width of 0 means none is fixed, so the last panel grows and shrinks with its text.
    const int widths[] = {200, 110, 70, 70, 0};
    for (int i = 0; i < 5; ++i) {
        auto *panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setContentsMargins(2, 0, 2, 0);
        if (widths[i])
            panel->setFixedWidth(widths[i]);
        m_panels.append(panel);
        // Panels 0 to 3 give way to a hint; the resource panel stays.
        if (i < 4)
            addWidget(panel);
        else
            addPermanentWidget(panel);
    }
    // The palette is a copy, so the change takes effect only when it is set back on the panel.
    QPalette highlight = m_panels[0]->palette();
    highlight.setColor(QPalette::WindowText, palette().color(QPalette::Highlight));
    m_panels[0]->setPalette(highlight);
    QLabel *resource = m_panels[4];
    // Replaces the name "StatusPanel4" given in the loop; a lookup by object name has to use this
    // one.
    resource->setObjectName(QStringLiteral("StatusPanelResource"));
    QFont small = resource->font();
    small.setPointSize(9);
    resource->setFont(small);
    QPalette green = resource->palette();
    green.setColor(QPalette::WindowText, Qt::darkGreen);
    resource->setPalette(green);
    resource->setContentsMargins(2, 2, 2, 0);
    resource->setFrameShape(QFrame::NoFrame);
}

void TMainStatusBar::SetPanelText(int index, const QString &text)
{
    if (QLabel *panel = Panel(index))
        panel->setText(text);
}

// Placement and settings are not applied yet, as both work on the widgets and actions made here.
TFormAnyMain::TFormAnyMain(QWidget *parent)
    : QMainWindow(parent)
{
    InstallContextHelp();
    CreateComponents();
}

TFormAnyMain::~TFormAnyMain() = default;

// Creates the shared actions first, because the menus and tool buttons further down take them, and
// puts the body together before the status bar. Later steps use the pointers set by earlier ones,
// so blocks cannot be moved freely.
void TFormAnyMain::CreateComponents()
{
    ActExit = NewChild<QAction>(this, "ActExit", QStringLiteral("В&ыход"));
    ActExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    SetHint(ActExit, QStringLiteral("Выход|Конец работы с Velmarod"));
    ActExit->setProperty("HelpContext", 504);
    ActPrevLevel = NewChild<QAction>(this, "ActPrevLevel", QStringLiteral("Предыдущий уровень"));
    SetHint(ActPrevLevel, QStringLiteral("Предыдущий уровень|Переход на уроверь вверх"));
    ActNextLevel = NewChild<QAction>(this, "ActNextLevel", QStringLiteral("Следующий уровень"));
    SetHint(ActNextLevel, QStringLiteral("Следующий уровень|Переход на уроверь вниз"));
    ActWhatThis = NewChild<QAction>(this, "ActWhatThis", QStringLiteral("&Что это такое?"));
    ActWhatThis->setStatusTip(QStringLiteral("Переход в режим\r\nЧто это такое?"));
    ActWhatThis->setProperty("HelpContext", 503);
    ActHelpCall = NewChild<QAction>(this, "ActHelpCall", QStringLiteral("&Вызов справки"));
    ActHelpCall->setStatusTip(QStringLiteral("Вызов справочной системы"));
    ConnectGuarded(ActExit, &QAction::triggered, this, &TFormAnyMain::ActExitExecute);
    ConnectGuarded(ActWhatThis, &QAction::triggered, this, &TFormAnyMain::ActWhatThisExecute);
    ConnectGuarded(ActHelpCall, &QAction::triggered, this, &TFormAnyMain::ActHelpCallExecute);

    // The menus.
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    MenuObjectMenu = bar->addMenu(QStringLiteral("&Объект"));
    MenuObjectMenu->setObjectName(QStringLiteral("MenuObject"));
    MenuObjectMenu->menuAction()->setProperty("HelpContext", 900);
    // Added before ActExit so that the line stands above it in the menu.
    ItemObjectLine1 = AddSeparator(MenuObjectMenu, "ItemObjectLine1", QStringLiteral("Действия с текущим объектом"));
    MenuObjectMenu->addAction(ActExit);
    MenuEditMenu = bar->addMenu(QStringLiteral("&Правка"));
    MenuEditMenu->setObjectName(QStringLiteral("MenuEdit"));
    MenuView = bar->addMenu(QStringLiteral("&Вид"));
    MenuView->setObjectName(QStringLiteral("MenuView"));
    MenuView->menuAction()->setProperty("HelpContext", 1030);
    MenuView->menuAction()->setStatusTip(QStringLiteral("Команды управления внешним видом окна"));
    ItemViewPanelTools = AddItem(MenuView, "ItemViewPanelTools", QStringLiteral("Панель &инструментов"), 1031,
                                 QStringLiteral("Вывод и скрытие панели инструментов"), true);
    ItemViewStatusBar = AddItem(MenuView, "ItemViewStatusBar", QStringLiteral("&Строка состояния"), 1032,
                                QStringLiteral("Вывод и скрытие строки состояния"), true);
    ItemViewPicture = AddItem(MenuView, "ItemViewPicture", QStringLiteral("&Значки в дереве"), 1033,
                              QStringLiteral("Использование при изображении узлов дерева значков"), true);
    ItemViewPictureMenu = AddItem(MenuView, "ItemViewPictureMenu", QStringLiteral("&Значки в меню"), 1039,
                                  QStringLiteral("Использование при изображении команд меню значков"), true);
    ItemViewLine1 = AddSeparator(MenuView, "ItemViewLine1", QStringLiteral("Команды управления видом окна"));
    ItemViewRefresh = AddItem(MenuView, "ItemViewRefresh", QStringLiteral("О&бновить"), 1034,
                              QStringLiteral("Обновление сведений об объекте"));
    ItemViewRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    ItemViewOptions = AddItem(MenuView, "ItemViewOptions", QStringLiteral("&Параметры..."), 1035,
                              QStringLiteral("Изменение режимов работы программы"));
    MenuHelp = bar->addMenu(QStringLiteral("&?"));
    MenuHelp->setObjectName(QStringLiteral("MenuHelp"));
    MenuHelp->menuAction()->setProperty("HelpContext", 1040);
    MenuHelp->menuAction()->setStatusTip(QStringLiteral("Команды вывода справки"));
    MenuHelp->addAction(ActHelpCall);
    MenuHelp->addAction(ActWhatThis);
    ItemHelpOnHelp = AddItem(MenuHelp, "ItemHelpOnHelp", QStringLiteral("О &Справке"), 1042,
                             QStringLiteral("Как пользоваться справочной системой Windows"));
    // Only hidden: the action still exists and its handler is connected below.
    ItemHelpOnHelp->setVisible(false);
    AddSeparator(MenuHelp, "ItemHelpLine1", QStringLiteral("Команды вывода справки"));
    ItemHelpAbout = AddItem(MenuHelp, "ItemHelpAbout", QStringLiteral("&О Программе..."), 1043,
                            QStringLiteral("Вывод сведений о программе"));

    // The handlers hang on triggered and not on toggled, so setChecked() moves the mark without
    // running them, while a click or trigger() does both.
    ConnectGuarded(ItemViewPanelTools, &QAction::triggered, this, &TFormAnyMain::ItemViewPanelToolsClick);
    ConnectGuarded(ItemViewStatusBar, &QAction::triggered, this, &TFormAnyMain::ItemViewStatusBarClick);
    ConnectGuarded(ItemViewPicture, &QAction::triggered, this, &TFormAnyMain::ItemViewPictureClick);
    ConnectGuarded(ItemViewPictureMenu, &QAction::triggered, this, &TFormAnyMain::ItemViewPictureMenuClick);
    ConnectGuarded(ItemHelpOnHelp, &QAction::triggered, this, &TFormAnyMain::ItemHelpOnHelpClick);
    ConnectGuarded(ItemHelpAbout, &QAction::triggered, this, &TFormAnyMain::ItemHelpAboutClick);

    // The client: the tool panel above the body.
    PanelClient = NewChild<QWidget>(this, "PanelClient");
    auto *clientLayout = new QVBoxLayout(PanelClient);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    PanelToolsWidget = NewChild<QWidget>(PanelClient, "PanelTools");
    PanelToolsWidget->setProperty("HelpContext", HelpContextUnderMouse);
    auto *toolsLayout = new QVBoxLayout(PanelToolsWidget);
    toolsLayout->setContentsMargins(2, 2, 2, 2);
    SplitterTool = NewChild<QSplitter>(PanelToolsWidget, "SplitterTool");
    SplitterTool->setToolTip(QStringLiteral("Линия разделения панелей"));
    toolsLayout->addWidget(SplitterTool);
    // A splitter takes its child widgets in the order they are created, which makes the combo part
    // 0 and the host below part 1. The stretch factor and the sizes further down count on these
    // positions.
    MyComboBox = NewChild<TMyComboBox>(SplitterTool, "MyComboBox");
    MyComboBox->setToolTip(QStringLiteral("Переход на другой уровень"));
    MyComboBox->setProperty("HelpContext", 805);
    auto *toolsRight = NewChild<QWidget>(SplitterTool, "PanelToolsRightHost");
    auto *toolsRightLayout = new QHBoxLayout(toolsRight);
    toolsRightLayout->setContentsMargins(0, 0, 0, 0);
    ToolBarStandard = NewChild<QToolBar>(toolsRight, "ToolBarStandard");
    ToolBtnLevelUp = NewChild<QToolButton>(ToolBarStandard, "ToolBtnLevelUp");
    TImageList *actionImages = ModuleImages()->ImageListAnyObj;
    // The icon is set on the action, and the button takes it over from there.
    ActPrevLevel->setIcon(actionImages->Icon(aiPrevLevel));
    ActNextLevel->setIcon(actionImages->Icon(aiNextLevel));
    ToolBtnLevelUp->setDefaultAction(ActPrevLevel);
    ToolBtnLevelDown = NewChild<QToolButton>(ToolBarStandard, "ToolBtnLevelDown");
    ToolBtnLevelDown->setDefaultAction(ActNextLevel);
    for (QToolButton *button : {ToolBtnLevelUp, ToolBtnLevelDown})
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Must follow setDefaultAction, which would overwrite the hint with the action's own and which
    // supplies the action SetButtonHint listens to.
    SetButtonHint(ToolBtnLevelUp, QStringLiteral("Предыдущий уровень|Переход на один уроверь вверх"));
    SetButtonHint(ToolBtnLevelDown, QStringLiteral("Следующий уровень|Переход на один уроверь вниз"));
    ToolBarStandard->addWidget(ToolBtnLevelUp);
    ToolBarStandard->addWidget(ToolBtnLevelDown);
    ToolBarStandard->addSeparator();
    // The tool bar keeps its buttons in sight when the tool panel beside it needs its whole width.
    ToolBarStandard->setSizePolicy(QSizePolicy::Fixed, ToolBarStandard->sizePolicy().verticalPolicy());
    toolsRightLayout->addWidget(ToolBarStandard);
    PanelToolsRightWidget = NewChild<QWidget>(toolsRight, "PanelToolsRight");
    PanelToolsRightWidget->setProperty("HelpContext", HelpContextUnderMouse);
    // Keeps the row as high as the tool bar even while this panel is empty. The size hint is read
    // after the buttons are added, since it depends on them.
    PanelToolsRightWidget->setMinimumHeight(ToolBarStandard->sizeHint().height());
    toolsRightLayout->addWidget(PanelToolsRightWidget, 1);
    // When the window widens, the extra width goes to the part with the tool bar and the combo
    // keeps its own.
    SplitterTool->setStretchFactor(1, 1);
    // The combo starts as wide as the tree below it.
    SplitterTool->setSizes({230, 800});
    clientLayout->addWidget(PanelToolsWidget);

    SplitterBody = NewChild<QSplitter>(PanelClient, "SplitterBody");
    // Dragging the splitter cannot shrink a part to nothing.
    SplitterBody->setChildrenCollapsible(false);
    PanelRightWidget = NewChild<QWidget>(SplitterBody, "PanelRight");
    SplitterBody->addWidget(PanelRightWidget);
    // The stretch gives the body all the height the tool panel does not need.
    clientLayout->addWidget(SplitterBody, 1);
    setCentralWidget(PanelClient);

    StatusBar = new TMainStatusBar(this);
    setStatusBar(StatusBar);
    StatusBar->setProperty("HelpContext", 820);
    // Lets eventFilter see the bar's double clicks without the bar class having to know about the
    // window.
    StatusBar->installEventFilter(this);
    StatusPanelResource = StatusBar->Panel(4);
}

void TFormAnyMain::FormCreate()
{
    setWindowTitle(ApplicationTitle());
    ApplyPlacement();
}

// Without a configuration the window keeps the geometry Qt gives it.
void TFormAnyMain::ApplyPlacement()
{
    const TVelmarodConfig *config = GetConfig();
    if (!config)
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    // The available area leaves out task bars and the like, so the window does not open beneath
    // them. The fixed size stands in when no screen is reported.
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The frame is not known before the window is shown; allow for a usual one.
    const TWindowPlacement placement =
        PlacementFromSettings(config->TopPosition(), config->LeftPosition(), config->Width(), config->Height(),
                              config->Maximized(), available, QSize(8, 30));
    if (placement.Maximized) {
        // The full screen first, for window systems that do not maximize.
        setGeometry(placement.Geometry);
        // Adds the flag to the present state, so other state flags survive.
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        // move() places the frame's corner while resize() sets the size without the frame, which
        // is how the two were stored.
        move(placement.Geometry.topLeft());
        resize(placement.Geometry.size());
    }
}

// Has to be called while the window still has its geometry and the configuration exists; without a
// configuration nothing is stored.
void TFormAnyMain::FormDestroy()
{
    TVelmarodConfig *config = GetConfig();
    if (!config)
        return;
    const QScreen *screen = this->screen();
    const QSize screenSize = screen ? screen->size() : QSize(1024, 768);
    const bool maximized = isMaximized();
    // A maximized window is stored with the corner 0,0 but with the size it had before, so Width
    // and Height go on describing the normal window.
    const QRect frame = maximized ? QRect(QPoint(0, 0), screenSize) : frameGeometry();
    const TStoredPlacement stored =
        PlacementToSettings(frame, maximized ? normalGeometry().size() : size(), maximized, screenSize);
    config->SetTopPosition(stored.Top);
    config->SetLeftPosition(stored.Left);
    config->SetWidth(stored.Width);
    config->SetHeight(stored.Height);
    config->SetMaximized(stored.Maximized);
}

// Brings a menu item to the state of its setting by acting as a click. If the item is checked and
// the setting is false, trigger() unchecks it and runs its handler, which hides the panel and
// writes the same false back. Calling setChecked() instead would move the mark and leave the
// window as it was.
void TFormAnyMain::SyncToggle(QAction *item, bool setting)
{
    if (item->isChecked() != setting)
        item->trigger();
}

// Items that already agree with their setting run no handler, so calling this again changes
// nothing.
void TFormAnyMain::ApplySettings()
{
    const TVelmarodConfig *config = GetConfig();
    if (!config)
        return;
    SyncToggle(ItemViewPanelTools, config->ShowPanelTools());
    SyncToggle(ItemViewStatusBar, config->ShowStatusBar());
    SyncToggle(ItemViewPicture, config->ShowPicture());
    SyncToggle(ItemViewPictureMenu, config->ShowPictureMenu());
}

// Leaves the error as it is. A hook that does not rewrite the message lets AppExceptionAction
// translate it by its kind.
void TFormAnyMain::HandleException(const std::exception &) {}

void TFormAnyMain::UpdateState() {}

void TFormAnyMain::ItemViewPanelToolsClick()
{
    // Checkable: the click has flipped the check already.
    const bool checked = ItemViewPanelTools->isChecked();
    // The panel follows the check even without a configuration; only the storing is left out then.
    PanelToolsWidget->setVisible(checked);
    if (TVelmarodConfig *config = GetConfig())
        config->SetShowPanelTools(checked);
}

void TFormAnyMain::ItemViewStatusBarClick()
{
    // Checkable: the click has flipped the check already.
    const bool checked = ItemViewStatusBar->isChecked();
    statusBar()->setVisible(checked);
    if (TVelmarodConfig *config = GetConfig())
        config->SetShowStatusBar(checked);
}

// Stores the choice and nothing more: no tree is redrawn from here.
void TFormAnyMain::ItemViewPictureClick()
{
    // Checkable: the click has flipped the check already.
    const bool checked = ItemViewPicture->isChecked();
    if (TVelmarodConfig *config = GetConfig())
        config->SetShowPicture(checked);
}

void TFormAnyMain::ItemViewPictureMenuClick()
{
    // Checkable: the click has flipped the check already.
    const bool checked = ItemViewPictureMenu->isChecked();
    // The search goes through all levels below the menu bar, so actions owned by submenus are
    // reached too. It covers the actions present at this moment; ones added later keep their own
    // flag until the next click.
    for (QAction *action : menuBar()->findChildren<QAction *>())
        action->setIconVisibleInMenu(checked);
    if (TVelmarodConfig *config = GetConfig())
        config->SetShowPictureMenu(checked);
}

void TFormAnyMain::LockRedraw(bool lock)
{
    // Repeated calls with the same value are ignored, so locks do not nest: after two locks a
    // single unlock turns drawing on again.
    if (lock == m_redrawLocked)
        return;
    m_redrawLocked = lock;
    SetRedraw(this, !lock);
}

void TFormAnyMain::ActWhatThisExecute()
{
    StartContextHelpMode(this);
}

// The application's handler has the first word. A request it has shown itself returns true and
// must not be shown a second time; a context of the Main set comes back false with callHelp still
// true and goes on to the switch.
void TFormAnyMain::ShowHelp(THelpKind kind, int context)
{
    bool callHelp = true;
    if (AppOnHelp(kind, context, callHelp) || !callHelp)
        return;
    switch (kind) {
    case THelpKind::Popup:
        ShowHelpPopup(context);
        break;
    case THelpKind::Topic:
        ShowHelpTopic(context);
        break;
    case THelpKind::Contents:
        ShowHelpContents();
        break;
    }
}

void TFormAnyMain::ActHelpCallExecute()
{
    // The 0 is only a filler, as the contents branch does not use the context.
    ShowHelp(THelpKind::Contents, 0);
}

void TFormAnyMain::ItemHelpOnHelpClick()
{
    ShowHelp(THelpKind::Topic, 1042);
}

void TFormAnyMain::ItemHelpAboutClick()
{
    TFormAbout about(this);
    ExecModal(&about);
}

void TFormAnyMain::ActExitExecute()
{
    // Goes through close(), so a close event handler can still refuse to end the program.
    close();
}

void TFormAnyMain::StatusBarDblClick(int x)
{
    // Panel 0 is the hint text: as wide as the bar up to the first permanent panel.
    switch (StatusBarDblClickAction(x, StatusBar->Panel(0)->width())) {
    case TStatusBarClick::Help:
        // Sent as a key press, so the request takes the keyboard's path and keyPressEvent finds
        // the context from the focused control.
        SendKeys(QStringLiteral("{F1}"));
        break;
    case TStatusBarClick::ToggleResource:
        // Only the setting is flipped here; the text of the resource panel is not touched.
        if (TVelmarodConfig *config = GetConfig())
            config->SetShowResource(!config->ShowResource());
        break;
    case TStatusBarClick::None:
        break;
    }
}

bool TFormAnyMain::event(QEvent *event)
{
    // The prompt appears however the mode was entered, since the event is watched here and not the
    // menu command. The base class still handles it afterwards.
    if (event->type() == QEvent::EnterWhatsThisMode)
        SetApplicationHint(ContextHelpPrompt());
    return QMainWindow::event(event);
}

void TFormAnyMain::keyPressEvent(QKeyEvent *event)
{
    // F1 together with Ctrl goes on to the base class; other modifiers make no difference.
    if (event->key() == Qt::Key_F1 && !(event->modifiers() & Qt::ControlModifier)) {
        Guard(this, [&] {
            // With no focused control the window itself is the starting point for the context. The
            // mouse position goes along for the panels marked HelpContextUnderMouse.
            QWidget *control = QApplication::focusWidget();
            ShowHelp(THelpKind::Popup, ResolveHelpContext(control ? control : this, QCursor::pos()));
        });
        // Accepted whatever became of the help request, so the key does not travel on to a parent.
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool TFormAnyMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == statusBar() && event->type() == QEvent::MouseButtonDblClick) {
        // The labels leave a double click unhandled, so it arrives at the bar with x counted from
        // the bar's left edge, as StatusBarDblClickAction expects.
        const int x = static_cast<QMouseEvent *>(event)->position().toPoint().x();
        Guard(this, [&] { StatusBarDblClick(x); });
        // The event stops here and the bar does not handle it again; every other event goes to the
        // base class.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
