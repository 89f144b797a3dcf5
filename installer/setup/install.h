#pragma once

// The installation of the chosen components from a distribution folder into a target folder, and the
// uninstallation. Both are plain functions over the files and the settings store, without widgets.

#include "installer/setup/archive.h"
#include "installer/setup/entries.h"

#include <QString>
#include <functional>

// The distribution folder's layout.
QString ProgramArchive(const QString &distFolder);
QString SystemDbArchive(const QString &distFolder);
QString DemoDbArchive(const QString &distFolder);
QString ManifestFile(const QString &distFolder);
QString ManualFile(const QString &distFolder);
QString ManualDmgFile(const QString &distFolder);
QString IndexFile(const QString &distFolder);

// The folder an installation goes to on a place (a home or a volume).
QString TargetFolder(const QString &place);

struct TInstallPlan
{
    QString RunFile; // Run's own file; its folder is the distribution folder
    QString Target;
    bool Program = false;
    bool Manual = false;
    bool Database = false;
    bool SystemDb = false; // the system database is installed with the program
    bool CopyInstaller = false;
    QString SystemDbFolder; // the complete one already installed, when SystemDb is false
    TEntryPlaces Places;
};

// Installs `plan`, calling `step` with a label before each step. A failure raises EInstallError naming the file,
// after everything this run made is removed again, the files it replaced are put back and the user's settings
// are restored; the message says so. Settings, entries and the record (last) are written only when every file
// is in place.
void RunInstallation(const TInstallPlan &plan, const std::function<void(const QString &)> &step = {});

struct TUninstallPlan
{
    QString RunFile;
    QString Home;
    TEntryPlaces Places;
    bool SystemDbInstalled = false;
    // True while a Velmarod of this user and settings home runs.
    std::function<bool()> VelmarodRuns;
};

struct TUninstallResult
{
    // The installed file the running Velmarod holds; nothing was removed.
    QString LockedFile;
    // Run runs from the recorded installation: its own file is left for klistrap.
    bool SelfDelete = false;
    // Files the record names that this installation did not make: left in place.
    QStringList LeftEntries;
};

TUninstallResult RunUninstallation(const TUninstallPlan &plan);

// The names of the entries an installation writes under `places` (removed also without a record).
QStringList StandardEntryPaths(const TEntryPlaces &places);
