#pragma once

// The writes of the load-passage calculations, each in one transaction: a failure changes no table. Plain
// functions over the working database, which tests call without a window.

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class TDatabase;
struct TSqlCursor;
struct TStoredResult;

// What the record dialog of a calculation edits.
struct TPassLoadValues
{
    QString Name;
    QVariant Date; // an ISO date text or null
    QString Note;
};

// The calculation, its owned bridge list (kind 2, "К расчету " + the name) and its Load row (Load_No = Pld_No);
// its number. A taken name raises EDatabaseError UniqueIndex with the table of the name (PassLoad or BrdList).
qint32 InsertPassLoad(TDatabase *database, const TPassLoadValues &values);
// The calculation's row and, with a changed name, its list's name. Raises RecordDeleted when the row is gone.
void UpdatePassLoad(TDatabase *database, qint32 pldNo, const TPassLoadValues &values);
// The calculations with their lists' items, lists, protocol rows and Load rows. The Load table's lock is taken
// first, waiting for another copy's hold within the busy timeout: another copy calculating one of them (or editing
// a vehicle) makes it fail with FileLocked naming the calculations (PassLoad), nothing deleted.
void DeletePassLoads(TDatabase *database, const QList<qint32> &pldNos);

// The protocol rows of one calculation, read and written through statements prepared once: a batch stores a row
// per bridge. Grouped, the writes are kept and go in one short transaction at a flush, so that the database is
// held only while they are written and another copy's write gets in between two groups; the reads of the
// bridges share read transactions of at most ReadHoldMs, ended at each flush.
class TPassProtocol
{
public:
    TPassProtocol(TDatabase *database, qint32 pldNo);
    ~TPassProtocol();
    TPassProtocol(const TPassProtocol &) = delete;
    TPassProtocol &operator=(const TPassProtocol &) = delete;

    TDatabase *Database() const noexcept { return m_database; }
    qint32 PassLoad() const noexcept { return m_pldNo; }
    // The bridge's stored result, a state of 0 and empty factors as null; false when the bridge has no row.
    bool Read(qint32 bridge, QVariant &state, QVariant &risky, QVariant &axis);
    // At once, or kept for the next flush when grouped.
    void Write(qint32 bridge, const TStoredResult &result);

    void SetGrouped(bool grouped) { m_grouped = grouped; }
    // Grouped: the next reads go in the running read transaction, or in a new one.
    void HoldReads();
    // Writes the kept results in one transaction (its start waits for another copy's write within the busy
    // timeout); on a failure nothing of the group is written and the kept results are dropped.
    void Flush();
    // Flushes when the oldest kept result waits this long (ms); ends a read transaction held ReadHoldMs.
    void FlushIfOlder(qint64 milliseconds);
    // How long another copy's commit may wait for the batch's reads (ms).
    static constexpr qint64 ReadHoldMs = 100;
    int Pending() const noexcept { return int(m_pending.size()); }

private:
    struct TPendingWrite
    {
        qint32 Bridge;
        QVariantList Values;
    };
    void WriteNow(qint32 bridge, const QVariantList &values);

    TDatabase *m_database;
    qint32 m_pldNo;
    std::unique_ptr<TSqlCursor> m_select;
    std::unique_ptr<TSqlCursor> m_update;
    bool m_grouped = false;
    QList<TPendingWrite> m_pending;
    qint64 m_firstPending = 0;
    qint64 m_readsSince = 0; // when the last read transaction started
};
