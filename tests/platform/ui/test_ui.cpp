/*
 * Checks the user interface helpers: events tied to an owner's life, message boxes, wait cursors,
 * guarded slots, named children and the application object with its style. Message boxes, modal
 * dialogs and unhandled exceptions go through program-wide hooks that a test replaces with a
 * lambda, so that no window waits for a user; the tests of the real box press its button from a
 * timer instead. Those hooks outlive a test function, so cleanup() takes back the answerer, the
 * exception handler and the cursor count after each run. The tests need the TApplication built in
 * main(), whose style, translation and notify() are under test too.
 */
#include "platform/base/event.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/ui/app_style.h"
#include "platform/ui/application.h"
#include "platform/ui/child.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "platform/ui/wait_cursor.h"

#include <QAction>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <memory>
#include <type_traits>

namespace {

// An owner with a member handler.
class TCounter : public QObject
{
public:
    // Adds up the arguments and not the number of calls: event(5) and then event(2) leave 7.
    int Calls = 0;
    bool Add(int count)
    {
        Calls += count;
        return true;
    }
};

// A receiver of guarded connections.
class TReceiver : public QObject
{
public:
    QStringList Seen;
    void Named(const QString &name) { Seen << name; }
    void Plain() { Seen << QStringLiteral("plain"); }
    void Throws() { throw Exception(QStringLiteral("Не найден мост")); }
};

// Raises an event from its destructor, as a data source does when it lets go of its dataset.
class TRaisesWhenDestroyed : public QObject
{
public:
    // The event is kept by reference and must outlive this object, because it is called once more
    // from the destructor.
    TRaisesWhenDestroyed(QObject *parent, const TEvent<void()> &event)
        : QObject(parent)
        , m_event(event)
    {}
    ~TRaisesWhenDestroyed() override { m_event(); }

private:
    // A reference and not a copy, so the destructor sees the handler as it stands at that moment,
    // possibly already dropped.
    const TEvent<void()> &m_event;
};

} // namespace

class TestUi : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this after each test function and each data row, failed ones included. The
    // lambdas installed by the tests capture locals by reference, so one left in place would later
    // write to a stack frame that is gone. The loop evens out wait cursors that a failed check
    // left open.
    void cleanup()
    {
        SetMessageBoxAnswerer({});
        SetApplicationExceptionHandler({});
        while (BusyCursorCount() > 0)
            EndWaitCursor();
    }

    void eventDropsItsHandler_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("owner destroyed") << "destroy";
        QTest::newRow("cleared") << "clear";
        QTest::newRow("nullptr assigned") << "null";
        QTest::newRow("set anew") << "set";
    }

    void eventDropsItsHandler()
    {
        QFETCH(QString, how);
        auto owner = std::make_unique<QObject>();
        TEvent<bool(int)> event;
        int calls = 0;
        // The owner passed along limits the handler's life: once it is destroyed the event must
        // count as empty, as the "destroy" row checks.
        event.Set(owner.get(), [&calls](int) { return ++calls > 0; });
        QVERIFY(event);
        QCOMPARE(event.Owner(), owner.get());
        TCounter other;
        if (how == QStringLiteral("destroy"))
            owner.reset();
        else if (how == QStringLiteral("clear"))
            event.Clear();
        else if (how == QStringLiteral("null"))
            event = nullptr;
        else
            event.Set(&other, &TCounter::Add);
        // An event without a handler can still be called and returns the default value of its
        // type, false here. In the "set" row TCounter::Add answers with true and adds 5.
        QCOMPARE(event(5), how == QStringLiteral("set"));
        QCOMPARE(calls, 0);
        // The old owner is forgotten: its end leaves the new handler alone.
        owner.reset();
        QCOMPARE(bool(event), how == QStringLiteral("set"));
        QCOMPARE(event.Owner(), how == QStringLiteral("set") ? &other : nullptr);
        event(2);
        // 5 from the first call and 2 from the second. The owner's reset in between must not have
        // touched the new handler.
        QCOMPARE(other.Calls, how == QStringLiteral("set") ? 7 : 0);
    }

    void eventOfAWidgetsChildSeesTheWidgetGone()
    {
        // A widget deletes its children before ~QObject runs; the handler is dropped before that.
        auto *owner = new QWidget;
        TEvent<void()> event;
        bool called = false;
        event.Set(owner, [&called] { called = true; });
        // The widget owns this child and deletes it from its own destructor, which is when the
        // event is raised.
        new TRaisesWhenDestroyed(owner, event);
        // By the time the child raises the event, the widget is already partly destroyed. A
        // handler still attached would run against it, so the event has to let go earlier than
        // QObject's destroyed() signal, which comes from ~QObject.
        delete owner;
        QVERIFY(!called);
        QVERIFY(!event);
    }

    void eventEndsBeforeItsOwner()
    {
        // Declared outside the block so that it outlives the event, the reverse of the tests
        // above.
        TCounter owner;
        {
            TEvent<bool(int)> event;
            event.Set(&owner, &TCounter::Add);
            QVERIFY(event(1));
        }
        // The owner's end must not reach the event that is gone (AddressSanitizer sees it).
        QCOMPARE(owner.Calls, 1);
    }

    void handlerMayEndItsOwnerAndEvent()
    {
        TEvent<void()> event;
        // A bare pointer, because the handler itself deletes the object.
        auto *owner = new QObject;
        const QString text = QStringLiteral("kept");
        QString seen;
        // text is captured by value and so lives inside the handler. Reading it after delete owner
        // works only if the event keeps the handler alive until the running call returns;
        // otherwise the copy would be destroyed under it.
        event.Set(owner, [&event, owner, text, &seen] {
            delete owner; // drops this handler while it runs
            seen = text;
        });
        event();
        QCOMPARE(seen, text);
        QVERIFY(!event);
        QObject again;
        // The same rule for Clear(): the handler takes itself out of the event and then still
        // reads its own copy of text.
        event.Set(&again, [&event, text, &seen] {
            event.Clear();
            seen += text;
        });
        event();
        QCOMPARE(seen, text + text);
    }

    void plainHandlersCaptureNothing()
    {
        int captured = 0;
        auto capturing = [&captured](int) {
            ++captured;
        };
        // Plain assignment takes no owner, so it is closed to lambdas with captures, whose
        // captured objects might die first. They must go through Set(). The check is made at
        // compile time.
        static_assert(!std::is_assignable_v<TEvent<void(int)> &, decltype(capturing)>);
        static_assert(std::is_assignable_v<TEvent<void(int)> &, void (*)(int)>);
        TEvent<int(int)> event;
        QCOMPARE(event(3), 0);
        // A lambda without captures converts to a function pointer, which is why this assignment
        // is accepted and Owner() stays null.
        event = [](int value) {
            return value * 2;
        };
        QVERIFY(event);
        QCOMPARE(event.Owner(), nullptr);
        QCOMPARE(event(3), 6);
        // A handler without an owner is not kept.
        TEvent<void(int)> owned;
        // Without an owner nothing would limit the life of the captures, so Set() leaves the event
        // empty.
        owned.Set(nullptr, capturing);
        QVERIFY(!owned);
    }

    void defaultAndEscapeResults_data()
    {
        QTest::addColumn<uint>("flags");
        QTest::addColumn<int>("defaultId");
        QTest::addColumn<int>("escapeId");
        // With a single button, Esc has to give that button's result, as there is no Cancel.
        QTest::newRow("OK alone") << uint(MB_OK) << int(IDOK) << int(IDOK);
        QTest::newRow("OK/Cancel") << uint(MB_OKCANCEL) << int(IDOK) << int(IDCANCEL);
        // The default button is counted from one in the order of the set: the second of Yes, No,
        // Cancel is No.
        QTest::newRow("Yes/No/Cancel, No default")
            << uint(MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION) << int(IDNO) << int(IDCANCEL);
        QTest::newRow("Yes/No/Cancel, Cancel default")
            << uint(MB_YESNOCANCEL | MB_DEFBUTTON3) << int(IDCANCEL) << int(IDCANCEL);
        QTest::newRow("Yes/No: Esc means No") << uint(MB_YESNO) << int(IDYES) << int(IDNO);
        // The set has two buttons and the flags ask for the third. The choice falls back to the
        // first, Yes.
        QTest::newRow("default past the last button") << uint(MB_YESNO | MB_DEFBUTTON3) << int(IDYES) << int(IDNO);
        // Esc gives IDCANCEL although this set has no Cancel button, so callers must be ready for
        // a result that none of the three buttons returns.
        QTest::newRow("Abort/Retry/Ignore")
            << uint(MB_ABORTRETRYIGNORE | MB_DEFBUTTON2) << int(IDRETRY) << int(IDCANCEL);
        QTest::newRow("Retry/Cancel") << uint(MB_RETRYCANCEL) << int(IDRETRY) << int(IDCANCEL);
    }
    void defaultAndEscapeResults()
    {
        QFETCH(uint, flags);
        QFETCH(int, defaultId);
        QFETCH(int, escapeId);
        QCOMPARE(MessageBoxDefaultResult(flags), defaultId);
        QCOMPARE(MessageBoxEscapeResult(flags), escapeId);
    }

    void answererReceivesTheBox()
    {
        QString seenText, seenCaption;
        unsigned seenFlags = 0;
        // The answerer is called in place of the window, and its return value becomes the result
        // of ShowMessageBox.
        SetMessageBoxAnswerer([&](const QString &text, const QString &caption, unsigned flags) {
            seenText = text;
            seenCaption = caption;
            seenFlags = flags;
            return IDNO;
        });
        const int answer = ShowMessageBox(QStringLiteral("Удалить?"), QStringLiteral("Удаление"),
                                          MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
        QCOMPARE(answer, int(IDNO));
        QCOMPARE(seenText, QStringLiteral("Удалить?"));
        QCOMPARE(seenCaption, QStringLiteral("Удаление"));
        QCOMPARE(seenFlags, unsigned(MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2));
    }

    // No database stays held for reading while the user is asked: another program's commit would wait as long.
    void questionsEndReadTransactions_data()
    {
        QTest::addColumn<bool>("dialog");
        QTest::newRow("message box") << false;
        QTest::newRow("modal dialog") << true;
    }
    void questionsEndReadTransactions()
    {
        QFETCH(bool, dialog);
        // Declared before the database, so it is destroyed after it: the folder is removed only
        // once the database object is gone.
        QTemporaryDir folder;
        TDatabase db(QStringLiteral("Asked"), QStringLiteral("asked.sqlite"));
        db.Open(folder.path(), true);
        db.ExecScript(QStringLiteral("CREATE TABLE T (A INTEGER)"));
        db.StartReadTransaction();
        db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM T"));
        // Starts as true, so the test also fails if neither hook is called.
        bool heldWhileAsked = true;
        // The state is read inside the hook, at the moment a user would be looking at the
        // question. After the call it would be too late to tell when the transaction ended.
        SetMessageBoxAnswerer([&](const QString &, const QString &, unsigned) {
            heldWhileAsked = db.InReadTransaction();
            return IDOK;
        });
        SetModalRunner([&](QDialog *) {
            heldWhileAsked = db.InReadTransaction();
            return int(mrOk);
        });
        // cleanup() doesn't reset the modal runner, so it is taken back here, even if the test is
        // left early. It captures locals by reference as well.
        const auto restore = qScopeGuard([] { SetModalRunner({}); });
        if (dialog) {
            QDialog box;
            ExecModal(&box);
        } else {
            ShowMessageBox(QStringLiteral("Готово."), QStringLiteral("Расчет"), MB_OK);
        }
        QVERIFY(!heldWhileAsked);
    }

    // The real window: buttons, default button, icon, and the id of the pressed button.
    void realBoxReturnsPressedButton()
    {
        QString shownText;
        bool defaultIsNo = false;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // ShowMessageBox blocks in its own event loop, so this has to be queued before the call.
        // The timer fires inside that loop, when the box is already the active modal widget.
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            shownText = box->text();
            icon = box->icon();
            defaultIsNo = box->defaultButton() == box->button(QMessageBox::No);
            // The click closes the box and lets ShowMessageBox return, so whatever is read from
            // the box is read before it.
            box->button(QMessageBox::Cancel)->click();
        });
        // The text is given with a carriage return, as in the kilometre message, and must reach
        // the box as a line feed.
        const int answer = ShowMessageBox(QStringLiteral("Первая\rВторая"), QStringLiteral("Вопрос"),
                                          MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
        QCOMPARE(answer, int(IDCANCEL));
        QCOMPARE(shownText, QStringLiteral("Первая\nВторая"));
        QCOMPARE(icon, QMessageBox::Question);
        QVERIFY(defaultIsNo);
    }

    // Every set of buttons reads in Russian, in the order of the set.
    void boxButtonsAreRussian_data()
    {
        QTest::addColumn<unsigned>("flags");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("OK") << unsigned(MB_OK) << QStringList{QStringLiteral("ОК")};
        QTest::newRow("OK, Cancel") << unsigned(MB_OKCANCEL)
                                    << QStringList{QStringLiteral("ОК"), QStringLiteral("Отмена")};
        // The & marks the shortcut letter and is part of what text() returns, so the expected
        // texts carry it too.
        QTest::newRow("Abort, Retry, Ignore")
            << unsigned(MB_ABORTRETRYIGNORE)
            << QStringList{QStringLiteral("&Прервать"), QStringLiteral("П&овторить"), QStringLiteral("Пропу&стить")};
        QTest::newRow("Yes, No, Cancel") << unsigned(
            MB_YESNOCANCEL) << QStringList{QStringLiteral("&Да"), QStringLiteral("&Нет"), QStringLiteral("Отмена")};
        QTest::newRow("Yes, No") << unsigned(MB_YESNO) << QStringList{QStringLiteral("&Да"), QStringLiteral("&Нет")};
        QTest::newRow("Retry, Cancel") << unsigned(MB_RETRYCANCEL)
                                       << QStringList{QStringLiteral("П&овторить"), QStringLiteral("Отмена")};
    }
    void boxButtonsAreRussian()
    {
        QFETCH(unsigned, flags);
        QFETCH(QStringList, texts);
        QStringList shown;
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            const QList<QAbstractButton *> buttons = box->buttons();
            for (QAbstractButton *button : buttons)
                shown << button->text();
            // Which button is pressed doesn't matter here, but one must be, or the call below
            // would not return.
            buttons.first()->click();
        });
        ShowMessageBox(QStringLiteral("Текст"), QStringLiteral("Вопрос"), flags | MB_ICONQUESTION);
        // The box lays its buttons out in the platform's order.
        shown.sort();
        texts.sort();
        QCOMPARE(shown, texts);
    }

    // Qt's own dialogs speak Russian too: its translation is installed by the application object.
    void qtDialogsAreRussian()
    {
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        // The file comes from a separate package, so its absence says nothing about the program
        // and the test is skipped, not failed.
        if (!QFileInfo::exists(folder + QStringLiteral("/qtbase_ru.qm")))
            QSKIP("Qt's Russian translation (qt6-translations-l10n) is not installed");
        // The cast is valid because main() creates a TApplication as the application object.
        QVERIFY(static_cast<TApplication *>(QCoreApplication::instance())->QtTranslationLoaded());
        // The folder choice and the standard buttons of Qt's dialogs.
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Перейти к:"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    }

    // One call gives a named child of the parent, built with the constructor's own arguments.
    void newChildIsNamedAndOwned()
    {
        // QPointer turns null when its object is destroyed. The two are declared outside the block
        // so that this can be seen after the parents are gone.
        QPointer<QLabel> label;
        QPointer<QTimer> timer;
        {
            QWidget form;
            label = NewChild<QLabel>(&form, "LabelTitle", QStringLiteral("Заголовок"));
            // The arguments after the name go to the constructor and the parent is added by
            // NewChild. The panel below passes none.
            auto *button = NewChild<QPushButton>(&form, "BtnOK", QStringLiteral("OK"));
            auto *panel = NewChild<QWidget>(&form, "PanelRight");
            auto *action = NewChild<QAction>(&form, "ActExit", QStringLiteral("Выход"));
            QCOMPARE(label->text(), QStringLiteral("Заголовок"));
            QCOMPARE(button->text(), QStringLiteral("OK"));
            QCOMPARE(action->text(), QStringLiteral("Выход"));
            QCOMPARE(form.findChild<QLabel *>(QStringLiteral("LabelTitle")), label.data());
            QCOMPARE(form.findChild<QPushButton *>(QStringLiteral("BtnOK")), button);
            QCOMPARE(panel->parentWidget(), &form);
            QCOMPARE(form.findChild<QAction *>(QStringLiteral("ActExit")), action);

            // An owner that is no widget works as well, with a child that is none either.
            QObject owner;
            timer = NewChild<QTimer>(&owner, "TimerSplash");
            QCOMPARE(timer->parent(), &owner);
            QCOMPARE(timer->objectName(), QStringLiteral("TimerSplash"));
        }
        QVERIFY(!label);
        QVERIFY(!timer);
    }

    void waitCursorNests()
    {
        // The checks below need a start without an override cursor, which cleanup() provides after
        // earlier tests.
        QVERIFY(!QGuiApplication::overrideCursor());
        BeginWaitCursor();
        BeginWaitCursor();
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        EndWaitCursor();
        QVERIFY(QGuiApplication::overrideCursor()); // still busy after the inner end
        EndWaitCursor();
        QVERIFY(!QGuiApplication::overrideCursor());
        // The count must stop at zero. If it fell to -1, the next begin would only bring it back
        // to 0 and no wait cursor would appear, which is what the last begin checks.
        EndWaitCursor(); // one end too many changes nothing
        QCOMPARE(BusyCursorCount(), 0);
        BeginWaitCursor();
        QVERIFY(QGuiApplication::overrideCursor());
        EndWaitCursor();
    }

    void guardHandsExceptionsToTheHandler_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("program error") << 0 << QStringLiteral("Не найден мост");
        QTest::newRow("library error") << 1 << QStringLiteral("bad_alloc-like");
        // The thrown int has no message of its own. The handler still receives a std::exception,
        // whose text is this fixed one.
        QTest::newRow("not an exception class") << 2 << QStringLiteral("Ошибка доступа");
    }
    void guardHandsExceptionsToTheHandler()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QString seen;
        QObject *seenSender = nullptr;
        SetApplicationExceptionHandler([&](QObject *sender, const std::exception &e) {
            seen = ExceptionMessage(e);
            seenSender = sender;
        });
        // Guard must catch the exception and call the handler before it returns. The first
        // argument is passed on as the sender.
        Guard(this, [&] {
            if (kind == 0)
                throw Exception(message);
            if (kind == 1)
                throw std::runtime_error(message.toStdString());
            throw 42;
        });
        QCOMPARE(seen, message);
        QCOMPARE(seenSender, this);
    }

    void defaultHandlerIsSilentForAbort()
    {
        int boxes = 0;
        QString text;
        // No exception handler is set here, so the default one runs and shows its box through the
        // answerer, which counts it.
        SetMessageBoxAnswerer([&](const QString &t, const QString &, unsigned) {
            ++boxes;
            text = t;
            return IDOK;
        });
        Guard(this, [] { throw EAbort(7); });
        QCOMPARE(boxes, 0);
        // An ordinary exception does show a box. This proves that the zero above comes from EAbort
        // and not from a box that is never shown.
        Guard(this, [] { throw Exception(QStringLiteral("Сбой")); });
        QCOMPARE(boxes, 1);
        QCOMPARE(text, QStringLiteral("Сбой"));
    }

    // A guarded connection hands the handler's exception to the handler with the receiver as sender.
    void connectGuardedCatches()
    {
        QString seen;
        QObject *seenSender = nullptr;
        SetApplicationExceptionHandler([&](QObject *sender, const std::exception &e) {
            seen = ExceptionMessage(e);
            seenSender = sender;
        });
        QObject sender;
        TReceiver receiver;
        ConnectGuarded(&sender, &QObject::objectNameChanged, &receiver, &TReceiver::Throws);
        sender.setObjectName(QStringLiteral("a"));
        QCOMPARE(seen, QStringLiteral("Не найден мост"));
        QCOMPARE(seenSender, &receiver);
        // Emptied so that the message of the first handler can't satisfy the next check.
        seen.clear();
        ConnectGuarded(&sender, &QObject::objectNameChanged, &receiver,
                       [] { throw std::runtime_error("из функтора"); });
        // The name must differ from the last one, since objectNameChanged is not emitted for an
        // unchanged name. Both connections are live now and run in the order they were made, so
        // Throws reports first and the functor's message replaces it. Reaching the functor also
        // shows that the first exception didn't stop the signal.
        sender.setObjectName(QStringLiteral("b"));
        QCOMPARE(seen, QStringLiteral("из функтора"));
    }

    // The handler takes the leading signal arguments it wants, as a slot does.
    void connectGuardedPassesArguments()
    {
        QObject sender;
        TReceiver receiver;
        ConnectGuarded(&sender, &QObject::objectNameChanged, &receiver, &TReceiver::Named);
        ConnectGuarded(&sender, &QObject::objectNameChanged, &receiver, &TReceiver::Plain);
        ConnectGuarded(&sender, &QObject::objectNameChanged, &receiver,
                       [&receiver](const QString &name) { receiver.Seen << name + QStringLiteral("!"); });
        ConnectGuarded(&sender, &QObject::objectNameChanged, &receiver,
                       [&receiver] { receiver.Seen << QStringLiteral("extra"); });
        // One signal reaches the four handlers in the order of their connections, so the list
        // checks the order as well as the arguments.
        sender.setObjectName(QStringLiteral("Мост"));
        QCOMPARE(receiver.Seen, QStringList({QStringLiteral("Мост"), QStringLiteral("plain"), QStringLiteral("Мост!"),
                                             QStringLiteral("extra")}));
    }

    // The receiver is the connection's context: once it is gone the handler is never called.
    void connectGuardedEndsWithTheReceiver()
    {
        QObject sender;
        int calls = 0;
        auto receiver = std::make_unique<TReceiver>();
        // The functor uses nothing of the receiver, so the receiver's end alone must cut the
        // connection.
        const QMetaObject::Connection connection =
            ConnectGuarded(&sender, &QObject::objectNameChanged, receiver.get(), [&calls] { ++calls; });
        QVERIFY(connection);
        sender.setObjectName(QStringLiteral("a"));
        QCOMPARE(calls, 1);
        receiver.reset();
        sender.setObjectName(QStringLiteral("b"));
        QCOMPARE(calls, 1);
        // disconnect() returns false because Qt removed the connection when the receiver was
        // destroyed.
        QVERIFY(!QObject::disconnect(connection));
    }

    void abortCarriesItsCode()
    {
        try {
            throw EAbort(2);
        } catch (const Exception &e) {
            // The code is carried in the help context, while the text is fixed, so a handler can
            // tell one abort from another by HelpContext().
            QCOMPARE(e.Message(), QStringLiteral("Hide"));
            QCOMPARE(e.HelpContext(), 2);
        }
    }

    // The program's style draws the arrow of extension buttons: ">>" along the bar, mirrored right to left.
    void extensionArrowIsDrawn_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("direction");
        // Pixels in a 16 by 16 image: tip and back must be painted, and blank must stay clear, so
        // an arrow pointing the wrong way fails.
        QTest::addColumn<QPoint>("tip");
        QTest::addColumn<QPoint>("back");
        QTest::addColumn<QPoint>("blank");
        QTest::newRow("horizontal") << int(QStyle::SP_ToolBarHorizontalExtensionButton) << int(Qt::LeftToRight)
                                    << QPoint(11, 8) << QPoint(3, 4) << QPoint(12, 4);
        // Mirrored across the width, x becomes 15 - x: the tip moves from 11 to 4, the back from 3
        // to 12 and the blank from 12 to 3.
        QTest::newRow("right to left") << int(QStyle::SP_ToolBarHorizontalExtensionButton) << int(Qt::RightToLeft)
                                       << QPoint(4, 8) << QPoint(12, 4) << QPoint(3, 4);
        // The vertical arrow is the horizontal one with x and y exchanged: (11, 8) becomes (8,
        // 11).
        QTest::newRow("vertical") << int(QStyle::SP_ToolBarVerticalExtensionButton) << int(Qt::LeftToRight)
                                  << QPoint(8, 11) << QPoint(4, 3) << QPoint(4, 12);
    }

    void extensionArrowIsDrawn()
    {
        QFETCH(int, which);
        QFETCH(int, direction);
        QFETCH(QPoint, tip);
        QFETCH(QPoint, back);
        QFETCH(QPoint, blank);
        QVERIFY(qobject_cast<TAppStyle *>(QApplication::style()));
        QStyleOption option;
        option.direction = Qt::LayoutDirection(direction);
        const QImage image = QApplication::style()
                                 ->standardIcon(QStyle::StandardPixmap(which), &option)
                                 .pixmap(16, 16)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        // The points are valid for this size only. On a scaled image they would fall on other
        // parts of the arrow.
        QCOMPARE(image.size(), QSize(16, 16));
        // Half opacity is enough, which leaves room for smoothed edges. The blank pixel must be
        // fully transparent.
        QVERIFY(image.pixelColor(tip).alpha() > 128);
        QVERIFY(image.pixelColor(back).alpha() > 128);
        QCOMPARE(image.pixelColor(blank).alpha(), 0);
    }

    // An exception thrown by an event handler stops at notify(), not in Qt.
    void notifyIsTheLastNet()
    {
        // A local class can't carry Q_OBJECT, and overriding event() doesn't need it.
        class TThrower : public QObject
        {
        public:
            bool event(QEvent *e) override
            {
                if (e->type() == QEvent::User)
                    throw Exception(QStringLiteral("из события"));
                return QObject::event(e);
            }
        } thrower;
        QString seen;
        SetApplicationExceptionHandler([&](QObject *, const std::exception &e) { seen = ExceptionMessage(e); });
        QEvent event(QEvent::User);
        // sendEvent delivers at once through the application's notify(), so the handler has run
        // when it returns, and an event on the stack is fine.
        QCoreApplication::sendEvent(&thrower, &event);
        QCOMPARE(seen, QStringLiteral("из события"));
    }
};

// Written out because QTEST_MAIN would create a plain QApplication, without the style, the
// translation and the notify() that the tests rely on. The application comes first, so it exists
// before the test object and outlives it.
int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TestUi test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_ui.moc"
