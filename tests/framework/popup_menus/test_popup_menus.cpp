/*
 * Tests the menus that TModuleNavMenu builds: a one-item help popup for the control under a point,
 * and an edit popup whose items are enabled according to the state of a text memo. The
 * table-driven tests call the module directly and compare names, captions and enabled items, while
 * the last two send right clicks to real dialogs and look up the menu that appears. Two pieces of
 * global state are shared by the tests, the control help handler and the clipboard, and both are
 * reset after every test and every data row.
 */
#include "framework/controls/my_list_box.h"
#include "framework/dialogs/form_field_help.h"
#include "framework/dialogs/form_set_field_value.h"
#include "framework/forms/popup_menus.h"
#include "framework/routines/utils.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// The parent owns the child, and the geometry is relative to that parent, so nested offsets add
// up: "empty" at (10, 10) inside "panel" at (100, 0) starts at (110, 10) of the window.
QWidget *AddChild(QWidget *parent, const char *name, QRect geometry)
{
    auto *child = new QWidget(parent);
    child->setObjectName(QLatin1String(name));
    child->setGeometry(geometry);
    return child;
}

// A window of controls with and without help:
//   group (300) holds plain (0), covered in part by a bevel (999);
//   panel (2000000000) holds empty (0); labelled (120); tool (a tool button with Tag 7).
struct THelpWindowFixture
{
    // Held by value, so the whole control tree is deleted with the fixture.
    QWidget Top;
    THelpWindowFixture()
    {
        Top.setObjectName(QStringLiteral("top"));
        Top.resize(400, 100);
        QWidget *group = AddChild(&Top, "group", {0, 0, 100, 100});
        group->setProperty("HelpContext", 300);
        AddChild(group, "plain", {10, 10, 80, 80});
        auto *bevel = new QFrame(group);
        bevel->setObjectName(QStringLiteral("bevel"));
        // Spans 50 to 89 both ways inside the group and is created after "plain", so it is stacked
        // above it. The point (70, 70) therefore hits both controls, with the bevel on top.
        bevel->setGeometry(50, 50, 40, 40);
        bevel->setProperty("Bevel", true);
        bevel->setProperty("HelpContext", 999);
        QWidget *panel = AddChild(&Top, "panel", {100, 0, 100, 100});
        panel->setProperty("HelpContext", 2000000000);
        AddChild(panel, "empty", {10, 10, 80, 80});
        QWidget *labelled = AddChild(&Top, "labelled", {200, 0, 100, 100});
        labelled->setProperty("HelpContext", 120);
        auto *tool = new QToolButton(&Top);
        tool->setObjectName(QStringLiteral("tool"));
        tool->setGeometry(300, 0, 100, 100);
        tool->setProperty("Tag", 7);
        // Shown last, because children added to a window that is already visible stay hidden until
        // they are shown themselves.
        Top.show();
    }
};

// Returns object names in menu order, so expected lists must follow that order too. Separators are
// skipped explicitly because they are actions as well and can be enabled.
QStringList EnabledItems(const QMenu *menu)
{
    QStringList names;
    for (const QAction *item : menu->actions())
        if (!item->isSeparator() && item->isEnabled())
            names << item->objectName();
    return names;
}

// The position is in the widget's own coordinates. sendEvent delivers synchronously, so the
// handler has finished when this returns and the caller can look for the menu at once. For
// scrolling widgets pass the viewport, which is where a real click arrives.
void RightClick(QWidget *widget, QPoint pos)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestPopupMenus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        // Handlers installed by the tests capture a local list by reference, so none may stay
        // installed once its test function has returned.
        SetControlHelpHandler({});
        QApplication::clipboard()->clear();
    }

    // Points are in window coordinates, where four columns of 100 pixels fill the 400 by 100
    // window. An empty control name means that no popup is expected.
    void whatThisFindsTheControlWithHelp_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QString>("control");
        QTest::newRow("its own context") << QPoint(250, 50) << QStringLiteral("labelled");
        QTest::newRow("a parent's context") << QPoint(20, 20) << QStringLiteral("group");
        // The bevel has a context of its own, 999, yet the expected answer is the group with 300.
        QTest::newRow("a bevel is looked through") << QPoint(70, 70) << QStringLiteral("group");
        QTest::newRow("the Tag of a control without a context") << QPoint(350, 50) << QStringLiteral("tool");
        // The point lies in "empty" (0), whose parent "panel" has 2000000000. Neither value counts
        // as help, so the search ends with nothing.
        QTest::newRow("only 0 and 2000000000 up the parents: no popup") << QPoint(150, 50) << QString();
        QTest::newRow("outside the component: no popup") << QPoint(450, 50) << QString();
    }
    void whatThisFindsTheControlWithHelp()
    {
        QFETCH(QPoint, point);
        QFETCH(QString, control);
        THelpWindowFixture fixture;
        TModuleNavMenu module;
        // The caller owns the returned menu. Declared after the fixture, it is deleted before the
        // window.
        std::unique_ptr<QMenu> menu(module.PopupWhatThis(&fixture.Top, fixture.Top.mapToGlobal(point)));
        if (control.isEmpty()) {
            QVERIFY(!menu);
            // With no popup, the remembered control must be null as well.
            QCOMPARE(module.WhatThisControl(), nullptr);
            return;
        }
        QVERIFY(menu);
        QCOMPARE(menu->objectName(), QStringLiteral("PopupWhatThis"));
        QCOMPARE(menu->actions().size(), 1);
        QAction *item = menu->actions().constFirst();
        QCOMPARE(item->objectName(), QStringLiteral("ItemWhatThis"));
        QCOMPARE(item->text(), QStringLiteral("&Что это такое?"));
        QCOMPARE(item->statusTip(), QStringLiteral("Получение справки об элементе экрана"));
        QVERIFY(module.WhatThisControl());
        QCOMPARE(module.WhatThisControl()->objectName(), control);
    }

    void whatThisItemShowsTheRememberedControl()
    {
        THelpWindowFixture fixture;
        TModuleNavMenu module;
        QList<QPair<int, QWidget *>> shown;
        SetControlHelpHandler([&shown](int context, QWidget *control) { shown.append({context, control}); });
        std::unique_ptr<QMenu> menu(module.PopupWhatThis(&fixture.Top, fixture.Top.mapToGlobal(QPoint(250, 50))));
        QVERIFY(menu);
        // The pointer moves on before the click: the control stays the one found.
        QCursor::setPos(fixture.Top.mapToGlobal(QPoint(20, 20)));
        // Had the item looked under the pointer again, it would have found the group with 300 and
        // not 120.
        menu->actions().constFirst()->trigger();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.constFirst().first, 120);
        QCOMPARE(shown.constFirst().second->objectName(), QStringLiteral("labelled"));
    }

    void richEditItemsFollowTheMemo_data()
    {
        QTest::addColumn<bool>("memo");
        QTest::addColumn<QString>("text");
        // A selectFrom of -1 leaves the memo without a selection. Otherwise the two values are
        // cursor positions between characters: 0 and 2 in "abc" select "ab".
        QTest::addColumn<int>("selectFrom");
        QTest::addColumn<int>("selectTo");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("undone");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("enabled");
        const QString none;
        QTest::newRow("empty memo: nothing") << true << none << -1 << -1 << none << false << none << QStringList();
        QTest::newRow("empty memo, text on the clipboard: paste only")
            << true << none << -1 << -1 << none << false << QStringLiteral("x")
            << QStringList{QStringLiteral("RichItemEditPaste")};
        // Undo stays disabled although the memo has text, because setPlainText clears the undo
        // history.
        QTest::newRow("text, no selection: select all") << true << QStringLiteral("abc") << -1 << -1 << none << false
                                                        << none << QStringList{QStringLiteral("RichItemEditSelectAll")};
        QTest::newRow("part selected") << true << QStringLiteral("abc") << 0 << 2 << none << false << none
                                       << QStringList{QStringLiteral("RichItemEditCut"),
                                                      QStringLiteral("RichItemEditCopy"),
                                                      QStringLiteral("RichItemEditDel"),
                                                      QStringLiteral("RichItemEditSelectAll")};
        QTest::newRow("all selected: no select all")
            << true << QStringLiteral("abc") << 0 << 3 << none << false << none
            << QStringList{QStringLiteral("RichItemEditCut"), QStringLiteral("RichItemEditCopy"),
                           QStringLiteral("RichItemEditDel")};
        QTest::newRow("typing can be undone")
            << true << none << -1 << -1 << QStringLiteral("ab") << false << none
            << QStringList{QStringLiteral("RichItemEditUndo"), QStringLiteral("RichItemEditSelectAll")};
        // Undoing the insertion empties the memo again, so there is nothing to select and only
        // redo is left.
        QTest::newRow("undone typing can be redone") << true << none << -1 << -1 << QStringLiteral("ab") << true << none
                                                     << QStringList{QStringLiteral("RichItemEditRedo")};
        QTest::newRow("not a memo: nothing, clipboard or not")
            << false << QStringLiteral("abc") << -1 << -1 << none << false << QStringLiteral("x") << QStringList();
    }
    void richEditItemsFollowTheMemo()
    {
        QFETCH(bool, memo);
        QFETCH(QString, text);
        QFETCH(int, selectFrom);
        QFETCH(int, selectTo);
        QFETCH(QString, typed);
        QFETCH(bool, undone);
        QFETCH(QString, clipboard);
        QFETCH(QStringList, enabled);
        // Must come before the popup is built, since the enabled items are read from it without
        // opening it again.
        QApplication::clipboard()->setText(clipboard);
        std::unique_ptr<QWidget> component;
        if (memo) {
            auto *edit = new QTextEdit;
            component.reset(edit);
            edit->setPlainText(text);
            // textCursor() returns a copy, but editing through it changes the memo's document and
            // adds an undo step, unlike setPlainText.
            if (!typed.isEmpty())
                edit->textCursor().insertText(typed);
            if (undone)
                edit->undo();
            if (selectFrom >= 0) {
                QTextCursor cursor = edit->textCursor();
                cursor.setPosition(selectFrom);
                cursor.setPosition(selectTo, QTextCursor::KeepAnchor);
                // The selection was made on a copy of the cursor and reaches the memo only when
                // set back.
                edit->setTextCursor(cursor);
            }
        } else {
            component = std::make_unique<QLineEdit>(text);
        }
        TModuleNavMenu module;
        QMenu *menu = module.PopupRichEdit(component.get());
        // The menu is a child of the component and is deleted with it, hence the raw pointer here.
        QCOMPARE(menu->parent(), component.get());
        QStringList captions;
        for (const QAction *item : menu->actions())
            captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
        // The captions are the same in every row, even for a line edit; only the enabled state
        // differs.
        QCOMPARE(captions,
                 (QStringList{QStringLiteral("&Отменить"), QStringLiteral("Вернут&ь"), QStringLiteral("-"),
                              QStringLiteral("&Вырезать"), QStringLiteral("&Копировать"), QStringLiteral("Вст&авить"),
                              QStringLiteral("&Удалить"), QStringLiteral("-"), QStringLiteral("Выделить в&се")}));
        QCOMPARE(EnabledItems(menu), enabled);
    }

    void richEditItemsActOnTheMemo()
    {
        QTextEdit memo;
        memo.setPlainText(QStringLiteral("abcdef"));
        QTextCursor cursor = memo.textCursor();
        // Positions 1 to 3 of "abcdef" select "bc".
        cursor.setPosition(1);
        cursor.setPosition(3, QTextCursor::KeepAnchor);
        memo.setTextCursor(cursor);
        TModuleNavMenu module;
        QMenu *menu = module.PopupRichEdit(&memo);
        // Each use opens the popup anew, which brings its items up to date.
        const auto item = [menu, &memo](const char *name) {
            TModuleNavMenu::PopupRichEditPopup(menu, &memo);
            return menu->findChild<QAction *>(QLatin1String(name));
        };

        item("RichItemEditCopy")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("bc"));
        item("RichItemEditDel")->trigger();
        QCOMPARE(memo.toPlainText(), QStringLiteral("adef"));
        // Deleting left the cursor at position 1 and "bc" on the clipboard, so pasting restores
        // the original text.
        item("RichItemEditPaste")->trigger();
        QCOMPARE(memo.toPlainText(), QStringLiteral("abcdef"));
        item("RichItemEditUndo")->trigger();
        QCOMPARE(memo.toPlainText(), QStringLiteral("adef"));
        item("RichItemEditRedo")->trigger();
        QCOMPARE(memo.toPlainText(), QStringLiteral("abcdef"));
        item("RichItemEditSelectAll")->trigger();
        QCOMPARE(memo.textCursor().selectedText(), QStringLiteral("abcdef"));
        item("RichItemEditCut")->trigger();
        QCOMPARE(memo.toPlainText(), QString());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("abcdef"));

        // A read-only memo keeps its text.
        memo.setPlainText(QStringLiteral("fixed"));
        // With everything selected and "abcdef" still on the clipboard from the cut, each of the
        // three items would alter the text if it took effect.
        memo.selectAll();
        memo.setReadOnly(true);
        item("RichItemEditDel")->trigger();
        item("RichItemEditCut")->trigger();
        item("RichItemEditPaste")->trigger();
        QCOMPARE(memo.toPlainText(), QStringLiteral("fixed"));
    }

    void pickerRightClickOffersWhatThis()
    {
        QList<QPair<int, QWidget *>> shown;
        SetControlHelpHandler([&shown](int context, QWidget *control) { shown.append({context, control}); });
        TFormSetFieldValue form;
        form.show();

        // The list box is the counterexample: a right click on it must leave the form without a
        // help popup.
        RightClick(form.ListBox->viewport(), QPoint(5, 5));
        QVERIFY(!form.findChild<QMenu *>(QStringLiteral("PopupWhatThis")));

        RightClick(form.BtnCancel, QPoint(5, 5));
        // A QPointer turns null when its object is deleted, which the last check relies on.
        QPointer<QMenu> menu = form.findChild<QMenu *>(QStringLiteral("PopupWhatThis"));
        QVERIFY(menu);
        // The menu is open although the right click has already returned, so it must be shown
        // without blocking.
        QVERIFY(menu->isVisible());
        menu->actions().constFirst()->trigger();
        QCOMPARE(shown, (QList<QPair<int, QWidget *>>{{10007, form.BtnCancel}}));
        menu->close();
        // Closing the menu only schedules its deletion. The test does not return to the event
        // loop, so the deferred delete has to be delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!menu);
    }

    void fieldHelpMemoRightClickOffersEditItems()
    {
        TFormFieldHelp dialog;
        dialog.show();
        dialog.DBMemoHelp->setPlainText(QStringLiteral("Пояснение к полю"));
        RightClick(dialog.DBMemoHelp->viewport(), QPoint(5, 5));
        QMenu *menu = dialog.DBMemoHelp->findChild<QMenu *>(QStringLiteral("PopupRichEdit"));
        QVERIFY(menu);
        QVERIFY(menu->isVisible());
        // Paste is expected to be off, which depends on an empty clipboard, as cleanup() leaves it
        // after the earlier tests.
        QCOMPARE(EnabledItems(menu), QStringList{QStringLiteral("RichItemEditSelectAll")});
        menu->close();
    }
};

// Creates the QApplication that widgets and the clipboard need, then runs the private slots. The
// moc include after it is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestPopupMenus)
#include "test_popup_menus.moc"
