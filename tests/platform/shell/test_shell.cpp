/*
 * Runs the process, shell and single-instance helpers against real shell children, temporary
 * folders and held locks, then checks the results. Table-driven slots take their rows from the
 * _data slot of the same name. Children report through files in a temporary folder, which ReadText
 * reads back. The current folder, the shell opener and the home variable are shared by the whole
 * process, so the tests that swap them put them back for the next one.
 */
#include "platform/shell/process.h"
#include "platform/shell/shell_open.h"
#include "platform/shell/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <future>

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened reads as empty, so a test can poll for one that its child has yet
// to create.
QString ReadText(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QString Sh()
{
    return QStringLiteral("/bin/sh");
}

} // namespace

class TestShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Set before the first child starts; the "environment inherited" row succeeds only if the
    // child receives this variable.
    void initTestCase() { qputenv("VELMAROD_SHELL_TEST", "inherited"); }

    void runAndWait_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("expected");
        QTest::newRow("exit code 3") << Sh() << QStringList{u"-c"_s, u"exit 3"_s} << 3;
        QTest::newRow("exit code 0") << Sh() << QStringList{u"-c"_s, u"true"_s} << 0;
        QTest::newRow("found on PATH") << u"sh"_s << QStringList{u"-c"_s, u"exit 4"_s} << 4;
        // $$ is the shell's own pid, so it kills itself. SIGKILL is 9, which makes the expected
        // result 128 + 9 = 137.
        QTest::newRow("ended by a signal") << Sh() << QStringList{u"-c"_s, u"kill -9 $$"_s} << 128 + SIGKILL;
        QTest::newRow("environment inherited")
            << Sh() << QStringList{u"-c"_s, u"test \"$VELMAROD_SHELL_TEST\" = inherited"_s} << 0;
        // A program that cannot be started gives 1, the same number a started program may return
        // itself.
        QTest::newRow("missing program") << u"/nonexistent/velmarod-program"_s << QStringList() << 1;
        QTest::newRow("missing program on PATH") << u"velmarod-no-such-program"_s << QStringList() << 1;
        // The path exists but is a folder, so starting it fails for another reason than a missing
        // name.
        QTest::newRow("not executable") << u"/"_s << QStringList() << 1;
        QTest::newRow("empty program") << QString() << QStringList() << 1;
    }

    void runAndWait()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, expected);
        QCOMPARE(RunAndWait(program, arguments, 10000), expected);
    }

    void timeoutLeavesChildRunningAndReapsIt()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString pidFile = dir.filePath(u"pid"_s);
        QElapsedTimer timer;
        timer.start();
        // With -c, the first argument after the script becomes $0, so the path needs no quoting
        // inside the script. exec turns the shell into sleep under the same pid, so the pid
        // written is that of the process left running.
        QCOMPARE(RunAndWait(Sh(), {u"-c"_s, u"echo $$ > \"$0\"; exec sleep 30"_s, pidFile}, 200), WAIT_TIMEOUT);
        // The child sleeps 30 seconds, so returning in under 20 shows that the timeout ended the
        // wait, not the child.
        QVERIFY(timer.elapsed() < 20000);

        // The 200 ms may run out before the shell has written its pid, and the redirection creates
        // the file empty first, hence the polling for text.
        QTRY_VERIFY(!ReadText(pidFile).trimmed().isEmpty());
        const pid_t pid = ReadText(pidFile).trimmed().toInt();
        // Unreadable text converts to 0, and kill with pid 0 would signal this test's own process
        // group, so this check must come first.
        QVERIFY(pid > 0);
        // Signal 0 delivers nothing and only asks whether the pid exists.
        QCOMPARE(kill(pid, 0), 0);
        QCOMPARE(kill(pid, SIGKILL), 0);
        // Once reaped, the pid no longer names even a zombie.
        QTRY_VERIFY_WITH_TIMEOUT(kill(pid, 0) == -1 && errno == ESRCH, 10000);
    }

    void workingFolder_data()
    {
        QTest::addColumn<bool>("given");
        QTest::newRow("given folder") << true;
        QTest::newRow("caller's folder") << false;
    }

    void workingFolder()
    {
        QFETCH(bool, given);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // pwd -P prints the path with links resolved, so the expected folder must be resolved too.
        const QString folder = QDir(dir.path()).canonicalPath();
        const QString saved = QDir::currentPath();
        if (!given)
            QVERIFY(QDir::setCurrent(folder));
        // The output name is relative, so where the file lands proves the child's folder as well
        // as what it contains.
        const int result = RunAndWait(Sh(), {u"-c"_s, u"pwd -P > pwd.txt"_s}, 10000, true, given ? folder : QString());
        // Restored before the checks, because a failing QCOMPARE returns from the function at
        // once.
        QDir::setCurrent(saved);
        QCOMPARE(result, 0);
        QCOMPARE(ReadText(folder + u"/pwd.txt"_s).trimmed(), folder);
    }

    void badWorkingFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The script itself would exit with 0, so 1 shows that the child was not simply run in
        // some other folder.
        QCOMPARE(RunAndWait(Sh(), {u"-c"_s, u"exit 0"_s}, 10000, true, dir.filePath(u"missing"_s)), 1);
        QVERIFY(!RunWithShowCmd(Sh(), {u"-c"_s, u"exit 0"_s}, 0, 5, dir.filePath(u"missing"_s)));
    }

    void argumentsArriveUnchanged()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString out = dir.filePath(u"args.txt"_s);
        // Blanks, quotes, expansion characters, non-ASCII text and an empty argument: each would
        // be split, changed or lost if a shell parsed the list again.
        const QStringList passed{
            u"two words"_s, u"it's"_s, u"\"quoted\""_s, u"$HOME; ls *"_s, QString::fromUtf8("мост №1"), QString()};
        // printf repeats its format for each argument, giving one line apiece. The empty last
        // argument still yields its own blank line, so the file ends in two line ends.
        QCOMPARE(RunAndWait(Sh(), QStringList{u"-c"_s, u"printf '%s\\n' \"$@\" > \"$0\""_s, out} + passed, 10000), 0);
        QCOMPARE(ReadText(out), passed.join(u'\n') + u'\n');
    }

    void runWithShowCmd_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("expected");
        QTest::newRow("started, no wait") << Sh() << 0 << true;
        QTest::newRow("started, waited") << Sh() << 10000 << true;
        QTest::newRow("missing program") << u"/nonexistent/velmarod-program"_s << 0 << false;
    }

    void runWithShowCmd()
    {
        QFETCH(QString, program);
        QFETCH(int, timeoutMs);
        QFETCH(bool, expected);
        // The script exits with 7, yet the waited row expects true: the result tells whether the
        // program started, not how it ended.
        QCOMPARE(RunWithShowCmd(program, {u"-c"_s, u"exit 7"_s}, timeoutMs, 3), expected);
    }

    void tempFolderPath() { QCOMPARE(TempFolderPath(), QDir::tempPath() + u'/'); }

    void deleteFiles()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString name = dir.filePath(u"document.htm"_s);
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(ShellDeleteFiles(name, false));
        QVERIFY(!QFile::exists(name));
        // The file is already gone, so deleting it again must report failure.
        QVERIFY(!ShellDeleteFiles(name, false));
        // A file that cannot go to the trash is reported, never deleted instead.
        QVERIFY(!ShellDeleteFiles(name, true));
    }

    void parseGotoBridge_data();
    void parseGotoBridge();
    void gotoBridgeReachesRunningCopy();
    void instanceLockHeldWhileACopyRuns();
    void openGoesToOpener()
    {
        QList<QUrl> opened;
        // The opener keeps a reference to the local list, so it is cleared before that list goes
        // out of scope.
        SetShellOpener([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        QVERIFY(ShellOpenFile(u"/tmp/doc 1.htm"_s));
        QVERIFY(ShellOpenUrl(QUrl(u"https://example.org/x"_s)));
        QVERIFY(!ShellOpenFile(QString()));
        SetShellOpener({});
        // The local path arrives as a file URL, and the empty name left no entry.
        QCOMPARE(opened, (QList<QUrl>{QUrl::fromLocalFile(u"/tmp/doc 1.htm"_s), QUrl(u"https://example.org/x"_s)}));
    }
};

void TestShell::parseGotoBridge_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("bridge");
    QTest::newRow("a number") << QByteArray("GOTOBRIDGE 5\n") << true << 5;
    QTest::newRow("zero") << QByteArray("GOTOBRIDGE 0\n") << true << 0;
    QTest::newRow("negative") << QByteArray("GOTOBRIDGE -1\n") << true << -1;
    QTest::newRow("largest") << QByteArray("GOTOBRIDGE 2147483647\n") << true << 2147483647;
    // One past the largest signed 32-bit value must be refused, not wrapped to a negative number.
    QTest::newRow("past 32 bits") << QByteArray("GOTOBRIDGE 2147483648\n") << false << 0;
    QTest::newRow("not a number") << QByteArray("GOTOBRIDGE x\n") << false << 0;
    QTest::newRow("hex") << QByteArray("GOTOBRIDGE 0x10\n") << false << 0;
    QTest::newRow("blank after") << QByteArray("GOTOBRIDGE 5 \n") << false << 0;
    QTest::newRow("no number") << QByteArray("GOTOBRIDGE \n") << false << 0;
    // Without its line end, "GOTOBRIDGE 5" could be the first part of "GOTOBRIDGE 57", so it is
    // refused.
    QTest::newRow("no line end") << QByteArray("GOTOBRIDGE 5") << false << 0;
    QTest::newRow("activate") << QByteArray("ACTIVATE\n") << false << 0;
}

void TestShell::parseGotoBridge()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, accepted);
    QFETCH(int, bridge);
    int got = 0;
    QCOMPARE(ParseGotoBridge(line, &got), accepted);
    // The number is compared only for accepted lines; the 0 in the refused rows is a filler.
    if (accepted)
        QCOMPARE(got, bridge);
}

void TestShell::gotoBridgeReachesRunningCopy()
{
    // The process id keeps test runs going on at the same time from competing for one lock.
    const QString caption = QStringLiteral("Test %1").arg(QCoreApplication::applicationPid());
    TInstanceGuard running(QStringLiteral("TTestMain"), caption);
    QVERIFY(running.TryAcquire());
    QVERIFY(running.Listen());
    // Both spies are attached before the sender starts, so no signal can be missed.
    QSignalSpy asked(&running, &TInstanceGuard::GotoBridgeRequested);
    QSignalSpy activated(&running, &TInstanceGuard::ActivateRequested);
    // The later copy blocks on its answer, so it runs beside this thread's event loop.
    auto later =
        std::async(std::launch::async, [&] { return SendGotoBridge(QStringLiteral("TTestMain"), caption, 5); });
    // QTRY_COMPARE runs the event loop while it waits, which lets the running copy receive the
    // request.
    QTRY_COMPARE(asked.count(), 1);
    QCOMPARE(asked.at(0).at(0).toInt(), 5);
    // A bridge request also asks for activation, once.
    QCOMPARE(activated.count(), 1);
    QVERIFY(later.get());
}

void TestShell::instanceLockHeldWhileACopyRuns()
{
    const QString caption = QStringLiteral("Held %1").arg(QCoreApplication::applicationPid());
    QVERIFY(!InstanceLockHeld(QStringLiteral("TTestMain"), caption));
    {
        // The block bounds the guard's life: its end must free the lock for the last check.
        TInstanceGuard running(QStringLiteral("TTestMain"), caption);
        QVERIFY(running.TryAcquire());
        QVERIFY(InstanceLockHeld(QStringLiteral("TTestMain"), caption));
        // Asking takes nothing: the copy still holds its lock.
        QVERIFY(InstanceLockHeld(QStringLiteral("TTestMain"), caption));
        QVERIFY(!InstanceLockHeld(QStringLiteral("TTestMain"), caption + QStringLiteral(" other")));
        // The home folder is part of the lock's identity too. The answer is stored so that the
        // variable is restored before a check can return early.
        const QByteArray home = qgetenv("VELMAROD_HOME");
        qputenv("VELMAROD_HOME", home + "/elsewhere");
        const bool otherHome = InstanceLockHeld(QStringLiteral("TTestMain"), caption);
        qputenv("VELMAROD_HOME", home);
        QVERIFY(!otherHome);
    }
    QVERIFY(!InstanceLockHeld(QStringLiteral("TTestMain"), caption));
}

QTEST_GUILESS_MAIN(TestShell)
#include "test_shell.moc"
