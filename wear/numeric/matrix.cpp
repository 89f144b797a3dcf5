/*
 * Stores a dense matrix and solves square linear systems by factoring it in place. Decompose
 * overwrites the matrix with L and U and records the row exchanges; Solve replays those exchanges
 * on the right-hand side and then substitutes forward through L and back through U. The refining
 * solver copies the matrix before it is factored, because its residuals need the unfactored
 * coefficients. The solver loops use unchecked cell access, so sizes are verified before they
 * start.
 */
#include "wear/numeric/matrix.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

EMatrixError::EMatrixError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{}

ESingularSystem::ESingularSystem()
    : EMatrixError(QStringLiteral("***   Ошибка   ***"))
{}

TMatrix::TMatrix(std::int32_t rows, std::int32_t cols, bool zeroFill)
    : m_rows(rows)
    , m_cols(cols)
{
    // Checked before the conversion to size_t, which would turn -1 into an enormous cell count.
    if (rows < 0 || cols < 0)
        throw ERangeError(QStringLiteral("Недопустимый размер матрицы [%1, %2]").arg(rows).arg(cols));
    m_cells.assign(std::size_t(rows) * std::size_t(cols), 0.0);
}

void TMatrix::Clear() noexcept
{
    std::fill(m_cells.begin(), m_cells.end(), 0.0);
}

double TMatrix::GetItem(std::int32_t row, std::int32_t col) const
{
    // The flat index alone would not reveal a bad column: in a 2 x 3 matrix, (0, 3) maps to index
    // 3, which is cell (1, 0).
    CheckIndex(row, col);
    return m_cells[std::size_t(row) * std::size_t(m_cols) + std::size_t(col)];
}

void TMatrix::SetItem(std::int32_t row, std::int32_t col, double value)
{
    CheckIndex(row, col);
    m_cells[std::size_t(row) * std::size_t(m_cols) + std::size_t(col)] = value;
}

void TMatrix::CheckIndex(std::int32_t row, std::int32_t col) const
{
    if (row >= 0 && row < m_rows && col >= 0 && col < m_cols)
        return;
    throw ERangeError(QStringLiteral("Обращение к элементу матрицы [%1, %2].\rДопустимое обращение [0 .. %3, 0 .. %4]")
                          .arg(row)
                          .arg(col)
                          .arg(m_rows - 1)
                          .arg(m_cols - 1));
}

namespace {

// Runs in the constructor's initializer list, so a null matrix or a wrong size is refused before n
// sizes a vector or Data() is read.
std::unique_ptr<TMatrix> CheckedSquare(std::int32_t n, std::unique_ptr<TMatrix> matrix)
{
    if (!matrix || n < 0 || matrix->Rows() != n || matrix->Cols() != n)
        throw ERangeError(QStringLiteral("Система %1 x %1 без квадратной матрицы того же размера").arg(n));
    return matrix;
}

// The Euclidean norm of a row; rescaled only when the plain sum of squares overflows or underflows, so an ordinary
// row gets exactly the plain value.
double RowNorm(const double *row, std::int32_t n)
{
    double sum = 0.0;
    double largest = 0.0;
    for (std::int32_t j = 0; j < n; ++j) {
        sum += row[j] * row[j];
        largest = std::max(largest, std::fabs(row[j]));
    }
    // For a row of 1e200 and 1e200 the squares overflow to infinity; dividing by the largest cell
    // gives a scaled sum of 2 and a norm of about 1.414e200. A NaN or infinite cell also fails
    // this test and ends in a norm of NaN or 0, both of which Decompose rejects.
    if (std::isfinite(sum) && sum >= DBL_MIN)
        return std::sqrt(sum);
    if (largest == 0.0)
        return 0.0;
    double scaled = 0.0;
    for (std::int32_t j = 0; j < n; ++j) {
        const double part = row[j] / largest;
        scaled += part * part;
    }
    return largest * std::sqrt(scaled);
}

} // namespace

TSolveSystem::TSolveSystem(std::int32_t n, std::unique_ptr<TMatrix> matrix)
    : TSolveSystem(n, std::move(matrix), TDeferDecompose{})
{
    Decompose();
}

// Leaves the matrix unfactored, so that a derived class can copy it first; such a class must call
// Decompose itself before Solve. The interchanges start as the identity because Decompose writes
// an entry only when it swaps.
TSolveSystem::TSolveSystem(std::int32_t n, std::unique_ptr<TMatrix> matrix, TDeferDecompose)
    : m_n(n)
    , m_matrix(CheckedSquare(n, std::move(matrix)))
{
    m_interchanges.resize(std::size_t(n));
    for (std::int32_t j = 0; j < n; ++j)
        m_interchanges[std::size_t(j)] = j;
}

// Step j finishes column j of L, picks the pivot, then computes row j of U, each from the parts
// already finished. For rows (2, 1) and (4, 5), step 0 keeps row 0 and gives L00 = 2, L10 = 4, U01
// = 1 / 2 = 0.5; step 1 gives L11 = 5 - 4 * 0.5 = 3.
void TSolveSystem::Decompose()
{
    const std::int32_t n = m_n;
    double *a = m_matrix->Data();
    const auto at = [a, n](std::int32_t row, std::int32_t col) -> double & {
        return a[std::size_t(row) * std::size_t(n) + std::size_t(col)];
    };

    // The factors belong to the row positions, not to the rows: an interchange leaves them in place.
    std::vector<double> scale(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        const double norm = RowNorm(&at(i, 0), n);
        // A zero row, or a cell that is not a number, leaves no usable pivot in this row.
        if (!(norm > 0.0) || !std::isfinite(norm))
            throw ESingularSystem();
        scale[std::size_t(i)] = 1.0 / norm;
    }

    // Column j gathered once, so the inner sums run over contiguous memory.
    std::vector<double> column(static_cast<std::size_t>(n));
    for (std::int32_t j = 0; j < n; ++j) {
        for (std::int32_t l = 0; l < j; ++l)
            column[std::size_t(l)] = at(l, j);
        double largest = 0.0;
        std::int32_t pivot = j;
        for (std::int32_t k = j; k < n; ++k) {
            const double *rowK = &at(k, 0);
            double sum = 0.0;
            for (std::int32_t l = 0; l < j; ++l)
                sum += rowK[l] * column[std::size_t(l)];
            const double value = rowK[j] - sum;
            at(k, j) = value;
            const double size = std::fabs(value * scale[std::size_t(k)]);
            // The strict comparison keeps the earliest row on a tie, and a NaN never becomes the
            // pivot.
            if (size > largest) {
                largest = size;
                pivot = k;
            }
        }
        if (pivot != j) {
            // The whole row moves, including the L cells already computed, so the stored factors
            // match a matrix whose rows were exchanged from the start.
            std::swap_ranges(&at(pivot, 0), &at(pivot, 0) + n, &at(j, 0));
            m_interchanges[std::size_t(j)] = pivot;
        }
        // The limit, about 4.7e-16, applies to the scaled pivot. It must be tested before the row
        // of U is computed, since passing it guarantees a nonzero diagonal to divide by.
        if (largest < 8.0 * MachineEps)
            throw ESingularSystem();

        const double *rowJ = &at(j, 0);
        const double diagonal = rowJ[j];
        for (std::int32_t e = j + 1; e < n; ++e) {
            double sum = 0.0;
            for (std::int32_t k = 0; k < j; ++k)
                sum += rowJ[k] * at(k, e);
            at(j, e) = (rowJ[e] - sum) / diagonal;
        }
    }
}

// Only reads the factors, so it can be called again for another right-hand side. With the factors
// 2, 4, 3 and 0.5 from the example at Decompose and the values (4, 14), the forward pass gives 4 /
// 2 = 2 and (14 - 4 * 2) / 3 = 2; the back pass gives x1 = 2 and x0 = 2 - 0.5 * 2 = 1.
void TSolveSystem::Solve(std::span<double> values)
{
    const std::int32_t n = m_n;
    if (values.size() != std::size_t(n))
        throw ERangeError(QStringLiteral("Система %1 x %1 и %2 значений правой части").arg(n).arg(values.size()));
    const double *a = m_matrix->Data();
    const auto at = [a, n](std::int32_t row, std::int32_t col) {
        return a[std::size_t(row) * std::size_t(n) + std::size_t(col)];
    };

    // The exchanges must be replayed in ascending order, as they were made, because a later one
    // may move a row already moved.
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t p = m_interchanges[std::size_t(i)];
        if (p != i)
            std::swap(values[std::size_t(i)], values[std::size_t(p)]);
    }
    for (std::int32_t j = 0; j < n; ++j) {
        double sum = 0.0;
        for (std::int32_t k = 0; k < j; ++k)
            sum += at(j, k) * values[std::size_t(k)];
        values[std::size_t(j)] = (values[std::size_t(j)] - sum) / at(j, j);
    }
    // No division here: the diagonal of U is 1 and is not stored.
    for (std::int32_t k = n - 1; k >= 0; --k) {
        double sum = 0.0;
        for (std::int32_t l = k + 1; l < n; ++l)
            sum += at(k, l) * values[std::size_t(l)];
        values[std::size_t(k)] -= sum;
    }
}

// Deferring the base decomposition lets m_original copy A while it is still intact; factoring
// first would leave L and U in the copy.
TBestSolveSystem::TBestSolveSystem(std::int32_t n, std::unique_ptr<TMatrix> matrix)
    : TSolveSystem(n, std::move(matrix), TDeferDecompose{})
    , m_original(Matrix())
{
    Decompose();
}

bool TBestSolveSystem::RefinementDone(int passes, double dMax, double xMax, double previousRatio)
{
    // x = 0 solves b = 0 exactly, and no ratio is defined.
    if (xMax == 0.0)
        return true;
    if (dMax <= 2.0 * MachineEps * xMax)
        return true;
    if (passes >= MaxPasses)
        return true;
    // With a previous ratio of 1e-10, a ratio of 4e-11 goes on and 6e-11 stops. The first pass has
    // a ratio of 1, since x starts at 0 and equals its own correction.
    return passes >= 2 && dMax / xMax > 0.5 * previousRatio;
}

void TBestSolveSystem::Solve(std::span<double> values)
{
    const std::int32_t n = N();
    if (values.size() != std::size_t(n))
        throw ERangeError(QStringLiteral("Система %1 x %1 и %2 значений правой части").arg(n).arg(values.size()));
    const std::vector<double> b(values.begin(), values.end());
    std::vector<double> x(std::size_t(n), 0.0);
    // With x at 0 the residual is b itself, so the first pass yields the plain solution and later
    // passes yield corrections to it.
    std::vector<double> r = b;
    const double *a = m_original.Data();
    double previousRatio = 0.0;
    m_passes = 0;
    for (;;) {
        // The qualified call is needed: an unqualified Solve would dispatch back to this override
        // and recurse. It replaces the residual in r with the correction.
        TSolveSystem::Solve(r);
        ++m_passes;
        double dMax = 0.0;
        double xMax = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            x[i] += r[i];
            dMax = std::max(dMax, std::fabs(r[i]));
            xMax = std::max(xMax, std::fabs(x[i]));
        }
        // The residual is what refinement feeds on; a wider sum keeps it from drowning in rounding.
        for (std::int32_t i = 0; i < n; ++i) {
            const double *row = a + std::size_t(i) * std::size_t(n);
            long double sum = b[std::size_t(i)];
            for (std::int32_t j = 0; j < n; ++j)
                sum -= static_cast<long double>(row[j]) * x[std::size_t(j)];
            r[std::size_t(i)] = double(sum);
        }
        if (RefinementDone(m_passes, dMax, xMax, previousRatio))
            break;
        // xMax cannot be 0 here, because RefinementDone stops the loop in that case.
        previousRatio = dMax / xMax;
    }
    std::copy(x.begin(), x.end(), values.begin());
}
