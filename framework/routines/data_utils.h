#pragma once

// Program-wide data-access routines over the dataset layer: SQL on a database
// by alias, key numbering, save-error reporting, date stamps, guarded field
// assignments and table write locks. RaiseRecordNotFound comes with this header
// from platform/db/database.h.
//
// SQL safety: the SQL texts given here are built by the program from its own
// table and field names and from numbers. No text a user typed may ever be
// pasted into them; such values go in `params`, bound to the placeholders in the
// order the placeholders first appear (":Name" or "?" for ExecSqlText; ":Name"
// for the routines that run through a TQuery).
//
// Database errors pass to the caller; temporary statements are freed in every case.

#include "platform/db/dataset.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// QuoteIdentifier and SqlTableName come from the dataset layer (platform/db/database.h).

// Runs one statement on the database of the alias, then SaveDataSetChanges(table)
// (table may be nullptr). Returns the rows changed.
int ExecSqlText(const QString &sql, TDataSet *table, const QString &databaseName);
int ExecSqlText(const QString &sql, const QVariantList &params, TDataSet *table, const QString &databaseName);

// Nothing when dataSet is given and its first field is NULL (no current record
// counts as NULL); otherwise runs sql through the query and refreshes dataSet
// when given.
void ExecSqlAndRefresh(TQuery *query, TDataSet *dataSet, const QString &sql);
void ExecSqlAndRefresh(TQuery *query, TDataSet *dataSet, const QString &sql, const QVariantList &params);

// Opens the query with sql and runs the batch move from it into table; returns
// the query's record count. The batch move's source is the query unless the
// caller set another. Empty mappings map the first field of the table to the
// first field of the source; a mapping entry may hold several lines.
// Returns 0 and does nothing when the first field of table is NULL in its current
// record, which is what an empty (or closed) destination gives: the program uses
// this for deletes in batch delete mode, where an empty table has nothing to lose,
// so only the count differs.
int CopyQueryToTable(TBatchMove *batchMove, TQuery *query, TTable *table, const QStringList &mappings,
                     const QString &sql);
int CopyQueryToTable(TBatchMove *batchMove, TQuery *query, TTable *table, const QStringList &mappings,
                     const QString &sql, const QVariantList &params);

// The largest value of the table's first field plus 1, or 1 when that largest
// value is not above 0 (an empty table gives 1). Two program instances can get
// the same number; callers number under the table's write lock (OpenTableLocked).
int NextTableId(TTable *table);

// SQLite writes every post and delete when it happens (or at the commit of the
// transaction it runs in), so there is no cache to write: true unless the
// dataset works on a database that is unknown or not connected, where nothing
// could have been written. Datasets without a database (TMemTable) give true,
// nullptr gives false.
bool FlushDataSet(TDataSet *dataSet);

// When FlushDataSet fails: "Ошибка сохранения таблицы "<name>"." for a table,
// "Ошибка сохранения запроса "<objectName>"." for a query, under "Ошибка
// сохранения"; nothing for other datasets or nullptr. The caller's work goes on.
void SaveDataSetChanges(TDataSet *dataSet);

// In edit state "EditDate", in insert state "CreateDate" := now, when that field
// exists and holds a date and time (a DATE field is left alone). A read-only
// field is made writable for the assignment only.
void StampEditDate(TDataSet *dataSet);

// Assigns only when value differs from the field's value (compared in the
// stored form, so 5 and 5.0, or "" and NULL, are the same): a dataset in browse
// state is put in edit first; the read-only flag is lifted for the assignment
// and restored in every case.
void AssignFieldValue(TField *field, const QVariant &value);

// For a lookup field that is not read only: when its key field (KeyFields, one
// field) differs from key, puts the dataset in edit unless it is editing or
// inserting and assigns key, with AutoCalcFields on meanwhile so the lookup
// result follows at once.
void AssignLookupKey(TField *lookupField, const QVariant &key);

// Opens the table, or refreshes it when open, then takes its write lock between
// program instances (EDatabaseError when another instance holds it).
void OpenTableLocked(TTable *table);
// Releases the write lock; errors are ignored (the lock goes with the connection anyway).
void UnlockTableQuietly(TTable *table);

// The 1-based position of the current record of an in-memory table ("№ п/п").
int GetRecordSeqNo(const TDataSet *memoryTable);

// For a non-NULL string field: leading and trailing blanks, tabs and CR LF pairs
// removed (TrimLeadingBlanks, TrimTrailingBlanks); the field is written only when
// the length changed, so the dataset must then be editing.
void TrimFieldText(TField *field);
