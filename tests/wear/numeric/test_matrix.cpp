/*
 * Tests the matrix storage and the linear solvers built on it: the plain TSolveSystem and the
 * refining TBestSolveSystem. A solver takes ownership of its matrix and decomposes it while being
 * constructed, so singular input must fail there, before any Solve. Solve then replaces the
 * right-hand side with the solution and can be called again with the same factors. Small systems
 * are checked against exact answers, large random ones by their residual, and the rule that ends
 * refinement is tested separately on plain numbers.
 */
#include "wear/numeric/matrix.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <random>

namespace {

using TRows = QList<QList<double>>;

// The order comes from the number of rows, and the matrix is always square, so each row needs at
// least that many cells. Tests that need another shape construct TMatrix directly.
std::unique_ptr<TMatrix> MakeMatrix(const TRows &rows)
{
    const auto n = std::int32_t(rows.size());
    auto matrix = std::make_unique<TMatrix>(n, n);
    for (std::int32_t r = 0; r < n; ++r) {
        for (std::int32_t c = 0; c < n; ++c)
            matrix->SetItem(r, c, rows[r][c]);
    }
    return matrix;
}

// Both kinds come back as a pointer to the base class, so one test body serves both. The refined
// rows expect a pass count other than 0 through that pointer, so they also check that the calls
// reach the derived solver.
std::unique_ptr<TSolveSystem> MakeSolver(bool best, const TRows &rows)
{
    const auto n = std::int32_t(rows.size());
    if (best)
        return std::make_unique<TBestSolveSystem>(n, MakeMatrix(rows));
    return std::make_unique<TSolveSystem>(n, MakeMatrix(rows));
}

// Uniform in [-1, 1) from the engine's bits alone, so a seed gives the same system with every standard library.
double Uniform(std::mt19937_64 &engine)
{
    // The shift leaves 53 bits, as many as a double holds exactly. Scaling by 2^-52 gives [0, 2),
    // and subtracting 1 gives [-1, 1): 0 becomes -1 and 2^52 becomes 0.
    return double(engine() >> 11) * 0x1p-52 - 1.0;
}

// ||b - A x|| / (||A|| ||x||) in the maximum norm.
double RelativeResidual(const TRows &a, const QList<double> &b, const QList<double> &x)
{
    // Dividing by the norms makes the result independent of the scale of the system, so one bound
    // fits all rows of the test. The solution must not be zero, or the divisor is zero.
    double residual = 0.0;
    double normA = 0.0;
    double normX = 0.0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        long double sum = b[i];
        // The matrix norm that belongs to the maximum norm is the largest row sum of absolute
        // values: rows (1, -2) and (3, 0.5) give 3.5.
        double rowSum = 0.0;
        for (qsizetype j = 0; j < a.size(); ++j) {
            // The cast comes before the product. Multiplying as doubles first would round away the
            // small difference being measured, wherever long double is wider than double.
            sum -= static_cast<long double>(a[i][j]) * x[j];
            rowSum += std::fabs(a[i][j]);
        }
        residual = std::max(residual, double(std::fabs(sum)));
        normA = std::max(normA, rowSum);
        normX = std::max(normX, std::fabs(x[i]));
    }
    return residual / (normA * normX);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data supplies the rows for
// the test of the same name.
class TestMatrix : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void machineEps()
    {
        // Halving from 1e-6 first leaves 1 + eps equal to 1 after 34 steps: 33 halvings give about
        // 1.16e-16, just above 2^-53 (1.11e-16), and the next gives 5.8e-17. The constant is
        // therefore smaller than the epsilon of std::numeric_limits.
        QCOMPARE(MachineEps, std::ldexp(1e-6, -34));
        volatile double start = 1e-6; // computed again at run time, not folded
        double eps = start;
        while (1.0 + eps != 1.0)
            eps *= 0.5;
        QCOMPARE(eps, MachineEps);
        QVERIFY(1.0 + MachineEps == 1.0);
        // Together with the line before, this pins the constant to the last step of the halving:
        // one step earlier the sum still changes.
        QVERIFY(1.0 + 2.0 * MachineEps != 1.0);
    }

    void cellsRowAfterRow()
    {
        TMatrix matrix(2, 3, false);
        // Size counts bytes, not cells.
        QCOMPARE(matrix.Size(), std::int64_t(6 * sizeof(double)));
        for (int i = 0; i < 6; ++i)
            QCOMPARE(matrix.Data()[i], 0.0);
        matrix.SetItem(1, 2, 7.5);
        matrix.SetItem(0, 1, -2.0);
        // Cells lie row after row, so (1, 2) in a matrix of 3 columns is at index 1 * 3 + 2 = 5.
        QCOMPARE(matrix.Data()[1 * 3 + 2], 7.5);
        QCOMPARE(matrix.GetItem(0, 1), -2.0);
        matrix.Clear();
        QCOMPARE(matrix.GetItem(1, 2), 0.0);
    }

    void outOfRange_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("message");
        // The limits in the message are the last valid indices, 2 and 3 for a 3 by 4 matrix. Its
        // two parts are separated by a lone CR, which the comparison requires exactly.
        const auto text = [](int row, int col) {
            return QStringLiteral("Обращение к элементу матрицы [%1, %2].\rДопустимое обращение [0 .. 2, 0 .. 3]")
                .arg(row)
                .arg(col);
        };
        QTest::newRow("row Rows") << 3 << 0 << text(3, 0);
        QTest::newRow("column Cols") << 0 << 4 << text(0, 4);
        QTest::newRow("negative row") << -1 << 2 << text(-1, 2);
        QTest::newRow("negative column") << 2 << -1 << text(2, -1);
    }

    void outOfRange()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(QString, message);
        TMatrix matrix(3, 4);
        // The exception is caught by hand because its text is checked as well as its type; what()
        // must carry the same text in UTF-8.
        try {
            matrix.GetItem(row, col);
            QFAIL("GetItem read outside the matrix");
        } catch (const ERangeError &e) {
            QCOMPARE(e.Message(), message);
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
        QVERIFY_THROWS_EXCEPTION(ERangeError, matrix.SetItem(row, col, 1.0));
        matrix.SetItem(2, 3, 1.0); // the last cell is inside
        QCOMPARE(matrix.GetItem(2, 3), 1.0);
    }

    void oneByOne()
    {
        TSolveSystem solver(1, MakeMatrix({{2.0}}));
        QList<double> values{4.0};
        solver.Solve(values);
        QCOMPARE(values[0], 2.0);
        // Interchanges has an entry for the last column too, even where no rows change places.
        QCOMPARE(solver.Interchanges(), std::vector<std::int32_t>{0});
        QCOMPARE(solver.GetIterations(), 0);
    }

    void interchangeAtFirstColumn_data()
    {
        QTest::addColumn<bool>("best");
        QTest::addColumn<int>("iterations");
        QTest::newRow("plain") << false << 0;
        // Pass 1 is exact, pass 2 finds nothing to correct: the halving rule must not stop pass 1.
        QTest::newRow("refined") << true << 2;
    }

    void interchangeAtFirstColumn()
    {
        QFETCH(bool, best);
        QFETCH(int, iterations);
        const auto solver = MakeSolver(best, {{0.0, 1.0}, {1.0, 0.0}});
        // The zero in the corner cannot be a pivot, so column 0 takes row 1. Column 1 then keeps
        // its own row 1. The entries are 0-based row indices.
        QCOMPARE(solver->Interchanges(), (std::vector<std::int32_t>{1, 1}));
        QList<double> values{3.0, 5.0};
        solver->Solve(values);
        QCOMPARE(values, (QList<double>{5.0, 3.0}));
        QCOMPARE(solver->GetIterations(), iterations);
        // The factors stay for the next right-hand side.
        values = {-1.0, 0.25};
        solver->Solve(values);
        QCOMPARE(values, (QList<double>{0.25, -1.0}));
    }

    void singular_data()
    {
        QTest::addColumn<bool>("best");
        QTest::addColumn<TRows>("rows");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        for (const bool best : {false, true}) {
            const char *kind = best ? "refined: " : "plain: ";
            const auto row = [kind](const char *what) {
                return QByteArray(kind) + what;
            };
            QTest::newRow(row("equal rows")) << best << TRows{{1, 2, 3}, {4, 5, 6}, {1, 2, 3}};
            // The third row is twice the second minus the first. No row is zero or repeated, so
            // the dependence comes to light only during elimination.
            QTest::newRow(row("dependent rows")) << best << TRows{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
            QTest::newRow(row("zero row")) << best << TRows{{1, 2}, {0, 0}};
            QTest::newRow(row("zero matrix")) << best << TRows{{0}};
            // Every ordered comparison with NaN is false, so a test for a pivot that is too small
            // can miss it; this row and the infinite one require an explicit refusal.
            QTest::newRow(row("not a number")) << best << TRows{{1, 2}, {nan, 1}};
            QTest::newRow(row("infinite cell")) << best << TRows{{1, inf}, {3, 4}};
        }
    }

    void singular()
    {
        QFETCH(bool, best);
        QFETCH(TRows, rows);
        try {
            // Construction alone must throw, so the result is not kept and Solve is not called.
            MakeSolver(best, rows);
            QFAIL("a singular system was decomposed");
        } catch (const ESingularSystem &e) {
            QCOMPARE(e.Message(), QStringLiteral("***   Ошибка   ***"));
        }
    }

    void sizesMustFit()
    {
        // A matrix that is not square, a null matrix and a right-hand side of the wrong length are
        // all range errors, distinct from a singular system.
        QVERIFY_THROWS_EXCEPTION(ERangeError, TSolveSystem(3, std::make_unique<TMatrix>(3, 2)));
        QVERIFY_THROWS_EXCEPTION(ERangeError, TSolveSystem(2, nullptr));
        TSolveSystem solver(2, MakeMatrix({{1, 0}, {0, 1}}));
        QList<double> three{1, 2, 3};
        QVERIFY_THROWS_EXCEPTION(ERangeError, solver.Solve(three));
    }

    void largeSystems_data()
    {
        QTest::addColumn<bool>("best");
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<bool>("dominant");
        for (const bool best : {false, true}) {
            const QByteArray kind = best ? "refined, " : "plain, ";
            QTest::newRow(kind + "dense, seed 1") << best << quint64(1) << false;
            QTest::newRow(kind + "dense, seed 2024") << best << quint64(2024) << false;
            QTest::newRow(kind + "diagonally dominant, seed 7") << best << quint64(7) << true;
        }
    }

    void largeSystems()
    {
        QFETCH(bool, best);
        QFETCH(quint64, seed);
        QFETCH(bool, dominant);
        constexpr int n = 60;
        // The matrix and both right-hand sides are drawn from one engine in this order, so
        // changing n or adding a draw changes all later numbers.
        std::mt19937_64 engine(seed);
        TRows a(n, QList<double>(n));
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j)
                a[i][j] = Uniform(engine) * (1 + i % 5); // rows of different sizes exercise the scaling
            // With row factor f the diagonal ends up at 59f or more, while the other 59 cells add
            // up to at most 59f in absolute value. For i = 2, f is 3 and 180 is added.
            if (dominant)
                a[i][i] += n * (1 + i % 5);
        }
        const auto solver = MakeSolver(best, a);
        // The second round reuses the factors, so it would fail if the first Solve had damaged
        // them.
        for (int rhs = 0; rhs < 2; ++rhs) {
            QList<double> b(n);
            for (double &value : b)
                value = Uniform(engine) * 100.0;
            // Solve overwrites its argument, and b is still needed for the residual.
            QList<double> x = b;
            solver->Solve(x);
            const double residual = RelativeResidual(a, b, x);
            QVERIFY2(residual < 1e-12, qPrintable(QString::number(residual)));
            if (best)
                QVERIFY(solver->GetIterations() >= 1 && solver->GetIterations() <= TBestSolveSystem::MaxPasses);
        }
    }

    void refinementZeroRightHandSide()
    {
        TBestSolveSystem solver(2, MakeMatrix({{2, 1}, {1, 3}}));
        QList<double> values{0.0, 0.0};
        solver.Solve(values);
        QCOMPARE(values, (QList<double>{0.0, 0.0}));
        // Solution and correction are both zero, so the first pass must end the refinement without
        // relying on the ratio 0 / 0.
        QCOMPARE(solver.GetIterations(), 1);
    }

    void refinementStopRule_data()
    {
        QTest::addColumn<int>("passes");
        QTest::addColumn<double>("dMax");
        QTest::addColumn<double>("xMax");
        QTest::addColumn<double>("previousRatio");
        QTest::addColumn<bool>("done");
        QTest::newRow("pass 1 goes on whatever the ratio") << 1 << 1.0 << 1.0 << 0.0 << false;
        QTest::newRow("pass 2 halved: goes on") << 2 << 0.01 << 1.0 << 0.1 << false;
        // The ratio of dMax to xMax is compared with half the previous ratio. Here 0.05 equals
        // half of 0.1, and equality still counts as halved; 0.06 in the next row does not.
        QTest::newRow("pass 2 exactly half: goes on") << 2 << 0.05 << 1.0 << 0.1 << false;
        QTest::newRow("pass 2 not halved: stops") << 2 << 0.06 << 1.0 << 0.1 << true;
        // Small corrections end the work even on pass 1, and the limit of 2 eps itself is
        // included.
        QTest::newRow("correction within 2 eps") << 1 << 2.0 * MachineEps << 1.0 << 0.0 << true;
        QTest::newRow("correction above 2 eps") << 1 << 4.0 * MachineEps << 1.0 << 0.0 << false;
        QTest::newRow("x = 0") << 1 << 0.0 << 0.0 << 0.0 << true;
        QTest::newRow("pass 9 still halving") << 9 << 1e-9 << 1.0 << 1e-8 << false;
        QTest::newRow("pass 10 still halving") << 10 << 1e-10 << 1.0 << 1e-9 << true;
        // Comparisons with NaN do not hold, so neither the size of the correction nor the halving
        // rule can be relied on to stop; the pass limit must.
        QTest::newRow("not a number: pass 10 ends it") << 10 << qQNaN() << qQNaN() << 0.0 << true;
    }

    void refinementStopRule()
    {
        QFETCH(int, passes);
        QFETCH(double, dMax);
        QFETCH(double, xMax);
        QFETCH(double, previousRatio);
        QFETCH(bool, done);
        QCOMPARE(TBestSolveSystem::RefinementDone(passes, dMax, xMax, previousRatio), done);
    }
};

// Runs the tests without a GUI application. The moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMatrix)
#include "test_matrix.moc"
