/*
 * Exercises the GUI controls (tree, level combo, page control, splitter, memo, 95-style buttons,
 * help controls) and the folder dialog by sending them Qt events and checking what comes back. The
 * controls talk to their form through program events, so many tests place the control on a
 * recording form that logs what arrives and gives a preset answer. Table-driven tests take their
 * rows from the slot of the same name ending in _data, and layout functions are checked on plain
 * rectangles without a window. Process-wide hooks for keys, help, folder choice and modal dialogs
 * are replaced for one test and emptied when it ends, because the tests share one process.
 */
#include "framework/controls/check_box_95.h"
#include "framework/controls/help_controls.h"
#include "framework/controls/my_combo_box.h"
#include "framework/controls/my_db_memo.h"
#include "framework/controls/my_page_control.h"
#include "framework/controls/my_tree_view.h"
#include "framework/controls/my_win_msg.h"
#include "framework/controls/panel_split.h"
#include "framework/dialogs/browse_folder.h"
#include "framework/forms/add_popup_list.h"
#include "framework/forms/module_images.h"
#include "framework/routines/sndkey32.h"
#include "framework/routines/utils.h"
#include "platform/ui/help.h"
#include "platform/ui/modal.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWhatsThis>

#include <memory>

namespace {

// A form that records the program events it gets and answers them as told.
class TFormRecorder : public QWidget
{
public:
    // Program message numbers in order of arrival, so a test can compare the whole list and catch
    // an extra notification as well as a missing one.
    QList<int> Messages;
    // The LParam of each popup event; treePopupNotifications expects 1 before the menu and 0 after
    // it.
    QList<int> PopupParams;
    // The object of each go-to request, added before the answer is given, so refused requests are
    // listed too.
    QList<QObject *> GotoObjects;
    QList<QObject *> LevelObjects;
    // Optional and not owned. A test points it at a list that its own slot also writes to, which
    // puts popup events and the menu signal into one sequence.
    QStringList *Log = nullptr;
    // Result given to a go-to request: 0 accepts, and a non-zero value (1 and -5 in the rows of
    // comboPick) makes the combo return to its previous item.
    int GotoAnswer = 0;
    // Copied into the event for a question about a non-null object; a question about null keeps
    // the Info it came with.
    TLevelInfoRec LevelAnswer;
    int ContextMenus = 0;

    int Count(int message) const { return int(Messages.count(message)); }

protected:
    // Sorts program events by their concrete type, records them and writes the answer into the
    // event object itself, where the sender can read it once the synchronous delivery returns.
    bool event(QEvent *event) override
    {
        const int type = event->type();
        // The casts below are unchecked, so this range has to hold nothing but TProgramEvent
        // descendants. The lower bound leaves Qt's own events, numbered below QEvent::User, to the
        // base class.
        if (type > QEvent::User && type < QEvent::User + WM_USER + 200) {
            auto *program = static_cast<TProgramEvent *>(event);
            Messages << program->Message();
            if (type == TTreePopupEvent::EventType()) {
                PopupParams << static_cast<TTreePopupEvent *>(event)->LParam;
                if (Log)
                    *Log << QStringLiteral("popup %1").arg(PopupParams.last());
            } else if (type == TGotoLevelEvent::EventType()) {
                GotoObjects << static_cast<TGotoLevelEvent *>(event)->Object;
                program->Result = GotoAnswer;
            } else if (type == TLevelInfoEvent::EventType()) {
                auto *info = static_cast<TLevelInfoEvent *>(event);
                LevelObjects << info->Object;
                if (info->Object)
                    info->Info = LevelAnswer;
                // Level questions come with every paint; only the others are counted.
                Messages.removeLast();
            }
            // Reports the event as handled and keeps it from the base class, also for messages
            // that have no branch above, such as the previous and next level requests.
            return true;
        }
        return QWidget::event(event);
    }
    // Qt passes an ignored context menu event from a child up to its parent, so a count above zero
    // tells a test that the control let the event through.
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        ++ContextMenus;
        event->accept();
    }
};

// A control on a page that answers whether its page may be left.
class TPageAnswer : public QWidget
{
public:
    using QWidget::QWidget;
    // Given back as the Result of the question: -1 keeps the page, while 0 and 1 let it go in the
    // rows of pageLeave.
    int Answer = 0;
    // Lets a test prove that a page change asks once, and not once for each handler the key or
    // click passes through.
    int Asked = 0;

protected:
    // Sets Result on the event and returns true, so the base class never sees the question; other
    // events take the normal path.
    bool event(QEvent *event) override
    {
        if (event->type() == TCanLeavePageEvent::EventType()) {
            ++Asked;
            static_cast<TCanLeavePageEvent *>(event)->Result = Answer;
            return true;
        }
        return QWidget::event(event);
    }
};

// Turns key strokes into a compact string for comparison: d or u for down or up, then the virtual
// key number, joined by blanks. A press and release of key 9 gives "d9 u9", and no strokes give an
// empty string.
QString StrokeText(const QList<TKeyStroke> &strokes)
{
    QStringList parts;
    for (const TKeyStroke &stroke : strokes)
        parts << (stroke.KeyUp ? u'u' : u'd') + QString::number(stroke.VirtualKey);
    return parts.join(u' ');
}

// Collects the strokes sent through the send-keys routine for as long as it lives. The sink holds
// a pointer to this object, so it must not be copied or moved while installed.
struct TSendKeysRecorder
{
    QList<TKeyStroke> Strokes;
    TSendKeysRecorder()
    {
        SetSendKeysSink([this](const TKeyStroke &stroke) { Strokes << stroke; });
    }
    // Without this the global sink would keep pointing at a destroyed list and a later test that
    // sends keys would write into it.
    ~TSendKeysRecorder() { SetSendKeysSink({}); }
};

// Needed by tests that depend on real activation, such as keyboard focus, shortcuts or the active
// form; returns false if the window did not become active in time, and callers wrap it in QVERIFY
// to stop there.
bool ShowAndActivate(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

} // namespace

// Qt Test runs each private slot as one test and pairs it with the slot named the same plus _data,
// once for each row. A renamed test therefore needs its data slot renamed too. There is no shared
// setup or cleanup slot, so each test builds its own widgets.
class TestControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void messageNumbers();

    void treeEnter_data();
    void treeEnter();
    void treeRightPressSelectsOnly();
    void treePopupNotifications_data();
    void treePopupNotifications();
    void treeNodeCountHint();
    void treeNodeCountFollowsBuiltNodes();

    void comboItemLayout_data();
    void comboItemLayout();
    void comboPick_data();
    void comboPick();
    void comboCancelReturnsFocus();
    void comboClosedKeys_data();
    void comboClosedKeys();
    void comboAsksLevelInfo();

    void pageLeave_data();
    void pageLeave();
    void pageOnChangingRefuses();
    void pageKeys_data();
    void pageKeys();
    void answerCanLeavePage();

    void splitEndDragSize_data();
    void splitEndDragSize();
    void splitLineRect_data();
    void splitLineRect();
    void splitDragBeyondRightEdge();

    void menuLoopReachesActiveForm();

    void memoShowsAndWritesField();
    void memoReadOnly_data();
    void memoReadOnly();
    void memoOwnContextMenu();

    void button95Layout_data();
    void button95Layout();
    void button95Properties();

    void toolButtonHelp_data();
    void toolButtonHelp();
    void panelHelpContext();

    void moduleImages();
    void browseForFolderSeam();
    void browseForFolderDialog();
};

void TestControls::messageNumbers()
{
    // The numbers are compared as literals and not with the constants, so that inserting or
    // reordering a message shows up here.
    const QList<int> numbers{WM_LEVELINFO, WM_GOTOLEVEL, WM_TREEPOPUP, WM_PREVLEVEL, WM_NEXTLEVEL, WM_CANLEAVEPAGE};
    QCOMPARE(numbers, (QList<int>{1124, 1125, 1126, 1127, 1128, 1129}));
    // The record holds an indent and two image indexes; 12 bytes are three 4-byte integers with no
    // padding.
    QCOMPARE(sizeof(TLevelInfoRec), std::size_t(12));
    const QList<QEvent::Type> types{TLevelInfoEvent::EventType(), TGotoLevelEvent::EventType(),
                                    TTreePopupEvent::EventType(), TPrevLevelEvent::EventType(),
                                    TNextLevelEvent::EventType(), TCanLeavePageEvent::EventType(),
                                    TMenuLoopEvent::EnterType(),  TMenuLoopEvent::ExitType()};
    // A set drops duplicates, so equal sizes prove that no two events share a type. A shared type
    // would make the recorder's static_cast pick the wrong class.
    QCOMPARE(QSet<QEvent::Type>(types.begin(), types.end()).size(), types.size());
    for (QEvent::Type type : types)
        QVERIFY(type > QEvent::User && type < QEvent::MaxUser);
}

// ---- Tree ----

void TestControls::treeEnter_data()
{
    // The first two flags separate the current node from the selected one: Enter toggles the node
    // only when it is both. The activated column shows that the default handling still runs
    // whenever there is a current node.
    QTest::addColumn<bool>("current");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("expanded");
    QTest::addColumn<bool>("expandedAfter");
    QTest::addColumn<int>("activated");

    QTest::newRow("no node at all") << false << false << false << false << 0;
    QTest::newRow("current node not selected: only the default handling") << true << false << false << false << 1;
    QTest::newRow("selected collapsed node expands") << true << true << false << true << 1;
    QTest::newRow("selected expanded node collapses") << true << true << true << false << 1;
}

// Builds one root with a child, since a node without children has nothing to expand, presses Enter
// and checks both the toggle and the activated signal.
void TestControls::treeEnter()
{
    QFETCH(bool, current);
    QFETCH(bool, selected);
    QFETCH(bool, expanded);
    QFETCH(bool, expandedAfter);
    QFETCH(int, activated);

    TFormRecorder form;
    auto *tree = new TMyTreeView(&form);
    auto *root = new QTreeWidgetItem(tree, QStringList{QStringLiteral("Дороги")});
    new QTreeWidgetItem(root, QStringList{QStringLiteral("М-1")});
    form.show();
    root->setExpanded(expanded);
    if (current)
        tree->setCurrentItem(root);
    else
        tree->setCurrentItem(nullptr);
    // Making a node current also selects it, so the selection has to be cleared afterwards to get
    // the "current but not selected" row.
    if (!selected)
        tree->clearSelection();
    QSignalSpy activatedSpy(tree, &QAbstractItemView::activated);

    QTest::keyClick(tree, Qt::Key_Return);
    QCOMPARE(root->isExpanded(), expandedAfter);
    QCOMPARE(activatedSpy.count(), activated);
}

// A right press has to move the current node, the selection and the focus to the tree without
// running the stock press handling, which would emit pressed.
void TestControls::treeRightPressSelectsOnly()
{
    TFormRecorder form;
    auto *layout = new QVBoxLayout(&form);
    auto *edit = new QLineEdit(&form);
    auto *tree = new TMyTreeView(&form);
    layout->addWidget(edit);
    layout->addWidget(tree);
    auto *first = new QTreeWidgetItem(tree, QStringList{QStringLiteral("Первый")});
    auto *second = new QTreeWidgetItem(tree, QStringList{QStringLiteral("Второй")});
    form.resize(300, 300);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Focus and current node start elsewhere on purpose; otherwise the checks after the press
    // would pass without the press doing anything.
    edit->setFocus();
    tree->setCurrentItem(first);
    QSignalSpy pressed(tree, &QAbstractItemView::pressed);

    // Item rectangles are in viewport coordinates, which is why the mouse events go to the
    // viewport and not to the tree.
    const QPoint at = tree->visualItemRect(second).center();
    QTest::mousePress(tree->viewport(), Qt::RightButton, {}, at);
    QCOMPARE(tree->currentItem(), second);
    QVERIFY(second->isSelected());
    QCOMPARE(form.focusWidget(), tree);
    QCOMPARE(pressed.count(), 0); // the default press handling did not run
    QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, at);

    // Below the last node nothing changes but the focus.
    QTest::mousePress(tree->viewport(), Qt::RightButton, {}, QPoint(5, tree->viewport()->height() - 2));
    QCOMPARE(tree->currentItem(), second);
}

// Both ways of asking for a menu are covered because they arrive at different widgets: the mouse
// event at the viewport, the keyboard event at the tree itself.
void TestControls::treePopupNotifications_data()
{
    QTest::addColumn<bool>("fromMouse");
    QTest::newRow("right click in the viewport") << true;
    QTest::newRow("menu key on the tree") << false;
}

// Checks that the form hears of the menu both before it opens (1) and after it closes (0),
// whichever way it was asked for.
void TestControls::treePopupNotifications()
{
    QFETCH(bool, fromMouse);
    TFormRecorder form;
    QStringList log;
    form.Log = &log;
    auto *tree = new TMyTreeView(&form);
    new QTreeWidgetItem(tree, QStringList{QStringLiteral("Мосты")});
    // With this policy Qt emits customContextMenuRequested in place of calling contextMenuEvent;
    // the slot stands for the place where a program would run its menu.
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this, [&log] { log << QStringLiteral("menu"); });
    form.show();

    if (fromMouse) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), tree->viewport()->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(tree->viewport(), &event);
    } else {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), tree->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(tree, &event);
    }
    // Comparing the whole list proves the order and also that a single request does not send the
    // pair of notifications twice.
    QCOMPARE(log, (QStringList{QStringLiteral("popup 1"), QStringLiteral("menu"), QStringLiteral("popup 0")}));
}

// Checks the count text first as a function, then as the tree shows it: two roots and three
// children make 5, and 4 after one child is removed.
void TestControls::treeNodeCountHint()
{
    QCOMPARE(TreeNodeCountHint(7), QStringLiteral("|Узлов в дереве: 7"));

    TFormRecorder form;
    auto *tree = new TMyTreeView(&form);
    auto *roads = new QTreeWidgetItem(tree, QStringList{QStringLiteral("Дороги")});
    for (int i = 0; i < 3; ++i)
        new QTreeWidgetItem(roads, QStringList{QStringLiteral("Дорога %1").arg(i)});
    new QTreeWidgetItem(tree, QStringList{QStringLiteral("Мосты")});
    form.resize(200, 200);
    form.show();
    roads->setExpanded(false); // collapsed nodes count too
    // Renders the widget at once, so the count is brought up to date without waiting for the
    // window system to ask for a paint.
    tree->grab();
    QCOMPARE(tree->Hint(), QStringLiteral("|Узлов в дереве: 5"));
    // The status tip carries the same text without the leading bar that the hint has.
    QCOMPARE(tree->statusTip(), QStringLiteral("Узлов в дереве: 5"));

    // takeChild hands the node over to the caller, so it must be deleted here; deleting it does
    // not touch the tree again.
    delete roads->takeChild(0);
    tree->grab();
    QCOMPARE(tree->Hint(), QStringLiteral("|Узлов в дереве: 4"));
}

// Nodes built while the tree is held (no painting) still reach the hint, and a status bar that shows the
// count (the pointer over the tree) shows the new one.
void TestControls::treeNodeCountFollowsBuiltNodes()
{
    QMainWindow window;
    auto *tree = new TMyTreeView(&window);
    window.setCentralWidget(tree);
    window.statusBar();
    auto *roads = new QTreeWidgetItem(tree, QStringList{QStringLiteral("Дороги")});
    window.resize(300, 300);
    window.show();
    // Waits until the first count of 1 has been published, so the later change to 4 can be put
    // down to the nodes added below.
    QVERIFY(QTest::qWaitFor([tree] { return tree->Hint() == QStringLiteral("|Узлов в дереве: 1"); }, 2000));
    // What the pointer entering the tree sends up to the window.
    QStatusTipEvent hover(tree->statusTip());
    // QMainWindow answers a status tip event by showing its text in the status bar, which makes
    // this the state the test needs without moving a real pointer.
    QCoreApplication::sendEvent(&window, &hover);
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Узлов в дереве: 1"));

    // With updates off no paint can refresh the count, so the new value must come by way of the
    // event loop, which the next processEvents call runs.
    tree->setUpdatesEnabled(false);
    for (int i = 0; i < 3; ++i)
        new QTreeWidgetItem(roads, QStringList{QStringLiteral("Дорога %1").arg(i)});
    QCoreApplication::processEvents();
    QCOMPARE(tree->Hint(), QStringLiteral("|Узлов в дереве: 4"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Узлов в дереве: 4"));
    tree->setUpdatesEnabled(true);

    // Another message in the status bar (a menu's hint) stays.
    window.statusBar()->showMessage(QStringLiteral("Другая подсказка"));
    delete roads->takeChild(0);
    QCoreApplication::processEvents();
    QCOMPARE(tree->Hint(), QStringLiteral("|Узлов в дереве: 3"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Другая подсказка"));
}

// ---- Level combo ----

void TestControls::comboItemLayout_data()
{
    // Expected positions follow from the item rectangle. Text starts one pixel below the top and
    // one pixel right of the indent, or 26 pixels right of it when there are images: indent 20
    // gives x 46 with images and 21 without.
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<int>("indent");
    QTest::addColumn<bool>("images");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("editField");
    QTest::addColumn<bool>("boldSetting");
    QTest::addColumn<bool>("drawImage");
    QTest::addColumn<QPoint>("imagePos");
    QTest::addColumn<int>("image");
    QTest::addColumn<QPoint>("textPos");
    QTest::addColumn<bool>("bold");

    const QRect item(0, 20, 200, 24);
    // An indent of -1 marks an item without a level object. It is laid out as if the indent were
    // 0, with no image, but the image column stays reserved, so the text still starts at 26.
    QTest::newRow("no level object: only the text, after the image column")
        << item << -1 << true << false << false << false << false << QPoint() << -1 << QPoint(26, 21) << false;
    QTest::newRow("indented level with its unselected image")
        << item << 20 << true << false << false << false << true << QPoint(20, 20) << 3 << QPoint(46, 21) << false;
    QTest::newRow("selected item takes the selected image")
        << item << 10 << true << true << false << false << true << QPoint(10, 20) << 4 << QPoint(36, 21) << false;
    QTest::newRow("no images: text one pixel from the indent")
        << item << 20 << false << false << false << false << false << QPoint() << -1 << QPoint(21, 21) << false;
    // The indent of 30 is ignored in the edit field: the image sits at the left edge, 3, and the
    // text at 3 + 26 = 29.
    QTest::newRow("edit field keeps its left edge") << QRect(3, 3, 150, 24) << 30 << true << true << true << false
                                                    << true << QPoint(3, 3) << 4 << QPoint(29, 4) << false;
    QTest::newRow("bold setting: unselected list item stays regular")
        << item << 0 << false << false << false << true << false << QPoint() << -1 << QPoint(1, 21) << false;
    // Bold needs the setting plus either a selected list item or the edit field; the three rows
    // with the setting on cover each case.
    QTest::newRow("bold setting: selected list item is bold")
        << item << 0 << false << true << false << true << false << QPoint() << -1 << QPoint(1, 21) << true;
    QTest::newRow("bold setting: edit field is bold") << QRect(3, 3, 150, 24) << 0 << false << false << true << true
                                                      << false << QPoint() << -1 << QPoint(4, 4) << true;
}

// Fills the record with images 3 and 4 so that the chosen index shows which of the two was taken,
// then compares the computed layout with the row.
void TestControls::comboItemLayout()
{
    QFETCH(QRect, rect);
    QFETCH(int, indent);
    QFETCH(bool, images);
    QFETCH(bool, selected);
    QFETCH(bool, editField);
    QFETCH(bool, boldSetting);
    QFETCH(bool, drawImage);
    QFETCH(QPoint, imagePos);
    QFETCH(int, image);
    QFETCH(QPoint, textPos);
    QFETCH(bool, bold);

    TLevelInfoRec info;
    info.Indent = indent;
    info.ImageIndex = 3;
    info.SelectedIndex = 4;
    const TComboItemLayout layout = ComboItemLayout(rect, info, images, selected, editField, boldSetting);
    QCOMPARE(layout.DrawImage, drawImage);
    // Position and index mean nothing when no image is drawn, so the placeholder values in such
    // rows are not compared.
    if (drawImage) {
        QCOMPARE(layout.ImagePos, imagePos);
        QCOMPARE(layout.Image, image);
    }
    QCOMPARE(layout.TextPos, textPos);
    QCOMPARE(layout.Bold, bold);
    // The focus frame lies one pixel outside the text on each side: a text of 30 by 13 at (10, 5)
    // gives a frame of 32 by 15 at (9, 4).
    QCOMPARE(ComboFocusRect(QPoint(10, 5), 30, 13), QRect(9, 4, 32, 15));
}

void TestControls::comboPick_data()
{
    // Columns: the starting item, the item picked in the list, the form's answer, the item
    // expected afterwards and the number of go-to requests. Item 3 is the one without a level
    // object.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("pick");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("indexAfter");
    QTest::addColumn<int>("gotoCount");

    QTest::newRow("same item again sends nothing") << 1 << 1 << 0 << 1 << 0;
    QTest::newRow("another item accepted") << 0 << 2 << 0 << 2 << 1;
    QTest::newRow("another item refused returns to the previous") << 0 << 2 << 1 << 0 << 1;
    QTest::newRow("refusal with any non-zero answer") << 2 << 1 << -5 << 2 << 1;
    QTest::newRow("item without a level object is taken silently") << 0 << 3 << 1 << 3 << 0;
}

// Picks an item through the open list as a user would and checks that the form is asked once for a
// new level and that a refusal puts the old index back.
void TestControls::comboPick()
{
    QFETCH(int, from);
    QFETCH(int, pick);
    QFETCH(int, answer);
    QFETCH(int, indexAfter);
    QFETCH(int, gotoCount);

    TFormRecorder form;
    form.GotoAnswer = answer;
    auto *combo = new TMyComboBox(&form);
    QObject levels[3];
    for (int i = 0; i < 3; ++i)
        combo->AddItem(QStringLiteral("Уровень %1").arg(i), &levels[i]);
    combo->AddItem(QStringLiteral("Без объекта"), nullptr);
    // Set from code before the popup opens; since gotoCount is compared as a total, this also
    // shows that such a change sends no request.
    combo->setCurrentIndex(from);
    form.resize(300, 100);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    combo->showPopup();
    QAbstractItemView *view = combo->view();
    QTRY_VERIFY(view->isVisible());
    view->setCurrentIndex(view->model()->index(pick, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QCoreApplication::processEvents();

    QCOMPARE(form.GotoObjects.size(), gotoCount);
    // The guard matters for the row that picks item 3: levels has three entries, so its address
    // must not be formed when no request is expected.
    if (gotoCount)
        QCOMPARE(form.GotoObjects.first(), &levels[pick]);
    QCOMPARE(combo->currentIndex(), indexAfter);
}

// Opening the list takes the focus to the combo; giving up with Esc has to hand it back to the
// editor that had it, leave the index alone and send no request.
void TestControls::comboCancelReturnsFocus()
{
    TFormRecorder form;
    auto *layout = new QVBoxLayout(&form);
    auto *edit = new QLineEdit(&form);
    auto *combo = new TMyComboBox(&form);
    layout->addWidget(edit);
    layout->addWidget(combo);
    QObject level;
    combo->AddItem(QStringLiteral("База данных"), &level);
    combo->AddItem(QStringLiteral("Дороги"), &level);
    QVERIFY(ShowAndActivate(&form));
    edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), edit);

    QTest::mouseClick(combo, Qt::LeftButton);
    QTRY_VERIFY(combo->view()->isVisible());
    // The combo has to remember the previous focus owner while the list is open, because by then
    // the form's focus is already on the combo itself.
    QCOMPARE(combo->ReturnFocusTo(), edit);
    QCOMPARE(form.focusWidget(), combo);
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    QTRY_VERIFY(!combo->view()->isVisible());
    // The window's focus child: the platform may not give the activation back after the list.
    QTRY_COMPARE(form.focusWidget(), edit);
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(form.GotoObjects.size(), 0);
}

void TestControls::comboClosedKeys_data()
{
    // The modifiers column is an int that the test casts back to Qt::KeyboardModifiers; 0 means a
    // plain key.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("opens");

    QTest::newRow("Down opens") << int(Qt::Key_Down) << 0 << true;
    QTest::newRow("Page Up opens") << int(Qt::Key_PageUp) << 0 << true;
    QTest::newRow("Home opens") << int(Qt::Key_Home) << 0 << true;
    QTest::newRow("Backspace opens") << int(Qt::Key_Backspace) << 0 << true;
    QTest::newRow("Ctrl+Left opens (only Alt is excluded)") << int(Qt::Key_Left) << int(Qt::ControlModifier) << true;
    QTest::newRow("Alt+Up neither opens nor moves") << int(Qt::Key_Up) << int(Qt::AltModifier) << false;
    QTest::newRow("a letter does not move to another level") << int(Qt::Key_D) << 0 << false;
}

// On a closed combo a navigation key must open the list and never change the level by itself.
// Starting on the middle of three items leaves room for a wrong move up or down to show.
void TestControls::comboClosedKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, opens);

    TFormRecorder form;
    auto *combo = new TMyComboBox(&form);
    QObject level;
    combo->AddItem(QStringLiteral("База данных"), &level);
    combo->AddItem(QStringLiteral("Дороги"), &level);
    combo->AddItem(QStringLiteral("Дорога М-1"), &level);
    combo->setCurrentIndex(1);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QTest::keyClick(combo, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(combo->view()->isVisible(), opens);
    QCOMPARE(combo->currentIndex(), 1);
    // Closes a list that the key opened without picking anything, so the last check also proves
    // that opening and closing alone asks for no level.
    combo->hidePopup();
    QCoreApplication::processEvents();
    QCOMPARE(form.GotoObjects.size(), 0);
}

void TestControls::comboAsksLevelInfo()
{
    TFormRecorder form;
    // Indent 10, image 6, selected image 7. The test does not look at the picture, but the images
    // set below let the paint use these indexes.
    form.LevelAnswer = TLevelInfoRec{10, 6, 7};
    auto *combo = new TMyComboBox(&form);
    QObject bridge;
    combo->AddItem(QStringLiteral("Мост через р. Лесная"), &bridge);
    combo->SetImages(ModuleImages()->ImageList1);
    QCOMPARE(combo->property("Images").value<TImageList *>(), ModuleImages()->ImageList1);
    form.show();
    // Painting is what makes the combo ask about its item, so the widget is rendered before the
    // recorded objects are examined.
    combo->grab();
    QVERIFY(form.LevelObjects.contains(&bridge));
}

// ---- Page control ----

void TestControls::pageLeave_data()
{
    // Each way of changing pages is run with a refusal and a permission, because each enters the
    // page control by a different route and all have to pass the same check.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("pageAfter");

    const QStringList ways{QStringLiteral("mouse"),
                           QStringLiteral("ctrl+tab"),
                           QStringLiteral("ctrl+shift+tab"),
                           QStringLiteral("ctrl+tab on the page"),
                           QStringLiteral("ctrl+tab elsewhere"),
                           QStringLiteral("arrow"),
                           QStringLiteral("mnemonic"),
                           QStringLiteral("program")};
    for (const QString &how : ways) {
        // The test starts on page 0 of three, so going backwards wraps to page 2, while the other
        // ways lead to page 1.
        const int target = how == QStringLiteral("ctrl+shift+tab") ? 2 : 1;
        QTest::newRow(qPrintable(how + QStringLiteral(": -1 keeps the page"))) << how << -1 << 0;
        QTest::newRow(qPrintable(how + QStringLiteral(": 0 allows"))) << how << 0 << target;
    }
    QTest::newRow("any answer but -1 allows") << QStringLiteral("mouse") << 1 << 1;
}

// Gives each page a widget that answers the leave question, starts the change in the way the row
// names and checks the page reached and who was asked.
void TestControls::pageLeave()
{
    QFETCH(QString, how);
    QFETCH(int, answer);
    QFETCH(int, pageAfter);

    TFormRecorder form;
    auto *layout = new QVBoxLayout(&form);
    auto *outside = new QLineEdit(&form);
    auto *pages = new TMyPageControl(&form);
    layout->addWidget(outside);
    layout->addWidget(pages);
    TPageAnswer *answers[3];
    for (int i = 0; i < 3; ++i) {
        auto *page = new QWidget;
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->addWidget(new QLineEdit(page));
        answers[i] = new TPageAnswer(page);
        pageLayout->addWidget(answers[i]);
        // The ampersand makes the digit a shortcut, so Alt+2 selects the second tab in the
        // "mnemonic" case.
        pages->addTab(page, QStringLiteral("Страница &%1").arg(i + 1));
    }
    // The first page gets the answer under test; the other two keep 0 and serve to show that pages
    // not being left are not asked.
    answers[0]->Answer = answer;
    form.resize(400, 300);
    QVERIFY(ShowAndActivate(&form));

    if (how == QStringLiteral("mouse"))
        QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(1).center());
    else if (how == QStringLiteral("ctrl+tab"))
        QTest::keyClick(pages->tabBar(), Qt::Key_Tab, Qt::ControlModifier);
    else if (how == QStringLiteral("ctrl+shift+tab"))
        QTest::keyClick(pages->tabBar(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    else if (how == QStringLiteral("ctrl+tab on the page"))
        QTest::keyClick(answers[0], Qt::Key_Tab, Qt::ControlModifier);
    else if (how == QStringLiteral("ctrl+tab elsewhere"))
        QTest::keyClick(outside, Qt::Key_Tab, Qt::ControlModifier);
    else if (how == QStringLiteral("arrow"))
        QTest::keyClick(pages->tabBar(), Qt::Key_Right);
    else if (how == QStringLiteral("mnemonic"))
        QTest::keyClick(outside, Qt::Key_2, Qt::AltModifier);
    else
        QCOMPARE(pages->SetActivePageIndex(1), pageAfter == 1);

    QCOMPARE(pages->currentIndex(), pageAfter);
    // One question per attempt, even when the key starts inside the page or outside the control
    // and passes through several widgets on its way.
    QCOMPARE(answers[0]->Asked, 1);
    QCOMPARE(answers[1]->Asked + answers[2]->Asked, 0);
}

// Two checks guard a page change: the OnChanging handler and then the page's own answer. A refusal
// by the first ends the matter before the page is asked.
void TestControls::pageOnChangingRefuses()
{
    TFormRecorder form;
    auto *pages = new TMyPageControl(&form);
    // Used directly as the page and not placed inside one, so the question has to reach the page
    // widget itself as well as its children.
    auto *answer = new TPageAnswer;
    pages->addTab(answer, QStringLiteral("Первая"));
    pages->addTab(new QWidget, QStringLiteral("Вторая"));
    bool allow = false;
    pages->OnChanging.Set(pages, [&allow](TMyPageControl *, bool &allowChange) { allowChange = allow; });
    form.show();

    QVERIFY(!pages->SelectNextPage(true));
    QCOMPARE(pages->currentIndex(), 0);
    QCOMPARE(answer->Asked, 0); // the form's own check comes first
    allow = true;
    QVERIFY(pages->SelectNextPage(true));
    QCOMPARE(pages->currentIndex(), 1);
    QCOMPARE(answer->Asked, 1); // a widget added as the page is asked too
}

void TestControls::pageKeys_data()
{
    // The page column is both the starting page and the expected one, since these keys send a
    // message or strokes but do not switch tabs. With two pages, page 1 is the last.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("page");
    QTest::addColumn<QList<int>>("messages");
    QTest::addColumn<QString>("strokes");

    const QString tab = QStringLiteral("d9 u9");
    // Shift (16) goes down first and comes up last, so that Tab (9) is pressed and released while
    // it is held.
    const QString shiftTab = QStringLiteral("d16 d9 u9 u16");
    QTest::newRow("Backspace asks for the previous level")
        << int(Qt::Key_Backspace) << 0 << 0 << QList<int>{WM_PREVLEVEL} << QString();
    QTest::newRow("Shift+Backspace does nothing special")
        << int(Qt::Key_Backspace) << int(Qt::ShiftModifier) << 0 << QList<int>{} << QString();
    QTest::newRow("Ctrl+Backspace does nothing special")
        << int(Qt::Key_Backspace) << int(Qt::ControlModifier) << 0 << QList<int>{} << QString();
    QTest::newRow("Enter on the last page asks for the next level")
        << int(Qt::Key_Return) << 0 << 1 << QList<int>{WM_NEXTLEVEL} << QString();
    QTest::newRow("keypad Enter on the last page")
        << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1 << QList<int>{WM_NEXTLEVEL} << QString();
    QTest::newRow("Enter on another page moves on as Tab") << int(Qt::Key_Return) << 0 << 0 << QList<int>{} << tab;
    QTest::newRow("Up moves back as Shift+Tab") << int(Qt::Key_Up) << 0 << 0 << QList<int>{} << shiftTab;
    QTest::newRow("Down moves on as Tab") << int(Qt::Key_Down) << 0 << 1 << QList<int>{} << tab;
    QTest::newRow("Shift+Down does nothing special")
        << int(Qt::Key_Down) << int(Qt::ShiftModifier) << 0 << QList<int>{} << QString();
}

// Presses one key on the tab bar and compares the program messages and the sent strokes with the
// row, so a key that should do one thing is also caught doing the other.
void TestControls::pageKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, page);
    QFETCH(QList<int>, messages);
    QFETCH(QString, strokes);

    // Declared before the form, so it is destroyed after it and the sink stays valid for the whole
    // life of the controls.
    TSendKeysRecorder sent;
    TFormRecorder form;
    auto *pages = new TMyPageControl(&form);
    pages->addTab(new QWidget, QStringLiteral("Общие"));
    pages->addTab(new QWidget, QStringLiteral("Размеры"));
    pages->setCurrentIndex(page);
    form.show();

    QTest::keyClick(pages->tabBar(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(form.Messages, messages);
    QCOMPARE(StrokeText(sent.Strokes), strokes);
    QCOMPARE(pages->currentIndex(), page);
}

// Attaches a yes-or-no function to a widget deep in the page: false holds the page, true frees it,
// and once the owner is destroyed the function no longer counts.
void TestControls::answerCanLeavePage()
{
    TFormRecorder form;
    auto *pages = new TMyPageControl(&form);
    auto *page = new QWidget;
    auto *editor = new QWidget(page);
    bool canLeave = false;
    // Held by a pointer so that the test can destroy the owner in the middle while the editor and
    // the page live on.
    auto owner = std::make_unique<QObject>();
    AnswerCanLeavePage(editor, owner.get(), [&canLeave] { return canLeave; });
    pages->addTab(page, QStringLiteral("Поля"));
    pages->addTab(new QWidget, QStringLiteral("Другая"));
    form.show();

    QVERIFY(!pages->SetActivePageIndex(1));
    canLeave = true;
    QVERIFY(pages->SetActivePageIndex(1));
    // With its owner gone nobody holds the page any more.
    QVERIFY(pages->SetActivePageIndex(0));
    // Set back to false first, so the change below can succeed only if the function is no longer
    // consulted.
    canLeave = false;
    owner.reset();
    QVERIFY(pages->SetActivePageIndex(1));
}

// ---- Panel splitter ----

void TestControls::splitEndDragSize_data()
{
    // For a vertical splitter the size is x limited to formWidth - panelWidth, less 1: 150 gives
    // 149, and 900 is cut to 400 - 4 = 396 and gives 395. A negative x gives 0, while exactly 0
    // gives -1. A horizontal one returns y as it is.
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("formWidth");
    QTest::addColumn<int>("panelWidth");
    QTest::addColumn<int>("size");

    QTest::newRow("vertical inside the form") << false << QPoint(150, 7) << 400 << 4 << 149;
    QTest::newRow("vertical beyond the right edge") << false << QPoint(900, 7) << 400 << 4 << 395;
    QTest::newRow("vertical exactly at the limit") << false << QPoint(396, 7) << 400 << 4 << 395;
    QTest::newRow("vertical left of the control") << false << QPoint(-30, 7) << 400 << 4 << 0;
    QTest::newRow("vertical at zero") << false << QPoint(0, 7) << 400 << 4 << -1;
    QTest::newRow("horizontal takes y unclamped") << true << QPoint(900, 1200) << 400 << 400 << 1200;
}

void TestControls::splitEndDragSize()
{
    QFETCH(bool, horizontal);
    QFETCH(QPoint, point);
    QFETCH(int, formWidth);
    QFETCH(int, panelWidth);
    QFETCH(int, size);
    QCOMPARE(PanelSplit::EndDragSize(horizontal, point, formWidth, panelWidth), size);
}

void TestControls::splitLineRect_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<QSize>("panel");
    QTest::addColumn<QRect>("line");

    // Drag x 10 plus 4 gives 14 and the width 200 shrinks by 9 to 191, so the line ends at 205,
    // five short of the panel's 210.
    QTest::newRow("horizontal: 4 in from the left, 5 short of the right")
        << true << QPoint(10, 50) << QSize(200, 4) << QRect(14, 50, 191, 4);
    // Drag y 30 plus 2 gives 32 and the height 300 shrinks by 5 to 295, so the line ends at 327,
    // three short of 330.
    QTest::newRow("vertical: 2 below the top, 3 above the bottom")
        << false << QPoint(120, 30) << QSize(5, 300) << QRect(120, 32, 5, 295);
}

void TestControls::splitLineRect()
{
    QFETCH(bool, horizontal);
    QFETCH(QPoint, drag);
    QFETCH(QSize, panel);
    QFETCH(QRect, line);
    QCOMPARE(PanelSplit::SplitLineRect(horizontal, drag, panel), line);
}

// Runs a whole drag with widgets: begin, move, end. The position may leave the form while
// dragging; the limit is applied when the drag ends and the control gets its new width.
void TestControls::splitDragBeyondRightEdge()
{
    QWidget form;
    form.resize(400, 300);
    auto *control = new QWidget(&form);
    control->setGeometry(0, 0, 100, 300);
    auto *panel = new QWidget(&form);
    panel->setGeometry(100, 0, 4, 300);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    PanelSplit::TSplitControl split(&form);
    split.BeginDrag(panel, control);
    QVERIFY(split.IsDragging());
    QVERIFY(!split.Horizontal());
    // The drag starts from the panel's top left corner, and the line follows the vertical rule: 2
    // below the top and 300 - 5 = 295 high.
    QCOMPARE(QPoint(split.DragX(), split.DragY()), QPoint(100, 0));
    QVERIFY(split.LineWidget()->isVisible());
    QCOMPARE(split.LineWidget()->geometry(), QRect(100, 2, 4, 295));

    split.DragTo(650, 40);
    // x is taken as given, although the form is 400 wide, and y stays 0 because a vertical
    // splitter moves sideways.
    QCOMPARE(QPoint(split.DragX(), split.DragY()), QPoint(650, 0));
    split.EndDrag();
    QVERIFY(!split.IsDragging());
    QVERIFY(!split.LineWidget()->isVisible());
    QCOMPARE(control->width(), 400 - 4 - 1);
}

// ---- Menu loop ----

void TestControls::menuLoopReachesActiveForm()
{
    QVERIFY(InstallAddPopupList());
    // A repeated call has to return the same object; a second one would send each message twice
    // and keep its own count of open menus.
    QCOMPARE(InstallAddPopupList(), InstallAddPopupList());
    TFormRecorder form;
    form.resize(200, 200);
    QVERIFY(ShowAndActivate(&form));

    QMenu menu;
    menu.addAction(QStringLiteral("Открыть"));
    QMenu *sub = menu.addMenu(QStringLiteral("Переоткрыть"));
    sub->addAction(QStringLiteral("1 база"));
    menu.popup(form.mapToGlobal(QPoint(10, 10)));
    QTRY_VERIFY(menu.isVisible());
    QCOMPARE(form.Messages, QList<int>{WM_ENTERMENULOOP});
    sub->popup(form.mapToGlobal(QPoint(60, 10)));
    QTRY_VERIFY(sub->isVisible());
    sub->hide();
    QCOMPARE(form.Messages, QList<int>{WM_ENTERMENULOOP}); // a submenu is part of the same loop
    menu.hide();
    QCOMPARE(form.Messages, (QList<int>{WM_ENTERMENULOOP, WM_EXITMENULOOP}));

    // A menu destroyed while open ends the loop too.
    auto *popup = new QMenu;
    popup->addAction(QStringLiteral("Копировать"));
    popup->popup(form.mapToGlobal(QPoint(10, 10)));
    QTRY_VERIFY(popup->isVisible());
    delete popup;
    QCOMPARE(form.Messages, (QList<int>{WM_ENTERMENULOOP, WM_EXITMENULOOP, WM_ENTERMENULOOP, WM_EXITMENULOOP}));
    // A count left above zero would make the next menu look like a submenu and its enter message
    // would not be sent.
    QCOMPARE(InstallAddPopupList()->OpenMenus(), 0);
}

// ---- Memo ----

namespace {

// A two-record table joined to a memo on the Note field, standing on the first record. Members are
// destroyed in reverse order, so the form and its memo go before the data source and the table
// they use.
struct TMemoFixture
{
    TMemTable Table;
    TDataSource Source;
    TFormRecorder Form;
    // Owned by Form as its child, so it is not deleted here.
    TMyDBMemo *Memo;
    TMemoFixture()
    {
        Table.AddField(std::make_unique<TIntegerField>(QStringLiteral("Id")));
        Table.AddField(std::make_unique<TMemoField>(QStringLiteral("Note")));
        Table.Open();
        const QStringList notes{QStringLiteral("Трещины в плите"), QStringLiteral("Без замечаний")};
        for (int i = 0; i < notes.size(); ++i) {
            Table.Append();
            Table.FieldByName(QStringLiteral("Id"))->SetAsInteger(i + 1);
            Table.FieldByName(QStringLiteral("Note"))->SetAsString(notes[i]);
            Table.Post();
        }
        // Appending leaves the table on the last record; the tests count on starting at the first
        // and reaching the second with Next.
        Table.First();
        Source.SetDataSet(&Table);
        Memo = new TMyDBMemo(&Form);
        Memo->SetDataSource(&Source);
        Memo->SetDataField(QStringLiteral("Note"));
        Form.show();
    }
    // Reads the field of the current record, so the answer changes with the table's position.
    QString Note() const { return Table.FieldByName(QStringLiteral("Note"))->AsString(); }
};

} // namespace

// Follows the text both ways: from the record into the memo when the record changes, and from the
// memo into the field on Post and on leaving, with Modified telling whether typing is still
// unwritten.
void TestControls::memoShowsAndWritesField()
{
    TMemoFixture f;
    QCOMPARE(f.Memo->toPlainText(), QStringLiteral("Трещины в плите"));
    f.Table.Next();
    QCOMPARE(f.Memo->toPlainText(), QStringLiteral("Без замечаний"));

    // Typing puts the record in edit; posting writes the text.
    f.Memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(f.Memo, QStringLiteral("!"));
    QCOMPARE(f.Table.State(), dsEdit);
    QVERIFY(f.Memo->Modified());
    QCOMPARE(f.Memo->toPlainText(), QStringLiteral("Без замечаний!"));
    f.Table.Post();
    QCOMPARE(f.Note(), QStringLiteral("Без замечаний!"));
    QVERIFY(!f.Memo->Modified());

    // Leaving the memo writes it too.
    QTest::keyClicks(f.Memo, QStringLiteral("?"));
    // Sent directly, so the test does not depend on the window system moving the focus.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(f.Memo, &out);
    QCOMPARE(f.Note(), QStringLiteral("Без замечаний!?"));

    // Esc with unwritten typing brings the field's text back.
    QTest::keyClicks(f.Memo, QStringLiteral("x"));
    QTest::keyClick(f.Memo, Qt::Key_Escape);
    // The question mark survives because leaving the memo had already put it in the field; Esc
    // drops just the x typed after that.
    QCOMPARE(f.Memo->toPlainText(), QStringLiteral("Без замечаний!?"));
    QVERIFY(!f.Memo->Modified());
}

void TestControls::memoReadOnly_data()
{
    // The setup column names what the test changes in the fixture; an empty one leaves it as
    // built.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("readOnly");

    QTest::newRow("writable field") << QString() << false;
    QTest::newRow("read-only field") << QStringLiteral("field") << true;
    QTest::newRow("read-only memo") << QStringLiteral("memo") << true;
    QTest::newRow("no automatic edit in browse state") << QStringLiteral("noAutoEdit") << true;
    QTest::newRow("no automatic edit while editing") << QStringLiteral("noAutoEditEditing") << false;
    QTest::newRow("missing field") << QStringLiteral("missing") << true;
    QTest::newRow("closed dataset") << QStringLiteral("closed") << true;
}

// Applies one obstacle to writing and checks the memo's read-only state. The last two rows show
// that a memo with no usable field cannot be typed into either.
void TestControls::memoReadOnly()
{
    QFETCH(QString, setup);
    QFETCH(bool, readOnly);

    TMemoFixture f;
    if (setup == QStringLiteral("field")) {
        f.Table.FieldByName(QStringLiteral("Note"))->SetReadOnly(true);
        f.Table.Refresh();
    } else if (setup == QStringLiteral("memo")) {
        f.Memo->SetReadOnly(true);
    } else if (setup.startsWith(QStringLiteral("noAutoEdit"))) {
        f.Source.AutoEdit = false;
        f.Table.Next();
        if (setup.endsWith(QStringLiteral("Editing")))
            f.Table.Edit();
    } else if (setup == QStringLiteral("missing")) {
        f.Memo->SetDataField(QStringLiteral("Nothing"));
    } else if (setup == QStringLiteral("closed")) {
        f.Table.Close();
        QCOMPARE(f.Memo->toPlainText(), QString());
    }
    QCOMPARE(f.Memo->isReadOnly(), readOnly);
}

// The memo has to deal with the request itself: its own menu opens and the event does not travel
// up to the form, whose count stays 0.
void TestControls::memoOwnContextMenu()
{
    TMemoFixture f;
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), f.Memo->viewport()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(f.Memo->viewport(), &event);
    QCOMPARE(f.Form.ContextMenus, 0);
    QVERIFY(f.Memo->LastContextMenu());
    QTRY_VERIFY(f.Memo->LastContextMenu()->isVisible());
    f.Memo->LastContextMenu()->close();
    // The menu goes away after it closes and the pointer turns null with it, possibly some event
    // loop turns later, hence the wait.
    QTRY_VERIFY(!f.Memo->LastContextMenu());
}

// ---- Check box and radio button ----

void TestControls::button95Layout_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("alignmentBtn");
    QTest::addColumn<int>("vertical");
    QTest::addColumn<bool>("wordWrap");
    QTest::addColumn<bool>("likePushButton");
    QTest::addColumn<QRect>("indicator");
    QTest::addColumn<QRect>("text");
    QTest::addColumn<int>("flags");

    using namespace Button95;
    // The text flags shared by the single-line rows; a word-wrapped row replaces TextSingleLine
    // with TextWordWrap.
    const int single = Qt::TextShowMnemonic | Qt::TextSingleLine;
    // The test uses a 100 by 20 area, a 13 by 13 indicator and a gap of 4. The text starts at 13 +
    // 4 = 17 and is 100 - 17 = 83 wide, and the centred indicator lies at (20 - 13) / 2 = 3.
    QTest::newRow("defaults: button left, text left, centred")
        << int(taLeftJustify) << int(taLeftJustify) << int(vaCenter) << false << false << QRect(0, 3, 13, 13)
        << QRect(17, 0, 83, 20) << int(Qt::AlignLeft | Qt::AlignVCenter | single);
    // With the indicator on the right it starts at 100 - 13 = 87 and the text at 0; the width
    // stays 83 because the gap is kept.
    QTest::newRow("button on the right") << int(taLeftJustify) << int(taRightJustify) << int(vaCenter) << false << false
                                         << QRect(87, 3, 13, 13) << QRect(0, 0, 83, 20)
                                         << int(Qt::AlignLeft | Qt::AlignVCenter | single);
    QTest::newRow("top") << int(taRightJustify) << int(taLeftJustify) << int(vaTop) << false << false
                         << QRect(0, 0, 13, 13) << QRect(17, 0, 83, 20) << int(Qt::AlignRight | Qt::AlignTop | single);
    // Bottom alignment puts the indicator at 20 - 13 = 7.
    QTest::newRow("bottom, centred multi-line text")
        << int(taCenter) << int(taLeftJustify) << int(vaBottom) << true << false << QRect(0, 7, 13, 13)
        << QRect(17, 0, 83, 20) << int(Qt::AlignHCenter | Qt::AlignBottom | Qt::TextShowMnemonic | Qt::TextWordWrap);
    QTest::newRow("push-button look: no indicator, the text takes all")
        << int(taCenter) << int(taRightJustify) << int(vaCenter) << false << true << QRect() << QRect(0, 0, 100, 20)
        << int(Qt::AlignHCenter | Qt::AlignVCenter | single);
}

void TestControls::button95Layout()
{
    QFETCH(int, alignment);
    QFETCH(int, alignmentBtn);
    QFETCH(int, vertical);
    QFETCH(bool, wordWrap);
    QFETCH(bool, likePushButton);
    QFETCH(QRect, indicator);
    QFETCH(QRect, text);
    QFETCH(int, flags);

    const Button95::TLayout layout = Button95::Layout(
        QRect(0, 0, 100, 20), QSize(13, 13), 4, Button95::TAlignment(alignment), Button95::TAlignment(alignmentBtn),
        Button95::TVerticalAlignment(vertical), wordWrap, likePushButton);
    QCOMPARE(layout.Indicator, indicator);
    QCOMPARE(layout.Text, text);
    QCOMPARE(layout.TextFlags, flags);
}

// Runs the same checks on the check box and the radio button through their common base, setting
// the properties by name as a form loader would.
void TestControls::button95Properties()
{
    TCheckBox95 check(QStringLiteral("Учитывать износ"));
    TRadioButton95 radio(QStringLiteral("По дорогам"));
    for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{&check, &radio}) {
        // setProperty returns false for a name the class has not declared, so these lines also
        // prove that the properties exist in both classes.
        QVERIFY(button->setProperty("AlignmentBtn", QVariant::fromValue(Button95::taRightJustify)));
        QVERIFY(button->setProperty("VerticalAlignment", QVariant::fromValue(Button95::vaTop)));
        QVERIFY(button->setProperty("Alignment", QVariant::fromValue(Button95::taCenter)));
        QVERIFY(button->setProperty("WordWrap", true));
        QVERIFY(button->setProperty("LikePushButton", false));
        QCOMPARE(button->property("AlignmentBtn").value<Button95::TAlignment>(), Button95::taRightJustify);
        QCOMPARE(button->property("VerticalAlignment").value<Button95::TVerticalAlignment>(), Button95::vaTop);
        QVERIFY(button->hasHeightForWidth());
        button->resize(160, 30);
        button->show();
        QVERIFY(QTest::qWaitForWindowExposed(button));
        // The whole client area takes the click, also far from the button.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(2, 28));
        QVERIFY(button->isChecked());
        button->grab();
    }
    QCOMPARE(check.AlignmentBtn(), Button95::taRightJustify);
    QCOMPARE(radio.Alignment(), Button95::taCenter);
}

// ---- Help controls ----

void TestControls::toolButtonHelp_data()
{
    // One click either shows help or works the button, never both; Tag 0 means there is no help
    // topic, yet the click is still used up by the help mode.
    QTest::addColumn<bool>("helpMode");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QList<int>>("help");
    QTest::addColumn<int>("clicks");

    QTest::newRow("context help shows the Tag") << true << 612 << QList<int>{612} << 0;
    QTest::newRow("context help with Tag 0 shows nothing") << true << 0 << QList<int>{} << 0;
    QTest::newRow("outside the mode the button works") << false << 612 << QList<int>{} << 1;
}

void TestControls::toolButtonHelp()
{
    QFETCH(bool, helpMode);
    QFETCH(int, tag);
    QFETCH(QList<int>, help);
    QFETCH(int, clicks);

    QList<int> shown;
    SetHelpHandler([&shown](THelpKind kind, int context) {
        if (kind == THelpKind::Popup)
            shown << context;
    });
    // Runs on an early return after a failed check too. It is declared after the list the handler
    // writes to, so the handler is removed before that list is destroyed.
    const auto restore = qScopeGuard([] {
        SetHelpHandler({});
        SetApplicationHint(QString());
        if (QWhatsThis::inWhatsThisMode())
            QWhatsThis::leaveWhatsThisMode();
    });
    TToolButtonHelp button;
    button.setText(QStringLiteral("Справка"));
    button.setProperty("Tag", tag);
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    if (helpMode) {
        StartContextHelpMode(&button);
        QCOMPARE(ApplicationHint(), ContextHelpPrompt());
    }

    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(shown, help);
    QCOMPARE(clicked.count(), clicks);
    // One click ends the help mode, also when the Tag is 0 and nothing was shown.
    QVERIFY(!QWhatsThis::inWhatsThisMode());
}

// A new panel carries the special "under mouse" context, read here as 2000000000; setting the
// property replaces it.
void TestControls::panelHelpContext()
{
    TPanelHelp panel;
    QCOMPARE(panel.HelpContext(), HelpContextUnderMouse);
    QCOMPARE(GetHelpContextOf(&panel), 2000000000);
    panel.setProperty("HelpContext", 820);
    QCOMPARE(GetHelpContextOf(&panel), 820);
}

// ---- Images and folder choice ----

void TestControls::moduleImages()
{
    TModuleImages *images = ModuleImages();
    QCOMPARE(ModuleImages(), images);
    QCOMPARE(images->ImageList1->Width(), 24);
    QCOMPARE(images->ImageList1->Height(), 24);
    QVERIFY(images->ImageList1->Count() >= 50);
    const QList<TImageList *> small{images->ImageListAnyObj, images->ImageListAnyObjDisabled,
                                    images->ImageListBackForwardHot, images->ImageListBackForward,
                                    images->ImageListBackForwardDisabled};
    for (const TImageList *list : small) {
        QCOMPARE(QSize(list->Width(), list->Height()), QSize(20, 20));
        QCOMPARE(list->Count(), int(aiActionImageCount));
    }
    for (const TImageList *list : QList<TImageList *>{images->ImageList1, images->ImageListAnyObj}) {
        QList<QImage> pictures;
        for (int i = 0; i < list->Count(); ++i) {
            const QImage picture = list->Image(i).toImage();
            QCOMPARE(picture.size(), QSize(list->Width(), list->Height()));
            // Compares with the earlier pictures only, which covers each pair once; the message
            // names the list and both indexes.
            for (int j = 0; j < pictures.size(); ++j)
                QVERIFY2(pictures[j] != picture,
                         qPrintable(QStringLiteral("%1: %2 = %3").arg(list->objectName()).arg(j).arg(i)));
            pictures << picture;
        }
    }
    // The disabled and hot lists must differ from their normal ones, or a button would look the
    // same in each state.
    QVERIFY(images->ImageListAnyObj->Image(aiPrint).toImage()
            != images->ImageListAnyObjDisabled->Image(aiPrint).toImage());
    QVERIFY(images->ImageListBackForward->Image(aiPrevLevel).toImage()
            != images->ImageListBackForwardHot->Image(aiPrevLevel).toImage());
}

// Replaces the folder dialog with a function to check what passes through: the title goes in, and
// the path serves as both the starting folder and the result.
void TestControls::browseForFolderSeam()
{
    QString askedTitle;
    SetFolderChooser([&askedTitle](const QString &title, QString &path) {
        askedTitle = title;
        // Plays the user cancelling; the path has to come back unchanged and the call has to
        // return false.
        if (path.isEmpty())
            return false;
        path += QStringLiteral("/Отчеты");
        return true;
    });
    const auto restore = qScopeGuard([] { SetFolderChooser({}); });

    QString path;
    QVERIFY(!BrowseForFolder(QStringLiteral("Папка отчетов"), path));
    QCOMPARE(path, QString());
    QCOMPARE(askedTitle, QStringLiteral("Папка отчетов"));
    path = QStringLiteral("/data");
    QVERIFY(BrowseForFolder(QStringLiteral("Папка отчетов"), path));
    QCOMPARE(path, QStringLiteral("/data/Отчеты"));
}

// Drives the real folder dialog without a user: the modal runner gets the dialog in place of a
// blocking run, chooses a folder or rejects, and returns the dialog's result.
void TestControls::browseForFolderDialog()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QVERIFY(QDir(temp.path()).mkdir(QStringLiteral("reports")));
    const QString chosen = temp.path() + QStringLiteral("/reports");
    bool accept = true;
    QString title;
    SetModalRunner([&](QDialog *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        if (!files)
            return int(mrCancel);
        title = files->windowTitle();
        if (!accept) {
            dialog->reject();
            return files->result();
        }
        files->setDirectory(temp.path());
        files->selectFile(chosen);
        dialog->accept(); // through QDialog: QFileDialog keeps accept() protected
        return files->result();
    });
    const auto restore = qScopeGuard([] { SetModalRunner({}); });

    QString path = temp.path();
    QVERIFY(BrowseForFolder(QStringLiteral("Рабочая база данных"), path));
    QCOMPARE(title, QStringLiteral("Рабочая база данных"));
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link and the dialog may spell it differently.
    QCOMPARE(QDir(path).canonicalPath(), QDir(chosen).canonicalPath());

    // The runner captured this flag by reference, so changing it here turns the next call into a
    // cancelled one.
    accept = false;
    path = temp.path();
    QVERIFY(!BrowseForFolder(QStringLiteral("Рабочая база данных"), path));
    QCOMPARE(path, temp.path());
}

// Creates the application object and runs the slots. The moc output is included below because a
// class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestControls)
#include "test_controls.moc"
