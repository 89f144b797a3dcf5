/*
 * Runs SQL on a database or through a caller's query, copies query rows into tables, numbers
 * records and assigns field values. The overloads that take plain SQL forward to those with
 * parameters, and the routines working through a TQuery load it with SetQuery before running it.
 * AssignFieldValue and AssignLookupKey first ask SameFieldValue, so an equal value leaves the
 * dataset's state alone. No routine here calls Post: an edit started by an assignment stays open
 * for the caller to finish.
 */
#include "framework/routines/data_utils.h"

#include "framework/routines/utils.h"
#include "platform/ui/message_box.h"

namespace {

// Lifts a field's read-only flag for the scope.
class TWritableField
{
public:
    // The old flag is read in the initializer list, before the body clears it. The field must not
    // be null and must outlive this object.
    explicit TWritableField(TField *field)
        : m_field(field)
        , m_readOnly(field->ReadOnly())
    {
        m_field->SetReadOnly(false);
    }
    // Puts back the saved flag instead of plain true, so a field that was writable stays writable.
    // It also runs when an exception leaves the scope.
    ~TWritableField() { m_field->SetReadOnly(m_readOnly); }
    // A copy would restore the flag a second time.
    TWritableField(const TWritableField &) = delete;
    TWritableField &operator=(const TWritableField &) = delete;

private:
    TField *m_field;
    bool m_readOnly;
};

bool FirstFieldIsNull(const TDataSet *dataSet)
{
    // The count is tested first because Field(0) needs at least one field.
    return dataSet->FieldCount() == 0 || dataSet->Field(0)->IsNull();
}

// A data field compares in its stored form, so that the API forms of one value
// (an int and a double, an empty text and NULL) are equal.
bool SameFieldValue(const TField *field, const QVariant &value)
{
    QVariant current;
    QVariant wanted;
    if (field->FieldKind() == fkData) {
        current = field->RawValue();
        wanted = field->ToStored(value);
    } else {
        current = field->Value();
        wanted = value;
    }
    // Two nulls are equal and a null differs from a real value. This is settled before the
    // comparison below, where nulls of different types need not compare equal.
    if (current.isNull() || wanted.isNull())
        return current.isNull() == wanted.isNull();
    return current == wanted;
}

void SetQuery(TQuery *query, const QString &sql, const QVariantList &params)
{
    // The query may still be open from an earlier use, so it is closed before its text changes.
    // The parameter names are read only after the new SQL is set, because they come from it.
    query->Close();
    query->SetSQL(QStringList{sql});
    const QStringList names = query->ParamNames();
    // Pairs names and values by position and stops at the shorter list: names A and B with the
    // single value 5 set A and leave B unassigned.
    for (qsizetype i = 0; i < names.size() && i < params.size(); ++i)
        query->ParamByName(names.at(i))->SetValue(params.at(i));
}

QStringList MappingLines(const QStringList &mappings)
{
    QStringList lines;
    // An entry "A=B\n\nC=D" gives the two lines "A=B" and "C=D"; blank lines must not count, since
    // CopyQueryToTable falls back to its default mapping only when no line is left.
    for (const QString &entry : mappings)
        for (const QString &line : entry.split(u'\n'))
            if (const QString trimmed = line.trimmed(); !trimmed.isEmpty())
                lines << trimmed;
    return lines;
}

} // namespace

int ExecSqlText(const QString &sql, TDataSet *table, const QString &databaseName)
{
    return ExecSqlText(sql, QVariantList(), table, databaseName);
}

int ExecSqlText(const QString &sql, const QVariantList &params, TDataSet *table, const QString &databaseName)
{
    // An exception from the statement leaves here, so the save check runs only after a successful
    // change.
    const int changed = OpenDatabaseByAlias(databaseName)->ExecSQL(sql, params);
    SaveDataSetChanges(table);
    return changed;
}

void ExecSqlAndRefresh(TQuery *query, TDataSet *dataSet, const QString &sql)
{
    ExecSqlAndRefresh(query, dataSet, sql, QVariantList());
}

void ExecSqlAndRefresh(TQuery *query, TDataSet *dataSet, const QString &sql, const QVariantList &params)
{
    if (dataSet && FirstFieldIsNull(dataSet))
        return;
    SetQuery(query, sql, params);
    query->ExecSQL();
    if (dataSet)
        dataSet->Refresh();
}

int CopyQueryToTable(TBatchMove *batchMove, TQuery *query, TTable *table, const QStringList &mappings,
                     const QString &sql)
{
    return CopyQueryToTable(batchMove, query, table, mappings, sql, QVariantList());
}

int CopyQueryToTable(TBatchMove *batchMove, TQuery *query, TTable *table, const QStringList &mappings,
                     const QString &sql, const QVariantList &params)
{
    if (FirstFieldIsNull(table))
        return 0;
    SetQuery(query, sql, params);
    query->Open();
    // Taken before the move, so this is the number of rows in the query, not a count of rows
    // written.
    const int count = query->RecordCount();
    batchMove->Destination = table;
    // With a source set by the caller, the query is still opened and counted, but the rows come
    // from that source.
    if (!batchMove->Source)
        batchMove->Source = query;
    QStringList lines = MappingLines(mappings);
    if (lines.isEmpty()) {
        if (batchMove->Source->FieldCount() == 0)
            DatabaseError(QStringLiteral("Batch move: the source has no fields"));
        // The destination stands left of the equals sign: first fields Id in the table and Code in
        // the source give "Id=Code".
        lines << table->Field(0)->FieldName() + u'=' + batchMove->Source->Field(0)->FieldName();
    }
    batchMove->Mappings = lines;
    batchMove->Execute();
    return count;
}

int NextTableId(TTable *table)
{
    TDatabase *db = OpenDatabaseByAlias(table->DatabaseName());
    QString firstField;
    if (table->FieldCount() > 0) {
        firstField = table->Field(0)->FieldName();
    } else {
        // A closed table without persistent fields: the first column of the table itself.
        TQuery columns;
        columns.SetDatabaseName(table->DatabaseName());
        // LIMIT 0 returns the column list without reading a row.
        columns.SetSQL(
            {QStringLiteral("SELECT * FROM ") + SqlTableName(table->TableName()) + QStringLiteral(" LIMIT 0")});
        columns.Open();
        if (columns.FieldCount() == 0)
            DatabaseError(TDbErrorKind::FieldMissing, QStringLiteral("В таблице нет полей."), table->TableName());
        firstField = columns.Field(0)->FieldName();
    }
    // MAX over no rows is NULL, which the next step turns into 0.
    const QVariant max = db->SelectValue(
        QStringLiteral("SELECT MAX(%1) FROM %2").arg(QuoteIdentifier(firstField), SqlTableName(table->TableName())));
    const qint64 value = max.isNull() ? 0 : max.toLongLong();
    // A maximum of 41 gives 42; NULL, 0 or -3 gives 1.
    return value > 0 ? int(value + 1) : 1;
}

bool FlushDataSet(TDataSet *dataSet)
{
    if (!dataSet)
        return false;
    if (!qobject_cast<TDBDataSet *>(dataSet))
        return true;
    const TDatabase *db = dataSet->Database();
    return db && db->Connected();
}

void SaveDataSetChanges(TDataSet *dataSet)
{
    if (!dataSet || FlushDataSet(dataSet))
        return;
    QString text;
    if (auto *table = qobject_cast<TTable *>(dataSet))
        text = QStringLiteral("Ошибка сохранения таблицы \"") + table->TableName() + QStringLiteral("\".");
    else if (qobject_cast<TQuery *>(dataSet))
        text = QStringLiteral("Ошибка сохранения запроса \"") + dataSet->objectName() + QStringLiteral("\".");
    else
        return;
    ShowMessageBox(text, QStringLiteral("Ошибка сохранения"), MB_OK | MB_ICONERROR);
}

void StampEditDate(TDataSet *dataSet)
{
    if (!dataSet)
        return;
    QString name;
    // The state picks the field, so editing an existing record leaves its CreateDate alone.
    if (dataSet->State() == dsEdit)
        name = QStringLiteral("EditDate");
    else if (dataSet->State() == dsInsert)
        name = QStringLiteral("CreateDate");
    else
        return;
    TField *field = dataSet->FindField(name);
    if (!field || field->DataType() != ftDateTime)
        return;
    TWritableField writable(field);
    field->SetAsDateTime(Now());
}

void AssignFieldValue(TField *field, const QVariant &value)
{
    if (SameFieldValue(field, value))
        return;
    // Lifted before the edit and the assignment; if either throws, the destructor still restores
    // the flag.
    TWritableField writable(field);
    TDataSet *dataSet = field->DataSet();
    // Only browse state needs the switch; a record being inserted or edited keeps its state.
    if (dataSet->State() == dsBrowse)
        dataSet->Edit();
    field->SetValue(value);
}

void AssignLookupKey(TField *lookupField, const QVariant &key)
{
    if (!lookupField->Lookup() || lookupField->ReadOnly())
        return;
    TDataSet *dataSet = lookupField->DataSet();
    TField *keyField = dataSet->FieldByName(lookupField->KeyFields);
    if (SameFieldValue(keyField, key))
        return;
    const bool autoCalc = dataSet->AutoCalcFields;
    dataSet->AutoCalcFields = true;
    // The setting has no guard object, so it is restored by hand on both paths: here after an
    // error, which is then passed on, and below after success.
    try {
        if (dataSet->State() != dsEdit && dataSet->State() != dsInsert)
            dataSet->Edit();
        keyField->SetValue(key);
    } catch (...) {
        dataSet->AutoCalcFields = autoCalc;
        throw;
    }
    dataSet->AutoCalcFields = autoCalc;
}

void OpenTableLocked(TTable *table)
{
    if (table->Active())
        table->Refresh();
    else
        table->Open();
    // NextTableId queries the database itself, so numbering under this lock does not rely on the
    // rows loaded above.
    table->LockTable();
}

void UnlockTableQuietly(TTable *table)
{
    // Nothing escapes, so a caller can unlock while handling another error without replacing that
    // error.
    try {
        table->UnlockTable();
    } catch (...) {
        // The lock lives in the connection's lock file and goes when the connection closes.
    }
}

int GetRecordSeqNo(const TDataSet *memoryTable)
{
    return memoryTable->GetRecordSeqNo();
}

void TrimFieldText(TField *field)
{
    if (!field || field->DataType() != ftString || field->IsNull())
        return;
    const QString text = field->AsString();
    const QString trimmed = TrimTrailingBlanks(TrimLeadingBlanks(text));
    // Trimming only removes characters, so equal lengths mean equal text: "  AB " shrinks from 5
    // to 2 and is written, "AB" is not.
    if (trimmed.size() != text.size())
        field->SetAsString(trimmed);
}
