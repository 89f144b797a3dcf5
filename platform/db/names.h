#pragma once

// The names the layer's properties hold, split for SQL; for the layer's own classes.

#include <QString>
#include <QStringList>

// A ';'-separated list of field names, each trimmed, the empty ones left out.
QStringList SplitNames(const QString &names);

// A table name as the layer writes it: "~Name" is Name in temp, "Schema.Name" is Name in Schema (split at
// the first dot), any other name is itself in main.
struct TTableName
{
    QString Schema;
    QString Table;
};
TTableName SplitTableName(const QString &tableName);
