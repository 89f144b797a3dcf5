/*
 * Opens SQLite files as connections found by alias, runs statements on them and turns SQLite's
 * error codes into EDatabaseError with a Russian text. Open connects, opens the lock file of a
 * writable database, configures the connection and attaches other open databases; Close takes this
 * apart again. Edits are guarded twice: a map shared by the whole program stops two of its own
 * datasets, and byte locks in a file beside the database stop other programs. StartTransaction
 * first ends a standing read transaction, and write transactions nest as savepoints under one
 * counter.
 */
#include "platform/db/database.h"

#include "platform/db/lock_wait.h"

#include "platform/db/names.h"
#include "platform/db/page_cache.h"
#include "platform/db/row_store.h"
#include "platform/db/sql_cursor.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>

namespace {

// Databases are listed from constructor to destructor, connected or not, under the upper-cased
// alias, so a lookup ignores case. The map is built on the first call, which lets a TDatabase be
// constructed during static initialisation of another source file.
std::map<QString, TDatabase *> &Registry()
{
    static std::map<QString, TDatabase *> registry;
    return registry;
}

// Records in edit by this program: "<file>\n<table>\n<key>" -> the dataset.
std::map<QString, const TDataSet *> &EditRegistry()
{
    static std::map<QString, const TDataSet *> registry;
    return registry;
}

QString AliasKey(const QString &alias)
{
    return alias.toUpper();
}

QString WithTable(const QString &message, const QString &tableName)
{
    return tableName.isEmpty() ? message : message + QStringLiteral("\nТаблица: ") + tableName;
}

// The text, the detail and the table, each on a line of its own.
[[noreturn]] void Raise(TDbErrorKind kind, const QString &text, const QString &detail = {},
                        const QString &tableName = {}, int sqliteCode = 0, const QString &sqliteText = {})
{
    // With all parts given the user sees three lines: the kind's text, the detail such as
    // "Way.Way_Name", and the table line. An empty detail or table name adds no line.
    QString message = text;
    if (!detail.isEmpty())
        message += u'\n' + detail;
    throw EDatabaseError(kind, WithTable(message, tableName), tableName, sqliteCode, sqliteText);
}

// Root may write anywhere; for everyone else the permission bits decide, as they do for SQLite.
bool Writable(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// Deterministic across processes (qHash is seeded per process).
quint64 Fnv1a(const QByteArray &bytes)
{
    // Programs sharing a database must compute the same lock bytes for the same names. Changing a
    // constant here would let copies with the old and the new hash edit one record at once.
    quint64 h = 1469598103934665603ULL;
    for (char c : bytes) {
        // The cast keeps bytes above 127 from being sign-extended where char is signed; otherwise
        // Cyrillic names would hash differently from one platform to another.
        h ^= quint8(c);
        h *= 1099511628211ULL;
    }
    return h;
}

// Splits the lock file's byte positions at 2147483648: byte 0 is the probe, 1 to 2147483647 stand
// for records, and 2147483648 to 4294967295 for tables. The bytes need not exist in the file,
// since fcntl can lock past its end.
constexpr off_t RecordRange = off_t(1) << 31;

off_t RecordByte(const QString &tableName, const QString &key)
{
    // The zero byte keeps table and key apart, so table "AB" with key "C" is not hashed like table
    // "A" with key "BC". The table name counts in any case, the key exactly as given. The
    // remainder plus one never yields 0, the probe byte.
    const QByteArray bytes = tableName.toUpper().toUtf8() + '\0' + key.toUtf8();
    return off_t(Fnv1a(bytes) % quint64(RecordRange - 1)) + 1;
}

off_t TableByte(const QString &tableName)
{
    // Callers may pass the name in any case; the sum starts at RecordRange, so a table's byte can
    // never coincide with a record's.
    return RecordRange + off_t(Fnv1a(tableName.toUpper().toUtf8()) % quint64(RecordRange));
}

// What a lock call on one byte came to.
enum class TByteLock
{
    Taken,
    HeldElsewhere, // another open file description holds a conflicting lock
    Failed,        // the file system refused the call
};

// F_OFD_SETLK on one byte. Only a conflict (EAGAIN, or EACCES, which POSIX allows too) is another program's hold;
// any other failure means the locks do not work on this file, with errno in `error`.
TByteLock SetByteLock(int fd, off_t offset, short type, int *error = nullptr)
{
    // A connection without a lock file passes a negative descriptor, and the request then counts
    // as granted. In that state only EditRegistry keeps the program's own edits apart.
    if (fd < 0)
        return TByteLock::Taken;
    // An open-file-description lock belongs to the opened file, not to the process. Requests
    // through one descriptor therefore never conflict with each other: a new one replaces the type
    // already held on that byte, which the table locks below rely on. The kernel wants l_pid to be
    // zero for these commands.
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = 1;
    lock.l_pid = 0;
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return TByteLock::Taken;
    const int code = errno;
    if (code == EAGAIN || code == EACCES)
        return TByteLock::HeldElsewhere;
    if (error)
        *error = code;
    return TByteLock::Failed;
}

// A connection to the database file with the flags; raises TableBusy or NotADatabase.
sqlite3 *OpenConnection(const QString &path, int flags)
{
    // SQLite may hand back a handle even when opening fails, so the failure branch closes it in
    // every case; closing a null handle does nothing.
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        // Another copy's write lock is waited for before the first read too.
        sqlite3_busy_timeout(db, BusyTimeoutMs);
        // Reading the schema tells a database from any other file.
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        // The text belongs to the connection and must be copied before the close. Extended codes
        // carry the primary code in their low byte: 261, a kind of busy, gives 5 (SQLITE_BUSY)
        // after the mask.
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : "cannot open");
        sqlite3_close_v2(db);
        // A database another copy still holds after the wait is busy, not missing.
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
            Raise(TDbErrorKind::TableBusy, DbErrorText(TDbErrorKind::TableBusy), path, {}, rc, message);
        Raise(TDbErrorKind::NotADatabase,
              (rc & 0xff) == SQLITE_CANTOPEN ? QStringLiteral("Не удается открыть файл базы данных.")
                                             : DbErrorText(TDbErrorKind::NotADatabase),
              path, {}, rc, message);
    }
    return db;
}

// No record or table lock uses byte 0: Open tries the locks there.
constexpr off_t ProbeByte = 0;

const QString LockLoss = QStringLiteral("а без блокировок изменения другого пользователя могли бы потеряться.");
const QString MountAdvice = QStringLiteral("Чтобы вносить изменения, откройте базу данных в папке на диске этого "
                                           "компьютера или в сетевой папке, подключенной с поддержкой блокировок.");

// Opens the lock file beside the database with the access mode, making it when it is missing. Every account that
// may write the database may take its locks: a new lock file gets the database file's permissions whatever the
// umask of its maker; its group is the one the folder gives. -1 with errno when it cannot be opened.
int MakeLockFile(const QString &lockPath, const QString &databasePath, int access)
{
    const QByteArray name = QFile::encodeName(lockPath);
    // Only the read and write bits are taken over. With a database of mode 0660 and a umask of
    // 022, open alone would make the lock file 0640 and shut the group out; the fchmod below
    // restores 0660. If the database cannot be examined, 0644 is used.
    struct stat database = {};
    const mode_t mode = ::stat(QFile::encodeName(databasePath).constData(), &database) == 0
                            ? mode_t(database.st_mode & 0666)
                            : mode_t(0644);
    // O_EXCL makes the call succeed only for the program that creates the file, so the permissions
    // of an existing lock file are left alone. When another copy has created it first, EEXIST
    // leads to a plain open.
    int fd = ::open(name.constData(), access | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0)
        ::fchmod(fd, mode);
    else if (errno == EEXIST)
        fd = ::open(name.constData(), access | O_CLOEXEC);
    return fd;
}

// Takes and gives back a lock of the type on the probe byte: the error of a lock call the file system refuses,
// 0 when the locks work (another copy probing at the same moment is a conflict, so they work).
int LockCallError(int fd, short type)
{
    // A read probe needs a descriptor open for reading and a write probe one open for writing, so
    // the type must suit the way the caller opened the file.
    int error = 0;
    const TByteLock probe = SetByteLock(fd, ProbeByte, type, &error);
    if (probe == TByteLock::Taken)
        SetByteLock(fd, ProbeByte, F_UNLCK);
    return probe == TByteLock::Failed ? error : 0;
}

// After SQLite failed to read the file: the error of the lock calls in the database's folder, or 0 when they work
// (or cannot be tried). SQLite's own locks go through the same file system, and where they fail it answers
// "busy" (ENOLCK) or an I/O error before any lock of the program is asked for.
int FolderLockError(const QString &databasePath)
{
    // Called from Open after a busy or I/O error, when m_filePath is not set yet, which is why the
    // path comes in as an argument. The descriptor is closed again here; the connection's own one
    // is opened by OpenLockFile.
    const QString lockPath = TDatabase::LockFilePath(databasePath);
    // A lock file made here gets the database file's permissions: only one that may be written.
    int fd = Writable(databasePath) ? MakeLockFile(lockPath, databasePath, O_RDWR) : -1;
    // Reading rights are enough for the read lock tried below. If the file cannot be opened this
    // way either, the answer is 0 and Open passes on SQLite's own error.
    if (fd < 0)
        fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const int error = LockCallError(fd, F_RDLCK);
    ::close(fd);
    return error;
}

// Replaces SQLite's built-in lower(), which by default folds only ASCII letters, so that Cyrillic
// text is folded too. NULL stays NULL. SQLITE_TRANSIENT makes SQLite copy the bytes, because the
// local buffer is gone when the function returns.
void SqlLower(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray out =
        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0]))).toLower().toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

// The counterpart of SqlLower, with the same rules for NULL and for copying the result.
void SqlUpper(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray out =
        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0]))).toUpper().toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

// SQLite turns "X LIKE Y ESCAPE Z" into like(Y, X, Z), so the pattern is the first argument and
// the text the second. A NULL in any argument makes the result NULL, not false.
void SqlLike(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    QChar escape;
    if (argc == 3) {
        const QString e = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[2])));
        // The length is counted in UTF-16 units, so an empty string or a character outside the
        // basic plane is refused as well.
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e.at(0);
    }
    // The flag is read through a pointer at each call, so SetCaseSensitiveLike works on an open
    // connection without registering the function again.
    const bool caseSensitive = *static_cast<bool *>(sqlite3_user_data(ctx));
    const QString pattern = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])));
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[1])));
    sqlite3_result_int(ctx, LikeMatch(pattern, text, caseSensitive, escape) ? 1 : 0);
}

// SQLite passes lengths in bytes and the text need not end in a zero byte, so both lengths must be
// given to fromUtf8.
int SqlRussian(void *, int n1, const void *s1, int n2, const void *s2)
{
    return CompareRussian(QString::fromUtf8(static_cast<const char *>(s1), n1),
                          QString::fromUtf8(static_cast<const char *>(s2), n2));
}

const QString RussianAlphabet = QStringLiteral(u"абвгдеёжзийклмнопрстуфхцчшщъыьэюя");

// Gives a letter its place in sorting without regard to case. Code points would put "ё" (U+0451)
// after "я" (U+044F); here "е" is 0x20005, "ё" 0x20006 and "ж" 0x20007. Characters below U+0400,
// such as digits and Latin letters, keep their code and come first; other characters from U+0400
// up come after the Russian alphabet.
int PrimaryWeight(QChar c)
{
    const QChar lower = c.toLower();
    const int i = RussianAlphabet.indexOf(lower);
    if (i >= 0)
        return 0x20000 + i;
    if (lower.unicode() >= 0x400)
        return 0x20100 + lower.unicode();
    return lower.unicode();
}

// Skips blanks and comments, so that an error points at the line where a statement starts.
const char *SkipBlank(const char *p, const char *end)
{
    // Goes round until neither a blank nor a comment starts at p, since they may follow each other
    // in any mix. An unclosed block comment runs to the end, and the result is never past end.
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

// Matches the pattern from pi against the text from ti and succeeds only if both are used up. For
// "а%в" and "абв" the first letter matches, the percent sign tries "в" at position 1, fails on
// "б", tries position 2 and succeeds.
bool LikeAt(const QString &p, int pi, const QString &t, int ti, QChar escape)
{
    while (pi < p.size()) {
        const QChar pc = p.at(pi);
        // An escaped character stands for itself, so with "!" as escape "!_" matches only an
        // underscore. This test must come before those for the wildcards. An escape at the very
        // end of the pattern is treated as an ordinary character.
        if (!escape.isNull() && pc == escape && pi + 1 < p.size()) {
            if (ti >= t.size() || t.at(ti) != p.at(pi + 1))
                return false;
            pi += 2;
            ++ti;
        } else if (pc == u'%') {
            // A run of percent signs means the same as one, and skipping it whole avoids a
            // needless level of recursion for each. At the end of the pattern it accepts whatever
            // text is left, even none.
            while (pi < p.size() && p.at(pi) == u'%')
                ++pi;
            if (pi == p.size())
                return true;
            for (int k = ti; k <= t.size(); ++k)
                if (LikeAt(p, pi, t, k, escape))
                    return true;
            return false;
        } else if (pc == u'_') {
            if (ti >= t.size())
                return false;
            ++pi;
            ++ti;
        } else {
            if (ti >= t.size() || t.at(ti) != pc)
                return false;
            ++pi;
            ++ti;
        }
    }
    return ti == t.size();
}

} // namespace

// The message arrives complete, with detail and table already in it. The kind, table and SQLite
// code are kept separately so that callers can decide by them, as WaitForHold does, and not by the
// wording.
EDatabaseError::EDatabaseError(TDbErrorKind kind, QString message, QString tableName, int sqliteCode,
                               QString sqliteMessage)
    : Exception(std::move(message))
    , m_kind(kind)
    , m_tableName(std::move(tableName))
    , m_sqliteCode(sqliteCode)
    , m_sqliteMessage(std::move(sqliteMessage))
{}

void RaiseRecordNotFound(const QString &tableName)
{
    DatabaseError(TDbErrorKind::RecordNotFound, {}, tableName);
}

void RaiseNotOpen(const QString &tableName)
{
    Raise(TDbErrorKind::NotADatabase, QStringLiteral("База данных не открыта."), {}, tableName);
}

void DatabaseError(const QString &message)
{
    throw EDatabaseError(TDbErrorKind::Other, message);
}

// Gives the sentence for the user without detail or table. The switch has no default label, so a
// kind added without a case gets the general text at the end.
QString DbErrorText(TDbErrorKind kind)
{
    switch (kind) {
    case TDbErrorKind::UniqueIndex:
        return QStringLiteral("Такое значение уже есть в другой записи, а повторяться оно не может. Измените "
                              "значение.");
    case TDbErrorKind::KeyViolation:
        return QStringLiteral("Запись с таким ключом уже есть. Измените значение ключа.");
    case TDbErrorKind::RecordDeleted:
        return QStringLiteral("Запись была удалена другим пользователем.");
    case TDbErrorKind::RecordLocked:
        return QStringLiteral("Запись редактируется другим пользователем. Подождите, пока он закончит, и повторите "
                              "попытку.");
    case TDbErrorKind::LockFailed:
        return QStringLiteral("Блокировки записей не работают в файловой системе папки базы данных: изменение не "
                              "начато, чтобы не потерять изменения другого пользователя.");
    case TDbErrorKind::AlreadyEditing:
        return QStringLiteral("Эти данные уже редактируются в другом окне");
    case TDbErrorKind::TableBusy:
        return QStringLiteral("База данных занята другим пользователем. Повторите попытку позже.");
    case TDbErrorKind::FileLocked:
        return QStringLiteral("Таблица заблокирована другим пользователем. Подождите, пока он закончит, и повторите "
                              "попытку.");
    case TDbErrorKind::RecordNotFound:
        return QStringLiteral("Запись не найдена.");
    case TDbErrorKind::NotADatabase:
        return QStringLiteral("Файл не является базой данных или поврежден.");
    case TDbErrorKind::RequiredField:
        return QStringLiteral("Поле должно быть заполнено.");
    case TDbErrorKind::OutOfMemory:
        return QStringLiteral("Недостаточно памяти для выполнения операции.");
    case TDbErrorKind::DiskFull:
        return QStringLiteral("На диске нет места: изменения не записаны, данные в базе остались прежними. "
                              "Освободите место на диске и повторите действие.");
    case TDbErrorKind::DiskError:
        return QStringLiteral("Ошибка чтения или записи на диске: изменения не записаны, данные в базе остались "
                              "прежними. Проверьте диск и повторите действие.");
    case TDbErrorKind::RecordChanged:
        return QStringLiteral("Запись изменена другим пользователем после начала редактирования. Обновите данные и "
                              "повторите изменения.");
    case TDbErrorKind::ReadOnlyDatabase:
        return QStringLiteral("База данных открыта только для чтения: изменения сохранить нельзя. Для изменений "
                              "нужно право записи в файл базы данных и в его папку.");
    case TDbErrorKind::ReadOnlyDataSet:
        return QStringLiteral("Эти данные нельзя изменять.");
    case TDbErrorKind::EmptyDataSet:
        return QStringLiteral("Нет ни одной записи.");
    case TDbErrorKind::TableMissing:
        return QStringLiteral("Таблица не найдена.");
    case TDbErrorKind::FieldMissing:
        return QStringLiteral("Поле не найдено.");
    case TDbErrorKind::ParameterMissing:
        return QStringLiteral("Не задано значение параметра.");
    case TDbErrorKind::InvalidValue:
        return QStringLiteral("Недопустимое значение.");
    case TDbErrorKind::SqlError:
        return QStringLiteral("Ошибка в запросе к базе данных.");
    case TDbErrorKind::Other:
        break;
    }
    return QStringLiteral("Ошибка базы данных.");
}

// Texts for failures of the file itself, picked by the low byte so that extended codes are covered
// too. An empty result means the code is not about the file and the caller must word the error
// itself; RaiseError uses this for damaged files and files that cannot be opened.
QString DbFileErrorText(int sqliteCode)
{
    switch (sqliteCode & 0xff) {
    case SQLITE_FULL:
        return DbErrorText(TDbErrorKind::DiskFull);
    case SQLITE_IOERR:
        // An I/O error with code 3082 (10 + 12 * 256) means memory ran out, not that the disk
        // failed, so no disk text is given.
        return sqliteCode == SQLITE_IOERR_NOMEM ? QString() : DbErrorText(TDbErrorKind::DiskError);
    case SQLITE_READONLY:
        return DbErrorText(TDbErrorKind::ReadOnlyDatabase);
    case SQLITE_CANTOPEN:
        return QStringLiteral("Не удается открыть файл базы данных или создать его журнал: изменения не записаны, "
                              "данные в базе остались прежними. Проверьте, что папка базы данных на месте и в нее "
                              "можно писать.");
    case SQLITE_CORRUPT:
        return QStringLiteral("Файл базы данных поврежден: изменения не записаны. Восстановите базу данных из "
                              "резервной копии.");
    case SQLITE_NOTADB:
        return QStringLiteral("Файл не является базой данных или поврежден: изменения не записаны.");
    default:
        return QString();
    }
}

namespace {

// The number of captures in Pattern must agree with the placeholders in Text: SqliteMessageText
// handles none, one or two.
struct TSqliteMessage
{
    const char *Pattern; // SQLite's text, the parts kept captured
    const char *Text;    // the Russian text, %1, %2 for the captured parts
};

// The texts SQLite gives for the statements users write most often get wrong.
constexpr TSqliteMessage SqliteMessages[] = {
    {R"x(near "(.*)": syntax error)x", "Синтаксическая ошибка рядом с \"%1\""},
    {R"x(incomplete input)x", "Оператор SQL не закончен"},
    {R"x(unrecognized token: (.*))x", "Непонятный знак в тексте: %1"},
    {R"x(no such column: (.*))x", "Нет такого столбца: %1"},
    {R"x(no such table: (.*))x", "Нет такой таблицы: %1"},
    {R"x(no such function: (.*))x", "Нет такой функции: %1"},
    {R"x(no such collation sequence: (.*))x", "Нет такого правила сравнения: %1"},
    {R"x(table (.*) has no column named (.*))x", "В таблице %1 нет столбца %2"},
    {R"x(ambiguous column name: (.*))x", "Столбец %1 есть в нескольких таблицах: укажите таблицу"},
    {R"x(wrong number of arguments to function (.*))x", "Неверное число аргументов функции %1"},
    {R"x(misuse of aggregate(?: function)?:? (.*))x", "Итоговая функция %1 использована не на своем месте"},
    {R"x(SELECTs to the left and right of (.*) do not have the same number of result columns)x",
     "Запросы слева и справа от %1 выбирают разное число столбцов"},
    {R"x(sub-select returns (\d+) columns - expected (\d+))x", "Подзапрос выбирает столбцов: %1, а нужно: %2"},
    {R"x(not authorized)x", "Нет доступа: такая операция не разрешена"},
    {R"x(not authorized to use function: (.*))x", "Нет доступа к функции %1"},
    {R"x(access to (.*) is prohibited)x", "Нет доступа к %1"},
    {R"x(datatype mismatch)x", "Значение не того типа, какого требует поле или операция"},
    {R"x(integer overflow)x", "Целое число слишком велико"},
};

} // namespace

QString SqliteMessageText(const QString &sqliteMessage)
{
    for (const TSqliteMessage &entry : SqliteMessages) {
        // The pattern must cover the whole message, so "not authorized" does not swallow "not
        // authorized to use function: x", which has an entry of its own further down. For "no such
        // table: Way" the capture "Way" takes the place of %1.
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(QString::fromUtf8(entry.Pattern)));
        const QRegularExpressionMatch match = pattern.match(sqliteMessage);
        if (!match.hasMatch())
            continue;
        const QString text = QString::fromUtf8(entry.Text);
        // One pass over the text, so that a quoted name holding "%2" stays as it is.
        switch (pattern.captureCount()) {
        case 0:
            return text;
        case 1:
            return text.arg(match.captured(1));
        default:
            return text.arg(match.captured(1), match.captured(2));
        }
    }
    // A text without an entry is shown in SQLite's own words, so nothing is lost when a message is
    // new or worded differently.
    return sqliteMessage;
}

void DatabaseError(TDbErrorKind kind, const QString &detail, const QString &tableName)
{
    Raise(kind, DbErrorText(kind), detail, tableName);
}

// The order behind the RUSSIAN collation. Letters are compared first without case, then length,
// and case only breaks a tie: "Ель" comes before "ельник" because it is shorter, and "ель" before
// "Ель" because lower case goes first. An index built with this collation depends on the order, so
// a change here would leave such indexes sorted wrongly.
int CompareRussian(const QString &a, const QString &b)
{
    const int n = int(std::min(a.size(), b.size()));
    for (int i = 0; i < n; ++i) {
        const int wa = PrimaryWeight(a.at(i));
        const int wb = PrimaryWeight(b.at(i));
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // Reached only when all weights and both lengths are equal. Any differing character decides
    // here, so 0 is returned for identical strings only and a unique index still tells "ель" from
    // "Ель".
    for (int i = 0; i < n; ++i) {
        const QChar ca = a.at(i);
        const QChar cb = b.at(i);
        if (ca != cb) {
            if (ca.isLower() != cb.isLower())
                return ca.isLower() ? -1 : 1;
            return ca.unicode() < cb.unicode() ? -1 : 1;
        }
    }
    return 0;
}

QString FoldCase(const QString &text)
{
    return text.toLower();
}

bool LikeMatch(const QString &pattern, const QString &text, bool caseSensitive, QChar escape)
{
    if (caseSensitive)
        return LikeAt(pattern, 0, text, 0, escape);
    // The escape character is folded together with the pattern; otherwise an upper-case letter
    // used as escape would no longer be found in it. A null escape means there is none and is
    // passed on as it is.
    return LikeAt(FoldCase(pattern), 0, FoldCase(text), 0, escape.isNull() ? escape : escape.toLower());
}

// ---------------------------------------------------------------------------

TDatabase::TDatabase(QString aliasName, QString fileName)
    : m_aliasName(std::move(aliasName))
    , m_fileName(std::move(fileName))
    , m_caseSensitiveLike(std::make_unique<bool>(false))
{
    // A second database with the same alias takes the place of the first in the map; the
    // destructor allows for this by removing the entry only if it still points to this object.
    Registry()[AliasKey(m_aliasName)] = this;
    if (m_aliasName.compare(QLatin1String("Velmarod"), Qt::CaseInsensitive) == 0)
        m_attachAliases << QStringLiteral("PSystemDB");
}

TDatabase::~TDatabase()
{
    Close();
    auto it = Registry().find(AliasKey(m_aliasName));
    if (it != Registry().end() && it->second == this)
        Registry().erase(it);
}

QString TDatabase::FilePathIn(const QString &folder) const
{
    return QDir(folder).filePath(m_fileName);
}

// Programs must derive the same name to meet on the same locks: "base.sqlite" gives "base.lock",
// while "base.db" keeps its ending and gives "base.db.lock". The 7 is the length of ".sqlite".
QString TDatabase::LockFilePath(const QString &databasePath)
{
    QString path = databasePath;
    if (path.endsWith(QLatin1String(".sqlite")))
        path.chop(7);
    return path + QLatin1String(".lock");
}

// Opening the folder already open does nothing; any other folder closes the present connection
// first, so a failure afterwards leaves the database closed. With create unset a missing file is
// an error. A file or folder that cannot be written leads to a read-only connection, not to a
// failure.
void TDatabase::Open(const QString &folder, bool create)
{
    const QString absFolder = QFileInfo(folder).absoluteFilePath();
    if (Connected() && QDir(absFolder) == QDir(m_folder))
        return;
    Close();
    const QString path = FilePathIn(absFolder);
    if (!QFileInfo(absFolder).isDir())
        Raise(TDbErrorKind::NotADatabase, QStringLiteral("Папка базы данных не найдена."), absFolder);
    const bool exists = QFileInfo::exists(path);
    if (!create && !exists)
        Raise(TDbErrorKind::NotADatabase, QStringLiteral("В папке нет файла базы данных."), path);
    const bool folderWritable = Writable(absFolder);
    if (!exists && !folderWritable)
        Raise(TDbErrorKind::ReadOnlyDatabase,
              QStringLiteral("Файл базы данных нельзя создать: папка открыта только для чтения."), path);
    // Without a writable folder SQLite cannot make its journal, so the first write would fail as if the
    // file were locked; a read-only connection says what is going on.
    const bool readOnly = exists && (!folderWritable || !Writable(path));
    try {
        m_db = OpenConnection(path, readOnly ? SQLITE_OPEN_READONLY
                                             : SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0));
    } catch (const EDatabaseError &e) {
        // A busy or I/O error at this point may come from a file system without working locks.
        // Only if the folder probe confirms that is the error replaced; in all other cases the
        // first exception goes on unchanged.
        const int code = e.SqliteCode() & 0xff;
        if (code == SQLITE_BUSY || code == SQLITE_IOERR)
            if (const int error = FolderLockError(path))
                Raise(TDbErrorKind::LockFailed,
                      QStringLiteral("Базу данных нельзя открыть: блокировки не работают в файловой системе папки "
                                     "\"%1\" (код ошибки %2).\n")
                              .arg(QDir::toNativeSeparators(absFolder))
                              .arg(error)
                          + MountAdvice,
                      {}, {}, e.SqliteCode(), e.SqliteMessage());
        throw;
    }
    // SQLite may open a file read-only although writing was asked for, so the connection itself is
    // asked too.
    m_readOnly = readOnly || sqlite3_db_readonly(m_db, "main") == 1;
    // Both paths must be set before OpenLockFile, which builds the lock file's name and its
    // messages from them.
    m_folder = absFolder;
    m_filePath = path;
    if (!m_readOnly) {
        // A copy that cannot take its locks never writes: another user's edit of the same record would be lost.
        m_readOnlyReason = OpenLockFile();
        if (!m_readOnlyReason.isEmpty()) {
            // The writable connection is replaced, not just marked, so SQLite itself refuses
            // writes. m_db is cleared first: if the second open throws, no pointer to the closed
            // connection remains and the handler resets the other fields.
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            try {
                m_db = OpenConnection(path, SQLITE_OPEN_READONLY);
            } catch (...) {
                m_readOnlyReason.clear();
                m_folder.clear();
                m_filePath.clear();
                throw;
            }
            m_readOnly = true;
        }
    }
    try {
        // Close is needed on failure because the connection and perhaps the lock file are already
        // open.
        Configure();
    } catch (...) {
        Close();
        throw;
    }
    AttachOpenAliases();
}

// Returns an empty string when the locks work and the descriptor has been kept in m_lockFd.
// Otherwise the text tells the user why editing is off; Open stores it as m_readOnlyReason and
// reopens the file read-only.
QString TDatabase::OpenLockFile()
{
    const QString lockPath = LockFilePath(m_filePath);
    const int fd = MakeLockFile(lockPath, m_filePath, O_RDWR);
    if (fd < 0) {
        // errno must be saved before the strings are built, since those calls may change it.
        const int code = errno;
        QString reason = QStringLiteral("База данных открыта только для чтения: программа не может открыть для "
                                        "записи файл блокировок \"%1\"")
                             .arg(QDir::toNativeSeparators(lockPath));
        if (code != EACCES && code != EPERM)
            reason += QStringLiteral(" (код ошибки %1)").arg(code);
        return reason + QStringLiteral(", ") + LockLoss
               + QStringLiteral("\nЧтобы вносить изменения, дайте право записи в этот файл всем, кто может изменять "
                                "файл базы данных: те же права доступа и ту же группу, что у файла базы данных.");
    }
    // Edits need write locks, so this type is probed. Another copy holding the probe byte at this
    // moment counts as proof that the locks work.
    if (const int code = LockCallError(fd, F_WRLCK)) {
        ::close(fd);
        return QStringLiteral("База данных открыта только для чтения: блокировки записей не работают в файловой "
                              "системе папки \"%1\" (код ошибки %2), ")
                   .arg(QDir::toNativeSeparators(m_folder))
                   .arg(code)
               + LockLoss + QStringLiteral("\n") + MountAdvice;
    }
    m_lockFd = fd;
    return {};
}

// These settings, functions and collations belong to the connection, not to the file, so they must
// be made anew at every opening. Queries and indexes that name the RUSSIAN collation fail on a
// connection without it.
void TDatabase::Configure()
{
    // A misspelt or quoted column name must fail, not turn silently into a string constant.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    ExecScript(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA foreign_keys=OFF;"));
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(m_db, "lower", 1, flags, nullptr, SqlLower, nullptr, nullptr);
    sqlite3_create_function(m_db, "upper", 1, flags, nullptr, SqlUpper, nullptr, nullptr);
    // SQLite carries out the LIKE operator through these functions, with two arguments or, with
    // ESCAPE, three. Both must be replaced, or the two forms would treat Cyrillic case
    // differently.
    sqlite3_create_function(m_db, "like", 2, flags, m_caseSensitiveLike.get(), SqlLike, nullptr, nullptr);
    sqlite3_create_function(m_db, "like", 3, flags, m_caseSensitiveLike.get(), SqlLike, nullptr, nullptr);
    sqlite3_create_collation(m_db, "RUSSIAN", SQLITE_UTF8, nullptr, SqlRussian);
    // SQLite's own 2 MB cache would spill a large write's pages to the file before its commit.
    ExecScript(QStringLiteral("PRAGMA cache_size=%1; PRAGMA mmap_size=%2;")
                   .arg(-qint64(PageCache::Megabytes()) * 1024)
                   .arg(PageCache::MapBytes));
}

namespace PageCache {
namespace {

std::atomic<int> g_megabytes{DefaultMegabytes};

} // namespace

// Values below 2 are raised to 2, so 0 or a negative number cannot reach SQLite. Configure passes
// the size as a negative cache_size, which SQLite reads in KiB: 64 megabytes become -65536.
void SetMegabytes(int megabytes)
{
    g_megabytes = std::max(megabytes, 2);
}

int Megabytes()
{
    return g_megabytes;
}

} // namespace PageCache

// The order matters: datasets go first while the connection still exists, then other databases let
// go of this file, then the connection and the lock file are closed. Calling it on a closed
// database does nothing.
void TDatabase::Close()
{
    if (!m_db)
        return;
    CloseDataSets();
    // A database that attached this one has its own hold on the file through its connection, which
    // would outlast the close below.
    for (auto &[key, other] : Registry())
        if (other != this && other->m_attached.contains(m_aliasName, Qt::CaseInsensitive))
            other->DetachOne(m_aliasName);
    // Only the connection's own statements are left; close_v2 waits for none.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_attached.clear();
    m_transactionLevel = 0;
    m_readTransaction = false;
    m_readOnly = false;
    m_readOnlyReason.clear();
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases every record and table lock of this connection
    m_lockFd = -1;
    m_tableShares.clear();
    m_tablesLocked.clear();
    // Drops this file's entries from the edit map, which would otherwise block later edits as
    // already under way. The prefix must be taken before m_filePath is cleared.
    const QString prefix = m_filePath + QLatin1Char('\n');
    for (auto it = EditRegistry().begin(); it != EditRegistry().end();)
        it = it->first.startsWith(prefix) ? EditRegistry().erase(it) : std::next(it);
    m_folder.clear();
    m_filePath.clear();
    // With the last connection gone no list is read again soon: the rows' kept memory goes back.
    if (std::none_of(Registry().begin(), Registry().end(), [](const auto &entry) { return entry.second->Connected(); }))
        TRowStore::ReleaseSpareMemory();
}

// The wish is remembered, so an alias whose database is not open yet is attached later, when it
// opens. Adding the same alias twice, in any case, has no effect.
void TDatabase::AttachAlias(const QString &aliasName)
{
    if (!m_attachAliases.contains(aliasName, Qt::CaseInsensitive))
        m_attachAliases << aliasName;
    AttachOpenAliases();
}

void TDatabase::DetachAlias(const QString &aliasName)
{
    m_attachAliases.removeAll(aliasName);
    if (m_attached.contains(aliasName, Qt::CaseInsensitive))
        DetachOne(aliasName);
}

QStringList TDatabase::AttachedAliases() const
{
    return m_attached;
}

// Works in both directions, so the order in which databases are opened does not matter: this one
// attaches the wanted databases that are open, and open databases that want this one attach it.
void TDatabase::AttachOpenAliases()
{
    if (!m_db)
        return;
    for (const QString &alias : std::as_const(m_attachAliases)) {
        TDatabase *other = DatabaseByAlias(alias);
        if (other && other != this && other->Connected() && !m_attached.contains(alias, Qt::CaseInsensitive))
            AttachOne(other);
    }
    for (auto &[key, other] : Registry())
        if (other != this && other->Connected() && other->m_attachAliases.contains(m_aliasName, Qt::CaseInsensitive)
            && !other->m_attached.contains(m_aliasName, Qt::CaseInsensitive))
            other->AttachOne(this);
}

void TDatabase::AttachOne(TDatabase *other)
{
    EndReadTransaction();
    // The path is bound as a parameter, so quotes in a folder name do no harm. The alias becomes
    // the schema name in queries and is recorded as attached only after the statement has
    // succeeded.
    ExecSQL(QStringLiteral("ATTACH DATABASE ? AS \"%1\"").arg(other->AliasName()), {other->FilePath()});
    sqlite3_create_collation(m_db, "RUSSIAN", SQLITE_UTF8, nullptr, SqlRussian);
    m_attached << other->AliasName();
}

void TDatabase::DetachOne(const QString &schema)
{
    EndReadTransaction();
    // Detaching inside a transaction fails; the attachment then ends with the connection.
    sqlite3_exec(m_db, QStringLiteral("DETACH DATABASE \"%1\"").arg(schema).toUtf8().constData(), nullptr, nullptr,
                 nullptr);
    m_attached.removeAll(schema);
}

// Changes the value that SqlLike reads through its pointer. The flag lives in its own allocation,
// so its address stays the same for the registered functions.
void TDatabase::SetCaseSensitiveLike(bool on)
{
    *m_caseSensitiveLike = on;
}

// Applies to the whole connection until it is switched off: SQLite then refuses statements that
// would change a database.
void TDatabase::SetQueryOnly(bool on)
{
    ExecScript(on ? QStringLiteral("PRAGMA query_only=1") : QStringLiteral("PRAGMA query_only=0"));
}

// Runs one statement to its end and drops any rows. The result means something only after INSERT,
// UPDATE or DELETE, because sqlite3_changes keeps the earlier count after other statements.
int TDatabase::ExecSQL(const QString &sql, const QVariantList &params)
{
    TSqlCursor cursor(this, sql);
    cursor.BindAll(params);
    while (cursor.Step()) {
    }
    return sqlite3_changes(m_db);
}

void TDatabase::ExecScript(const QString &sql)
{
    ExecScript(sql.toUtf8(), nullptr);
}

// Runs the statements one after another, each prepared from where the last one ended. Nothing is
// undone on failure: statements before the failed one keep their effect unless the caller has
// opened a transaction. errorLine, if given, receives a line counted from 1 and is left untouched
// on success.
void TDatabase::ExecScript(const QByteArray &script, int *errorLine)
{
    if (!m_db)
        RaiseNotOpen();
    const char *begin = script.constData();
    const char *end = begin + script.size();
    for (const char *sql = begin; sql < end;) {
        sqlite3_stmt *statement = nullptr;
        const char *tail = end;
        int rc = sqlite3_prepare_v2(m_db, sql, int(end - sql), &statement, &tail);
        const char *failedAt = nullptr;
        if (rc != SQLITE_OK) {
            // The offset counts from the start of this piece, not of the script, so it is added to
            // sql. It is -1 when SQLite cannot name a place; then the start of the statement is
            // used.
            const int offset = sqlite3_error_offset(m_db);
            failedAt = offset >= 0 ? sql + offset : SkipBlank(sql, end);
        } else if (statement) {
            // A write inside the standing read transaction would stay uncommitted until that
            // transaction ended. The statement pointer is null for a piece holding only blanks or
            // comments, which is skipped.
            if (!sqlite3_stmt_readonly(statement))
                EndReadTransaction();
            do
                rc = sqlite3_step(statement);
            while (rc == SQLITE_ROW);
            // The connection keeps the statement's error text past the finalize.
            sqlite3_finalize(statement);
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
            else
                failedAt = SkipBlank(sql, end);
        }
        if (rc != SQLITE_OK) {
            // Counts line breaks before the failed place: in "SELECT 1;" followed on the next line
            // by "SELEC 2;" one break lies before the wrong word, so the line is 2.
            if (errorLine)
                *errorLine = 1 + int(std::count(begin, failedAt, '\n'));
            RaiseError(rc);
        }
        sql = tail;
    }
}

// Returns the first column of the first row, or an invalid QVariant if there is no row;
// TableExists relies on that difference.
QVariant TDatabase::SelectValue(const QString &sql, const QVariantList &params)
{
    TSqlCursor cursor(this, sql);
    cursor.BindAll(params);
    return cursor.Step() ? cursor.Value(0) : QVariant();
}

QList<QVariantList> TDatabase::SelectRows(const QString &sql, const QVariantList &params)
{
    TSqlCursor cursor(this, sql);
    cursor.BindAll(params);
    QList<QVariantList> rows;
    const int n = cursor.ColumnCount();
    while (cursor.Step()) {
        QVariantList row;
        row.reserve(n);
        for (int c = 0; c < n; ++c)
            row << cursor.Value(c);
        rows << row;
    }
    return rows;
}

// Returns 0 on a closed database.
qint64 TDatabase::LastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

// The underscore is a wildcard in LIKE, so it is escaped: only names starting with "sqlite_",
// SQLite's own tables, are left out. Views and tables of attached databases are not listed.
QStringList TDatabase::TableNames() const
{
    QStringList names;
    for (const QVariantList &row : const_cast<TDatabase *>(this)->SelectRows(
             QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' "
                            "ESCAPE '!' ORDER BY name")))
        names << row.at(0).toString();
    return names;
}

bool TDatabase::TableExists(const QString &name) const
{
    auto *self = const_cast<TDatabase *>(this);
    // A leading tilde marks a temporary table: it is cut off and the rest is looked up in the
    // connection's temporary schema.
    if (name.startsWith(u'~'))
        return self
            ->SelectValue(QStringLiteral("SELECT 1 FROM sqlite_temp_master WHERE type = 'table' AND "
                                         "name = ? COLLATE NOCASE"),
                          {name.mid(1)})
            .isValid();
    const auto [schema, table] = SplitTableName(name);
    // A schema that is not attached would make the query below fail with an error, while the
    // caller only asks whether the table exists.
    if (schema.compare(QLatin1String("main"), Qt::CaseInsensitive) != 0
        && !m_attached.contains(schema, Qt::CaseInsensitive) && schema.compare(QLatin1String("temp")) != 0)
        return false;
    return self
        ->SelectValue(QStringLiteral("SELECT 1 FROM \"%1\".sqlite_master WHERE type IN ('table', 'view') AND "
                                     "name = ? COLLATE NOCASE")
                          .arg(schema),
                      {table})
        .isValid();
}

// Reads table_info, where field 1 is the column's name and field 5 its place in the primary key,
// counted from 1, or 0 outside the key. Both lists follow the order of the columns in the table. A
// table that does not exist gives empty lists.
QStringList TDatabase::ColumnNames(const QString &tableName, QStringList *primaryKey) const
{
    const auto [schema, table] = SplitTableName(tableName);
    QStringList names;
    if (primaryKey)
        primaryKey->clear();
    for (const QVariantList &col : const_cast<TDatabase *>(this)->SelectRows(
             QStringLiteral("PRAGMA %1.table_info(%2)").arg(QuoteIdentifier(schema), QuoteIdentifier(table)))) {
        names << col.at(1).toString();
        if (primaryKey && col.at(5).toInt() > 0)
            *primaryKey << col.at(1).toString();
    }
    return names;
}

// SQLite refuses VACUUM inside a transaction. The read transaction is ended here, but one begun
// with StartTransaction must be finished by the caller.
void TDatabase::Vacuum()
{
    EndReadTransaction();
    ExecScript(QStringLiteral("VACUUM"));
}

// Must be matched by one Commit or Rollback, most simply through TTransaction. The read
// transaction is ended explicitly because SQLite allows no BEGIN within another, and a plain BEGIN
// counts as read-only, so ExecScript would not end it.
void TDatabase::StartTransaction()
{
    EndReadTransaction();
    if (m_transactionLevel > 0) {
        // The savepoint takes the level before the increase: the second StartTransaction finds
        // level 1 and makes sp1, the third makes sp2. Commit and Rollback work out the same
        // number.
        ExecScript(QStringLiteral("SAVEPOINT sp%1").arg(m_transactionLevel));
    } else if (m_attached.isEmpty() || m_readOnly) {
        ExecScript(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        // BEGIN IMMEDIATE would hold every attached file for writing too, and a commit with two files held so
        // goes through a super-journal (a file made, synced and deleted, the folder synced twice) even when only
        // the main file changed. The main file is held at once, as IMMEDIATE does, by a statement that starts a
        // write there and changes nothing (it returns free pages only to a file kept with incremental
        // auto-vacuum); an attached file is held when it is written.
        ExecScript(QStringLiteral("BEGIN"));
        try {
            ExecScript(QStringLiteral("PRAGMA main.incremental_vacuum(0)"));
        } catch (...) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    // Raised only after the statement has succeeded, so a busy database leaves the level as it
    // was.
    ++m_transactionLevel;
}

// Lets a series of reads see one state of the data. It does nothing on a closed database, inside a
// write transaction or when already begun, so callers that must end only their own should use
// TReadScope.
void TDatabase::StartReadTransaction()
{
    if (!m_db || m_transactionLevel > 0 || m_readTransaction)
        return;
    // A deferred BEGIN takes no lock: the first read takes the shared one, waiting for a commit under way.
    ExecScript(QStringLiteral("BEGIN"));
    m_readTransaction = true;
}

// May be called at any time, since without a read transaction it returns at once. Write
// transactions are not touched: they never set this flag.
void TDatabase::EndReadTransaction() noexcept
{
    if (!m_readTransaction)
        return;
    m_readTransaction = false;
    // Nothing was written in it, so a rollback loses nothing where the commit fails.
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void TDatabase::Commit()
{
    if (m_transactionLevel == 0)
        DatabaseError(QStringLiteral("Нет начатой транзакции."));
    // Only the outermost level writes to the file; at level 2 "RELEASE sp1" merely merges the
    // inner changes into the outer transaction. If the statement fails, the level stays, so the
    // caller can still roll back.
    if (m_transactionLevel == 1)
        ExecScript(QStringLiteral("COMMIT"));
    else
        ExecScript(QStringLiteral("RELEASE sp%1").arg(m_transactionLevel - 1));
    --m_transactionLevel;
}

void TDatabase::Rollback()
{
    if (m_transactionLevel == 0)
        DatabaseError(QStringLiteral("Нет начатой транзакции."));
    // Lowering the level first gives the savepoint's number: from level 2 it becomes 1 and sp1 is
    // undone. ROLLBACK TO leaves the savepoint standing, so RELEASE must follow to remove it.
    --m_transactionLevel;
    ++m_rollbacks;
    // The result is ignored, because SQLite may have rolled the transaction back by itself after
    // an error such as a full disk, and ROLLBACK then fails.
    if (m_transactionLevel == 0)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    else
        ExecScript(QStringLiteral("ROLLBACK TO sp%1; RELEASE sp%1").arg(m_transactionLevel));
}

// Never returns normally. It must be called before any other statement runs on the connection, as
// the text is that of its most recent error.
void TDatabase::RaiseError(int code, const QString &tableName) const
{
    const QString sqliteText = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
    // Constraint texts name what failed after a colon: "UNIQUE constraint failed: Way.Way_Name".
    const QString failed = sqliteText.section(QStringLiteral(": "), 1);
    TDbErrorKind kind = TDbErrorKind::SqlError;
    QString text;
    QString detail;
    // The constraint cases can be told apart only by extended codes, which OpenConnection switches
    // on. An empty text at the end means the standard sentence for the kind; detail, if there is
    // one, is put on the line below it.
    switch (code) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        kind = TDbErrorKind::KeyViolation;
        detail = failed;
        break;
    case SQLITE_CONSTRAINT_UNIQUE:
        kind = TDbErrorKind::UniqueIndex;
        detail = failed;
        break;
    case SQLITE_CONSTRAINT_NOTNULL:
        kind = TDbErrorKind::RequiredField;
        detail = failed;
        break;
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        kind = TDbErrorKind::KeyViolation;
        text = QStringLiteral("Нарушена связь записей: нет главной записи или на эту запись ссылаются другие.");
        break;
    case SQLITE_CONSTRAINT_CHECK:
        kind = TDbErrorKind::InvalidValue;
        detail = failed;
        break;
    default:
        // For the remaining codes the low byte is enough, so all variants of busy, read-only or
        // I/O errors end up in one case.
        switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            kind = TDbErrorKind::TableBusy;
            break;
        case SQLITE_READONLY:
        case SQLITE_PERM:
            kind = TDbErrorKind::ReadOnlyDatabase;
            // A copy opened read-only because its locks do not work says that, not that the file is read-only.
            text = m_readOnlyReason;
            break;
        case SQLITE_CANTOPEN:
            // On an open connection: the journal could not be made, the folder turned read only.
            kind = m_db && !Writable(m_folder) ? TDbErrorKind::ReadOnlyDatabase : TDbErrorKind::NotADatabase;
            if (kind == TDbErrorKind::NotADatabase)
                text = DbFileErrorText(code);
            break;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            kind = TDbErrorKind::NotADatabase;
            text = DbFileErrorText(code);
            break;
        case SQLITE_FULL:
            kind = TDbErrorKind::DiskFull;
            break;
        case SQLITE_IOERR:
            kind = code == SQLITE_IOERR_NOMEM ? TDbErrorKind::OutOfMemory : TDbErrorKind::DiskError;
            break;
        case SQLITE_NOMEM:
            kind = TDbErrorKind::OutOfMemory;
            break;
        case SQLITE_TOOBIG:
        case SQLITE_MISMATCH:
            kind = TDbErrorKind::InvalidValue;
            break;
        default:
            // SQLite's own words are all there is to say what went wrong; the common ones are said in Russian.
            detail = SqliteMessageText(sqliteText);
            break;
        }
    }
    Raise(kind, text.isEmpty() ? DbErrorText(kind) : text, detail, tableName, code, sqliteText);
}

void TDatabase::RegisterDataSet(TDataSet *dataSet)
{
    // A dataset is listed once however often it registers, so one UnregisterDataSet is enough.
    if (!m_dataSets.contains(dataSet))
        m_dataSets << dataSet;
}

void TDatabase::UnregisterDataSet(TDataSet *dataSet)
{
    m_dataSets.removeAll(dataSet);
}

// The reason is filled only when the lock file could not be used. A database that is read-only
// through its permissions has none and passes this check.
void TDatabase::CheckLocksUsable(const QString &tableName) const
{
    // An edit that cannot be saved is refused before it starts, saying why.
    if (!m_readOnlyReason.isEmpty())
        Raise(TDbErrorKind::ReadOnlyDatabase, m_readOnlyReason, {}, tableName);
}

void TDatabase::RaiseLockFailed(int error, const QString &tableName) const
{
    Raise(TDbErrorKind::LockFailed, DbErrorText(TDbErrorKind::LockFailed),
          QStringLiteral("Папка: %1 (код ошибки %2)").arg(QDir::toNativeSeparators(m_folder)).arg(error), tableName);
}

// Each record edit holds a share of its table's byte, so another program cannot lock the whole
// table meanwhile. Shares are counted, and only the first one asks the file system. Returns false
// when another program has the table locked, and raises LockFailed when locks do not work.
bool TDatabase::TakeTableShare(const QString &tableName)
{
    const QString key = tableName.toUpper();
    int &count = m_tableShares[key];
    // With the whole table locked by this connection no call is made: a read lock through the same
    // descriptor would weaken the write lock already held.
    if (count == 0 && !m_tablesLocked.contains(key)) {
        int error = 0;
        const TByteLock share = SetByteLock(m_lockFd, TableByte(key), F_RDLCK, &error);
        if (share != TByteLock::Taken) {
            // Looking the key up has created an entry with count 0. It must go, since UnlockTable
            // takes the mere presence of an entry as a sign of edits under way.
            m_tableShares.erase(key);
            if (share == TByteLock::Failed)
                RaiseLockFailed(error, tableName);
            return false;
        }
    }
    ++count;
    return true;
}

void TDatabase::DropTableShare(const QString &tableName)
{
    const QString key = tableName.toUpper();
    auto it = m_tableShares.find(key);
    if (it == m_tableShares.end())
        return;
    if (--it->second == 0) {
        m_tableShares.erase(it);
        // While the table is locked as a whole its byte must stay held; UnlockTable then releases
        // it, finding no shares left.
        if (!m_tablesLocked.contains(key))
            SetByteLock(m_lockFd, TableByte(key), F_UNLCK);
    }
}

// Checks the program's own edits first, then takes the table share, then the record's byte. The
// map is needed because locks through one descriptor never conflict, so two windows of this
// program would both be granted the byte. A second call by the same owner changes nothing, and one
// UnlockRecord ends the edit.
void TDatabase::LockRecord(const TDataSet *owner, const QString &tableName, const QString &key)
{
    CheckLocksUsable(tableName);
    const QString id = FilePath() + QLatin1Char('\n') + tableName.toUpper() + QLatin1Char('\n') + key;
    auto it = EditRegistry().find(id);
    if (it != EditRegistry().end()) {
        if (it->second == owner)
            return;
        DatabaseError(TDbErrorKind::AlreadyEditing, {}, tableName);
    }
    if (!TakeTableShare(tableName))
        DatabaseError(TDbErrorKind::RecordLocked, {}, tableName);
    int error = 0;
    const TByteLock record = SetByteLock(m_lockFd, RecordByte(tableName, key), F_WRLCK, &error);
    if (record != TByteLock::Taken) {
        // Gives back the share taken just above; otherwise the count would never return to 0 and
        // other programs could not lock the table.
        DropTableShare(tableName);
        if (record == TByteLock::Failed)
            RaiseLockFailed(error, tableName);
        DatabaseError(TDbErrorKind::RecordLocked, {}, tableName);
    }
    // Entered last, so a refused lock leaves no trace in the map.
    EditRegistry()[id] = owner;
}

// Does nothing unless this owner holds the record, so it can be called after a failed LockRecord
// or after Close without freeing another dataset's edit.
void TDatabase::UnlockRecord(const TDataSet *owner, const QString &tableName, const QString &key)
{
    const QString id = FilePath() + QLatin1Char('\n') + tableName.toUpper() + QLatin1Char('\n') + key;
    auto it = EditRegistry().find(id);
    if (it == EditRegistry().end() || it->second != owner)
        return;
    EditRegistry().erase(it);
    SetByteLock(m_lockFd, RecordByte(tableName, key), F_UNLCK);
    DropTableShare(tableName);
}

// A share held by another program makes this fail with FileLocked, while this connection's own
// shares do not stand in the way: the request turns them into a write lock. Repeated calls are not
// counted, so one UnlockTable frees the table.
void TDatabase::LockTable(const QString &tableName)
{
    CheckLocksUsable(tableName);
    const QString key = tableName.toUpper();
    if (m_tablesLocked.contains(key))
        return;
    int error = 0;
    const TByteLock table = SetByteLock(m_lockFd, TableByte(key), F_WRLCK, &error);
    if (table == TByteLock::Failed)
        RaiseLockFailed(error, tableName);
    if (table == TByteLock::HeldElsewhere)
        DatabaseError(TDbErrorKind::FileLocked, {}, tableName);
    m_tablesLocked << key;
}

namespace {

// Runs `take` until it succeeds or the time is up; only another program's hold is waited for.
template<typename Take>
void WaitForHold(int waitMilliseconds, Take take)
{
    // With a wait of 0 there is one attempt. With 50 milliseconds attempts come at about 0, 20, 40
    // and 60, and the last one passes its error on. The calling thread sleeps in between.
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        try {
            take();
            return;
        } catch (const EDatabaseError &e) {
            // AlreadyEditing is not waited for: the other window belongs to this program, and
            // sleeping here could keep it from finishing. Locks that do not work will not start
            // working either.
            const bool other = e.Kind() == TDbErrorKind::FileLocked || e.Kind() == TDbErrorKind::RecordLocked;
            if (!other || clock.elapsed() >= waitMilliseconds)
                throw;
        }
        QThread::msleep(20);
    }
}

} // namespace

void LockTableWaiting(TDatabase *database, const QString &tableName, int waitMilliseconds)
{
    WaitForHold(waitMilliseconds, [&] { database->LockTable(tableName); });
}

void LockRecordWaiting(TDatabase *database, const TDataSet *owner, const QString &tableName, const QString &key,
                       int waitMilliseconds)
{
    WaitForHold(waitMilliseconds, [&] { database->LockRecord(owner, tableName, key); });
}

bool RecordLockedHere(const TDatabase *database, const QString &tableName, const QString &key)
{
    // The id must be put together exactly as in LockRecord, or edits would not be found. Any owner
    // counts, the one asking included.
    const QString id = database->FilePath() + QLatin1Char('\n') + tableName.toUpper() + QLatin1Char('\n') + key;
    return EditRegistry().count(id) > 0;
}

QStringList RecordKeysLockedHere(const TDatabase *database, const QString &tableName)
{
    const QString prefix = database->FilePath() + QLatin1Char('\n') + tableName.toUpper() + QLatin1Char('\n');
    QStringList keys;
    // The map is sorted, so all keys of one table stand together and the walk can stop at the
    // first other prefix. The line break ending the prefix keeps table "WAY" from also matching
    // "WAYS".
    for (auto it = EditRegistry().lower_bound(prefix); it != EditRegistry().end() && it->first.startsWith(prefix); ++it)
        keys << it->first.mid(prefix.size());
    return keys;
}

// Has no effect on a table this connection has not locked.
void TDatabase::UnlockTable(const QString &tableName)
{
    const QString key = tableName.toUpper();
    if (!m_tablesLocked.removeOne(key))
        return;
    // Record edits of this program keep their share of the table byte.
    SetByteLock(m_lockFd, TableByte(key), m_tableShares.count(key) ? F_RDLCK : F_UNLCK);
}

bool TDatabase::TableLocked(const QString &tableName) const
{
    return m_tablesLocked.contains(tableName.toUpper());
}

void TDatabase::ReleaseMemory()
{
    if (!m_db)
        return;
    sqlite3_db_release_memory(m_db);
    // The window is unmapped only while no statement holds a page of it; it is mapped again at the next read.
    const QByteArray window = QByteArray::number(qint64(PageCache::Megabytes()) * 1024 * 1024);
    sqlite3_exec(m_db, "PRAGMA mmap_size=0", nullptr, nullptr, nullptr);
    sqlite3_exec(m_db, ("PRAGMA mmap_size=" + window).constData(), nullptr, nullptr, nullptr);
}

// Returns null for an unknown alias; the database returned may be closed. OpenDatabaseByAlias
// raises an error in both cases.
TDatabase *DatabaseByAlias(const QString &aliasName)
{
    auto it = Registry().find(AliasKey(aliasName));
    return it == Registry().end() ? nullptr : it->second;
}

TDatabase *OpenDatabaseByAlias(const QString &aliasName)
{
    TDatabase *db = DatabaseByAlias(aliasName);
    if (!db)
        Raise(TDbErrorKind::NotADatabase, QStringLiteral("Неизвестная база данных."), aliasName);
    if (!db->Connected())
        Raise(TDbErrorKind::NotADatabase, QStringLiteral("База данных не открыта."), aliasName);
    return db;
}

// Covers every listed database; closed ones and those without a read transaction are passed over
// by EndReadTransaction itself.
void EndReadTransactions() noexcept
{
    for (const auto &[alias, database] : Registry())
        database->EndReadTransaction();
}

// Keeps the database only if this scope began the transaction, so an inner scope leaves the outer
// one's transaction running. A null database is allowed.
TReadScope::TReadScope(TDatabase *database)
{
    if (!database || database->InReadTransaction())
        return;
    database->StartReadTransaction();
    // Asked again because StartReadTransaction does nothing on a closed database or inside a write
    // transaction; the destructor then has nothing to end.
    if (database->InReadTransaction())
        m_database = database;
}

TReadScope::~TReadScope()
{
    if (m_database)
        m_database->EndReadTransaction();
}

TTransaction::TTransaction(TDatabase *database)
    : m_database(database)
{
    // If this throws, the object never comes into being and its destructor does not run, so no
    // rollback is made for a transaction that did not start.
    m_database->StartTransaction();
}

TTransaction::~TTransaction()
{
    // Leaving the block without Commit, through an exception or an early return, undoes the
    // changes of this level.
    if (!m_done) {
        try {
            m_database->Rollback();
        } catch (...) {
            // A destructor must not throw; the connection's state is reported by its next statement.
        }
    }
}

void TTransaction::Commit()
{
    m_database->Commit();
    // Set only after the commit has succeeded: if it throws, the destructor still rolls back.
    m_done = true;
}
