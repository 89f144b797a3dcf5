/*
 * Tests how the program's top-level handlers react to escaping exceptions, help requests, idle
 * time and the command that shows a bridge on the map. An error is thrown through the installed
 * exception handler, while TAnswerer collects the message boxes and TFakeHost the calls on the
 * main window; comparing the two records gives both content and order. Most tests are
 * table-driven, with a _data slot supplying rows to the slot of the same name. The application
 * title and the configuration are set up once and shared, so a test that depends on a setting
 * writes it first. Handlers installed globally are removed again before the locals they refer to
 * go away.
 */
#include "framework/settings/config.h"
#include "passport/main/app_events.h"
#include "passport/main/app_exceptions.h"
#include "passport/main/map_link.h"
#include "passport/main/startup.h"
#include "platform/base/app_title.h"
#include "platform/db/database.h"
#include "test_support.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <exception>
#include <functional>

// Test columns travel through QVariant, so the types outside Qt that serve as columns are declared
// to the meta-type system, ahead of the slots that use them.
Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(TDbErrorKind)
Q_DECLARE_METATYPE(THelpKind)
Q_DECLARE_METATYPE(THelpSet)

namespace {

// Set as the application title in initTestCase(), and therefore the caption expected on ordinary
// error boxes.
const QString Title = QStringLiteral("Velmarod");
// The %1 takes the phrase that LockedTableText() gives for a table, already in the genitive: for
// Way the sentence speaks of editing ДОРОГИ.
const QString LockText = QStringLiteral("Операция отменена. Подождите пока другой пользователь закончит "
                                        "редактирование %1 и повторите попытку");

// The main window as the handler sees it; every call is written down, with the
// number of boxes shown before it.
class TFakeHost : public IAppExceptionHost
{
public:
    // Only a reference is kept, so the answerer must be declared before the host and outlive it.
    explicit TFakeHost(const TAnswerer &boxes)
        : m_boxes(boxes)
    {}
    bool MainWindowVisible() const override { return Visible; }
    void ReportStartFailure() override { Record(QStringLiteral("ReportStartFailure")); }
    void ForceClose() override { Record(QStringLiteral("ForceClose")); }
    void ActiveFormHandleException(const std::exception &e) override
    {
        // Recorded before the hook runs, so the entry counts the boxes shown before the form saw
        // the error, whatever the hook does.
        Record(QStringLiteral("HandleException"));
        // The hook is optional; calling an empty std::function would throw std::bad_function_call
        // in the middle of the handling.
        if (FormHook)
            FormHook(e);
    }

    // Set to false to play a program whose main window has not been shown yet.
    bool Visible = true;
    std::function<void(const std::exception &)> FormHook;
    QStringList Calls;

private:
    // Boxes and calls are kept in separate lists, so the count is what ties their order together:
    // "ForceClose after 2" proves that both boxes came before the closing.
    void Record(const QString &call) { Calls << call + QStringLiteral(" after %1").arg(m_boxes.Asked.size()); }
    const TAnswerer &m_boxes;
};

// Builds an expected box in the form in which TAnswerer::Asked holds it. The flags are hexadecimal
// without a prefix, so MB_OK | MB_ICONSTOP ends the string as "|10".
QString Box(const QString &text, const QString &caption, unsigned flags)
{
    return text + u'|' + caption + u'|' + QString::number(flags, 16);
}

// Throws as a slot would, through the handler the program installs.
void RaiseThrough(IAppExceptionHost *host, const std::exception_ptr &error)
{
    // The handler receives a function that yields the host, not the host itself, so a null host
    // can stand for a program without a main window.
    SetApplicationExceptionHandler(AppExceptionHandler([host] { return host; }));
    // Rethrowing from the pointer keeps the dynamic type of the error, which the handler needs to
    // tell a database error from std::bad_alloc or EAbort.
    Guard(nullptr, [&] { std::rethrow_exception(error); });
    // The installed handler holds a pointer to a host that lives on the test's stack, so it is
    // removed before the test returns.
    SetApplicationExceptionHandler({});
}

} // namespace

class TestAppHandlers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Comes first so that standard paths resolved from here on lead to the test locations and
        // not to the user's own.
        QStandardPaths::setTestModeEnabled(true);
        SetApplicationTitle(Title);
        CreateConfig();
    }
    void cleanupTestCase() { FreeConfig(); }

    void translatesByKind_data()
    {
        QTest::addColumn<TDbErrorKind>("kind");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("closes");
        // Rows that expect this text check that the message passes through unchanged. It must stay
        // equal to the message that translatesByKind() puts into the error.
        const QString own = QStringLiteral("сообщение слоя");
        QTest::newRow("record locked on roads")
            << TDbErrorKind::RecordLocked << QStringLiteral("Way") << LockText.arg(QStringLiteral("ДОРОГИ")) << false;
        QTest::newRow("busy queries table")
            << TDbErrorKind::TableBusy << QStringLiteral("BrdQry") << LockText.arg(QStringLiteral("ЗАПРОСА")) << false;
        // The lower-case name must find the same phrase as Bridge, so the lookup may not depend on
        // case.
        QTest::newRow("file locked, table in other case") << TDbErrorKind::FileLocked << QStringLiteral("bridge")
                                                          << LockText.arg(QStringLiteral("ТИТУЛЬНЫХ ДАННЫХ")) << false;
        // A table without a phrase of its own is still named: the fallback puts the word for table
        // before the name as it was given.
        QTest::newRow("lock on an unlisted table") << TDbErrorKind::RecordLocked << QStringLiteral("Protocol")
                                                   << LockText.arg(QStringLiteral("таблицы Protocol")) << false;
        // The table is Way here too, but the text for this kind has no place for a table name.
        QTest::newRow("edited in another window")
            << TDbErrorKind::AlreadyEditing << QStringLiteral("Way")
            << QStringLiteral("Эти данные уже редактируются в другом окне") << false;
        QTest::newRow("deleted by another user")
            << TDbErrorKind::RecordDeleted << QStringLiteral("Bridge")
            << QStringLiteral("Редактируемая запись была удалена другим пользователем") << false;
        // A read-only database also prevents writing, yet waiting for another user would not help,
        // so the lock text must not replace the message.
        QTest::newRow("read-only database is no lock")
            << TDbErrorKind::ReadOnlyDatabase << QStringLiteral("Way") << own << false;
        QTest::newRow("duplicate name passes") << TDbErrorKind::UniqueIndex << QStringLiteral("Way") << own << false;
        QTest::newRow("out of memory closes") << TDbErrorKind::OutOfMemory << QString() << own << true;
    }
    void translatesByKind()
    {
        QFETCH(TDbErrorKind, kind);
        QFETCH(QString, table);
        QFETCH(QString, shown);
        QFETCH(bool, closes);
        TAnswerer boxes;
        TFakeHost host(boxes);
        RaiseThrough(&host, std::make_exception_ptr(EDatabaseError(kind, QStringLiteral("сообщение слоя"), table)));

        // Running out of memory gives two boxes, first the notice that the program has to close
        // and then the error itself. Other kinds in the table give only the second.
        QStringList expected;
        if (closes)
            expected << Box(QStringLiteral("В целях профилактики требуется завершение работы программы."),
                            QStringLiteral("Небольшое переутомление"), MB_OK);
        expected << Box(shown, Title, MB_OK | MB_ICONSTOP);
        QCOMPARE(boxes.Asked, expected);
        // The form hears of the error before any box. With closes set, the full record is
        // "HandleException after 0", then "ForceClose after 2", so the user has read both boxes
        // before the program ends.
        QStringList calls{QStringLiteral("HandleException after 0")};
        if (closes)
            calls << QStringLiteral("ForceClose after 2");
        QCOMPARE(host.Calls, calls);
    }

    // std::bad_alloc is not a database error but must end the same way as
    // TDbErrorKind::OutOfMemory. The wording of its message belongs to the standard library, so
    // only the number of boxes is compared.
    void outOfMemoryOfTheLibraryCloses()
    {
        TAnswerer boxes;
        TFakeHost host(boxes);
        RaiseThrough(&host, std::make_exception_ptr(std::bad_alloc()));
        QCOMPARE(boxes.Asked.size(), 2);
        QCOMPARE(host.Calls.last(), QStringLiteral("ForceClose after 2"));
    }

    void silentErrors_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<bool>("withMainWindow");
        QTest::newRow("silent abort") << std::make_exception_ptr(EAbort()) << true;
        // The kind is an ordinary one; it is the message text that makes this error silent.
        QTest::newRow("My Exception") << std::make_exception_ptr(
            EDatabaseError(TDbErrorKind::Other, QStringLiteral("My Exception")))
                                      << true;
        // With a window this lock error would give a box, as the row for Way in
        // translatesByKind_data() shows; the null host alone makes it silent.
        QTest::newRow("no main window yet") << std::make_exception_ptr(
            EDatabaseError(TDbErrorKind::RecordLocked, QStringLiteral("x"), QStringLiteral("Way")))
                                            << false;
    }
    void silentErrors()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(bool, withMainWindow);
        TAnswerer boxes;
        TFakeHost host(boxes);
        RaiseThrough(withMainWindow ? &host : nullptr, error);
        QVERIFY2(boxes.Asked.isEmpty(), qPrintable(boxes.Asked.join(u'\n')));
        if (!withMainWindow)
            QVERIFY(host.Calls.isEmpty());
    }

    // Before the main window is visible, a failure of the system database counts as a failed
    // start: it has its own caption, and ReportStartFailure takes the place of the form's handler.
    // Other errors, or the same one after the show, go the ordinary way.
    void startErrors_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("calls");
        const ESystemDatabaseNotFound missing(QStringLiteral("/nowhere"), QString());
        // The alias PSystemDB in the table field marks the system database. The same error is used
        // with the window hidden and visible, so only visibility decides between the two outcomes.
        const EDatabaseError notOpen(TDbErrorKind::NotADatabase, QStringLiteral("Неизвестная база данных."),
                                     QStringLiteral("PSystemDB"));
        // The count of 1 means that the box is shown before the failure is reported to the host.
        const QStringList failed{QStringLiteral("ReportStartFailure after 1")};
        const QStringList handled{QStringLiteral("HandleException after 0")};
        QTest::newRow("system database missing")
            << std::make_exception_ptr(missing) << false
            << Box(missing.Message(), QStringLiteral("Ошибка запуска"), MB_OK | MB_ICONERROR) << failed;
        QTest::newRow("system alias not open")
            << std::make_exception_ptr(notOpen) << false
            << Box(QStringLiteral("Не найдена системная база данных.\r\n\r\nПовторите установку программы."),
                   QStringLiteral("Ошибка запуска"), MB_OK | MB_ICONERROR)
            << failed;
        QTest::newRow("once shown it is an ordinary error")
            << std::make_exception_ptr(notOpen) << true
            << Box(QStringLiteral("Неизвестная база данных."), Title, MB_OK | MB_ICONSTOP) << handled;
        // A hidden window is not enough for a failed start: a lock on Way still gets its usual
        // text, the program's title and the form's handler.
        QTest::newRow("another error before the show")
            << std::make_exception_ptr(
                   EDatabaseError(TDbErrorKind::RecordLocked, QStringLiteral("x"), QStringLiteral("Way")))
            << false << Box(LockText.arg(QStringLiteral("ДОРОГИ")), Title, MB_OK | MB_ICONSTOP) << handled;
    }
    void startErrors()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(bool, visible);
        QFETCH(QString, box);
        QFETCH(QStringList, calls);
        TAnswerer boxes;
        TFakeHost host(boxes);
        host.Visible = visible;
        RaiseThrough(&host, error);
        QCOMPARE(boxes.Asked, QStringList{box});
        QCOMPARE(host.Calls, calls);
    }

    void formsRewriteComesFirstAndStands()
    {
        TAnswerer boxes;
        TFakeHost host(boxes);
        // The host interface passes the error as const, so the hook casts that away to change the
        // message in place. The reference dynamic_cast would throw std::bad_cast for an error not
        // derived from Exception.
        host.FormHook = [](const std::exception &e) {
            const_cast<Exception &>(dynamic_cast<const Exception &>(e)).SetMessage(QStringLiteral("Мост удален"));
        };
        // RecordDeleted normally has a fixed text of its own, as translatesByKind_data() shows.
        // Here the form's text must survive, so the translation may not overwrite it afterwards.
        RaiseThrough(&host, std::make_exception_ptr(EDatabaseError(TDbErrorKind::RecordDeleted, QStringLiteral("x"),
                                                                   QStringLiteral("Bridge"))));
        QCOMPARE(boxes.Asked, QStringList{Box(QStringLiteral("Мост удален"), Title, MB_OK | MB_ICONSTOP)});
    }

    void lockedTableText_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("phrase");
        const char16_t *phrases[][2] = {
            {u"Way", u"ДОРОГИ"},
            {u"BrdQry", u"ЗАПРОСА"},
            {u"BrdList", u"СПИСКА"},
            {u"Region", u"РАЙОНА"},
            {u"Owner", u"ЭКСПЛУАТИРУЮЩЕЙ ОРГАНИЗАЦИИ"},
            {u"Bridge", u"ТИТУЛЬНЫХ ДАННЫХ"},
            {u"Common", u"ОБЩИХ СВЕДЕНИЙ"},
            {u"Building", u"ПРОЛЕТНОГО СТРОЕНИЯ"},
            {u"Support", u"ОПОРЫ"},
            {u"Document", u"ДОКУМЕНТА"},
            {u"Defect", u"ДЕФЕКТА"},
            {u"State", u"СОСТОЯНИЯ СООРУЖЕНИЯ"},
            {u"BrdObj", u"ОБЪЕКТА"},
            {u"BrdOle", u"OLE-ОБЪЕКТА"},
            {u"DmgLock", u"ИЗНОСА"},
            {u"RepPlan", u"ПЛАНА РЕМОНТА"},
            {u"Report", u"ОТЧЕТА"},
            // A plan's protocol and a calculation's rows are named by what they belong to.
            {u"RPlanPrt", u"ПЛАНА РЕМОНТА"},
            {u"PassLoad", u"РАСЧЕТА"},
            {u"Load", u"РАСЧЕТА"},
        };
        // One pair makes three rows. Way, for example, is tried as "Way", "WAY.DB" and "way", and
        // all three must give the same phrase.
        for (const auto &[table, phrase] : phrases) {
            const QString name = QString::fromUtf16(table);
            QTest::addRow("%s", qPrintable(name)) << name << QString::fromUtf16(phrase);
            QTest::addRow("%s.DB upper", qPrintable(name))
                << name.toUpper() + QStringLiteral(".DB") << QString::fromUtf16(phrase);
            QTest::addRow("%s lower", qPrintable(name)) << name.toLower() << QString::fromUtf16(phrase);
        }
        // Here the part before the dot is dropped, while in "WAY.DB" it is the part after it, so
        // cutting at the dot on one fixed side would break one of the two forms.
        QTest::newRow("attached schema") << QStringLiteral("main.Way") << QStringLiteral("ДОРОГИ");
        QTest::newRow("unlisted") << QStringLiteral("Protocol") << QStringLiteral("таблицы Protocol");
        // No name gives no phrase at all, not the fallback word with nothing behind it.
        QTest::newRow("no table") << QString() << QString();
    }
    void lockedTableText()
    {
        QFETCH(QString, table);
        QFETCH(QString, phrase);
        QCOMPARE(LockedTableText(table), phrase);
    }

    // The rows sit on the edges of the context ranges: 49999 is still the main help, 50000 to
    // 65499 is wear, and repair planning begins at 65500. Only contexts outside the main set are
    // routed to the help handler.
    void appOnHelp_data()
    {
        QTest::addColumn<THelpKind>("command");
        QTest::addColumn<int>("context");
        QTest::addColumn<bool>("routed");
        QTest::addColumn<THelpSet>("set");
        QTest::newRow("49999 main") << THelpKind::Topic << 49999 << false << THelpSet::Main;
        QTest::newRow("50000 wear") << THelpKind::Topic << 50000 << true << THelpSet::Wear;
        QTest::newRow("65499 wear") << THelpKind::Topic << 65499 << true << THelpSet::Wear;
        QTest::newRow("65500 repair") << THelpKind::Topic << 65500 << true << THelpSet::RepairPlanning;
        QTest::newRow("65500 popup") << THelpKind::Popup << 65500 << true << THelpSet::RepairPlanning;
        QTest::newRow("contents") << THelpKind::Contents << 0 << false << THelpSet::Main;
    }
    void appOnHelp()
    {
        QFETCH(THelpKind, command);
        QFETCH(int, context);
        QFETCH(bool, routed);
        QFETCH(THelpSet, set);
        QList<std::pair<THelpKind, int>> shown;
        SetHelpHandler([&](THelpKind kind, int shownContext) { shown.append({kind, shownContext}); });
        // Starts as true so that both outcomes show: a routed request must clear it, and one left
        // to the main help must leave it alone.
        bool callHelp = true;
        const bool handled = AppOnHelp(command, context, callHelp);
        // Removed before the comparisons, because a failing QCOMPARE returns at once and would
        // leave a handler that refers to the dead local list.
        SetHelpHandler({});
        QCOMPARE(handled, routed);
        QCOMPARE(callHelp, !routed);
        QCOMPARE(HelpSetOf(context), set);
        // The expected list stands in parentheses because the preprocessor would otherwise split
        // the macro arguments at the commas inside the template arguments and braces.
        if (routed)
            QCOMPARE(shown, (QList<std::pair<THelpKind, int>>{{command, context}}));
        else
            QVERIFY(shown.isEmpty());
    }

    void idleStatusText()
    {
        QCOMPARE(ResourceStatusText(0, 0, QStringLiteral("Память: 1 и 2")),
                 QStringLiteral("Система: 0 и 0% Память: 1 и 2"));
        QVERIFY(AppIdleStatusText(false).isEmpty());
        // Only the beginning is compared, since the memory figures after it depend on the machine
        // and the moment.
        QVERIFY2(AppIdleStatusText(true).startsWith(QStringLiteral("Система: 0 и 0% Память: ")),
                 qPrintable(AppIdleStatusText(true)));
    }

    void mapLink_data()
    {
        QTest::addColumn<int>("bridge");
        QTest::addColumn<bool>("programExists");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("started");
        QTest::addColumn<QString>("setting");
        const QString question = Box(QStringLiteral("Показать текущий мост на электронной карте?"),
                                     QStringLiteral("Главное окно"), MB_YESNO | MB_ICONQUESTION);
        const QString cannot =
            Box(QStringLiteral("Не могу запустить Trivoly."), QStringLiteral("Главное окно"), MB_OK | MB_ICONERROR);
        const QString search = Box(QStringLiteral("Не удается найти файл <missing>.\r\nХотите попробовать найти его "
                                                  "самостоятельно?"),
                                   Title, MB_YESNO | MB_ICONQUESTION);
        const QString gaveUp = Box(QStringLiteral("Не удается найти файл TRIVOLY.EXE. Проверьте наличие файла на "
                                                  "диске и при необходимости переустановите его."),
                                   Title, MB_OK | MB_ICONINFORMATION);
        const QList<int> yes{IDYES};
        // The real paths lie in a temporary folder that mapLink() creates per row, so the table
        // uses placeholders that paths() fills in there.
        const QString exe = QStringLiteral("<exe>");
        const QString found = QStringLiteral("<found>");
        const QString missing = QStringLiteral("<missing>");
        const QString five = QStringLiteral("5");
        // Bridge 0 ends before the first question, so the prepared answer stays unused.
        QTest::newRow("bridge 0 asks nothing")
            << 0 << true << yes << QString() << true << QStringList() << QStringList() << exe;
        QTest::newRow("no keeps the map closed")
            << 5 << true << QList<int>{IDNO} << QString() << true << QStringList{question} << QStringList() << exe;
        QTest::newRow("started with the bridge number")
            << 5 << true << yes << QString() << true << QStringList{question} << QStringList{exe, five} << exe;
        // Unlike 0, the number -1 still asks and starts the program, only without an argument.
        QTest::newRow("no bridge, no argument")
            << -1 << true << yes << QString() << true << QStringList{question} << QStringList{exe} << exe;
        QTest::newRow("start failure is reported")
            << 5 << true << yes << QString() << false << QStringList{question, cannot} << QStringList{exe, five} << exe;
        // Declining the search does not stop the attempt: the missing path is still passed to
        // Start, which fails and brings the third box.
        QTest::newRow("missing, search declined")
            << 5 << false << QList<int>{IDYES, IDNO} << QString() << false << QStringList{question, search, cannot}
            << QStringList{missing, five} << missing;
        // An empty choice stands for a cancelled file dialog. Nothing is started, so the value of
        // starts has no effect, and the stored path stays as it was.
        QTest::newRow("missing, search cancelled") << 5 << false << QList<int>{IDYES, IDYES} << QString() << true
                                                   << QStringList{question, search, gaveUp} << QStringList() << missing;
        // The chosen file is both started and written to the configuration, so the next call finds
        // it without a search.
        QTest::newRow("missing, found and stored")
            << 5 << false << QList<int>{IDYES, IDYES} << found << true << QStringList{question, search}
            << QStringList{found, five} << found;
    }
    void mapLink()
    {
        QFETCH(int, bridge);
        QFETCH(bool, programExists);
        QFETCH(QList<int>, answers);
        QFETCH(QString, chosen);
        QFETCH(bool, starts);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, started);
        QFETCH(QString, setting);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A blank in the path must stay inside the one program argument.
        const QString exe = dir.filePath(QStringLiteral("map program/trivoly"));
        const QString found = dir.filePath(QStringLiteral("found/trivoly"));
        const QString missing = dir.filePath(QStringLiteral("gone/trivoly"));
        // Empty files are enough, since Start is replaced and nothing is executed. The folders
        // come first because opening a file does not create them; the path in missing is left
        // without a file on purpose.
        for (const QString &file : {exe, found}) {
            QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
            QFile program(file);
            QVERIFY(program.open(QIODevice::WriteOnly));
        }
        // Takes its text by value because replace() changes the string in place. Text without a
        // placeholder, such as "5" or a cancelled choice, comes back unchanged.
        const auto paths = [&](QString text) {
            return text.replace(QStringLiteral("<exe>"), exe)
                .replace(QStringLiteral("<found>"), found)
                .replace(QStringLiteral("<missing>"), missing);
        };
        // Written for every row, because the configuration is shared and the row that stores a
        // found path would otherwise affect a later one.
        GetConfig()->SetTrivolyEXE(programExists ? exe : missing);

        TAnswerer answerer;
        answerer.Answers = answers;
        QStringList askedFor;
        QStringList startedWith;
        TMapProgram map;
        map.Caption = QStringLiteral("Главное окно");
        map.ChooseFile = [&](const QString &file) {
            askedFor << file;
            return paths(chosen);
        };
        map.Start = [&](const QString &program, const QStringList &arguments) {
            // Program and arguments go into one list, so a path split at its blank would show up
            // as an extra element.
            startedWith = QStringList{program} + arguments;
            return starts;
        };
        ShowBridgeOnMap(bridge, map);

        QStringList expectedBoxes;
        for (const QString &box : boxes)
            expectedBoxes << paths(box);
        QStringList expectedStart;
        for (const QString &argument : started)
            expectedStart << paths(argument);
        QCOMPARE(answerer.Asked, expectedBoxes);
        QCOMPARE(startedWith, expectedStart);
        QCOMPARE(GetConfig()->TrivolyEXE(), paths(setting));
        // The file dialog may open only after a yes to the second question, and it must be given
        // the full missing path. With {IDYES, IDNO}, or a single answer, the list stays empty.
        QCOMPARE(askedFor, answers.size() > 1 && answers.at(1) == IDYES ? QStringList{missing} : QStringList());
    }
};

// Supplies main() with the application object and runs the slots. The generated moc code is
// included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestAppHandlers)
#include "test_app_handlers.moc"
