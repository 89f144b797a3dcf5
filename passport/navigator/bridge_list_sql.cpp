#include "passport/navigator/bridge_list_sql.h"

#include "framework/fields/fixed2_field.h"
#include "framework/fields/my_fields.h"
#include "platform/db/dataset.h"

#include <memory>

namespace {

enum TBridgeFieldKind
{
    bkInteger,
    bkString,
    bkKilometer,
    bkFixed2,
};

struct TBridgeColumnDef
{
    const char *Field;
    // Over the aliases of BridgeItemJoins; null for the name, which BridgeNameColumn writes.
    const char *Expression;
    TBridgeFieldKind Kind;
    int Size;
    // Null for a hidden column.
    const char *Label;
};

// In the order of TBridgeColumn.
constexpr TBridgeColumnDef BridgeColumnDefs[] = {
    {"Way_No", "W.Way_No", bkInteger, 0, nullptr},
    {"Way_Name", "W.Way_Name", bkString, 100, "Дорога"},
    {"Cm_Name", nullptr, bkString, 105, "Сооружение"},
    {"Cm_Kilometer", "C.Cm_Kilometer", bkKilometer, 0, "Километр"},
    {"Cm_BridgeLength", "C.Cm_BridgeLength", bkFixed2, 0, "Длина, м"},
    {"St_Estimation", "S.St_Estimation", bkString, 1, "Состояние"},
    {"St_Damage", "S.St_Damage", bkFixed2, 0, "Износ, %"},
    {"Pwr_Name", "P.Pwr_Name", bkString, 24, "Проектные нагрузки"},
};

const TBridgeColumnDef &Def(TBridgeColumn column)
{
    return BridgeColumnDefs[column];
}

std::unique_ptr<TField> MakeBridgeField(const TBridgeColumnDef &def, const QString &name)
{
    std::unique_ptr<TField> field;
    switch (def.Kind) {
    case bkInteger:
        field = std::make_unique<TIntegerField>(name);
        break;
    case bkString:
        field = std::make_unique<TStringField>(name, def.Size);
        break;
    case bkKilometer:
        field = std::make_unique<TKmField>(name);
        break;
    case bkFixed2:
        field = std::make_unique<TFixed2Field>(name);
        break;
    }
    if (def.Label)
        field->SetDisplayLabel(QString::fromUtf8(def.Label));
    else
        field->SetVisible(false);
    return field;
}

} // namespace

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

QStringList QueryResultSql()
{
    return {
        QStringLiteral("SELECT DISTINCT I.Bridge, W.Way_No, W.Way_Name, ") + BridgeListColumns(),
        QStringLiteral("FROM BrdList L JOIN BrdLItem I ON (L.Lst_No = I.List) JOIN Bridge B ON (I.Bridge = B.Brd_No) "
                       "JOIN Way W ON (B.Brd_WayNo = W.Way_No) JOIN Common C ON (I.Bridge = C.Cm_Bridge) ")
            + BridgeListJoins(),
        QStringLiteral("WHERE"),
        QStringLiteral("L.Lst_ObjectType = 1 AND"),
        QStringLiteral("L.Lst_Object = :Query"),
        QStringLiteral("ORDER BY"),
        QStringLiteral("Reg_Name, Way_Name, Cm_Kilometer")};
}

QString BridgeColumnField(TBridgeColumn column)
{
    return QLatin1String(Def(column).Field);
}

QString BridgeColumnLabel(TBridgeColumn column)
{
    return QString::fromUtf8(Def(column).Label);
}

QString BridgeColumnsSql(TBridgeColumns columns)
{
    QStringList items;
    for (TBridgeColumn column : columns)
        items << (Def(column).Expression ? QLatin1String(Def(column).Expression) : BridgeNameColumn());
    return items.join(QStringLiteral(", "));
}

QString BridgeItemJoins()
{
    return QStringLiteral("JOIN Bridge B ON (B.Brd_No = I.Bridge) "
                          "LEFT JOIN Way W ON (W.Way_No = B.Brd_WayNo) "
                          "LEFT JOIN Common C ON (C.Cm_Bridge = I.Bridge) "
                          "LEFT JOIN State S ON (S.St_Bridge = I.Bridge) "
                          "LEFT JOIN PSystemDB.Powers P ON (P.Pwr_No = C.Cm_ProjectLoads)");
}

void AddBridgeColumnFields(TDataSet *dataSet, TBridgeColumns columns)
{
    for (TBridgeColumn column : columns)
        dataSet->AddField(MakeBridgeField(Def(column), BridgeColumnField(column)));
}

void SetBridgeColumnClasses(TDataSet *dataSet, TBridgeColumns columns)
{
    for (TBridgeColumn column : columns) {
        const TBridgeColumnDef &def = Def(column);
        if (def.Kind == bkKilometer || def.Kind == bkFixed2)
            dataSet->SetFieldClass(QLatin1String(def.Field),
                                   [&def](const QString &name) { return MakeBridgeField(def, name); });
    }
}
