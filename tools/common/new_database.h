#pragma once

// Making a SQLite database file from SQL scripts, all or nothing. The scripts run in one transaction on
// a fresh temporary file in the target's folder; the file takes the target's name only after the commit,
// so a failure never leaves a half-made database under that name, nor any file of its own beside it.
// Used by the console tools; of the program's libraries it needs the database layer only.

#include "platform/base/exceptions.h"
#include "platform/db/database.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// One SQL script: its file name (for messages) and its text in UTF-8.
struct TSqlScript
{
    QString Name;
    QByteArray Text;
};

// What to do when the target already exists.
enum class TExistingTarget
{
    Refuse, // leave it alone and report it
    Replace // put the new file in its place in one rename
};

// Every *.sql file of Folder, in name order (byte order of the names, whatever the locale).
// Throws Exception when the folder is missing or a file cannot be read.
QList<TSqlScript> ReadSqlFolder(const QString &folder);

// Rows a tool adds after the scripts, inside their transaction, on the open new database.
using TDatabaseFinish = std::function<void(TDatabase &database)>;

// Creates the database file Path from Scripts, run in their order in one transaction, then Finish (when
// given) in the same transaction. The folder of Path must exist. With Refuse, returns false and touches
// nothing when the target (of whatever kind) or a journal of it is there. Throws EDatabaseError when a
// script fails ("<script name>, строка <line>: <SQLite message>") and Exception when the file itself
// cannot be made, opened or renamed; what Finish throws passes on. Whatever the failure, no temporary
// file stays behind.
bool CreateDatabaseFile(const QString &path, const QList<TSqlScript> &scripts, TExistingTarget existing,
                        const TDatabaseFinish &finish = {});
