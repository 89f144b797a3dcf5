/*
 * Reads and writes the Defect and DefParam rows of the defect register, and deletes bridge
 * objects. Each write opens one transaction and commits as its last database step, so an exception
 * on the way leaves nothing half done. Changing an existing defect's choice and the two deletions
 * also hold a TDefectRecordLock, taken before the transaction. Empty texts and empty parameter
 * values go into the database as NULL through the small helpers at the top.
 */
#include "passport/dialogs/defect_rows.h"

#include "passport/dialogs/defect_classifier.h"
#include "platform/db/database.h"

#include <QDateTime>
#include <QSet>

namespace {

const QString DefectTable = QStringLiteral("Defect");

// Local time as text, largest unit first, so that plain text comparison of two stamps gives their
// order in time.
QString Now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QVariant NullIfEmpty(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// One stored form for a parameter value, whatever separator it was typed with.
QVariant ValueOrNull(const QVariant &value)
{
    // StoredParamValue trims and unifies the separator, so a typed " 1,5 " is stored as "1.5", and
    // a value of blanks only ends as NULL.
    const QString text = value.isNull() ? QString() : StoredParamValue(value.toString());
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Ignores row.No, as the database numbers the new rows. It opens no transaction itself and must
// run inside the caller's.
void InsertParams(TDatabase *database, qint32 defectNo, const QList<TDefectParamRow> &rows)
{
    for (const TDefectParamRow &row : rows)
        database->ExecSQL(QStringLiteral("INSERT INTO DefParam (DefPar_Defect, DefPar_Param, DefPar_Dim, DefPar_Value) "
                                         "VALUES (?, ?, ?, ?)"),
                          {defectNo, NullIfEmpty(row.Param), NullIfEmpty(row.Dim), ValueOrNull(row.Value)});
}

// An UPDATE that matches no row raises nothing, and parameters could be inserted for a defect that
// is gone, so callers check first, inside their transaction.
void RequireDefect(TDatabase *database, qint32 defectNo)
{
    if (!database->SelectValue(QStringLiteral("SELECT EXISTS (SELECT 1 FROM Defect WHERE Def_No = ?)"), {defectNo})
             .toBool())
        DatabaseError(TDbErrorKind::RecordDeleted, {}, DefectTable);
}

} // namespace

TDefectRecordLock::TDefectRecordLock(TDatabase *database, qint32 defectNo, const QString &tableName)
    : m_database(database)
    , m_table(tableName)
    , m_key(QString::number(defectNo))
{
    // The lock is this object's own: the datasets of this copy that edit the row refuse it as well.
    m_database->LockRecord(reinterpret_cast<const TDataSet *>(this), m_table, m_key);
}

TDefectRecordLock::~TDefectRecordLock()
{
    // The owner pointer, table and key must be the same three the constructor passed. Nothing is
    // released when the database has been closed in the meantime.
    if (m_database->Connected())
        m_database->UnlockRecord(reinterpret_cast<const TDataSet *>(this), m_table, m_key);
}

QList<TDefectParamRow> ReadDefectParams(TDatabase *database, qint32 defectNo)
{
    QList<TDefectParamRow> rows;
    const QList<QVariantList> read = database->SelectRows(
        QStringLiteral("SELECT DefPar_No, DefPar_Param, DefPar_Value, DefPar_Dim FROM DefParam WHERE DefPar_Defect = ? "
                       "ORDER BY DefPar_No"),
        {defectNo});
    // The indexes follow the column order of the SELECT above: number, letter, value, dimension.
    for (const QVariantList &r : read)
        rows << TDefectParamRow{r[0].toLongLong(), r[1].toString(), r[2], r[3].toString()};
    return rows;
}

// Works by comparing numbers: with 1, 2, 3 stored and rows numbered 2, 0, 3 given, row 1 is
// deleted, 2 and 3 are updated and the row with 0 is inserted.
void SaveDefectParams(TDatabase *database, qint32 defectNo, const QList<TDefectParamRow> &rows)
{
    TTransaction transaction(database);
    RequireDefect(database, defectNo);
    QSet<qint64> kept;
    for (const TDefectParamRow &row : rows)
        if (row.No)
            kept.insert(row.No);
    for (const TDefectParamRow &stored : ReadDefectParams(database, defectNo))
        if (!kept.contains(stored.No))
            database->ExecSQL(QStringLiteral("DELETE FROM DefParam WHERE DefPar_No = ?"), {stored.No});
    QList<TDefectParamRow> added;
    for (const TDefectParamRow &row : rows) {
        if (!row.No) {
            added << row;
            continue;
        }
        // The defect number in the condition keeps a row number that belongs to another defect
        // from being changed.
        database->ExecSQL(QStringLiteral("UPDATE DefParam SET DefPar_Param = ?, DefPar_Dim = ?, DefPar_Value = ? "
                                         "WHERE DefPar_No = ? AND DefPar_Defect = ?"),
                          {NullIfEmpty(row.Param), NullIfEmpty(row.Dim), ValueOrNull(row.Value), row.No, defectNo});
    }
    // New rows go in after the updates, in the order they have in `rows`.
    InsertParams(database, defectNo, added);
    transaction.Commit();
}

// A negative defectNo inserts a defect and returns its new number; otherwise the given row is
// updated and its own number returned.
qint32 ApplyDefectChoice(TDatabase *database, qint32 bridgeNo, qint32 defectNo, const TDefectChoice &choice)
{
    // NULL for a choice above description level, which clears an older text on update.
    const QVariant description = choice.IsDescription ? NullIfEmpty(choice.Description.left(200)) : QVariant();
    const QVariant code = NullIfEmpty(choice.Code.left(10));
    if (defectNo < 0) {
        TTransaction transaction(database);
        // The material is a lookup key: unset is -1.
        database->ExecSQL(QStringLiteral("INSERT INTO Defect (Def_BrdNo, Def_Code, Def_Description, Def_Material, "
                                         "CreateDate) VALUES (?, ?, ?, -1, ?)"),
                          {bridgeNo, code, description, Now()});
        // Must be read before InsertParams, whose own inserts change the last row id.
        const qint32 created = qint32(database->LastInsertRowId());
        if (choice.IsDescription)
            InsertParams(database, created, choice.Params);
        transaction.Commit();
        return created;
    }
    // Declared before the transaction and so destroyed after it: the lock is held until the
    // transaction has ended.
    const TDefectRecordLock lock(database, defectNo);
    TTransaction transaction(database);
    RequireDefect(database, defectNo);
    database->ExecSQL(
        QStringLiteral("UPDATE Defect SET Def_Code = ?, Def_Description = ?, EditDate = ? WHERE Def_No = ?"),
        {code, description, Now(), defectNo});
    // The old parameters go with their values even when the same code is chosen again.
    database->ExecSQL(QStringLiteral("DELETE FROM DefParam WHERE DefPar_Defect = ?"), {defectNo});
    if (choice.IsDescription)
        InsertParams(database, defectNo, choice.Params);
    transaction.Commit();
    return defectNo;
}

// The columns are listed by name, so a new column of Defect reaches the clone only when added to
// both lists at the same position. Def_No is left out for the database to assign.
qint32 CloneDefect(TDatabase *database, qint32 defectNo)
{
    TTransaction transaction(database);
    RequireDefect(database, defectNo);
    database->ExecSQL(
        QStringLiteral("INSERT INTO Defect (Def_BrdNo, Def_Code, Def_BuildingsNumbers, Def_SupportsNumbers, "
                       "Def_Element, Def_Localization, Def_Material, Def_Description, Def_CategSafety, "
                       "Def_CategTimeFailure, Def_Comment, CreateDate, EditDate) "
                       "SELECT Def_BrdNo, Def_Code, Def_BuildingsNumbers, Def_SupportsNumbers, Def_Element, "
                       "Def_Localization, Def_Material, Def_Description, Def_CategSafety, Def_CategTimeFailure, "
                       "Def_Comment, CreateDate, ? FROM Defect WHERE Def_No = ?"),
        {Now(), defectNo});
    const qint32 created = qint32(database->LastInsertRowId());
    // The first placeholder is a constant in the SELECT: each copied parameter gets the clone's
    // number in place of the source's.
    database->ExecSQL(QStringLiteral("INSERT INTO DefParam (DefPar_Defect, DefPar_Param, DefPar_Dim, DefPar_Value) "
                                     "SELECT ?, DefPar_Param, DefPar_Dim, DefPar_Value FROM DefParam "
                                     "WHERE DefPar_Defect = ? ORDER BY DefPar_No"),
                      {created, defectNo});
    transaction.Commit();
    return created;
}

// There is no RequireDefect here: deleting a defect that is already gone passes quietly.
void DeleteDefect(TDatabase *database, qint32 defectNo)
{
    const TDefectRecordLock lock(database, defectNo);
    TTransaction transaction(database);
    database->ExecSQL(QStringLiteral("DELETE FROM DefParam WHERE DefPar_Defect = ?"), {defectNo});
    database->ExecSQL(QStringLiteral("DELETE FROM Defect WHERE Def_No = ?"), {defectNo});
    transaction.Commit();
}

void DeleteBridgeObject(TDatabase *database, qint32 objectNo)
{
    const TDefectRecordLock lock(database, objectNo, QStringLiteral("BrdObj"));
    TTransaction transaction(database);
    // The document row carries the same number as its object, so one key serves both deletions.
    database->ExecSQL(QStringLiteral("DELETE FROM BrdOle WHERE Ole_No = ?"), {objectNo});
    database->ExecSQL(QStringLiteral("DELETE FROM BrdObj WHERE Obj_No = ?"), {objectNo});
    transaction.Commit();
}
