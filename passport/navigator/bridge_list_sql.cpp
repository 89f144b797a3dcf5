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
    bkFixed2, // two decimals ("0.00"), as lengths and wear are shown
};

constexpr unsigned PassportLists = blRoad | blLists | blRegion | blOwner | blQueryRun;
constexpr unsigned AllLists = PassportLists | blItems;
constexpr unsigned RoadLists = AllLists & ~blRoad;

struct TBridgeColumnDef
{
    // The column's name in the result.
    const char *Field;
    // Its table's alias in the list statements (W, R, C, S, P, A) and its column there; no alias for the name,
    // which BridgeNameColumn writes.
    char Table;
    TBridgeFieldKind Kind;
    int Size;
    const char *Title;
    TAlignment Alignment;
    // The lists whose datasets hold the column, and those whose grids show it.
    unsigned Lists;
    unsigned Shown;
    // Where the bridge stands (region, road, kilometre): the lists that go by place put these first.
    bool Place;
    // A title some lists give the column instead, and those lists.
    const char *OtherTitle = nullptr;
    unsigned OtherTitleLists = 0;
};

// The columns in the order of the bridge form's lists: field, table, kind, size, title, alignment, the lists that
// hold it and those that show it, whether it tells the place, another title and the lists that give it.
constexpr TBridgeColumnDef BridgeColumnDefs[] = {
    {"Reg_Name", 'R', bkString, 50, "Район", taLeftJustify, PassportLists, PassportLists & ~blRegion, true},
    {"Way_No", 'W', bkInteger, 0, nullptr, taLeftJustify, RoadLists, 0, true},
    {"Way_Name", 'W', bkString, 100, "Дорога", taLeftJustify, RoadLists, RoadLists, true, "Код дороги", blQueryRun},
    {"Cm_Name", 0, bkString, 105, "Сооружение", taLeftJustify, AllLists, AllLists, false},
    {"Cm_Kilometer", 'C', bkKilometer, 0, "Километр", taLeftJustify, AllLists, AllLists, true},
    {"Cm_BridgeLength", 'C', bkFixed2, 0, "Длина, м", taRightJustify, AllLists, AllLists, false},
    {"St_Estimation", 'S', bkString, 1, "Состояние", taCenter, AllLists, AllLists, false},
    {"Pwr_Name", 'P', bkString, 24, "Нагрузки", taLeftJustify, AllLists, AllLists, false, "Проектные нагрузки",
     blItems},
    {"St_Damage", 'S', bkFixed2, 0, "Износ, %", taRightJustify, AllLists, AllLists, false},
    {"Ac_Name", 'A', bkString, 16, "Требуемая операция", taLeftJustify, PassportLists, PassportLists, false},
};

// The columns of TBridgeColumn, in its order.
constexpr const char *ItemColumnFields[] = {"Way_No",          "Way_Name",      "Cm_Name",   "Cm_Kilometer",
                                            "Cm_BridgeLength", "St_Estimation", "St_Damage", "Pwr_Name"};

enum TColumnOrder
{
    coTable,      // the order of BridgeColumnDefs
    coPlaceFirst, // region, road and kilometre ahead of the rest
    coRoadFirst,  // the road ahead of the rest
};

// How a list orders its columns and names their tables.
struct TListTraits
{
    TBridgeList List;
    TColumnOrder Fields;
    TColumnOrder Grid;
    TColumnOrder Select;
    // The query run's text names its tables by their names (the pages' conditions use them).
    bool TableNames;
};

// The region and organisation lists keep the hidden road number second: the marked-count footer goes to the
// column of the second field, and these lists have none there.
constexpr TListTraits ListTraits[] = {
    {blRoad, coTable, coTable, coTable, false},
    {blLists, coTable, coTable, coRoadFirst, false},
    {blRegion, coRoadFirst, coPlaceFirst, coRoadFirst, false},
    {blOwner, coRoadFirst, coPlaceFirst, coRoadFirst, false},
    {blQueryRun, coTable, coTable, coPlaceFirst, true},
    {blItems, coTable, coTable, coTable, false},
};

const TListTraits &Traits(TBridgeList list)
{
    for (const TListTraits &traits : ListTraits)
        if (traits.List == list)
            return traits;
    Q_UNREACHABLE();
}

bool AheadInOrder(const TBridgeColumnDef &def, TColumnOrder order)
{
    switch (order) {
    case coTable:
        return false;
    case coPlaceFirst:
        return def.Place;
    case coRoadFirst:
        return def.Table == 'W';
    }
    return false;
}

// The definitions of the list's columns (those its dataset holds) in the given order.
QList<const TBridgeColumnDef *> ListDefs(TBridgeList list, TColumnOrder order)
{
    QList<const TBridgeColumnDef *> ahead;
    QList<const TBridgeColumnDef *> rest;
    for (const TBridgeColumnDef &def : BridgeColumnDefs)
        if (def.Lists & list)
            (AheadInOrder(def, order) ? ahead : rest) << &def;
    return ahead + rest;
}

QString Title(const TBridgeColumnDef &def, TBridgeList list)
{
    return QString::fromUtf8(def.OtherTitleLists & list ? def.OtherTitle : def.Title);
}

const TBridgeColumnDef &Def(TBridgeColumn column)
{
    const QLatin1String field(ItemColumnFields[column]);
    for (const TBridgeColumnDef &def : BridgeColumnDefs)
        if (field == QLatin1String(def.Field))
            return def;
    Q_UNREACHABLE();
}

// The column in a statement: over the list statements' aliases, or for the query run over its tables' names.
QString ColumnSql(const TBridgeColumnDef &def, bool tableNames)
{
    if (!def.Table)
        return BridgeNameColumn(tableNames ? QStringLiteral("Common") : QStringLiteral("C"));
    QString table(QLatin1Char(def.Table));
    if (tableNames) {
        switch (def.Table) {
        case 'W':
            table = QStringLiteral("Way");
            break;
        case 'C':
            table = QStringLiteral("Common");
            break;
        case 'S':
            table = QStringLiteral("State");
            break;
        default:
            break;
        }
    }
    const QString field = QLatin1String(def.Field);
    return table + u'.' + field + (tableNames ? QStringLiteral(" AS ") + field : QString());
}

std::unique_ptr<TField> MakeBridgeField(const TBridgeColumnDef &def, const QString &name, const QString &title,
                                        bool visible)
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
    if (visible)
        field->SetDisplayLabel(title);
    else
        field->SetVisible(false);
    return field;
}

std::unique_ptr<TField> MakeItemField(const TBridgeColumnDef &def, const QString &name)
{
    return MakeBridgeField(def, name, Title(def, blItems), def.Shown != 0);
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

QString BridgeListColumns(TBridgeList list)
{
    const TListTraits &traits = Traits(list);
    QStringList items;
    for (const TBridgeColumnDef *def : ListDefs(list, traits.Select))
        items << ColumnSql(*def, traits.TableNames);
    return items.join(QStringLiteral(", "));
}

QStringList BridgeListColumnNames(TBridgeList list)
{
    QStringList names;
    for (const TBridgeColumnDef *def : ListDefs(list, Traits(list).Select))
        names << QLatin1String(def->Field);
    return names;
}

void AddBridgeListFields(TDataSet *dataSet, TBridgeList list, const QString &keyName)
{
    dataSet->AddField(std::make_unique<TIntegerField>(keyName))->SetVisible(false);
    for (const TBridgeColumnDef *def : ListDefs(list, Traits(list).Fields))
        dataSet->AddField(MakeBridgeField(*def, QLatin1String(def->Field), Title(*def, list), def->Shown != 0));
}

QList<TBridgeGridColumn> BridgeListGridColumns(TBridgeList list)
{
    QList<TBridgeGridColumn> columns;
    for (const TBridgeColumnDef *def : ListDefs(list, Traits(list).Grid))
        if (def->Shown & list)
            columns.append({QLatin1String(def->Field), Title(*def, list), def->Alignment});
    return columns;
}

void AddBridgeListColumns(TDBGridEh *grid, TBridgeList list)
{
    for (const TBridgeGridColumn &column : BridgeListGridColumns(list))
        grid->AddColumn(column.Field, column.Title)->Alignment = column.Alignment;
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
        QStringLiteral("SELECT DISTINCT I.Bridge, ") + BridgeListColumns(blLists),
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
    return Title(Def(column), blItems);
}

QString BridgeColumnsSql(TBridgeColumns columns)
{
    QStringList items;
    for (TBridgeColumn column : columns)
        items << ColumnSql(Def(column), false);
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
        dataSet->AddField(MakeItemField(Def(column), BridgeColumnField(column)));
}

void SetBridgeColumnClasses(TDataSet *dataSet, TBridgeColumns columns)
{
    for (TBridgeColumn column : columns) {
        const TBridgeColumnDef &def = Def(column);
        if (def.Kind == bkKilometer || def.Kind == bkFixed2)
            dataSet->SetFieldClass(QLatin1String(def.Field),
                                   [&def](const QString &name) { return MakeItemField(def, name); });
    }
}
