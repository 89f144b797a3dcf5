// The installer's decisions as tables: size texts, the start window's buttons, the component choice, the paths
// of the record and the InstallDir rule.
#include "installer/setup/setup_logic.h"
#include "platform/text/format.h"

#include <QSet>
#include <QTest>

// Lets a TRunFacts travel through QTest's columns, which store values as QVariant:
// updateButtons_data fills the "facts" column with it and updateButtons fetches it back by type.
Q_DECLARE_METATYPE(TRunFacts)

class TestSetupLogic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test ties a test to its table by name: formatSize runs once for each row that
    // formatSize_data adds. Renaming one half of such a pair without the other leaves the test
    // without its rows.
    void formatSize_data();
    void formatSize();
    void formatSizeUsesTheProgramsSeparator();
    void updateButtons_data();
    void updateButtons();
    void setupChoice_data();
    void setupChoice();
    void spaceRefusal_data();
    void spaceRefusal();
    void parentDir_data();
    void parentDir();
    void needCopyInstaller_data();
    void needCopyInstaller();
    void installDirs_data();
    void installDirs();
};

// The rows fix three significant digits: a value below 1 shows three decimals, below 10 two, below
// 100 one, and from 100 on none. The texts hold a comma, so they also rely on the decimal
// separator that FormatSettings() has while this test runs.
void TestSetupLogic::formatSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // 2779687 / 1048576 is about 2.651, which three digits turn into 2,65.
    QTest::newRow("program box") << qint64(2779687) << QStringLiteral("2,65 MB");
    QTest::newRow("database box") << qint64(16441352) << QStringLiteral("15,7 MB");
    // The blank after the number is followed by the place of the unit letter, itself blank for
    // plain bytes; hence two blanks before B here and one in " KB".
    QTest::newRow("999 keeps bytes, two blanks") << qint64(999) << QStringLiteral("999  B");
    // The step to the next unit comes above 999, not at 1024, so that the number never needs four
    // digits: 1000 / 1024 is 0.9766, shown as 0,977 KB.
    QTest::newRow("1000 is above 999") << qint64(1000) << QStringLiteral("0,977 KB");
    // The sum is 28903867 bytes, or 27.565 MB. The same total returns in setupChoice_data and, as
    // the need, in spaceRefusal_data.
    QTest::newRow("the four boxes together")
        << qint64(2779687 + 2764302 + 16441352 + 6918526) << QStringLiteral("27,6 MB");
    QTest::newRow("manual box") << qint64(2764302) << QStringLiteral("2,64 MB");
    QTest::newRow("engine box") << qint64(6918526) << QStringLiteral("6,60 MB");
    QTest::newRow("nothing") << qint64(0) << QStringLiteral("0,000  B");
    QTest::newRow("one byte") << qint64(1) << QStringLiteral("1,00  B");
    QTest::newRow("ten bytes, padded to three") << qint64(10) << QStringLiteral("10,0  B");
    // The cast stands on the first factor so that the product is computed in 64 bits; 5368709120
    // does not fit a 32-bit int.
    QTest::newRow("gigabytes") << qint64(5) * 1024 * 1024 * 1024 << QStringLiteral("5,00 GB");
    QTest::newRow("beyond terabytes stays T") << (qint64(1) << 60) << QStringLiteral("1,00 TB");
}

void TestSetupLogic::formatSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(FormatSize(bytes), text);
}

void TestSetupLogic::formatSizeUsesTheProgramsSeparator()
{
    // FormatSettings() gives access to settings shared by the whole program, so the change made
    // here would reach the other tests if it stayed.
    const QChar saved = FormatSettings().DecimalSeparator;
    FormatSettings().DecimalSeparator = u'.';
    const QString text = FormatSize(2779687);
    // The separator goes back before the comparison, because a failing QCOMPARE returns from the
    // function at once and would leave the point in place for the tables that expect commas.
    FormatSettings().DecimalSeparator = saved;
    QCOMPARE(text, QStringLiteral("2.65 MB"));
}

// The rows build on copies: bare, noArchive, installed and onlyEngine start from disc, both from
// installed, lost and noEngine from both, engineGone from onlyEngine. Changing one set of facts
// therefore changes the rows derived from it too.
void TestSetupLogic::updateButtons_data()
{
    QTest::addColumn<TRunFacts>("facts");
    // The names are compared as one text, so they must stand in the order of the flags array in
    // updateButtons.
    QTest::addColumn<QString>("shown"); // the buttons and the two Can... flags that are true

    TRunFacts disc;
    disc.HasIndex = disc.HasManual = disc.HasProgramArchive = disc.HasSystemDbArchive = true;
    QTest::newRow("full disc, nothing installed")
        << disc << QStringLiteral("Manual Contents Setup CanProgram CanManual");

    // Without the index Contents goes; without the manual both Manual and CanManual go. Setup
    // stays because the program can still be installed.
    TRunFacts bare = disc;
    bare.HasIndex = false;
    bare.HasManual = false;
    QTest::newRow("no Index.htm, no manual") << bare << QStringLiteral("Setup CanProgram");

    // The program needs both archives: losing the system database's one clears CanProgram, while
    // the manual alone keeps Setup available.
    TRunFacts noArchive = disc;
    noArchive.HasSystemDbArchive = false;
    QTest::newRow("program archive without the system database's")
        << noArchive << QStringLiteral("Manual Contents Setup CanManual");

    // An installed program brings Run and Delete and is no longer offered for installation.
    // ManualDir is still empty, so CanManual stays true and keeps Setup shown.
    TRunFacts installed = disc;
    installed.SystemDbInstalled = installed.ProgramFound = installed.RecordExists = true;
    installed.VelmarodDir = QStringLiteral("/h/Velmarod.Test/Bin");
    QTest::newRow("program installed, manual not yet")
        << installed << QStringLiteral("Run Manual Contents Setup Delete CanManual");

    // With both folders recorded nothing is left to install, and Setup disappears.
    TRunFacts both = installed;
    both.ManualDir = QStringLiteral("/h/Velmarod.Test/Doc");
    QTest::newRow("program and manual installed") << both << QStringLiteral("Run Manual Contents Delete");

    // A missing program file takes away Run alone. The folder is still recorded and the system
    // database installed, so the program is not offered again.
    TRunFacts lost = both;
    lost.ProgramFound = false;
    QTest::newRow("recorded program whose file is gone") << lost << QStringLiteral("Manual Contents Delete");

    // Here VelmarodDir is still recorded, yet CanProgram returns because SystemDbInstalled is
    // false. The recorded folder also keeps Delete.
    TRunFacts noEngine = both;
    noEngine.SystemDbInstalled = false;
    noEngine.ProgramFound = false;
    noEngine.ManualDir.clear();
    QTest::newRow("record without a complete system database offers the program again")
        << noEngine << QStringLiteral("Manual Contents Setup Delete CanProgram CanManual");

    // No folder is recorded, but InstalledBDE together with an installed system database is enough
    // for Delete.
    TRunFacts onlyEngine = disc;
    onlyEngine.RecordExists = onlyEngine.SystemDbInstalled = onlyEngine.InstalledBDE = true;
    QTest::newRow("record holding only the system database")
        << onlyEngine << QStringLiteral("Manual Contents Setup Delete CanProgram CanManual");

    // RecordExists and InstalledBDE stay true and Delete still goes: without a recorded folder it
    // depends on SystemDbInstalled.
    TRunFacts engineGone = onlyEngine;
    engineGone.SystemDbInstalled = false;
    QTest::newRow("recorded system database no longer complete")
        << engineGone << QStringLiteral("Manual Contents Setup CanProgram CanManual");
}

// Joins the names of the true flags into one text, so a failed row shows the whole set of buttons
// at once instead of the first flag that differs.
void TestSetupLogic::updateButtons()
{
    QFETCH(TRunFacts, facts);
    QFETCH(QString, shown);
    const TRunButtons b = UpdateButtonsFor(facts);
    QStringList got;
    const std::pair<bool, const char *> flags[] = {{b.Run, "Run"},
                                                   {b.Manual, "Manual"},
                                                   {b.Contents, "Contents"},
                                                   {b.Setup, "Setup"},
                                                   {b.Delete, "Delete"},
                                                   {b.CanInstallProgram, "CanProgram"},
                                                   {b.CanInstallManual, "CanManual"}};
    for (const auto &[on, name] : flags)
        if (on)
            got << QString::fromLatin1(name);
    QCOMPARE(got.join(u' '), shown);
}

void TestSetupLogic::setupChoice_data()
{
    QTest::addColumn<bool>("program");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<bool>("database");
    QTest::addColumn<bool>("systemDbInstalled");
    QTest::addColumn<bool>("copyInstaller");
    QTest::addColumn<bool>("canStart");
    QTest::addColumn<bool>("systemDbChecked");
    QTest::addColumn<qint64>("required");

    // 28903867 bytes, the sum of the four sizes that setupChoice puts into the choice; both places
    // must change together.
    const qint64 all = 2779687 + 2764302 + 16441352 + 6918526;
    // The system database is not the user's choice: it is checked because the program is chosen
    // and it is not installed yet, and its 6918526 bytes then count.
    QTest::newRow("everything, no system database: 27,6 MB")
        << true << true << true << false << false << true << true << all;
    QTest::newRow("everything with Run copied") << true << true << true << false << true << true << true << all + 1000;
    // An installed system database is neither checked nor counted, which leaves 21985341 bytes.
    QTest::newRow("system database already there")
        << true << true << true << true << false << true << false << all - 6918526;
    // The database alone has a size, 16441352 plus 1000 for Run, but does not allow a start, so a
    // size above zero does not mean that setup can begin.
    QTest::newRow("only the database: no start")
        << false << false << true << false << true << false << false << qint64(16441352 + 1000);
    // The manual can be installed on its own and does not pull in the system database, although
    // that is missing.
    QTest::newRow("only the manual") << false << true << false << false << false << true << false << qint64(2764302);
    // CopyInstaller is true here and the size is still 0: Run's 1000 bytes count only once a
    // component is chosen.
    QTest::newRow("nothing: no size, no Run")
        << false << false << false << false << true << false << false << qint64(0);
}

void TestSetupLogic::setupChoice()
{
    QFETCH(bool, program);
    QFETCH(bool, manual);
    QFETCH(bool, database);
    QFETCH(bool, systemDbInstalled);
    QFETCH(bool, copyInstaller);
    QFETCH(bool, canStart);
    QFETCH(bool, systemDbChecked);
    QFETCH(qint64, required);

    TSetupChoice choice;
    choice.Program = program;
    choice.Manual = manual;
    choice.Database = database;
    choice.SystemDbInstalled = systemDbInstalled;
    choice.CopyInstaller = copyInstaller;
    // These sizes match the terms used in setupChoice_data. Run's round 1000 makes its share easy
    // to see in a wrong total.
    choice.ProgramSize = 2779687;
    choice.ManualSize = 2764302;
    choice.DatabaseSize = 16441352;
    choice.SystemDbSize = 6918526;
    choice.RunFileSize = 1000;
    QCOMPARE(SetupCanStart(choice), canStart);
    QCOMPARE(SetupSystemDbChecked(choice), systemDbChecked);
    QCOMPARE(SetupRequiredSize(choice), required);
}

// Setup asks for twice the required size. An empty text means that the space suffices or cannot be
// judged; otherwise the text is the refusal shown to the user.
void TestSetupLogic::spaceRefusal_data()
{
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<qint64>("required");
    QTest::addColumn<QString>("text");
    const qint64 need = 28903867;
    QTest::newRow("twice the need is enough") << 2 * need << need << QString();
    // 57807733 bytes are 55.13 MB, against a limit of 57807734. The message names the plain need
    // of 27,6 MB, not the doubled figure that decided the refusal.
    QTest::newRow("one byte less refuses")
        << 2 * need - 1 << need
        << QStringLiteral("На выбранном для установки диске /home/u: может не хватить свободного пространства.\r\n"
                          "Имеется 55,1 MB, а требуется немного более 27,6 MB.");
    // A negative size stands for unknown and must be told apart from 0, which the next row
    // refuses.
    QTest::newRow("free size unknown refuses nothing") << qint64(-1) << need << QString();
    QTest::newRow("nothing free") << qint64(0) << qint64(1)
                                  << QStringLiteral("На выбранном для установки диске /home/u: может не хватить "
                                                    "свободного пространства.\r\nИмеется 0,000  B, а требуется "
                                                    "немного более 1,00  B.");
}

void TestSetupLogic::spaceRefusal()
{
    QFETCH(qint64, freeBytes);
    QFETCH(qint64, required);
    QFETCH(QString, text);
    // The folder must be the one written into the expected texts of the table.
    QCOMPARE(SetupSpaceRefusal(QStringLiteral("/home/u"), freeBytes, required), text);
}

// The parent is what precedes the last separator, provided at least three characters remain;
// otherwise the result is empty, which callers can take as "no parent".
void TestSetupLogic::parentDir_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("parent");
    QTest::newRow("program folder") << QStringLiteral("/home/u/Velmarod.Test/Bin")
                                    << QStringLiteral("/home/u/Velmarod.Test");
    // This row and the next fix the limit: "/ab" has three characters and is kept, "/a" has two
    // and gives an empty text.
    QTest::newRow("three characters remain") << QStringLiteral("/ab/Bin") << QStringLiteral("/ab");
    QTest::newRow("two characters remain") << QStringLiteral("/a/Bin") << QString();
    QTest::newRow("in the root") << QStringLiteral("/Bin") << QString();
    QTest::newRow("no separator") << QStringLiteral("Bin") << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("trash under the run folder")
        << QStringLiteral("/home/u/Velmarod.Test/trash") << QStringLiteral("/home/u/Velmarod.Test");
}

void TestSetupLogic::parentDir()
{
    QFETCH(QString, path);
    QFETCH(QString, parent);
    QCOMPARE(ParentDir(path), parent);
}

void TestSetupLogic::needCopyInstaller_data()
{
    QTest::addColumn<bool>("recordExists");
    QTest::addColumn<QString>("runDir");
    QTest::addColumn<QString>("velmarodDir");
    QTest::addColumn<QString>("manualDir");
    QTest::addColumn<QString>("existing"); // the one file that exists
    QTest::addColumn<bool>("need");

    const QString t = QStringLiteral("/home/u/Velmarod.Test");
    // Without a record the copy is needed even though Run lies in the folder, so the file check
    // matters only once a record exists.
    QTest::newRow("no record") << false << t << QString() << QString() << t + QStringLiteral("/Run") << true;
    QTest::newRow("Run in RunDir") << true << t << QString() << QString() << t + QStringLiteral("/Run") << false;
    // RunDir is empty here: Run is looked for in the parent of the recorded program folder,
    // .../Velmarod.Test for .../Velmarod.Test/Bin. The next row does the same with the manual
    // folder.
    QTest::newRow("Run beside the program folder")
        << true << QString() << t + QStringLiteral("/Bin") << QString() << t + QStringLiteral("/Run") << false;
    QTest::newRow("Run beside the manual folder")
        << true << QString() << QString() << t + QStringLiteral("/Doc") << t + QStringLiteral("/Run") << false;
    QTest::newRow("recorded folders without Run")
        << true << t << t + QStringLiteral("/Bin") << t + QStringLiteral("/Doc") << QStringLiteral("/elsewhere/Run")
        << true;
    // An empty folder must not be joined with the file name: that would give "/Run", which exists
    // in this row, and wrongly report the copy as present.
    QTest::newRow("record without folders")
        << true << QString() << QString() << QString() << QStringLiteral("/Run") << true;
}

void TestSetupLogic::needCopyInstaller()
{
    QFETCH(bool, recordExists);
    QFETCH(QString, runDir);
    QFETCH(QString, velmarodDir);
    QFETCH(QString, manualDir);
    QFETCH(QString, existing);
    QFETCH(bool, need);
    // The braces fill the fields by position: record present, run folder, program folder, manual
    // folder. The three texts share a type, so the compiler would not notice a swap.
    const TRecordDirs record{recordExists, runDir, velmarodDir, manualDir};
    // The lambda replaces the disk. It compares whole texts, so a path joined with a doubled
    // separator would not match.
    QCOMPARE(NeedCopyInstaller(record, QStringLiteral("Run"), [&](const QString &path) { return path == existing; }),
             need);
}

// The four slots are walked from the first: the walk ends at an empty slot or at one already
// holding the folder, and when neither is met the last slot takes the folder.
void TestSetupLogic::installDirs_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("after");

    const QString a = QStringLiteral("/media/a"), b = QStringLiteral("/media/b"), c = QStringLiteral("/media/c"),
                  d = QStringLiteral("/media/d"), e = QStringLiteral("/media/e");
    QTest::newRow("first install") << QStringList{{}, {}, {}, {}} << a << QStringList{a, {}, {}, {}};
    QTest::newRow("second install from one folder adds nothing")
        << QStringList{a, {}, {}, {}} << a << QStringList{a, {}, {}, {}};
    QTest::newRow("another folder takes the next") << QStringList{a, {}, {}, {}} << b << QStringList{a, b, {}, {}};
    // The walk passes a, meets b in the second slot and stops there, before it reaches the empty
    // third one.
    QTest::newRow("met on the way before an empty one") << QStringList{a, b, {}, {}} << b << QStringList{a, b, {}, {}};
    QTest::newRow("three differ: the fourth is taken") << QStringList{a, b, c, {}} << d << QStringList{a, b, c, d};
    // Nothing is shifted: a, b and c keep their slots and only d is lost.
    QTest::newRow("the fourth is overwritten") << QStringList{a, b, c, d} << e << QStringList{a, b, c, e};
    // The empty first slot ends the walk before the a in the second is seen, so the folder is
    // written a second time.
    QTest::newRow("a gap stops the walk") << QStringList{{}, a, {}, {}} << a << QStringList{a, a, {}, {}};
}

void TestSetupLogic::installDirs()
{
    QFETCH(QStringList, before);
    QFETCH(QString, folder);
    QFETCH(QStringList, after);
    TInstallDirs dirs;
    // Each "before" list needs four entries, empty ones included, because at() does not accept an
    // index past the end.
    for (int i = 0; i < 4; ++i)
        dirs[i] = before.at(i);
    AddInstallDir(dirs, folder);
    QCOMPARE(QStringList(dirs.begin(), dirs.end()), after);
}

// Runs the tests with a QCoreApplication, so they need no display. The moc include below is
// required because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestSetupLogic)
#include "test_setup_logic.moc"
