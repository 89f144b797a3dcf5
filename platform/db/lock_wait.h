#pragma once

// Locks between program instances that wait for another program's hold, as a statement waits for another
// program's write. GUI thread only, like the database they lock.

#include <QString>
#include <QStringList>

class TDatabase;
class TDataSet;

// How long a statement waits for another program's write (the busy timeout), and a waiting lock for another
// program's hold (ms).
inline constexpr int BusyTimeoutMs = 3000;

// TDatabase::LockTable, waiting up to `waitMilliseconds` for another program's hold to end before it raises
// FileLocked.
void LockTableWaiting(TDatabase *database, const QString &tableName, int waitMilliseconds = BusyTimeoutMs);
// TDatabase::LockRecord, waiting the same for another program's hold (an edit in this program is not waited for).
void LockRecordWaiting(TDatabase *database, const TDataSet *owner, const QString &tableName, const QString &key,
                       int waitMilliseconds = BusyTimeoutMs);
// Whether a dataset of this program holds the record (an edit here, not another program's).
bool RecordLockedHere(const TDatabase *database, const QString &tableName, const QString &key);
// The keys of the table's records that datasets of this program hold.
QStringList RecordKeysLockedHere(const TDatabase *database, const QString &tableName);
