// The wear content of the system and demonstration databases: the element tree holds every code the wear
// model, page and dialogs name, its links hold, and the model evaluates every demonstration bridge.

#include "wear/dialogs/regulation.h"
#include "wear/model/damage_any.h"
#include "wear/model/wear_function.h"
#include "wear/model/wear_tree.h"

#include <QtTest>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// A read-only connection to a built database; nothing is written beside it.
class TReadOnlyDb
{
public:
    explicit TReadOnlyDb(const QString &path)
    {
        // With immutable=1 SQLite takes the file as unchanging and does no locking or change
        // detection, so the databases must not be rebuilt while the test runs.
        const QByteArray uri = "file:" + QFile::encodeName(path) + "?mode=ro&immutable=1";
        if (sqlite3_open_v2(uri.constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
            // SQLite usually hands back a handle even when opening fails, and it has to be closed;
            // the null afterwards is what IsOpen reports.
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    // Closing a null handle does nothing, so a failed open needs no check here.
    ~TReadOnlyDb() { sqlite3_close(m_db); }
    // A copy would close the same connection a second time.
    TReadOnlyDb(const TReadOnlyDb &) = delete;
    TReadOnlyDb &operator=(const TReadOnlyDb &) = delete;

    bool IsOpen() const { return m_db != nullptr; }

    // Every row of the query, NULL as an invalid QVariant; the parameters are bound in order.
    QList<QVariantList> Rows(const char *sql, const QVariantList &params = {}) const
    {
        QList<QVariantList> rows;
        sqlite3_stmt *statement = nullptr;
        // A query that cannot be prepared prints a warning and gives an empty list, which looks to
        // the caller like a query without hits; hence the checks for emptiness in the tests.
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            qWarning("%s: %s", sql, sqlite3_errmsg(m_db));
            return rows;
        }
        // SQLite counts parameters from 1. All are bound as 64-bit integers, so a text or
        // fractional parameter cannot be passed this way.
        for (int i = 0; i < params.size(); ++i)
            sqlite3_bind_int64(statement, i + 1, params[i].toLongLong());
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QVariantList row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_NULL:
                    row.append(QVariant());
                    break;
                case SQLITE_INTEGER:
                    row.append(qint64(sqlite3_column_int64(statement, c)));
                    break;
                case SQLITE_FLOAT:
                    row.append(sqlite3_column_double(statement, c));
                    break;
                default:
                    row.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, c))));
                    break;
                }
            }
            rows.append(row);
        }
        // An unfinalized statement would keep sqlite3_close from closing the connection.
        sqlite3_finalize(statement);
        return rows;
    }

private:
    sqlite3 *m_db = nullptr;
};

// Keeps NULL apart from a stored 0, which a bare toInt would merge.
std::optional<int> OptInt(const QVariant &v)
{
    return v.isValid() ? std::optional<int>(v.toInt()) : std::nullopt;
}

std::optional<double> OptDouble(const QVariant &v)
{
    return v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt;
}

// The wear data of one demonstration bridge, read from the two databases.
class TDbWearData : public IWearData
{
public:
    // Reads the bridge's fixed values once; rows and norms are queried later on each call. Both
    // databases are kept by reference and must outlive this object.
    TDbWearData(const TReadOnlyDb &system, const TReadOnlyDb &demo, qint32 bridge)
        : m_system(system)
        , m_demo(demo)
        , m_bridge(bridge)
    {
        const auto category = demo.Rows("SELECT Cm_WayCategory FROM Common WHERE Cm_Bridge = ?", {bridge});
        const int road = category.isEmpty() ? 0 : category[0][0].toInt();
        // Categories 1 and 2 give class 1, categories 3 to 5 give class 2. Anything else,
        // including a bridge without a Common row (road 0), gives -1, which everyBridgeEvaluates
        // rejects.
        m_roadClass = road == 1 || road == 2 ? 1 : road >= 3 && road <= 5 ? 2 : -1;
        // MAX without GROUP BY yields one row even when nothing matches, so the first row can be
        // indexed; its NULL then becomes year 0.
        m_calcYear = demo.Rows("SELECT MAX(DD_InputYear) FROM DmgData WHERE DD_Bridge = ?", {bridge})[0][0].toInt();
        // The current year is kept as an extra value under the key -1, -1, -1 with number 1, which
        // belongs to no bridge; 2002 stands in when that row is absent.
        const auto year = demo.Rows("SELECT DE_Value FROM DmgExtra WHERE DE_Bridge = -1 AND DE_BldSup = -1 AND "
                                    "DE_Element = -1 AND DE_ValueNo = 1");
        m_currentYear = year.isEmpty() ? 2002 : year[0][0].toInt();
    }

    qint32 CurrentBridge() const override { return m_bridge; }
    int RoadCategoryClass() const override { return m_roadClass; }
    int CalcYear() const override { return m_calcYear; }
    int GetCurrentYear() const override { return m_currentYear; }

    std::optional<TDmgDataRow> LocateDmgData(const TDmgKey &key) override
    {
        // The order of the columns here is the order of the indexes 0 to 10 below; a column added
        // in the middle shifts the ones after it.
        const auto rows = m_demo.Rows("SELECT DD_SubElement, DD_StartYear, DD_InputYear, DD_InputMethod, "
                                      "DD_InputDamage, DD_Factor, DD_CalcDamage, DD_Uo, DD_To, DD_Lambda, "
                                      "DD_ChangeOfDamage FROM DmgData "
                                      "WHERE DD_Bridge = ? AND DD_BldSup = ? AND DD_Element = ?",
                                      {key.Bridge, key.BldSup, key.Element});
        if (rows.isEmpty())
            return std::nullopt;
        const QVariantList &r = rows[0];
        TDmgDataRow row;
        row.Key = key;
        row.SubElement = qint16(r[0].toInt());
        row.StartYear = OptInt(r[1]);
        row.InputYear = OptInt(r[2]);
        row.InputMethod = OptInt(r[3]);
        row.InputDamage = OptDouble(r[4]);
        row.Factor = OptDouble(r[5]);
        row.CalcDamage = OptDouble(r[6]);
        row.Uo = OptDouble(r[7]);
        row.To = OptDouble(r[8]);
        row.Lambda = OptDouble(r[9]);
        row.ChangeOfDamage = OptInt(r[10]);
        return row;
    }
    int DmgClassOf(qint16 element) override
    {
        const auto rows = m_system.Rows("SELECT DmgClass FROM \"$DmgElem\" WHERE ID = ?", {element});
        // An unknown element and one with a NULL class both give 0.
        return rows.isEmpty() ? 0 : rows[0][0].toInt();
    }
    TDmgNormLookup FindDmgNorm(qint16 elem, int roadCategoryClass) override
    {
        QList<TDmgNormRow> norms;
        // "To" is an SQL keyword and the table name starts with a dollar sign, so both need the
        // quotes.
        for (const QVariantList &r :
             m_system.Rows("SELECT WayCategory, U1, U2, U3, L, \"To\" FROM \"$DmgNorm\" WHERE Elem = ?", {elem})) {
            TDmgNormRow norm;
            norm.Elem = elem;
            norm.WayCategory = OptInt(r[0]);
            norm.U1 = OptDouble(r[1]);
            norm.U2 = OptDouble(r[2]);
            norm.U3 = OptDouble(r[3]);
            norm.L = OptDouble(r[4]);
            norm.To = OptInt(r[5]);
            norms.append(norm);
        }
        // The rows are passed on for every road class; choosing among them is left to
        // LookupDmgNorm, the same function the in-memory data uses.
        return LookupDmgNorm(norms, roadCategoryClass);
    }
    // The three writes are dropped, so the test compares what the model computes with what the
    // database already stores.
    void WriteDmgValues(const TDmgKey &, const QList<TDmgValueChange> &, bool) override {}
    void SetStateDamage(double) override {}
    void WriteBridgeExtraValue(qint16, int, double) override {}
    // Collected so that the test can demand that evaluating a bridge reports nothing.
    void ShowModelError(const QString &text, const QString &) override { Errors.append(text); }

    QStringList Errors;

private:
    const TReadOnlyDb &m_system;
    const TReadOnlyDb &m_demo;
    qint32 m_bridge;
    int m_roadClass = -1;
    int m_calcYear = 0;
    int m_currentYear = 2002;
};

// One element of the system catalogue. Owner is empty for an element without a parent, and
// InputMethod is a set of bits (1, 2, 4) naming the allowed methods, not a single method.
struct TElemRow
{
    std::optional<int> Owner;
    int InputMethod = 0;
    std::optional<int> DmgClass;
    std::optional<int> DmgForm;
    QString Name;
};

// The codes the wear model, page, creation, factor tables and dialogs name.
QList<int> NamedCodes()
{
    QList<int> codes{1,    2,    100,  102,  110,  111,  112,  120,  121,  122,  130,  131,  132,  133,  134,
                     135,  136,  137,  138,  140,  141,  142,  143,  146,  147,  148,  149,  150,  151,  152,
                     153,  154,  155,  156,  157,  158,  160,  161,  162,  163,  170,  171,  180,  185,  186,
                     3000, 3001, 3100, 3101, 3200, 3201, 4000, 4001, 4015, 4020, 4030, 4040, 4050, 4115, 4120,
                     4130, 4140, 4150, 5000, 5005, 5047, 5048, 5057, 5058, 5107, 5108, 5115, 5116};
    // Six consecutive codes from each start: 1001 gives 1001 to 1006.
    for (int group : {1001, 1011, 1021, 1031, 1101, 1111})
        for (int i = 0; i < 6; ++i)
            codes.append(group + i);
    // These groups have five codes only: 1041 gives 1041 to 1045.
    for (int group : {1041, 1051, 1061, 1121, 1131})
        for (int i = 0; i < 5; ++i)
            codes.append(group + i);
    codes << 1215 << 1220 << 1225 << 1228 << 1229 << 1230 << 1336 << 1337 << 1338 << 1341 << 1342 << 1410 << 1420
          << 1430 << 1445 << 1447 << 1450 << 1560 << 1570 << 1580 << 1595 << 1600 << 1680 << 1690 << 1700 << 1715
          << 1720 << 1790 << 1800 << 1810 << 1825 << 1830 << 1910 << 1920 << 1930 << 1950 << 1990;
    codes << 4410 << 4420 << 4430 << 4440 << 4450 << 4510 << 4520 << 4530 << 4540 << 4550 << 4610 << 4620 << 4630
          << 4640 << 4650 << 4680 << 4690 << 4700 << 4710 << 4720 << 4750 << 4760 << 4770 << 4790 << 4800 << 4810
          << 4870 << 4880 << 4890 << 4950 << 4951 << 4952;
    codes << 5360 << 5370 << 5380 << 5390 << 5400 << 5410 << 5420 << 5430 << 5440 << 5450 << 5460 << 5470 << 5480
          << 5490 << 5500 << 5510 << 5520 << 5530 << 5540 << 5550 << 5620 << 5630 << 5640 << 5650 << 5660 << 5670
          << 5680 << 5690 << 5700 << 5710 << 5720 << 5730 << 5740 << 5750 << 5760 << 5770 << 5790 << 5800 << 5810
          << 5830 << 5840 << 5850 << 5870 << 5880 << 5890 << 5900 << 5910 << 5920;
    return codes;
}

} // namespace

// Checks the two built databases as data: first the catalogue's own links and norms, then each
// demonstration bridge run through the model and compared with its stored results. Both
// connections and the element table are filled once in initTestCase and only read afterwards, so
// the tests do not depend on one another's order.
class TestWearContent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void elementTreeHoldsTogether();
    void normsPerElementAndClass();
    void everyBridgeEvaluates_data();
    void everyBridgeEvaluates();
    void noWearRowsNoStateWear();
    void regulationFactorsFollowTheirLengths();

private:
    std::unique_ptr<TReadOnlyDb> m_system;
    std::unique_ptr<TReadOnlyDb> m_demo;
    QHash<int, TElemRow> m_elements;
};

void TestWearContent::initTestCase()
{
    m_system = std::make_unique<TReadOnlyDb>(QStringLiteral(VELMAROD_SYSTEM_DB));
    m_demo = std::make_unique<TReadOnlyDb>(QStringLiteral(VELMAROD_DEMO_DB));
    QVERIFY(m_system->IsOpen());
    QVERIFY(m_demo->IsOpen());
    // The catalogue is held in memory by ID, as the tests look elements up for each row of each
    // bridge.
    for (const QVariantList &r :
         m_system->Rows("SELECT ID, Owner, InputMethod, DmgClass, DmgForm, Name FROM \"$DmgElem\"")) {
        TElemRow row;
        row.Owner = OptInt(r[1]);
        row.InputMethod = r[2].toInt();
        row.DmgClass = OptInt(r[3]);
        row.DmgForm = OptInt(r[4]);
        row.Name = r[5].toString();
        m_elements.insert(r[0].toInt(), row);
    }
    // An empty table would let the loops over the elements pass without checking anything.
    QVERIFY(!m_elements.isEmpty());
}

void TestWearContent::elementTreeHoldsTogether()
{
    for (int code : NamedCodes())
        QVERIFY2(m_elements.contains(code), qPrintable(QString::number(code)));
    QSet<int> forms;
    for (const QVariantList &r : m_system->Rows("SELECT DF_No FROM \"$DmgForm\""))
        forms.insert(r[0].toInt());
    // Counts the direct children of each owner, needed below for the elements that allow method 4.
    QHash<int, int> children;
    for (auto it = m_elements.cbegin(); it != m_elements.cend(); ++it)
        if (it->Owner)
            ++children[*it->Owner];
    // The classes an element may carry; an element without a class passes as well. A new class in
    // the catalogue has to be added here.
    const QSet<int> classes{1, 2, 10, 180, 3000, 4000};
    for (auto it = m_elements.cbegin(); it != m_elements.cend(); ++it) {
        const QString code = QString::number(it.key());
        QVERIFY2(!it->Owner || m_elements.contains(*it->Owner), qPrintable(code));
        QVERIFY2(!it->DmgClass || classes.contains(*it->DmgClass), qPrintable(code));
        QVERIFY2(!it->DmgForm || forms.contains(*it->DmgForm), qPrintable(code));
        // Only bits 1, 2 and 4 may be set, and at least one must be: 5 allows methods 1 and 4,
        // while 0 and 8 both fail.
        QVERIFY2((it->InputMethod & ~7) == 0 && it->InputMethod != 0, qPrintable(code));
        // Nested elements can be made only below an element that has some.
        if (it->InputMethod & 4)
            QVERIFY2(children.value(it.key()) > 0, qPrintable(code));
    }
    // Element 1 is the root, so it has no owner.
    QVERIFY(!m_elements.value(1).Owner);
    for (const QVariantList &r : m_system->Rows("SELECT ElemMin, ElemMax FROM \"$DmgDesc\"")) {
        QVERIFY(m_elements.contains(r[0].toInt()));
        // The range must span more than one code: equal ends fail too.
        QVERIFY(r[0].toInt() < r[1].toInt());
    }
    QCOMPARE(m_system->Rows("SELECT DI_No FROM \"$DmgInp\" ORDER BY DI_No").size(), 3);
}

void TestWearContent::normsPerElementAndClass()
{
    // One row for every class, or one row for each of the two classes.
    const auto rows = m_system->Rows("SELECT Elem, COUNT(*), COUNT(WayCategory), MIN(WayCategory), "
                                     "MAX(WayCategory) FROM \"$DmgNorm\" GROUP BY Elem");
    // Both flags must be set at the end, so that each of the two forms is shown to occur and
    // neither branch goes untested.
    bool withClasses = false;
    bool withoutClass = false;
    for (const QVariantList &r : rows) {
        const QString code = r[0].toString();
        QVERIFY2(m_elements.contains(r[0].toInt()), qPrintable(code));
        // COUNT(WayCategory) skips NULL, so 0 means that no row of the element names a class; then
        // there must be a single row, or the choice between them would be open.
        if (r[2].toInt() == 0) {
            QVERIFY2(r[1].toInt() == 1, qPrintable(code));
            withoutClass = true;
        } else {
            // Two rows, both with a class, lowest 1 and highest 2, leave just the pair 1 and 2. A
            // doubled class 1 would fail on the maximum, and a classed row beside a NULL one on
            // the second count.
            QVERIFY2(r[1].toInt() == 2 && r[2].toInt() == 2 && r[3].toInt() == 1 && r[4].toInt() == 2,
                     qPrintable(code));
            withClasses = true;
        }
    }
    QVERIFY(withClasses);
    QVERIFY(withoutClass);
}

void TestWearContent::everyBridgeEvaluates_data()
{
    QTest::addColumn<qint32>("bridge");
    const auto bridges = m_demo->Rows("SELECT DISTINCT DD_Bridge FROM DmgData ORDER BY DD_Bridge");
    // Guards against a database with few or no wear rows, where the evaluation test would have
    // next to nothing to run on.
    QVERIFY(bridges.size() >= 10);
    for (const QVariantList &r : bridges)
        QTest::newRow(qPrintable(QStringLiteral("bridge %1").arg(r[0].toInt()))) << qint32(r[0].toInt());
}

void TestWearContent::everyBridgeEvaluates()
{
    QFETCH(qint32, bridge);
    // Declared before the tree, so it is destroyed after it; the tree is built with a pointer to
    // this object.
    TDbWearData data(*m_system, *m_demo, bridge);
    QVERIFY(data.RoadCategoryClass() > 0);
    // Also catches a bridge without any input year, whose year reads as 0.
    QVERIFY(data.CalcYear() > 1990 && data.CalcYear() <= data.GetCurrentYear());

    QList<TDmgTreeRow> rows;
    for (const QVariantList &r : m_demo->Rows("SELECT DD_BldSup, DD_Element, DD_SubElement FROM DmgData "
                                              "WHERE DD_Bridge = ?",
                                              {bridge})) {
        TDmgTreeRow row;
        row.BldSup = qint16(r[0].toInt());
        row.Element = qint16(r[1].toInt());
        row.SubElement = qint16(r[2].toInt());
        // An element missing from the catalogue gives a default row, with no owner, class 0 and an
        // empty name.
        const TElemRow element = m_elements.value(row.Element);
        if (element.Owner)
            row.Owner = qint16(*element.Owner);
        row.DmgClass = element.DmgClass.value_or(0);
        row.Name = element.Name;
        rows.append(row);
    }
    auto root = std::make_unique<TObjectNode>(QString());
    // The nodes are hung below root, which owns them as tree items; top is the uppermost wear
    // element, where the calculation starts.
    TDmg_SubElements *top = BuildWearTree(root.get(), rows, nullptr, &data);
    QVERIFY(top);
    QList<TDamageCalculator *> calculators;
    QList<QTreeWidgetItem *> nodes{root.get()};
    // Walks the tree level by level and keeps the nodes whose object is a calculator; any other
    // node is passed through for its children.
    while (!nodes.isEmpty()) {
        QTreeWidgetItem *node = nodes.takeFirst();
        if (auto *calculator = qobject_cast<TDamageCalculator *>(NodeObject(node)))
            calculators.append(calculator);
        for (int i = 0; i < node->childCount(); ++i)
            nodes.append(node->child(i));
    }
    // Every row of the bridge stands in the tree.
    QCOMPARE(calculators.size(), rows.size());

    // Fills the wear fields of the whole tree, so it has to come before every check on them below.
    top->CalculateSubtree();
    QVERIFY(data.Errors.isEmpty());
    QVERIFY(top->Complete);
    QVERIFY(top->CurrentYearWear > 0 && top->CurrentYearWear <= 100);
    // Wear may not fall between the year of calculation and the current year.
    QVERIFY(top->CurrentYearWear >= top->CalcYearWear);
    // The state record holds what the wear page would write there.
    const auto state = m_demo->Rows("SELECT St_Damage, St_ActionNo FROM State WHERE St_Bridge = ?", {bridge});
    QCOMPARE(state.size(), 1);
    // The state holds the wear for the current year, not for the calculation year. QCOMPARE allows
    // for rounding in the last digits of a double.
    QCOMPARE(state[0][0].toDouble(), top->CurrentYearWear);
    // The action number must follow from the same wear, so the two columns cannot drift apart.
    QCOMPARE(state[0][1].toInt(), GetDamageActionNo(top->CurrentYearWear));
    for (const TDamageCalculator *node : std::as_const(calculators)) {
        // Names the failing node as BldSup/Element, for example 1/1220.
        const QString where = QStringLiteral("%1/%2").arg(node->BldSup()).arg(node->Element());
        // Nested elements below every element whose wear comes from them, and each row's method allowed.
        if (node->InputKind == 2)
            QVERIFY2(!node->Children().isEmpty(), qPrintable(where));
        // A weighted sum over the children needs their factors to make a whole; the cones and dams of the
        // regulation structures each take their share of the rest whatever their number (checked below).
        const qint16 element = node->Element();
        const QList<TDamageCalculator *> children = node->ChildCalculators();
        // One child with a regulation role is enough to leave the parent out of the sum check.
        const bool regulation = std::any_of(children.cbegin(), children.cend(), [](const TDamageCalculator *child) {
            return RegulationRoleOf(child->Element()) != TRegulationRole::None;
        });
        // The four codes listed are exempt from the sum check as well; everything else with method
        // 2 must meet it.
        if (node->GetCalcMethod() == 2 && element != 130 && element != 150 && element != 185 && element != 4001
            && !regulation) {
            double factors = 0;
            for (const TDamageCalculator *child : node->ChildCalculators())
                factors += child->Factor;
            // The tolerance covers the rounding of stored factors: 0.3, 0.3 and 0.4 pass, while a
            // missing child of 0.05 leaves 0.95 and fails.
            QVERIFY2(std::abs(factors - 1) < 0.0001, qPrintable(where));
        }
        const auto method = m_demo->Rows("SELECT DD_InputMethod FROM DmgData WHERE DD_Bridge = ? AND DD_BldSup = ? "
                                         "AND DD_Element = ?",
                                         {bridge, node->BldSup(), node->Element()});
        // A row that names a subelement takes its allowed methods from that entry, otherwise from
        // the element itself.
        const int key = node->SubElement() != 0 ? node->SubElement() : node->Element();
        // The stored method is tested as a bit: with 5 allowed, methods 1 and 4 pass and 2 fails.
        // A row that is not found reads as method 0 and fails too.
        QVERIFY2(m_elements.value(key).InputMethod & method.value(0).value(0).toInt(), qPrintable(where));
        // Norms for every calculator that is not entered by hand.
        if (node->GetCalcMethod() != 1)
            QVERIFY2(node->NormLevel > 1, qPrintable(where));
        if (node->GetCalcMethod() == 0)
            QVERIFY2(node->Complete, qPrintable(where));
        // One range serves years, rates and percentages alike, so it only catches gross errors; -1
        // is still accepted. The isfinite test comes first and stops infinities and NaN.
        for (double value : {node->Lambda, node->Uo, node->To, node->CalcYearWear, node->CurrentYearWear,
                             node->NormInputWear, node->NormCalcYearWear, node->NormCurrentYearWear})
            QVERIFY2(std::isfinite(value) && value >= -1 && value <= 100, qPrintable(where));
        // The texts may show numbers worked out while formatting, which the field checks above
        // would not see, so they are searched for NaN and infinity in any letter case.
        const QString text = node->GetActualSummaryText() + node->GetNormSummaryText();
        QVERIFY2(!text.isEmpty() && !text.contains(u"nan", Qt::CaseInsensitive)
                     && !text.contains(u"inf", Qt::CaseInsensitive),
                 qPrintable(where));
    }
}

// A bridge without wear rows holds no state wear, as its wear page writes it: opening the page changes nothing.
void TestWearContent::noWearRowsNoStateWear()
{
    // NOT IN gives no rows at all once the inner list contains a NULL, so the count below also
    // guards against a wear row without a bridge.
    const auto bare = m_demo->Rows("SELECT St_Bridge, St_Damage, St_ActionNo FROM State WHERE St_Bridge NOT IN "
                                   "(SELECT DD_Bridge FROM DmgData) ORDER BY St_Bridge");
    QVERIFY(bare.size() >= 10);
    for (const QVariantList &r : bare) {
        const QByteArray bridge = QByteArray::number(r[0].toInt());
        // The wear must be NULL; a stored 0 would count as a value and fail.
        QVERIFY2(!r[1].isValid(), bridge.constData());
        // A NULL action number reads as 0 and fails, so -1 has to be stored explicitly.
        QVERIFY2(r[2].toInt() == -1, bridge.constData());
    }
}

// The significance factors of the cones and dams are what the regulation factors dialog gives for the stored base
// lengths (values 11 and 12 of the structure), the slope fortification and the apron keep those of the catalogue.
void TestWearContent::regulationFactorsFollowTheirLengths()
{
    // Takes the structures at element 5000 entered through nested elements (method 4). Their
    // DD_SubElement is the catalogue code that owns the rows below them.
    const auto structures = m_demo->Rows("SELECT DD_Bridge, DD_SubElement FROM DmgData WHERE DD_Element = 5000 "
                                         "AND DD_BldSup = -1 AND DD_InputMethod = 4 ORDER BY DD_Bridge");
    QVERIFY(!structures.isEmpty());
    for (const QVariantList &structure : structures) {
        const int bridge = structure[0].toInt();
        // The children are found through this code, not through 5000: a row belongs to the
        // structure when its catalogue owner equals it.
        const int owner = structure[1].toInt();
        QList<std::pair<qint16, double>> rows;
        for (const QVariantList &r : m_demo->Rows("SELECT DD_Element, DD_Factor FROM DmgData WHERE DD_Bridge = ? "
                                                  "AND DD_BldSup = -1 ORDER BY DD_Element",
                                                  {bridge}))
            if (m_elements.value(r[0].toInt()).Owner == owner)
                rows.append({qint16(r[0].toInt()), r[1].toDouble()});
        // A structure entered by method 4 must have nested rows; without them the loop at the end
        // would check nothing.
        QVERIFY(!rows.isEmpty());
        TRegulationData data;
        // The order matters: the rows are loaded first, then the two lengths are set, and only
        // then are the factors computed and read back.
        LoadRegulationFactors(data, rows);
        const auto length = [&](int valueNo) {
            const auto value = m_demo->Rows("SELECT DE_Value FROM DmgExtra WHERE DE_Bridge = ? AND DE_BldSup = -1 "
                                            "AND DE_Element = 5000 AND DE_ValueNo = ?",
                                            {bridge, valueNo});
            // A length that is not stored counts as 0, in keeping with the extra value store,
            // which does not write zeros.
            return value.isEmpty() ? 0.0 : value[0][0].toDouble();
        };
        data.ConeBaseLength = length(11);
        data.DamBaseLength = length(12);
        ComputeRegulationFactors(data);
        for (const auto &[code, factor] : std::as_const(rows)) {
            const QString where = QStringLiteral("bridge %1, element %2").arg(bridge).arg(code);
            const TRegulationRole role = RegulationRoleOf(code);
            // Every nested row must have a role, so a foreign element under the structure is
            // reported instead of being compared with the catalogue.
            QVERIFY2(role != TRegulationRole::None, qPrintable(where));
            // An empty result means that the dialog computes no factor for this element, and the
            // stored one must then equal the catalogue's.
            if (const std::optional<double> expected = RegulationFactorOf(data, code)) {
                // The comparison is relative, to about twelve digits, so an expected 0 is matched
                // only by an exact 0.
                QVERIFY2(qFuzzyCompare(factor, *expected),
                         qPrintable(where + QStringLiteral(": %1, not %2").arg(factor).arg(*expected)));
            } else {
                const auto catalogue = m_system->Rows("SELECT DmgFactor FROM \"$DmgElem\" WHERE ID = ?", {code});
                QVERIFY2(!catalogue.isEmpty() && qFuzzyCompare(factor, catalogue[0][0].toDouble()), qPrintable(where));
            }
        }
    }
}

QTEST_MAIN(TestWearContent)
#include "test_wear_content.moc"
