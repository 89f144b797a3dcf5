/*
 * Tests the menu helpers on live QMenu objects, with no window shown. Short text entries are
 * turned into real actions, a helper is called, and the resulting texts, hints, action identities
 * and lifetimes are compared. Lending is the thread through the tests: a popup's actions are put
 * into a second menu as the same QAction objects, so clearing that menu must free its own items
 * but leave the lent ones to the popup. The last three tests cover numbered items: their
 * properties, who frees them, and what happens when their handler throws.
 */
#include "framework/forms/menu_utils.h"
#include "platform/base/exceptions.h"
#include "platform/ui/image_list.h"
#include "platform/ui/slot_guard.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// One action per entry: "-" is a separator, "name@1000" gives the Tag,
// "name#hint" the hint.
QAction *AddAction(QMenu &menu, const QString &entry)
{
    // The hint is cut off before the Tag is looked for, so an "@" inside a hint stays part of it.
    // "-#Правка моста" becomes the text "-" with the hint "Правка моста", and an entry without "@"
    // gets Tag 0.
    QString text = entry;
    QString hint;
    int tag = 0;
    if (text.contains(u'#')) {
        hint = text.section(u'#', 1);
        text = text.section(u'#', 0, 0);
    }
    if (text.contains(u'@')) {
        tag = text.section(u'@', 1).toInt();
        text = text.section(u'@', 0, 0);
    }
    // A separator is a QAction too, so it can carry a hint and a Tag like a named item.
    QAction *action = text == QStringLiteral("-") ? menu.addSeparator() : menu.addAction(text);
    action->setStatusTip(hint);
    action->setProperty("Tag", tag);
    return action;
}

void Fill(QMenu &menu, const QStringList &entries)
{
    for (const QString &entry : entries)
        AddAction(menu, entry);
}

QStringList Texts(const QMenu &menu)
{
    QStringList texts;
    // Separators have no text of their own here, so they are written as "-" to match the form of
    // the entries.
    for (const QAction *action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

} // namespace

class TestMenuUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copyPopupItems_data()
    {
        QTest::addColumn<QStringList>("popup");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("hint");
        const QStringList own{QStringLiteral("Own1"), QStringLiteral("Own2")};
        // The border lies between 999 and 1000: "Hidden@1000" and "C@2000" stay behind while
        // "B@999" is lent. The separator after B is lent although nothing of the popup follows it.
        // Two separators have hints, and the first one's goes to the menu.
        QTest::newRow("popup-only items stay behind, order and separators kept")
            << QStringList{QStringLiteral("A"),     QStringLiteral("Hidden@1000"), QStringLiteral("-#Правка моста"),
                           QStringLiteral("B@999"), QStringLiteral("-#Другое"),    QStringLiteral("C@2000")}
            << 0
            << QStringList{QStringLiteral("A"), QStringLiteral("-"), QStringLiteral("B"), QStringLiteral("-")} + own
            << QStringLiteral("Правка моста");
        // Index 1 counts in the target, so the lent block lands between Own1 and Own2 in its own
        // order.
        QTest::newRow("inserted at the index")
            << QStringList{QStringLiteral("A"), QStringLiteral("B")} << 1
            << QStringList{QStringLiteral("Own1"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Own2")}
            << QString();
        // An empty hint does not count as found, so the search goes on to the second separator.
        QTest::newRow("a separator without a hint leaves it to the next")
            << QStringList{QStringLiteral("-"), QStringLiteral("A"), QStringLiteral("-#Второй")} << 0
            << QStringList{QStringLiteral("-"), QStringLiteral("A"), QStringLiteral("-")} + own
            << QStringLiteral("Второй");
        // The target has two items, so index 9 names no place to insert before and the popup's
        // item goes last.
        QTest::newRow("an index past the end appends")
            << QStringList{QStringLiteral("A")} << 9 << own + QStringList{QStringLiteral("A")} << QString();
    }
    void copyPopupItems()
    {
        QFETCH(QStringList, popup);
        QFETCH(int, index);
        QFETCH(QStringList, expected);
        QFETCH(QString, hint);
        QMenu source;
        Fill(source, popup);
        QMenu target;
        Fill(target, {QStringLiteral("Own1"), QStringLiteral("Own2")});
        // The old hint must give way in each case, even when no separator has a hint: the rows
        // with an empty expected hint would fail if it survived.
        target.menuAction()->setStatusTip(QStringLiteral("старая подсказка"));

        CopyPopupItems(&source, &target, index);

        QCOMPARE(Texts(target), expected);
        QCOMPARE(target.menuAction()->statusTip(), hint);
        // The popup keeps all its items, and the lent ones are the same actions.
        QCOMPARE(source.actions().size(), popup.size());
        // Whatever does not begin with "Own" came from the popup. That includes the lent
        // separators, whose text is empty.
        for (QAction *action : target.actions()) {
            if (!action->text().startsWith(QStringLiteral("Own")))
                QVERIFY(source.actions().contains(action));
        }
    }

    void copyPopupItemsSharesStateAndSubmenus()
    {
        QMenu source;
        QAction *edit = AddAction(source, QStringLiteral("Правка#Изменить мост"));
        QMenu verbs(QStringLiteral("Объект"));
        verbs.addAction(QStringLiteral("Открыть"));
        source.addMenu(&verbs);
        QMenu target;
        CopyPopupItems(&source, &target, 0);
        QCOMPARE(target.actions().size(), 2);
        QCOMPARE(target.actions().at(1)->menu(), &verbs);

        // The change is made after the copy and must still show in the target, which a duplicated
        // action would not do.
        edit->setEnabled(false);
        QVERIFY(!target.actions().at(0)->isEnabled());
        QCOMPARE(target.actions().at(0)->statusTip(), QStringLiteral("Изменить мост"));
    }

    void copyPopupItemsWithoutMenus()
    {
        QMenu menu;
        Fill(menu, {QStringLiteral("A")});
        // With either menu null the call must change nothing, so the hint set here has to outlive
        // both calls.
        menu.menuAction()->setStatusTip(QStringLiteral("подсказка"));
        CopyPopupItems(nullptr, &menu, 0);
        CopyPopupItems(&menu, nullptr, 0);
        QCOMPARE(Texts(menu), QStringList{QStringLiteral("A")});
        QCOMPARE(menu.menuAction()->statusTip(), QStringLiteral("подсказка"));
    }

    void clearMenuItems_data()
    {
        QTest::addColumn<int>("keep");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("disabled");
        // The count to keep is taken from the end. Of A, "-", Fixed1 and Fixed2, keep 2 removes
        // the first two, which are the lent ones.
        QTest::newRow("keeps the fixed items at the bottom")
            << 2 << QStringList{QStringLiteral("Fixed1"), QStringLiteral("Fixed2")} << false;
        QTest::newRow("keep 0 empties and disables") << 0 << QStringList{} << true;
        QTest::newRow("keep above the count leaves all")
            << 9
            << QStringList{QStringLiteral("A"), QStringLiteral("-"), QStringLiteral("Fixed1"), QStringLiteral("Fixed2")}
            << false;
    }
    void clearMenuItems()
    {
        QFETCH(int, keep);
        QFETCH(QStringList, expected);
        QFETCH(bool, disabled);
        QMenu source;
        Fill(source, {QStringLiteral("A"), QStringLiteral("-")});
        QMenu target;
        Fill(target, {QStringLiteral("Fixed1"), QStringLiteral("Fixed2")});
        CopyPopupItems(&source, &target, 0);
        // The two lent items were inserted at 0, so Fixed1 has moved to position 2. QPointer turns
        // null when its action is deleted, which is how the checks below tell a freed action from
        // one merely removed.
        QPointer<QAction> fixed1 = target.actions().at(2);
        QPointer<QAction> lent = source.actions().at(0);
        target.menuAction()->setStatusTip(QStringLiteral("подсказка"));

        ClearMenuItems(&target, keep);

        QCOMPARE(Texts(target), expected);
        // Lent actions go back to the popup alone; the menu's own ones are freed.
        QVERIFY(lent);
        QCOMPARE(source.actions().size(), 2);
        // Fixed1 is removed in the keep 0 row alone; with keep 2 or 9 it stays in the menu and
        // must stay alive.
        QCOMPARE(fixed1.isNull(), keep == 0);
        // A menu left empty is disabled and its hint replaced; one that still has items keeps both
        // its state and its hint.
        QCOMPARE(!target.menuAction()->isEnabled(), disabled);
        QCOMPARE(target.menuAction()->statusTip(),
                 disabled ? QStringLiteral("Команды этого меню недоступны") : QStringLiteral("подсказка"));
    }

    void syncPopupItems_data()
    {
        QTest::addColumn<QStringList>("popup");
        QTest::addColumn<int>("targetCount");
        QTest::addColumn<bool>("updated");
        // The Tag of 1000 holds the first item back, so this popup lends two. A target with two
        // items is enough for an update, one with 1 or 0 is not. A popup that lends nothing needs
        // none, so there a single item suffices.
        const QStringList popup{QStringLiteral("Only@1000"), QStringLiteral("A"), QStringLiteral("B")};
        QTest::newRow("target holds the lent items") << popup << 2 << true;
        QTest::newRow("target has fewer than the popup lends") << popup << 1 << false;
        QTest::newRow("empty target") << popup << 0 << false;
        QTest::newRow("popup lends nothing, target has items") << QStringList{QStringLiteral("Only@1000")} << 1 << true;
    }
    void syncPopupItems()
    {
        QFETCH(QStringList, popup);
        QFETCH(int, targetCount);
        QFETCH(bool, updated);
        QMenu source;
        Fill(source, popup);
        QMenu target;
        // These are the target's own actions, not the popup's, so the outcome rests on the number
        // of items and not on whose they are.
        for (int i = 0; i < targetCount; ++i)
            target.addAction(QStringLiteral("T%1").arg(i));
        // The update shows as the popup's aboutToShow signal, sent without the popup being opened.
        QSignalSpy spy(&source, &QMenu::aboutToShow);
        SyncPopupItems(&source, &target, 0);
        QCOMPARE(spy.count(), updated ? 1 : 0);
    }

    void syncPopupItemsShowsTheFormsUpdate()
    {
        QMenu source;
        QAction *cut = AddAction(source, QStringLiteral("&Вырезать"));
        QMenu target;
        CopyPopupItems(&source, &target, 0);
        // This handler stands for a form that sets its items just before its popup opens. The
        // target shows the result at once because it holds the same action.
        connect(&source, &QMenu::aboutToShow, &source, [cut] { cut->setEnabled(false); });
        SyncPopupItems(&source, &target, 0);
        QVERIFY(!target.actions().at(0)->isEnabled());
        // Null menus only have to be survived; nothing is compared after these two calls.
        SyncPopupItems(nullptr, &target, 0);
        SyncPopupItems(&source, nullptr, 0);
    }

    void insertNumberedMenuItem()
    {
        QMenu reopen;
        reopen.addAction(QStringLiteral("&1 /data/old"));
        TImageList images(20, 20);
        QPixmap picture(20, 20);
        picture.fill(Qt::red);
        images.Add(picture);
        int clicks = 0;
        QObject owner;
        QAction *action = InsertNumberedMenuItem(
            &reopen, 2, QStringLiteral("/data/Мосты"), 0, QStringLiteral("Переоткрыть эту базу данных"), 607,
            [&clicks] { ++clicks; }, &owner, &images);
        QVERIFY(action);
        QCOMPARE(reopen.actions().constFirst(), action);
        // The number is put before the text with "&", which makes the digit the item's mnemonic.
        QCOMPARE(action->text(), QStringLiteral("&2 /data/Мосты"));
        QCOMPARE(action->statusTip(), QStringLiteral("Переоткрыть эту базу данных"));
        QCOMPARE(action->property("HelpContext").toInt(), 607);
        QCOMPARE(action->property("ImageIndex").toInt(), 0);
        QVERIFY(!action->icon().isNull());
        action->trigger();
        QCOMPARE(clicks, 1);

        // Without an image list there is no icon, yet the image index 27 is still kept as a
        // property. The new item again goes to the top, so the menu reads 3, 2, 1.
        QAction *plain = InsertNumberedMenuItem(&reopen, 3, QStringLiteral("x"), 27, QString(), 0, {}, nullptr);
        QCOMPARE(Texts(reopen), (QStringList{QStringLiteral("&3 x"), QStringLiteral("&2 /data/Мосты"),
                                             QStringLiteral("&1 /data/old")}));
        QVERIFY(plain->icon().isNull());
        QCOMPARE(plain->property("ImageIndex").toInt(), 27);
        plain->trigger(); // no handler: nothing happens
        QCOMPARE(InsertNumberedMenuItem(nullptr, 1, QStringLiteral("x"), -1, QString(), 0, {}, nullptr), nullptr);
    }

    void insertNumberedMenuItemLifetime()
    {
        QMenu reopen;
        auto owner = std::make_unique<QObject>();
        QPointer<QAction> withOwner = InsertNumberedMenuItem(
            &reopen, 1, QStringLiteral("a"), -1, QString(), 0, [] {}, owner.get());
        QPointer<QAction> withoutOwner = InsertNumberedMenuItem(
            &reopen, 2, QStringLiteral("b"), -1, QString(), 0, [] {}, nullptr);
        // Deleting the owner deletes its action, and Qt takes a deleted action out of its menu, so
        // one item is left.
        owner.reset();
        QVERIFY(withOwner.isNull());
        QCOMPARE(reopen.actions().size(), 1);
        // The item made without an owner belongs to the menu, so clearing the menu frees it.
        ClearMenuItems(&reopen, 0);
        QVERIFY(withoutOwner.isNull());
    }

    void insertNumberedMenuItemGuardsTheHandler()
    {
        QStringList handled;
        // The handler writes to a local list by reference, so it has to be removed before this
        // method returns.
        SetApplicationExceptionHandler(
            [&handled](QObject *, const std::exception &e) { handled << ExceptionMessage(e); });
        QMenu reopen;
        QAction *action = InsertNumberedMenuItem(
            &reopen, 1, QStringLiteral("a"), -1, QString(), 0,
            [] { throw Exception(QStringLiteral("Папка не найдена")); }, nullptr);
        action->trigger();
        // Removed ahead of the comparison, because a failing QCOMPARE returns at once and would
        // leave the handler pointing at a dead list.
        SetApplicationExceptionHandler({});
        QCOMPARE(handled, QStringList{QStringLiteral("Папка не найдена")});
    }
};

QTEST_MAIN(TestMenuUtils)
#include "test_menu_utils.moc"
