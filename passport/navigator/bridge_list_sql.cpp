#include "passport/navigator/bridge_list_sql.h"

QString BridgeNameColumn(const QString &common)
{
    return QStringLiteral("CASE WHEN IFNULL(%1.Cm_Obstacle, '') = '' THEN %1.Cm_Name "
                          "ELSE IFNULL(%1.Cm_Name, '') || ' ч/з ' || %1.Cm_Obstacle END AS Cm_Name")
        .arg(common);
}

QString BridgeNameText(const QString &name, const QString &obstacle)
{
    return obstacle.isEmpty() ? name : name + QStringLiteral(" ч/з ") + obstacle;
}

QString BridgeListColumns()
{
    return QStringLiteral("R.Reg_Name, ") + BridgeNameColumn()
           + QStringLiteral(", C.Cm_Kilometer, C.Cm_BridgeLength, S.St_Estimation, P.Pwr_Name, S.St_Damage, A.Ac_Name");
}

QString BridgeListJoins()
{
    return QStringLiteral("LEFT JOIN Region R ON (C.Cm_Region = R.Reg_No) "
                          "LEFT JOIN State S ON (S.St_Bridge = C.Cm_Bridge) "
                          "LEFT JOIN PSystemDB.Powers P ON (C.Cm_ProjectLoads = P.Pwr_No) "
                          "LEFT JOIN PSystemDB.Actions A ON (S.St_ActionNo = A.Ac_No)");
}
