/*
 * Keeps one constant table with a row for each type code, saying how its value is prepared,
 * stored, edited and shown and which list it is chosen from. Constexpr checks run over the table
 * during compilation, so a row that contradicts itself or repeats a code stops the build. The
 * lookup functions hand out a pointer or a span into the table itself, which lasts as long as the
 * program and is not the caller's to free.
 */
#include "documents/reports/report_param_kinds.h"

#include <algorithm>
#include <iterator>

namespace {

using V = TReportValueColumn;
using K = TReportKeyKind;
using T = TReportEditTool;
using D = TReportValueDisplay;

// The rows with this value have no key kind, so the compile-time check also requires HasList() to
// be false for it.
constexpr TReportKindList NoList{};

// The false goes into System and makes ReportLookupInfo answer with the working alias. The names
// are read there as Latin-1, so they must stay within that character set.
constexpr TReportKindList Working(const char *table, const char *key, const char *result)
{
    return {false, table, key, result};
}

constexpr TReportKindList System(const char *table, const char *key, const char *result)
{
    // The true selects the system alias, so a table moved between the databases needs only the
    // other helper in its row.
    return {true, table, key, result};
}

// A date-time value is edited with the date dialog but shown as the field shows it, time included.
// clang-format off
constexpr TReportParamKind Kinds[] = {
    {1,   1,  V::Char,     K::None,    NoList,                                     T::Field,     D::Text},
    {2,   2,  V::Integer,  K::None,    NoList,                                     T::Field,     D::Text},
    {3,   3,  V::Integer,  K::None,    NoList,                                     T::Field,     D::Text},
    {6,   6,  V::Float,    K::None,    NoList,                                     T::Field,     D::Text},
    {9,   9,  V::DateTime, K::None,    NoList,                                     T::Date,      D::Date},
    {11,  11, V::DateTime, K::None,    NoList,                                     T::Date,      D::Text},
    {16,  16, V::Char,     K::None,    NoList,                                     T::Field,     D::Text},
    {100, 6,  V::Float,    K::None,    NoList,                                     T::Kilometre, D::Kilometre},
    {101, 3,  V::Integer,  K::Integer, Working("Way",      "Way_No",  "Way_Name"), T::List,      D::List},
    {102, 3,  V::Integer,  K::Integer, Working("BrdList",  "Lst_No",  "Lst_Name"), T::List,      D::List},
    {103, 3,  V::Integer,  K::Integer, Working("Region",   "Reg_No",  "Reg_Name"), T::List,      D::List},
    {104, 3,  V::Integer,  K::Integer, Working("Owner",    "Own_No",  "Own_Name"), T::List,      D::List},
    {201, 1,  V::Char,     K::Char,    System("States",    "ST_Code", "ST_Name"),  T::List,      D::List},
    {301, 2,  V::Integer,  K::Integer, System("YesOrNo",   "YN_No",   "YN_Name"),  T::List,      D::List},
    {302, 2,  V::Integer,  K::Integer, System("IsOrNot",   "IN_No",   "IN_Name"),  T::List,      D::List},
    {303, 2,  V::Integer,  K::Integer, System("Powers",    "Pwr_No",  "Pwr_Name"), T::List,      D::List},
    {304, 2,  V::Integer,  K::Integer, System("BrdMater",  "BM_No",   "BM_Name"),  T::List,      D::List},
    {305, 2,  V::Integer,  K::Integer, System("Material",  "Mt_No",   "Mt_Name"),  T::List,      D::List},
    {306, 2,  V::Integer,  K::Integer, System("CoverMat",  "CM_No",   "CM_Name"),  T::List,      D::List},
    {307, 2,  V::Integer,  K::Integer, System("UnionMtd",  "UM_No",   "UM_Name"),  T::List,      D::List},
    {308, 2,  V::Integer,  K::Integer, System("Stream",    "DS_No",   "DS_Name"),  T::List,      D::List},
    {309, 2,  V::Integer,  K::Integer, Working("PassLoad", "Pld_No",  "Pld_Name"), T::List,      D::List},
    {310, 2,  V::Integer,  K::Integer, System("PrtState",  "PS_No",   "PS_Name"),  T::List,      D::List},
    {311, 2,  V::Integer,  K::Integer, System("$DmgElem",  "ID",      "Name"),     T::List,      D::List},
    {312, 2,  V::Integer,  K::Integer, System("$DmgInp",   "DI_No",   "DI_Name"),  T::List,      D::List},
};
// clang-format on

// A list value is stored as its key, so the key kind, the value column, the tool and the display go together.
constexpr bool Consistent(const TReportParamKind &kind)
{
    // Every kind needs a column to keep its value in, whether or not it has a list.
    if (kind.Value == V::None)
        return false;
    // Ties the key kind, the tool and the display to the presence of a list, in both directions. A
    // row with a list but D::Text fails, and so does a row without one that uses T::List.
    if (kind.HasList() != (kind.Key != K::None) || kind.HasList() != (kind.Tool == T::List)
        || kind.HasList() != (kind.Display == D::List))
        return false;
    // The key is what gets stored, so a character key needs the character column.
    if (kind.Key == K::Char && kind.Value != V::Char)
        return false;
    // Reads as "an integer key implies an integer value". Rows with another key kind pass here,
    // such as code 100 with its float value and no key.
    return kind.Key != K::Integer || kind.Value == V::Integer;
}

constexpr bool TableConsistent()
{
    for (std::size_t i = 0; i < std::size(Kinds); ++i) {
        if (!Consistent(Kinds[i]))
            return false;
        // Comparing each row with the earlier ones meets every pair once. A repeated code must not
        // pass, because the search below stops at the first match and the later row would never be
        // found.
        for (std::size_t j = 0; j < i; ++j) {
            if (Kinds[j].Code == Kinds[i].Code)
                return false;
        }
    }
    return true;
}

static_assert(TableConsistent(), "a kind of report parameter is written twice or does not hang together");

} // namespace

// Scans the rows in order and returns null for a code without a row, so callers test the result
// before using it, as ReportParamDataType does when it falls back to ranges.
const TReportParamKind *FindReportParamKind(int code)
{
    const auto found = std::find_if(std::begin(Kinds), std::end(Kinds),
                                    [code](const TReportParamKind &kind) { return kind.Code == code; });
    // The iterators of a plain array are pointers, so the match is returned as it is; the end
    // pointer refers to no row and is turned into null.
    return found == std::end(Kinds) ? nullptr : found;
}

// The span gives the rows in the order written above, so rearranging the table changes the order a
// caller sees when it goes through the kinds.
std::span<const TReportParamKind> ReportParamKinds()
{
    return Kinds;
}
