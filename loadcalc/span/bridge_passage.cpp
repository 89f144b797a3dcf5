/*
 * Runs the load-passage check over the span structures of one bridge and folds their results into
 * one. CalcBridgePassage gets the spans' records from a TBridgePassageReads, the caller's or one
 * made for the call, and gives each span to CalcSpanPassage. The records come through
 * TBridgeRowReader, which prepares its statement on first use and keeps it from bridge to bridge.
 * The record vectors belong to the TBridgePassageReads, so the pointers in TSpanRecords hold only
 * until its next ReadSpanRecords.
 */
#include "bridge_passage.h"

#include "calc_log.h"
#include "grillage.h"

#include "loadcalc/loads/loads.h"
#include "platform/db/dataset.h"
#include "platform/db/sql_cursor.h"
#include "platform/text/format.h"

#include <QScopeGuard>

#include <memory>

#include <sqlite3.h>

namespace {

const QString WorkingDatabase = QStringLiteral("Velmarod");

TRecordValues CurrentValues(const TDataSet &dataSet)
{
    TRecordValues values;
    for (const TField *field : dataSet.Fields())
        values.insert(field->FieldName(), field->Value());
    return values;
}

// The kind a dataset gives a column without a declared type: that of its value in the first row.
TFieldType KindOfValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return ftInteger;
    case QMetaType::Double:
        return ftFloat;
    case QMetaType::QByteArray:
        return ftBlob;
    // Any other type, an invalid value included, is treated as text.
    default:
        return ftString;
    }
}

// The record's value as TField::AsFloat reads it.
double AsFloat(const TRecordValues &record, const QString &name)
{
    const QVariant value = record.value(name);
    if (value.isNull())
        return 0;
    if (value.typeId() == QMetaType::QString)
        return StrToFloat(value.toString());
    return value.toDouble();
}

} // namespace

TBridgeRowReader::TBridgeRowReader(QString sql)
    : m_sql(std::move(sql))
{}

TBridgeRowReader::~TBridgeRowReader() = default;

void TBridgeRowReader::Prepare(TDatabase *database)
{
    m_cursor.reset();
    m_fields.clear();
    m_declared.clear();
    auto cursor = std::make_unique<TSqlCursor>(database, m_sql);
    for (int c = 0; c < cursor->ColumnCount(); ++c) {
        // SQLite gives no declared type for an expression column; such a column starts as a string
        // field, and Read settles its kind from the first row.
        const char *decl = sqlite3_column_decltype(cursor->Stmt, c);
        int size = 0;
        const TFieldType type = decl ? FieldTypeOfDeclType(QString::fromUtf8(decl), &size) : ftString;
        m_fields.push_back(std::make_unique<TField>(cursor->ColumnName(c), type == ftUnknown ? ftString : type, size));
        m_declared.push_back(decl != nullptr);
    }
    // Handed over last: if the preparation throws, m_cursor stays empty and the next Read prepares
    // again.
    m_cursor = std::move(cursor);
}

std::size_t TBridgeRowReader::Read(int bridge, std::vector<TRecordValues> &rows)
{
    TDatabase *database = OpenDatabaseByAlias(WorkingDatabase);
    // A statement belongs to the connection it was prepared on, so another database object or a
    // closed handle calls for a new one.
    if (!m_cursor || m_cursor->Database != database || !database->Handle()) {
        Prepare(database);
        // Records of other columns would keep names the statement no longer has.
        rows.clear();
    }
    // SQLite refuses to bind to a statement that was stepped and not reset.
    m_cursor->Reset();
    m_cursor->Bind(1, bridge);
    // A finished statement must not keep the read transaction open.
    const auto reset = qScopeGuard([this] { m_cursor->Reset(); });
    std::size_t count = 0;
    const int columns = int(m_fields.size());
    while (m_cursor->Step()) {
        // Settled anew in every read that finds rows, because a column without a declared type may
        // hold another kind of value for the next bridge.
        if (count == 0) {
            for (int c = 0; c < columns; ++c)
                if (!m_declared[std::size_t(c)])
                    m_fields[std::size_t(c)] = std::make_unique<TField>(m_fields[std::size_t(c)]->FieldName(),
                                                                        KindOfValue(m_cursor->Value(c)));
        }
        // If 5 records are left from an earlier bridge and this one has 3 rows, the first 3 are
        // filled again and 3 is returned. Callers must go by that count, not by rows.size().
        if (rows.size() <= count)
            rows.emplace_back();
        TRecordValues &row = rows[count++];
        for (int c = 0; c < columns; ++c) {
            const TField &field = *m_fields[std::size_t(c)];
            row.insert(field.FieldName(), field.FromStored(m_cursor->Value(c)));
        }
    }
    return count;
}

TBridgePassageReads::TBridgePassageReads()
    : m_building(std::make_unique<TQuery>())
    , m_buildAdd(std::make_unique<TQuery>())
    , m_buildingRows(QStringLiteral("SELECT * FROM Building WHERE Bld_Bridge = ? ORDER BY Bld_No"))
    , m_buildAddRows(QStringLiteral("SELECT * FROM BuildAdd WHERE Add_BldNo IN "
                                    "(SELECT Bld_No FROM Building WHERE Bld_Bridge = ?)"))
    , m_stateRows(QStringLiteral("SELECT St_Kg, St_Ks, St_Kp FROM State WHERE St_Bridge = ?"))
{
    // Only the bridge's rows are read: a whole table per bridge would make a batch over a large database slow.
    m_building->SetDatabaseName(WorkingDatabase);
    m_building->SetSQL({QStringLiteral("SELECT * FROM Building WHERE Bld_Bridge = :Bridge ORDER BY Bld_No")});
    m_buildAdd->SetDatabaseName(WorkingDatabase);
    m_buildAdd->SetSQL({QStringLiteral("SELECT * FROM BuildAdd WHERE Add_BldNo IN "
                                       "(SELECT Bld_No FROM Building WHERE Bld_Bridge = :Bridge)")});
}

TBridgePassageReads::~TBridgePassageReads() = default;

namespace {

// The query read again for the bridge on its prepared statement.
void ReadFor(TQuery &query, int bridge)
{
    // Closed first, so that Open runs the query with the new bridge number.
    query.Close();
    query.ParamByName(QStringLiteral("Bridge"))->SetAsInteger(bridge);
    query.Open();
}

// The row whose Add_BldNo is the span's number, as Locate finds it.
const TRecordValues *FindBuildAdd(const std::vector<TRecordValues> &rows, std::size_t count, const QVariant &number)
{
    static const QString key = QStringLiteral("Add_BldNo");
    if (number.isNull())
        return nullptr;
    // Records from count on may belong to an earlier bridge and must not be searched.
    for (std::size_t i = 0; i < count; ++i) {
        const QVariant have = rows[i].value(key);
        if (!have.isNull() && have.toLongLong() == number.toLongLong())
            return &rows[i];
    }
    return nullptr;
}

} // namespace

std::vector<TSpanRecords> TBridgePassageReads::ReadSpanRecords(int bridge)
{
    static const QString number = QStringLiteral("Bld_No");
    const std::size_t buildAdds = m_buildAddRows.Read(bridge, m_buildAddRecords);
    const std::size_t spans = m_buildingRows.Read(bridge, m_buildingRecords);
    // Both reads are finished before addresses are taken: a vector that grows during a read would
    // move its records.
    std::vector<TSpanRecords> result(spans);
    for (std::size_t i = 0; i < spans; ++i) {
        result[i].Building = &m_buildingRecords[i];
        result[i].BuildAdd = FindBuildAdd(m_buildAddRecords, buildAdds, m_buildingRecords[i].value(number));
    }
    return result;
}

void TBridgePassageReads::ReadSpans(int bridge)
{
    ReadFor(*m_buildAdd, bridge);
    ReadFor(*m_building, bridge);
}

TStateFactors TBridgePassageReads::ReadStateFactors(int bridge)
{
    TStateFactors factors;
    // A bridge without a State row keeps the initial factors. The return value is tested, since
    // m_stateRecords may still hold another bridge's record.
    if (m_stateRows.Read(bridge, m_stateRecords) == 0)
        return factors;
    const TRecordValues &record = m_stateRecords.front();
    const auto read = [&record](const QString &name) {
        // AsFloat alone would turn an empty field into 0, so null is caught first and gives 1.0.
        return record.value(name).isNull() ? 1.0 : AsFloat(record, name);
    };
    factors.Kg = read(QStringLiteral("St_Kg"));
    factors.Ks = read(QStringLiteral("St_Ks"));
    factors.Kp = read(QStringLiteral("St_Kp"));
    return factors;
}

// The two factors are maximised separately and may come from different spans: spans with risky and
// axis factors 0.8, 0.5 and 0.6, 0.9 give the bridge 0.8 and 0.9.
TPassageResult CalcBridgePassage(int bridge, TBridgePassageForm &form)
{
    TPassageResult result;
    TCalcLog log;
    if (form.CalcWithLog) {
        log.Open();
        log.Title = form.BridgeHeading;
    }

    // Declared outside the branch, because the records that spans points to live in this object
    // until the function returns.
    std::unique_ptr<TBridgePassageReads> ownReads;
    TBridgePassageReads *reads = form.Reads;
    if (!reads) {
        ownReads = std::make_unique<TBridgePassageReads>();
        reads = ownReads.get();
    }
    const std::vector<TSpanRecords> spans = reads->ReadSpanRecords(bridge);
    TDataSet *building = form.Building;

    if (spans.empty()) {
        // Nothing was calculated: not a bridge that may be passed.
        result.State = PassageNoData;
        return result;
    }
    static const QString numberName = QStringLiteral("Bld_No");
    static const QString spanName = QStringLiteral("Bld_NumsBuildings");
    TRecordValues formValues;
    for (const TSpanRecords &records : spans) {
        // Locate also makes the span's row current in the form's dataset, which CurrentValues
        // relies on below. A span missing there, or one without additional data, ends the check.
        if ((building && !building->Locate(numberName, records.Building->value(numberName))) || !records.BuildAdd) {
            result.State = PassageNoData;
            return result;
        }
        if (building)
            formValues = CurrentValues(*building);
        const TRecordValues &values = building ? formValues : *records.Building;
        // The span's number as its text field reads it.
        const auto spanNumber = [&values] {
            return values.value(spanName).toString();
        };
        TPassageResult span;
        {
            // The span is only read: an edit lock would make another copy's short hold of the table fail it.
            if (log.IsOpen())
                log.Title += QStringLiteral("\r\n\t\tПРОЛЕТНОЕ СТРОЕНИЕ ") + spanNumber();
            // Only the singular case is rethrown with the span's number in front; other exceptions
            // pass through unchanged.
            try {
                span = CalcSpanPassage(*form.Vehicle, values, *records.BuildAdd, form.StateFactors, log);
            } catch (const ESingularGrillage &e) {
                throw ESingularGrillage(QStringLiteral("Пролетное строение %1. %2").arg(spanNumber(), e.Message()));
            }
            // The bridge heading set before the loop thus appears ahead of the first span only.
            log.Title.clear();
        }
        // The factors gathered from earlier spans are dropped, so that a partial maximum is not
        // taken for the bridge's.
        if (span.State == PassageNotPerformed)
            return TPassageResult{PassageNotPerformed, 0.0, 0.0};
        result.RiskyFactor = std::max(result.RiskyFactor, span.RiskyFactor);
        result.AxisFactor = std::max(result.AxisFactor, span.AxisFactor);
        // The loop goes on after such a span, and a later calculated span does not clear the
        // state. If several spans set it, the last one counts.
        if (span.State == PassageTooNarrow || span.State == PassageNoData)
            result.State = span.State;
    }
    return result;
}

TStateFactors ReadStateFactors(int bridge)
{
    return TBridgePassageReads().ReadStateFactors(bridge);
}
