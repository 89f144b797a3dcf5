#include "documents/reports/report_lookups.h"

namespace {

struct TLookupRow
{
    int Code;
    bool System;
    const char *Table;
    const char *Key;
    const char *Result;
};

// clang-format off
constexpr TLookupRow Lookups[] = {
    {101, false, "Way",       "Way_No", "Way_Name"},
    {102, false, "BrdList",   "Lst_No", "Lst_Name"},
    {103, false, "Region",    "Reg_No", "Reg_Name"},
    {104, false, "Owner",     "Own_No", "Own_Name"},
    {201, true,  "States",    "ST_Code", "ST_Name"},
    {301, true,  "YesOrNo",   "YN_No",  "YN_Name"},
    {302, true,  "IsOrNot",   "IN_No",  "IN_Name"},
    {303, true,  "Powers",    "Pwr_No", "Pwr_Name"},
    {304, true,  "BrdMater",  "BM_No",  "BM_Name"},
    {305, true,  "Material",  "Mt_No",  "Mt_Name"},
    {306, true,  "CoverMat",  "CM_No",  "CM_Name"},
    {307, true,  "UnionMtd",  "UM_No",  "UM_Name"},
    {308, true,  "Stream",    "DS_No",  "DS_Name"},
    {309, false, "PassLoad",  "Pld_No", "Pld_Name"},
    {310, true,  "PrtState",  "PS_No",  "PS_Name"},
    {311, true,  "$DmgElem",  "ID",     "Name"},
    {312, true,  "$DmgInp",   "DI_No",  "DI_Name"},
};
// clang-format on

} // namespace

TReportLookupInfo ReportLookupInfo(int code, const QString &workingAlias, const QString &systemAlias)
{
    for (const TLookupRow &row : Lookups) {
        if (row.Code == code)
            return {row.System ? systemAlias : workingAlias, QString::fromLatin1(row.Table),
                    QString::fromLatin1(row.Key), QString::fromLatin1(row.Result)};
    }
    return {};
}
