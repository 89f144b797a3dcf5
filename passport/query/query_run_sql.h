#pragma once

// The search of the query-run window as plain routines over texts and a
// database, so that they run without a window: the SQL text built from the
// conditions of the eight query pages and a scope, the check of a search text
// typed by hand, the storing of the found bridges in the query's list, and the
// mouse sequence that lets the search text be edited.
//
// GUI thread only (the database layer's rule).

#include "framework/fields/inp_titles.h"
#include "passport/query/query_inp_list_box.h"

#include <QList>
#include <QString>
#include <Qt>
#include <QtGlobal>

#include <functional>

class TDatabase;

// The road lines of the general data page compare the road's own columns as text.
void MapWayLookupLine(FieldTypeCode &kind, QString &fieldText);

// The query pages in the order of the bridge form's tabs: 0 "Титул" ... 7 "Объект".
constexpr int QueryPageCount = 8;

// Where the search looks: every bridge (both -1), the bridges of a list, or of a road.
struct TQueryScope
{
    qint32 List = -1;
    qint32 Road = -1;
};

// The pieces of the search collected from the pages.
struct TQueryRunPieces
{
    QString Tables;
    QString TableJoins;
    QString WhereBlocks;
    QString FromItems;
    QString LookupJoins;

    bool Empty() const { return WhereBlocks.isEmpty(); }
};

// Puts one page's pieces in front of those collected (the pages are added from the last to the first,
// so the first comes first in the text). With `withComments` the WHERE block is headed by the page's
// caption and table. A page of a table that cannot be tied to a bridge raises (it would match every bridge).
void AddPageConditions(TQueryRunPieces &pieces, const TPageSql &page, const QString &caption, bool withComments);

// The search text over the collected pieces; empty when no page gave a condition. `listNo` is the
// constant SourceList column; `orderBy` (may be empty) the sort list.
QString BuildQueryRunText(qint32 listNo, const TQueryScope &scope, const TQueryRunPieces &pieces, bool withComments,
                          const QString &orderBy);

// The result columns of the search in their order: SourceList, Brd_No and the columns of blQueryRun.
const QStringList &QueryRunColumns();
// The sort list of the columns with a sort marker: (field name, descending) in column order, by the names of
// QueryRunColumns; fields outside it skipped.
QString QueryRunOrderBy(const QList<std::pair<QString, bool>> &sortedFields);

// The shown form of a search text: without the constant column "<n> SourceList, " behind "SELECT DISTINCT ".
QString StripSourceListColumn(const QString &sql);

// A search text typed by hand may run only as one statement that reads (SQLite's own verdict) and
// gives the columns SourceList and Brd_No; anything else raises a Russian message and runs nothing.
void CheckFreeQuery(TDatabase *database, const QString &sql);

// Stores the found bridges in list `listNo`: with `replace` the list's old items go first; a pair
// already there stays once. All in one transaction: on any failure the list stays as it was and the
// error passes on. Open tables of the list items in browse state are read again afterwards.
void SaveFoundBridges(TDatabase *database, qint32 listNo, const QList<qint32> &bridges, bool replace);

// The mouse sequence on the action buttons that makes the search text editable: five presses, each
// with its button and keys; a press that does not fit starts it over.
class TSqlEditGesture
{
public:
    static constexpr int StepCount = 5;
    // A press (or, with `doubleClick`, the second press of a double click); true when it completed
    // the sequence.
    bool Press(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, bool doubleClick);
    void Reset() noexcept { m_step = 0; }
    int Step() const noexcept { return m_step; }
    // Standing at the last step (or past it): the search text may be edited.
    bool AtLastStep() const noexcept { return m_step >= StepCount - 1; }

private:
    int m_step = 0;
};
