#pragma once

// The buffer tables of the input forms in the buffer database "PFormDB": one table per copied page, named and
// made like the page's table of the working database, holding one record, and the number of the database each
// buffer was filled from. The buffer database is the program's own file, so its tables are made (and made
// again when the working schema changed) here rather than expected to exist. Main thread only.

#include <QString>
#include <QVariant>

class TDatabase;
class TField;

// The alias of the buffer database.
inline const QString BufferDatabaseAlias = QStringLiteral("PFormDB");

// The buffer database; raises the database's "not open" error when it is not connected.
TDatabase *BufferDatabase();

// The buffer table `table` stands with the columns (names and declared types) of the working database's table
// of that name: made when missing, dropped and made again when its columns differ. True when the table made
// again held a record (the buffered data are lost). Raises when the working database has no such table.
bool EnsureBufferTable(TDatabase *buffer, TDatabase *working, const QString &table);

// The text shown when a remade buffer table lost its record.
QString BufferTableRemadeText(const QString &table);

// The number of the database the buffer of `table` was last filled from; 0 when none is stored.
quint32 BufferSourceDatabase(TDatabase *buffer, const QString &table);
void SetBufferSourceDatabase(TDatabase *buffer, const QString &table, quint32 databaseNo);

// Whether the lookup field reads a table of the working database (roads, regions, owners, lists): its keys
// mean nothing in another database.
bool LooksUpWorkingDatabase(const TField *field);
