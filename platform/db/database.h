#pragma once

// Database connections by alias, transactions, database errors and the locks
// between program instances.
//
// Ownership: a TDatabase owns its SQLite connection; datasets borrow it by alias
// and must be closed (or destroyed) before the database is closed or destroyed -
// TDatabase::Close closes every dataset that still uses it.
// Threading: every object of this layer belongs to the GUI thread; none may be
// used from another thread.

#include "platform/base/exceptions.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <memory>

struct sqlite3;
class TDataSet;

// What went wrong, so handlers switch on the kind and not on message text.
enum class TDbErrorKind
{
    UniqueIndex,    // duplicate in a unique secondary index
    KeyViolation,   // duplicate primary key
    RecordDeleted,  // an update or delete by key touched no row
    RecordLocked,   // another program holds the record (or its table)
    LockFailed,     // the file system refused a lock call: locks do not work there
    AlreadyEditing, // another dataset of this program edits the record
    TableBusy,      // the database stayed busy past the timeout
    FileLocked,     // another program holds the table's write lock
    RecordNotFound, // code 8708
    NotADatabase,   // not a database, the folder or file is missing, the alias unknown or not open
    RequiredField,  // a required field has no value
    OutOfMemory,
    DiskFull,         // no space left on the database's disk
    DiskError,        // the disk would not read or write the file
    RecordChanged,    // another writer changed the edited fields after Edit read them
    ReadOnlyDatabase, // the database file or its folder cannot be written
    ReadOnlyDataSet,  // the dataset (a read-only table or query) takes no edits
    EmptyDataSet,     // the operation needs a current record
    TableMissing,     // the table does not exist
    FieldMissing,     // the dataset has no field of that name
    ParameterMissing, // a query parameter has no value or does not exist
    InvalidValue,     // a value that does not fit the field or the operation
    SqlError,         // SQLite refused a statement (syntax, unknown name)
    Other,            // the program's own misuse of the layer
};

// The message is Russian, for the user to read; handlers decide by Kind() and
// TableName(), never by the text. SQLite's own text, where there is one, is in
// SqliteMessage() and, for a statement SQLite refused (SqlError), also ends the message
// (in Russian where it is a common one, see SqliteMessageText).
class EDatabaseError : public Exception
{
public:
    EDatabaseError(TDbErrorKind kind, QString message, QString tableName = {}, int sqliteCode = 0,
                   QString sqliteMessage = {});

    TDbErrorKind Kind() const noexcept { return m_kind; }
    const QString &TableName() const noexcept { return m_tableName; }
    // The extended SQLite result code, or 0 when the error is the layer's own.
    int SqliteCode() const noexcept { return m_sqliteCode; }
    // SQLite's own text of the error, or empty when the error is the layer's own.
    const QString &SqliteMessage() const noexcept { return m_sqliteMessage; }
    // The engine's error number where the program relies on one (8708 for
    // record not found), else 0.
    int ErrorCode() const noexcept { return m_kind == TDbErrorKind::RecordNotFound ? 8708 : 0; }

private:
    TDbErrorKind m_kind;
    QString m_tableName;
    int m_sqliteCode;
    QString m_sqliteMessage;
};

// Raises the record-not-found error (code 8708).
[[noreturn]] void RaiseRecordNotFound(const QString &tableName = {});
// Raises NotADatabase for a statement on a database that is not open.
[[noreturn]] void RaiseNotOpen(const QString &tableName = {});
// Raises EDatabaseError of kind Other (the program's own misuse of the layer) with the message.
[[noreturn]] void DatabaseError(const QString &message);
// Raises EDatabaseError of the kind: the kind's Russian text, then the detail
// (a field, parameter or value) and the table on lines of their own.
[[noreturn]] void DatabaseError(TDbErrorKind kind, const QString &detail = {}, const QString &tableName = {});
// The kind's Russian text as a user reads it.
QString DbErrorText(TDbErrorKind kind);
// The Russian text of an engine result that is about the file and not the statement (a full disk, an I/O error, a
// file that is read only, cannot be opened or is damaged), saying that nothing was written; empty for any other.
QString DbFileErrorText(int sqliteCode);
// SQLite's text of a refused statement said in Russian where it is a common one (a syntax error, an unknown column,
// table or function, no right, a value of a wrong type); the name or the text SQLite quotes stays as it stands.
// Any other text is returned as it is.
QString SqliteMessageText(const QString &sqliteMessage);

// One database: a SQLite file of a fixed name inside a folder.
class TDatabase
{
public:
    // Registers the alias; the file name is the database file inside the folder
    // ("velmarod.sqlite"). The lock file beside it has the same base name with
    // ".lock". A second database with the same alias replaces the first in the registry.
    TDatabase(QString aliasName, QString fileName);
    ~TDatabase();
    TDatabase(const TDatabase &) = delete;
    TDatabase &operator=(const TDatabase &) = delete;

    const QString &AliasName() const noexcept { return m_aliasName; }
    const QString &FileName() const noexcept { return m_fileName; }
    const QString &Folder() const noexcept { return m_folder; }
    const QString &FilePath() const noexcept { return m_filePath; }
    QString FilePathIn(const QString &folder) const;
    // The lock file Open makes beside a database file (its base name with ".lock"); it stays after Close. It is
    // made with the database file's permissions, in the group the folder gives it.
    static QString LockFilePath(const QString &databasePath);

    // Opens the database file in the folder (closing the datasets and the
    // connection of another folder first). Without `create` a missing folder or
    // file, or a file that is not a database, raises NotADatabase; a file to be
    // made in a folder that cannot be written raises ReadOnlyDatabase. A file or
    // folder that cannot be written opens read only (see ReadOnly), and so does one whose locks between
    // programs cannot be taken (see ReadOnlyReason).
    void Open(const QString &folder, bool create = false);
    // Closes every dataset of the database, then the connection.
    void Close();
    bool Connected() const noexcept { return m_db != nullptr; }
    // The open database takes no writes: its file, or its folder (where SQLite
    // keeps the rollback journal), cannot be written. The connection is then
    // opened read only, attached files included, and every write to them raises
    // ReadOnlyDatabase (TEMP tables still take writes). False while not connected.
    bool ReadOnly() const noexcept { return m_readOnly; }
    // Why a database whose file could be written opened read only: its lock file cannot be written, or the file
    // system refuses locks. A copy that cannot take locks never writes. Empty otherwise.
    const QString &ReadOnlyReason() const noexcept { return m_readOnlyReason; }

    // The schema name under which another alias's file is attached to this
    // connection whenever both are open ("Velmarod" attaches "PSystemDB" by default).
    void AttachAlias(const QString &aliasName);
    void DetachAlias(const QString &aliasName);
    QStringList AttachedAliases() const;

    // Case-sensitive LIKE (off by default: Cyrillic and Latin case are folded).
    void SetCaseSensitiveLike(bool on);
    // Query-only connection: every write is refused by SQLite itself.
    void SetQueryOnly(bool on);

    // Runs one statement with bound values (":Name" or "?" placeholders, in order).
    // Returns the rows changed.
    int ExecSQL(const QString &sql, const QVariantList &params = {});
    // Runs several statements without parameters (a schema script).
    void ExecScript(const QString &sql);
    // The same for a script in UTF-8, each statement stepped to its end. When one fails, `errorLine` (if
    // given) gets the line of the script, from 1, where SQLite places the error, else where the statement starts.
    void ExecScript(const QByteArray &script, int *errorLine);
    // First column of the first row, or null.
    QVariant SelectValue(const QString &sql, const QVariantList &params = {});
    // All rows of a statement, each a list of the column values.
    QList<QVariantList> SelectRows(const QString &sql, const QVariantList &params = {});
    qint64 LastInsertRowId() const;

    QStringList TableNames() const;              // tables of the main file, in name order
    bool TableExists(const QString &name) const; // "~name" looks in the TEMP tables
    // The columns of a table ("~name" in TEMP, "Schema.name" in an attached file) in the schema's order, empty when
    // there is no such table; `primaryKey`, when given, gets the primary key's columns in the same order.
    QStringList ColumnNames(const QString &tableName, QStringList *primaryKey = nullptr) const;
    void Vacuum();

    // Nested transactions: the outer level is BEGIN IMMEDIATE, inner levels are savepoints.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const noexcept { return m_transactionLevel > 0; }
    int TransactionLevel() const noexcept { return m_transactionLevel; }
    // Rollbacks so far: a rollback changes the data without counting as a change of SQLite's.
    quint64 RollbackCount() const noexcept { return m_rollbacks; }

    // A read transaction: the reads in it take the file's shared lock once instead of once per statement. Another
    // program's commit waits for its end, so it is held briefly, and every dialog ends it before it waits for the
    // user (EndReadTransactions). A write ends it first: a write transaction, or a statement that writes.
    // Inside a transaction, or without a connection, it starts nothing.
    void StartReadTransaction();
    void EndReadTransaction() noexcept;
    bool InReadTransaction() const noexcept { return m_readTransaction; }

    // The table-wide lock between program instances. Raises FileLocked when
    // another program holds the table or edits one of its records, LockFailed when
    // the file system refuses the lock call, and ReadOnlyDatabase (ReadOnlyReason)
    // on a database opened read only because its locks cannot be taken.
    void LockTable(const QString &tableName);
    void UnlockTable(const QString &tableName);
    bool TableLocked(const QString &tableName) const;

    // Datasets open on this database ("what still holds it open").
    QList<TDataSet *> DataSets() const { return m_dataSets; }
    void CloseDataSets();
    // Gives back, after a batch, the cached pages no statement holds and the pages of the file's mapped window; the
    // next reads take them again as they need them.
    void ReleaseMemory();

    // The connection, for the layer's own classes.
    sqlite3 *Handle() const noexcept { return m_db; }

    // Record locks for the layer's datasets: the in-process registry first
    // ("already edited in another window"), then the byte in the lock file; the
    // errors as LockTable's, with RecordLocked for another program's hold.
    void LockRecord(const TDataSet *owner, const QString &tableName, const QString &key);
    void UnlockRecord(const TDataSet *owner, const QString &tableName, const QString &key);

    // Raises the error of the last failed SQLite call on this connection.
    [[noreturn]] void RaiseError(int code, const QString &tableName = {}) const;

    void RegisterDataSet(TDataSet *dataSet);
    void UnregisterDataSet(TDataSet *dataSet);

private:
    void Configure();
    void AttachOpenAliases();
    void AttachOne(TDatabase *other);
    void DetachOne(const QString &schema);
    bool TakeTableShare(const QString &tableName);
    void DropTableShare(const QString &tableName);
    QString OpenLockFile();
    void CheckLocksUsable(const QString &tableName) const;
    [[noreturn]] void RaiseLockFailed(int error, const QString &tableName) const;

    QString m_aliasName;
    QString m_fileName;
    QString m_folder;
    QString m_filePath;
    sqlite3 *m_db = nullptr;
    int m_lockFd = -1;
    int m_transactionLevel = 0;
    bool m_readTransaction = false;
    quint64 m_rollbacks = 0;
    bool m_readOnly = false;
    QString m_readOnlyReason;
    QStringList m_attachAliases;
    QStringList m_attached;
    QList<TDataSet *> m_dataSets;
    std::map<QString, int> m_tableShares; // table -> record locks held on it here
    QStringList m_tablesLocked;
    std::unique_ptr<bool> m_caseSensitiveLike;
};

// An identifier of the program's own quoted for SQL ("a""b" for a"b).
QString QuoteIdentifier(const QString &name);
// A table name for SQL: "~Name" is temp."Name", "Schema.Name" is "Schema"."Name".
QString SqlTableName(const QString &tableName);

// The database registered under the alias, or nullptr.
TDatabase *DatabaseByAlias(const QString &aliasName);
// Like DatabaseByAlias, but raises NotADatabase when it is unknown or not open.
TDatabase *OpenDatabaseByAlias(const QString &aliasName);
// Ends the read transaction of every database: nothing holds a file for reading while the user is asked.
void EndReadTransactions() noexcept;

// Starts a transaction and rolls it back unless Commit() is called.
class TTransaction
{
public:
    explicit TTransaction(TDatabase *database);
    ~TTransaction();
    TTransaction(const TTransaction &) = delete;
    TTransaction &operator=(const TTransaction &) = delete;
    void Commit();

private:
    TDatabase *m_database;
    bool m_done = false;
};

// A read transaction over a burst of reads (TDatabase::StartReadTransaction), ended with the scope unless a write
// or a question to the user ended it first. Inside a transaction, or a read transaction already running, it starts
// nothing and ends nothing.
class TReadScope
{
public:
    explicit TReadScope(TDatabase *database);
    ~TReadScope();
    TReadScope(const TReadScope &) = delete;
    TReadScope &operator=(const TReadScope &) = delete;

private:
    TDatabase *m_database = nullptr; // null when the scope started nothing
};

// Text order of the "RUSSIAN" collation: other characters by code (so digits and
// Latin letters first), then the Russian alphabet with ё after е; case-insensitive
// first, lower case before upper case on ties. Independent of the process locale.
int CompareRussian(const QString &a, const QString &b);
// Case folding used by LIKE and case-insensitive Locate.
QString FoldCase(const QString &text);
// LIKE with % and _ (and an optional escape character); case folded unless caseSensitive.
bool LikeMatch(const QString &pattern, const QString &text, bool caseSensitive = false, QChar escape = QChar());
