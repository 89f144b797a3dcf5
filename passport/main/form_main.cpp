/*
 * Runs the program's main window: an object tree on the left, the current object's form on the
 * right, and the menus, timers and splash around them. A new selection in the tree first commits
 * the open form, then waits on a timer, and ApplyPendingChange finally makes the selected level
 * current. Walks to a bridge or a stored position use the same path with m_gotoBridgeRunning set,
 * so each step takes effect at once. Flags shared by the handlers keep signals raised by the
 * window's own work from being taken for user actions. FormShow follows construction, and
 * FormDestroy must run while the tree and the configuration still exist.
 */
#include "passport/main/form_main.h"

#include "framework/controls/my_combo_box.h"
#include "framework/controls/my_tree_view.h"
#include "framework/field_editor/inp_list_box.h"
#include "framework/forms/form_about.h"
#include "framework/forms/form_any_obj.h"
#include "framework/forms/module_images.h"
#include "framework/forms/tree_nodes.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "framework/settings/font_props.h"
#include "passport/main/app_events.h"
#include "passport/main/form_statistic.h"
#include "passport/main/map_link.h"
#include "passport/main/startup.h"
#include "passport/navigator/obj_any.h"
#include "platform/base/app_title.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/schema_version.h"
#include "platform/ui/child.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "platform/ui/wait_cursor.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
TFormMain *g_formMain = nullptr;
// Some window systems never activate a window; the splash must not stay on top for ever.
constexpr int SplashFallbackMs = 5000;
// How often a waiting go-to-bridge request looks whether the modal dialog has gone.
constexpr int GotoBridgeRetryMs = 250;
// How often the resource panel of the status bar is brought up to date.
constexpr int IdleIntervalMs = 1000;
// A failure text that already tells the user what to do with his edits.
const QString FixEditsText =
    QStringLiteral("\r\rДля продолжения работы необходимо исправить, отменить изменения или удалить неверные данные");
} // namespace

// Gives null before the window is constructed, after a failed construction and after destruction,
// so a caller may not assume a window.
TFormMain *FormMain()
{
    return g_formMain;
}

TFormMain::TFormMain(QWidget *parent)
    : TFormAnyOpen(parent)
{
    // Set before anything can fail, so the exception handler sees the window.
    g_formMain = this;
    setObjectName(QStringLiteral("FormMain"));
    setAttribute(Qt::WA_QuitOnClose, true);
    // A constructor that throws never has its own destructor run, so the reset of g_formMain there
    // would not happen; the catch block has to do it.
    try {
        // The editors of the object forms show the window's editor commands on a right click.
        SetInpEditPopupMenu(PopupAnyInpEdit());
        CreateComponents();
        FormCreate();
    } catch (...) {
        // The window is gone: FormMain() must not point at it.
        g_formMain = nullptr;
        throw;
    }
}

TFormMain::~TFormMain()
{
    // No FormDestroy here: settings are written only at the end of a run, never after a failed start.
    m_splash.reset();
    // The levels go with their nodes while their forms still exist.
    if (Tree) {
        // Not a selection change: nothing commits or schedules while the nodes go.
        Tree->blockSignals(true);
        Tree->clear();
    }
    SetNavigator(nullptr);
    // The constructor overwrites the pointer without a check, so a window withdraws it only while
    // it is still its own.
    if (g_formMain == this)
        g_formMain = nullptr;
}

// Adds the tree, the info lines, the timers and the menu items to the splitter and View menu that
// the base class already built. Handlers are connected after the initial states are set.
void TFormMain::CreateComponents()
{
    PanelLeft = NewChild<QWidget>(SplitterBody, "PanelLeft");
    auto *leftLayout = new QVBoxLayout(PanelLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    PanelInfoTree = NewChild<QLabel>(PanelLeft, "PanelInfoTree");
    leftLayout->addWidget(PanelInfoTree);
    Tree = NewChild<TMyTreeView>(PanelLeft, "Tree");
    Tree->setHeaderHidden(true);
    Tree->setRootIsDecorated(false);
    // Every node is one line of the tree's font: a node deep in a folder of thousands is placed without measuring
    // each node above it.
    Tree->setUniformRowHeights(true);
    Tree->setProperty("HelpContext", 8510);
    leftLayout->addWidget(Tree, 1);
    SplitterBody->insertWidget(0, PanelLeft);
    SplitterBody->setObjectName(QStringLiteral("SplitterV"));
    SplitterBody->setToolTip(QStringLiteral("Линия разделения панелей"));
    PanelLeft->resize(230, PanelLeft->height());

    // The info line above the right panel.
    auto *rightHost = new QWidget;
    rightHost->setObjectName(QStringLiteral("PanelRightHost"));
    auto *rightLayout = new QVBoxLayout(rightHost);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    PanelInfo = NewChild<QLabel>(rightHost, "PanelInfo");
    rightLayout->addWidget(PanelInfo);
    // PanelLeft was inserted at index 0 above, so index 1 is the right-hand slot. The host takes
    // that slot first, and only then does PanelRightWidget move into it, below the info line.
    SplitterBody->replaceWidget(1, rightHost);
    rightLayout->addWidget(PanelRightWidget, 1);
    // Surplus width goes to the right side when the window grows, so the tree keeps its width.
    SplitterBody->setStretchFactor(1, 1);

    TimerChangeData = NewChild<QTimer>(this, "TimerChangeData");
    // Half of the selection delay, because TimerChangeDataTimer acts on the second tick. This
    // value holds until ApplySettings reads the delay from the configuration.
    TimerChangeData->setInterval(500);
    connect(TimerChangeData, &QTimer::timeout, this, [this] { Guard(Tree, [this] { TimerChangeDataTimer(); }); });
    TimerIdle = NewChild<QTimer>(this, "TimerIdle");
    TimerIdle->setInterval(IdleIntervalMs);
    ConnectGuarded(TimerIdle, &QTimer::timeout, this, &TFormMain::AppOnIdle);
    TimerIdle->start();
    m_gotoBridgeWait = NewChild<QTimer>(this, "GotoBridgeWait");
    m_gotoBridgeWait->setInterval(GotoBridgeRetryMs);
    connect(m_gotoBridgeWait, &QTimer::timeout, this, [this] { RunWaitingBridges(); });

    connect(Tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *previous) { TreeChange(current, previous); });
    connect(Tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *node) { TreeExpanded(node); });
    // eventFilter needs the tree's FocusOut to apply a waiting selection early.
    Tree->installEventFilter(this);

    ItemViewLeftPanel = NewChild<QAction>(MenuView, "ItemViewLeftPanel", QStringLiteral("&Дерево объектов"));
    ItemViewLeftPanel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    ItemViewLeftPanel->setProperty("HelpContext", 1036);
    ItemViewLeftPanel->setStatusTip(QStringLiteral("Вывод и скрытие дерева объектов"));
    ItemViewRightPanel = NewChild<QAction>(MenuView, "ItemViewRightPanel", QStringLiteral("Содержимое &объекта"));
    ItemViewRightPanel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    ItemViewRightPanel->setProperty("HelpContext", 1037);
    ItemViewRightPanel->setStatusTip(QStringLiteral("Вывод и скрытие содержимого текущего объекта"));
    // Both items start checked, as the panels start shown. ApplySettings triggers an item only
    // when its setting differs from this state, so the two must agree from the beginning.
    for (QAction *item : {ItemViewLeftPanel, ItemViewRightPanel}) {
        item->setCheckable(true);
        item->setChecked(true);
    }
    MenuView->insertActions(ItemViewPanelTools, {ItemViewLeftPanel, ItemViewRightPanel});
    ConnectGuarded(ItemViewLeftPanel, &QAction::triggered, this, &TFormMain::ItemViewLeftPanelClick);
    ConnectGuarded(ItemViewRightPanel, &QAction::triggered, this, &TFormMain::ItemViewRightPanelClick);
    ItemViewSplit = AddItem(MenuView, "ItemViewSplit", QStringLiteral("&Разделить"), 1038,
                            QStringLiteral("Перемещение линии разделения между левой и правой панелями"));
    ItemViewSplit->setShortcut(QKeySequence(Qt::Key_F3));
    MenuView->insertAction(ItemViewPanelTools, ItemViewSplit);
    ConnectGuarded(ItemViewSplit, &QAction::triggered, this, &TFormMain::ItemViewSplitClick);
    // Handle 1 is the bar between the two panels; Qt keeps handle 0 hidden. Its mouse events drive
    // the split started by ItemViewSplitClick.
    SplitterBody->handle(1)->installEventFilter(this);

    // The tree popup. Its shortcuts are shown only: the keys reach the tree and the window on their own.
    PopupMenuTree = NewChild<QMenu>(this, "PopupMenuTree");
    ItemTreePrevLevel = AddItem(PopupMenuTree, "ItemTreePrevLevel", QStringLiteral("&Предыдущий уровень"), 500,
                                QStringLiteral("Переход на уроверь вверх"));
    ItemTreePrevLevel->setShortcut(QKeySequence(Qt::Key_Backspace));
    ItemTreeExpandCollapse = AddItem(PopupMenuTree, "ItemTreeExpandCollapse", QStringLiteral("&Развернуть"), 1050,
                                     QStringLiteral("Развертывание текущей ветви дерева объектов"));
    AddSeparator(PopupMenuTree, "ItemTreeLine1", QString());
    ItemTreeRefresh = AddItem(PopupMenuTree, "ItemTreeRefresh", QStringLiteral("&Обновить"), 1034,
                              QStringLiteral("Обновление сведений об объекте"));
    ItemTreeRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    ItemTreePicture = AddItem(PopupMenuTree, "ItemTreePicture", QStringLiteral("&Значки в дереве"), 1033,
                              QStringLiteral("Использование при изображении узлов дерева значков"), true);
    ItemTreeFont = AddItem(PopupMenuTree, "ItemTreeFont", QStringLiteral("&Шрифт..."), 1052,
                           QStringLiteral("Выбор шрифта дерева объектов"));
    // With the default context these keys would act for the whole window, and Qt runs neither of
    // two actions that claim the same key.
    for (QAction *item : PopupMenuTree->actions())
        item->setShortcutContext(Qt::WidgetShortcut);
    connect(ItemTreePrevLevel, &QAction::triggered, this, [this] { Guard(Tree, [this] { PrevLevel(); }); });
    connect(ItemTreeExpandCollapse, &QAction::triggered, this,
            [this] { Guard(Tree, [this] { ItemTreeExpandCollapseClick(); }); });
    connect(ItemTreeRefresh, &QAction::triggered, this, [this] { Guard(Tree, [this] { ItemViewRefreshClick(); }); });
    // The tree's picture item is the View menu's, shown in two places.
    connect(ItemTreePicture, &QAction::triggered, this, [this] {
        // Qt has flipped the check mark before this signal arrives. The flip is taken back and the
        // View menu's item does the work; ItemViewPictureClick then copies the resulting state
        // here.
        ItemTreePicture->setChecked(!ItemTreePicture->isChecked());
        ItemViewPicture->trigger();
    });
    connect(ItemTreeFont, &QAction::triggered, this, [this] { Guard(Tree, [this] { ItemTreeFontClick(true); }); });
    Tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The items are prepared before the menu opens and describe the tree's current node, not
        // the point that was clicked.
        Guard(Tree, [this] { PopupMenuTreePopup(); });
        // For a scroll area Qt reports this point in viewport coordinates, so it is the viewport
        // that maps it to the screen.
        PopupMenuTree->popup(Tree->viewport()->mapToGlobal(at));
    });
}

// Starts the session in a fixed order: settings, tree root and navigator, last database, then the
// place to show. The place comes from a single start argument or, without one, from the position
// stored in the configuration.
void TFormMain::FormShow(const QStringList &arguments)
{
    ApplySettings();
    PanelRightResize();
    InitNavigation();
    // The last working database; a failure leaves the browser without one, silently, except that a database
    // another copy keeps busy past the wait is said to be busy, one whose folder refuses locks says so, and one whose
    // version of the tables this program cannot work with is refused with both versions named.
    try {
        const QString folder = GetConfig() ? GetConfig()->FolderDatabase() : QString();
        CloseDatabase(false);
        SetViewKind(lcDatabase);
        // Abort throws, so an unset folder ends in the catch-all branch below: the database is
        // closed fully and no message appears.
        if (folder.isEmpty())
            Abort();
        OpenDatabase(false, folder);
    } catch (const EDatabaseError &e) {
        Guard(this, &TFormMain::CloseDatabase, true);
        if (e.Kind() == TDbErrorKind::TableBusy || e.Kind() == TDbErrorKind::LockFailed)
            ShowMessageBox(e.Message(), QStringLiteral("Ошибка открытия базы данных"), MB_OK | MB_ICONERROR);
    } catch (const ESchemaVersion &e) {
        Guard(this, &TFormMain::CloseDatabase, true);
        ShowMessageBox(e.Message(), QStringLiteral("Ошибка открытия базы данных"), MB_OK | MB_ICONERROR);
    } catch (...) {
        Guard(this, &TFormMain::CloseDatabase, true);
    }
    if (IsControlShowing(Tree))
        Tree->setFocus();
    else if (Tree->topLevelItemCount() > 0)
        Tree->setCurrentItem(Tree->topLevelItem(0));
    SetPendingChange(false);

    // Exactly one argument is read as a bridge number; none or several fall through to the stored
    // position. An unreadable number, an unknown bridge and a database that did not open all end
    // in the same message, since GotoBridge returns false without a database.
    if (arguments.size() == 1) {
        try {
            int bridgeNo = 0;
            if (!ParseStartBridgeArgument(arguments.at(0), bridgeNo))
                throw EConvertError(arguments.at(0));
            if (!GotoBridge(bridgeNo))
                Abort();
        } catch (...) {
            ShowMessageBox(QStringLiteral("Ошибка в параметрах запуска."), QStringLiteral("Запуск Velmarod"), MB_OK);
        }
    } else if (IsDatabaseOpen()) {
        bool restored = false;
        try {
            const std::optional<TLevelPosition> position =
                TLevelPosition::FromBytes(GetConfig() ? GetConfig()->CurObjectInfoVariant() : QByteArray());
            // Stored bytes that cannot be decoded give an empty position and leave restored false,
            // so the first node is shown just as after an exception.
            restored = position && GotoPosition(*position);
        } catch (...) {
            // Restoring the position is a convenience; the first node is shown instead.
        }
        if (!restored && Tree->topLevelItemCount() > 0) {
            Tree->setCurrentItem(Tree->topLevelItem(0));
            Guard(this, &TFormMain::ItemViewRefreshClick);
        }
    }
}

// ---- Navigation ----

TPass_Any *TFormMain::RootLevel() const
{
    // Null for an empty tree and also when the first node's level is not a TPass_Any, so callers
    // test the result.
    return Tree->topLevelItemCount() > 0 ? qobject_cast<TPass_Any *>(LevelOfNode(Tree->topLevelItem(0))) : nullptr;
}

// Builds the root, hands it to a new navigator and lists in the combo box the tree nodes that
// carry a level. Without a root nothing is set up and the old navigator stays.
void TFormMain::InitNavigation()
{
    TPass_Any *root = CreateTreeRoot(Tree);
    if (!root)
        return;
    SetNavigator(std::make_unique<TLevels>(this, root));
    // Filling the list would otherwise look like the user picking a level.
    const QSignalBlocker blocker(MyComboBox);
    MyComboBox->clear();
    for (QTreeWidgetItemIterator it(Tree); *it; ++it)
        if (TObj_Any *level = LevelOfNode(*it))
            MyComboBox->AddItem((*it)->text(0), level);
    // Selecting comes last because it raises TreeChange, which with a delay of 0 applies the
    // selection at once and should find the navigator and the list in place.
    Tree->setCurrentItem(root->Node());
}

// The counterpart of GotoPosition: FormDestroy stores this result and the next FormShow walks back
// to it.
TLevelPosition TFormMain::CollectPosition() const
{
    return CollectLevelPosition(qobject_cast<TPass_Any *>(LevelOfNode(Tree->Selected())));
}

bool TFormMain::GotoPosition(const TLevelPosition &position)
{
    // Each step of the walk is applied at once: the deepest level finds its rows only in a view it shows.
    const QScopedValueRollback walking(m_gotoBridgeRunning, true);
    // Stop depth 0: the root was selected; only the row of its list comes back.
    if (position.StopDepth() == 0) {
        TPass_Any *root = RootLevel();
        if (root)
            root->RestorePosition(position);
        return root != nullptr;
    }
    return RestoreLevelPosition(RootLevel(), position);
}

// Looks for a child of the current level but does not enter it; GotoWay and GotoBridge call
// NextLevel for that. GetNextLevel may change childCode, and lcNone afterwards means nothing was
// found. EBadNextLevel counts as not found, while other exceptions reach the caller.
bool TFormMain::LocateChild(TLevelCode code, qint32 id)
{
    auto *current = qobject_cast<TPass_Any *>(GetCurrentLevel());
    if (!current)
        return false;
    TLevelCode childCode = code;
    try {
        current->GetNextLevel(childCode, id, QString());
    } catch (const EBadNextLevel &) {
        return false;
    }
    return childCode != lcNone;
}

// Walks from the root into the roads folder and stops with the road located but not entered, which
// is where GotoBridge carries on.
bool TFormMain::GotoWay(qint32 wayNo)
{
    TPass_Any *root = RootLevel();
    if (!root)
        return false;
    Tree->setCurrentItem(root->Node());
    // LocateChild works on the current level, not on the selected node. If the root was selected
    // already, no signal came, so the change is applied here explicitly.
    ApplyPendingChange();
    // Row 1 of the database contents is the roads folder.
    if (!LocateChild(lcWays, 1))
        return false;
    NextLevel();
    return LocateChild(lcWay, wayNo);
}

// Returns -1 for a closed database as well as for a bridge without a matching road or general
// data. GotoBridge treats any negative number as unreachable and leaves the tree alone.
qint32 TFormMain::BridgeWayNo(qint32 bridgeNo)
{
    if (!IsDatabaseOpen())
        return -1;
    // Only a bridge the walk can reach: its road and its general data are there too.
    const QVariant way = ModuleDatabase()->DbVelmarod()->SelectValue(
        QStringLiteral("SELECT B.Brd_WayNo FROM Bridge B JOIN Way W ON (W.Way_No = B.Brd_WayNo) "
                       "JOIN Common C ON (C.Cm_Bridge = B.Brd_No) WHERE B.Brd_No = ?"),
        {bridgeNo});
    return way.isNull() ? -1 : way.toInt();
}

// Enters four levels in turn: the roads folder inside GotoWay, then the road, its bridges folder
// and the bridge. The result tells whether the walk really arrived, and a failure part of the way
// leaves the tree at the last level reached.
bool TFormMain::GotoBridge(qint32 bridgeNo)
{
    const qint32 wayNo = BridgeWayNo(bridgeNo);
    if (wayNo < 0)
        return false;
    m_gotoBridgeRunning = true;
    SetRedraw(Tree, false);
    // Clears the walk flag and turns drawing on again on each way out, including an exception;
    // otherwise the tree would stay frozen and later clicks would skip the delay.
    const auto done = qScopeGuard([this] {
        m_gotoBridgeRunning = false;
        SetRedraw(Tree, true);
    });
    if (!GotoWay(wayNo))
        return false;
    // The road, then its "Мосты" folder, then the passport when the bridge is there.
    NextLevel();
    NextLevel();
    if (!LocateChild(lcBridge, bridgeNo))
        return false;
    NextLevel();
    // NextLevel reports nothing here, so arrival is proved by comparing the code and number of the
    // level that is current now.
    const auto *current = qobject_cast<TPass_Any *>(GetCurrentLevel());
    return current && current->LevelCode() == lcBridge && current->Id() == bridgeNo;
}

// Queues the request and tries it immediately. With no modal dialog open, RunWaitingBridges stops
// the timer again in the same call; otherwise the timer keeps trying.
void TFormMain::RequestGotoBridge(qint32 bridgeNo)
{
    m_waitingBridges << bridgeNo;
    if (!m_gotoBridgeWait->isActive())
        m_gotoBridgeWait->start();
    RunWaitingBridges();
}

void TFormMain::RunWaitingBridges()
{
    if (QApplication::activeModalWidget())
        return;
    m_gotoBridgeWait->stop();
    // The list is emptied before the first walk, so a request that arrives during one goes into a
    // fresh list and is not run twice. Requests run in order of arrival, each under its own Guard,
    // and the last one that succeeds decides what is shown.
    const QList<qint32> waiting = std::exchange(m_waitingBridges, {});
    for (qint32 bridgeNo : waiting)
        Guard(this, [&] { GotoBridge(bridgeNo); });
}

// ---- The delayed tree selection ----

void TFormMain::TreeChange(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    // Putting the selection back raises this same signal; without the flag the refused form would
    // be asked to commit again.
    if (m_restoringSelection)
        return;
    if (previous && !TreeChanging(previous)) {
        // The tree has moved already: back to the node the form could not leave.
        m_restoringSelection = true;
        const auto clear = qScopeGuard([this] { m_restoringSelection = false; });
        Tree->setCurrentItem(previous);
        return;
    }
    if (!current)
        return;
    MarkCurrentTreeNode(current);
    Tree->viewport()->update();
    // While a change is being applied, MakeCurrent may move the selection itself. Such a move
    // belongs to the running change and must not schedule another.
    if (IsObjectNode(current) && !ApplyingChange())
        Guard(Tree, [this] { ScheduleChange(); });
}

// Decides whether the selection may leave the node. Edits are committed first, and the bold mark
// is cleared only on success, so a refused node keeps it. During an applied change there is no
// commit.
bool TFormMain::TreeChanging(QTreeWidgetItem *node)
{
    if (ApplyingChange()) {
        ClearTreeNodeBold(node);
        return true;
    }
    try {
        CommitCurrentForm();
        ClearTreeNodeBold(node);
        return true;
    } catch (...) {
        ShowTreeFailure();
        return false;
    }
}

// Must be called from inside a catch block: it rethrows the exception being handled to sort it by
// type, and a bare throw with none active ends the program. An EAbort stays silent, and so does a
// text containing FixEditsText.
void TFormMain::ShowTreeFailure()
{
    try {
        throw;
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        if (!e.Message().contains(FixEditsText))
            HandleCurrentException(Tree);
    } catch (...) {
        HandleCurrentException(Tree);
    }
}

void TFormMain::TreeExpanded(QTreeWidgetItem *node)
{
    // ExpandNode can open nodes itself and raise this signal again, so nested calls are dropped.
    if (m_expanding || m_restoringSelection)
        return;
    m_expanding = true;
    const auto clear = qScopeGuard([this] { m_expanding = false; });
    try {
        CommitCurrentForm();
    } catch (...) {
        // Qt signals after the branch has opened, so a refused commit can only be answered by
        // closing it again.
        node->setExpanded(false);
        ShowTreeFailure();
        return;
    }
    Guard(Tree, [&] {
        // The waiting selection is applied before the branch is filled, so that ExpandNode does
        // not run against an outdated current level.
        if (HasPendingChange())
            ApplyPendingChange();
        if (auto *level = qobject_cast<TPass_Any *>(LevelOfNode(node)))
            level->ExpandNode();
    });
}

// Lets the user move through the tree without loading each node passed. A walk, or an interval of
// 0, applies the selection immediately instead.
void TFormMain::ScheduleChange()
{
    if (!m_gotoBridgeRunning && TimerChangeData->interval() != 0) {
        // A running timer keeps its period: only the count starts again.
        if (!TimerChangeData->isActive())
            TimerChangeData->start();
        // Restarting the count postpones the change with each new selection. As the timer's phase
        // is kept, the wait is between one and two intervals: with 1500 ms, from 1.5 to 3 seconds.
        m_timerTag = 0;
        SetPendingChange(true);
    } else {
        ApplyPendingChange();
    }
}

void TFormMain::TimerChangeDataTimer()
{
    // The first tick raises the count to 1 and does nothing; the second raises it to 2 and applies
    // the selection.
    if (++m_timerTag > 1)
        ApplyPendingChange();
}

// Also true while a change is being applied, so code that wants only a waiting one has to test
// ApplyingChange as well, as eventFilter does.
bool TFormMain::HasPendingChange()
{
    return TFormAnyOpen::HasPendingChange() || TimerChangeData->isActive() || ApplyingChange();
}

// Makes the selected node's level current and stops the timer. A nested call returns at once, and
// a selection without a level aborts before anything is changed.
void TFormMain::ApplyPendingChange()
{
    if (ApplyingChange())
        return;
    auto *level = qobject_cast<TPass_Any *>(LevelOfNode(Tree->Selected()));
    if (!level)
        Abort();
    TimerChangeData->stop();
    SetApplyingChange(true);
    // Both flags are cleared on failure too; a left-over applying flag would make TreeChange
    // ignore later selections and TreeChanging skip the commit.
    const auto clear = qScopeGuard([this] {
        SetApplyingChange(false);
        SetPendingChange(false);
    });
    try {
        level->MakeCurrent();
    } catch (...) {
        // The tree and the view agree again on the last level the path reached.
        if (TPass_Any *last = LastSyncedLevel()) {
            last->RebuildChildren();
            MarkCurrentTreeNode(Tree->Selected());
            if (Navigator())
                Navigator()->SetCurrent(last, true);
            last->ExpandNode();
        }
        // The repair does not hide the failure: the caller's Guard still reports it, and a walk in
        // progress stops.
        throw;
    }
}

// ---- Browser overrides ----

int TFormMain::GetExtraHeight()
{
    return PanelInfo->height();
}

void TFormMain::DatabaseOpened()
{
    TFormAnyOpen::DatabaseOpened();
    // The database number is shown as eight upper-case hexadecimal digits, so 6699 becomes
    // 00001A2B. Only the number is upper-cased; the folder keeps its spelling.
    PanelInfoTree->setText(QStringLiteral("  %1 - %2")
                               .arg(GetConfig() ? GetConfig()->FolderDatabase() : QString())
                               .arg(QStringLiteral("%1").arg(GetDatabaseNumber(), 8, 16, QLatin1Char('0')).toUpper()));
    MenuObjectMenu->setTitle(QStringLiteral("&Объект"));
    MenuObjectMenu->menuAction()->setProperty("HelpContext", 900);
    MenuView->setEnabled(true);
    for (QMenu *menu : {MenuEditMenu, MenuForm(), MenuView})
        menu->menuAction()->setVisible(true);
    RestorePanels();
}

void TFormMain::DatabaseClosed(bool full)
{
    // A partial close only notes which panels are shown; menus, info line and panels stay as they
    // are.
    if (!full) {
        RememberPanels();
        return;
    }
    TFormAnyOpen::DatabaseClosed(full);
    MenuObjectMenu->setTitle(QStringLiteral("&База данных"));
    MenuObjectMenu->menuAction()->setProperty("HelpContext", 901);
    MenuView->setEnabled(false);
    for (QMenu *menu : {MenuEditMenu, MenuForm(), MenuView})
        menu->menuAction()->setVisible(false);
    // Has to come before the panels are hidden below, or their state would be lost. It is skipped
    // while an exception is unwinding the stack.
    if (std::uncaught_exceptions() == 0)
        RememberPanels();
    PanelInfoTree->clear();
    for (QWidget *panel : {PanelRightWidget, PanelLeft, PanelToolsWidget})
        panel->hide();
}

void TFormMain::RememberPanels()
{
    // Hidden panels of a closed database say nothing about the user's choice.
    if (!PanelLeft->isHidden() || !PanelRightWidget->isHidden() || !PanelToolsWidget->isHidden()) {
        m_leftVisible = !PanelLeft->isHidden();
        m_rightVisible = !PanelRightWidget->isHidden();
        m_toolsVisible = !PanelToolsWidget->isHidden();
    }
}

void TFormMain::RestorePanels()
{
    PanelLeft->setVisible(m_leftVisible);
    PanelRightWidget->setVisible(m_rightVisible);
    PanelToolsWidget->setVisible(m_toolsVisible);
}

void TFormMain::RefreshCaption()
{
    PanelInfo->setText(QStringLiteral("  ") + GetLevelCaption());
}

void TFormMain::DeleteChildNode(qint32 id)
{
    if (auto *level = qobject_cast<TPass_Any *>(LevelOfNode(Tree->Selected())))
        level->DeleteChild(id);
}

// The member hides the free function of the same name, so the call needs the leading :: to reach
// it.
void TFormMain::ShowBridgeOnMap(qint32 bridgeNo)
{
    TMapProgram map;
    map.Caption = windowTitle();
    ::ShowBridgeOnMap(bridgeNo, map);
}

void TFormMain::ApplySettings()
{
    TFormAnyOpen::ApplySettings();
    const TVelmarodConfig *config = GetConfig();
    if (!config)
        return;
    ItemTreeFontClick(false);
    // DelayTime is in seconds and the change comes on the second tick: 3 gives 1500 ms. A delay of
    // 0 gives interval 0, which ScheduleChange reads as no waiting.
    TimerChangeData->setInterval(config->DelayTime() * 1000 / 2);
    // trigger flips the check mark and runs the click handler, so the panel, the other menu item
    // and the configuration change together.
    if (ItemViewLeftPanel->isChecked() != config->ShowLeftPanel())
        ItemViewLeftPanel->trigger();
    if (ItemViewRightPanel->isChecked() != config->ShowRightPanel())
        ItemViewRightPanel->trigger();
}

void TFormMain::ItemViewLeftPanelClick()
{
    const bool shown = ItemViewLeftPanel->isChecked();
    // The focus leaves before the tree is hidden, and the tree's FocusOut lets eventFilter apply a
    // waiting selection.
    if (!shown && Tree->hasFocus())
        PanelRightWidget->setFocus();
    PanelLeft->setVisible(shown);
    if (TVelmarodConfig *config = GetConfig())
        config->SetShowLeftPanel(shown);
    // One of the two panels always stays.
    ItemViewRightPanel->setEnabled(shown);
    PanelRightResize();
}

// Lets the splitter be moved without holding a button: the pointer is placed on the handle and the
// mouse is grabbed. It needs both panels visible and ends in EndKeyboardSplit, on a click, a key
// press or loss of activation.
void TFormMain::ItemViewSplitClick()
{
    if (m_keyboardSplit || !PanelLeft->isVisible() || !PanelRightWidget->isVisible())
        return;
    show();
    repaint();
    m_keyboardSplit = true;
    QSplitterHandle *handle = SplitterBody->handle(1);
    QCursor::setPos(handle->mapToGlobal(handle->rect().center()));
    handle->grabMouse(Qt::SplitHCursor);
    statusBar()->showMessage(QStringLiteral("По окончании перемещения нажмите кнопку мышки"));
}

void TFormMain::EndKeyboardSplit()
{
    // changeEvent calls this on each deactivation, so it has to do nothing when no split is
    // running.
    if (!m_keyboardSplit)
        return;
    m_keyboardSplit = false;
    SplitterBody->handle(1)->releaseMouse();
    statusBar()->clearMessage();
    PanelRightResize();
}

void TFormMain::PopupMenuTreePopup()
{
    QTreeWidgetItem *node = Tree->currentItem();
    ItemTreePrevLevel->setEnabled(node && node != Tree->topLevelItem(0));
    if (!node) {
        ItemTreeExpandCollapse->setEnabled(false);
        PopupMenuTree->setDefaultAction(nullptr);
        return;
    }
    if (node->isExpanded()) {
        ItemTreeExpandCollapse->setText(QStringLiteral("Свернуть"));
        ItemTreeExpandCollapse->setStatusTip(QStringLiteral("Свертывание текущей ветви дерева объектов"));
        ItemTreeExpandCollapse->setProperty("HelpContext", 1051);
    } else {
        ItemTreeExpandCollapse->setText(QStringLiteral("Развернуть"));
        ItemTreeExpandCollapse->setStatusTip(QStringLiteral("Развертывание текущей ветви дерева объектов"));
        ItemTreeExpandCollapse->setProperty("HelpContext", 1050);
    }
    const bool children = node->childCount() > 0 || HasOnlyPlaceholder(node);
    ItemTreeExpandCollapse->setEnabled(children);
    // Must follow the branch above, which has just set the tip for expanding or collapsing.
    if (!children)
        ItemTreeExpandCollapse->setStatusTip(QStringLiteral("Узел не содержит вложенных объектов"));
    PopupMenuTree->setDefaultAction(children ? ItemTreeExpandCollapse : nullptr);
}

void TFormMain::ItemTreeExpandCollapseClick()
{
    QTreeWidgetItem *node = Tree->currentItem();
    if (!node)
        return;
    // Expanding and collapsing ask the current form first, as a click on the branch does.
    node->setExpanded(!node->isExpanded());
}

// With withSender true the user chooses a font in a dialog; with false the stored font is applied.
// The first form ends in ApplySettings, which calls back with false, and that stops the recursion
// after one round.
void TFormMain::ItemTreeFontClick(bool withSender)
{
    TVelmarodConfig *config = GetConfig();
    QFont font = config && config->TreeFont() ? config->TreeFont()->ToQFont() : Tree->font();
    if (withSender) {
        QFontDialog dialog(font, this);
        dialog.setObjectName(QStringLiteral("FontDialog"));
        // Qt's own dialog, so a test script can answer it like any other.
        dialog.setOption(QFontDialog::DontUseNativeDialog);
        if (ExecModal(&dialog) != QDialog::Accepted)
            return;
        font = dialog.selectedFont();
    }
    Tree->setFont(font);
    if (config && config->TreeFont()) {
        config->TreeFont()->AssignQFont(font);
        if (withSender)
            ApplySettings();
    }
    // The combo box and tool panel follow the tree's font without its styles and at no more than
    // 12 points: a bold 16-point tree font gives them plain 12. A font sized in pixels reports -1
    // points and keeps its size.
    QFont plain = font;
    if (plain.pointSize() > 12)
        plain.setPointSize(12);
    plain.setBold(false);
    plain.setItalic(false);
    plain.setUnderline(false);
    plain.setStrikeOut(false);
    MyComboBox->setFont(plain);
    PanelToolsWidget->setFont(plain);
}

void TFormMain::ItemViewPictureClick()
{
    TFormAnyOpen::ItemViewPictureClick();
    const bool shown = ItemViewPicture->isChecked();
    // setChecked does not emit triggered, so this cannot start the tree item's handler again.
    ItemTreePicture->setChecked(shown);
    TImageList *images = ModuleImages()->ImageList1;
    Tree->setIconSize(shown ? QSize(images->Width(), images->Height()) : QSize(0, 0));
    MyComboBox->SetImages(shown ? images : nullptr);
    ApplySettings();
}

void TFormMain::ItemViewPictureMenuClick()
{
    TFormAnyOpen::ItemViewPictureMenuClick();
    const bool shown = ItemViewPictureMenu->isChecked();
    for (QMenu *menu : {PopupMenuTree, PopupAnyInpEdit()})
        for (QAction *item : menu->actions())
            item->setIconVisibleInMenu(shown);
}

void TFormMain::ItemViewRightPanelClick()
{
    const bool shown = ItemViewRightPanel->isChecked();
    // The focus is moved out of the right panel before that panel can disappear.
    if (isVisible() && !Tree->hasFocus() && !MyComboBox->hasFocus())
        Tree->setFocus();
    PanelRightWidget->setVisible(shown);
    PanelToolsRightWidget->setVisible(shown);
    if (TVelmarodConfig *config = GetConfig())
        config->SetShowRightPanel(shown);
    // The mirror of the rule in ItemViewLeftPanelClick: while one panel is hidden, the item that
    // would hide the other is disabled.
    ItemViewLeftPanel->setEnabled(shown);
    // A third of the width goes to the tree and the rest, with the rounding, to the right: 1000
    // gives 333 and 667.
    if (shown)
        SplitterBody->setSizes({width() / 3, width() - width() / 3});
    PanelRightResize();
}

bool TFormMain::eventFilter(QObject *watched, QEvent *event)
{
    if (m_keyboardSplit && watched == SplitterBody->handle(1)) {
        if (event->type() == QEvent::MouseMove) {
            const int x =
                SplitterBody->mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPosition().toPoint()).x();
            const int total = SplitterBody->width() - SplitterBody->handleWidth();
            // Keeps the line inside the splitter. With 1000 pixels and a handle of 4, total is
            // 996, so a pointer at 1200 gives 996 and 0, and one left of the splitter gives 0 and
            // 996.
            const int left = std::clamp(x, 0, total);
            SplitterBody->setSizes({left, total - left});
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            EndKeyboardSplit();
            return true;
        }
    }
    // The key that ends the split is consumed, so it does not also act on the tree.
    if (m_keyboardSplit && event->type() == QEvent::KeyPress) {
        EndKeyboardSplit();
        return true;
    }
    // A user who leaves the tree should not meet the previous object's form, so the waiting
    // selection is applied without the rest of the delay. The event itself still goes on to the
    // base class.
    if (watched == Tree && event->type() == QEvent::FocusOut && HasPendingChange() && !ApplyingChange())
        Guard(Tree, [this] { ApplyPendingChange(); });
    return TFormAnyOpen::eventFilter(watched, event);
}

void TFormMain::showEvent(QShowEvent *event)
{
    TFormAnyOpen::showEvent(event);
    // FreeSplash returns at once when the splash has already gone, so the timer needs no
    // cancelling.
    if (m_splash)
        QTimer::singleShot(SplashFallbackMs, this, [this] { FreeSplash(); });
    if (StartFailed)
        QTimer::singleShot(0, this, [this] { AppOnIdle(); });
}

void TFormMain::changeEvent(QEvent *event)
{
    TFormAnyOpen::changeEvent(event);
    // The mouse grab must not outlive the window's activation, or other windows would not get the
    // mouse.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        EndKeyboardSplit();
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Guard(this, &TFormMain::FormActivate);
}

void TFormMain::FormActivate()
{
    FreeSplash();
}

// Takes ownership of the splash and registers FreeSplash with BeforeModal, so that the splash does
// not cover a dialog. Activation of the window and the fallback timer are the other ways it goes.
void TFormMain::SetSplash(std::unique_ptr<TFormAbout> splash)
{
    m_splash = std::move(splash);
    if (m_splash)
        BeforeModal().Set(this, [this] { FreeSplash(); });
}

void TFormMain::FreeSplash()
{
    if (!m_splash)
        return;
    if (BeforeModal().Owner() == this)
        BeforeModal().Clear();
    // Deleted from the event loop, not here: the window system may still be
    // delivering the splash's own deactivation while the main window handles
    // its activation.
    m_splash->hide();
    // release empties m_splash first, so a second call finds nothing and the pointer cannot delete
    // the splash as well.
    m_splash.release()->deleteLater();
    EndWaitCursor();
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    // The current form commits first; a refusal keeps the window and shows no exit dialog.
    bool allowed = false;
    // If the query throws, allowed stays false and the window stays open.
    Guard(this, [&] { allowed = FormCloseQuery(); });
    if (!allowed) {
        event->ignore();
        return;
    }
    if (m_sessionEnding) {
        // No questions while the session ends: keep the working time and go.
        try {
            TFormStatistic dialog(this);
            // The dialog is never shown on this path, so its FormShow is called directly before
            // the time is saved.
            dialog.FormShow();
            dialog.SaveWorkTime();
        } catch (...) {
        }
        event->accept();
        return;
    }
    try {
        TFormStatistic dialog(this);
        dialog.BtnContinue->setEnabled(false);
        const int result = ExecModal(&dialog);
        // Closing is cancelled only if BtnContinue became enabled while the dialog ran and the
        // dialog was not accepted. With the button still disabled, even a rejected dialog lets the
        // program end.
        if (result != QDialog::Accepted && dialog.BtnContinue->isEnabled()) {
            event->ignore();
            return;
        }
        dialog.SaveWorkTime();
    } catch (...) {
        // A failure of the dialog must not keep the program from ending.
    }
    event->accept();
}

void TFormMain::ForceClose()
{
    // close can run dialogs with their own event loop, and a second call from there must not start
    // another close. The flag is reset on both ways out, so a refused close can be tried again.
    if (m_closing)
        return;
    m_closing = true;
    SetCanContinue(false);
    try {
        close();
    } catch (...) {
        m_closing = false;
        throw;
    }
    m_closing = false;
}

void TFormMain::ReportStartFailure()
{
    StartFailed = true;
    // Runs from the event loop. If the window is not visible by then, StartFailed stays set and
    // showEvent or the next idle tick does the closing.
    QTimer::singleShot(0, this, [this] { Guard(this, &TFormMain::AppOnIdle); });
}

void TFormMain::AppOnIdle()
{
    if (isVisible() && StartFailed) {
        // Cleared before close, whose dialog keeps the event loop running; otherwise the next tick
        // would try to close the window again.
        StartFailed = false;
        SetCanContinue(false);
        close();
        return;
    }
    const TVelmarodConfig *config = GetConfig();
    const bool show = config && config->ShowResource();
    if (show) {
        StatusPanelResource->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        StatusPanelResource->setText(AppIdleStatusText(true));
    } else if (StatusPanelResource->frameShape() != QFrame::NoFrame) {
        StatusPanelResource->setFrameShape(QFrame::NoFrame);
        StatusPanelResource->clear();
        statusBar()->update();
    }
}

// Restores a minimized window before raising it. The open modal dialog is raised last, since it
// would otherwise be covered by the window it blocks.
void TFormMain::BringToFront()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    // A question open in this copy stays in front of its window.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
    QApplication::alert(this);
}

void TFormMain::FormDestroy()
{
    if (m_destroyed)
        return;
    // Set before the work starts, so a repeated or nested call cannot save the position twice or
    // use a destroyed configuration.
    m_destroyed = true;
    TFormAnyOpen::FormDestroy();
    if (TVelmarodConfig *config = GetConfig()) {
        try {
            config->SetCurObjectInfoVariant(CollectPosition().ToBytes());
        } catch (...) {
            // A position that cannot be told restores nothing next time: stop depth and first id 0.
            QByteArray stored = config->CurObjectInfoVariant();
            // Only the two leading 4-byte values are zeroed; in a 20-byte record bytes 8 to 19
            // stay. A shorter record is stored back unchanged.
            if (stored.size() >= 8)
                stored.replace(0, 8, QByteArray(8, '\0'));
            config->SetCurObjectInfoVariant(stored);
        }
    }
    // Comes last because storing the position above still needs the configuration.
    DestroyConfig();
}
