#pragma once

// The desktop entries of an installation (freedesktop.org): the program with the report file type, the help
// contents, the two manuals, the uninstallation, a "Velmarod" menu folder and a copy of the program's entry in
// the desktop folder when there is one. Entries name only files the installation holds.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct TEntryPlaces
{
    QString DataHome;   // $XDG_DATA_HOME
    QString ConfigHome; // $XDG_CONFIG_HOME
    QString Desktop;    // the desktop folder; empty when it does not exist
};

TEntryPlaces CurrentEntryPlaces();

struct TEntryFile
{
    QString Path;
    QByteArray Text;
    bool Executable = false;
};

// The files for an installation in `target` (only for what exists there: Bin/Velmarod, help/main/contents.html,
// Doc/Manual.pdf, Doc/ManualDmg.pdf, Run).
QList<TEntryFile> InstallationEntries(const QString &target, const TEntryPlaces &places);

// One argument of an Exec line, quoted as the desktop entry rules ask.
QString DesktopExecArgument(const QString &argument);

// The report file type's package in the user's MIME folder, and the folder itself.
QString MimePackagePath(const TEntryPlaces &places);
QString MimeFolder(const TEntryPlaces &places);

// Rebuilds the user's MIME database after a change of its packages when the tool for it is installed; when no
// package is left, the database goes with its folder.
void UpdateUserMimeDatabase(const TEntryPlaces &places);
