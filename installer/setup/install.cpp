/*
 * Carries out an installation plan so that it either stands as a whole or is taken back, and
 * removes an installation by the record it left. RunInstallation passes one TMadeList through all
 * unpacking, copying and writing, then stores the settings, the desktop entries and finally the
 * record; a failure on the way undoes files and settings and leaves as a single EInstallError.
 * RunUninstallation works from the record: it settles which folders may go before it deletes the
 * first of them. The path functions fix the layout of the distribution relative to the folder of
 * the running installer.
 */
#include "installer/setup/install.h"

#include "installer/setup/manifest.h"
#include "installer/setup/record.h"
#include "installer/setup/removal.h"
#include "installer/setup/settings_writer.h"
#include "installer/setup/system_db.h"
#include "platform/registry/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <optional>

namespace {

QString Dist(const QString &folder, const char *name)
{
    return QDir::cleanPath(folder) + u'/' + QString::fromUtf8(name);
}

QString DistFolderOf(const QString &runFile)
{
    return QFileInfo(runFile).absolutePath();
}

// Creates `folder` with its missing parents, noting each one made.
void MakeFolder(const QString &folder, TMadeList &made)
{
    QStringList missing;
    // Climbs until something exists and puts the topmost missing folder first: for /srv/a/b with
    // only /srv there, the list is /srv/a, /srv/a/b.
    for (QString path = QDir::cleanPath(folder); !QFileInfo::exists(path); path = QFileInfo(path).path()) {
        missing.prepend(path);
        // The parent of "/" is "/" again, so without this stop the loop could go on for ever.
        if (path == u"/")
            break;
    }
    for (const QString &path : std::as_const(missing)) {
        if (!QDir().mkdir(path))
            throw EInstallError(QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(path)));
        made.Note(path);
    }
    // The climb also stops at a plain file of that name, which exists but is no folder.
    if (!QFileInfo(folder).isDir())
        throw EInstallError(QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(folder)));
}

void CopyFile(const QString &from, const QString &to, QFile::Permissions permissions, TMadeList &made)
{
    const QFileInfo existing(to);
    // PrepareWrite would move a link or a folder aside like any file, so both are refused before
    // it is asked.
    if (existing.isSymLink() || existing.isDir())
        throw EInstallError(QStringLiteral("Не удалось записать файл %1").arg(QDir::toNativeSeparators(to)));
    made.PrepareWrite(to);
    // QFile::copy does not overwrite, so it relies on PrepareWrite having cleared the place. It
    // also carries over the permissions of the source, which is why they are set explicitly
    // afterwards.
    if (!QFile::copy(from, to) || !QFile::setPermissions(to, permissions))
        throw EInstallError(QStringLiteral("Не удалось скопировать файл %1 в %2")
                                .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to)));
}

void WriteFile(const QString &path, const QByteArray &text, bool executable, TMadeList &made)
{
    MakeFolder(QFileInfo(path).path(), made);
    const QFileInfo existing(path);
    if (existing.isSymLink() || existing.isDir())
        throw EInstallError(QStringLiteral("Не удалось записать файл %1").arg(QDir::toNativeSeparators(path)));
    made.PrepareWrite(path);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and renames it at the commit, so a failed write leaves
    // no partial text at the path.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw EInstallError(QStringLiteral("Не удалось записать файл %1").arg(QDir::toNativeSeparators(path)));
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (executable)
        permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    QFile::setPermissions(path, permissions);
}

void RequireFile(const QString &path, const QString &archive)
{
    // An archive can unpack without an error and still lack the file the installation needs.
    if (!QFileInfo(path).isFile())
        throw EInstallError(QStringLiteral("В архиве %1 нет файла %2")
                                .arg(QDir::toNativeSeparators(archive), QDir::toNativeSeparators(path)));
}

// These come to rw-r--r-- (0644) and, with the execute bits, rwxr-xr-x (0755). Runnable is built
// from Readable, so it must stay after it.
const QFile::Permissions Readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
const QFile::Permissions Runnable = Readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

} // namespace

QString ProgramArchive(const QString &distFolder)
{
    return Dist(distFolder, "Install/velmarod.tar.xz");
}
QString SystemDbArchive(const QString &distFolder)
{
    return Dist(distFolder, "Install/systemdb.tar.xz");
}
QString DemoDbArchive(const QString &distFolder)
{
    return Dist(distFolder, "Install/demodb.tar.xz");
}
QString ManifestFile(const QString &distFolder)
{
    return Dist(distFolder, "Install/manifest.txt");
}
QString ManualFile(const QString &distFolder)
{
    return Dist(distFolder, "DOC/Manual.pdf");
}
QString ManualDmgFile(const QString &distFolder)
{
    return Dist(distFolder, "DOC/ManualDmg.pdf");
}
QString IndexFile(const QString &distFolder)
{
    return Dist(distFolder, "Index.htm");
}

QString TargetFolder(const QString &place)
{
    // cleanPath takes out a doubled slash: the place "/opt/" gives "/opt/Velmarod.Test".
    return QDir::cleanPath(place + QStringLiteral("/Velmarod.Test"));
}

namespace {

// The first paths, one a line, and how many more (a reinstallation replaces hundreds of files).
QString NativeList(const QStringList &paths)
{
    constexpr qsizetype Shown = 10;
    QStringList native;
    for (const QString &path : paths.mid(0, Shown))
        native.append(QDir::toNativeSeparators(path));
    // Twelve paths give ten lines and a last one that counts the other 2.
    if (paths.size() > Shown)
        native.append(QStringLiteral("и еще %1").arg(paths.size() - Shown));
    return native.join(QStringLiteral("\r\n"));
}

// The message of a failed installation: what failed, then what was taken back and what could not be.
QString FailureMessage(const QString &detail, const QStringList &restored, const QStringList &undoFailed,
                       bool settingsRestored, const QString &settingsFailure)
{
    QString text = detail + QStringLiteral("\r\n\r\nУстановка не выполнена, записанные файлы удалены.");
    if (!restored.isEmpty())
        text += QStringLiteral("\r\nВосстановлены прежние файлы:\r\n") + NativeList(restored);
    // The caller sets this flag only when `settingsFailure` is empty, so the message never claims
    // both outcomes.
    if (settingsRestored)
        text += QStringLiteral("\r\nПрежние настройки Velmarod восстановлены.");
    if (!undoFailed.isEmpty())
        text += QStringLiteral("\r\nНе удалось удалить или восстановить:\r\n") + NativeList(undoFailed);
    if (!settingsFailure.isEmpty())
        text += QStringLiteral("\r\nНе удалось восстановить прежние настройки Velmarod: ") + settingsFailure;
    return text;
}

} // namespace

void RunInstallation(const TInstallPlan &plan, const std::function<void(const QString &)> &step)
{
    // The progress callback may be empty; the labels are then dropped.
    const auto say = [&step](const char *label) {
        if (step)
            step(QString::fromUtf8(label));
    };
    const QString dist = DistFolderOf(plan.RunFile);
    const QString target = QDir::cleanPath(plan.Target);
    TMadeList made;
    // Declared outside the try block, like `made`, so that the handler can reach it. While it is
    // empty the settings have not been touched and there is nothing to restore.
    std::optional<TSettingsBackup> settingsBackup;
    try {
        // Read before anything is made, so a bad manifest fails with the disk unchanged.
        const TManifest manifest = ReadManifest(ManifestFile(dist));
        if (plan.Program || plan.Manual || plan.Database || plan.CopyInstaller)
            MakeFolder(target, made);
        if (plan.SystemDb) {
            say("Системная база данных");
            UnpackArchive(SystemDbArchive(dist), target, made);
            // Checked on the disk, because unpacking without an error does not prove that the
            // archive held all of the database.
            if (!IsSystemDbComplete(target + QStringLiteral("/SystemDB")))
                throw EInstallError(QStringLiteral("Системная база данных из архива %1 неполна")
                                        .arg(QDir::toNativeSeparators(SystemDbArchive(dist))));
        }
        if (plan.Program) {
            say("Velmarod");
            UnpackArchive(ProgramArchive(dist), target, made);
            RequireFile(target + QStringLiteral("/Bin/Velmarod"), ProgramArchive(dist));
            // On a reinstallation these folders are there already; MakeFolder then does nothing
            // and notes nothing, so a failure leaves them alone.
            for (const char *folder : {"FormDB", "Document", "Reports"})
                MakeFolder(target + u'/' + QString::fromLatin1(folder), made);
        }
        if (plan.Database) {
            say("База данных");
            UnpackArchive(DemoDbArchive(dist), target, made);
        }
        if (plan.Manual) {
            say("Руководство пользователя");
            MakeFolder(target + QStringLiteral("/Doc"), made);
            CopyFile(ManualFile(dist), target + QStringLiteral("/Doc/Manual.pdf"), Readable, made);
            CopyFile(ManualDmgFile(dist), target + QStringLiteral("/Doc/ManualDmg.pdf"), Readable, made);
        }
        if (plan.CopyInstaller) {
            say("Программа установки");
            CopyFile(plan.RunFile, target + u'/' + QFileInfo(plan.RunFile).fileName(), Runnable, made);
        }
        // A marker from an earlier installation is neither rewritten nor noted, so a failure of
        // this run does not take it away. A new one is noted before the write, so that a partly
        // written marker goes too.
        if (!QFileInfo::exists(target + u'/' + QLatin1String(InstallMarkerName))) {
            made.Note(target + u'/' + QLatin1String(InstallMarkerName));
            if (!WriteInstallMarker(target))
                throw EInstallError(QStringLiteral("Не удалось записать файл %1/%2")
                                        .arg(QDir::toNativeSeparators(target), QLatin1String(InstallMarkerName)));
        }

        // The user's own values are kept until the record, written last, stands.
        if (plan.Program) {
            say("Настройки Velmarod");
            // The settings point to the database unpacked just now or, if it is not part of the
            // plan, to the one the plan names.
            const QString systemDb = plan.SystemDb ? target + QStringLiteral("/SystemDB") : plan.SystemDbFolder;
            const QList<TSettingValue> settings = InstalledSettings(target, systemDb, manifest);
            // Must come before the write, since the backup is to hold the values as they were. It
            // is built from the same list that is written.
            settingsBackup.emplace(settings);
            WriteInstalledSettings(settings);
        }

        say("Создание ярлыков...");
        // Starts from the record already there and changes only the fields of the parts in this
        // plan: adding just the manual later keeps the VelmarodDir of the earlier run.
        TInstallRecord record = ReadInstallRecord();
        // Comes after all unpacking and copying, because entries are returned only for files found
        // in the target.
        for (const TEntryFile &entry : InstallationEntries(target, plan.Places)) {
            WriteFile(entry.Path, entry.Text, entry.Executable, made);
            // A reinstallation writes the same paths again, and each is to be recorded once.
            if (!record.Entries.contains(entry.Path))
                record.Entries.append(entry.Path);
        }

        if (plan.SystemDb) {
            record.InstalledBDE = true;
            record.SystemDB = target + QStringLiteral("/SystemDB");
        }
        // RunUninstallation treats the folders listed here as ones to keep, so the distribution
        // itself is not removed with the program.
        if (plan.Program || plan.Manual)
            AddInstallDir(record.InstallDirs, dist);
        if (plan.Program)
            record.VelmarodDir = target + QStringLiteral("/Bin");
        if (plan.Manual)
            record.ManualDir = target + QStringLiteral("/Doc");
        if (plan.CopyInstaller)
            record.RunDir = target;
        WriteInstallRecord(record, plan.CopyInstaller ? target + u'/' + QFileInfo(plan.RunFile).fileName() : QString());
    } catch (const std::exception &e) {
        // Taken before Undo, which empties the list.
        const QStringList replaced = made.Replaced();
        const QStringList undoFailed = made.Undo();
        QStringList restored;
        for (const QString &path : replaced) {
            // A path that Undo could not put back is named among the failures and not among the
            // restored files.
            if (!undoFailed.contains(path))
                restored.append(path);
        }
        // The user's working data first: the program's own files come back just the same.
        std::stable_partition(restored.begin(), restored.end(), [&target](const QString &path) {
            // NativeList shows only the first ten paths, so their order decides which names the
            // user sees. With Bin/Velmarod and DemoDB/x restored, DemoDB/x is listed first.
            return path.startsWith(target + QStringLiteral("/DemoDB/"));
        });
        // Unsaved changes of the store go; what was saved is put back from the backup.
        ResetRegistryCache();
        QString settingsFailure;
        if (settingsBackup) {
            // A failure here is only noted, so that the error which stopped the installation still
            // reaches the user.
            try {
                settingsBackup->Restore();
            } catch (const std::exception &restoreError) {
                settingsFailure = ExceptionMessage(restoreError);
                ResetRegistryCache();
            }
        }
        throw EInstallError(FailureMessage(ExceptionMessage(e), restored, undoFailed,
                                           settingsBackup && settingsFailure.isEmpty(), settingsFailure));
    }
    // Reached only when the record stands. From here on the files moved aside are gone and the run
    // cannot be taken back.
    made.Commit();
    UpdateUserMimeDatabase(plan.Places);
}

QStringList StandardEntryPaths(const TEntryPlaces &places)
{
    // Has to name the same paths as InstallationEntries: a new entry there needs its path here, or
    // the uninstallation would not delete it. The list does not depend on what was installed.
    QStringList paths;
    for (const char *name : {"velmarod.desktop", "velmarod-help.desktop", "velmarod-manual.desktop",
                             "velmarod-manual-dmg.desktop", "velmarod-uninstall.desktop"})
        paths.append(places.DataHome + QStringLiteral("/applications/") + QString::fromLatin1(name));
    paths.append(places.DataHome + QStringLiteral("/desktop-directories/velmarod.directory"));
    paths.append(places.ConfigHome + QStringLiteral("/menus/applications-merged/velmarod.menu"));
    paths.append(MimePackagePath(places));
    if (!places.Desktop.isEmpty())
        paths.append(places.Desktop + QStringLiteral("/Velmarod.desktop"));
    return paths;
}

TUninstallResult RunUninstallation(const TUninstallPlan &plan)
{
    TUninstallResult result;
    const TInstallRecord record = ReadInstallRecord();
    const QString runFolder = QDir::cleanPath(QFileInfo(plan.RunFile).absolutePath());
    QStringList entries = StandardEntryPaths(plan.Places);
    // Without a record no folder is touched; only the settings and the standard entries below are
    // removed.
    if (record.Exists) {
        if (plan.VelmarodRuns && plan.VelmarodRuns()) {
            for (const QString &file :
                 {record.VelmarodDir + QStringLiteral("/Velmarod"), record.ManualDir + QStringLiteral("/Manual.pdf"),
                  record.ManualDir + QStringLiteral("/ManualDmg.pdf")}) {
                // A relative path from the record would be looked up in the current folder, so
                // only absolute ones count. The return comes before the first deletion, so a
                // refused run changes nothing.
                if (QFileInfo(file).isFile() && file.startsWith(u'/')) {
                    result.LockedFile = file;
                    return result;
                }
            }
        }
        // Decided before anything goes: the marker goes with the folders.
        TRemovalGuard guard{plan.Home, {}};
        for (const QString &dir : record.InstallDirs)
            guard.Kept.append(dir);
        // Tells the installed copy of the installer from one started elsewhere, for example in the
        // distribution; in the second case its folder is added to those that stay.
        const bool fromRecordedRunDir = !record.RunDir.isEmpty() && QDir::cleanPath(record.RunDir) == runFolder;
        if (!fromRecordedRunDir)
            guard.Kept.append(runFolder);
        QStringList folders;
        // In a full installation Bin, Doc and the installer share one target, so the same folder
        // can come up three times; the check on `folders` keeps it once.
        for (const QString &folder : {ParentDir(record.VelmarodDir), ParentDir(record.ManualDir), record.RunDir}) {
            if (folder.isEmpty()
                || record.InstallDirs.end() != std::find(record.InstallDirs.begin(), record.InstallDirs.end(), folder))
                continue;
            if (RemovalRefusal(folder, guard).isEmpty() && !folders.contains(QDir::cleanPath(folder)))
                folders.append(QDir::cleanPath(folder));
        }
        // Settled here and carried out after the loop, when the folders and their markers may be
        // gone. The database goes only if the record says that this installer put it there.
        const bool systemDbOurs = plan.SystemDbInstalled && record.InstalledBDE && !record.SystemDB.isEmpty()
                                  && RemovalRefusal(ParentDir(record.SystemDB), guard).isEmpty();
        // True when the running installer lies in a folder about to be removed; RemoveTree is then
        // given its path and the caller learns of it from the result.
        result.SelfDelete = fromRecordedRunDir && folders.contains(runFolder);

        for (const QString &folder : std::as_const(folders))
            RemoveTree(folder, result.SelfDelete ? QDir::cleanPath(plan.RunFile) : QString());
        if (systemDbOurs)
            UninstallSystemDb(record.SystemDB);
        // The record is a file in the user's home: an entry other than the fixed ones is deleted only as part of
        // a removed installation folder; any other is left and named.
        for (const QString &entry : record.Entries) {
            const QString path = QDir::cleanPath(entry);
            // The standard entries are deleted further down, with or without a record.
            if (entries.contains(path))
                continue;
            // The slash keeps a neighbour with a longer name apart: /opt/Velmarod.Test2/x does not
            // count as inside /opt/Velmarod.Test.
            const bool inRemovedFolder = std::any_of(folders.cbegin(), folders.cend(), [&path](const QString &folder) {
                return path.startsWith(folder + u'/');
            });
            const QFileInfo info(path);
            if (!inRemovedFolder && (info.exists() || info.isSymLink()) && !result.LeftEntries.contains(path))
                result.LeftEntries.append(path);
        }
        DeleteInstallRecord();
    }
    DeleteUserSettings();

    QStringList entryFolders;
    for (const QString &entry : std::as_const(entries)) {
        const QFileInfo info(entry);
        // isFile() follows links, so a dangling link is recognized only by isSymLink(). A folder
        // of that name is left alone.
        if (!info.isFile() && !info.isSymLink())
            continue;
        QFile::remove(entry);
        // Folders are collected only where an entry was really found, so others are not looked at.
        entryFolders.append(info.path());
    }
    // Must run before the empty folders go: it drops the built database only while the packages
    // folder exists and is empty.
    UpdateUserMimeDatabase(plan.Places);
    // The filter keeps the folders whose path contains this root. A desktop folder outside both
    // roots is in neither selection and stays, even when empty.
    RemoveEmptyFolders(entryFolders.filter(plan.Places.ConfigHome), plan.Places.ConfigHome);
    RemoveEmptyFolders(entryFolders.filter(plan.Places.DataHome), plan.Places.DataHome);
    RemoveEmptyStoreFiles();
    return result;
}
