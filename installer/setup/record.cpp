/*
 * Keeps the installation record in the machine hive and clears the store again on uninstallation.
 * WriteInstallRecord and ReadInstallRecord mirror each other value by value, so a name or format
 * changed in one must change in the other. The deleting functions drop whole key trees and then
 * the parents left empty; RemoveEmptyStoreFiles is of use only after them, since it takes away a
 * hive file only when the hive has nothing left in it.
 */
#include "installer/setup/record.h"

#include "platform/registry/registry.h"

#include <QDir>
#include <QFile>

namespace {

QString Key(const char *path)
{
    return QString::fromLatin1(path);
}

const QString InstallDirNames[] = {QStringLiteral("InstallDir"), QStringLiteral("InstallDir1"),
                                   QStringLiteral("InstallDir2"), QStringLiteral("InstallDir3")};

// Deletes `key` (with its tree) and then each key above it that is left without keys and values.
void DeleteKeyAndEmptyParents(TRegistry &registry, const QString &key)
{
    // The tree has to go first, because the parent's test below would otherwise still see this key
    // and stop the climb.
    registry.DeleteKey(key);
    QString path = key;
    for (;;) {
        const qsizetype slash = path.lastIndexOf(u'\\');
        // A top-level key has its only backslash at index 0 and ends the climb after its own turn.
        // From \Software\Velmarod the slash at 9 gives \Software, which is deleted if empty; its
        // slash is at 0, so the loop stops there.
        if (slash <= 0)
            break;
        path = path.left(slash);
        TRegistry probe(registry.RootKey());
        if (!probe.OpenKeyReadOnly(path) || !probe.GetKeyNames().isEmpty() || !probe.GetValueNames().isEmpty())
            break;
        registry.DeleteKey(path);
    }
}

} // namespace

TInstallRecord ReadInstallRecord()
{
    TInstallRecord record;
    TRegistry registry(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(Key(InstallationKey)))
        return record;
    record.Exists = true;
    const auto text = [&registry](const QString &name) {
        // The type is checked before reading, so a value that is absent or not a string comes back
        // as an empty string.
        return registry.GetDataType(name) == TRegDataType::rdString ? registry.ReadString(name) : QString();
    };
    record.VelmarodDir = text(QStringLiteral("VelmarodDir"));
    record.ManualDir = text(QStringLiteral("ManualDir"));
    record.RunDir = text(QStringLiteral("RunDir"));
    record.SystemDB = text(QStringLiteral("SystemDB"));
    record.InstalledBDE = text(QStringLiteral("InstalledBDE")) == u"True";
    for (int i = 0; i < 4; ++i)
        record.InstallDirs[i] = text(InstallDirNames[i]);
    // Entries are numbered from 1 without gaps, and the first missing or empty one ends the list:
    // with Entry1 and Entry3 set, only Entry1 is read.
    for (int i = 1;; ++i) {
        const QString entry = text(QStringLiteral("Entry%1").arg(i));
        if (entry.isEmpty())
            break;
        record.Entries.append(entry);
    }
    return record;
}

void WriteInstallRecord(const TInstallRecord &record, const QString &uninstallRunFile)
{
    TRegistry registry(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(Key(InstallationKey), true))
        throw ERegistryException(QStringLiteral("Не удалось создать раздел %1").arg(Key(InstallationKey)));
    // Only True is written; a missing value reads back as false, since the reader compares with
    // exactly this text.
    if (record.InstalledBDE)
        registry.WriteString(QStringLiteral("InstalledBDE"), QStringLiteral("True"));
    for (int i = 0; i < 4; ++i) {
        if (!record.InstallDirs[i].isEmpty())
            registry.WriteString(InstallDirNames[i], record.InstallDirs[i]);
    }
    const std::pair<const char *, QString> dirs[] = {{"VelmarodDir", record.VelmarodDir},
                                                     {"ManualDir", record.ManualDir},
                                                     {"RunDir", record.RunDir},
                                                     {"SystemDB", record.SystemDB}};
    for (const auto &[name, value] : dirs) {
        if (!value.isEmpty())
            registry.WriteString(QString::fromLatin1(name), value);
    }
    for (qsizetype i = 0; i < record.Entries.size(); ++i)
        registry.WriteString(QStringLiteral("Entry%1").arg(i + 1), record.Entries.at(i));
    // Both keys go to the file in one write.
    if (!uninstallRunFile.isEmpty()) {
        // The same object moves on to the uninstall key here, so every value of the record has to
        // be written before this point.
        if (!registry.OpenKey(Key(UninstallKey), true))
            throw ERegistryException(QStringLiteral("Не удалось создать раздел %1").arg(Key(UninstallKey)));
        registry.WriteString(QStringLiteral("DisplayName"), QStringLiteral("Рабочая версия Velmarod"));
        registry.WriteString(QStringLiteral("UninstallString"), UninstallCommand(uninstallRunFile));
    }
    registry.CloseKey();
}

void DeleteInstallRecord()
{
    TRegistry registry(HKEY_LOCAL_MACHINE);
    // Takes the program's whole tree in the machine hive, not just the Installation key deep
    // inside it.
    DeleteKeyAndEmptyParents(registry, QStringLiteral("\\Software\\Velmarod"));
    DeleteKeyAndEmptyParents(registry, Key(UninstallKey));
    registry.Flush();
}

void DeleteUserSettings()
{
    TRegistry registry(HKEY_CURRENT_USER);
    DeleteKeyAndEmptyParents(registry, QStringLiteral("\\Software\\Velmarod"));
    DeleteKeyAndEmptyParents(registry, QStringLiteral("\\Software\\Trivoly"));
    registry.Flush();
}

void RemoveEmptyStoreFiles()
{
    for (const THKey hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        TRegistry registry(hive);
        // A hive whose root cannot be opened keeps its file; being unreadable is not taken for
        // being empty.
        if (registry.OpenKeyReadOnly(QStringLiteral("\\")) && registry.GetKeyNames().isEmpty()
            && registry.GetValueNames().isEmpty())
            QFile::remove(RegistryHiveFile(hive));
    }
    ResetRegistryCache();
    // rmdir takes the folder only when it is empty.
    QDir().rmdir(RegistryFolder());
}

QString UninstallCommand(const QString &runFile)
{
    // The quotes keep a path with spaces in one piece: /opt/My Apps/Run becomes "/opt/My Apps/Run"
    // /d.
    return u'"' + runFile + QStringLiteral("\" /d");
}
