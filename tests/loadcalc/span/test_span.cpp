// The span structure calculation: the grillage against statics, symmetry and an independent elimination, the
// variants, the edge cases of the span and the bridge, the log text, and the spancalc tool.

#include "loadcalc/adddata/add_data_blobs.h"
#include "loadcalc/loads/load_record.h"
#include "loadcalc/span/bridge_passage.h"
#include "loadcalc/span/calc_log.h"
#include "loadcalc/span/coefficients_item.h"
#include "loadcalc/span/grillage.h"
#include "loadcalc/span/span_passage.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/ui/message_box.h"
#include "tools/common/new_database.h"

#include <QBuffer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <numbers>

namespace {

// One force or strip of a test load. X runs along the span and Y across it from the left edge of
// the first beam, in metres; Value is the force of a TPower or the intensity of a TDivided,
// depending on the flag given to MakeLoad.
struct TPoint
{
    double X;
    double Y;
    double Value;
};

// With the defaults the deck is B = 5 · 1.2 = 6 m, G = 6 - 1.5 = 4.5 m, the safety stripe 0.5 m
// and the clear width 3.5 m. The edge-case tests call it with six beams of 1.25 m instead, which
// gives G = 6, a stripe of 1 m and a clear width of 4 m. The derived fields are computed once
// here, so a test that changes a source field afterwards must also change those that depend on it.
TSpanCalcData MakeSpan(int n = 5, double length = 12.0, double a = 1.2)
{
    TSpanCalcData span;
    span.BeamCount = n;
    span.DiaphragmCount = 4;
    span.SpanLength = length;
    span.FlangeWidth = a;
    span.DiaphragmArm = 0.85;
    span.Fci = 0.00002;
    span.Jy = 0.06;
    span.Jk = 0.004;
    span.Jx = 0.0003;
    span.Jxk = 0.00025;
    span.Ea = 2.06e8;
    span.Eb = 3.0e7;
    span.Gb = 0.4 * span.Eb;
    // ReferenceMoments hard-codes the same two numbers, 30 series terms and 2n unknowns. Changing
    // them only here would make the two solutions differ for reasons that have nothing to do with
    // the grillage.
    span.MM = 30;
    span.NN = 2 * n;
    TCarriagewayData &way = span.Carriageway;
    way.B = n * a;
    way.T1 = 0.5;
    way.C1 = 0.25;
    way.C2 = 0.25;
    way.T2 = 0.5;
    way.G = way.B - way.T1 - way.C1 - way.C2 - way.T2;
    way.SpanLength = length;
    // The limits are inclusive, so G = 6 already takes the 1 m stripe. Six beams of 1.25 m meet
    // that limit exactly, as 7.5 and the four side widths have exact binary values.
    way.SafetyStripe = way.G >= 11.5 ? 2.0 : way.G >= 10 ? 1.5 : way.G >= 6 ? 1.0 : 0.5;
    way.YWay = way.T1 + way.C1;
    way.StripeCount = 1;
    span.ClearWidth = way.G - 2 * way.SafetyStripe;
    span.FlangesWidth = n * a;
    // One moment for each beam, with MaxDeadMoment kept as their largest by hand. Tests that
    // change the beam count resize the vector, and the log test, which sets rising moments, sets
    // the maximum again as well.
    span.DeadMoments.assign(std::size_t(n), 300.0);
    span.MaxDeadMoment = 300.0;
    span.DesignLoads = 1;
    return span;
}

// A two-axle vehicle with axles 4 m apart and both factors at 1, so that the results come from the
// loads alone. The track text holds one value per axle, joined by a plus sign; the width and the
// tracks are parameters because the carriageway checks test them separately.
std::unique_ptr<TMovingLoad> MakeVehicle(double width = 2.5, const QString &tracks = QStringLiteral("1.9+1.9"))
{
    TLoadRecord record;
    record.Load_NumberAxes = 2;
    record.Load_DistanceOfAxes = QStringLiteral("4");
    record.Load_LoadOfAxes = QStringLiteral("8+12");
    record.Load_WheelsTrack = tracks;
    record.Load_Width = width;
    record.Load_SafetyFactor = 1.0;
    record.Load_DynamicFactor = 1.0;
    return CreateMovingLoad(record);
}

// Turns the points into concentrated forces, or all of them into strips when distributed is set. A
// load built here does not mix the two kinds.
std::unique_ptr<TLoad> MakeLoad(const QList<TPoint> &points, bool distributed = false)
{
    auto load = std::make_unique<TLoad>();
    for (const TPoint &p : points) {
        if (distributed)
            load->Add(std::make_unique<TDivided>(p.X, p.Y, p.Value));
        else
            load->Add(std::make_unique<TPower>(p.X, p.Y, p.Value));
    }
    return load;
}

// The beam count has to be set first, because a factor whose index lies outside the current count
// is ignored. Factors that are not listed stay at 1, so an empty list means unweakened beams or
// joints. Values pass through the setters and are therefore rounded to hundredths.
std::unique_ptr<TCoeffiicientsItem> MakeVariant(int n, const QList<double> &beams, const QList<double> &joints)
{
    auto item = std::make_unique<TCoeffiicientsItem>();
    item->SetBeamCount(n);
    for (int i = 0; i < beams.size(); ++i)
        item->SetBeamFactor(i, beams[i]);
    for (int i = 0; i < joints.size(); ++i)
        item->SetJointFactor(i, joints[i]);
    return item;
}

// Runs the whole life of a grillage in the order it needs: allocate, build the matrices, solve,
// free. The variant is taken from span.Variant, so a test sets that pointer before calling. The
// result holds one mid-span moment per beam.
std::vector<double> Solve(TSpanCalcData &span, const TLoad &load)
{
    TGrillage grillage;
    grillage.AllocGrillage(span);
    grillage.BuildGrillageMatrices(span);
    std::vector<double> moments(std::size_t(span.BeamCount));
    grillage.SolveGrillage(load, span, moments);
    grillage.FreeGrillage(span);
    return moments;
}

double Sum(const std::vector<double> &values)
{
    double sum = 0.0;
    for (double value : values)
        sum += value;
    return sum;
}

// The grillage written out again straight from its definition, solved by Gaussian elimination with partial
// pivoting on the augmented matrix: point forces only, their series terms 2P/(La)·sin(Kπx/L).
std::vector<double> ReferenceMoments(const TSpanCalcData &s, std::vector<double> beta, std::vector<double> f,
                                     const QList<TPoint> &points)
{
    const int n = s.BeamCount;
    // The unknowns of one series term are the n + 1 deflections of the beams' edge lines, at 0 to
    // n, followed by the n - 1 moments at the inner joints, at n + 1 to 2n - 1. Five beams give 6
    // + 4 = 10 unknowns.
    const int nn = 2 * n;
    const double a = s.FlangeWidth;
    const double L = s.SpanLength;
    const double pi = std::numbers::pi;
    // The joint factors are divisors further down, so 0 is replaced by 0.0001, the same rule that
    // variantFactors checks in the grillage. Beam factors only multiply and may stay 0.
    for (double &value : f)
        if (value == 0.0)
            value = 0.0001;
    // A is the stiffness the diaphragm reinforcement gives a joint against a kink between
    // neighbouring beams; h is the flexibility of the slab strip, which scales the equations of
    // the joint moments.
    const double A = s.Fci * s.Ea * s.DiaphragmArm * s.DiaphragmArm / std::pow(a, 3);
    const double h = a / (12 * s.Eb * s.Jx);
    std::vector<double> sums(std::size_t(n), 0.0);
    // The terms of the sine series do not influence one another, so each one gets a fresh matrix
    // and is solved alone; only the sums carry over to the next.
    for (int K = 1; K <= 30; ++K) {
        std::vector<std::vector<double>> m(std::size_t(nn), std::vector<double>(std::size_t(nn + 1), 0.0));
        const double t = K * pi / L;
        const double bt = s.Eb / 4 * s.Jy * std::pow(t, 4);
        const double tt = s.Gb / (a * a) * s.Jk * t * t;
        // Each beam resists the sum of its two edge deflections by bending (bt) and their
        // difference by torsion (tt), which gives bt + tt on the diagonal and bt - tt beside it.
        // Neighbouring beams share an edge line, so the entries must be added and not assigned.
        for (int j = 0; j < n; ++j) {
            m[j][j] += (bt + tt) * beta[j];
            m[j + 1][j + 1] += (bt + tt) * beta[j];
            m[j][j + 1] += (bt - tt) * beta[j];
            m[j + 1][j] += (bt - tt) * beta[j];
        }
        // Every inner joint touches three edge lines. The pattern 1, -2, 1 measures the kink
        // there, and its product with itself gives rows such as -2, 4, -2, multiplied by g. The
        // loop ends at n - 2 because the last inner joint reaches line n, the outer edge.
        for (int j = 0; j <= n - 2; ++j) {
            const double g = A * f[j];
            const double p[3] = {1, -2, 1};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    m[j + r][j + c] += g * p[r] * p[c];
            const int r = n + 1 + j;
            // The joint moment acts on the three lines with one sign, and the kink enters the
            // joint's own equation with the opposite sign. Row and column r belong to this joint
            // alone, so plain assignment is enough here.
            m[j][r] = -1 / a;
            m[j + 1][r] = 2 / a;
            m[j + 2][r] = -1 / a;
            m[r][j] = 1 / a;
            m[r][j + 1] = -2 / a;
            m[r][j + 2] = 1 / a;
        }
        // Couples neighbouring joint moments. With all factors at 1 an inner joint collects h/2 ·
        // (14 + 1 + 1) = 8h on the diagonal and 2h beside it. Two beams have a single joint, so
        // the loop does not run for them.
        for (int j = 0; j <= n - 3; ++j) {
            const int r = n + 1 + j;
            m[r][r] += h / 2 * (14 / f[j] + 1 / f[j + 1]);
            m[r][r + 1] += h * (1 / f[j] + 1 / f[j + 1]);
            m[r + 1][r] += h * (1 / f[j] + 1 / f[j + 1]);
            m[r + 1][r + 1] += h / 2 / f[j];
        }
        // The outer slab strips have their own inertia Jxk, so the first and last joints take Jx /
        // Jxk in place of 1: 0.0003 / 0.00025 = 1.2 with the values of MakeSpan. The last joint
        // also gets its share of 14 here, which the loop above does not reach. For two beams both
        // lines add to the same entry.
        m[n + 1][n + 1] += h / 2 * s.Jx / (f[0] * s.Jxk);
        m[nn - 1][nn - 1] += h / 2 * (14 / f[n - 2] + s.Jx / (f[n - 2] * s.Jxk));
        for (const TPoint &p : points) {
            const double e = 2 * p.Value / (L * a) * std::sin(K * pi * p.X / L);
            const int i = int(p.Y / a);
            const double o = p.Y - i * a;
            m[i][nn] += (a - o) * e;
            m[i + 1][nn] += o * e;
            // The rotations a force inside the panel causes at the right (s0) and the left (s1)
            // end of its slab strip. They still lack the strip's inertia, which depends on the
            // panel and is divided out in the branches below.
            const double s0 = (o * o + (a - o) * (2 * o + a) / 2) * (a - o) * o / 3 / (a * a) / s.Eb;
            const double s1 = ((a - o) * (a - o) + (3 * a - 2 * o) * o / 2) * o * (a - o) / 3 / (a * a) / s.Eb;
            const int w = i + 1;
            // The outer edges of the deck have no joint moment, so the first panel loads only the
            // joint on its right and the last panel only the one on its left. Both use Jxk and the
            // factor of their single joint.
            if (w == 1) {
                m[n + 1][nn] += s0 / (f[0] * s.Jxk) * e;
            } else if (w < n) {
                // An inner panel lies between two joints and takes the mean of their factors. For
                // the weakened five-beam row, Y = 1.3 gives w = 2 and (1 + 0.5) / 2 = 0.75.
                const double joint = (f[w - 2] + f[w - 1]) / 2 * s.Jx;
                m[n + w][nn] += s0 / joint * e;
                m[n + w - 1][nn] += s1 / joint * e;
            } else if (w == n) {
                m[nn - 1][nn] += s1 / (f[n - 2] * s.Jxk) * e;
            }
        }
        // The row with the largest entry in the column is moved up before it is used as the
        // divisor. The right-hand side is column nn of the same rows, so the swap and the
        // subtraction carry it along.
        for (int c = 0; c < nn; ++c) {
            int pivot = c;
            for (int r = c + 1; r < nn; ++r)
                if (std::fabs(m[r][c]) > std::fabs(m[pivot][c]))
                    pivot = r;
            std::swap(m[c], m[pivot]);
            for (int r = c + 1; r < nn; ++r) {
                const double factor = m[r][c] / m[c][c];
                for (int k = c; k <= nn; ++k)
                    m[r][k] -= factor * m[c][k];
            }
        }
        std::vector<double> u(static_cast<std::size_t>(nn));
        for (int r = nn - 1; r >= 0; --r) {
            double value = m[r][nn];
            for (int k = r + 1; k < nn; ++k)
                value -= m[r][k] * u[k];
            u[r] = value / m[r][r];
        }
        // The mid-span value of the second derivative of the series: K² comes from deriving the
        // sine twice, and sin(Kπ/2) is 1, 0, -1, 0 in turn, so only odd terms contribute. Adding
        // the two edges and multiplying by 0.5 below gives the deflection of the beam's axis.
        for (int i = 0; i < n; ++i)
            sums[i] += std::sin(K * pi / 2) * K * K * (u[i] + u[i + 1]);
    }
    std::vector<double> moments(static_cast<std::size_t>(n));
    double total = 0.0;
    for (int i = 0; i < n; ++i) {
        moments[i] = std::pow(pi / L, 2) * sums[i] * s.Eb * s.Jy * beta[i] * 0.5;
        total += moments[i];
    }
    // The mid-span moment of a simply supported span, P · min(x, L - x) / 2 for each force: 100 at
    // 6 m of a 12 m span gives 300.
    double statics = 0.0;
    for (const TPoint &p : points)
        statics += p.Value * 0.5 * std::min(p.X, L - p.X);
    // Scaling to the static total makes up for the series being cut off after 30 terms. The
    // comparison with the grillage therefore judges how the total is shared between the beams; the
    // total itself is the subject of momentsAddUpToStatics.
    for (double &moment : moments)
        moment *= statics / total;
    return moments;
}

// A working database in a temporary folder with four bridges: 1 two spans that pass, 2 a carriageway of 3 m, 3 no
// span structure, 4 for a span added by the test.
struct TFixtureDb
{
    // Declared before the database because members are destroyed in reverse order: the database
    // object goes first and the folder with its file is removed after it.
    QTemporaryDir Dir;
    TDatabase Db{QStringLiteral("Velmarod"), QStringLiteral("velmarod.sqlite")};

    TFixtureDb()
    {
        CreateDatabaseFile(Db.FilePathIn(Dir.path()), ReadSqlFolder(QStringLiteral(VELMAROD_SCHEMA_DIR "/working")),
                           TExistingTarget::Refuse);
        Db.Open(Dir.path());
        AddSpan(1, 11, QStringLiteral("1"), 12.0, 5.2);
        AddSpan(1, 12, QStringLiteral("2"), 15.0, 5.2);
        AddSpan(2, 21, QStringLiteral("1"), 12.0, 3.0);
        Db.ExecSQL(QStringLiteral("INSERT INTO Bridge (Brd_No, Brd_WayNo) VALUES (1, 1), (2, 1), (3, 1), (4, 1)"));
        // Only bridge 1 has a condition record, and it leaves the third factor unset; bridgeStates
        // expects that one to be read as 1.
        Db.ExecSQL(QStringLiteral("INSERT INTO State (St_Bridge, St_Kg, St_Ks) VALUES (1, 0.9, 0.95)"));
    }

    // Adds a span of six beams of 1.2 m together with its additional data. The sides are filled up
    // so that the widths give 7.2 m: a carriageway of 5.2 leaves 1.0 on each side, split into 0.75
    // and 0.25. The width must stay below 6.7 m for the outer part to remain positive. The
    // Coeffiicients field is not set; tests that need variants write it with an UPDATE.
    void AddSpan(int bridge, int number, const QString &name, double length, double width)
    {
        const int n = 6;
        const double a = 1.2;
        const double b = n * a;
        const double sides = (b - width) / 2;
        Db.ExecSQL(QStringLiteral("INSERT INTO Building (Bld_No, Bld_Bridge, Bld_NumsBuildings, Bld_Lmax, "
                                  "Bld_Width_B, Bld_Width_T1, Bld_Width_C1, Bld_Width_G, Bld_Width_C2, Bld_Width_T2, "
                                  "Bld_ProjectLoads, Bld_MainBeamCount, Bld_CrossBeamCount, Bld_CrossBeamHeight) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, 4, 0.9)"),
                   {number, bridge, name, length, b, sides - 0.25, 0.25, width, 0.25, sides - 0.25, n});
        QList<double> dead;
        for (int i = 0; i < n; ++i)
            dead.append(250.0 + 10.0 * i);
        Db.ExecSQL(QStringLiteral("INSERT INTO BuildAdd (Add_BldNo, Add_StripeCount, Add_FlangeWidth, "
                                  "Add_ConsoleSlabThickness, Add_DiaphArmatureArea, Add_DiaphArmatureFix, Add_Jz, "
                                  "Add_Jk, Add_Jx, Add_Jxk, Add_Es, Add_Eb, Add_LimitMoment, FixedData) "
                                  "VALUES (?, 1, ?, 0.12, 4.5, 3.0, 0.06, 0.004, 0.0003, 0.00025, 206000000, "
                                  "30000000, 0, ?)"),
                   {number, a, WriteFixedData(dead)});
    }
};

// Splits at CR LF only, so the reviewed text file must keep these line ends, or it would come back
// as one line. A file that cannot be opened gives a single line with its path, and the comparison
// that fails then shows what was missing.
QStringList LogLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no file %1>").arg(path)};
    return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
}

} // namespace

// For each row of a _data slot Qt Test calls init and then the slot of the same name without the
// suffix. A new test therefore needs both declarations under matching names, or just the plain one
// if it has no rows.
class TestSpan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode moves the standard folders to places of their own, away from the user's data.
        // The answerer replaces the message boxes: it records the text and returns OK, so nothing
        // waits for a click.
        QStandardPaths::setTestModeEnabled(true);
        SetMessageBoxAnswerer([this](const QString &text, const QString &, unsigned) {
            m_messages.append(text);
            return int(IDOK);
        });
    }
    // Clears the list before every row, so the counts of messages checked in a test belong to that
    // row alone.
    void init() { m_messages.clear(); }
    // The answerer holds a pointer to this object and has to be removed before the object is gone.
    void cleanupTestCase() { SetMessageBoxAnswerer({}); }

    void momentsAddUpToStatics_data();
    void momentsAddUpToStatics();
    void symmetricLoadMirrors_data();
    void symmetricLoadMirrors();
    void weakenedBeamCarriesLess();
    void variantFactors_data();
    void variantFactors();
    void agreesWithIndependentElimination_data();
    void agreesWithIndependentElimination();
    void spanEdgeCases_data();
    void spanEdgeCases();
    void limitMoment_data();
    void limitMoment();
    void coefficientsItem();
    void bridgeStates_data();
    void bridgeStates();
    void damagedDataNotCalculated_data();
    void damagedDataNotCalculated();
    void beamsWithoutStiffnessNameTheSpan();
    void calcLogMatchesReviewedText();
    void withoutVariantsOnlyTheUnweakenedOne();
    void calcLogRefusesLinks_data();
    void calcLogRefusesLinks();
    void spancalcTool_data();
    void spancalcTool();
    void spancalcUnknownBridge();

private:
    QStringList m_messages;
};

void TestSpan::momentsAddUpToStatics_data()
{
    // The strip rows start at X: -1 stands for a strip along the whole span, while 4.0 begins
    // inside it.
    QTest::addColumn<QList<TPoint>>("points");
    QTest::addColumn<bool>("distributed");
    QTest::newRow("one force mid-span over a joint") << QList<TPoint>{{6.0, 2.4, 100.0}} << false;
    QTest::newRow("one force off the middle, near the edge") << QList<TPoint>{{3.5, 0.3, 80.0}} << false;
    QTest::newRow("two wheel lines") << QList<TPoint>{{5.0, 1.1, 60.0}, {5.0, 3.0, 60.0}, {9.0, 1.1, 40.0}} << false;
    QTest::newRow("whole-span strip") << QList<TPoint>{{-1.0, 4.1, 12.0}} << true;
    QTest::newRow("part-span strips") << QList<TPoint>{{4.0, 0.9, 30.0}, {4.0, 5.7, 30.0}} << true;
}

void TestSpan::momentsAddUpToStatics()
{
    QFETCH(QList<TPoint>, points);
    QFETCH(bool, distributed);
    TSpanCalcData span = MakeSpan();
    const auto load = MakeLoad(points, distributed);
    const std::vector<double> moments = Solve(span, *load);
    const double statics = load->GetMidspanMoment(span.SpanLength);
    // The tolerance is relative to the static moment. Checking first that it is positive shows an
    // empty load as such, and not as a wrong distribution.
    QVERIFY(statics > 0);
    QVERIFY(std::fabs(Sum(moments) - statics) < 1e-9 * statics);
}

void TestSpan::symmetricLoadMirrors_data()
{
    QTest::addColumn<int>("beams");
    QTest::addColumn<double>("y");
    QTest::newRow("two beams") << 2 << 0.7;
    QTest::newRow("four beams, wheels in the outer panels") << 4 << 0.5;
    QTest::newRow("five beams, wheels near the middle") << 5 << 2.1;
    QTest::newRow("six beams, wheels on joints") << 6 << 2.4;
}

// The load is mirrored across the deck only, so the axles at 5.2 m and 8.0 m need no symmetry
// along the span. With six beams y = 2.4 is paired with 7.2 - 2.4 = 4.8, and beam i must carry as
// much as beam n - 1 - i.
void TestSpan::symmetricLoadMirrors()
{
    QFETCH(int, beams);
    QFETCH(double, y);
    TSpanCalcData span = MakeSpan(beams);
    const double width = beams * span.FlangeWidth;
    const auto load = MakeLoad({{5.2, y, 70.0}, {5.2, width - y, 70.0}, {8.0, y, 35.0}, {8.0, width - y, 35.0}});
    const std::vector<double> moments = Solve(span, *load);
    for (int i = 0; i < beams; ++i)
        QVERIFY2(std::fabs(moments[i] - moments[beams - 1 - i]) < 1e-9 * std::fabs(moments[i]),
                 qPrintable(
                     QStringLiteral("beam %1: %2 against %3").arg(i + 1).arg(moments[i]).arg(moments[beams - 1 - i])));
}

// The force stands over the axis of the third beam, which covers 2.4 to 3.6 m. Halving its
// stiffness must take more than 5 % of its moment away and pass it to both neighbours, as the
// total is fixed by statics.
void TestSpan::weakenedBeamCarriesLess()
{
    TSpanCalcData span = MakeSpan();
    const auto load = MakeLoad({{6.0, 3.0, 100.0}});
    const std::vector<double> plain = Solve(span, *load);
    const auto weak = MakeVariant(5, {1, 1, 0.5, 1, 1}, {});
    // The span gets a plain pointer and the test keeps the ownership, so the variant has to live
    // until the last Solve.
    span.Variant = weak.get();
    const std::vector<double> weakened = Solve(span, *load);
    QVERIFY(weakened[2] < plain[2] * 0.95);
    QVERIFY(weakened[1] > plain[1] && weakened[3] > plain[3]);
}

void TestSpan::variantFactors_data()
{
    QTest::addColumn<int>("variantBeams");
    QTest::addColumn<QList<double>>("joints");
    QTest::addColumn<QList<double>>("sameAsJoints");
    QTest::newRow("a joint factor of 0 acts as 0.0001")
        << 5 << QList<double>{1, 0, 1, 1} << QList<double>{1, 0.0001, 1, 1};
    QTest::newRow("a variant of another beam count counts as unweakened")
        << 4 << QList<double>{0.5, 0.5, 0.5} << QList<double>{1, 1, 1, 1};
}

void TestSpan::variantFactors()
{
    QFETCH(int, variantBeams);
    QFETCH(QList<double>, joints);
    QFETCH(QList<double>, sameAsJoints);
    TSpanCalcData span = MakeSpan();
    const auto load = MakeLoad({{6.0, 1.9, 100.0}, {6.0, 3.8, 100.0}});
    auto variant = MakeVariant(variantBeams, {}, joints);
    // A factor set directly: 0.0001 does not survive rounding to hundredths.
    auto expected = std::make_unique<TCoeffiicientsItem>();
    // Builds the reference variant through the stream format, where the factors are read without
    // the setters.
    expected->SetBeamCount(5);
    QBuffer raw;
    raw.open(QIODevice::ReadWrite);
    expected->SaveToStream(raw);
    QByteArray bytes = raw.data();
    // The stream holds the five beam factors and then the four joint factors as 8-byte
    // little-endian doubles without a header, so joint 1 starts at byte (5 + 1) · 8 = 48.
    for (int j = 0; j < sameAsJoints.size(); ++j)
        qToLittleEndian(sameAsJoints[j], bytes.data() + (5 + j) * 8);
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    QVERIFY(expected->LoadFromStream(stream));
    span.Variant = variant.get();
    const std::vector<double> actual = Solve(span, *load);
    span.Variant = expected.get();
    const std::vector<double> reference = Solve(span, *load);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(actual[i], reference[i]);
}

// The rows are chosen to reach every panel branch of the reference: Y = 0.2 and 0.4 lie in a first
// panel, 9.5 / 1.2 falls in the last of eight, and 1.3 and 3.2 in inner panels. The second row
// also has a joint factor of 0.
void TestSpan::agreesWithIndependentElimination_data()
{
    QTest::addColumn<int>("beams");
    QTest::addColumn<QList<double>>("beamFactors");
    QTest::addColumn<QList<double>>("jointFactors");
    QTest::addColumn<QList<TPoint>>("points");
    QTest::newRow("two beams") << 2 << QList<double>{1, 1} << QList<double>{1} << QList<TPoint>{{6.0, 0.4, 90.0}};
    QTest::newRow("five beams weakened") << 5 << QList<double>{1, 0.8, 0.6, 1, 0.9} << QList<double>{1, 0.5, 0, 0.7}
                                         << QList<TPoint>{
                                                {5.0, 1.3, 60.0}, {5.0, 3.2, 60.0}, {9.0, 1.3, 40.0}, {9.0, 3.2, 40.0}};
    QTest::newRow("eight beams, edge panels")
        << 8 << QList<double>{0.7, 1, 1, 1, 1, 1, 1, 0.7} << QList<double>{0.3, 1, 1, 1, 1, 1, 0.3}
        << QList<TPoint>{{4.0, 0.2, 50.0}, {7.5, 9.5, 50.0}};
}

void TestSpan::agreesWithIndependentElimination()
{
    QFETCH(int, beams);
    QFETCH(QList<double>, beamFactors);
    QFETCH(QList<double>, jointFactors);
    QFETCH(QList<TPoint>, points);
    TSpanCalcData span = MakeSpan(beams);
    const auto variant = MakeVariant(beams, beamFactors, jointFactors);
    span.Variant = variant.get();
    const std::vector<double> actual = Solve(span, *MakeLoad(points));
    // The factors are read back from the variant and not taken from the row, so both solutions
    // work with the same rounded values.
    const std::vector<double> expected =
        ReferenceMoments(span, variant->BeamFactors(), variant->JointFactors(), points);
    // The small absolute part of the tolerance keeps the check usable for a beam whose moment is
    // close to zero.
    for (int i = 0; i < beams; ++i)
        QVERIFY2(std::fabs(actual[i] - expected[i]) < 1e-8 * std::fabs(expected[i]) + 1e-9,
                 qPrintable(QStringLiteral("beam %1: %2 against %3").arg(i + 1).arg(actual[i]).arg(expected[i])));
}

// What spanEdgeCases changes in an otherwise valid span. The rows carry it as an int, and the
// switch converts it back.
enum TSpanChange
{
    NoChange,
    OneBeam,
    TooManyBeams,
    ZeroSpan,
    NegativeSpan,
    HugeSpanColumns,
    ZeroFlange,
    ZeroJy,
    ZeroJx,
    ZeroJxk,
    ZeroEb,
    BeamsNarrowerThanDeck,
    SidewalkInTheAir,
    NoNormativeNoLimit,
    NarrowByTrack,
    NarrowByWidth,
    WidthOneMetreNarrower,
    TrackEqualsClearWidth,
};

void TestSpan::spanEdgeCases_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("state");
    QTest::addColumn<double>("factor"); // -1: some factor above 0; state -1: the silent abort
    QTest::newRow("plain span") << int(NoChange) << 0 << -1.0;
    QTest::newRow("one beam") << int(OneBeam) << 1 << 0.0;
    QTest::newRow("more beams than the calculation takes") << int(TooManyBeams) << 1 << 0.0;
    QTest::newRow("zero span length") << int(ZeroSpan) << 1 << 0.0;
    QTest::newRow("negative span length") << int(NegativeSpan) << 1 << 0.0;
    QTest::newRow("damaged span length under column loads") << int(HugeSpanColumns) << 1 << 0.0;
    QTest::newRow("zero flange width") << int(ZeroFlange) << 1 << 0.0;
    QTest::newRow("zero beam inertia") << int(ZeroJy) << 1 << 0.0;
    QTest::newRow("zero joint inertia") << int(ZeroJx) << 1 << 0.0;
    QTest::newRow("zero outer joint inertia") << int(ZeroJxk) << 1 << 0.0;
    QTest::newRow("zero concrete modulus") << int(ZeroEb) << 1 << 0.0;
    QTest::newRow("a wheel outside the flanges") << int(BeamsNarrowerThanDeck) << 1 << 0.0;
    QTest::newRow("a sidewalk's middle off the beams aborts") << int(SidewalkInTheAir) << -1 << 0.0;
    QTest::newRow("no normative and no limit moment") << int(NoNormativeNoLimit) << 1 << 0.0;
    // State 3 reports a carriageway that is too narrow, with 1111111 in place of both factors. The
    // four last rows stand in pairs just beyond and exactly at each of the two limits, which are
    // both inclusive.
    QTest::newRow("track wider than the clear width") << int(NarrowByTrack) << 3 << 1111111.0;
    QTest::newRow("vehicle too wide") << int(NarrowByWidth) << 3 << 1111111.0;
    QTest::newRow("vehicle exactly 1 m narrower passes") << int(WidthOneMetreNarrower) << 0 << -1.0;
    QTest::newRow("track equal to the clear width passes") << int(TrackEqualsClearWidth) << 0 << -1.0;
}

void TestSpan::spanEdgeCases()
{
    QFETCH(int, change);
    QFETCH(int, state);
    QFETCH(double, factor);
    TSpanCalcData span = MakeSpan(6, 12.0, 1.25); // G = 6, clear width 4
    std::unique_ptr<TMovingLoad> vehicle = MakeVehicle();
    switch (TSpanChange(change)) {
    // The dead moments follow the beam count here and in the next case, so that the count itself
    // is what gets refused and not a list of the wrong length.
    case OneBeam:
        span.BeamCount = 1;
        span.DeadMoments.resize(1);
        break;
    case TooManyBeams:
        span.BeamCount = 101;
        span.DeadMoments.resize(101);
        break;
    // The length is stored in the span and again in the carriageway data, and both have to change
    // together.
    case ZeroSpan:
        span.SpanLength = 0;
        span.Carriageway.SpanLength = 0;
        break;
    case NegativeSpan:
        span.SpanLength = -12.0;
        span.Carriageway.SpanLength = -12.0;
        break;
    case HugeSpanColumns:
        span.SpanLength = 1.0e6;
        span.Carriageway.SpanLength = 1.0e6;
        span.DesignLoads = 5;
        break;
    case ZeroFlange:
        span.FlangeWidth = 0;
        break;
    case ZeroJy:
        // With a limit moment the dead load alone would give factors, and the span would seem to pass.
        span.Jy = 0;
        span.LimitMoment = 2000.0;
        break;
    case ZeroJx:
        span.Jx = 0;
        break;
    case ZeroJxk:
        span.Jxk = 0;
        break;
    // Gb was derived from Eb in MakeSpan and does not follow it, so it is set to 0 as well.
    case ZeroEb:
        span.Eb = 0;
        span.Gb = 0;
        break;
    case BeamsNarrowerThanDeck:
        // The carriageway starts 1.5 m left of the beams, so the left placement puts a wheel off the flanges.
        span.Carriageway.YWay = -1.5;
        break;
    // In the layout of MakeSpan the strip T1 ends C1 = 0.25 m before the carriageway, so it now
    // runs from -1.5 to -1.0 m, left of the first beam's edge at 0. The row expects an abort here,
    // while the larger shift in the case above ends in state 1.
    case SidewalkInTheAir:
        span.Carriageway.YWay = -0.75;
        break;
    case NoNormativeNoLimit:
        span.DesignLoads = 7;
        break;
    // The vehicle stays 2.5 m wide, so only the track of 4.01 m against the clear width of 4 m can
    // refuse it.
    case NarrowByTrack:
        vehicle = MakeVehicle(2.5, QStringLiteral("4.01+4.01"));
        break;
    // The width is compared with the whole carriageway less 1 m: 6 - 1 = 5 m, so 5.01 is refused
    // and 5.0 in the next case passes.
    case NarrowByWidth:
        vehicle = MakeVehicle(5.01);
        break;
    case WidthOneMetreNarrower:
        vehicle = MakeVehicle(5.0);
        break;
    case TrackEqualsClearWidth:
        vehicle = MakeVehicle(4.2, QStringLiteral("4+4"));
        break;
    case NoChange:
        break;
    }
    TCalcLog log;
    // The abort must come as an EAbort after exactly one message box, which is where the user
    // learns the reason.
    if (state < 0) {
        QVERIFY_THROWS_EXCEPTION(EAbort, CalcSpanPassageData(*vehicle, span, {}, TStateFactors{}, log));
        QCOMPARE(m_messages.size(), 1);
        return;
    }
    const TPassageResult result = CalcSpanPassageData(*vehicle, span, {}, TStateFactors{}, log);
    QCOMPARE(result.State, state);
    if (factor < 0) {
        QVERIFY(result.RiskyFactor > 0 && std::isfinite(result.RiskyFactor));
        QVERIFY(result.AxisFactor > 0 && result.AxisFactor <= result.RiskyFactor);
    } else {
        QCOMPARE(result.RiskyFactor, factor);
        QCOMPARE(result.AxisFactor, factor);
    }
}

void TestSpan::limitMoment_data()
{
    QTest::addColumn<double>("limitScale"); // of the normative factor's denominator
    QTest::addColumn<bool>("raises");
    QTest::newRow("a smaller limit moment raises the factors") << 0.5 << true;
    QTest::newRow("a larger one never lowers them") << 3.0 << false;
}

void TestSpan::limitMoment()
{
    QFETCH(double, limitScale);
    QFETCH(bool, raises);
    std::unique_ptr<TMovingLoad> vehicle = MakeVehicle();
    TCalcLog log;
    // Every run starts from a fresh span, so the limit moment is the only difference between them.
    // The log is never opened.
    const auto run = [&](double limit) {
        TSpanCalcData span = MakeSpan(6, 12.0, 1.25);
        span.LimitMoment = limit;
        return CalcSpanPassageData(*vehicle, span, {}, TStateFactors{}, log);
    };
    const TPassageResult plain = run(0.0);
    QCOMPARE(plain.State, 0);
    // A limit of 1 kN·m turns the factors into Mr + Md and Ma + Md themselves.
    const TPassageResult unit = run(1.0);
    // Dividing the two factors cancels Mr + Md and leaves the denominator of the normative factor.
    // For example, 1200 with a limit of 1 and 0.8 without one give 1500; a limit of 750 then
    // doubles the factor to 1.6, while 4500 would give less than 0.8 and changes nothing.
    const double normativePlusDead = unit.RiskyFactor / plain.RiskyFactor;
    const TPassageResult result = run(limitScale * normativePlusDead);
    if (raises) {
        QVERIFY(std::fabs(result.RiskyFactor - plain.RiskyFactor / limitScale) < 1e-9 * result.RiskyFactor);
        QVERIFY(std::fabs(result.AxisFactor - plain.AxisFactor / limitScale) < 1e-9 * result.AxisFactor);
    } else {
        QCOMPARE(result.RiskyFactor, plain.RiskyFactor);
        QCOMPARE(result.AxisFactor, plain.AxisFactor);
    }
}

void TestSpan::coefficientsItem()
{
    TCoeffiicientsItem item;
    item.SetBeamCount(3);
    QCOMPARE(item.BeamFactors(), (std::vector<double>{1, 1, 1}));
    QCOMPARE(item.JointFactors(), (std::vector<double>{1, 1}));
    // 0.125 and 0.375 have exact binary values, so they are true ties: one goes down to 0.12 and
    // the other up to 0.38. Most decimal halves would not test the rule, as they are stored
    // slightly off the middle.
    item.SetBeamFactor(0, 0.125); // halves go to even
    item.SetBeamFactor(1, 0.375);
    item.SetBeamFactor(2, 0.7349);
    item.SetBeamFactor(3, 0.5); // no such beam
    item.SetJointFactor(1, 0.05);
    item.SetJointFactor(-1, 0.5);
    QCOMPARE(item.BeamFactors(), (std::vector<double>{0.12, 0.38, 0.73}));
    QCOMPARE(item.JointFactors(), (std::vector<double>{1, 0.05}));
    // Setting the same count again must keep the factors already entered.
    item.SetBeamCount(3);
    QCOMPARE(item.BeamFactor(0), 0.12);

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    item.SaveToStream(buffer);
    QCOMPARE(buffer.size(), qint64(5 * 8));
    TCoeffiicientsItem copy;
    // The stream is 3 + 2 doubles and nothing else, so the reader must know the beam count
    // beforehand.
    copy.SetBeamCount(3);
    buffer.seek(0);
    QVERIFY(copy.LoadFromStream(buffer));
    QCOMPARE(copy.BeamFactors(), item.BeamFactors());
    QCOMPARE(copy.JointFactors(), item.JointFactors());

    // One byte less than the 40 needed. The item must refuse the data and keep its factors of 1,
    // without taking over the part that could be read.
    QByteArray shorter = buffer.data().left(39);
    QBuffer cut(&shorter);
    cut.open(QIODevice::ReadOnly);
    TCoeffiicientsItem refused;
    refused.SetBeamCount(3);
    QVERIFY(!refused.LoadFromStream(cut));
    QCOMPARE(refused.BeamFactors(), (std::vector<double>{1, 1, 1}));

    // Without beams there are no joints either; the joint count must not become -1.
    item.SetBeamCount(0);
    QVERIFY(item.BeamFactors().empty() && item.JointFactors().empty());
}

void TestSpan::bridgeStates_data()
{
    QTest::addColumn<int>("bridge");
    QTest::addColumn<int>("state");
    QTest::newRow("two spans calculated") << 1 << 0;
    QTest::newRow("carriageway too narrow") << 2 << 3;
    QTest::newRow("no span structures") << 3 << 5;
    QTest::newRow("additional data missing") << 4 << 5;
}

void TestSpan::bridgeStates()
{
    QFETCH(int, bridge);
    QFETCH(int, state);
    TFixtureDb fixture;
    // Bridge 4 gets a span structure without a BuildAdd row, which has to end in the same state 5
    // as a bridge with no span at all.
    fixture.Db.ExecSQL(
        QStringLiteral("INSERT INTO Building (Bld_No, Bld_Bridge, Bld_MainBeamCount) VALUES (41, 4, 6)"));
    std::unique_ptr<TMovingLoad> vehicle = MakeVehicle();
    TBridgePassageForm form;
    form.Vehicle = vehicle.get();
    form.StateFactors = ReadStateFactors(bridge);
    const TPassageResult result = CalcBridgePassage(bridge, form);
    QCOMPARE(result.State, state);
    if (state == 0)
        QVERIFY(result.RiskyFactor > 0 && result.AxisFactor > 0);
    if (state == 3)
        QCOMPARE(result.RiskyFactor, 1111111.0);
    if (bridge == 1) {
        QCOMPARE(form.StateFactors.Kg, 0.9);
        QCOMPARE(form.StateFactors.Ks, 0.95);
        QCOMPARE(form.StateFactors.Kp, 1.0);
    }
}

// Each row damages one field of the second span and gives the complete log line expected for it.
// Beams, joints and variants are numbered from 1 in the text: the second joint factor of the
// second variant is reported as joint Б2-Б3 of variant 2.
void TestSpan::damagedDataNotCalculated_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<QString>("line");
    const QString moments = QStringLiteral("Расчет не выполнен. Сведения о постоянной нагрузке (поле FixedData) "
                                           "повреждены: момент балки Б-");
    const QString coefficients =
        QStringLiteral("Расчет не выполнен. Данные о дефектах (поле Coeffiicients) повреждены: коэффициент ");
    QTest::newRow("a moment not a number")
        << QStringLiteral("FixedData") << WriteFixedData({250, 260, qQNaN(), 280, 290, 300})
        << moments + QStringLiteral("3 не является числом.");
    QTest::newRow("a negative moment") << QStringLiteral("FixedData") << WriteFixedData({-250, 260, 270, 280, 290, 300})
                                       << moments + QStringLiteral("1 отрицателен.");
    QTest::newRow("a moment field of the wrong length")
        << QStringLiteral("FixedData") << WriteFixedData({250, 260, 270, 280, 290, 300}).chopped(1)
        << QStringLiteral("Расчет не выполнен. Сведения о постоянной нагрузке (поле FixedData) повреждены: длина "
                          "поля не соответствует количеству балок.");
    QTest::newRow("a negative coefficient")
        << QStringLiteral("Coeffiicients") << WriteCoefficientVariants({{{1, 1, 1, 1, 1, -0.2}, {1, 1, 1, 1, 1}}}, 6)
        << coefficients + QStringLiteral("балки Б-6 варианта 1 отрицателен. Введите варианты коэффициентов заново.");
    QTest::newRow("an infinite coefficient")
        << QStringLiteral("Coeffiicients")
        << WriteCoefficientVariants({{{1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}}, {{1, 1, 1, 1, 1, 1}, {1, qInf(), 1, 1, 1}}},
                                    6)
        << coefficients
               + QStringLiteral("стыка Б2-Б3 варианта 2 не является числом. Введите варианты коэффициентов заново.");
}

// Damaged calculation data end the span, and with it the bridge, as not performed, with the reason in the log
// under the span's heading; nothing is computed from them.
void TestSpan::damagedDataNotCalculated()
{
    QFETCH(QString, field);
    QFETCH(QByteArray, blob);
    QFETCH(QString, line);
    QTemporaryDir dir;
    TCalcLog::SetCalcLogFolder(dir.filePath(QStringLiteral("log")));
    // The log folder is a static setting shared by all tests. The guard resets it even when a
    // failed check leaves the function early.
    const auto restore = qScopeGuard([] { TCalcLog::SetCalcLogFolder(QString()); });
    TFixtureDb fixture;
    // A column name cannot be bound as a parameter, so it is put into the text, while the value is
    // bound. Building 12 is the second span of bridge 1; the first one stays intact, so a single
    // damaged span must decide the state of the bridge.
    fixture.Db.ExecSQL(QStringLiteral("UPDATE BuildAdd SET %1 = ? WHERE Add_BldNo = 12").arg(field), {blob});
    std::unique_ptr<TMovingLoad> vehicle = MakeVehicle();
    TBridgePassageForm form;
    form.Vehicle = vehicle.get();
    form.CalcWithLog = true;
    form.BridgeHeading = QStringLiteral("МОСТ 1");
    const TPassageResult result = CalcBridgePassage(1, form);
    QCOMPARE(result.State, 1);
    QCOMPARE(result.RiskyFactor, 0.0);
    QCOMPARE(result.AxisFactor, 0.0);
    QVERIFY(m_messages.isEmpty());
    const QStringList lines = LogLines(TCalcLog::CalcLogPath());
    // The index must be above 0 and not merely found, because the line before it is read next as
    // the span's heading.
    const qsizetype at = lines.indexOf(line);
    QVERIFY2(at > 0, qPrintable(lines.join(u'\n')));
    QCOMPARE(lines.at(at - 1), QStringLiteral("\t\tПРОЛЕТНОЕ СТРОЕНИЕ 2:"));
}

// Beams that all lost their stiffness leave the grillage without a solution: the error names the span, the
// variant and why, and the log holds the same line.
void TestSpan::beamsWithoutStiffnessNameTheSpan()
{
    QTemporaryDir dir;
    TCalcLog::SetCalcLogFolder(dir.filePath(QStringLiteral("log")));
    const auto restore = qScopeGuard([] { TCalcLog::SetCalcLogFolder(QString()); });
    TFixtureDb fixture;
    // The first variant is sound, so the message has to name the second. Its joint factors of 0
    // still act as 0.0001, but beam factors of 0 remove bending and torsion completely, and the
    // very first series term has no solution.
    fixture.Db.ExecSQL(
        QStringLiteral("UPDATE BuildAdd SET Coeffiicients = ? WHERE Add_BldNo = 12"),
        {WriteCoefficientVariants({{{1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}}, {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}}, 6)});
    std::unique_ptr<TMovingLoad> vehicle = MakeVehicle();
    TBridgePassageForm form;
    form.Vehicle = vehicle.get();
    form.CalcWithLog = true;
    const QString why = QStringLiteral("Расчет не выполнен, вариант коэффициентов 2: система уравнений ростверка "
                                       "вырождена (член ряда 1): коэффициенты жесткости всех балок равны 0.");
    try {
        CalcBridgePassage(1, form);
        QFAIL("a grillage without stiffness was solved");
    } catch (const ESingularGrillage &e) {
        QCOMPARE(e.Message(), QStringLiteral("Пролетное строение 2. ") + why);
    }
    // The span's name is put in front only in the exception; the log holds the bare reason.
    QVERIFY(LogLines(TCalcLog::CalcLogPath()).contains(why));
}

void TestSpan::calcLogMatchesReviewedText()
{
    QTemporaryDir dir;
    TCalcLog::SetCalcLogFolder(dir.filePath(QStringLiteral("log")));
    TSpanCalcData span = MakeSpan(4, 9.0, 1.5);
    span.DesignLoads = 0;
    span.LimitMoment = 520.0;
    // Gives 180, 185.5, 191 and 196.5; the last is the maximum set below.
    for (int i = 0; i < 4; ++i)
        span.DeadMoments[std::size_t(i)] = 180.0 + 5.5 * i;
    span.MaxDeadMoment = 196.5;
    TCoeffiicientsList variants;
    variants.push_back(MakeVariant(4, {1, 0.7, 1, 1}, {1, 0.5, 1}));
    std::unique_ptr<TMovingLoad> vehicle = MakeVehicle();
    TPassageResult result;
    {
        // The block ends the life of the log before the file is read back.
        TCalcLog log;
        log.Open();
        log.Title = QStringLiteral("\tРАСЧЕТ НА ПРОПУСК НАГРУЗКИ\r\n\tсооружение 1\r\n\r\n\t\tПРОЛЕТНОЕ СТРОЕНИЕ 1");
        result = CalcSpanPassageData(*vehicle, span, variants, TStateFactors{}, log);
    }
    TCalcLog::SetCalcLogFolder(QString());
    QCOMPARE(result.State, 0);
    const QStringList actual = LogLines(dir.filePath(QStringLiteral("log/Calc.Log")));
    const QStringList expected = LogLines(QFINDTESTDATA("data/calc_log_span.txt"));
    // The sizes are compared first so that the loop can index both lists; going line by line then
    // shows the first line that differs.
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i)
        QCOMPARE(actual[i], expected[i]);
    // Qt reports the rights of the current user next to those of the owner, so both sets are
    // listed. Testing for equality also makes sure that the group and others have no access to the
    // folder.
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("log"))).permissions()
            == (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                | QFile::ExeUser));
}

void TestSpan::withoutVariantsOnlyTheUnweakenedOne()
{
    QTemporaryDir dir;
    TCalcLog::SetCalcLogFolder(dir.path());
    TSpanCalcData span = MakeSpan(6, 12.0, 1.25);
    std::unique_ptr<TMovingLoad> vehicle = MakeVehicle();
    {
        TCalcLog log;
        log.Open();
        QCOMPARE(CalcSpanPassageData(*vehicle, span, {}, TStateFactors{}, log).State, 0);
    }
    TCalcLog::SetCalcLogFolder(QString());
    // Exactly one variant heading may appear: an empty list of variants still gives one
    // calculation with unweakened factors.
    const QStringList lines = LogLines(dir.filePath(QStringLiteral("Calc.Log")));
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^\\tВариант "))),
             QStringList{QStringLiteral("\tВариант 1:")});
    // The normative tables of the design loads follow the vehicle's.
    QVERIFY(lines.indexOf(QStringLiteral("\tИзгибающие моменты от автомобильной нагрузки А11 (кН·м)")) > 0);
}

void TestSpan::calcLogRefusesLinks_data()
{
    QTest::addColumn<bool>("folderIsLink");
    QTest::newRow("a link in place of the file") << false;
    QTest::newRow("a link in place of the folder") << true;
}

void TestSpan::calcLogRefusesLinks()
{
    QFETCH(bool, folderIsLink);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("elsewhere/Calc.Log"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("elsewhere")));
    // The file behind the link has known content. Reading it again at the end shows that the
    // refused Open neither emptied nor changed it.
    QFile keep(target);
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.write("keep");
    keep.close();
    const QString folder = dir.filePath(QStringLiteral("log"));
    // Either the folder itself is a link to the place that holds Calc.Log, or the folder is real
    // and only the file in it is a link.
    if (folderIsLink) {
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere")), folder));
    } else {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("log")));
        QVERIFY(QFile::link(target, folder + QStringLiteral("/Calc.Log")));
    }
    TCalcLog::SetCalcLogFolder(folder);
    TCalcLog log;
    QVERIFY_THROWS_EXCEPTION(Exception, log.Open());
    TCalcLog::SetCalcLogFolder(QString());
    QVERIFY(!log.IsOpen());
    QVERIFY(keep.open(QIODevice::ReadOnly));
    QCOMPARE(keep.readAll(), QByteArray("keep"));
}

// The database the tool is run against: the fixture, or a copy of the demonstration as it is, with
// data added for bridge 4, or with the beam inertia set to 0.
enum TToolDatabase
{
    FixtureDatabase,
    DemoDatabase,
    DemoWithAdditionalData,
    DemoWithoutBeamStiffness,
};

void TestSpan::spancalcTool_data()
{
    QTest::addColumn<int>("database");
    QTest::addColumn<int>("bridge");
    QTest::addColumn<QString>("state");
    QTest::newRow("a bridge that passes") << int(FixtureDatabase) << 1 << QStringLiteral("state 0");
    QTest::newRow("too narrow a carriageway") << int(FixtureDatabase) << 2 << QStringLiteral("state 3");
    QTest::newRow("a bridge without spans") << int(FixtureDatabase) << 3 << QStringLiteral("state 5");
    QTest::newRow("a demonstration bridge with additional data")
        << int(DemoWithAdditionalData) << 4 << QStringLiteral("state 0");
    QTest::newRow("a demonstration bridge without them") << int(DemoDatabase) << 4 << QStringLiteral("state 5");
    QTest::newRow("a demonstration bridge with the demonstration's own data")
        << int(DemoDatabase) << 6 << QStringLiteral("state 0");
    QTest::newRow("the demonstration's own data with no beam stiffness")
        << int(DemoWithoutBeamStiffness) << 6 << QStringLiteral("state 1");
}

void TestSpan::spancalcTool()
{
    QFETCH(int, database);
    QFETCH(int, bridge);
    QFETCH(QString, state);
    QTemporaryDir cache;
    QTemporaryDir demo;
    QString folder;
    std::unique_ptr<TFixtureDb> fixture;
    if (database == FixtureDatabase) {
        fixture = std::make_unique<TFixtureDb>();
        // The tool is another process and opens the same file, so the connection of the test is
        // closed first.
        fixture->Db.Close();
        folder = fixture->Dir.path();
    } else {
        folder = demo.path();
        // The rows below change the database, so they work on a copy and leave the demonstration
        // folder as it was.
        for (const QString &name : QDir(QStringLiteral(VELMAROD_DEMO_DIR)).entryList(QDir::Files))
            QVERIFY(QFile::copy(QStringLiteral(VELMAROD_DEMO_DIR "/") + name, folder + u'/' + name));
    }
    // These rows rely on additional data that the demonstration itself may lack, and are skipped
    // if it has none for the bridge. The row for bridge 4 with state 5 is left out of this check,
    // as missing data are just what it expects.
    if (database == DemoWithoutBeamStiffness || (database == DemoDatabase && state == QStringLiteral("state 0"))) {
        TDatabase db(QStringLiteral("Velmarod"), QStringLiteral("velmarod.sqlite"));
        db.Open(folder);
        const QVariant count = db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM BuildAdd JOIN Building ON "
                                                             "Bld_No = Add_BldNo WHERE Bld_Bridge = ?"),
                                              {bridge});
        db.Close();
        if (count.toInt() == 0)
            QSKIP("the demonstration database has no additional data for this bridge");
        if (database == DemoWithoutBeamStiffness) {
            db.Open(folder);
            // The column Add_Jz is the value the calculation names Jy, as the log line checked at
            // the end shows.
            db.ExecSQL(QStringLiteral("UPDATE BuildAdd SET Add_Jz = 0"));
            db.Close();
        }
    }
    if (database == DemoWithAdditionalData) {
        // The demonstration's span structure of bridge 4: six beams over 11 m, 18 m span, design loads Н-30.
        TDatabase db(QStringLiteral("Velmarod"), QStringLiteral("velmarod.sqlite"));
        db.Open(folder);
        // The INSERT below adds a row for each building of bridge 4, and its six moments suit only
        // this one, so there must be exactly one.
        QCOMPARE(db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Building WHERE Bld_Bridge = 4")), QVariant(1));
        db.ExecSQL(QStringLiteral("INSERT INTO BuildAdd (Add_BldNo, Add_StripeCount, Add_FlangeWidth, "
                                  "Add_ConsoleSlabThickness, Add_DiaphArmatureArea, Add_DiaphArmatureFix, Add_Jz, "
                                  "Add_Jk, Add_Jx, Add_Jxk, Add_Es, Add_Eb, Add_LimitMoment, FixedData) "
                                  "SELECT Bld_No, 2, 1.83, 0.15, 6.2, 3.5, 0.1124, 0.0062, 0.00041, 0.00035, "
                                  "206000000, 32500000, 2450, ? FROM Building WHERE Bld_Bridge = 4"),
                   {WriteFixedData({612.4, 598.0, 590.2, 590.2, 598.0, 612.4})});
        db.Close();
    }
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The tool keeps its log under this folder, which makes the path predictable and leaves the
    // user's own log alone.
    environment.insert(QStringLiteral("VELMAROD_HOME"), cache.path());
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(SPANCALC_EXE),
               {QStringLiteral("--db"), folder, QStringLiteral("--bridge"), QString::number(bridge),
                QStringLiteral("--axes"), QStringLiteral("2"), QStringLiteral("--distances"), QStringLiteral("4"),
                QStringLiteral("--loads"), QStringLiteral("8+12"), QStringLiteral("--tracks"), QStringLiteral("1.9*2"),
                QStringLiteral("--width"), QStringLiteral("2.5"), QStringLiteral("--log")});
    QVERIFY(tool.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // A calculation that ends in state 1, 3 or 5 is still a valid answer, so the exit code is 0
    // for every row. The output is four lines: the state, the two factors and the path of the log.
    QCOMPARE(tool.exitCode(), 0);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], state);
    QVERIFY(lines[1].startsWith(QStringLiteral("risky ")) && lines[2].startsWith(QStringLiteral("axis ")));
    if (state == QStringLiteral("state 3")) {
        QCOMPARE(lines[1], QStringLiteral("risky 1111111.0"));
        QCOMPARE(lines[2], QStringLiteral("axis 1111111.0"));
    } else if (state == QStringLiteral("state 0")) {
        const double risky = lines[1].mid(6).toDouble();
        const double axis = lines[2].mid(6).toDouble();
        QVERIFY(risky > 0 && axis > 0 && axis <= risky);
        QCOMPARE(tool.readAllStandardError(), QByteArray());
    }
    const QString log = cache.path() + QStringLiteral("/log/Calc.Log");
    QCOMPARE(lines[3], QStringLiteral("log ") + log);
    QVERIFY(QFileInfo::exists(log));
    if (state == QStringLiteral("state 0"))
        QVERIFY(LogLines(log).filter(QStringLiteral("\t\tПРОЛЕТНОЕ СТРОЕНИЕ ")).size() >= 1);
    if (database == DemoWithoutBeamStiffness)
        QVERIFY(LogLines(log).contains(QStringLiteral("Расчет не выполнен: нулевое или неверное значение Jy.")));
}

// A bridge number the database does not hold is a usage error, not a calculation.
void TestSpan::spancalcUnknownBridge()
{
    TFixtureDb fixture;
    fixture.Db.Close();
    QProcess tool;
    tool.start(QStringLiteral(SPANCALC_EXE),
               {QStringLiteral("--db"), fixture.Dir.path(), QStringLiteral("--bridge"), QStringLiteral("99"),
                QStringLiteral("--axes"), QStringLiteral("2"), QStringLiteral("--distances"), QStringLiteral("4"),
                QStringLiteral("--loads"), QStringLiteral("8+12"), QStringLiteral("--tracks"), QStringLiteral("1.9*2"),
                QStringLiteral("--width"), QStringLiteral("2.5")});
    QVERIFY(tool.waitForFinished(60000));
    // The exit code means something only if the process ended normally, so that is checked first.
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 2);
    // Nothing may appear on the standard output, so that a caller reading it cannot take the error
    // for a result.
    QCOMPARE(tool.readAllStandardOutput(), QByteArray());
    QCOMPARE(QString::fromUtf8(tool.readAllStandardError()), QStringLiteral("spancalc: no bridge 99\n"));
}

// Runs the slots under a core application without a graphical interface. The class is declared in
// this source file, so its generated meta-object code has to be included at the end.
QTEST_GUILESS_MAIN(TestSpan)
#include "test_span.moc"
