#include "tools/common/new_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Alias = QStringLiteral("NewDatabase");

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void ThrowFile(const QString &message)
{
    throw Exception(message);
}

// lstat, so that an entry of any kind, a dangling link too, counts as present.
bool EntryExists(const QByteArray &path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0;
}

// A new empty file; false with the errno when it cannot be made or is already there.
bool CreateEmpty(const QByteArray &path, int *error)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    ::close(fd);
    return true;
}

// The temporary database beside the target, and the lock file that its connection opens beside it. Both
// are made here, exclusively, so that removing them never removes anything else; SQLite takes an empty
// file for an empty database. Not QTemporaryFile, so that the database gets SQLite's usual permissions.
struct TTemporary
{
    QString FileName;
    QByteArray Path;
    QByteArray LockPath;
};

TTemporary CreateTemporary(const QString &folder, const QString &baseName)
{
    const QDir dir(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        TTemporary temporary;
        temporary.FileName = QStringLiteral(".%1.%2.tmp")
                                 .arg(baseName)
                                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        const QString path = dir.filePath(temporary.FileName);
        temporary.Path = QFile::encodeName(path);
        temporary.LockPath = QFile::encodeName(TDatabase::LockFilePath(path));
        int error = 0;
        if (CreateEmpty(temporary.Path, &error)) {
            if (CreateEmpty(temporary.LockPath, &error))
                return temporary;
            ::unlink(temporary.Path.constData());
        }
        if (error != EEXIST)
            ThrowFile(QStringLiteral("не удалось создать временный файл в папке %1: %2").arg(folder, ErrnoText(error)));
    }
    ThrowFile(QStringLiteral("не удалось подобрать имя временного файла в папке %1").arg(folder));
}

void RemoveTemporary(const TTemporary &temporary)
{
    ::unlink(temporary.Path.constData());
    ::unlink((temporary.Path + "-journal").constData());
    ::unlink(temporary.LockPath.constData());
}

// Moves the finished file to the target name unless something is already there (then false). renameat2
// does that atomically; file systems without it get a hard link, and those without links a check before
// rename.
bool RenameNoReplace(const QByteArray &from, const QByteArray &to, const QString &target)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return true;
        }
        error = errno;
        if (error == EPERM || error == ENOTSUP || error == ENOSYS) {
            if (EntryExists(to))
                error = EEXIST;
            else if (::rename(from.constData(), to.constData()) == 0)
                return true;
            else
                error = errno;
        }
    }
    if (error == EEXIST)
        return false;
    ThrowFile(QStringLiteral("не удалось переименовать готовый файл в %1: %2").arg(target, ErrnoText(error)));
}

// Makes the rename itself durable, as SQLite does for its own files.
void SyncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// SQLite's text of an error, as the messages quote it.
QString SqliteText(const EDatabaseError &e)
{
    return e.SqliteMessage().isEmpty() ? e.Message() : e.SqliteMessage();
}

// A step of the file's making other than the scripts: its database error is a failure of the file.
template<typename TStep>
void FileStep(const QString &what, TStep step)
{
    try {
        step();
    } catch (const EDatabaseError &e) {
        ThrowFile(QStringLiteral("%1: %2").arg(what, SqliteText(e)));
    }
}

// Runs the scripts on the temporary file in one transaction; the connection is closed on return,
// whether the scripts succeeded or not.
void RunScripts(const QString &folder, const QString &fileName, const QList<TSqlScript> &scripts,
                const TDatabaseFinish &finish)
{
    TDatabase db(Alias, fileName);
    FileStep(QStringLiteral("SQLite не открыл временный файл"), [&] { db.Open(folder); });
    FileStep(QStringLiteral("BEGIN"), [&] { db.StartTransaction(); });
    for (const TSqlScript &script : scripts) {
        int line = 0;
        try {
            db.ExecScript(script.Text, &line);
        } catch (EDatabaseError &e) {
            e.SetMessage(QStringLiteral("%1, строка %2: %3").arg(script.Name, QString::number(line), SqliteText(e)));
            throw;
        }
    }
    if (finish)
        finish(db);
    FileStep(QStringLiteral("COMMIT"), [&] { db.Commit(); });
    db.Close();
}

} // namespace

QList<TSqlScript> ReadSqlFolder(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        ThrowFile(QStringLiteral("нет папки %1").arg(folder));
    QStringList names = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::NoSort);
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
    QList<TSqlScript> scripts;
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            ThrowFile(QStringLiteral("не удалось прочитать %1: %2").arg(file.fileName(), file.errorString()));
        scripts.append({file.fileName(), file.readAll()});
    }
    return scripts;
}

bool CreateDatabaseFile(const QString &path, const QList<TSqlScript> &scripts, TExistingTarget existing,
                        const TDatabaseFinish &finish)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    const QByteArray targetPath = QFile::encodeName(target.absoluteFilePath());
    // A journal left without its database would be rolled back into the new file on its first opening.
    if (existing == TExistingTarget::Refuse
        && (EntryExists(targetPath) || EntryExists(targetPath + "-journal") || EntryExists(targetPath + "-wal")))
        return false;

    const TTemporary temporary = CreateTemporary(folder, target.fileName());
    try {
        RunScripts(folder, temporary.FileName, scripts, finish);
        // The connection is closed, so its lock file has no use left.
        ::unlink(temporary.LockPath.constData());
        if (existing == TExistingTarget::Refuse) {
            if (!RenameNoReplace(temporary.Path, targetPath, path)) {
                RemoveTemporary(temporary);
                return false;
            }
        } else if (::rename(temporary.Path.constData(), targetPath.constData()) != 0) {
            const int error = errno;
            ThrowFile(QStringLiteral("не удалось переименовать готовый файл в %1: %2").arg(path, ErrnoText(error)));
        }
    } catch (...) {
        RemoveTemporary(temporary);
        throw;
    }
    SyncFolder(folder);
    return true;
}
