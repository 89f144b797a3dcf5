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
// first: another copy calculating one of them (or editing a vehicle) makes it fail with FileLocked, nothing
// deleted.
void DeletePassLoads(TDatabase *database, const QList<qint32> &pldNos);

// The protocol rows of one calculation, read and written through statements prepared once: a batch stores a row
// per bridge.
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
    void Write(qint32 bridge, const TStoredResult &result);

private:
    TDatabase *m_database;
    qint32 m_pldNo;
    std::unique_ptr<TSqlCursor> m_select;
    std::unique_ptr<TSqlCursor> m_update;
};
