/*
 * Builds the files the installer tests work on and reads them back for comparison, mostly
 * reporting trouble as a false result and leaving the test to check it. Archive items go through
 * libarchive unchecked, so names such as "../x" and set-id modes reach the archive as given. The
 * database builder reads the schema scripts with the same byte reader that the tests use, and the
 * listing adds checksums through it. Listings are sorted, so two of them taken before and after an
 * operation can be compared directly.
 */
#pragma once

// A distribution folder and a home of the test's own: archives written with libarchive (so that unsafe entries
// can be made too), a complete system database from data/schema/system, and listings to compare homes by.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>
#include <sqlite3.h>

struct TArchiveItem
{
    enum TKind
    {
        File,
        Folder,
        Symlink,
        Hardlink,
    };
    TArchiveItem() = default;
    // Name and data alone make a regular file, so a brace list such as {"Bin/a", "a"} is enough;
    // Link matters just for the two link kinds.
    TArchiveItem(const QString &name, const QByteArray &data = {}, TKind kind = File, const QString &link = {})
        : Name(name)
        , Data(data)
        , Kind(kind)
        , Link(link)
    {}

    QString Name;
    QByteArray Data;
    TKind Kind = File;
    QString Link;
    int Mode = -1; // the permission bits; -1: 0644 for files, 0755 for folders
};

// A .tar.xz with the items in order. False when libarchive refuses.
inline bool WriteTarXz(const QString &path, const QList<TArchiveItem> &items)
{
    // The xz filter and the pax format have to be chosen before the file is opened.
    archive *a = archive_write_new();
    archive_write_add_filter_xz(a);
    archive_write_set_format_pax_restricted(a);
    bool ok = archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const TArchiveItem &item : items) {
        if (!ok)
            break;
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, item.Name.toUtf8().constData());
        switch (item.Kind) {
        case TArchiveItem::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, item.Data.size());
            break;
        case TArchiveItem::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case TArchiveItem::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink_utf8(entry, item.Link.toUtf8().constData());
            break;
        case TArchiveItem::Hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_hardlink_utf8(entry, item.Link.toUtf8().constData());
            break;
        }
        // Comes after the switch so that an explicit mode replaces the default set there; 0 counts
        // as explicit, and set-id bits such as 06000 pass through.
        if (item.Mode >= 0)
            archive_entry_set_perm(entry, mode_t(item.Mode));
        // The header holds the size set above, so the data that follows has to match it. Data
        // given to a folder or a link is ignored.
        ok = archive_write_header(a, entry) == ARCHIVE_OK;
        if (ok && item.Kind == TArchiveItem::File && !item.Data.isEmpty())
            ok = archive_write_data(a, item.Data.constData(), size_t(item.Data.size())) == item.Data.size();
        archive_entry_free(entry);
    }
    // The close stands first in the condition so that it runs after a failure too; it writes the
    // end of the archive and flushes xz, and can fail itself.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// Makes the parent folders and replaces an existing file. Empty bytes still create the file and
// count as success.
inline bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing or unreadable file gives empty bytes, the same as an empty file.
inline QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A system database with every table of the schema; `sql` runs after the schema (to break it).
inline bool MakeSystemDb(const QString &file, const QByteArray &sql = QByteArray())
{
    QDir().mkpath(QFileInfo(file).path());
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK)
        return false;
    bool ok = true;
    const QDir scripts(QStringLiteral(VELMAROD_SOURCE_DIR "/data/schema/system"));
    // Sorted by name, so a script that needs another's tables has to sort after it. After the
    // first failure the remaining scripts aren't executed.
    for (const QString &name : scripts.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        const QByteArray text = ReadBytes(scripts.filePath(name));
        ok = ok && sqlite3_exec(db, text.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    if (!sql.isEmpty())
        ok = ok && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Every path under `root` (folders with a trailing "/"), `.cache` left out, with a checksum of each file.
inline QStringList Listing(const QString &root, bool withChecksums = false)
{
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = base.relativeFilePath(path);
        // The slash in the second test keeps names such as ".cache2" in the listing; a `.cache`
        // deeper down stays too.
        if (relative == u".cache" || relative.startsWith(QLatin1String(".cache/")))
            continue;
        const QFileInfo info = it.fileInfo();
        // isDir follows links, so a link to a folder is told apart here and gets no slash. The
        // iterator doesn't enter such links either.
        QString line = relative + (info.isDir() && !info.isSymLink() ? QStringLiteral("/") : QString());
        if (withChecksums && info.isFile())
            line +=
                u' '
                + QString::fromLatin1(QCryptographicHash::hash(ReadBytes(path), QCryptographicHash::Sha256).toHex());
        lines.append(line);
    }
    lines.sort();
    return lines;
}
