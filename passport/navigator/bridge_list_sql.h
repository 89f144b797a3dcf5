#pragma once

// The columns and joins of every bridge list: a road's bridges, the bridge
// lists, a query's result, the bridges of a region or an organisation, the
// query run, a calculation's and a plan's bridges. One text for all of them,
// so that a bridge is in each list its Common row puts it in, whether or not it
// has a state, a design load, a required action or a region, and is named
// alike everywhere.

#include "platform/grid/db_grid.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>

class TDataSet;

// The bridge's name: with " ч/з " and the obstacle only when it has one.
// `common` is what the statement calls the Common table; the column is Cm_Name.
QString BridgeNameColumn(const QString &common = QStringLiteral("C"));
// The same rule for the parts read apart.
QString BridgeNameText(const QString &name, const QString &obstacle);

// The bridge lists that show the columns of the table in bridge_list_sql.cpp, each column declared there once:
// its expression, its field's class and size, its title, its alignment and the lists that hold and show it.
enum TBridgeList : unsigned
{
    blRoad = 0x01,     // a road's bridges (the bridge form)
    blLists = 0x02,    // a list's bridges and a saved query's result (the bridge form)
    blRegion = 0x04,   // a region's bridges
    blOwner = 0x08,    // an operating organisation's bridges
    blQueryRun = 0x10, // the found bridges of the query-run window
    blItems = 0x20,    // the bridges of a calculation or a plan (columns chosen by TBridgeColumn)
};

// The list's columns as a select list, its key not among them: over "Common C" and BridgeListJoins(), and for
// the query run over its tables (Bridge, Way, Common, State and the aliases R, P, A), each column named.
QString BridgeListColumns(TBridgeList list);
// The result names of BridgeListColumns(list), in its order.
QStringList BridgeListColumnNames(TBridgeList list);
// The list's persistent fields: the key `keyName` (a hidden integer) and then the list's columns, with their
// classes, sizes and titles; a column no grid shows is hidden.
void AddBridgeListFields(TDataSet *dataSet, TBridgeList list, const QString &keyName);

// A column of a list's grid.
struct TBridgeGridColumn
{
    QString Field;
    QString Title;
    TAlignment Alignment;
};
// The columns the list's grid shows, in their order.
QList<TBridgeGridColumn> BridgeListGridColumns(TBridgeList list);
// Adds BridgeListGridColumns(list) to the grid behind the columns it has; each takes the width of its title and
// data.
void AddBridgeListColumns(TDBGridEh *grid, TBridgeList list);

// Behind "Common C": Region R, State S, the system database's Powers P and
// Actions A, each joined on the left.
QString BridgeListJoins();
// The lines of the statement of a saved query's result as the bridge form shows it: the bridges of the query's
// list (parameter Query, the query's number) with the columns of blLists.
QStringList QueryResultSql();

// The columns of the lists over a bridge list's items (the calculations' and the
// plans'), picked from the same table in the order each list gives.
enum TBridgeColumn : int
{
    brcWayNo,       // W.Way_No, hidden
    brcWayName,     // W.Way_Name "Дорога"
    brcName,        // BridgeNameColumn() "Сооружение"
    brcKilometer,   // C.Cm_Kilometer "Километр", as kilometre text
    brcLength,      // C.Cm_BridgeLength "Длина, м", two decimals
    brcEstimation,  // S.St_Estimation "Состояние"
    brcDamage,      // S.St_Damage "Износ, %", two decimals
    brcDesignLoads, // P.Pwr_Name "Проектные нагрузки"
};
using TBridgeColumns = std::initializer_list<TBridgeColumn>;

// The column's name in the result.
QString BridgeColumnField(TBridgeColumn column);
// The column's label, also the title of its grid column.
QString BridgeColumnLabel(TBridgeColumn column);
// The select list of the columns in the given order, over BridgeItemJoins().
QString BridgeColumnsSql(TBridgeColumns columns);
// Behind "BrdLItem I": its Bridge B, and Way W, Common C, State S and the
// system database's Powers P joined on the left, so that every listed bridge
// appears whatever row it lacks.
QString BridgeItemJoins();
// The columns' persistent fields in the given order, with their classes, sizes
// and labels.
void AddBridgeColumnFields(TDataSet *dataSet, TBridgeColumns columns);
// For a dataset without persistent fields: the classes of the columns shown
// otherwise than by their type (the kilometre text, two decimals), with their
// labels; the other columns keep the class of their type.
void SetBridgeColumnClasses(TDataSet *dataSet, TBridgeColumns columns);
