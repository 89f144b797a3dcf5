#pragma once

// The wear benchmarks' plain loops: what the batch reads, read as a skilled engineer would without the program's
// batch code. Each table by one prepared statement in bridge order, every column once by its declared type into
// plain structs; the wear rows stepped bridge by bridge alongside the loop, and the wear model served them from
// memory through the least IWearData it needs. The floors' reading (no model) is here too.

#include "framework/forms/tree_nodes.h"
#include "framework/settings/config.h"
#include "platform/db/database.h"
#include "tools/common/scale_database.h"
#include "wear/model/wear_data.h"
#include "wear/model/wear_tree.h"
#include "wear/page/form_damage.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace {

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

sqlite3_stmt *Prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        qFatal("%s: %s", sql, sqlite3_errmsg(db));
    return statement;
}

// "$DmgElem" by element and the norm of every element for each road category class, read once per run.
class TPlainWearTables
{
public:
    struct TElement
    {
        bool Known = false;
        std::optional<qint16> Owner;
        int DmgClass = 0;
        QString Name;
    };

    explicit TPlainWearTables(sqlite3 *db)
    {
        sqlite3_stmt *select = Prepare(db, "SELECT ID, Owner, DmgClass, Name FROM PSystemDB.\"$DmgElem\"");
        while (sqlite3_step(select) == SQLITE_ROW) {
            const int id = sqlite3_column_int(select, 0);
            if (id < 0)
                continue;
            if (std::size_t(id) >= m_elements.size())
                m_elements.resize(std::size_t(id) + 1);
            TElement &element = m_elements[std::size_t(id)];
            element.Known = true;
            if (sqlite3_column_type(select, 1) != SQLITE_NULL)
                element.Owner = qint16(sqlite3_column_int(select, 1));
            element.DmgClass = sqlite3_column_int(select, 2);
            element.Name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select, 3)));
        }
        sqlite3_finalize(select);
        // In the order the wear page asks an element's rows in.
        select = Prepare(db, "SELECT Elem, WayCategory, U1, U2, U3, L, \"To\" FROM PSystemDB.\"$DmgNorm\" ORDER BY "
                             "Elem, WayCategory IS NOT NULL, WayCategory");
        while (sqlite3_step(select) == SQLITE_ROW) {
            TDmgNormRow row;
            row.Elem = qint16(sqlite3_column_int(select, 0));
            row.WayCategory = OptInt(select, 1);
            row.U1 = OptDouble(select, 2);
            row.U2 = OptDouble(select, 3);
            row.U3 = OptDouble(select, 4);
            row.L = OptDouble(select, 5);
            row.To = OptInt(select, 6);
            if (row.Elem < 0)
                continue;
            if (std::size_t(row.Elem) >= m_norms.size())
                m_norms.resize(std::size_t(row.Elem) + 1);
            m_norms[std::size_t(row.Elem)].Rows << row;
        }
        sqlite3_finalize(select);
        for (TNorms &norms : m_norms)
            for (int c = 0; c < 3; ++c)
                norms.ByClass[c] = LookupDmgNorm(norms.Rows, ClassOfIndex(c));
        if (m_elements.empty() || m_norms.empty())
            qFatal("no wear elements or norms");
    }

    const TElement *Element(qint16 id) const
    {
        if (id < 0 || std::size_t(id) >= m_elements.size() || !m_elements[std::size_t(id)].Known)
            return nullptr;
        return &m_elements[std::size_t(id)];
    }

    TDmgNormLookup Norm(qint16 elem, int roadCategoryClass) const
    {
        if (elem < 0 || std::size_t(elem) >= m_norms.size())
            return {};
        const TNorms &norms = m_norms[std::size_t(elem)];
        for (int c = 0; c < 3; ++c)
            if (ClassOfIndex(c) == roadCategoryClass)
                return norms.ByClass[c];
        return LookupDmgNorm(norms.Rows, roadCategoryClass);
    }

private:
    // The classes a road category gives: none, 1 and 2.
    static int ClassOfIndex(int index) { return index == 0 ? -1 : index; }

    struct TNorms
    {
        QList<TDmgNormRow> Rows;
        TDmgNormLookup ByClass[3];
    };
    std::vector<TElement> m_elements;
    std::vector<TNorms> m_norms;
};

// Every DmgData row in key order, stepped by one prepared statement as the loop asks for its bridges in ascending
// order: the current bridge's rows are kept, no other.
class TPlainWearRows
{
public:
    explicit TPlainWearRows(sqlite3 *db)
        : m_select(Prepare(db, "SELECT DD_Bridge, DD_BldSup, DD_Element, DD_SubElement, DD_StartYear, DD_InputYear, "
                               "DD_InputMethod, DD_InputDamage, DD_Factor, DD_CalcDamage, DD_Uo, DD_To, DD_Lambda, "
                               "DD_ChangeOfDamage FROM DmgData ORDER BY DD_Bridge, DD_BldSup, DD_Element"))
    {
        Step();
    }
    ~TPlainWearRows() { sqlite3_finalize(m_select); }
    TPlainWearRows(const TPlainWearRows &) = delete;
    TPlainWearRows &operator=(const TPlainWearRows &) = delete;

    // The rows of the bridge, in (part, element) order.
    const std::vector<TDmgDataRow> &Seek(qint32 bridge)
    {
        m_rows.clear();
        while (m_has && m_next.Key.Bridge < bridge)
            Step();
        while (m_has && m_next.Key.Bridge == bridge) {
            m_rows.push_back(m_next);
            Step();
        }
        return m_rows;
    }

private:
    void Step()
    {
        m_has = sqlite3_step(m_select) == SQLITE_ROW;
        if (!m_has)
            return;
        TDmgDataRow &row = m_next;
        row.Key = {sqlite3_column_int(m_select, 0), qint16(sqlite3_column_int(m_select, 1)),
                   qint16(sqlite3_column_int(m_select, 2))};
        row.SubElement = qint16(sqlite3_column_int(m_select, 3));
        row.StartYear = OptInt(m_select, 4);
        row.InputYear = OptInt(m_select, 5);
        row.InputMethod = OptInt(m_select, 6);
        row.InputDamage = OptDouble(m_select, 7);
        row.Factor = OptDouble(m_select, 8);
        row.CalcDamage = OptDouble(m_select, 9);
        row.Uo = OptDouble(m_select, 10);
        row.To = OptDouble(m_select, 11);
        row.Lambda = OptDouble(m_select, 12);
        row.ChangeOfDamage = OptInt(m_select, 13);
    }

    sqlite3_stmt *m_select;
    bool m_has = false;
    TDmgDataRow m_next;
    std::vector<TDmgDataRow> m_rows;
};

// The wear limits of the settings, as the wear page gives them to the model.
TWearLimits PlainWearLimits()
{
    const TCurrentYearLimits &limits = CurrentYearLimits();
    TWearLimits result;
    result.MinIndex = limits.WearFuncIndexMin;
    result.MaxIndex = limits.WearFuncIndexMax;
    result.MinDeviation = limits.DeviationMin;
    result.MaxDeviation = limits.DeviationMax;
    return result;
}

// One bridge for the model: its rows from memory, the elements' classes and the norms from the tables; what the
// model would store is dropped, as a batch stores only its results.
class TPlainWearData : public IWearData
{
public:
    explicit TPlainWearData(const TPlainWearTables &tables)
        : m_tables(tables)
        , m_limits(PlainWearLimits())
    {}

    // The bridge's rows become the current ones, with its tree rows (those "$DmgElem" knows) in key order.
    void SetBridge(qint32 bridge, int roadCategoryClass, int year, const std::vector<TDmgDataRow> &rows)
    {
        m_bridge = bridge;
        m_class = roadCategoryClass;
        m_year = year;
        m_rows = &rows;
        m_calcYear = -1;
        m_tree.resize(0);
        for (const TDmgDataRow &row : rows) {
            if (row.InputYear)
                m_calcYear = std::max(m_calcYear, *row.InputYear);
            const TPlainWearTables::TElement *element = m_tables.Element(row.Key.Element);
            if (!element)
                continue;
            TDmgTreeRow tree;
            tree.Element = row.Key.Element;
            tree.Owner = element->Owner;
            tree.BldSup = row.Key.BldSup;
            tree.SubElement = row.SubElement;
            tree.DmgClass = element->DmgClass;
            tree.Name = element->Name;
            m_tree.append(tree);
        }
    }
    const QList<TDmgTreeRow> &TreeRows() const { return m_tree; }

    qint32 CurrentBridge() const override { return m_bridge; }
    int RoadCategoryClass() const override { return m_class; }
    int CalcYear() const override { return m_calcYear; }
    int GetCurrentYear() const override { return m_year; }
    TWearLimits WearLimits() const override { return m_limits; }
    std::optional<TDmgDataRow> LocateDmgData(const TDmgKey &key) override
    {
        if (key.Bridge != m_bridge || !m_rows)
            return std::nullopt;
        const auto at = std::lower_bound(m_rows->cbegin(), m_rows->cend(), std::pair{key.BldSup, key.Element},
                                         [](const TDmgDataRow &row, const std::pair<qint16, qint16> &k) {
                                             return std::pair{row.Key.BldSup, row.Key.Element} < k;
                                         });
        if (at == m_rows->cend() || at->Key.BldSup != key.BldSup || at->Key.Element != key.Element)
            return std::nullopt;
        return *at;
    }
    int DmgClassOf(qint16 element) override
    {
        const TPlainWearTables::TElement *known = m_tables.Element(element);
        return known ? known->DmgClass : 0;
    }
    TDmgNormLookup FindDmgNorm(qint16 elem, int roadCategoryClass) override
    {
        return m_tables.Norm(elem, roadCategoryClass);
    }
    void WriteDmgValues(const TDmgKey &, const QList<TDmgValueChange> &, bool) override {}
    void SetStateDamage(double) override {}
    void WriteBridgeExtraValue(qint16, int, double) override {}

private:
    const TPlainWearTables &m_tables;
    TWearLimits m_limits;
    qint32 m_bridge = 0;
    int m_class = -1;
    int m_year = 0;
    int m_calcYear = -1;
    const std::vector<TDmgDataRow> *m_rows = nullptr;
    QList<TDmgTreeRow> m_tree;
};

// The road category class of a Cm_WayCategory as the wear page takes it.
int PlainRoadClass(const std::optional<int> &category)
{
    return RoadCategoryClassOf(category ? QVariant(*category) : QVariant());
}

void BindOpt(sqlite3_stmt *statement, int index, const std::optional<double> &value)
{
    if (value)
        sqlite3_bind_double(statement, index, *value);
    else
        sqlite3_bind_null(statement, index);
}

void BindOpt(sqlite3_stmt *statement, int index, const std::optional<qint64> &value)
{
    if (value)
        sqlite3_bind_int64(statement, index, *value);
    else
        sqlite3_bind_null(statement, index);
}

// A result the model gives as a variant, kept as a plain number of its kind and bound as it.
struct TPlainNumber
{
    enum TKind
    {
        Null,
        Integer,
        Real
    };
    TKind Kind = Null;
    qint64 Int = 0;
    double Value = 0.0;

    static TPlainNumber Of(const QVariant &value)
    {
        if (value.isNull())
            return {};
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            return {Real, 0, value.toDouble()};
        return {Integer, value.toLongLong(), 0.0};
    }
    std::optional<double> Number() const
    {
        return Kind == Null ? std::nullopt : std::optional<double>(Kind == Real ? Value : double(Int));
    }
    void Bind(sqlite3_stmt *statement, int index) const
    {
        if (Kind == Real)
            sqlite3_bind_double(statement, index, Value);
        else if (Kind == Integer)
            sqlite3_bind_int64(statement, index, Int);
        else
            sqlite3_bind_null(statement, index);
    }
};

// A digest of a statement's rows, each column by its stored kind and value: what the program and a plain loop
// stored compare by it.
[[maybe_unused]] QByteArray RowsDigest(sqlite3 *db, const char *sql, int parameter = 0)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    sqlite3_stmt *select = Prepare(db, sql);
    if (parameter)
        sqlite3_bind_int(select, 1, parameter);
    int rows = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(select); ++c) {
            const int kind = sqlite3_column_type(select, c);
            hash.addData(QByteArrayView(reinterpret_cast<const char *>(&kind), sizeof kind));
            if (kind == SQLITE_INTEGER) {
                const qint64 v = sqlite3_column_int64(select, c);
                hash.addData(QByteArrayView(reinterpret_cast<const char *>(&v), sizeof v));
            } else if (kind == SQLITE_FLOAT) {
                const double v = sqlite3_column_double(select, c);
                hash.addData(QByteArrayView(reinterpret_cast<const char *>(&v), sizeof v));
            } else if (kind != SQLITE_NULL) {
                hash.addData(QByteArrayView(reinterpret_cast<const char *>(sqlite3_column_text(select, c)),
                                            sqlite3_column_bytes(select, c)));
            }
        }
    }
    sqlite3_finalize(select);
    return QByteArray::number(rows) + ' ' + hash.result().toHex().left(16);
}

// The floors' reading, kept as it was measured.

[[maybe_unused]] QVariant ColumnValue(sqlite3_stmt *statement, int column)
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

[[maybe_unused]] QHash<qint16, QList<TDmgNormRow>> ReadNorms(sqlite3 *db)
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
