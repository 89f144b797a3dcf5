#include "bridge_passage.h"

#include "calc_log.h"
#include "grillage.h"

#include "loadcalc/loads/loads.h"
#include "platform/db/dataset.h"

#include <memory>

namespace {

const QString WorkingDatabase = QStringLiteral("Velmarod");

TRecordValues CurrentValues(const TDataSet &dataSet)
{
    TRecordValues values;
    for (const TField *field : dataSet.Fields())
        values.insert(field->FieldName(), field->Value());
    return values;
}

} // namespace

TBridgePassageReads::TBridgePassageReads()
    : m_building(std::make_unique<TQuery>())
    , m_buildAdd(std::make_unique<TQuery>())
    , m_state(std::make_unique<TQuery>())
{
    // Only the bridge's rows are read: a whole table per bridge would make a batch over a large database slow.
    m_building->SetDatabaseName(WorkingDatabase);
    m_building->SetSQL({QStringLiteral("SELECT * FROM Building WHERE Bld_Bridge = :Bridge ORDER BY Bld_No")});
    m_buildAdd->SetDatabaseName(WorkingDatabase);
    m_buildAdd->SetSQL({QStringLiteral("SELECT * FROM BuildAdd WHERE Add_BldNo IN "
                                       "(SELECT Bld_No FROM Building WHERE Bld_Bridge = :Bridge)")});
    m_state->SetDatabaseName(WorkingDatabase);
    m_state->SetSQL({QStringLiteral("SELECT St_Kg, St_Ks, St_Kp FROM State WHERE St_Bridge = :Bridge")});
}

TBridgePassageReads::~TBridgePassageReads() = default;

namespace {

// The query read again for the bridge on its prepared statement.
void ReadFor(TQuery &query, int bridge)
{
    query.Close();
    query.ParamByName(QStringLiteral("Bridge"))->SetAsInteger(bridge);
    query.Open();
}

} // namespace

void TBridgePassageReads::ReadSpans(int bridge)
{
    ReadFor(*m_buildAdd, bridge);
    ReadFor(*m_building, bridge);
}

TStateFactors TBridgePassageReads::ReadStateFactors(int bridge)
{
    TStateFactors factors;
    ReadFor(*m_state, bridge);
    if (m_state->IsEmpty())
        return factors;
    const auto read = [this](const char *name) {
        const TField *field = m_state->FieldByName(QString::fromLatin1(name));
        return field->IsNull() ? 1.0 : field->AsFloat();
    };
    factors.Kg = read("St_Kg");
    factors.Ks = read("St_Ks");
    factors.Kp = read("St_Kp");
    return factors;
}

TPassageResult CalcBridgePassage(int bridge, TBridgePassageForm &form)
{
    TPassageResult result;
    TCalcLog log;
    if (form.CalcWithLog) {
        log.Open();
        log.Title = form.BridgeHeading;
    }

    std::unique_ptr<TBridgePassageReads> ownReads;
    TBridgePassageReads *reads = form.Reads;
    if (!reads) {
        ownReads = std::make_unique<TBridgePassageReads>();
        reads = ownReads.get();
    }
    reads->ReadSpans(bridge);
    TQuery &spans = reads->Building();
    TQuery &buildAdd = reads->BuildAdd();
    TDataSet *building = form.Building ? form.Building : &spans;

    if (spans.IsEmpty()) {
        // Nothing was calculated: not a bridge that may be passed.
        result.State = PassageNoData;
        return result;
    }
    for (spans.First(); !spans.Eof(); spans.Next()) {
        const QVariant number = spans.FieldByName(QStringLiteral("Bld_No"))->Value();
        if ((building != &spans && !building->Locate(QStringLiteral("Bld_No"), number))
            || !buildAdd.Locate(QStringLiteral("Add_BldNo"), number)) {
            result.State = PassageNoData;
            return result;
        }
        TPassageResult span;
        {
            // The span is only read: an edit lock would make another copy's short hold of the table fail it.
            if (log.IsOpen())
                log.Title += QStringLiteral("\r\n\t\tПРОЛЕТНОЕ СТРОЕНИЕ ")
                             + building->FieldByName(QStringLiteral("Bld_NumsBuildings"))->AsString();
            try {
                span = CalcSpanPassage(*form.Vehicle, CurrentValues(*building), CurrentValues(buildAdd),
                                       form.StateFactors, log);
            } catch (const ESingularGrillage &e) {
                throw ESingularGrillage(
                    QStringLiteral("Пролетное строение %1. %2")
                        .arg(building->FieldByName(QStringLiteral("Bld_NumsBuildings"))->AsString(), e.Message()));
            }
            log.Title.clear();
        }
        if (span.State == PassageNotPerformed)
            return TPassageResult{PassageNotPerformed, 0.0, 0.0};
        result.RiskyFactor = std::max(result.RiskyFactor, span.RiskyFactor);
        result.AxisFactor = std::max(result.AxisFactor, span.AxisFactor);
        if (span.State == PassageTooNarrow || span.State == PassageNoData)
            result.State = span.State;
    }
    return result;
}

TStateFactors ReadStateFactors(int bridge)
{
    return TBridgePassageReads().ReadStateFactors(bridge);
}
