#pragma once

// The kinds of report parameter, by the type code a parameter row and its stored value carry: the data type its
// SQL parameter is bound with, the ParValue column that keeps its value, the list its value is a key of, how the
// value dialog edits it and how the value grid shows it. Every code "$ParType" offers has a row here; a code
// without one has no value column, so its value cannot be given and shows as "*** BAD PARAM TYPE ***".

#include <span>

enum class TReportValueColumn
{
    None,
    Char,     // PV_CharValue
    Integer,  // PV_IntegerValue
    Float,    // PV_FloatValue
    DateTime, // PV_DateTimeValue
};

// How the value dialog holds the key of a list value: PV_LookInt or PV_LookChar.
enum class TReportKeyKind
{
    None,
    Integer,
    Char,
};

enum class TReportEditTool
{
    Field,     // the value field of the data type
    Kilometre, // the kilometre field
    Date,      // the date dialog of the line ("...")
    List,      // the choice from the list ("[...]")
};

enum class TReportValueDisplay
{
    Text,      // the value field's own text
    Kilometre, // the kilometre notation of the float
    Date,      // the date alone
    List,      // the list's text for the stored key
};

// The table a list value is chosen from; Table is null for a kind without a list.
struct TReportKindList
{
    bool System = false; // the system database, else the working one
    const char *Table = nullptr;
    const char *KeyField = nullptr;
    const char *ResultField = nullptr;
};

struct TReportParamKind
{
    int Code = 0;
    int DataType =
        0; // an engine data type: 1 string, 2 small integer, 3 integer, 6 float, 9 date, 11 date-time, 16 memo
    TReportValueColumn Value = TReportValueColumn::None;
    TReportKeyKind Key = TReportKeyKind::None;
    TReportKindList List;
    TReportEditTool Tool = TReportEditTool::Field;
    TReportValueDisplay Display = TReportValueDisplay::Text;

    constexpr bool HasList() const { return List.Table != nullptr; }
};

// The row of the code, or null for a code without one.
const TReportParamKind *FindReportParamKind(int code);
std::span<const TReportParamKind> ReportParamKinds();
