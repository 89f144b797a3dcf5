#pragma once

// The system database in place of the database engine the installer once deployed: SQLite is linked into the
// program, so what an installation provides is "system.sqlite" with every table and column of the system
// schema (data/schema/system, carried inside).

#include <QString>

struct TInstallRecord;

// True when `folder` holds a system.sqlite that opens read-only and has every table and column of the system
// schema (their presence only; an empty table counts). Never raises.
bool IsSystemDbComplete(const QString &folder);

// The folder of the complete system database found: the one the user's FolderSystemDB names, else the
// recorded installation's SystemDB; empty when neither is complete.
QString FindInstalledSystemDb(const TInstallRecord &record);

// Removes system.sqlite and its lock file from `folder`, then the folder when it is left empty.
void UninstallSystemDb(const QString &folder);

// The tables and columns of the system schema, one "table.column" a line (tests).
QStringList SystemSchemaColumns();
