#pragma once

// A dense matrix of doubles with checked bounds, and the LU solvers of square linear systems built on it.
// Freestanding: nothing of the project but this room, so every layer may use it. Not thread-safe: one object per
// calculation.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <vector>

// 1 + MachineEps rounds to 1: the step halved from 1e-6 until it no longer shows (1e-6 * 2^-34).
constexpr double ComputeMachineEps()
{
    double eps = 1e-6;
    while (1.0 + eps != 1.0)
        eps *= 0.5;
    return eps;
}

inline constexpr double MachineEps = ComputeMachineEps();

// The errors of the matrix and solvers. This room cannot reach the program's exception classes, so what() carries
// the message as UTF-8, which is how the program's handlers read a foreign exception.
class EMatrixError : public std::exception
{
public:
    explicit EMatrixError(QString message);

    const QString &Message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A cell outside the matrix, or sizes that do not fit together.
class ERangeError : public EMatrixError
{
public:
    using EMatrixError::EMatrixError;
};

// A singular or nearly singular system: "***   Ошибка   ***". The solver that raised it must not be used.
class ESingularSystem : public EMatrixError
{
public:
    ESingularSystem();
};

// Rows x Cols doubles in one block, row after row: cell (r, c) at r * Cols + c.
class TMatrix
{
public:
    // Every cell starts at 0, ZeroFill or not: a cell is never read before it is defined.
    TMatrix(std::int32_t rows, std::int32_t cols, bool zeroFill = true);

    std::int32_t Rows() const noexcept { return m_rows; }
    std::int32_t Cols() const noexcept { return m_cols; }
    std::int64_t Size() const noexcept { return std::int64_t(m_cells.size()) * std::int64_t(sizeof(double)); }

    void Clear() noexcept;
    double GetItem(std::int32_t row, std::int32_t col) const;
    void SetItem(std::int32_t row, std::int32_t col, double value);
    // ERangeError naming the cell and the valid bounds unless 0 <= row < Rows and 0 <= col < Cols.
    void CheckIndex(std::int32_t row, std::int32_t col) const;

    // The cells unchecked, for the solvers' loops.
    double *Data() noexcept { return m_cells.data(); }
    const double *Data() const noexcept { return m_cells.data(); }

private:
    std::int32_t m_rows;
    std::int32_t m_cols;
    std::vector<double> m_cells;
};

// Solves A x = b for an N x N matrix A by LU decomposition (Crout: L keeps the diagonal, U has a unit diagonal)
// with implicit row scaling and partial pivoting. The constructor takes the matrix and decomposes it in place, or
// raises ESingularSystem; then Solve once per right-hand side, the factors staying in the matrix.
class TSolveSystem
{
public:
    TSolveSystem(std::int32_t n, std::unique_ptr<TMatrix> matrix);
    virtual ~TSolveSystem() = default;
    TSolveSystem(const TSolveSystem &) = delete;
    TSolveSystem &operator=(const TSolveSystem &) = delete;

    virtual int GetIterations() const { return 0; }
    // Values: the right-hand side on entry, the solution on return; exactly N of them.
    virtual void Solve(std::span<double> values);

    std::int32_t N() const noexcept { return m_n; }
    // Entry j: the row exchanged with row j at step j (j when none).
    const std::vector<std::int32_t> &Interchanges() const noexcept { return m_interchanges; }
    // The factors after the decomposition.
    const TMatrix &Matrix() const noexcept { return *m_matrix; }

protected:
    struct TDeferDecompose
    {
    };
    TSolveSystem(std::int32_t n, std::unique_ptr<TMatrix> matrix, TDeferDecompose);
    void Decompose();

private:
    std::int32_t m_n;
    std::vector<std::int32_t> m_interchanges;
    std::unique_ptr<TMatrix> m_matrix;
};

// TSolveSystem with iterative refinement: keeps an unchanged copy of A, decomposes its working matrix itself and
// corrects the solution with the residual b - A x until the corrections stop shrinking (RefinementDone).
class TBestSolveSystem : public TSolveSystem
{
public:
    static constexpr int MaxPasses = 10;

    TBestSolveSystem(std::int32_t n, std::unique_ptr<TMatrix> matrix);

    // The refinement passes of the last Solve.
    int GetIterations() const override { return m_passes; }
    void Solve(std::span<double> values) override;

    // After pass number `passes` with the largest correction dMax and the largest solution value xMax: whether to
    // stop. The halving rule compares with the previous pass's ratio, so it applies from pass 2.
    static bool RefinementDone(int passes, double dMax, double xMax, double previousRatio);

private:
    TMatrix m_original;
    int m_passes = 0;
};
