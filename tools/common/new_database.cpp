#include "new_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TNewDatabaseError::TNewDatabaseError(TKind kind, QString message)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{}

namespace {

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void ThrowFile(const QString &message)
{
    throw TNewDatabaseError(TNewDatabaseError::File, message);
}

// lstat, so that an entry of any kind, a dangling link too, counts as present.
bool EntryExists(const QByteArray &path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0;
}

// A new empty file with a name of our own beside the target; SQLite takes an empty file for an empty
// database. Created here rather than by QTemporaryFile so that it gets SQLite's usual permissions.
QByteArray CreateTemporary(const QString &folder, const QString &baseName)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral(".%1.%2.tmp")
                                 .arg(baseName)
                                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        const int error = errno;
        if (error != EEXIST)
            ThrowFile(QStringLiteral("не удалось создать временный файл в папке %1: %2").arg(folder, ErrnoText(error)));
    }
    ThrowFile(QStringLiteral("не удалось подобрать имя временного файла в папке %1").arg(folder));
}

void RemoveTemporary(const QByteArray &path)
{
    ::unlink(path.constData());
    ::unlink((path + "-journal").constData());
}

// Moves the finished file to the target name unless something is already there. renameat2 does that
// atomically; file systems without it get a hard link, and those without links a check before rename.
void RenameNoReplace(const QByteArray &from, const QByteArray &to, const QString &target)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return;
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return;
        }
        error = errno;
        if (error == EPERM || error == ENOTSUP || error == ENOSYS) {
            if (EntryExists(to))
                error = EEXIST;
            else if (::rename(from.constData(), to.constData()) == 0)
                return;
            else
                error = errno;
        }
    }
    if (error == EEXIST)
        throw TNewDatabaseError(TNewDatabaseError::Exists, QStringLiteral("%1 уже существует").arg(target));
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

// Skips blanks and comments, so that a message points at the line where a statement starts.
const char *SkipBlank(const char *p, const char *end)
{
    while (p < end) {
        if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
            ++p;
        } else if (end - p >= 2 && p[0] == '-' && p[1] == '-') {
            while (p < end && *p != '\n')
                ++p;
        } else if (end - p >= 2 && p[0] == '/' && p[1] == '*') {
            static const char closing[] = "*/";
            const char *close = std::search(p + 2, end, closing, closing + 2);
            p = close == end ? end : close + 2;
        } else {
            break;
        }
    }
    return p;
}

int LineAt(const QByteArray &text, const char *at)
{
    return 1 + int(std::count(text.constData(), at, '\n'));
}

class TConnection
{
public:
    explicit TConnection(const QByteArray &path)
    {
        const int rc = sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK) {
            const QString message = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
            sqlite3_close(m_db);
            m_db = nullptr;
            ThrowFile(QStringLiteral("SQLite не открыл временный файл: %1").arg(message));
        }
        sqlite3_extended_result_codes(m_db, 1);
    }
    ~TConnection() { sqlite3_close_v2(m_db); }
    TConnection(const TConnection &) = delete;
    TConnection &operator=(const TConnection &) = delete;

    void Exec(const char *sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            ThrowFile(QStringLiteral("%1: %2").arg(QString::fromLatin1(sql), ErrorMessage()));
    }

    // Runs every statement of the script, stepping each to its end.
    void Run(const TSqlScript &script)
    {
        const char *begin = script.Text.constData();
        const char *end = begin + script.Text.size();
        const char *sql = begin;
        while (sql < end) {
            sqlite3_stmt *statement = nullptr;
            const char *tail = nullptr;
            if (sqlite3_prepare_v2(m_db, sql, int(end - sql), &statement, &tail) != SQLITE_OK) {
                const int offset = sqlite3_error_offset(m_db);
                FailScript(script, offset >= 0 ? sql + offset : SkipBlank(sql, end));
            }
            if (statement) {
                int rc;
                do
                    rc = sqlite3_step(statement);
                while (rc == SQLITE_ROW);
                sqlite3_finalize(statement);
                if (rc != SQLITE_DONE)
                    FailScript(script, SkipBlank(sql, end));
            }
            sql = tail;
        }
    }

    void Close()
    {
        const int rc = sqlite3_close(m_db);
        if (rc != SQLITE_OK)
            ThrowFile(QStringLiteral("SQLite не закрыл файл: %1").arg(QString::fromUtf8(sqlite3_errstr(rc))));
        m_db = nullptr;
    }

private:
    QString ErrorMessage() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

    [[noreturn]] void FailScript(const TSqlScript &script, const char *at) const
    {
        throw TNewDatabaseError(TNewDatabaseError::Script,
                                QStringLiteral("%1, строка %2: %3")
                                    .arg(script.Name, QString::number(LineAt(script.Text, at)), ErrorMessage()));
    }

    sqlite3 *m_db = nullptr;
};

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

void CreateDatabaseFile(const QString &path, const QList<TSqlScript> &scripts, TExistingTarget existing)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    const QByteArray targetPath = QFile::encodeName(target.absoluteFilePath());
    // A journal left without its database would be rolled back into the new file on its first opening.
    if (existing == TExistingTarget::Refuse
        && (EntryExists(targetPath) || EntryExists(targetPath + "-journal") || EntryExists(targetPath + "-wal")))
        throw TNewDatabaseError(TNewDatabaseError::Exists, QStringLiteral("%1 уже существует").arg(path));

    const QByteArray temporary = CreateTemporary(folder, target.fileName());
    try {
        TConnection db(temporary);
        db.Exec("BEGIN");
        for (const TSqlScript &script : scripts)
            db.Run(script);
        db.Exec("COMMIT");
        db.Close();
        if (existing == TExistingTarget::Refuse) {
            RenameNoReplace(temporary, targetPath, path);
        } else if (::rename(temporary.constData(), targetPath.constData()) != 0) {
            const int error = errno;
            ThrowFile(QStringLiteral("не удалось переименовать готовый файл в %1: %2").arg(path, ErrnoText(error)));
        }
    } catch (...) {
        RemoveTemporary(temporary);
        throw;
    }
    SyncFolder(folder);
}
