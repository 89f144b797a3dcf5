// The installer's work on files and the settings store: the deletion guards, the removal, the system database
// check, the archives, and an installation and uninstallation in a home of the test's own.
#include "installer_fixture.h"

#include "installer/setup/archive.h"
#include "installer/setup/install.h"
#include "installer/setup/record.h"
#include "installer/setup/removal.h"
#include "installer/setup/settings_writer.h"
#include "installer/setup/system_db.h"
#include "platform/registry/registry.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Lets QTest carry QList<TArchiveItem> as a data column, which the unpacking tests use.
Q_DECLARE_METATYPE(TArchiveItem)

namespace {

// A home with its XDG folders and a distribution folder, both in one temporary folder; the store is the home's.
class THomeAndDist
{
public:
    // The old VELMAROD_HOME is already saved when this body clears it, because member initializers
    // run first. The cache is reset last, once the variables point at the new home, so that
    // nothing loaded for an earlier home is used.
    THomeAndDist()
    {
        // Set in the body because m_temp is declared after Home and Dist, and so isn't built yet
        // when those two are initialized.
        Home = m_temp.filePath(QStringLiteral("home"));
        Dist = m_temp.filePath(QStringLiteral("dist"));
        for (const char *folder : {".config", ".local/share", "Desktop"})
            QDir().mkpath(Home + u'/' + QString::fromLatin1(folder));
        qputenv("HOME", Home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (Home + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (Home + QStringLiteral("/.local/share")).toUtf8());
        qunsetenv("VELMAROD_HOME");
        ResetRegistryCache();
    }
    // The body runs before the members are destroyed, so the cache is dropped while the temporary
    // folder still exists.
    ~THomeAndDist()
    {
        ResetRegistryCache();
        qputenv("VELMAROD_HOME", m_savedHome);
    }

    // One chain of conditions, evaluated left to right and stopped at the first failure. The order
    // matters for the database: it has to be built before systemdb.tar.xz packs its bytes.
    bool MakeDist() const
    {
        const QString install = Dist + QStringLiteral("/Install/");
        QDir().mkpath(install);
        // The staging folder lies beside the home and the distribution, so it shows in neither
        // one's listing.
        const QString db = m_temp.filePath(QStringLiteral("stage/system.sqlite"));
        return WriteBytes(Dist + QStringLiteral("/Run"), "#!/bin/sh\n") && MakeSystemDb(db)
               && WriteTarXz(install + QStringLiteral("velmarod.tar.xz"),
                             {{QStringLiteral("Bin"), {}, TArchiveItem::Folder},
                              {QStringLiteral("Bin/Velmarod"), "program"},
                              {QStringLiteral("Bin/velmarod.svg"), "<svg/>"},
                              {QStringLiteral("help/main/contents.html"), "<html/>"},
                              {QStringLiteral("Template/Word/Form0.dotx"), "template"},
                              {QStringLiteral("DmgFiles/SafeSpeed.Dat"), "norms"}})
               && WriteTarXz(install + QStringLiteral("systemdb.tar.xz"),
                             {{QStringLiteral("SystemDB/system.sqlite"), ReadBytes(db)}})
               && WriteTarXz(
                   install + QStringLiteral("demodb.tar.xz"),
                   {{QStringLiteral("DemoDB/velmarod.sqlite"), "demo"}, {QStringLiteral("DemoDB/DATABASE.ID"), "1"}})
               && WriteBytes(install + QStringLiteral("manifest.txt"),
                             "size program 100\nsize systemdb 200\nsize demodb 300\nsize manual 400\n"
                             "checksum SafeSpeed.Dat 1A2B3C4D\nchecksum ReqGabarit.Dat 00000010\n"
                             "checksum Scores.Dat FFFFFFFF\n")
               && WriteBytes(Dist + QStringLiteral("/DOC/Manual.pdf"), "%PDF manual")
               && WriteBytes(Dist + QStringLiteral("/DOC/ManualDmg.pdf"), "%PDF wear")
               && WriteBytes(Dist + QStringLiteral("/Index.htm"), "<html/>");
    }

    // The folder isn't created here; tests that need it beforehand make it themselves.
    QString Target() const { return Home + QStringLiteral("/Velmarod.Test"); }

    // All parts are switched on and the run file defaults to the distribution's own. Tests that
    // want a partial installation switch parts off in the returned copy.
    TInstallPlan FullPlan(const QString &runFile = QString()) const
    {
        TInstallPlan plan;
        plan.RunFile = runFile.isEmpty() ? Dist + QStringLiteral("/Run") : runFile;
        plan.Target = Target();
        plan.Program = plan.Manual = plan.Database = plan.SystemDb = plan.CopyInstaller = true;
        plan.Places = CurrentEntryPlaces();
        return plan;
    }

    // Call it after the installation: SystemDbInstalled is worked out from the record and settings
    // as they stand at that moment. runFile decides whether the uninstaller acts as the
    // distribution's copy or the installed one.
    TUninstallPlan Uninstall(const QString &runFile, bool velmarodRuns = false) const
    {
        TUninstallPlan plan;
        plan.RunFile = runFile;
        plan.Home = Home;
        plan.Places = CurrentEntryPlaces();
        plan.SystemDbInstalled = !FindInstalledSystemDb(ReadInstallRecord()).isEmpty();
        // Stands in for the check for a running program, so a test can pretend that it runs. The
        // flag is captured by value because the plan outlives this call.
        plan.VelmarodRuns = [velmarodRuns] {
            return velmarodRuns;
        };
        return plan;
    }

    // Gives a path in the temporary folder, outside the home unless the argument says otherwise.
    // Nothing is created.
    QString Path(const char *relative) const { return m_temp.filePath(QString::fromUtf8(relative)); }

    QString Home;
    QString Dist;

private:
    // Deletes the whole folder, home and distribution included, when the fixture goes.
    QTemporaryDir m_temp;
    QByteArray m_savedHome = qgetenv("VELMAROD_HOME");
};

// Gives any value as text so that one comparison serves all types. A missing key or value reads
// "<missing>", which keeps it apart from a value that exists but is empty.
QString ReadValue(THKey hive, const QString &key, const QString &name)
{
    TRegistry registry(hive);
    if (!registry.OpenKeyReadOnly(key) || !registry.ValueExists(name))
        return QStringLiteral("<missing>");
    // The cast to quint32 keeps a checksum with the top bit set at eight digits: -1 reads
    // FFFFFFFF. Leading zeros are lost, so 00000010 reads 10.
    if (registry.GetDataType(name) == TRegDataType::rdInteger)
        return QString::number(quint32(registry.ReadInteger(name)), 16).toUpper();
    return registry.ReadString(name);
}

} // namespace

// Each test builds its own THomeAndDist, so none depends on what another left behind. A function
// ending in _data supplies the rows for the test of the same name, which then runs once for each
// row with a fresh home.
class TestSetup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void removalRefusal_data();
    void removalRefusal();
    void removeTreeRemovesLinksNeverTheirTargets();
    void removeTreeKeepsTheRunningFile();
    void systemDbComplete_data();
    void systemDbComplete();
    void uninstallSystemDbKeepsAFolderWithAnotherFile();
    void unpackRefusesUnsafeEntries_data();
    void unpackRefusesUnsafeEntries();
    void unpackDropsSetIdAndWorldWriteBits_data();
    void unpackDropsSetIdAndWorldWriteBits();
    void installWritesTreeSettingsRecordAndEntries();
    void secondInstallFromOneFolderAddsNoInstallDir();
    void aCompleteSystemDbTheSettingsNameIsKept();
    void damagedArchiveLeavesTheHomeAsItWas();
    void failureOnTheLastEntryPutsTheEditedDemoDbBack();
    void unwritableRecordRestoresTheUserSettings();
    void uninstallFromTheDistributionLeavesItWhole();
    void uninstallWhileVelmarodRunsRemovesNothing();
    void uninstallFromTheInstalledCopyLeavesRunForKlistrap();
    void uninstallRefusesARecordPointingAtTheHome();
    void uninstallLeavesRecordedFilesItDidNotMake_data();
    void uninstallLeavesRecordedFilesItDidNotMake();
};

// An empty reason means that the folder may be removed. Several rows carry the marker and are
// still refused, which shows that the marker alone doesn't permit a removal.
void TestSetup::removalRefusal_data()
{
    QTest::addColumn<QString>("folder"); // "~" the home, "@" the temporary folder
    QTest::addColumn<bool>("marked");
    QTest::addColumn<QString>("reason");
    QTest::newRow("the target with its marker") << QStringLiteral("~/Velmarod.Test") << true << QString();
    QTest::newRow("the target without a marker")
        << QStringLiteral("~/Velmarod.Test") << false << QStringLiteral("папка не создана установкой");
    QTest::newRow("empty") << QString() << false << QStringLiteral("папка не указана");
    // The marker here goes to the real target, so the refusal comes from the path's form.
    QTest::newRow("relative") << QStringLiteral("Velmarod.Test") << true << QStringLiteral("путь не полный");
    QTest::newRow("root") << QStringLiteral("/") << false << QStringLiteral("корень файловой системы");
    // "/tmp/.." leads to "/" without being spelt so; comparing the raw text with "/" would miss
    // it.
    QTest::newRow("root spelt long") << QStringLiteral("/tmp/..") << false << QStringLiteral("корень файловой системы");
    QTest::newRow("the home") << QStringLiteral("~") << true << QStringLiteral("домашняя папка");
    // "@" becomes the folder that holds the home, so removing it would take the home along.
    QTest::newRow("above the home") << QStringLiteral("@") << true << QStringLiteral("домашняя папка");
    QTest::newRow("the distribution folder")
        << QStringLiteral("@/dist") << true << QStringLiteral("папка установочного комплекта");
    // The distribution folder itself is protected, but a marked folder below it is not: an
    // installation may have been made there.
    QTest::newRow("a marked folder inside the distribution folder")
        << QStringLiteral("@/dist/Install") << true << QString();
    // The link leads to a target that does have its marker, and is refused all the same.
    QTest::newRow("a link to a marked folder") << QStringLiteral("~/link") << true << QStringLiteral("ссылка");
    QTest::newRow("missing") << QStringLiteral("~/nothing") << false << QStringLiteral("нет такой папки");
}

// Sets up all the folders the rows refer to, turns the row's short form into a real path, places
// the markers and compares the exact text of the refusal.
void TestSetup::removalRefusal()
{
    QFETCH(QString, folder);
    QFETCH(bool, marked);
    QFETCH(QString, reason);
    THomeAndDist place;
    QVERIFY(QDir().mkpath(place.Target()));
    QVERIFY(QDir().mkpath(place.Dist + QStringLiteral("/Install")));
    QVERIFY(QFile::link(place.Target(), place.Home + QStringLiteral("/link")));
    // With the home at X/home, "~/link" becomes X/home/link, and "@/dist" becomes X/dist, the same
    // folder as place.Dist. The empty and the relative row pass through unchanged.
    folder.replace(u'~', place.Home);
    if (folder.startsWith(u'@'))
        folder = QFileInfo(place.Home).path() + folder.mid(1);
    // A marker can be written just into a folder that exists; the relative row fails this test and
    // the link row is left out on purpose.
    if (marked && QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink())
        QVERIFY(WriteInstallMarker(folder));
    // Marks the target in addition, so that the link row points at a folder which could be removed
    // by its own path.
    if (marked)
        QVERIFY(WriteInstallMarker(place.Target()));
    const TRemovalGuard guard{place.Home, {place.Dist}};
    QCOMPARE(RemovalRefusal(folder, guard), reason);
}

// The tree holds a link to a folder and a link to a file, both leading outside it. A removal that
// followed the first would delete the letter.
void TestSetup::removeTreeRemovesLinksNeverTheirTargets()
{
    THomeAndDist place;
    const QString target = place.Target();
    QVERIFY(WriteBytes(target + QStringLiteral("/Bin/Velmarod"), "x"));
    QVERIFY(WriteBytes(place.Home + QStringLiteral("/own/letter.txt"), "keep me"));
    QVERIFY(QFile::link(place.Home + QStringLiteral("/own"), target + QStringLiteral("/Bin/own")));
    QVERIFY(QFile::link(place.Home + QStringLiteral("/own/letter.txt"), target + QStringLiteral("/letter")));
    // Takes away the write permission on Bin. An ordinary user can't delete entries from such a
    // folder, so the removal succeeds just when RemoveTree can cope with that.
    QFile::setPermissions(target + QStringLiteral("/Bin"), QFile::ReadOwner | QFile::ExeOwner);
    QVERIFY(RemoveTree(target));
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(ReadBytes(place.Home + QStringLiteral("/own/letter.txt")), QByteArray("keep me"));
}

// The second argument names the file to spare. Its folder has to stay with it, while the other
// contents, Bin included, go.
void TestSetup::removeTreeKeepsTheRunningFile()
{
    THomeAndDist place;
    const QString target = place.Target();
    QVERIFY(WriteBytes(target + QStringLiteral("/Run"), "x"));
    QVERIFY(WriteBytes(target + QStringLiteral("/Bin/Velmarod"), "x"));
    QVERIFY(RemoveTree(target, target + QStringLiteral("/Run")));
    QCOMPARE(Listing(target), QStringList{QStringLiteral("Run")});
}

// Completeness is about tables and columns: missing rows and additional tables don't matter, a
// missing table or column does. "garbage" and "nofile" are not SQL but words that the test itself
// interprets.
void TestSetup::systemDbComplete_data()
{
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<bool>("complete");
    QTest::newRow("as built") << QByteArray() << true;
    QTest::newRow("an empty Report counts") << QByteArrayLiteral("DELETE FROM Report;") << true;
    QTest::newRow("extra table counts") << QByteArrayLiteral("CREATE TABLE Extra (x);") << true;
    QTest::newRow("a missing $ParType does not") << QByteArrayLiteral("DROP TABLE \"$ParType\";") << false;
    QTest::newRow("a missing column does not")
        << QByteArrayLiteral("ALTER TABLE Report DROP COLUMN Rpt_Note;") << false;
    QTest::newRow("not a database") << QByteArrayLiteral("garbage") << false;
    QTest::newRow("no file") << QByteArrayLiteral("nofile") << false;
}

// The two special words bypass MakeSystemDb; any other change is run as SQL after the full schema,
// and a statement that fails stops the test before the check.
void TestSetup::systemDbComplete()
{
    QFETCH(QByteArray, change);
    QFETCH(bool, complete);
    THomeAndDist place;
    const QString folder = place.Path("SystemDB");
    // 4096 bytes of "x" lack the header of an SQLite file, so the file exists under the right name
    // but can't be read as a database.
    if (change == "garbage")
        QVERIFY(WriteBytes(folder + QStringLiteral("/system.sqlite"), QByteArray(4096, 'x')));
    else if (change == "nofile")
        QVERIFY(QDir().mkpath(folder));
    else
        QVERIFY(MakeSystemDb(folder + QStringLiteral("/system.sqlite"), change));
    // Checks the list of expected columns, written as table.column, before relying on it; were it
    // empty, a damaged database could pass as complete.
    QVERIFY(SystemSchemaColumns().contains(QStringLiteral("$ParType.TypeName")));
    QCOMPARE(IsSystemDbComplete(folder), complete);
}

// Two folders with the same database and lock file differ by one foreign file. Where it lies, the
// database and the lock go but the folder stays; in the other the folder goes too.
void TestSetup::uninstallSystemDbKeepsAFolderWithAnotherFile()
{
    THomeAndDist place;
    const QString shared = place.Path("shared/SystemDB");
    const QString alone = place.Path("alone/SystemDB");
    for (const QString &folder : {shared, alone}) {
        QVERIFY(MakeSystemDb(folder + QStringLiteral("/system.sqlite")));
        QVERIFY(WriteBytes(folder + QStringLiteral("/system.sqlite.lock"), ""));
    }
    QVERIFY(WriteBytes(shared + QStringLiteral("/notes.txt"), "mine"));
    UninstallSystemDb(shared);
    UninstallSystemDb(alone);
    QCOMPARE(Listing(shared), QStringList{QStringLiteral("notes.txt")});
    QVERIFY(!QFileInfo::exists(alone));
}

// The refused rows place an entry outside the target or bring in a link; the first row shows
// harmless variations of a name that still have to unpack.
void TestSetup::unpackRefusesUnsafeEntries_data()
{
    QTest::addColumn<QList<TArchiveItem>>("items");
    QTest::addColumn<QString>("error"); // a part of the message; empty when it unpacks
    // "Bin/" ends in a slash and "./help/b" begins with a dot. The help folder has no entry of its
    // own, so it has to be made on the way to the file.
    QTest::newRow("plain tree") << QList<TArchiveItem>{{QStringLiteral("Bin/"), {}, TArchiveItem::Folder},
                                                       {QStringLiteral("Bin/a"), "a"},
                                                       {QStringLiteral("./help/b"), "b"}}
                                << QString();
    // From target/inner this goes up twice after Bin and ends at target/escape, one level above
    // the folder being unpacked into.
    QTest::newRow("dot dot") << QList<TArchiveItem>{{QStringLiteral("Bin/../../escape"), "x"}}
                             << QStringLiteral("недопустимое имя");
    QTest::newRow("absolute") << QList<TArchiveItem>{{QStringLiteral("/tmp/escape"), "x"}}
                              << QStringLiteral("недопустимое имя");
    // Neither name is suspicious by itself: with the link in place, "out/escape" would be written
    // to "/escape". The refusal is expected to name the link.
    QTest::newRow("symbolic link out") << QList<TArchiveItem>{
        {QStringLiteral("out"), {}, TArchiveItem::Symlink, QStringLiteral("/")},
        {QStringLiteral("out/escape"),
         "x"}} << QStringLiteral("ссылка");
    // The link stays inside the archive and is refused even so. The plain file before it gives
    // Undo something that may already be unpacked.
    QTest::newRow("hard link")
        << QList<TArchiveItem>{{QStringLiteral("a"), "a"},
                               {QStringLiteral("b"), {}, TArchiveItem::Hardlink, QStringLiteral("a")}}
        << QStringLiteral("ссылка");
}

// Expects either the exact tree or an error that names both the cause and the archive. After an
// error, undoing the list has to leave the target as empty as before.
void TestSetup::unpackRefusesUnsafeEntries()
{
    QFETCH(QList<TArchiveItem>, items);
    QFETCH(QString, error);
    THomeAndDist place;
    const QString archive = place.Path("a.tar.xz");
    QVERIFY(WriteTarXz(archive, items));
    // The additional level "inner" makes an escape by one folder visible in the listing of
    // "target".
    const QString target = place.Path("target/inner");
    QVERIFY(QDir().mkpath(target));
    // Declared outside the try block so that the list survives the exception and can be undone
    // afterwards.
    TMadeList made;
    QString message;
    try {
        UnpackArchive(archive, target, made);
    } catch (const EInstallError &e) {
        message = e.Message();
    }
    if (error.isEmpty()) {
        QCOMPARE(message, QString());
        QCOMPARE(Listing(target), (QStringList{QStringLiteral("Bin/"), QStringLiteral("Bin/a"), QStringLiteral("help/"),
                                               QStringLiteral("help/b")}));
        return;
    }
    QVERIFY2(message.contains(error) && message.contains(QDir::toNativeSeparators(archive)), qPrintable(message));
    // UnpackArchive leaves the undoing to its caller, which keeps the list of what was made.
    made.Undo();
    QCOMPARE(Listing(place.Path("target")), QStringList{QStringLiteral("inner/")});
    QVERIFY(!QFileInfo::exists(place.Path("escape")));
}

// Expected bits are the archive's lowest nine without those in the mask. For 06777 with mask 022:
// dropping set-id gives 0777, and taking away 022 gives 0755. For 0666 with 077 the result is
// 0600.
void TestSetup::unpackDropsSetIdAndWorldWriteBits_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("expected");
    QTest::newRow("set-id and world-write dropped") << 06777 << 022 << 0755;
    QTest::newRow("sticky dropped") << 01755 << 022 << 0755;
    QTest::newRow("the user's umask applies") << 0666 << 077 << 0600;
    QTest::newRow("a plain file as given") << 0644 << 022 << 0644;
}

// Packs one file with the row's mode, unpacks it under the row's mask and reads the bits back from
// the file system.
void TestSetup::unpackDropsSetIdAndWorldWriteBits()
{
    QFETCH(int, mode);
    QFETCH(int, mask);
    QFETCH(int, expected);
    THomeAndDist place;
    const QString archive = place.Path("a.tar.xz");
    TArchiveItem item(QStringLiteral("Bin/tool"), "x");
    item.Mode = mode;
    QVERIFY(WriteTarXz(archive, {item}));
    const QString target = place.Path("target");
    QVERIFY(QDir().mkpath(target));
    // The mask belongs to the whole process, so it is put back on both ways out, and before QFAIL,
    // which returns from the function. The archive and the target are made earlier, under the
    // usual mask.
    const mode_t saved = ::umask(mode_t(mask));
    TMadeList made;
    try {
        UnpackArchive(archive, target, made);
    } catch (const EInstallError &e) {
        ::umask(saved);
        QFAIL(qPrintable(e.Message()));
    }
    ::umask(saved);
    struct stat info = {};
    QCOMPARE(::stat(QFile::encodeName(target + QStringLiteral("/Bin/tool")).constData(), &info), 0);
    // 07777 strips the file type but keeps the set-id and sticky bits, so one that slipped through
    // would show as a difference.
    QCOMPARE(int(info.st_mode & 07777), expected);
}

// Follows one full installation through its results: the order of steps reported, the files, the
// user's settings, the installation record and the desktop entries.
void TestSetup::installWritesTreeSettingsRecordAndEntries()
{
    THomeAndDist place;
    QVERIFY(place.MakeDist());
    QStringList steps;
    // The callback collects the labels in the order they arrive, so the comparison fixes the
    // sequence as well as the texts.
    RunInstallation(place.FullPlan(), [&steps](const QString &label) { steps << label; });
    QCOMPARE(steps, (QStringList{QStringLiteral("Системная база данных"), QStringLiteral("Velmarod"),
                                 QStringLiteral("База данных"), QStringLiteral("Руководство пользователя"),
                                 QStringLiteral("Программа установки"), QStringLiteral("Настройки Velmarod"),
                                 QStringLiteral("Создание ярлыков...")}));
    const QString t = place.Target();
    // The listing marks folders with a slash, so "FormDB/", "Document/" and "Reports/" have to
    // exist as folders although no archive contains them. Just these paths are checked; others may
    // be present.
    const QStringList tree = Listing(t);
    for (const char *path :
         {"Bin/Velmarod", "Bin/velmarod.svg", "help/main/contents.html", "Template/Word/Form0.dotx",
          "DmgFiles/SafeSpeed.Dat", "SystemDB/system.sqlite", "DemoDB/velmarod.sqlite", "DemoDB/DATABASE.ID",
          "Doc/Manual.pdf", "Doc/ManualDmg.pdf", "Run", "FormDB/", "Document/", "Reports/", ".velmarod-installation"})
        QVERIFY2(tree.contains(QString::fromLatin1(path)), path);
    // The distribution's Run was written without setting an executable bit, so the installed copy
    // has to be given one.
    QVERIFY(QFileInfo(t + QStringLiteral("/Run")).isExecutable());

    const QString state = QStringLiteral("\\Software\\Velmarod\\2.0\\State");
    const QString damage = state + QStringLiteral("\\DamageConfig");
    // Key and value name share one string, split at "|". An empty expected text requires the value
    // to exist: a missing one would read "<missing>".
    const std::pair<QString, QString> settings[] = {
        {state + QStringLiteral("|FolderDoc"), t + QStringLiteral("/Document")},
        {state + QStringLiteral("|FolderDot"), t + QStringLiteral("/Template/Word")},
        {state + QStringLiteral("|FolderFormDB"), t + QStringLiteral("/FormDB")},
        {state + QStringLiteral("|FolderHtml"), t + QStringLiteral("/Document")},
        {state + QStringLiteral("|FolderReports"), t + QStringLiteral("/Reports")},
        {state + QStringLiteral("|FolderSystemDB"), t + QStringLiteral("/SystemDB")},
        {state + QStringLiteral("|FolderDatabase"), t + QStringLiteral("/DemoDB")},
        {state + QStringLiteral("|TrivolyEXE"), QString()},
        {damage + QStringLiteral("|FolderDmgFile"), t + QStringLiteral("/DmgFiles")},
        {damage + QStringLiteral("|SafeSpeed_DatCRC"), QStringLiteral("1A2B3C4D")},
        {damage + QStringLiteral("|ReqGabarit_DatCRC"), QStringLiteral("10")},
        {damage + QStringLiteral("|Scores_DatCRC"), QStringLiteral("FFFFFFFF")},
    };
    // The part before "|" is the key and the part after it the name. The checksums come from
    // manifest.txt as hexadecimal text and are stored as integers, which is why 00000010 is
    // expected as "10".
    for (const auto &[where, value] : settings)
        QCOMPARE(ReadValue(HKEY_CURRENT_USER, where.section(u'|', 0, 0), where.section(u'|', 1)), value);

    const QString record = QString::fromLatin1(InstallationKey);
    QCOMPARE(ReadValue(HKEY_LOCAL_MACHINE, record, QStringLiteral("VelmarodDir")), t + QStringLiteral("/Bin"));
    QCOMPARE(ReadValue(HKEY_LOCAL_MACHINE, record, QStringLiteral("ManualDir")), t + QStringLiteral("/Doc"));
    QCOMPARE(ReadValue(HKEY_LOCAL_MACHINE, record, QStringLiteral("RunDir")), t);
    QCOMPARE(ReadValue(HKEY_LOCAL_MACHINE, record, QStringLiteral("InstalledBDE")), QStringLiteral("True"));
    QCOMPARE(ReadValue(HKEY_LOCAL_MACHINE, record, QStringLiteral("InstallDir")), place.Dist);
    // The whole value is the quoted path of the installed Run, then a space and /d. The quotes
    // keep a path with spaces in one piece.
    QCOMPARE(ReadValue(HKEY_LOCAL_MACHINE, QString::fromLatin1(UninstallKey), QStringLiteral("UninstallString")),
             u'"' + t + QStringLiteral("/Run\" /d"));
    // The finder has to reach the new database from what the installation wrote down, since the
    // uninstallation plan relies on it.
    QCOMPARE(FindInstalledSystemDb(ReadInstallRecord()), t + QStringLiteral("/SystemDB"));

    const QString entry =
        QString::fromUtf8(ReadBytes(place.Home + QStringLiteral("/.local/share/applications/velmarod.desktop")));
    // The line breaks on both sides make this match a whole Exec line, not a part of another.
    QVERIFY2(entry.contains(QStringLiteral("\nExec=\"") + t + QStringLiteral("/Bin/Velmarod\"\n")), qPrintable(entry));
    QVERIFY(entry.contains(QStringLiteral("\nMimeType=application/x-velmarod-report;\n")));
    QVERIFY(QFileInfo(place.Home + QStringLiteral("/Desktop/Velmarod.desktop")).isExecutable());
    // The manual entries open the installed PDFs.
    const QString manual = QString::fromUtf8(
        ReadBytes(place.Home + QStringLiteral("/.local/share/applications/velmarod-manual-dmg.desktop")));
    QVERIFY2(manual.contains(QStringLiteral("\nExec=\"xdg-open\" \"") + t + QStringLiteral("/Doc/ManualDmg.pdf\"\n")),
             qPrintable(manual));
    QVERIFY(QFileInfo::exists(place.Home + QStringLiteral("/.config/menus/applications-merged/velmarod.menu")));
    // An optional check: where the validator isn't installed, the test passes without it.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (!tool.isEmpty()) {
        // The record lists other files too, such as the menu, which the validator doesn't handle;
        // just .desktop and .directory files go to it.
        for (const QString &path : ReadInstallRecord().Entries) {
            if (!path.endsWith(QLatin1String(".desktop")) && !path.endsWith(QLatin1String(".directory")))
                continue;
            QProcess validate;
            validate.start(tool, {path});
            QVERIFY(validate.waitForFinished());
            // Compares the output and not the exit code, so a mere warning fails the test as well.
            QCOMPARE(QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError()), QString());
        }
    }
}

// Installs in two parts from the same distribution: first all but the manual, then the manual
// alone. The second run has to add to the record without losing what the first wrote.
void TestSetup::secondInstallFromOneFolderAddsNoInstallDir()
{
    THomeAndDist place;
    QVERIFY(place.MakeDist());
    TInstallPlan plan = place.FullPlan();
    plan.Manual = false;
    RunInstallation(plan);
    plan = place.FullPlan();
    // Manual is the one part still switched on.
    plan.Program = plan.SystemDb = plan.Database = plan.CopyInstaller = false;
    RunInstallation(plan);
    const TInstallRecord record = ReadInstallRecord();
    // The record has four places for distribution folders. The second run finds its folder in the
    // first place already, so the other three stay empty.
    QCOMPARE(QStringList(record.InstallDirs.begin(), record.InstallDirs.end()), (QStringList{place.Dist, {}, {}, {}}));
    QCOMPARE(record.ManualDir, place.Target() + QStringLiteral("/Doc"));
    // Written by the first run; the second, which installs no program, must not clear it.
    QCOMPARE(record.VelmarodDir, place.Target() + QStringLiteral("/Bin"));
}

// A user may share a complete system database that lies outside the installation. The installation
// has to leave it in use, install no second one, and not claim it as its own.
void TestSetup::aCompleteSystemDbTheSettingsNameIsKept()
{
    THomeAndDist place;
    QVERIFY(place.MakeDist());
    const QString shared = place.Path("shared/SystemDB");
    QVERIFY(MakeSystemDb(shared + QStringLiteral("/system.sqlite")));
    {
        TRegistry registry(HKEY_CURRENT_USER);
        QVERIFY(registry.OpenKey(QStringLiteral("\\Software\\Velmarod\\2.0\\State"), true));
        registry.WriteString(QStringLiteral("FolderSystemDB"), shared);
        registry.CloseKey();
    }
    // No installation has been made yet, so the setting written above is what leads to the folder.
    QCOMPARE(FindInstalledSystemDb(ReadInstallRecord()), shared);
    TInstallPlan plan = place.FullPlan();
    plan.SystemDb = false;
    plan.SystemDbFolder = shared;
    RunInstallation(plan);
    QVERIFY(!QFileInfo::exists(place.Target() + QStringLiteral("/SystemDB")));
    QCOMPARE(ReadValue(HKEY_CURRENT_USER, QStringLiteral("\\Software\\Velmarod\\2.0\\State"),
                       QStringLiteral("FolderSystemDB")),
             shared);
    // The record must not say that this installation brought the system database; otherwise a
    // later uninstallation might take the shared one for its own.
    QVERIFY(!ReadInstallRecord().InstalledBDE);
    // Its uninstallation leaves the shared database alone.
    RunUninstallation(place.Uninstall(place.Dist + QStringLiteral("/Run")));
    // Looks at the tables as well as the file, so a database that was emptied but not deleted
    // would fail too.
    QVERIFY(IsSystemDbComplete(shared));
}

// Half an archive can't be unpacked to its end. The failed installation has to report it, remove
// whatever it had made and write no record.
void TestSetup::damagedArchiveLeavesTheHomeAsItWas()
{
    THomeAndDist place;
    QVERIFY(place.MakeDist());
    const QString archive = ProgramArchive(place.Dist);
    QByteArray bytes = ReadBytes(archive);
    bytes.truncate(bytes.size() / 2);
    QVERIFY(WriteBytes(archive, bytes));
    // Taken after the archive is damaged and before the installation, so the comparison covers
    // just what the failed run did to the home.
    const QStringList before = Listing(place.Home);
    // Stays empty when nothing is thrown, so an installation that wrongly succeeds fails at the
    // check of the message.
    QString message;
    try {
        RunInstallation(place.FullPlan());
    } catch (const EInstallError &e) {
        message = e.Message();
    }
    QVERIFY2(message.startsWith(QStringLiteral("Не удалось распаковать архив ") + archive), qPrintable(message));
    QCOMPARE(Listing(place.Home), before);
    QVERIFY(!ReadInstallRecord().Exists);
}

// Installs twice over the same folder. The second run replaces the demonstration database before
// it meets the broken end of the archive, so undoing has to bring back the user's edited file and
// not merely delete the new one.
void TestSetup::failureOnTheLastEntryPutsTheEditedDemoDbBack()
{
    THomeAndDist place;
    QVERIFY(place.MakeDist());
    RunInstallation(place.FullPlan());
    const QString demo = place.Target() + QStringLiteral("/DemoDB/velmarod.sqlite");
    // The edit makes the installed file differ from the archive's "demo", so a restored file can
    // be told from a fresh one.
    QVERIFY(WriteBytes(demo, "the user's road 777"));
    // A demonstration archive whose last entry is cut off.
    QByteArray noise(256 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run. They hardly compress, so the last entry
    // takes up most of the archive and the cut falls into it, after the two small entries.
    // Repeated text would shrink to almost nothing.
    quint32 seed = 777;
    for (char &c : noise) {
        // Unsigned arithmetic wraps at 32 bits, as this generator needs. The top byte is used
        // because the low bits repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    const QString archive = DemoDbArchive(place.Dist);
    QVERIFY(WriteTarXz(archive, {{QStringLiteral("DemoDB/velmarod.sqlite"), "demo"},
                                 {QStringLiteral("DemoDB/DATABASE.ID"), "1"},
                                 {QStringLiteral("DemoDB/Pictures/bridge.bmp"), noise}}));
    QByteArray bytes = ReadBytes(archive);
    // 4096 bytes off the end leave the beginning of the xz stream readable, so the error shows
    // late, while unpacking.
    bytes.chop(4096);
    QVERIFY(WriteBytes(archive, bytes));
    // With checksums, because names alone would not show a file that came back with different
    // contents.
    const QStringList before = Listing(place.Home, true);
    QString message;
    try {
        RunInstallation(place.FullPlan());
    } catch (const EInstallError &e) {
        message = e.Message();
    }
    QVERIFY2(message.startsWith(QStringLiteral("Не удалось распаковать архив ") + archive
                                + QStringLiteral(":\r\nархив поврежден или неполон")),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Восстановлены прежние файлы:")), qPrintable(message));
    // The message has to name the restored file, so the user learns which of their files were
    // touched.
    QVERIFY2(message.contains(demo), qPrintable(message));
    QCOMPARE(ReadBytes(demo), QByteArray("the user's road 777"));
    QCOMPARE(Listing(place.Home, true), before);
}

// Lets the installation fail late, at the record, when the user's settings may already be changed.
// Values that existed have to return, new ones have to disappear, and the files have to go.
void TestSetup::unwritableRecordRestoresTheUserSettings()
{
    THomeAndDist place;
    QVERIFY(place.MakeDist());
    const QString state = QStringLiteral("\\Software\\Velmarod\\2.0\\State");
    {
        TRegistry registry(HKEY_CURRENT_USER);
        QVERIFY(registry.OpenKey(state, true));
        // Neither folder exists; just the texts matter, as values that the installation would
        // replace.
        registry.WriteString(QStringLiteral("FolderDatabase"), place.Home + QStringLiteral("/MyDB"));
        registry.WriteString(QStringLiteral("FolderSystemDB"), place.Home + QStringLiteral("/MySystemDB"));
        registry.CloseKey();
    }
    // A folder in place of the record's file: no one can write it, root included.
    QVERIFY(QDir().mkpath(RegistryHiveFile(HKEY_LOCAL_MACHINE)));
    // Drops what the store holds in memory, so that the installation meets the folder now lying at
    // the file's path.
    ResetRegistryCache();
    QString message;
    try {
        RunInstallation(place.FullPlan());
    } catch (const EInstallError &e) {
        message = e.Message();
    }
    QVERIFY2(message.contains(QStringLiteral("Прежние настройки Velmarod восстановлены.")), qPrintable(message));
    // Another reset, so the values below come from the stored settings and not from memory.
    ResetRegistryCache();
    QCOMPARE(ReadValue(HKEY_CURRENT_USER, state, QStringLiteral("FolderDatabase")),
             place.Home + QStringLiteral("/MyDB"));
    QCOMPARE(ReadValue(HKEY_CURRENT_USER, state, QStringLiteral("FolderSystemDB")),
             place.Home + QStringLiteral("/MySystemDB"));
    // This value didn't exist before. Leaving it empty would not be a restoration, and "<missing>"
    // tells the two apart.
    QCOMPARE(ReadValue(HKEY_CURRENT_USER, state, QStringLiteral("FolderDoc")), QStringLiteral("<missing>"));
    QVERIFY(!TRegistry(HKEY_CURRENT_USER).KeyExists(state + QStringLiteral("\\DamageConfig")));
    QVERIFY(!QFileInfo::exists(place.Target()));
}

// A full round trip: after installing and uninstalling, the home has the same names as at the
// start and the distribution the same names and contents.
void TestSetup::uninstallFromTheDistributionLeavesItWhole()
{
    THomeAndDist place;
    QVERIFY(place.MakeDist());
    const QStringList home = Listing(place.Home);
    // With checksums, because the uninstaller runs from this folder and must not alter its files
    // either.
    const QStringList dist = Listing(place.Dist, true);
    RunInstallation(place.FullPlan());
    const TUninstallResult result = RunUninstallation(place.Uninstall(place.Dist + QStringLiteral("/Run")));
    QCOMPARE(result.LockedFile, QString());
    // The running file lies outside the installation, so nothing is left over that would have to
    // delete itself.
    QVERIFY(!result.SelfDelete);
    QCOMPARE(Listing(place.Home), home);
    QCOMPARE(Listing(place.Dist, true), dist);
}

// A running program stops the uninstallation before its first deletion: the result names the
// program file, and the home keeps its files unchanged down to the contents.
void TestSetup::uninstallWhileVelmarodRunsRemovesNothing()
{
    THomeAndDist place;
    QVERIFY(place.MakeDist());
    RunInstallation(place.FullPlan());
    // Taken after the installation, since here the installed state is what has to survive.
    const QStringList home = Listing(place.Home, true);
    const TUninstallResult result = RunUninstallation(place.Uninstall(place.Target() + QStringLiteral("/Run"), true));
    QCOMPARE(result.LockedFile, place.Target() + QStringLiteral("/Bin/Velmarod"));
    QCOMPARE(Listing(place.Home, true), home);
}

// The uninstaller runs from the folder it removes. It spares its own file and says so through
// SelfDelete, so that the caller can see to the rest.
void TestSetup::uninstallFromTheInstalledCopyLeavesRunForKlistrap()
{
    THomeAndDist place;
    QVERIFY(place.MakeDist());
    const QStringList home = Listing(place.Home);
    RunInstallation(place.FullPlan());
    const TUninstallResult result = RunUninstallation(place.Uninstall(place.Target() + QStringLiteral("/Run")));
    QVERIFY(result.SelfDelete);
    QCOMPARE(Listing(place.Target()), QStringList{QStringLiteral("Run")});
    // Compared with the state before the installation, exactly two lines are added: the folder and
    // Run in it. They are sorted in again because Listing returns its lines sorted.
    QStringList expected = home;
    expected << QStringLiteral("Velmarod.Test/") << QStringLiteral("Velmarod.Test/Run");
    expected.sort();
    QCOMPARE(Listing(place.Home), expected);
}

// A record may be wrong or edited by hand. Here Bin's parent and RunDir are both the home, and
// following them would delete all the user's files.
void TestSetup::uninstallRefusesARecordPointingAtTheHome()
{
    THomeAndDist place;
    QVERIFY(WriteBytes(place.Home + QStringLiteral("/Bin/Velmarod"), "someone else's"));
    QVERIFY(WriteBytes(place.Home + QStringLiteral("/letter.txt"), "mine"));
    // The home gets a marker too, so that its absence can't be what saves the files; the refusal
    // has to come from the path.
    WriteInstallMarker(place.Home);
    TInstallRecord record;
    record.VelmarodDir = place.Home + QStringLiteral("/Bin");
    record.RunDir = place.Home;
    // The folder above this one is the root of the file system, another that must not be removed.
    record.ManualDir = QStringLiteral("/Doc");
    WriteInstallRecord(record, QString());
    RunUninstallation(place.Uninstall(place.Dist + QStringLiteral("/Run")));
    QCOMPARE(ReadBytes(place.Home + QStringLiteral("/letter.txt")), QByteArray("mine"));
    QVERIFY(QFileInfo::exists(place.Home + QStringLiteral("/Bin/Velmarod")));
    // The record goes although the folders it names stay, so the refused paths aren't offered
    // again.
    QVERIFY(!ReadInstallRecord().Exists);
}

// What decides is where an entry lies: inside the installation folder, or at a fixed place of the
// desktop entries. Being listed in the record isn't enough for a deletion.
void TestSetup::uninstallLeavesRecordedFilesItDidNotMake_data()
{
    QTest::addColumn<QString>("entry"); // "~" the home, "T" the installation folder
    QTest::addColumn<bool>("kept");
    QTest::newRow("the user's database outside the installation") << QStringLiteral("~/MyDB/velmarod.sqlite") << true;
    // The text begins with the installation folder, but T/../MyDB is a folder beside it, in the
    // home. Comparing the start of the uncleaned path would take it for the installation's own.
    QTest::newRow("a file reached through \"..\"") << QStringLiteral("T/../MyDB/velmarod.sqlite") << true;
    QTest::newRow("a file inside the installation folder") << QStringLiteral("T/Document/velmarod.txt") << false;
    QTest::newRow("a fixed desktop entry") << QStringLiteral("~/.local/share/applications/velmarod.desktop") << false;
}

// Plants a file, adds it to the record among the genuine entries and uninstalls. A kept file has
// to be reported and unchanged; in both cases the installation itself has to go.
void TestSetup::uninstallLeavesRecordedFilesItDidNotMake()
{
    QFETCH(QString, entry);
    QFETCH(bool, kept);
    THomeAndDist place;
    QVERIFY(place.MakeDist());
    RunInstallation(place.FullPlan());
    if (entry.startsWith(u'T'))
        entry = place.Target() + entry.mid(1);
    else
        entry.replace(u'~', place.Home);
    // Written after the installation, which matters twice: the ".." row needs the target folder to
    // exist, and the desktop entry row replaces the file the installation made.
    QVERIFY(WriteBytes(entry, "mine"));
    TInstallRecord record = ReadInstallRecord();
    // Position 1 needs a list with at least one entry, which the installation has supplied.
    // Genuine entries can follow, so stopping at the foreign one would leave them behind.
    record.Entries.insert(1, entry);
    WriteInstallRecord(record, QString());
    const TUninstallResult result = RunUninstallation(place.Uninstall(place.Dist + QStringLiteral("/Run")));
    // The result reports clean paths, so "T/../MyDB/velmarod.sqlite" is expected as
    // MyDB/velmarod.sqlite in the home.
    const QString file = QDir::cleanPath(entry);
    QCOMPARE(QFileInfo::exists(file), kept);
    QCOMPARE(result.LeftEntries, kept ? QStringList{file} : QStringList());
    if (kept)
        QCOMPARE(ReadBytes(file), QByteArray("mine"));
    // A file left elsewhere must not stop the rest of the uninstallation.
    QVERIFY(!QFileInfo::exists(place.Target()));
    QVERIFY(!ReadInstallRecord().Exists);
}

// Runs without a GUI application object, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestSetup)
#include "test_setup.moc"
