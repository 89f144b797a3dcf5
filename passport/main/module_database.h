#pragma once

// The three databases of Velmarod and the packing of the working database.
//
// Every table and query reaches its data through one of three aliases: the
// buffer database "PFormDB" (buffer and temporary tables, made by the program,
// so its file is created when missing), the system database "PSystemDB"
// (classifiers, norms, descriptions; must exist) and the working database
// "Velmarod" (MainDatabaseName(); the folder the user opened; it attaches
// PSystemDB). The module is created first at start-up and lives to the end; it
// owns the TDatabase objects, and every dataset must be closed before it goes.
//
// Transactions: a group of writes that belongs together runs as
//     StartTransaction(); ...writes...; Commit();   // on success
//     Rollback();                                    // instead, on failure
// with exactly one Commit or Rollback per StartTransaction (they nest as
// savepoints). TTransaction(DbVelmarod()) from platform/db does the same in a
// scope. Commit and Rollback with no transaction open do nothing, so the calls
// of code that never started one stay harmless.
//
// Main thread only.

#include "platform/db/database.h"
#include "platform/db/schema_version.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>

// What packing needs of the database browser: it tells the open forms that the
// working database closes and opens again.
class IDatabaseBrowser
{
public:
    virtual ~IDatabaseBrowser() = default;
    // Applies a waiting tree change and refreshes the current object.
    virtual void RefreshCurrentObject() = 0;
    // Notifies every object form and disconnects the working database.
    virtual void CloseDatabase(bool full) = 0;
    // Opens the working database of the folder (through OpenDataFolder).
    virtual bool OpenDatabase(bool silent, const QString &folder) = 0;
};

class TModuleDatabase : public QObject
{
    Q_OBJECT
public:
    // Connects the system and the buffer database from the settings
    // (ModuleDatabaseCreate). A failure there leaves them unconnected and is kept
    // in ConnectFailure() for start-up to report.
    explicit TModuleDatabase(QObject *parent = nullptr);
    ~TModuleDatabase() override;

    TDatabase *DbFormEdit() const noexcept { return m_dbFormEdit.get(); }
    TDatabase *DbSystemTables() const noexcept { return m_dbSystemTables.get(); }
    TDatabase *DbVelmarod() const noexcept { return m_dbVelmarod.get(); }

    // What connecting at creation raised (the open error with its path), or null.
    std::exception_ptr ConnectFailure() const { return m_connectFailure; }

    // Nothing for an empty folder; otherwise closes the database and opens it on
    // the folder (creating the file only with `create`). Errors propagate.
    void ConnectDatabase(TDatabase *database, const QString &folder, bool create = false);
    // The system database from FolderSystemDB, then the buffer database from
    // FolderFormDB; the working database is not connected here. Errors propagate.
    void ModuleDatabaseCreate();

    // Connects the working database of the folder and brings its tables to the program's version
    // (SchemaVersions()); a database it refuses is closed again and ESchemaVersion passes on.
    void OpenDataFolder(const QString &folder);
    // The versions the working database is brought to: the working schema's, unless a test set others.
    const TSchemaVersions &SchemaVersions() const { return m_schemaVersions; }
    void SetSchemaVersions(TSchemaVersions versions);
    // The folder given to the last connection of the working database, also
    // after it was disconnected; empty when none was given.
    QString GetDataPath() const { return m_dataPath; }

    // Whether the passport data takes no changes: the setting ReadOnly, or a working
    // database opened read only (its file or folder cannot be written). The forms
    // ask this instead of the setting; the setting itself is left as the user chose it.
    bool DataReadOnly() const;

    // The working database's transaction (see the header comment).
    void StartTransaction();
    void Commit();
    void Rollback();

    // Lets the user choose tables of the working database and packs the
    // database: the browser closes it, it is reconnected so that no dataset holds
    // it, packed and reopened through the browser once at the end, also when the
    // packing fails (the error then goes on). Nothing happens when no working
    // database is open or nothing was chosen.
    void PackTables();
    // Packs the working database for the table, which must be one of its own
    // (else EDatabaseError naming it). SQLite packs the whole file at once.
    void PackTable(const QString &tableName);

    // Without a browser the module closes and reopens the working database itself.
    void SetBrowser(IDatabaseBrowser *browser) { m_browser = browser; }
    // The choice of tables (from the working database's tables, in name order);
    // an empty result cancels. The default shows the dialog "Упаковка таблиц с данными".
    using TPackTableChooser = std::function<QStringList(const QStringList &tables)>;
    void SetPackTableChooser(TPackTableChooser chooser);

protected:
    // The VACUUM of the working database.
    virtual void PackWorkingDatabase();

private:
    void CheckPackTable(const QString &tableName) const;
    void ReopenAfterPack(const QString &folder);

    // Declared so that the working database, which attaches the system one, goes first.
    std::unique_ptr<TDatabase> m_dbFormEdit;
    std::unique_ptr<TDatabase> m_dbSystemTables;
    std::unique_ptr<TDatabase> m_dbVelmarod;
    QString m_dataPath;
    IDatabaseBrowser *m_browser = nullptr;
    TPackTableChooser m_packTableChooser;
    TSchemaVersions m_schemaVersions;
    std::exception_ptr m_connectFailure;
};

// The module of the run (the last one created), or nullptr.
TModuleDatabase *ModuleDatabase();

// Whether the working database is connected.
bool IsWorkingDatabaseOpen();

// The dialog "Упаковка таблиц с данными": the tables with check boxes; the
// checked ones in list order, empty when cancelled.
QStringList ChoosePackTables(const QStringList &tables);
