/*
 * Decides whether a folder may be removed, and removes it. WriteInstallMarker leaves the target's
 * own path in a file inside it, and RemovalRefusal later accepts only a folder whose marker still
 * names that path. RemoveTree makes none of these checks itself, so RemovalRefusal has to be asked
 * before it. RemoveEmptyFolders is the gentler way, for folders that may hold files of others.
 */
#include "installer/setup/removal.h"

#include "installer/setup/record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace {

// `inner` is `outer` or lies under it (both clean and absolute).
bool IsAtOrUnder(const QString &inner, const QString &outer)
{
    if (outer.isEmpty())
        return false;
    // The root needs its own case: with the slash appended below it would become "//", which no
    // clean path starts with.
    if (inner == outer || outer == u"/")
        return true;
    // The added slash stops the match at a folder boundary, so /home/user2 is not taken to lie
    // under /home/user.
    return inner.startsWith(outer + u'/');
}

QString Clean(const QString &path)
{
    return QDir::cleanPath(path);
}

bool RemoveEntry(const std::filesystem::path &path, const std::filesystem::path &keep)
{
    std::error_code error;
    // symlink_status looks at the link itself, so a link to a folder is not a directory here and
    // is removed without touching what it points to.
    const auto status = std::filesystem::symlink_status(path, error);
    if (error)
        return false;
    if (status.type() != std::filesystem::file_type::directory) {
        if (!keep.empty() && std::filesystem::equivalent(path, keep, error))
            return false;
        return std::filesystem::remove(path, error);
    }
    // Deleting entries needs write and search rights on the folder holding them. A failure is not
    // tested here; it shows when the children cannot be listed or removed.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    bool all = true;
    // The children are collected before any is deleted, so the folder does not change under the
    // iterator.
    std::vector<std::filesystem::path> children;
    for (auto it = std::filesystem::directory_iterator(path, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        children.push_back(it->path());
    if (error)
        all = false;
    for (const auto &child : children) {
        if (!RemoveEntry(child, keep))
            all = false;
    }
    // A child that stayed, the kept file included, makes every folder above it stay as well.
    if (!all)
        return false;
    return std::filesystem::remove(path, error);
}

} // namespace

QString RemovalRefusal(const QString &folder, const TRemovalGuard &guard)
{
    if (folder.isEmpty())
        return QStringLiteral("папка не указана");
    if (!QDir::isAbsolutePath(folder))
        return QStringLiteral("путь не полный");
    const QString path = Clean(folder);
    if (path == u"/")
        return QStringLiteral("корень файловой системы");
    // The test asks whether the home lies in the folder, not the reverse. With the home /home/u,
    // both /home and /home/u are refused, while /home/u/Velmarod goes on to the next checks.
    if (!guard.Home.isEmpty() && IsAtOrUnder(Clean(guard.Home), path))
        return QStringLiteral("домашняя папка");
    for (const QString &kept : guard.Kept) {
        if (!kept.isEmpty() && IsAtOrUnder(Clean(kept), path))
            return QStringLiteral("папка установочного комплекта");
    }
    const QFileInfo info(path);
    // This must come before isDir, which follows links and would accept a link to a folder.
    if (info.isSymLink())
        return QStringLiteral("ссылка");
    if (!info.isDir())
        return QStringLiteral("нет такой папки");
    // The marker must hold the folder's present path, so a copied or moved installation is refused
    // even though it carries the file.
    QFile marker(path + u'/' + QLatin1String(InstallMarkerName));
    if (QFileInfo(marker.fileName()).isSymLink() || !marker.open(QIODevice::ReadOnly)
        || QString::fromUtf8(marker.readAll()).trimmed() != path)
        return QStringLiteral("папка не создана установкой");
    return {};
}

bool WriteInstallMarker(const QString &target)
{
    QSaveFile marker(target + u'/' + QLatin1String(InstallMarkerName));
    const QByteArray text = Clean(target).toUtf8() + '\n';
    return marker.open(QIODevice::WriteOnly) && marker.write(text) == text.size() && marker.commit();
}

bool RemoveTree(const QString &folder, const QString &keep)
{
    const std::filesystem::path root = folder.toStdString();
    const std::filesystem::path kept =
        keep.isEmpty() ? std::filesystem::path() : std::filesystem::path(keep.toStdString());
    RemoveEntry(root, kept);
    std::error_code error;
    // The result is judged by what is on the disk now, not by what RemoveEntry returned.
    if (!std::filesystem::exists(std::filesystem::symlink_status(root, error)))
        return true;
    if (kept.empty())
        return false;
    // Only the kept file (and the folders on its way) may be left.
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_directory(error) && !std::filesystem::equivalent(it->path(), kept, error))
            return false;
    }
    return true;
}

void RemoveEmptyFolders(const QStringList &folders, const QString &stop)
{
    const QString limit = Clean(stop);
    for (const QString &folder : folders) {
        QString path = Clean(folder);
        // The walk ends below the limit, which is itself never removed, and a folder outside it is
        // skipped. With the stop /home/u, /home/u/a/b tries b, then a, and ends.
        while (!path.isEmpty() && path != limit && IsAtOrUnder(path, limit)) {
            // rmdir fails on a folder that is not empty, which also ends the climb, as its parents
            // cannot be empty either.
            if (!QDir().rmdir(path))
                break;
            path = QFileInfo(path).path();
        }
    }
}
