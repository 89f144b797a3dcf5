#pragma once

// The wear benchmarks' plain loops: the rows of every bridge read by one prepared statement through the SQLite C API
// (the norms by one more), and the model's data of one bridge served from memory.

#include "framework/settings/config.h"
#include "platform/db/database.h"
#include "tools/common/scale_database.h"
#include "wear/forms/form_damage.h"
#include "wear/model/wear_data.h"
#include "wear/model/wear_tree.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

struct TPlainBridge
{
    QVariantList Values;
    QList<TDmgTreeRow> Rows;
    QHash<quint32, TDmgDataRow> Data;
    int CalcYear = -1;
};

quint32 RowKey(qint16 bldSup, qint16 element)
{
    return (quint32(quint16(bldSup)) << 16) | quint32(quint16(element));
}

// The model's data of one bridge from memory: its rows, the classes of its tree rows and the norms read once.
class TPlainData : public IWearData
{
public:
    TPlainData(TFormDamage *form, const QHash<qint16, QList<TDmgNormRow>> &norms)
        : m_form(form)
        , m_norms(norms)
    {}
    void SetBridge(const TPlainBridge *bridge)
    {
        m_bridge = bridge;
        m_class = RoadCategoryClassOf(bridge->Values[6]);
    }
    qint32 CurrentBridge() const override { return m_bridge->Values[0].toInt(); }
    int RoadCategoryClass() const override { return m_class; }
    int CalcYear() const override { return m_bridge->CalcYear; }
    int GetCurrentYear() const override { return CurrentYearLimits().CurrentYear; }
    TWearLimits WearLimits() const override { return m_form->WearLimits(); }
    std::optional<TDmgDataRow> LocateDmgData(const TDmgKey &key) override
    {
        const auto at = m_bridge->Data.constFind(RowKey(key.BldSup, key.Element));
        return at == m_bridge->Data.cend() ? std::nullopt : std::optional<TDmgDataRow>(*at);
    }
    int DmgClassOf(qint16 element) override
    {
        for (const TDmgTreeRow &row : m_bridge->Rows)
            if (row.Element == element)
                return row.DmgClass;
        return 0;
    }
    TDmgNormLookup FindDmgNorm(qint16 elem, int roadCategoryClass) override
    {
        return LookupDmgNorm(m_norms.value(elem), roadCategoryClass);
    }
    void WriteDmgValues(const TDmgKey &, const QList<TDmgValueChange> &, bool) override {}
    void SetStateDamage(double) override {}
    void WriteBridgeExtraValue(qint16, int, double) override {}

private:
    TFormDamage *m_form;
    const QHash<qint16, QList<TDmgNormRow>> &m_norms;
    const TPlainBridge *m_bridge = nullptr;
    int m_class = -1;
};

QVariant ColumnValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    default:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)));
    }
}

std::optional<int> OptInt(sqlite3_stmt *statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int(statement, column);
}

std::optional<double> OptDouble(sqlite3_stmt *statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_double(statement, column);
}

[[maybe_unused]] void Bind(sqlite3_stmt *statement, int index, const QVariant &value)
{
    if (value.isNull())
        sqlite3_bind_null(statement, index);
    else
        sqlite3_bind_double(statement, index, value.toDouble());
}

QHash<qint16, QList<TDmgNormRow>> ReadNorms(sqlite3 *db)
{
    QHash<qint16, QList<TDmgNormRow>> norms;
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT Elem, WayCategory, U1, U2, U3, L, \"To\" FROM PSystemDB.\"$DmgNorm\" ORDER BY Elem, "
                       "WayCategory IS NOT NULL, WayCategory",
                       -1, &select, nullptr);
    while (sqlite3_step(select) == SQLITE_ROW) {
        TDmgNormRow row;
        row.Elem = qint16(sqlite3_column_int(select, 0));
        row.WayCategory = OptInt(select, 1);
        row.U1 = OptDouble(select, 2);
        row.U2 = OptDouble(select, 3);
        row.U3 = OptDouble(select, 4);
        row.L = OptDouble(select, 5);
        row.To = OptInt(select, 6);
        norms[row.Elem] << row;
    }
    sqlite3_finalize(select);
    return norms;
}

// The State rows (only those with a wear when `worn`) with their Common values (columns 0 to 11 of the year
// change's query) and their wear rows, in bridge order.
std::vector<TPlainBridge> ReadPlainBridges(sqlite3 *db, bool worn)
{
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT St_Bridge, St_InpTrafficDaily, St_InpTrafficHourly, St_InpTrafficYear, "
                       "St_InpTrafficYearlyAdd, St_InpMaxDiffGradient, Cm_WayCategory, Cm_WayType, Cm_TraceNum, "
                       "Cm_BridgeLength, Cm_Width_G, Cm_Width_G2, DD_BldSup, DD_Element, DD_SubElement, "
                       "DD_StartYear, DD_InputYear, DD_InputMethod, DD_InputDamage, DD_Factor, DD_CalcDamage, "
                       "DD_Uo, DD_To, DD_Lambda, DD_ChangeOfDamage, E.ID, E.Owner, E.DmgClass, E.Name FROM State "
                       "LEFT JOIN Common ON Cm_Bridge = St_Bridge LEFT JOIN DmgData ON DD_Bridge = St_Bridge "
                       "LEFT JOIN PSystemDB.\"$DmgElem\" E ON E.ID = DD_Element WHERE ? OR St_Damage IS NOT NULL "
                       "ORDER BY St_Bridge, E.Owner, DD_BldSup, E.ID",
                       -1, &select, nullptr);
    sqlite3_bind_int(select, 1, worn ? 0 : 1);
    std::vector<TPlainBridge> bridges;
    while (sqlite3_step(select) == SQLITE_ROW) {
        if (bridges.empty() || bridges.back().Values[0].toInt() != sqlite3_column_int(select, 0)) {
            bridges.emplace_back();
            for (int c = 0; c < 12; ++c)
                bridges.back().Values << ColumnValue(select, c);
        }
        TPlainBridge &bridge = bridges.back();
        if (sqlite3_column_type(select, 13) == SQLITE_NULL)
            continue;
        TDmgDataRow data;
        data.Key = {sqlite3_column_int(select, 0), qint16(sqlite3_column_int(select, 12)),
                    qint16(sqlite3_column_int(select, 13))};
        data.SubElement = qint16(sqlite3_column_int(select, 14));
        data.StartYear = OptInt(select, 15);
        data.InputYear = OptInt(select, 16);
        data.InputMethod = OptInt(select, 17);
        data.InputDamage = OptDouble(select, 18);
        data.Factor = OptDouble(select, 19);
        data.CalcDamage = OptDouble(select, 20);
        data.Uo = OptDouble(select, 21);
        data.To = OptDouble(select, 22);
        data.Lambda = OptDouble(select, 23);
        data.ChangeOfDamage = OptInt(select, 24);
        if (data.InputYear)
            bridge.CalcYear = std::max(bridge.CalcYear, *data.InputYear);
        bridge.Data.insert(RowKey(data.Key.BldSup, data.Key.Element), data);
        if (sqlite3_column_type(select, 25) == SQLITE_NULL)
            continue;
        TDmgTreeRow row;
        row.Element = qint16(sqlite3_column_int(select, 25));
        if (sqlite3_column_type(select, 26) != SQLITE_NULL)
            row.Owner = qint16(sqlite3_column_int(select, 26));
        row.BldSup = data.Key.BldSup;
        row.SubElement = data.SubElement;
        row.DmgClass = sqlite3_column_int(select, 27);
        row.Name = ColumnValue(select, 28).toString();
        bridge.Rows << row;
    }
    sqlite3_finalize(select);
    return bridges;
}

// The floor loops' reading, with no model: "$DmgElem" and "$DmgNorm" by one prepared statement each, and every
// DmgData row in bridge order by one more, each column read as the model reads it. Per bridge in bridge order, what
// a batch without a model can store: the wear stored in its structure row (element 1), empty without one.
struct TFloorWear
{
    qint32 Bridge = 0;
    std::optional<double> Wear;
};

[[maybe_unused]] std::vector<TFloorWear> ReadFloorWear(sqlite3 *db)
{
    int elements = 0;
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(db, "SELECT ID, Owner, DmgClass, Name FROM PSystemDB.\"$DmgElem\"", -1, &select, nullptr);
    while (sqlite3_step(select) == SQLITE_ROW) {
        TDmgTreeRow row;
        row.Element = qint16(sqlite3_column_int(select, 0));
        if (sqlite3_column_type(select, 1) != SQLITE_NULL)
            row.Owner = qint16(sqlite3_column_int(select, 1));
        row.DmgClass = sqlite3_column_int(select, 2);
        row.Name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select, 3)));
        elements += row.Name.isEmpty() ? 0 : 1;
    }
    sqlite3_finalize(select);
    const QHash<qint16, QList<TDmgNormRow>> norms = ReadNorms(db);
    if (elements == 0 || norms.isEmpty())
        qFatal("no wear elements or norms");
    sqlite3_prepare_v2(db,
                       "SELECT DD_Bridge, DD_BldSup, DD_Element, DD_SubElement, DD_StartYear, DD_InputYear, "
                       "DD_InputMethod, DD_InputDamage, DD_Factor, DD_CalcDamage, DD_Uo, DD_To, DD_Lambda, "
                       "DD_ChangeOfDamage FROM DmgData ORDER BY DD_Bridge, DD_BldSup, DD_Element",
                       -1, &select, nullptr);
    std::vector<TFloorWear> wear;
    while (sqlite3_step(select) == SQLITE_ROW) {
        TDmgDataRow row;
        row.Key = {sqlite3_column_int(select, 0), qint16(sqlite3_column_int(select, 1)),
                   qint16(sqlite3_column_int(select, 2))};
        row.SubElement = qint16(sqlite3_column_int(select, 3));
        row.StartYear = OptInt(select, 4);
        row.InputYear = OptInt(select, 5);
        row.InputMethod = OptInt(select, 6);
        row.InputDamage = OptDouble(select, 7);
        row.Factor = OptDouble(select, 8);
        row.CalcDamage = OptDouble(select, 9);
        row.Uo = OptDouble(select, 10);
        row.To = OptDouble(select, 11);
        row.Lambda = OptDouble(select, 12);
        row.ChangeOfDamage = OptInt(select, 13);
        if (wear.empty() || wear.back().Bridge != row.Key.Bridge)
            wear.push_back({row.Key.Bridge, {}});
        if (row.Key.Element == 1 && row.Key.BldSup == -1)
            wear.back().Wear = row.CalcDamage;
    }
    sqlite3_finalize(select);
    return wear;
}

} // namespace
