/*
 * Unpacks archives through libarchive straight to disk and keeps a journal of the paths touched,
 * so that a failed run can be reversed. UnpackArchive takes one entry at a time from the reader,
 * checks its name, type and parent folders, enters the path in the TMadeList and only then passes
 * header and data to the disk writer. That order matters, because PrepareWrite moves an existing
 * file out of the way. Errors leave as exceptions with the journal still filled; the caller then
 * ends with Undo or Commit, and both empty it.
 */
#include "installer/setup/archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace {

// Releases the reader when an exception leaves UnpackArchive halfway; TWriterFree does the same
// for the writer.
struct TArchiveFree
{
    void operator()(archive *a) const { archive_read_free(a); }
};
struct TWriterFree
{
    void operator()(archive *a) const { archive_write_free(a); }
};
using TReader = std::unique_ptr<archive, TArchiveFree>;
using TWriter = std::unique_ptr<archive, TWriterFree>;

QString Damaged(const QString &archivePath, const QString &detail)
{
    // Both values go in with one arg call, so a "%2" inside the path is not taken for a place
    // marker.
    return QStringLiteral("Не удалось распаковать архив %1:\r\n%2").arg(QDir::toNativeSeparators(archivePath), detail);
}

// The library's own words (English) inside a Russian sentence.
QString LibraryDetail(archive *a)
{
    // The text may be null when the library has set no error; the sentence then goes without it.
    const char *text = archive_error_string(a);
    return text && *text ? QStringLiteral(" (сообщение библиотеки архивов: «%1»)").arg(QString::fromLocal8Bit(text))
                         : QString();
}

QString ReadFailure(archive *a)
{
    return QStringLiteral("архив поврежден или неполон") + LibraryDetail(a);
}

QString WriteFailure(const QString &path, archive *a)
{
    return QStringLiteral("Не удалось записать файл %1").arg(QDir::toNativeSeparators(path)) + LibraryDetail(a);
}

// A free name beside `path` for the file that is moved aside.
QString AsideName(const QString &path)
{
    QString aside = path + QStringLiteral(".velmarod-old");
    // exists() follows links and is false for a dangling one, so links are tested separately. With
    // ".velmarod-old" taken, the next names tried are ".velmarod-old1" and ".velmarod-old2".
    for (int i = 1; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++i)
        aside = path + QStringLiteral(".velmarod-old%1").arg(i);
    return aside;
}

TReader OpenReader(const QString &path)
{
    TReader reader(archive_read_new());
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_all(reader.get());
    // The library's error text belongs to the reader, so the message is built before the exception
    // releases it.
    if (archive_read_open_filename(reader.get(), QFile::encodeName(path).constData(), 64 * 1024) != ARCHIVE_OK)
        throw EInstallError(Damaged(path, ReadFailure(reader.get())));
    return reader;
}

// The entry's path when it is safe: relative, without "." or ".." parts.
QString SafeEntryPath(const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\'))
        return {};
    QStringList parts;
    for (const QString &part : name.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"..")
            return {};
        if (part != u".")
            parts.append(part);
    }
    // "./Bin//Velmarod" gives "Bin/Velmarod". A name of "./" gives an empty string, the same as a
    // refusal, so the caller has to look at the entry's type as well.
    return parts.join(u'/');
}

} // namespace

void TMadeList::NoteNew(const QString &path, bool exists)
{
    if (!exists)
        Note(path);
}

void TMadeList::Note(const QString &path)
{
    m_steps.append({path, {}});
    m_paths.append(path);
}

void TMadeList::PrepareWrite(const QString &path)
{
    const QFileInfo existing(path);
    if (!existing.exists() && !existing.isSymLink()) {
        Note(path);
        return;
    }
    // The path is in the journal already: Undo will remove whatever is written there now, and the
    // earlier file, if there was one, lies aside.
    if (m_paths.contains(path))
        return;
    const QString aside = AsideName(path);
    if (!QFile::rename(path, aside))
        throw EInstallError(
            QStringLiteral("Не удалось сохранить прежний файл %1 перед заменой").arg(QDir::toNativeSeparators(path)));
    // Entered only after the rename has succeeded. Entered before it, a failed rename would make
    // Undo delete the user's file, still standing at the path.
    m_steps.append({path, aside});
    m_paths.append(path);
}

QStringList TMadeList::Undo()
{
    QStringList failed;
    // With "Bin" noted before "Bin/Velmarod", the backward walk removes the file first, so rmdir
    // finds the folder empty.
    for (auto it = m_steps.crbegin(); it != m_steps.crend(); ++it) {
        const QFileInfo info(it->Path);
        if (info.isDir() && !info.isSymLink()) {
            // A folder that holds something this run did not make stays.
            QDir().rmdir(it->Path);
            continue;
        }
        // A path that is missing is no failure, since it may have been noted before a write that
        // never happened. When the file in the way cannot be removed, the copy stays aside and the
        // path is reported once.
        if ((info.exists() || info.isSymLink()) && !QFile::remove(it->Path))
            failed.append(it->Path);
        else if (!it->Aside.isEmpty() && !QFile::rename(it->Aside, it->Path))
            failed.append(it->Path);
    }
    m_steps.clear();
    m_paths.clear();
    return failed;
}

void TMadeList::Commit()
{
    for (const TStep &step : std::as_const(m_steps)) {
        if (!step.Aside.isEmpty())
            QFile::remove(step.Aside);
    }
    m_steps.clear();
    m_paths.clear();
}

QStringList TMadeList::Replaced() const
{
    // Has to be asked before Undo or Commit, which clear the steps.
    QStringList replaced;
    for (const TStep &step : m_steps) {
        if (!step.Aside.isEmpty())
            replaced.append(step.Path);
    }
    return replaced;
}

void UnpackArchive(const QString &archivePath, const QString &target, TMadeList &made)
{
    TReader reader = OpenReader(archivePath);
    TWriter writer(archive_write_disk_new());
    // The names are checked here and rewritten to full paths under the target, whose folders on the way are
    // checked to be real folders; so the writer is asked only to refuse "..". Without ARCHIVE_EXTRACT_PERM the
    // user's umask applies to the modes.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    const QString root = QDir::cleanPath(target);
    archive_entry *entry = nullptr;
    for (;;) {
        const int next = archive_read_next_header(reader.get(), &entry);
        if (next == ARCHIVE_EOF)
            break;
        // Only ARCHIVE_OK goes on; a mere warning from the library ends the unpacking too.
        if (next != ARCHIVE_OK)
            throw EInstallError(Damaged(archivePath, ReadFailure(reader.get())));
        // A name that cannot be given as UTF-8 falls back to the raw one. If that is null too, the
        // string is empty and is refused below.
        const QString name = QString::fromUtf8(archive_entry_pathname_utf8(entry) ? archive_entry_pathname_utf8(entry)
                                                                                  : archive_entry_pathname(entry));
        const QString relative = SafeEntryPath(name);
        const mode_t type = archive_entry_filetype(entry);
        // An empty result is let through only for a folder entry with a non-empty, relative name;
        // such an entry is skipped and writes nothing.
        if (relative.isEmpty() && (type != AE_IFDIR || name.isEmpty() || name.startsWith(u'/')))
            throw EInstallError(Damaged(archivePath, QStringLiteral("недопустимое имя %1").arg(name)));
        if (relative.isEmpty())
            continue; // "./" itself
        if (type != AE_IFREG && type != AE_IFDIR)
            throw EInstallError(Damaged(archivePath, QStringLiteral("ссылка или особый файл %1").arg(name)));
        // A hard link can carry the type of a regular file, so the type check above does not catch
        // it.
        if (archive_entry_hardlink(entry))
            throw EInstallError(Damaged(archivePath, QStringLiteral("ссылка %1").arg(name)));
        const QString path = root + u'/' + relative;
        // The folders on the way must be real folders: no link may lead the write elsewhere.
        QString folder = root;
        // The last part is the entry itself and is left out: "Bin/a/b" has two slashes, so the
        // loop visits "Bin" and "Bin/a".
        for (const QString &part : relative.split(u'/').mid(0, relative.count(u'/'))) {
            folder += u'/' + part;
            const QFileInfo info(folder);
            if (info.isSymLink() || (info.exists() && !info.isDir()))
                throw EInstallError(Damaged(archivePath, QStringLiteral("папка %1 занята").arg(folder)));
            if (!info.exists()) {
                // Noted before it is made: if mkdir fails, Undo finds nothing at the path and
                // passes over it.
                made.Note(folder);
                if (!QDir().mkdir(folder))
                    throw EInstallError(QStringLiteral("Не удалось создать папку %1").arg(folder));
            }
        }
        const QFileInfo existing(path);
        if (existing.isSymLink())
            throw EInstallError(Damaged(archivePath, QStringLiteral("на месте %1 лежит ссылка").arg(path)));
        if (type == AE_IFREG)
            made.PrepareWrite(path);
        else
            made.NoteNew(path, existing.exists());
        // The writer gets a full path, so the unpacking does not depend on the current folder.
        archive_entry_set_pathname_utf8(entry, QFile::encodeName(path).constData());
        // No set-id or sticky bit and no write for others, whatever the archive says.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0775);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            throw EInstallError(WriteFailure(path, writer.get()));
        // Each block comes with its offset in the file, so the gaps of a sparse file stay where
        // they were.
        if (type == AE_IFREG) {
            const void *block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read != ARCHIVE_OK)
                    throw EInstallError(Damaged(archivePath, ReadFailure(reader.get())));
                if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                    throw EInstallError(WriteFailure(path, writer.get()));
            }
        }
        // The file is completed here, so a write error may show up only at this call.
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            throw EInstallError(WriteFailure(path, writer.get()));
    }
    // The library applies the times of folders at the close, after the files in them are written,
    // because each write would change them again.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        throw EInstallError(QStringLiteral("Не удалось записать файлы в %1").arg(target));
}
