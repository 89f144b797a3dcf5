#pragma once

// The columns and joins of every bridge list: a road's bridges, the bridge
// lists, a query's result, the bridges of a region or an organisation, the
// query run. One text for all of them, so that a bridge is in each list its
// Common row puts it in, whether or not it has a state, a design load, a
// required action or a region, and is named alike everywhere.

#include <QString>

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
