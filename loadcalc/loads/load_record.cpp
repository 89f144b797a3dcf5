/*
 * Copies one Load record into plain values and turns such values into a vehicle. The field names
 * have to match the table's columns. Reading does not parse: the number lists stay text until
 * CreateMovingLoad, so a bad list shows up only there.
 */
#include "loadcalc/loads/load_record.h"

#include "platform/db/dataset.h"

TLoadRecord ReadLoadRecord(const TDataSet &loadTable)
{
    TLoadRecord record;
    record.Load_NumberAxes = loadTable.FieldByName(QStringLiteral("Load_NumberAxes"))->AsInteger();
    record.Load_DistanceOfAxes = loadTable.FieldByName(QStringLiteral("Load_DistanceOfAxes"))->AsString();
    record.Load_LoadOfAxes = loadTable.FieldByName(QStringLiteral("Load_LoadOfAxes"))->AsString();
    record.Load_WheelsTrack = loadTable.FieldByName(QStringLiteral("Load_WheelsTrack"))->AsString();
    record.Load_Width = loadTable.FieldByName(QStringLiteral("Load_Width"))->AsFloat();
    record.Load_SafetyFactor = loadTable.FieldByName(QStringLiteral("Load_SafetyFactor"))->AsFloat();
    record.Load_DynamicFactor = loadTable.FieldByName(QStringLiteral("Load_DynamicFactor"))->AsFloat();
    return record;
}

std::unique_ptr<TMovingLoad> CreateMovingLoad(const TLoadRecord &record, const TLoadRecordLines &lines)
{
    auto load = std::make_unique<TMovingLoad>(record.Load_SafetyFactor, record.Load_DynamicFactor);
    // Has to come before AddAxles, which places the wheels at Width / 2 plus and minus half the
    // track.
    load->Width = record.Load_Width;
    // Each list goes with its own editor line; with several bad lists, the first in this order is
    // the one reported.
    TFloatList loads = ParseFloatListField(lines.Editor, lines.LoadOfAxesLine, record.Load_LoadOfAxes);
    TFloatList distances = ParseFloatListField(lines.Editor, lines.DistanceOfAxesLine, record.Load_DistanceOfAxes);
    TFloatList tracks = ParseFloatListField(lines.Editor, lines.WheelsTrackLine, record.Load_WheelsTrack);
    load->AddAxles(record.Load_NumberAxes, std::move(loads), std::move(distances), std::move(tracks));
    return load;
}
