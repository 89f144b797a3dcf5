/*
 * Reads the speed-limit tables from a file's bytes and gives a limit either from wear, through a
 * table chosen by id, or from width, traffic and range, through a two-dimensional table chosen by
 * kind. Cells are resolved against the program-wide maximum speed at query time, so SetMaxSpeed
 * must be called for the road in question before each query. Positive results are then capped at
 * that maximum and rounded to the number of digits given in the file.
 */
#include "wear/numeric/safe_speed.h"

#include "wear/numeric/dat_reader.h"

#include <algorithm>

double GetRoadDesignSpeed(int category, int roadKind, int lanes) noexcept
{
    switch (category) {
    case 1:
        // The lane threshold depends on the kind: four lanes give 150 for kind 3 but 120 for the
        // others.
        if (roadKind == 3)
            return lanes >= 3 ? 150.0 : 120.0;
        return lanes >= 6 ? 150.0 : 120.0;
    case 2:
        return 120.0;
    case 3:
        return 100.0;
    case 4:
        return 80.0;
    default:
        return 60.0;
    }
}

TSafeSpeedFlatInterp::TSafeSpeedFlatInterp(TMatrix cells, double shortFactor, double longFactor)
    : m_cells(std::move(cells))
    , m_shortFactor(shortFactor)
    , m_longFactor(longFactor)
{}

double TSafeSpeedFlatInterp::GetValue(std::int32_t row, std::int32_t col) const
{
    const double value = m_cells.GetItem(row, col);
    // Headers stay raw because they are compared with the arguments: under a maximum of 120, the
    // rule would turn a traffic header of 3000 into 120 and break the search.
    if (row > 0 && col > 0)
        return ApplyMaxSpeedRule(value);
    return value;
}

double TSafeSpeedFlatInterp::GetSpeed(double rangeArg, double colArg, double rowArg) const
{
    // Width is tested first, so it decides the result when both arguments are below the table.
    // Both special values return before a range factor could change them.
    if (colArg < GetValue(0, 1))
        return WidthBelowTableValue;
    if (rowArg < GetValue(1, 0))
        return TrafficBelowTableValue;
    // BilinearValue gives 0 beyond the last row header, so heavier traffic is read at that header:
    // with a last header of 5000, 7000 counts as 5000. Width is not clamped and extrapolates.
    rowArg = std::min(rowArg, GetValue(GetRowCount() - 1, 0));
    const double value = BilinearValue(rowArg, colArg);
    // Ranges of exactly 50 and 150 take neither factor.
    if (rangeArg < 50.0)
        return value * m_shortFactor;
    if (rangeArg > 150.0)
        return value * m_longFactor;
    return value;
}

namespace {

// Rows lines of Cols reals: at least the corner and two width columns, one traffic row; headers strictly
// ascending, so that the bilinear value never divides by zero.
std::unique_ptr<TSafeSpeedFlatInterp> ReadFlatTable(TDatReader &reader)
{
    reader.Skip(2);
    // Remembered because the size checks run after the line has been consumed.
    const std::int32_t sizeLine = reader.LineNo();
    const std::vector<std::int32_t> size = reader.ReadInts(2);
    const std::int32_t rows = size[0];
    const std::int32_t cols = size[1];
    if (rows < 2)
        reader.Fail(QStringLiteral("в таблице должно быть не меньше 2 строк (%1)").arg(rows), sizeLine);
    if (cols < 3)
        reader.Fail(QStringLiteral("в таблице должно быть не меньше 3 столбцов (%1)").arg(cols), sizeLine);
    // Checked before reserve, so a spoiled row count cannot request a huge allocation.
    if (rows > reader.Remaining())
        reader.Fail(QStringLiteral("строк таблицы %1, но в файле осталось строк: %2").arg(rows).arg(reader.Remaining()),
                    sizeLine);
    // Each line must hold Cols numbers before the matrix is made, so its size is backed by the file.
    std::vector<std::vector<double>> lines;
    lines.reserve(std::size_t(rows));
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::int32_t line = reader.LineNo();
        lines.push_back(reader.ReadReals(cols));
        const std::vector<double> &cells = lines.back();
        if (r == 0) {
            // Column 0 is the corner and column 1 the first width, so the first pair to compare is
            // columns 1 and 2; the row headers likewise start comparing at row 2.
            for (std::int32_t c = 2; c < cols; ++c) {
                if (!(cells[std::size_t(c)] > cells[std::size_t(c - 1)]))
                    reader.Fail(QStringLiteral("ширины в заголовке должны возрастать"), line);
            }
        } else if (r > 1 && !(cells[0] > lines[std::size_t(r - 1)][0])) {
            reader.Fail(QStringLiteral("интенсивность движения в заголовках строк должна возрастать"), line);
        }
    }
    TMatrix matrix(rows, cols);
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < cols; ++c)
            matrix.SetItem(r, c, lines[std::size_t(r)][std::size_t(c)]);
    }
    // Read in separate statements because C++ does not fix the order in which function arguments
    // are evaluated, and the short factor comes first in the file.
    const double shortFactor = reader.ReadReal();
    const double longFactor = reader.ReadReal();
    return std::make_unique<TSafeSpeedFlatInterp>(std::move(matrix), shortFactor, longFactor);
}

} // namespace

TSafeSpeed::TSafeSpeed(const QByteArray &bytes)
{
    TDatReader reader(bytes);
    reader.Skip(2);
    // A block holds at least its Id, its count and the line after it.
    const std::int32_t count = reader.ReadCount("число таблиц", 3);
    const std::int32_t digitsLine = reader.LineNo();
    m_digits = reader.ReadInt();
    if (m_digits < 0)
        reader.Fail(QStringLiteral("число знаков не может быть отрицательным (%1)").arg(m_digits), digitsLine);
    // An excessive digit count is lowered, not refused, which bounds the power of ten used in
    // RoundSpeed.
    m_digits = std::min(m_digits, MaxSpeedDigits);
    reader.Skip();
    m_wearTables.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t id = reader.ReadInt();
        // A table with no segments is accepted; its Interpolate then returns NoSegmentValue.
        const std::int32_t segments = reader.ReadCount("число отрезков", 1);
        m_wearTables.emplace_back(id, ReadSegments(reader, segments));
        reader.Skip();
    }
    // These tables follow the wear tables in the file, and their order there fixes the indexes
    // that TableIndexForKind returns.
    for (auto &table : m_flatTables)
        table = ReadFlatTable(reader);
}

int TSafeSpeed::TableIndexForKind(int kind) noexcept
{
    if (kind == 1)
        return 2;
    if (kind >= 2 && kind <= 4)
        return 1;
    return 0;
}

// The :: is required, or the method would call itself. The value is not per object: setting it
// through one TSafeSpeed changes the results of every other.
double TSafeSpeed::GetMaxSpeed() const
{
    return ::GetMaxSpeed();
}

void TSafeSpeed::SetMaxSpeed(double value)
{
    ::SetMaxSpeed(value);
}

double TSafeSpeed::Finish(double value) const
{
    // The extension of a segment or of the last width column and the short-bridge factor can go past the design
    // speed, which caps every limit.
    if (value > 0.0)
        value = std::min(value, ::GetMaxSpeed());
    // NoSegmentValue passes through intact: it skips the cap, and -10 has no fractional part, so
    // RoundSpeed returns it as it is.
    return RoundSpeed(m_digits, value);
}

double TSafeSpeed::GetSpeedByWear(std::int32_t id, double wear) const
{
    const auto table = std::find_if(m_wearTables.begin(), m_wearTables.end(),
                                    [id](const TSpeedInterpolation &t) { return t.Id() == id; });
    if (table == m_wearTables.end())
        return NoTableValue;
    // Wear is clamped to 0..100 before the lookup, so -5 reads as 0 and 130 as 100. If the last
    // segment ends below the clamped wear, the result is NoSegmentValue.
    return Finish(table->Interpolate(std::clamp(wear, 0.0, 100.0)));
}

double TSafeSpeed::GetSpeed2D(int kind, double rangeArg, double colArg, double rowArg) const
{
    const double value = m_flatTables[std::size_t(TableIndexForKind(kind))]->GetSpeed(rangeArg, colArg, rowArg);
    // A result of 0 or less is returned without rounding, so callers can compare it exactly with
    // the special values.
    if (value > 0.0)
        return Finish(value);
    return value;
}
