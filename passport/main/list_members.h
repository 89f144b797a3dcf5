#pragma once

// The members of a bridge list with the protocol rows of its owner (a load-passage calculation's or a repair
// plan's), shared by the browser's single additions and removals and by a paste of the bridge clipboard.

#include <QList>
#include <QString>

class TDatabase;
class TDataSet;

// Owner kinds whose lists carry a protocol row per bridge.
inline constexpr int ListOwnerLoadPassage = 2;
inline constexpr int ListOwnerRepairPlan = 3;

// What an evaluation or a batch of a list's owner holds, held here for the time of a change of the owner's
// protocol rows: a plan's protocol table, a calculation's vehicle row. Another copy's hold is waited for within the
// busy timeout and then refused with the lock error naming the plan or the calculation. A hold this program already
// has stays with its owner; owners of other kinds hold nothing.
class TListOwnerHold
{
public:
    TListOwnerHold(TDatabase *database, int ownerKind, qint32 ownerId);
    ~TListOwnerHold();
    TListOwnerHold(const TListOwnerHold &) = delete;
    TListOwnerHold &operator=(const TListOwnerHold &) = delete;

private:
    // The record lock's owner is only compared, never used as a dataset.
    const TDataSet *Token() const { return reinterpret_cast<const TDataSet *>(this); }
    TDatabase *m_database;
    bool m_table = false;
    QString m_record;
};

// A paste of bridges into a list; a cut also names the list they leave.
struct TListPaste
{
    qint32 List = -1;
    int OwnerKind = -1;
    qint32 Owner = -1;
    QList<qint32> Bridges;
    // -1 for a copy.
    qint32 SourceList = -1;
    int SourceKind = -1;
    qint32 SourceOwner = -1;
};

// Adds the bridges the list lacks, each with its owner's protocol row in state 1, and for a cut that added any takes
// every bridge given out of the source list with its protocol rows: one transaction, all or nothing. Both owners'
// holds are taken before the first row (a refusal writes nothing). Returns the bridges added, in the order given.
QList<qint32> PasteBridgesIntoList(TDatabase *database, const TListPaste &paste);
