/*
 * Stores load-passage calculations with the rows that depend on them, and the results per bridge
 * of one calculation. The free functions each change several tables inside one transaction, so
 * that a calculation, its bridge list and its Load row move together. TPassProtocol reads and
 * updates Protocol rows through two reusable statements. When m_grouped is set, its writes queue
 * in m_pending and its reads may share one read transaction; queued results reach the table only
 * through Flush, so a batch has to end with it.
 */
#include "loadcalc/passage/passage_data.h"

#include "loadcalc/passage/passage_rules.h"
#include "platform/db/database.h"
#include "platform/db/lock_wait.h"
#include "platform/db/sql_cursor.h"

#include <QDateTime>
#include <QScopeGuard>

#include <utility>

#include <sqlite3.h>

namespace {

// The Lst_ObjectType of lists that belong to a calculation. Lst_Object is matched together with it
// throughout, since the number alone does not tell the kind of owner.
constexpr int ListKind = 2;

// Local time as text, with the largest unit first so that stamps sort by time as strings.
QString Stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The numbers as an IN list: integers only go into the text.
QString InList(const QList<qint32> &numbers)
{
    // {3, 7} gives "3,7". An empty list gives an empty text, which is why DeletePassLoads returns
    // early for one.
    QStringList parts;
    for (qint32 number : numbers)
        parts << QString::number(number);
    return parts.join(u',');
}

} // namespace

qint32 InsertPassLoad(TDatabase *database, const TPassLoadValues &values)
{
    TTransaction transaction(database);
    // Taken once, so that all three new rows carry the same time.
    const QString stamp = Stamp();
    // An empty note is stored as NULL, here and in UpdatePassLoad.
    database->ExecSQL(QStringLiteral("INSERT INTO PassLoad (CreateDate, EditDate, Pld_Name, Pld_Date, Pld_Note) "
                                     "VALUES (?, ?, ?, ?, ?)"),
                      {stamp, stamp, values.Name, values.Date, values.Note.isEmpty() ? QVariant() : values.Note});
    // Must be read before the next INSERT, which would replace the value. The number then links
    // the list through Lst_Object and serves as Load_No.
    const qint32 pldNo = database->SelectValue(QStringLiteral("SELECT last_insert_rowid()")).toInt();
    database->ExecSQL(QStringLiteral("INSERT INTO BrdList (Lst_ObjectType, Lst_Object, Lst_Name, CreateDate, EditDate) "
                                     "VALUES (?, ?, ?, ?, ?)"),
                      {ListKind, pldNo, PassLoadListName(values.Name), stamp, stamp});
    // A new vehicle starts with neutral factors, as its editor's default values give.
    database->ExecSQL(QStringLiteral("INSERT INTO Load (Load_No, CreateDate, EditDate, Load_SafetyFactor, "
                                     "Load_DynamicFactor) VALUES (?, ?, ?, 1, 1)"),
                      {pldNo, stamp, stamp});
    transaction.Commit();
    return pldNo;
}

void UpdatePassLoad(TDatabase *database, qint32 pldNo, const TPassLoadValues &values)
{
    TTransaction transaction(database);
    // A null result means either a missing row or a row whose name is NULL. The second query tells
    // them apart, so only a missing row is reported as deleted.
    const QVariant oldName =
        database->SelectValue(QStringLiteral("SELECT Pld_Name FROM PassLoad WHERE Pld_No = ?"), {pldNo});
    if (oldName.isNull()
        && database->SelectValue(QStringLiteral("SELECT 1 FROM PassLoad WHERE Pld_No = ?"), {pldNo}).isNull())
        DatabaseError(TDbErrorKind::RecordDeleted, {}, QStringLiteral("PassLoad"));
    const QString stamp = Stamp();
    database->ExecSQL(
        QStringLiteral("UPDATE PassLoad SET Pld_Name = ?, Pld_Date = ?, Pld_Note = ?, EditDate = ? WHERE Pld_No = ?"),
        {values.Name, values.Date, values.Note.isEmpty() ? QVariant() : values.Note, stamp, pldNo});
    // The list's name is derived from the calculation's, so it is rewritten only on a rename;
    // otherwise the list keeps its EditDate.
    if (oldName.toString() != values.Name)
        database->ExecSQL(QStringLiteral("UPDATE BrdList SET Lst_Name = ?, EditDate = ? "
                                         "WHERE Lst_ObjectType = ? AND Lst_Object = ?"),
                          {PassLoadListName(values.Name), stamp, ListKind, pldNo});
    transaction.Commit();
}

void DeletePassLoads(TDatabase *database, const QList<qint32> &pldNos)
{
    if (pldNos.isEmpty())
        return;
    // A lock that was already there before the call is neither taken again nor released at the
    // end.
    const bool locked = database->TableLocked(QStringLiteral("Load"));
    if (!locked)
        try {
            LockTableWaiting(database, QStringLiteral("Load"));
        } catch (const EDatabaseError &error) {
            // Only a lock conflict gets the new text; other database errors pass through
            // unchanged. The rethrown error keeps its kind, so callers can still recognise it.
            if (error.Kind() != TDbErrorKind::FileLocked)
                throw;
            // The user knows the calculation, not its vehicle table.
            QStringList names;
            for (const qint32 pldNo : pldNos)
                names << QStringLiteral("Расчет \"%1\"")
                             .arg(database
                                      ->SelectValue(QStringLiteral("SELECT Pld_Name FROM PassLoad WHERE Pld_No = ?"),
                                                    {pldNo})
                                      .toString()
                                      .simplified());
            throw EDatabaseError(error.Kind(), DbErrorText(error.Kind()) + u'\n' + names.join(u'\n'),
                                 QStringLiteral("PassLoad"));
        }
    // Created after the lock is taken, so a failed attempt unlocks nothing, and before the
    // transaction, so the transaction object is destroyed first and the unlock comes after it.
    const auto unlock = qScopeGuard([database, locked] {
        if (!locked)
            database->UnlockTable(QStringLiteral("Load"));
    });
    const QString in = InList(pldNos);
    TTransaction transaction(database);
    // The items go first because they are found through BrdList; with the lists already deleted,
    // the subquery would return nothing and the items would remain.
    database->ExecSQL(QStringLiteral("DELETE FROM BrdLItem WHERE List IN (SELECT Lst_No FROM BrdList "
                                     "WHERE Lst_ObjectType = %1 AND Lst_Object IN (%2))")
                          .arg(ListKind)
                          .arg(in));
    database->ExecSQL(
        QStringLiteral("DELETE FROM BrdList WHERE Lst_ObjectType = %1 AND Lst_Object IN (%2)").arg(ListKind).arg(in));
    database->ExecSQL(QStringLiteral("DELETE FROM Protocol WHERE Prt_PldNo IN (%1)").arg(in));
    database->ExecSQL(QStringLiteral("DELETE FROM Load WHERE Load_No IN (%1)").arg(in));
    database->ExecSQL(QStringLiteral("DELETE FROM PassLoad WHERE Pld_No IN (%1)").arg(in));
    transaction.Commit();
}

TPassProtocol::TPassProtocol(TDatabase *database, qint32 pldNo)
    : m_database(database)
    , m_pldNo(pldNo)
    , m_select(std::make_unique<TSqlCursor>(
          database, QStringLiteral("SELECT Prt_State, Prt_RiskyPosFactor, Prt_AxisPosFactor FROM Protocol "
                                   "WHERE Prt_PldNo = ? AND Prt_Bridge = ?")))
    , m_update(std::make_unique<TSqlCursor>(
          database, QStringLiteral("UPDATE Protocol SET Prt_State = ?, Prt_RiskyPosFactor = ?, Prt_AxisPosFactor = ? "
                                   "WHERE Prt_PldNo = ? AND Prt_Bridge = ?")))
{}

// Ends the read transaction but does not write the queue.
TPassProtocol::~TPassProtocol()
{
    if (m_grouped)
        m_database->EndReadTransaction();
}

void TPassProtocol::HoldReads()
{
    // A write or a question to the user may have ended the last one.
    if (!m_grouped || m_database->InReadTransaction())
        return;
    // The start time is set only for a new transaction, so repeated calls do not extend the age
    // that FlushIfOlder measures.
    m_database->StartReadTransaction();
    m_readsSince = QDateTime::currentMSecsSinceEpoch();
}

// Returns false when the bridge has no row, and then leaves the three outputs untouched.
bool TPassProtocol::Read(qint32 bridge, QVariant &state, QVariant &risky, QVariant &axis)
{
    // SQLite refuses to bind to a statement that has been stepped and not reset. Parameters count
    // from 1, the columns read below from 0.
    m_select->Reset();
    sqlite3_bind_int64(m_select->Stmt, 1, m_pldNo);
    sqlite3_bind_int64(m_select->Stmt, 2, bridge);
    if (!m_select->Step())
        return false;
    // NULL and empty text both mean no factor and give an empty variant, while a stored 0 stays
    // 0.0.
    const auto factor = [this](int column) {
        const QVariant value = m_select->Value(column);
        if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty()))
            return QVariant();
        return QVariant(value.toDouble());
    };
    const QVariant stored = m_select->Value(0);
    // State 0 is treated like NULL: both give an empty variant, and 3 gives 3.
    state = stored.isNull() || stored.toInt() == 0 ? QVariant() : QVariant(stored.toInt());
    risky = factor(1);
    axis = factor(2);
    // The statement ends here, so that no read stays open behind the batch's writes.
    m_select->Reset();
    return true;
}

void TPassProtocol::Write(qint32 bridge, const TStoredResult &result)
{
    const QVariantList values{result.State, result.Risky, result.Axis};
    if (!m_grouped) {
        WriteNow(bridge, values);
        return;
    }
    // Records the age of the oldest queued write: after writes at 1000 and 4000 ms, the age counts
    // from 1000.
    if (m_pending.isEmpty())
        m_firstPending = QDateTime::currentMSecsSinceEpoch();
    m_pending.append({bridge, values});
}

// This is an UPDATE, so a bridge without a Protocol row for this calculation stays without one.
// The values are bound in the order of the placeholders, with the two keys last.
void TPassProtocol::WriteNow(qint32 bridge, const QVariantList &values)
{
    m_update->Reset();
    m_update->BindAll({values.at(0), values.at(1), values.at(2), m_pldNo, bridge});
    while (m_update->Step()) {
    }
    m_update->Reset();
}

void TPassProtocol::Flush()
{
    // The shared read ends before any writing starts, and it ends even when nothing is queued.
    m_database->EndReadTransaction();
    if (m_pending.isEmpty())
        return;
    // The queue is emptied before the first write, so the loop works on its own copy.
    const QList<TPendingWrite> pending = std::exchange(m_pending, {});
    TTransaction transaction(m_database);
    for (const TPendingWrite &write : pending)
        WriteNow(write.Bridge, write.Values);
    transaction.Commit();
}

// Acts only when called, so a batch has to call it regularly. With a limit of 2000 and a first
// write at 1000, it flushes from 3000 on. If no flush is due, a read transaction held for
// ReadHoldMs or longer is ended alone, and the next HoldReads opens a new one.
void TPassProtocol::FlushIfOlder(qint64 milliseconds)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!m_pending.isEmpty() && now - m_firstPending >= milliseconds)
        Flush();
    else if (m_database->InReadTransaction() && now - m_readsSince >= ReadHoldMs)
        m_database->EndReadTransaction();
}
