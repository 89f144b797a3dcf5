#pragma once

// Routines over the data grids of the list views: the ORDER BY clause a
// grid's title sort markers give its query, the ids of marked rows, column
// and footer look-ups.
//
// The sort clause of a list query, when present, is always the last two lines
// of its SQL: "ORDER BY" and the sort list. Trailing blank lines are not part
// of the text. All routines run on the GUI thread.

#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>

#include <functional>

class QPainter;
class QRect;
class TImageList;

// ---- Sorting ----

// True when there are at least 2 lines and the second-last, in upper case, is "ORDER BY".
bool QueryHasOrderBy(const QStringList &sql);
bool QueryHasOrderBy(const TQuery *query);

// Drops trailing blank lines, then puts `list` as the sort clause: replaces the
// last line, deletes the clause (empty list) or appends "ORDER BY" and the list.
// The query is not reopened (and is left prepared when its text did not change).
void ReplaceOrderBy(QStringList &sql, const QString &list);
void ReplaceOrderBy(TQuery *query, const QString &list);
// The result columns of the dataset, in order: those it read while open; for a
// closed query those its text gives now (the text may have changed since it was
// open); a hidden column is an empty name. Empty when they cannot be known.
QStringList ResultColumns(TDataSet *dataSet);

// The sort list of the visible columns with a title sort marker whose field is
// a data field that is not a BLOB or memo: in column order, " DESC" after
// descending ones, joined by ", "; empty when no column qualifies. A column is
// named by its position in the query's result ("3, 1 DESC"), which a name two
// joined tables share or the name of an expression cannot get wrong; the
// columns of a closed query are those its text gives (it is prepared, not run).
// Only when they cannot be known (the text does not prepare) the field names
// stand, quoted when they are not plain identifiers.
QString BuildOrderByList(const std::vector<std::unique_ptr<TColumnEh>> &columns);

// Applies the markers of the grid's columns to its query before it is opened
// (nothing when the grid's dataset is not a query).
void SortGridQuery(TDBGridEh *grid);

// After a click on the title of the column at `columnIndex` (whose marker the
// caller has cycled): reopens the query with the grid's sort list and, when
// `keyFieldName` is not empty, goes back to the record whose key is `keyValue`.
// Nothing happens when the column's field is hidden, missing, a lookup or
// calculated. When the sorted text fails to open, the query gets back its
// previous text and reopens on the record, then the error propagates (after
// the cursor and the screen updates are restored); the markers stay as set.
void ResortQuery(int columnIndex, TDBGridEh *grid, TQuery *query, const QVariant &keyValue,
                 const QString &keyFieldName);

// ---- Marked rows, columns and footers ----

// The first-field values of the marked rows in the order they were marked (the
// first field is an integer field). The dataset does not move.
QList<qint32> GetMarkedIds(const TDBGridEh *grid);
// The same ids joined by "," ("12,15,40"); empty when nothing is marked. The
// dataset then stands on the last marked row (it does not move without marks).
QString GetMarkedIdList(TDBGridEh *grid);

// The number of marked rows. Without marks shows the information box of the
// kind (1 bridges deleted from the database, 2 bridges removed from the list,
// 3 calculations, 4 repair plans, 5 bridges to plan) and raises the silent
// abort; an unknown kind aborts without a message.
int RequireMarkedRows(const TDBGridEh *grid, int kind);

// The column bound to exactly this field name; nullptr when none or no grid.
TColumnEh *FindGridColumn(const TDBGridEh *grid, const QString &fieldName);

// The largest value of a floating-point field over all rows of the grid's
// dataset, starting from 0 (negative values give 0); 0 when the field is
// missing or not floating-point. The dataset does not move.
double MaxFieldValue(const TDBGridEh *grid, const QString &fieldName);

// The footer total of the column bound to the field, rounded to 2 decimals:
// the grid's computed value, else the footer text read as a number (0 when it
// is not one); 0 when no column has that field.
double GetFooterSum(const TDBGridEh *grid, const QString &fieldName);

// ---- Picture cells ----

// Draws a cell of a column showing `images` (false, nothing drawn, for any other column): the row's brush, the
// highlight when selected or marked, then the picture imageOf(the cell's number) 1 pixel from the left and centred
// in height; a cell that is not a number, or an index outside the list, shows the brush alone.
bool DrawStateCell(const TDBGridEh *grid, QPainter *painter, const QRect &rect, int row, const TColumnEh *column,
                   TGridDrawState state, const TImageList *images, const std::function<int(int value)> &imageOf);
