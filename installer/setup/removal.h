#pragma once

// What an uninstallation may remove, and the removal itself. A folder goes only when it is an installation's
// target (it carries the marker file naming it), it is not the root, and neither the home nor any of the folders
// that must stay lies at or under it.

#include <QString>
#include <QStringList>

struct TRemovalGuard
{
    QString Home;
    // The folders installations were started from and the distribution folder of this run.
    QStringList Kept;
};

// Why `folder` must not be removed, or empty when it may.
QString RemovalRefusal(const QString &folder, const TRemovalGuard &guard);

// Writes the marker of an installation into its target folder. False when it cannot be written.
bool WriteInstallMarker(const QString &target);

// Removes `folder` with everything in it: links are removed, never followed; folders are made writable by their
// owner first. `keep` (a file inside it, the running uninstaller) stays, and so does its folder. Failures are
// passed over file by file; true when nothing but `keep` is left.
bool RemoveTree(const QString &folder, const QString &keep = QString());

// Removes the folders of `folders` that are empty, each followed by its empty parents below `stop`.
void RemoveEmptyFolders(const QStringList &folders, const QString &stop);
