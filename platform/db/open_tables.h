#pragma once

#include <QStringList>

class TDatabase;

// Re-reads the open tables of database that show one of tables (after a write made beside them); a table with
// an edit in progress is left to its editor.
void RefreshOpenTables(TDatabase *database, const QStringList &tables);
