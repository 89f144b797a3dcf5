#pragma once

// The installation record in the settings store's HKEY_LOCAL_MACHINE file, under the key and value names the
// installer has always used, and the uninstall entry beside it.

#include "installer/setup/setup_logic.h"

#include <QString>
#include <QStringList>

inline constexpr const char *InstallationKey = "\\Software\\Velmarod\\2.0\\Test\\Installation";
inline constexpr const char *UninstallKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmarod";
// The file an installation leaves in its target folder; the uninstallation removes only folders that carry it.
inline constexpr const char *InstallMarkerName = ".velmarod-installation";

struct TInstallRecord
{
    bool Exists = false;
    QString VelmarodDir;
    QString ManualDir;
    QString RunDir;
    QString SystemDB;
    bool InstalledBDE = false;
    TInstallDirs InstallDirs;
    // The desktop entries the installation wrote, as full paths.
    QStringList Entries;

    TRecordDirs Dirs() const { return {Exists, RunDir, VelmarodDir, ManualDir}; }
};

// Read-only; a missing record gives Exists false.
TInstallRecord ReadInstallRecord();
// Writes the values that are set (the InstallDir values always), and the uninstall entry when runFile is given.
// Raises ERegistryException when the store cannot be written.
void WriteInstallRecord(const TInstallRecord &record, const QString &uninstallRunFile);
// The record and the uninstall entry go, with the keys above them that are left empty.
void DeleteInstallRecord();

// The settings keys of the program and of the map program ("Software\Velmarod", "Software\Trivoly") go from
// the user's file.
void DeleteUserSettings();

// A hive file left with no keys goes, and the store's folder when nothing else is left in it.
void RemoveEmptyStoreFiles();

// The quoted command line of the uninstall entry.
QString UninstallCommand(const QString &runFile);
