#pragma once

// A prepared statement of a connection, for the layer's own classes. The text
// holds one statement: anything after it but blanks, comments and ";" raises
// EDatabaseError of kind SqlError instead of being left unrun.

#include "platform/db/database.h"

#include <QStringList>
#include <QVariant>

struct sqlite3_stmt;

struct TSqlCursor
{
    TSqlCursor(TDatabase *database, const QString &sql, const QString &tableName = {});
    ~TSqlCursor();
    TSqlCursor(const TSqlCursor &) = delete;
    TSqlCursor &operator=(const TSqlCursor &) = delete;

    // Binds 1-based parameter i; empty text and empty bytes become NULL.
    void Bind(int i, const QVariant &value);
    void BindAll(const QVariantList &values);
    // Binds a stored value as it is: empty text stays empty text, so "IS ?" matches what was read.
    void BindStored(int i, const QVariant &value);
    int ParamCount() const;
    // Next row: true while there is one; raises the database error on failure.
    bool Step();
    void Reset();
    int ColumnCount() const;
    QString ColumnName(int column) const;
    QVariant Value(int column) const;

    TDatabase *Database;
    sqlite3_stmt *Stmt = nullptr;
    QString TableName;
};

// The names of the result columns of a statement, in order, without running it
// (unbound parameters are fine); raises the database error when it does not prepare.
QStringList StatementColumnNames(TDatabase *database, const QString &sql);

// Stored value of a column of the current row: qint64, double, QString, QByteArray or null.
QVariant ColumnValue(sqlite3_stmt *stmt, int column);
