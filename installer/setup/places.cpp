/*
 * Builds the list of places an installation may go to. The home comes first and is added without
 * any test, so the list is never empty; mounted volumes follow once they have passed the filter in
 * InstallPlaces.
 */
#include "installer/setup/places.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

// Memory, kernel and network file systems are no place for an installation.
bool IsLocalDiskFileSystem(const QByteArray &type)
{
    static const QByteArray Excluded[] = {"tmpfs",      "devtmpfs", "proc", "sysfs",  "cgroup", "cgroup2", "overlay",
                                          "squashfs",   "nfs",      "nfs4", "cifs",   "smb3",   "smbfs",   "sshfs",
                                          "fuse.sshfs", "iso9660",  "udf",  "autofs", "ramfs",  "devpts",  "mqueue"};
    for (const QByteArray &excluded : Excluded)
        if (type == excluded)
            return false;
    // A type outside the list counts as local, so ext4 passes; an empty type does not.
    return !type.isEmpty();
}

qint64 FreeBytesOf(const QString &path)
{
    const QStorageInfo storage(path);
    return storage.isValid() && storage.isReady() ? storage.bytesAvailable() : -1;
}

} // namespace

QList<TInstallPlace> InstallPlaces()
{
    QList<TInstallPlace> places;
    const QString home = QDir::cleanPath(QDir::homePath());
    places.append({home, FreeBytesOf(home)});
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        const QString root = QDir::cleanPath(volume.rootPath());
        // A home that is a mount point of its own would otherwise be listed twice. isWritable is
        // asked besides isReadOnly because a volume mounted read-write can still deny this user
        // its root folder.
        if (!volume.isValid() || !volume.isReady() || volume.isReadOnly() || root == home
            || !IsLocalDiskFileSystem(volume.fileSystemType()) || !QFileInfo(root).isWritable())
            continue;
        places.append({root, volume.bytesAvailable()});
    }
    return places;
}
