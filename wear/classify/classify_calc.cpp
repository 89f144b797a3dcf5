/*
 * Turns the readings entered for a defect into damage in percent, with functions that keep no
 * state and change nothing but the extent rows passed to them. SetExtentValue stores a row's
 * damage beside its value, and ExtentSum later adds those stored damages up to a cap. For
 * protection, the factor left by the marked damages goes into ProtectDamage, which combines it
 * with the height and power shortfalls and keeps the worse result.
 */
#include "wear/classify/classify_calc.h"

#include "framework/routines/utils.h"
#include "platform/text/format.h"

#include <algorithm>

// Blank text counts as 0, while text that is not an integer from 0 to 100 gives nullopt, so
// callers must tell the two apart.
std::optional<int> ParseParamText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    bool ok = false;
    const int value = trimmed.toInt(&ok);
    if (!ok || value < 0 || value > 100)
        return std::nullopt;
    return value;
}

QString ParamTextError(const QString &text)
{
    return QStringLiteral(
               "\"%1\" - неправильное значение параметра.\r\n\r\nПараметр должен быть целым числом от 0 до 100%.")
        .arg(text);
}

double CappedSum(const std::vector<double> &values, double cap)
{
    double sum = 0;
    for (const double value : values)
        if (value > 0)
            sum += value;
    return std::min(sum, cap);
}

double ShownDamage(double value)
{
    return value > 0 ? RoundToDecimals(2, value) : 0;
}

QString DamageFooterText(double value)
{
    return value > 0 ? Format(QStringLiteral("%3.2f"), {value}) : QString();
}

double ExtentRowDamage(const TExtentRow &row)
{
    if (row.Value <= 0)
        return 0;
    if (row.Table)
        return row.Table->GetDamage(row.Value);
    return row.FixedDamage;
}

void SetExtentValue(std::vector<TExtentRow> &rows, std::size_t index, int value, bool groupRule)
{
    if (index >= rows.size())
        return;
    TExtentRow &row = rows[index];
    row.Value = value;
    row.Damage = ExtentRowDamage(row);
    if (!groupRule || value <= 0)
        return;
    // With the group rule, groups exclude each other: a positive entry clears the rows of other
    // groups, while entering 0 clears nothing.
    for (TExtentRow &other : rows)
        if (other.Value != 0 && other.Group != row.Group) {
            other.Value = 0;
            other.Damage = 0;
        }
}

// Uses the stored Damage, so values must be set through SetExtentValue first; a range running past
// the end is cut short.
double ExtentSum(const std::vector<TExtentRow> &rows, std::size_t first, std::size_t count, double cap)
{
    std::vector<double> values;
    for (std::size_t i = first; i < rows.size() && i < first + count; ++i)
        if (rows[i].Value > 0)
            values.push_back(rows[i].Damage);
    return CappedSum(values, cap);
}

double AreaDegreeDamage(const TParam2Damage &table, int width, int length)
{
    if (width < 1 || length < 1)
        return 0;
    return std::min(100.0, length * table.GetDamage(width));
}

int AreaValueNo(const QString &num)
{
    QString digits = num.trimmed();
    digits.remove(u'.');
    return digits.toInt();
}

// Damages of 20 and 50 leave 0.8 * 0.5 = 0.4; an empty list leaves 1.
double ProtectFactorNc(const std::vector<double> &markedDamages)
{
    double product = 1;
    for (const double damage : markedDamages)
        product *= 1 - damage / 100;
    return RoundToDecimals(4, product);
}

double ProtectShortfall(double fact, double norm)
{
    // A norm of 0.001 or less means no shortfall and avoids dividing by zero. Otherwise 0.6
    // against 0.8 gives 25, and a fact above the norm ends as 0.
    double factor = norm <= 0.001 ? 0 : (1 - fact / norm) * 100;
    factor = std::min(factor, 100.0);
    if (factor < 0)
        factor = 0;
    return RoundToDecimals(2, factor);
}

TProtectResult ProtectDamage(const TProtectInputs &inputs, double factorNc)
{
    TProtectResult result;
    result.FactorNc = factorNc;
    result.HeightFactor = ProtectShortfall(inputs.HeightFact, inputs.HeightNorm);
    // With factorNc 0.4 and a shortfall of 25, 1 - 0.4 * 0.75 gives 70.
    result.HeightDamage = RoundToDecimals(2, (1 - factorNc * (1 - result.HeightFactor / 100)) * 100);
    result.PowerFactor = ProtectShortfall(inputs.PowerFact, inputs.PowerNorm);
    result.PowerDamage = RoundToDecimals(2, (1 - factorNc * (1 - result.PowerFactor / 100)) * 100);
    result.Damage = std::max(result.HeightDamage, result.PowerDamage);
    return result;
}

int RailingRelativeLength(int length)
{
    return std::min(length, 100);
}

TRailingResult RailingDamage(const TRailingRule &rule, double actual, int relativeLength)
{
    TRailingResult result;
    result.DefectIndex = RoundToDecimals(4, 1 - actual / rule.Norm);
    if (result.DefectIndex < 0)
        result.DefectIndex = 0;
    const double wear = std::min(100.0, rule.Risk * result.DefectIndex * RailingRelativeLength(relativeLength));
    result.Damage = RoundToDecimals(2, wear);
    return result;
}

// The factor 1000 brings the span to the sag's unit: 12 and 40 give 300.
std::optional<double> BeamLf(double spanLength, double sag)
{
    if (sag <= 0)
        return std::nullopt;
    return RoundToDecimals(1, spanLength * 1000 / sag);
}

// Undamaged beams count in the average: 10, 0 and 20 give 10.
double SpanSagDamage(const std::vector<double> &beamDamages)
{
    if (beamDamages.empty())
        return 0;
    double sum = 0;
    for (const double damage : beamDamages)
        sum += damage;
    return ShownDamage(sum / double(beamDamages.size()));
}
