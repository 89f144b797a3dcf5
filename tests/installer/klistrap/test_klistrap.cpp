// klistrap over a clock of the test's own: the argument count, the wait for the parent and what it removes.
#include "installer/klistrap/klistrap.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A clock that moves only when the helper sleeps, and a parent that ends after a number of looks.
struct TFakeSystem
{
    std::chrono::steady_clock::time_point Time{};
    // Looks that still find the parent alive: with 2, two looks answer alive and the third ended.
    // A negative count is never decremented and answers alive on every look.
    int ParentLooksLeft = 0;
    std::chrono::milliseconds Slept{0};

    // The callbacks hold this object by pointer, so it must outlive the returned TKlistrapSystem
    // and must not move meanwhile. They are given by position: clock, parent check, pause.
    TKlistrapSystem System()
    {
        return {
            [this] { return Time; },
            [this] { return ParentLooksLeft < 0 || ParentLooksLeft-- > 0; },
            [this](std::chrono::milliseconds pause) {
                // Both advance together, so a wait of many seconds ends at once and its length can
                // still be checked afterwards.
                Time += pause;
                Slept += pause;
            },
        };
    }
};

bool Touch(const QString &path)
{
    // The file closes as the function returns, so the byte is flushed before the caller goes on.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

} // namespace

class TestKlistrap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void removesAfterTheParent_data();
    void removesAfterTheParent();
};

void TestKlistrap::removesAfterTheParent_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("parentLooks"); // -1: the parent never ends
    QTest::addColumn<bool>("extraFile");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<bool>("folderRemoved");

    const QStringList run{QStringLiteral("Run")};
    QTest::newRow("parent already ended") << run << 0 << false << true << true;
    QTest::newRow("parent ends after a few looks") << run << 5 << false << true << true;
    QTest::newRow("another file keeps the folder") << run << 2 << true << true << false;
    QTest::newRow("parent alive past 15 s: nothing deleted") << run << -1 << false << false << false;
    QTest::newRow("no argument: nothing deleted") << QStringList() << 0 << false << false << false;
    QTest::newRow("two arguments: nothing deleted")
        << QStringList{QStringLiteral("Run"), QStringLiteral("Run")} << 0 << false << false << false;
    // Taken from the folder, this path leads to the second Run, which the test puts beside the
    // folder and expects to survive in every row.
    QTest::newRow("a path, not a name: nothing deleted")
        << QStringList{QStringLiteral("../Run")} << 0 << false << false << false;
}

void TestKlistrap::removesAfterTheParent()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, parentLooks);
    QFETCH(bool, extraFile);
    QFETCH(bool, removed);
    QFETCH(bool, folderRemoved);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString folder = temp.filePath(QStringLiteral("Velmarod.Test"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(Touch(folder + QStringLiteral("/Run")));
    QVERIFY(Touch(folder + QStringLiteral("/klistrap")));
    QVERIFY(Touch(temp.filePath(QStringLiteral("Run"))));
    if (extraFile)
        QVERIFY(Touch(folder + QStringLiteral("/notes.txt")));

    std::vector<std::string> args;
    for (const QString &argument : arguments)
        args.push_back(argument.toStdString());
    TFakeSystem fake;
    fake.ParentLooksLeft = parentLooks;
    const int code =
        RunKlistrap(args, (folder + QStringLiteral("/klistrap")).toStdString(), folder.toStdString(), fake.System());
    // Refused arguments and a wait given up also end with 0, so only the files tell the cases
    // apart.
    QCOMPARE(code, 0);
    // Run and klistrap share one expected result: both go or both stay.
    QCOMPARE(QFile::exists(folder + QStringLiteral("/Run")), !removed);
    QCOMPARE(QFile::exists(folder + QStringLiteral("/klistrap")), !removed);
    QCOMPARE(QFileInfo::exists(folder), !folderRemoved);
    QVERIFY(QFile::exists(temp.filePath(QStringLiteral("Run"))));
    if (parentLooks < 0) {
        // Given up just past the limit, and never before it.
        QVERIFY(fake.Slept > KlistrapMaxWait);
        // With a limit of 15 s the total must lie above 15000 ms and reach at most 15100 ms, so a
        // longer last pause in the helper would fail here.
        QVERIFY(fake.Slept <= KlistrapMaxWait + std::chrono::milliseconds(100));
    }
}

QTEST_GUILESS_MAIN(TestKlistrap)
#include "test_klistrap.moc"
