/*
 * Decides whether a folder holds a usable system database by comparing its column names with a
 * model schema. The model comes from running the carried scripts in an in-memory SQLite database,
 * once, on first use; the completeness test and the column listing both read it. The search for an
 * installed database applies that test to the user's folder first, then to the recorded one.
 */
#include "installer/setup/system_db.h"

#include "installer/setup/record.h"
#include "platform/registry/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <sqlite3.h>

#include <memory>

namespace {

const QString SystemDbFile = QStringLiteral("system.sqlite");

// SQLite refuses to close a connection with unfinalized statements; Column0 keeps its statement
// local, so it is gone before the connection is.
struct TCloser
{
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
using TConnection = std::unique_ptr<sqlite3, TCloser>;

struct TFinalizer
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using TStatement = std::unique_ptr<sqlite3_stmt, TFinalizer>;

TStatement Prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        return nullptr;
    return TStatement(statement);
}

// Gives the first column of each row as text. A query that cannot be prepared gives an empty list,
// just like one without rows.
QStringList Column0(sqlite3 *db, const char *sql, const QString &parameter = QString())
{
    QStringList values;
    TStatement statement = Prepare(db, sql);
    if (!statement)
        return values;
    const QByteArray bound = parameter.toUtf8();
    // A null parameter, the default, means the query has no ?1 to bind.
    if (!parameter.isNull())
        sqlite3_bind_text(statement.get(), 1, bound.constData(), int(bound.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(statement.get()) == SQLITE_ROW)
        values.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), 0))));
    return values;
}

const char TablesSql[] =
    "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name";
const char ColumnsSql[] = "SELECT name FROM pragma_table_info(?1)";

// Every table of the schema with its columns, built once from the carried scripts in a database in memory.
const QMap<QString, QStringList> &SystemSchema()
{
    static const QMap<QString, QStringList> schema = [] {
        QMap<QString, QStringList> tables;
        sqlite3 *raw = nullptr;
        sqlite3_open(":memory:", &raw);
        TConnection db(raw);
        // Sorted by name, so a script may build on those sorted before it.
        const QStringList scripts =
            QDir(QStringLiteral(":/installer/schema/system")).entryList(QDir::Files, QDir::Name);
        for (const QString &name : scripts) {
            QFile script(QStringLiteral(":/installer/schema/system/") + name);
            if (script.open(QIODevice::ReadOnly))
                sqlite3_exec(db.get(), script.readAll().constData(), nullptr, nullptr, nullptr);
        }
        for (const QString &table : Column0(db.get(), TablesSql))
            tables.insert(table, Column0(db.get(), ColumnsSql, table));
        return tables;
    }();
    return schema;
}

} // namespace

QStringList SystemSchemaColumns()
{
    QStringList lines;
    const auto &schema = SystemSchema();
    for (auto it = schema.cbegin(); it != schema.cend(); ++it)
        for (const QString &column : it.value())
            lines.append(it.key() + u'.' + column);
    return lines;
}

bool IsSystemDbComplete(const QString &folder)
{
    // QDir takes an empty path as the current directory, which must not be searched by accident.
    if (folder.isEmpty())
        return false;
    const QString path = QDir(folder).filePath(SystemDbFile);
    if (!QFileInfo(path).isFile())
        return false;
    sqlite3 *raw = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // SQLite usually hands out a handle even when opening fails, so it is owned before the result
    // is tested.
    TConnection db(raw);
    if (opened != SQLITE_OK)
        return false;
    const auto &schema = SystemSchema();
    // With no schema the loop below would accept any file.
    if (schema.isEmpty())
        return false;
    for (auto it = schema.cbegin(); it != schema.cend(); ++it) {
        // A file that is not a database may still open; its query then fails, the list is empty
        // and the first column is missed. Extra tables and columns do not matter.
        const QStringList present = Column0(db.get(), ColumnsSql, it.key());
        for (const QString &column : it.value())
            if (!present.contains(column, Qt::CaseInsensitive))
                return false;
    }
    return true;
}

QString FindInstalledSystemDb(const TInstallRecord &record)
{
    QString user;
    // A registry failure counts as no user folder, so the recorded one still gets its turn.
    try {
        TRegistry registry(HKEY_CURRENT_USER);
        if (registry.OpenKeyReadOnly(QStringLiteral("\\Software\\Velmarod\\2.0\\State"))
            && registry.GetDataType(QStringLiteral("FolderSystemDB")) == TRegDataType::rdString)
            user = registry.ReadString(QStringLiteral("FolderSystemDB"));
    } catch (const std::exception &) {
        user.clear();
    }
    if (IsSystemDbComplete(user))
        return user;
    if (IsSystemDbComplete(record.SystemDB))
        return record.SystemDB;
    return {};
}

void UninstallSystemDb(const QString &folder)
{
    // Without this an empty name would delete the file from the current directory.
    if (folder.isEmpty())
        return;
    const QString path = QDir(folder).filePath(SystemDbFile);
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".lock"));
    // rmdir fails on a folder that still has contents, which keeps other files.
    QDir().rmdir(folder);
}
