#pragma once

// The user's vehicle as a Load record holds it, and the vehicle built from it. The models take the plain record,
// so they run without a database; ReadLoadRecord fills it from a dataset on the Load table.

#include "loadcalc/loads/load.h"

#include <QString>
#include <memory>

class TDataSet;
class TInpListBox;

struct TLoadRecord
{
    int Load_NumberAxes = 0;
    QString Load_DistanceOfAxes;
    QString Load_LoadOfAxes;
    QString Load_WheelsTrack;
    double Load_Width = 0;
    double Load_SafetyFactor = 0;
    double Load_DynamicFactor = 0;
};

// Where the record's number lists are edited, for the place of a parse error; no editor by default.
struct TLoadRecordLines
{
    TInpListBox *Editor = nullptr;
    int DistanceOfAxesLine = 0;
    int LoadOfAxesLine = 0;
    int WheelsTrackLine = 0;
};

// The current record of a dataset with the Load table's fields; empty fields read as 0 and "".
TLoadRecord ReadLoadRecord(const TDataSet &loadTable);

// The vehicle with its axles; a bad number list raises EBadFloatList through ParseFloatListField.
std::unique_ptr<TMovingLoad> CreateMovingLoad(const TLoadRecord &record, const TLoadRecordLines &lines = {});
