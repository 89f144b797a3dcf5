#pragma once

// The computations of the classification dialogs, free of widgets and of the database, so that the tables of
// cases run without a window. The dialogs keep their values here and show what these routines give.

#include "wear/dmg/dmg_file.h"

#include <QString>

#include <optional>
#include <vector>

// The text typed into a parameter cell: empty gives 0 (the value cleared), an integer from 0 to 100 itself;
// anything else none.
std::optional<int> ParseParamText(const QString &text);
// The message that refuses the typed text.
QString ParamTextError(const QString &text);

// The sum of the values above 0, at most `cap`.
double CappedSum(const std::vector<double> &values, double cap);
// The wear as a footer shows it and the page stores it: 2 decimals.
double ShownDamage(double value);
// The footer text of a wear: "%3.2f" above 0, empty otherwise.
QString DamageFooterText(double value);

// One degree row of an extent dialog: the value entered for it and the wear it gives.
struct TExtentRow
{
    QString Num;
    QString Name;
    QString ParamName;
    const TParam2Damage *Table = nullptr;
    std::int32_t Group = 0;
    double FixedDamage = 0; // ExtentLight: the degree's wear from the file
    bool Check = false;     // the value is a yes/no mark (1 or 0)
    int Value = 0;
    double Damage = 0;
};

// The row's wear for its value: the table's for a degree with a table, the fixed wear of a marked degree.
double ExtentRowDamage(const TExtentRow &row);
// Sets the value of row `index` and its wear; under the group rule a marked row unmarks the marked rows of the
// other groups (whose wear becomes 0).
void SetExtentValue(std::vector<TExtentRow> &rows, std::size_t index, int value, bool groupRule = false);
// The sum of the wear of the rows first..first+count-1 whose value is above 0, at most cap.
double ExtentSum(const std::vector<TExtentRow> &rows, std::size_t first, std::size_t count, double cap);

// An area-measured degree of the footway dialog: 0 unless both sizes are at least 1, else length times the
// table's wear for the width, at most 100.
double AreaDegreeDamage(const TParam2Damage &table, int width, int length);
// The extra-value number of an area degree's sizes: its number without points (the width at k, the length at -k).
int AreaValueNo(const QString &num);

// The barrier dialog.
struct TProtectInputs
{
    double HeightFact = 0;
    double HeightNorm = 0;
    double PowerFact = 0;
    double PowerNorm = 0;
};

struct TProtectResult
{
    double FactorNc = 1;
    double HeightFactor = 0;
    double HeightDamage = 0;
    double PowerFactor = 0;
    double PowerDamage = 0;
    double Damage = 0;
};

// The product of (1 - wear/100) over the marked degrees, 4 decimals; 1 when none is marked.
double ProtectFactorNc(const std::vector<double> &markedDamages);
// The shortfall of the actual value against the norm in percent: 0 for a norm of at most 0.001, within 0..100,
// 2 decimals.
double ProtectShortfall(double fact, double norm);
TProtectResult ProtectDamage(const TProtectInputs &inputs, double factorNc);

// The railing dialogs: the norm, the risk factor and the extra-value numbers of the two inputs.
struct TRailingRule
{
    double Norm = 0;
    double Risk = 0;
    int ActualNo = 0;
    int LengthNo = 0;
};
constexpr TRailingRule RailingHeightRule{11000, 5, 11, 12};
constexpr TRailingRule RailingSolidityRule{1540, 3, 1, 2};

struct TRailingResult
{
    double DefectIndex = 0;
    double Damage = 0;
};

// A relative length above 100 counts as 100.
int RailingRelativeLength(int length);
TRailingResult RailingDamage(const TRailingRule &rule, double actual, int relativeLength);

// The span dialog: one beam's L/f (none for a sag of 0 or below) and the span's wear, the mean of the beams.
std::optional<double> BeamLf(double spanLength, double sag);
double SpanSagDamage(const std::vector<double> &beamDamages);
// The beam count stays within 0..100.
constexpr int MaxBeamCount = 100;
