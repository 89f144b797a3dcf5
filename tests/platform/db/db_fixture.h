/*
 * Gives each test an SQLite file of its own, registered under one alias by which tables and
 * queries find it. The helpers turn UTF-8 literals into strings, a column into a list and a thrown
 * database error into a value to compare.
 */
#pragma once

// The working database the dataset tests share: a temporary folder with two
// roads and four bridges, and small helpers.

#include "platform/db/database.h"
#include "platform/db/dataset.h"

#include <QStringList>
#include <QTemporaryDir>

#include <functional>

inline const QString Alias = QStringLiteral("Velmarod");

inline QString S(const char *text)
{
    return QString::fromUtf8(text);
}

inline QStringList L(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out << S(item);
    return out;
}

// A working database in a temporary folder with a few bridges.
class TFixture
{
public:
    TFixture()
        : Db(Alias, QStringLiteral("velmarod.sqlite"))
    {
        Db.Open(Dir.path(), true);
        Db.ExecScript(QStringLiteral(
            "CREATE TABLE Way (Way_No INTEGER PRIMARY KEY, Way_Name VARCHAR(20) NOT NULL);"
            "CREATE UNIQUE INDEX WayName ON Way (Way_Name);"
            "CREATE TABLE Bridge (Brd_No INTEGER PRIMARY KEY, Brd_Name VARCHAR(10), Brd_WayNo INTEGER,"
            " Brd_Km DOUBLE, Brd_Date DATE, Brd_Note TEXT);"
            "INSERT INTO Way VALUES (1, 'Москва - Рига'), (2, 'Обход');"
            "INSERT INTO Bridge VALUES (1, 'Ёлкино', 1, 12.5, '2001-02-03', NULL), (2, 'Пески', 1, 20, NULL, NULL),"
            " (3, 'лесной', 2, 3, NULL, NULL), (4, 'Лесной', 2, 4, NULL, NULL);"));
    }
    QTemporaryDir Dir;
    // Declared after Dir, so it is built once the folder exists and destroyed before the folder is
    // removed.
    TDatabase Db;
};

inline TDbErrorKind KindOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EDatabaseError &e) {
        return e.Kind();
    }
    // -1 means that f threw nothing. Exceptions of types other than EDatabaseError pass through to
    // the caller.
    return TDbErrorKind(-1);
}

inline QStringList Column(TDataSet &ds, const QString &field)
{
    QStringList out;
    for (int r = 0; r < ds.RecordCount(); ++r)
        out << ds.RowValue(r, ds.FieldByName(field)).toString();
    return out;
}
