#pragma once

// Making a SQLite database file from SQL scripts, all or nothing. The scripts run in one transaction on
// a fresh temporary file in the target's folder; the file takes the target's name only after the commit,
// so a failure never leaves a half-made database under that name. Used by the console tools only: it has
// no dependency on the program's libraries.

#include <QByteArray>
#include <QList>
#include <QString>
#include <exception>

// One SQL script: its file name (for messages) and its text in UTF-8.
struct TSqlScript
{
    QString Name;
    QByteArray Text;
};

// What to do when the target already exists.
enum class TExistingTarget
{
    Refuse, // fail with TNewDatabaseError::Exists and leave it alone
    Replace // put the new file in its place in one rename
};

class TNewDatabaseError : public std::exception
{
public:
    enum TKind
    {
        Exists, // the target (of whatever kind) or a journal of it is there and was left untouched
        Script, // a script failed: "<script name>, строка <line>: <SQLite message>"
        File    // the file system or SQLite refused the file itself
    };

    TNewDatabaseError(TKind kind, QString message);

    TKind Kind() const noexcept { return m_kind; }
    const QString &Message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    TKind m_kind;
    QString m_message;
    QByteArray m_utf8;
};

// Every *.sql file of Folder, in name order (byte order of the names, whatever the locale).
// Throws TNewDatabaseError (File) when the folder is missing or a file cannot be read.
QList<TSqlScript> ReadSqlFolder(const QString &folder);

// Creates the database file Path from Scripts, run in their order in one transaction. The folder of
// Path must exist. Throws TNewDatabaseError; whatever the failure, no temporary file stays behind.
void CreateDatabaseFile(const QString &path, const QList<TSqlScript> &scripts, TExistingTarget existing);
