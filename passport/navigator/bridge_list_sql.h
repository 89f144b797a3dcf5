#pragma once

// The columns and joins of every bridge list: a road's bridges, the bridge
// lists, a query's result, the bridges of a region or an organisation, the
// query run, a calculation's and a plan's bridges. One text for all of them,
// so that a bridge is in each list its Common row puts it in, whether or not it
// has a state, a design load, a required action or a region, and is named
// alike everywhere.

#include <QString>
#include <QStringList>

#include <initializer_list>

class TDataSet;

// The bridge's name: with " ч/з " and the obstacle only when it has one.
// `common` is what the statement calls the Common table; the column is Cm_Name.
QString BridgeNameColumn(const QString &common = QStringLiteral("C"));
// The same rule for the parts read apart.
QString BridgeNameText(const QString &name, const QString &obstacle);
// R.Reg_Name, Cm_Name, C.Cm_Kilometer, C.Cm_BridgeLength, S.St_Estimation,
// P.Pwr_Name, S.St_Damage, A.Ac_Name over "Common C" and BridgeListJoins().
QString BridgeListColumns();
// Behind "Common C": Region R, State S, the system database's Powers P and
// Actions A, each joined on the left.
QString BridgeListJoins();
// The lines of the statement of a saved query's result as the bridge form shows it: the bridges of the query's
// list (parameter Query, the query's number) with BridgeListColumns().
QStringList QueryResultSql();

// The bridge columns of the lists over a bridge list's items (the calculations'
// and the plans'), each declared once: its expression, its field's class and
// size, and its label.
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
