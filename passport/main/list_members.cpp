/*
 * Moves or copies bridges between lists and keeps the protocol rows of the lists' owners in step.
 * PasteBridgesIntoList first takes a TListOwnerHold for the target's owner and, for a cut, one for
 * the source's, then makes its changes in one transaction. A hold locks a table for a repair plan
 * and a single record for a load-passage calculation, and its destructor gives back just what it
 * took itself.
 */
#include "passport/main/list_members.h"

#include "platform/db/database.h"
#include "platform/db/lock_wait.h"

#include <QStringList>

#include <optional>

namespace {

const QString ProtocolTable = QStringLiteral("RPlanPrt");
const QString VehicleTable = QStringLiteral("Load");

// The numbers as one bound JSON list.
QString JsonNumbers(const QList<qint32> &ids)
{
    QStringList numbers;
    numbers.reserve(ids.size());
    for (qint32 id : ids)
        numbers << QString::number(id);
    // Ids 3 and 7 give "[3,7]" and an empty list gives "[]", which json_each expands to no rows.
    // One bound value keeps the SQL text the same for any number of bridges.
    return u'[' + numbers.join(u',') + u']';
}

// The lock error of another copy's hold, naming the plan or the calculation in place of its table.
[[noreturn]] void RaiseNamed(TDatabase *database, TDbErrorKind kind, int ownerKind, qint32 ownerId)
{
    const bool plan = ownerKind == ListOwnerRepairPlan;
    const QVariant name = database->SelectValue(plan ? QStringLiteral("SELECT RP_Name FROM RepPlan WHERE RP_No = ?")
                                                     : QStringLiteral("SELECT Pld_Name FROM PassLoad WHERE Pld_No = ?"),
                                                {ownerId});
    const QString owner =
        (plan ? QStringLiteral("План ремонта \"%1\"") : QStringLiteral("Расчет \"%1\"")).arg(name.toString());
    throw EDatabaseError(kind, DbErrorText(kind) + u'\n' + owner,
                         plan ? QStringLiteral("RepPlan") : QStringLiteral("PassLoad"));
}

} // namespace

// The members are set after the lock call has returned, so a lock found already held here is never
// recorded and the destructor leaves it alone. If the constructor throws, no destructor runs, and
// nothing has been taken that would need it.
TListOwnerHold::TListOwnerHold(TDatabase *database, int ownerKind, qint32 ownerId)
    : m_database(database)
{
    try {
        if (ownerKind == ListOwnerRepairPlan && !database->TableLocked(ProtocolTable)) {
            LockTableWaiting(database, ProtocolTable);
            m_table = true;
        } else if (ownerKind == ListOwnerLoadPassage
                   && !RecordLockedHere(database, VehicleTable, QString::number(ownerId))) {
            // The object's own address identifies the lock's owner, and the destructor must pass
            // the same one, so a hold may not be copied or moved.
            LockRecordWaiting(database, Token(), VehicleTable, QString::number(ownerId));
            m_record = QString::number(ownerId);
        }
    } catch (const EDatabaseError &error) {
        // Failures other than a lock conflict go on unchanged; naming the owner would explain
        // nothing about them.
        if (error.Kind() != TDbErrorKind::FileLocked && error.Kind() != TDbErrorKind::RecordLocked)
            throw;
        RaiseNamed(database, error.Kind(), ownerKind, ownerId);
    }
}

TListOwnerHold::~TListOwnerHold()
{
    if (m_table)
        m_database->UnlockTable(ProtocolTable);
    if (!m_record.isEmpty())
        m_database->UnlockRecord(Token(), VehicleTable, m_record);
}

QList<qint32> PasteBridgesIntoList(TDatabase *database, const TListPaste &paste)
{
    const bool cut = paste.SourceList >= 0;
    const TListOwnerHold target(database, paste.OwnerKind, paste.Owner);
    std::optional<TListOwnerHold> source;
    // Built in place because a hold cannot be moved. When both lists have the same owner, this one
    // finds the lock already present and leaves its release to the target's hold.
    if (cut)
        source.emplace(database, paste.SourceKind, paste.SourceOwner);
    // Declared after the holds and so destroyed before them: the transaction is over, by commit or
    // by exception, before the locks are released.
    TTransaction transaction(database);
    QList<qint32> added;
    for (qint32 bridge : paste.Bridges) {
        // A bridge the list has already keeps its row and its protocol row.
        if (database->ExecSQL(QStringLiteral("INSERT OR IGNORE INTO BrdLItem (List, Bridge) VALUES (?, ?)"),
                              {paste.List, bridge})
            == 0)
            continue;
        if (paste.OwnerKind == ListOwnerLoadPassage)
            database->ExecSQL(
                QStringLiteral("INSERT OR IGNORE INTO Protocol (Prt_PldNo, Prt_Bridge, Prt_State) VALUES (?, ?, 1)"),
                {paste.Owner, bridge});
        else if (paste.OwnerKind == ListOwnerRepairPlan)
            database->ExecSQL(QStringLiteral("INSERT OR IGNORE INTO RPlanPrt (RPP_RPNo, RPP_Bridge, RPP_ProtocolState) "
                                             "VALUES (?, ?, 1)"),
                              {paste.Owner, bridge});
        // A bridge given twice is reported once, since its second insert changes no row.
        added << bridge;
    }
    if (cut && !added.isEmpty()) {
        // Takes the bridges given, not just those added. With 5 and 6 cut and 5 already in the
        // target, only 6 is added but both leave the source; if the target had both, the source
        // would stay as it is.
        const QString numbers = JsonNumbers(paste.Bridges);
        database->ExecSQL(
            QStringLiteral("DELETE FROM BrdLItem WHERE List = ? AND Bridge IN (SELECT value FROM json_each(?))"),
            {paste.SourceList, numbers});
        if (paste.SourceKind == ListOwnerLoadPassage)
            database->ExecSQL(QStringLiteral("DELETE FROM Protocol WHERE Prt_PldNo = ? AND Prt_Bridge IN "
                                             "(SELECT value FROM json_each(?))"),
                              {paste.SourceOwner, numbers});
        else if (paste.SourceKind == ListOwnerRepairPlan)
            database->ExecSQL(QStringLiteral("DELETE FROM RPlanPrt WHERE RPP_RPNo = ? AND RPP_Bridge IN "
                                             "(SELECT value FROM json_each(?))"),
                              {paste.SourceOwner, numbers});
    }
    transaction.Commit();
    return added;
}
