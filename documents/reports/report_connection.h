#pragma once

// The connection user reports run on. A report's SQL is the user's own text, so it gets a connection of its own
// that cannot write: the working database opened read-only and in query_only, the system database attached
// read-only as PSystemDB, and an authorizer that allows reading only (no ATTACH, PRAGMA, transaction or schema
// change), that calls only the ordinary functions of SQL and that builds no value beyond a size limit. Each
// statement is prepared here before it is shown or run, and refused unless it is one read-only
// statement with result columns.

#include <QString>
#include <QStringList>

struct sqlite3;
struct sqlite3_stmt;

struct TReportResultColumn
{
    QString Name;
    QString DeclaredType; // empty for an expression
};

struct TReportStatementInfo
{
    QStringList ParamNames; // without the leading ':', in order of first use
    QList<TReportResultColumn> Columns;
};

// A statement the engine refused: "Ошибка в операторе SQL: " and SQLite's text, said in Russian where it is a common
// one; a result about the database file (damaged, unreadable) says that instead.
QString ReportSqlErrorText(int sqliteCode, const QString &sqliteMessage);
// The refusal of a function a report may not call, and of a value too big to show.
QString ReportFunctionRefusedText(const QString &function);
QString ReportValueTooBigText();

// The parameter type code of a declared column type; 0 when the type says nothing (an expression).
int ReportFieldTypeOfDeclared(const QString &declaredType);

class TReportConnection
{
public:
    TReportConnection() = default;
    ~TReportConnection();
    TReportConnection(const TReportConnection &) = delete;
    TReportConnection &operator=(const TReportConnection &) = delete;

    // Raises Exception when a file cannot be opened; systemPath may be empty.
    void Open(const QString &workingPath, const QString &systemPath);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }

    // Prepares a report's SQL and gives the caller the statement (finalised by the caller with sqlite3_finalize).
    // Raises Exception with the reason in Russian for a refused or faulty text.
    sqlite3_stmt *Prepare(const QString &sql, TReportStatementInfo *info = nullptr);
    // Prepares and finalises: the check of the editor.
    TReportStatementInfo Check(const QString &sql);

    sqlite3 *Handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
    // Set by the authorizer to the function it refused while a statement was prepared.
    QString m_refusedFunction;
};
