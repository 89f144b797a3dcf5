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

TPassageResult CalcBridgePassage(int bridge, TBridgePassageForm &form)
{
    TPassageResult result;
    TCalcLog log;
    if (form.CalcWithLog) {
        log.Open();
        log.Title = form.BridgeHeading;
    }

    // Only the bridge's rows are read: a whole table per bridge would make a batch over a large database slow.
    TQuery buildAdd;
    buildAdd.SetDatabaseName(WorkingDatabase);
    buildAdd.SetSQL({QStringLiteral("SELECT * FROM BuildAdd WHERE Add_BldNo IN "
                                    "(SELECT Bld_No FROM Building WHERE Bld_Bridge = :Bridge)")});
    buildAdd.ParamByName(QStringLiteral("Bridge"))->SetAsInteger(bridge);
    buildAdd.Open();
    TQuery spans;
    spans.SetDatabaseName(WorkingDatabase);
    spans.SetSQL({QStringLiteral("SELECT Bld_No FROM Building WHERE Bld_Bridge = :Bridge ORDER BY Bld_No")});
    spans.ParamByName(QStringLiteral("Bridge"))->SetAsInteger(bridge);
    spans.Open();

    std::unique_ptr<TTable> ownBuilding;
    TDataSet *building = form.Building;
    if (!building) {
        ownBuilding = std::make_unique<TTable>();
        ownBuilding->SetDatabaseName(WorkingDatabase);
        ownBuilding->SetTableName(QStringLiteral("Building"));
        ownBuilding->SetIndexFieldNames(QStringLiteral("Bld_Bridge;Bld_No"));
        ownBuilding->SetRange({bridge}, {bridge});
        ownBuilding->Open();
        building = ownBuilding.get();
    }

    if (spans.IsEmpty()) {
        // Nothing was calculated: not a bridge that may be passed.
        result.State = PassageNoData;
        return result;
    }
    for (spans.First(); !spans.Eof(); spans.Next()) {
        const QVariant number = spans.FieldByName(QStringLiteral("Bld_No"))->Value();
        if (!building->Locate(QStringLiteral("Bld_No"), number)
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
    TStateFactors factors;
    TQuery state;
    state.SetDatabaseName(WorkingDatabase);
    state.SetSQL({QStringLiteral("SELECT St_Kg, St_Ks, St_Kp FROM State WHERE St_Bridge = :Bridge")});
    state.ParamByName(QStringLiteral("Bridge"))->SetAsInteger(bridge);
    state.Open();
    if (state.IsEmpty())
        return factors;
    const auto read = [&state](const char *name) {
        const TField *field = state.FieldByName(QString::fromLatin1(name));
        return field->IsNull() ? 1.0 : field->AsFloat();
    };
    factors.Kg = read("St_Kg");
    factors.Ks = read("St_Ks");
    factors.Kp = read("St_Kp");
    return factors;
}
