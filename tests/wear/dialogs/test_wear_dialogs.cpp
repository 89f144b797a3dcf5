// The wear dialogs' rules (support price factors and part shares, deck characteristics, element sets, the
// manual levels, the regulation factors) and
// their writes (element rows, spans, supports, renumbering, pedestals, deletion) on a working database made
// from the schema, with failures injected by triggers: a refused write changes no table.

#include "platform/base/app_title.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/text/format.h"
#include "test_support.h"
#include "wear/dialogs/element_set.h"
#include "wear/dialogs/manual_input.h"
#include "wear/dialogs/part_writes.h"
#include "wear/dialogs/regulation.h"
#include "wear/dialogs/wear_rules.h"
#include "wear/page/wear_advice.h"
#include "wear/page/wear_rows.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#include <memory>

// The macro specialises a Qt template for the type, so it must stand at global scope, ahead of the
// anonymous namespace, and needs the complete definition of TElementSetRow from element_set.h.
Q_DECLARE_METATYPE(TElementSetRow)

namespace {

// The SQL scripts below write this number as a literal 7. Changing the constant alone would put
// their rows under another bridge than the one passed to the write functions, and the expected
// rows would no longer be found.
constexpr qint32 Bridge = 7;

using TRows = QList<QVariantList>;

TPartContext Context()
{
    // The predicate marks 1231 as the one element of the manual class, the same condition
    // elementRow uses for the last field of its row. The years are in order, so both can be
    // stored.
    return TPartContext{Bridge, TWearYears{1980, 2020}, [](qint16 element) {
                            return element == 1231;
                        }};
}

// The number comes first, then the span type 186, which lands in DD_SubElement of element 185. The
// last four figures become its DmgExtra values 1 to 4, with 11.36 as the length. Method 4 is
// passed where the span is to have nested rows; the default 2 gives a span without them.
TSpanData Span(qint16 no, int method = 2)
{
    return TSpanData{no, 186, method, 11.36, 1.0, 12.0, 2.0};
}

} // namespace

// QtTest runs a slot once for each row of the slot with the same name plus "_data", and calls init
// and cleanup around every such run. No row therefore sees what another has written, and a Refused
// trigger lives no longer than its own run. The write tests share one pattern: build rows through
// the real functions and raw SQL, take a snapshot with Tables, call the function under test, then
// compare outcome and snapshot.
class TestWearDialogs : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after the directory so that it is destroyed before it: members go in reverse order,
    // and the database file lies inside that directory.
    std::unique_ptr<TDatabase> m_db;

    // Every wear row of the three tables, in key order.
    TRows Tables() const
    {
        // The three results are joined into one list so that a single QCOMPARE covers a whole
        // write. The leading letter keeps a row of one table from passing for a row of another,
        // and it takes position 1, which is why the sort positions start at 2. The fixed order
        // makes two snapshots comparable. DD_CalcDamage is not part of it.
        TRows rows;
        for (const char *sql :
             {"SELECT 'D', DD_Bridge, DD_BldSup, DD_Element, DD_SubElement, DD_InputMethod, DD_InputDamage, DD_Factor, "
              "DD_ChangeOfDamage, DD_StartYear, DD_InputYear FROM DmgData ORDER BY 2, 3, 4",
              "SELECT 'P', DP_Bridge, DP_BldSup, DP_Element, DP_ParamNo, DP_ParamValue FROM DmgParam ORDER BY 2, 3, 4, "
              "5",
              "SELECT 'E', DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo, DE_Value FROM DmgExtra ORDER BY 2, 3, 4, 5"})
            rows << m_db->SelectRows(QLatin1String(sql));
        return rows;
    }
    TRows Select(const char *sql) const { return m_db->SelectRows(QLatin1String(sql)); }
    // Makes the given event on the table fail from now on. ABORT undoes the refused statement
    // alone and leaves an open transaction open, so taking back the earlier statements is up to
    // the code under test. SQLite triggers fire per row: an UPDATE or DELETE that matches nothing
    // is not refused, so a test must first store a row for it to hit. The trigger name is fixed,
    // which allows one call per database.
    void Refuse(const char *table, const char *event)
    {
        m_db->ExecScript(QStringLiteral("CREATE TRIGGER Refused BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'refused'); "
                                        "END;")
                             .arg(QLatin1String(event), QLatin1String(table)));
    }

private Q_SLOTS:
    // Runs once before all the tests and turns the standard paths to Qt's test locations, away
    // from the user's own settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Builds an empty database before every run, data rows included. A failed QVERIFY here makes
    // QtTest skip the test itself, so no test meets a half-made schema.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_db = std::make_unique<TDatabase>(QStringLiteral("Work"), QStringLiteral("work.sqlite"));
        m_db->Open(m_dir->path(), true);
        // The directory macro has to be a string literal supplied by the build, because it is
        // joined with "/working" at compile time.
        const QDir schema(QStringLiteral(VELMAROD_SCHEMA_DIR "/working"));
        // The scripts run in name order. One that needs a table from another must therefore sort
        // after it.
        for (const QString &name : schema.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
            QFile file(schema.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            m_db->ExecScript(QString::fromUtf8(file.readAll()));
        }
    }

    // The database goes first, as with the members' own order: on some platforms a directory
    // cannot be removed while a file in it is still open.
    void cleanup()
    {
        m_db.reset();
        m_dir.reset();
    }

    // ---- Support rules ----

    void priceFactor_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("extra");
        QTest::addColumn<double>("price");
        // The extra figure is a height or a span length, depending on the type. Rows in pairs
        // stand on either side of a step: for 4040 a height of 5 still gives 4.0 while 6 gives
        // 5.0, and for 4020 a length of 20 gives 0.5 while 21 gives 0.7.
        QTest::newRow("4040 at height 6") << 4040 << 6.0 << 5.0;
        QTest::newRow("4040 at height 5") << 4040 << 5.0 << 4.0;
        QTest::newRow("4020 span 21") << 4020 << 21.0 << 0.7;
        QTest::newRow("4020 span 20") << 4020 << 20.0 << 0.5;
        QTest::newRow("4030 span 41") << 4030 << 41.0 << 2.0;
        QTest::newRow("4050 at 5") << 4050 << 5.0 << 6.0;
        QTest::newRow("4120 any") << 4120 << 0.0 << 1.0;
        QTest::newRow("4130 at 6") << 4130 << 6.0 << 4.0;
        QTest::newRow("4140 at 5") << 4140 << 5.0 << 5.0;
        QTest::newRow("4150 at 5.01") << 4150 << 5.01 << 10.0;
        // 4015 has no price of its own in the rule, so the result is 0 even with an extra of 9.
        QTest::newRow("4015 typed") << 4015 << 9.0 << 0.0;
    }
    void priceFactor()
    {
        QFETCH(int, type);
        QFETCH(double, extra);
        QFETCH(double, price);
        // QCOMPARE compares doubles with a relative tolerance. Against an expected 0.0 that
        // tolerance shrinks to nothing, so the 4015 row demands an exact zero.
        QCOMPARE(SupportPriceFactor(qint16(type), extra), price);
    }

    void partShares_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("spanType");
        QTest::addColumn<bool>("pedestals");
        QTest::addColumn<QList<double>>("shares");
        // The shares of a found row add up to 1, and the fourth belongs to the pedestals: it is 0
        // without them, and the other parts then take more. For 4040 with span type 1 that means
        // 0.4 + 0.3 + 0.1 + 0.2 with pedestals and 0.5 + 0.38 + 0.12 without.
        QTest::newRow("4130 without pedestals") << 4130 << 2 << false << QList<double>{1, 0, 0, 0};
        QTest::newRow("4130 type 4 with pedestals") << 4130 << 4 << true << QList<double>{0.7, 0, 0, 0.3};
        QTest::newRow("4040 type 1 with pedestals") << 4040 << 1 << true << QList<double>{0.4, 0.3, 0.1, 0.2};
        QTest::newRow("4040 type 1 without") << 4040 << 1 << false << QList<double>{0.5, 0.38, 0.12, 0};
        QTest::newRow("4015 type 3 with") << 4015 << 3 << true << QList<double>{0.5, 0.3, 0.1, 0.1};
        // An empty list stands for "no shares defined". Span type 4 has a row for 4130 but none
        // for 4040.
        QTest::newRow("abutment type 4: no row") << 4040 << 4 << true << QList<double>{};
    }
    void partShares()
    {
        QFETCH(int, type);
        QFETCH(int, spanType);
        QFETCH(bool, pedestals);
        QFETCH(QList<double>, shares);
        const auto found = SupportPartShares(qint16(type), spanType, pedestals);
        // Presence is checked before content, so a missing result fails here and is never
        // dereferenced below.
        QCOMPARE(found.has_value(), !shares.isEmpty());
        if (found)
            QCOMPARE(QList<double>(found->begin(), found->end()), shares);
    }

    void extraLine_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("none");
        QTest::addColumn<QString>("caption");
        // The two answers are independent: 4015 and 4120 take no extra figure and still get the
        // height caption. Of these types 4020 is the one whose figure is a span length.
        QTest::newRow("4015") << 4015 << true << QStringLiteral("Высота опоры, м");
        QTest::newRow("4020") << 4020 << false << QStringLiteral("Длина пролета, м");
        QTest::newRow("4130") << 4130 << false << QStringLiteral("Высота опоры, м");
        QTest::newRow("4120") << 4120 << true << QStringLiteral("Высота опоры, м");
    }
    void extraLine()
    {
        QFETCH(int, type);
        QFETCH(bool, none);
        QFETCH(QString, caption);
        QCOMPARE(SupportTypeHasNoExtra(qint16(type)), none);
        QCOMPARE(SupportExtraCaption(qint16(type)), caption);
    }

    // ---- Deck and element sets ----

    void deckCharacteristics_data()
    {
        QTest::addColumn<QString>("footPath");
        QTest::addColumn<QString>("railing");
        QTest::addColumn<QString>("protect");
        QTest::addColumn<int>("foot");
        QTest::addColumn<int>("rail");
        QTest::addColumn<int>("guard");
        // The text holds words of two rules, monolithic (143) and raised (141), and the monolithic
        // rule is tried first. Swapping the order of the rules would turn this row into 141.
        QTest::newRow("first rule wins") << QStringLiteral("монолитные повышенные") << QStringLiteral("ж/б")
                                         << QStringLiteral("бордюр") << 143 << 152 << 161;
        // "Металлические на ж/б" also contains the letters that lead to 152, so the metal rule has
        // to come before the reinforced concrete one.
        QTest::newRow("metal beats Ж and Б") << QStringLiteral("пониженные") << QStringLiteral("Металлические на ж/б")
                                             << QStringLiteral("парапет") << 142 << 151 << 162;
        // An empty text falls to a default: 141 for the footpath and 151 for the railing. The next
        // row shows the default of the guard, 162.
        QTest::newRow("nothing known") << QString() << QString() << QStringLiteral("барьерное") << 141 << 151 << 163;
        QTest::newRow("raised") << QStringLiteral("ПОВЫШЕННЫЕ") << QStringLiteral("деревянные") << QString() << 141
                                << 151 << 162;
    }
    void deckCharacteristics()
    {
        QFETCH(QString, footPath);
        QFETCH(QString, railing);
        QFETCH(QString, protect);
        QFETCH(int, foot);
        QFETCH(int, rail);
        QFETCH(int, guard);
        QCOMPARE(int(FootPathCharacteristic(footPath)), foot);
        QCOMPARE(int(RailingCharacteristic(railing)), rail);
        QCOMPARE(int(ProtectCharacteristic(protect)), guard);
    }

    void structureSet()
    {
        // The stem "монол" is enough to be recognised: it gives element 140 the characteristic 143
        // below. A row reads element, characteristic, input method.
        const QList<TElementSetRow> rows = StructureElementSet(TDeckTexts{1, QStringLiteral("монол"), {}, {}});
        // Order is part of the result here: elements 1 and 2 open the list as nested ones (method
        // 4), and 5000 closes it as a manual one (method 2). For 120 and 140 it is enough that
        // they are present.
        QCOMPARE(rows.first(), (TElementSetRow{1, 0, 4}));
        QCOMPARE(rows.value(1), (TElementSetRow{2, 0, 4}));
        QVERIFY(rows.contains(TElementSetRow{120, 121, 1}));
        QVERIFY(rows.contains(TElementSetRow{140, 143, 1}));
        QCOMPARE(rows.last(), (TElementSetRow{5000, 5005, 2}));
        // Companions depend on the element together with its characteristic, with 0 for an element
        // that has none. A pair without companions, such as 140 with 143, gives an empty list and
        // no error.
        QCOMPARE(CompanionElements(150, 152), QList<qint16>({156, 157, 158}));
        QCOMPARE(CompanionElements(130, 133), QList<qint16>({146, 147}));
        QCOMPARE(CompanionElements(110, 0), QList<qint16>({111, 112}));
        QVERIFY(CompanionElements(140, 143).isEmpty());
    }

    void preferredMethod_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("method");
        // The bits are the allowed methods: 1 table, 2 manual, 4 nested. The choice goes 4, then
        // 1, then 2, so it is neither the highest nor the lowest bit: 6 = 4 + 2 gives 4, but 3 = 1
        // + 2 gives 1. No bits give 0, which callers treat as a bad method.
        QTest::newRow("nested first") << 6 << 4;
        QTest::newRow("table before manual") << 3 << 1;
        QTest::newRow("manual") << 2 << 2;
        QTest::newRow("none") << 0 << 0;
    }
    void preferredMethod()
    {
        QFETCH(int, bits);
        QFETCH(int, method);
        QCOMPARE(PreferredInputMethod(bits), method);
    }

    // The nested set of a support type: its parts node takes its characteristic, the pedestal only with a share,
    // an element without an allowed method is made with method 0 and told.
    void nestedSet_data()
    {
        QTest::addColumn<double>("pedestalShare");
        QTest::addColumn<bool>("pedestal");
        QTest::newRow("pedestals") << 0.2 << true;
        QTest::newRow("no pedestals") << 0.0 << false;
    }
    void nestedSet()
    {
        QFETCH(double, pedestalShare);
        QFETCH(bool, pedestal);
        TDmgCatalog catalog;
        // The tests vary just the id, the owner and the method bits; the owner id is what builds
        // the tree.
        const auto add = [&catalog](int id, int owner, int bits) {
            catalog.Add(TDmgElemInfo{qint16(id), qint16(owner), bits, QStringLiteral("Э%1").arg(id), 1, -1.0, {}});
        };
        // The tree under 4015: 4201 holds 1001 and 1009, 4409 holds its characteristic 4410, and
        // 4410 holds 4420 and the pedestal 4450. 3001 is a direct child too, yet it does not
        // appear in the expected set.
        add(4015, 4001, 6);
        add(4201, 4015, 6);
        add(1001, 4201, 3);
        add(1009, 4201, 0);
        add(4409, 4015, 4);
        add(4410, 4409, 4);
        add(4420, 4410, 2);
        add(4450, 4410, 2);
        add(3001, 4015, 4);
        // Makes 4410 a characteristic of 4409. The walk then writes it into the row of 4409 and
        // goes on with the children of 4410, without giving 4410 a row of its own.
        catalog.AddRange(4409, 4410);
        const TNestedSet set = NestedElementSet(catalog, 4015, pedestalShare);
        // Parents come before their children, and the key 4015 itself is not listed. The methods
        // follow the bits: 4201 has 6 and becomes 4, 1001 has 3 and becomes 1, 1009 has 0 and
        // stays 0, 4420 has 2 and stays 2.
        QList<TElementSetRow> expected{{4201, 0, 4}, {1001, 0, 1}, {1009, 0, 0}, {4409, 4410, 4}, {4420, 0, 2}};
        if (pedestal)
            expected << TElementSetRow{4450, 0, 2};
        QCOMPARE(set.Rows, expected);
        // Set by 1009, whose bits are 0. The row is still made, so a bad method is a warning and
        // does not stop the set.
        QVERIFY(set.BadMethod);
        // 1001 is known but has no children, and that is an empty set. A key the classifier does
        // not know raises an exception instead, as noNestedElements checks.
        QVERIFY(NestedElementSet(catalog, 1001, pedestalShare).Rows.isEmpty());
    }

    // Each element allowed no input method is told on its own, as a plain message.
    void badMethodsTold()
    {
        TDmgCatalog catalog;
        // 4015 carries valid bits and owns the two bad elements. 1008 allows nothing, and 1009 has
        // bit 8, which is none of the three known methods; both count as bad.
        catalog.Add(TDmgElemInfo{4015, 4001, 6, QStringLiteral("Опора"), 1, -1.0, {}});
        catalog.Add(TDmgElemInfo{1008, 4015, 0, QStringLiteral("Э1"), 1, -1.0, {}});
        catalog.Add(TDmgElemInfo{1009, 4015, 8, QStringLiteral("Э2"), 1, -1.0, {}});
        const TNestedSet set = NestedElementSet(catalog, 4015, 0.0);
        QCOMPARE(set.BadMethodElements, (QList<qint16>{1008, 1009}));
        // The answerer is not passed to TellBadMethods, yet it records the messages, so it has to
        // exist before that call.
        TAnswerer answerer;
        TellBadMethods(set);
        // One recorded message is text, title and a final 0, joined by bars. The text does not
        // name the element, so two bad elements give two equal entries; the count is what tells
        // them apart from a single combined message.
        const QString told =
            QStringLiteral("Неверный способ ввода износа|") + ApplicationTitle() + QStringLiteral("|0");
        QCOMPARE(answerer.Asked, (QStringList{told, told}));
    }

    // A key the classifier lacks, or a structure set none of whose elements it holds, makes nothing and says so.
    void noNestedElements()
    {
        TDmgCatalog catalog;
        catalog.Add(TDmgElemInfo{4015, 4001, 6, QStringLiteral("Опора"), 1, -1.0, {}});
        // Returns the message of the exception, or an empty string when nothing was thrown. An
        // expected failure that does not happen thus shows up as a mismatch.
        const auto message = [](const auto &make) {
            try {
                make();
            } catch (const Exception &e) {
                return e.Message();
            }
            return QString();
        };
        const QString expected = QStringLiteral("Не могу создать вложенные элементы");
        QCOMPARE(message([&] { NestedElementSet(catalog, 4016, 0.0); }), expected);
        // Neither 1 nor 2 is in the catalog, so nothing would be left to make and the call throws.
        // With at least one known element, as in the next check, the unknown ones are dropped
        // silently.
        QCOMPARE(message([&] { KnownElements(catalog, {{1, 0, 4}, {2, 0, 4}}); }), expected);
        QCOMPARE(KnownElements(catalog, {{1, 0, 4}, {4015, 0, 4}}), (QList<TElementSetRow>{{4015, 0, 4}}));
    }

    // ---- Recommendations ----

    // Two lines of one record: the second repeats the first as "-//-" in the same zone.
    void recommendationLines_data()
    {
        QTest::addColumn<double>("calc");
        QTest::addColumn<double>("current");
        QTest::addColumn<QList<double>>("levels");
        QTest::addColumn<QList<int>>("zones");
        QTest::addColumn<QString>("second");
        // A zone reaches up to and including its level. With levels 10, 20 and 30, the value 10 is
        // zone 1, 12 and 20 are zone 2, 20.01 is zone 3 and 31 is zone 4. With all levels 0 a
        // positive value lies above every one of them and lands in zone 4.
        QTest::newRow("12 and 14 under 10 and 20")
            << 12.0 << 14.0 << QList<double>{10, 20, 30} << QList<int>{2, 2} << QStringLiteral("-//-");
        QTest::newRow("equal to U2 is zone 2")
            << 20.0 << 20.01 << QList<double>{10, 20, 30} << QList<int>{2, 3} << QStringLiteral("зона 3");
        QTest::newRow("no norms: zone 4")
            << 5.0 << 7.0 << QList<double>{0, 0, 0} << QList<int>{4, 4} << QStringLiteral("-//-");
        QTest::newRow("equal to U1 is zone 1")
            << 10.0 << 31.0 << QList<double>{10, 20, 30} << QList<int>{1, 4} << QStringLiteral("зона 4");
    }
    void recommendationLines()
    {
        QFETCH(double, calc);
        QFETCH(double, current);
        QFETCH(QList<double>, levels);
        QFETCH(QList<int>, zones);
        QFETCH(QString, second);
        const int first = WearZone(calc, levels[0], levels[1], levels[2]);
        const int next = WearZone(current, levels[0], levels[1], levels[2]);
        QCOMPARE((QList<int>{first, next}), zones);
        // The caller keeps this between the lines of one record, and RecommendationLine reads and
        // updates it. No zone is -1, so the first line is written in full; the second turns into
        // "-//-" only if its zone equals the one left here.
        int lastZone = -1;
        QCOMPARE(RecommendationLine(QStringLiteral("зона %1").arg(first), first, lastZone),
                 QStringLiteral("зона %1").arg(first));
        QCOMPARE(RecommendationLine(QStringLiteral("зона %1").arg(next), next, lastZone), second);
        // An empty text starts the record anew.
        QCOMPARE(RecommendationLine(QString(), next, lastZone), QString());
        // Without this reset, the first line of the next record would be shortened whenever it
        // fell into the same zone as the last line of this one.
        QCOMPARE(lastZone, -1);
    }

    // ---- Element rows ----

    void elementRow_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("element");
        QTest::addColumn<int>("building");
        QTest::addColumn<int>("inspection");
        QTest::addColumn<QVariantList>("row");
        // The row lists input damage, change of damage, start year and input year. A nested
        // element (method 4) gets its damage from below, so its own damage and years stay NULL and
        // the change field is -1. Other methods start with damage 0.0 and their own number in the
        // change field.
        QTest::newRow("method 4") << 4 << 180 << 1980 << 2020 << QVariantList{QVariant(), -1, QVariant(), QVariant()};
        QTest::newRow("method 1") << 1 << 100 << 1980 << 2020 << QVariantList{0.0, 1, 1980, 2020};
        QTest::newRow("manual class") << 2 << 1231 << 1980 << 2020 << QVariantList{0.0, 2, 1980, 2020};
        // 2021 lies after 2020, so neither year is stored. In the next row -1 means there was no
        // inspection: it is not compared with 1980, and only the input year stays NULL.
        QTest::newRow("reversed years") << 1 << 100 << 2021 << 2020 << QVariantList{0.0, 1, QVariant(), QVariant()};
        QTest::newRow("no inspection") << 1 << 100 << 1980 << -1 << QVariantList{0.0, 1, 1980, QVariant()};
    }
    void elementRow()
    {
        QFETCH(int, method);
        QFETCH(int, element);
        QFETCH(int, building);
        QFETCH(int, inspection);
        QFETCH(QVariantList, row);
        // The support or span number is -1 here, the characteristic 0 and the factor 0.25. The
        // last field carries the manual class flag that Context supplies through its predicate.
        TElementRow r{Bridge, -1, qint16(element), 0, method, 0.25, element == 1231};
        QCOMPARE(InsertElementRow(m_db.get(), r, TWearYears{building, inspection}), TInsertOutcome::Inserted);
        const QVariantList stored =
            m_db->SelectRows(QStringLiteral("SELECT DD_InputDamage, DD_ChangeOfDamage, DD_StartYear, DD_InputYear, "
                                            "DD_Factor, DD_CalcDamage FROM DmgData"))
                .value(0);
        QCOMPARE(stored.mid(0, 4), row);
        QCOMPARE(stored.value(4).toDouble(), 0.25);
        QCOMPARE(stored.value(5).toDouble(), 0.0);
        // The same key again is "already exists"; another failure is raised as it is.
        QCOMPARE(InsertElementRow(m_db.get(), r, {}), TInsertOutcome::AlreadyExists);
        // SQLite reports a duplicate key and a trigger's refusal both as constraint errors. Moving
        // to element 110, whose key is free, makes sure that the refusal is what is met, and that
        // it is not mistaken for "already exists".
        Refuse("DmgData", "INSERT");
        r.Element = 110;
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, InsertElementRow(m_db.get(), r, {}));
    }

    // ---- Spans ----

    void createSpan()
    {
        // One call makes four rows: the span itself as 185 with its type as characteristic, the
        // bearing group 3001 as a nested element, and its two members 3100 and 3200, each with
        // half of the weight.
        QCOMPARE(CreateSpanRows(m_db.get(), Context(), Span(1)), TPartOutcome::Written);
        QCOMPARE(
            Select("SELECT DD_BldSup, DD_Element, DD_SubElement, DD_InputMethod, DD_Factor FROM DmgData ORDER BY "
                   "DD_Element"),
            (TRows{{1, 185, 186, 2, 0.0}, {1, 3001, 0, 4, 0.0}, {1, 3100, 3101, 1, 0.5}, {1, 3200, 3201, 1, 0.5}}));
        QCOMPARE(Select("SELECT DE_BldSup, DE_Element, DE_ValueNo, DE_Value FROM DmgExtra ORDER BY DE_ValueNo"),
                 (TRows{{1, 185, 1, 11.36}, {1, 185, 2, 1.0}, {1, 185, 3, 12.0}, {1, 185, 4, 2.0}}));
        // The number is taken: nothing more is written.
        const TRows before = Tables();
        QCOMPARE(CreateSpanRows(m_db.get(), Context(), Span(1)), TPartOutcome::AlreadyExists);
        QCOMPARE(Tables(), before);
    }

    // A span whose bearing-part rows were left behind is "already exists" without its own row staying.
    void createSpanOverLeftBearingRows()
    {
        // Leaves 3100 under number 2 while 185 is still free there. The span's own row therefore
        // does not collide, but one of the bearing rows does, and the rows already made by the
        // call must go again.
        m_db->ExecSQL(QStringLiteral("INSERT INTO DmgData (DD_Bridge, DD_BldSup, DD_Element) VALUES (?, 2, 3100)"),
                      {Bridge});
        const TRows before = Tables();
        QCOMPARE(CreateSpanRows(m_db.get(), Context(), Span(2)), TPartOutcome::AlreadyExists);
        QCOMPARE(Tables(), before);
    }

    void failedWriteChangesNothing_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("what");
        // Each row refuses a table other than DmgData, so rows of DmgData may already be changed
        // when the failure comes. That is the case in which a missing rollback would show in the
        // snapshot.
        QTest::newRow("create: values refused")
            << QStringLiteral("DmgExtra") << QStringLiteral("INSERT") << QStringLiteral("create");
        QTest::newRow("renumber: extra refused")
            << QStringLiteral("DmgExtra") << QStringLiteral("UPDATE") << QStringLiteral("renumber");
        QTest::newRow("renumber: params refused")
            << QStringLiteral("DmgParam") << QStringLiteral("UPDATE") << QStringLiteral("renumber");
        QTest::newRow("deletion: params refused")
            << QStringLiteral("DmgParam") << QStringLiteral("DELETE") << QStringLiteral("delete");
        QTest::newRow("pedestal off: extra refused")
            << QStringLiteral("DmgExtra") << QStringLiteral("DELETE") << QStringLiteral("pedestal");
    }
    void failedWriteChangesNothing()
    {
        QFETCH(QString, table);
        QFETCH(QString, event);
        QFETCH(QString, what);
        QCOMPARE(CreateSpanRows(m_db.get(), Context(), Span(1, 4)), TPartOutcome::Written);
        // Gives the triggers something to hit: 1215 has a parameter for the renumbering and the
        // deletion, and 3100 has a parameter and a value that move along with the bearing group.
        m_db->ExecScript(QStringLiteral(
            "INSERT INTO DmgData (DD_Bridge, DD_BldSup, DD_Element, DD_InputMethod) VALUES (7, 1, 1211, 4), "
            "(7, 1, 1215, 1);"
            "INSERT INTO DmgParam (DP_Bridge, DP_BldSup, DP_Element, DP_ParamNo, DP_ParamValue) VALUES (7, 1, 1215, "
            "'1', 30), (7, 1, 3100, '2', 10);"
            "INSERT INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo, DE_Value) VALUES (7, 1, 3100, 1, "
            "4);"));
        // The seventh field is the pedestal switch, 1 for on and 2 for off. The fourth share, 0.2,
        // belongs to the pedestals.
        TSupportData support{3, 4040, 4, 6, 5, 1, 1, {0.4, 0.3, 0.1, 0.2}};
        QCOMPARE(CreateSupportRows(m_db.get(), Context(), support), TPartOutcome::Written);
        // 4679 is the parts node with characteristic 4680, and 4720 is its pedestal. The value of
        // 4720 is there so that switching the pedestals off has a DmgExtra row to delete.
        m_db->ExecScript(QStringLiteral("INSERT INTO DmgData (DD_Bridge, DD_BldSup, DD_Element, DD_SubElement) VALUES "
                                        "(7, 3, 4679, 4680), (7, 3, 4720, 0);"
                                        "INSERT INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo, DE_Value) "
                                        "VALUES (7, 3, 4720, 1, 9);"));
        const TRows before = Tables();
        // Must follow the setup and the snapshot, since the setup itself inserts into the tables
        // that are refused. The temporary byte arrays live until the end of the statement, so the
        // pointers taken from them stay valid during the call.
        Refuse(table.toLatin1().constData(), event.toLatin1().constData());
        // First the nested elements, then the bearing group, then the characteristic of the parts
        // node; a span has no such node and passes -1.
        const TNestedElements nested{{1211, 1215}, {3001, 3100, 3200}, -1};
        bool failed = false;
        try {
            if (what == u"create") {
                // Number 5 is free, so the call cannot leave early with "already exists" and has
                // to reach the refused insert.
                CreateSpanRows(m_db.get(), Context(), Span(5));
            } else if (what == u"renumber") {
                TSpanData after = Span(1, 4);
                after.No = 9;
                EditSpanRows(m_db.get(), Context(), Span(1, 4), after, nested);
            } else if (what == u"delete") {
                // DeletePartWearRows is run inside a transaction of the caller, while the create
                // and edit calls here are made without one. When the deletion throws, Commit is
                // skipped and the transaction is rolled back as it goes out of scope.
                TTransaction transaction(m_db.get());
                DeletePartWearRows(m_db.get(), Bridge, 1, {185, 1211, 1215}, {185, 1211, 1215});
                transaction.Commit();
            } else {
                TSupportData off = support;
                off.Pedestals = 2;
                EditSupportRows(m_db.get(), Context(), support, off, TNestedElements{{4679, 4720}, {}, 4680});
            }
        } catch (const EDatabaseError &) {
            // Set only by a database exception. A call that merely returned another outcome would
            // leave it false and fail the test.
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(Tables(), before);
        // A transaction left open would make the tables look right on this connection while
        // blocking or swallowing later writes.
        QVERIFY(!m_db->InTransaction());
    }

    // Renumbering moves the nested rows, their parameters and values and the bearing-part group with its values;
    // a taken number met half way changes nothing.
    void renumberSpan_data()
    {
        QTest::addColumn<bool>("taken");
        QTest::newRow("free") << false;
        QTest::newRow("bearing group number taken") << true;
    }
    void renumberSpan()
    {
        QFETCH(bool, taken);
        QCOMPARE(CreateSpanRows(m_db.get(), Context(), Span(1, 4)), TPartOutcome::Written);
        // 4001 belongs to a support that shares number 1 with the span. Spans and supports use the
        // same number column, so renumbering has to pick rows by element as well as by number.
        m_db->ExecScript(QStringLiteral(
            "INSERT INTO DmgData (DD_Bridge, DD_BldSup, DD_Element, DD_InputMethod) VALUES (7, 1, 1211, 4), "
            "(7, 1, 1215, 1), (7, 1, 4001, 2);"
            "INSERT INTO DmgParam (DP_Bridge, DP_BldSup, DP_Element, DP_ParamNo, DP_ParamValue) VALUES (7, 1, 1215, "
            "'1', 30);"
            "INSERT INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo, DE_Value) VALUES (7, 1, 3100, 1, "
            "4);"));
        // Number 4 is free for 185 but taken for 3100, so the collision comes from the bearing
        // group and not from the span's own row.
        if (taken)
            m_db->ExecSQL(QStringLiteral("INSERT INTO DmgData (DD_Bridge, DD_BldSup, DD_Element) VALUES (7, 4, 3100)"));
        const TRows before = Tables();
        TSpanData after = Span(1, 4);
        after.No = 4;
        const TNestedElements nested{{1211, 1215}, {3001, 3100, 3200}, -1};
        const TPartOutcome outcome = EditSpanRows(m_db.get(), Context(), Span(1, 4), after, nested);
        if (taken) {
            QCOMPARE(outcome, TPartOutcome::AlreadyExists);
            QCOMPARE(Tables(), before);
            return;
        }
        QCOMPARE(outcome, TPartOutcome::Written);
        // The support of the same number keeps its own.
        QCOMPARE(Select("SELECT DD_BldSup, DD_Element FROM DmgData ORDER BY DD_Element"),
                 (TRows{{4, 185}, {4, 1211}, {4, 1215}, {4, 3001}, {4, 3100}, {4, 3200}, {1, 4001}}));
        QCOMPARE(Select("SELECT DP_BldSup FROM DmgParam"), (TRows{{4}}));
        // A single distinct number proves that no value was left under 1. The count in the next
        // line proves that the four values of 185 all arrived.
        QCOMPARE(Select("SELECT DISTINCT DE_BldSup FROM DmgExtra"), (TRows{{4}}));
        QCOMPARE(Select("SELECT COUNT(*) FROM DmgExtra WHERE DE_Element = 185"), (TRows{{4}}));
    }

    // A type change of a span of method 4 takes its nested rows; an edit without a change writes nothing.
    void editSpan()
    {
        QCOMPARE(CreateSpanRows(m_db.get(), Context(), Span(1, 4)), TPartOutcome::Written);
        m_db->ExecSQL(QStringLiteral("INSERT INTO DmgData (DD_Bridge, DD_BldSup, DD_Element) VALUES (7, 1, 1211)"));
        const TNestedElements nested{{1211}, {3001, 3100, 3200}, -1};
        const TRows before = Tables();
        // Equal data before and after is recognised as such and reported as its own outcome, apart
        // from Written.
        QCOMPARE(EditSpanRows(m_db.get(), Context(), Span(1, 4), Span(1, 4), nested), TPartOutcome::Unchanged);
        QCOMPARE(Tables(), before);
        TSpanData after = Span(1, 4);
        // The nested rows were made for type 186, so under 188 they no longer apply and 1211 is
        // deleted. The length is value number 1 of element 185, which goes from 11.36 to 15.
        after.Type = 188;
        after.Length = 15;
        QCOMPARE(EditSpanRows(m_db.get(), Context(), Span(1, 4), after, nested), TPartOutcome::Written);
        QCOMPARE(Select("SELECT DD_SubElement FROM DmgData WHERE DD_Element = 185"), (TRows{{188}}));
        QCOMPARE(Select("SELECT COUNT(*) FROM DmgData WHERE DD_Element = 1211"), (TRows{{0}}));
        QCOMPARE(Select("SELECT DE_Value FROM DmgExtra WHERE DE_Element = 185 AND DE_ValueNo = 1"), (TRows{{15.0}}));
    }

    // ---- Supports ----

    void createSupport()
    {
        // The 7 is the extra figure, which 4015 does not have: value number 2 is therefore missing
        // below. Shares start at value number 5, and the fourth, being 0, gets no row.
        TSupportData support{2, 4015, 2, 7, 1.5, 1, 2, {0.5, 0.38, 0.12, 0}};
        QCOMPARE(CreateSupportRows(m_db.get(), Context(), support), TPartOutcome::Written);
        // No extra value for 4015, no zero share.
        QCOMPARE(Select("SELECT DE_ValueNo, DE_Value FROM DmgExtra ORDER BY DE_ValueNo"),
                 (TRows{{1, 1.5}, {3, 1.0}, {4, 2.0}, {5, 0.5}, {6, 0.38}, {7, 0.12}}));
        QCOMPARE(CreateSupportRows(m_db.get(), Context(), support), TPartOutcome::AlreadyExists);
    }

    // Pedestals on insert the one pedestal element of the parts characteristic; off delete only its data.
    void pedestalSwitch_data()
    {
        QTest::addColumn<int>("partsCharacteristic");
        QTest::addColumn<int>("pedestal");
        QTest::addColumn<int>("crossBar");
        // The pedestal element follows from the characteristic of the parts node: 4680 leads to
        // 4720 and 4870 to 4890. -1 stands for a support type that has no pedestal element to
        // insert.
        QTest::newRow("abutment 4680") << 4680 << 4720 << 4690;
        QTest::newRow("intermediate 4870") << 4870 << 4890 << 4880;
        QTest::newRow("support type itself") << 4040 << -1 << 4690;
    }
    void pedestalSwitch()
    {
        QFETCH(int, partsCharacteristic);
        QFETCH(int, pedestal);
        QFETCH(int, crossBar);
        TSupportData off{3, 4040, 4, 6, 5, 1, 2, {0.5, 0.38, 0.12, 0}};
        QCOMPARE(CreateSupportRows(m_db.get(), Context(), off), TPartOutcome::Written);
        // Stores the parts node with its characteristic and one cross bar, as the nested set would
        // have done. The cross bar lets the test follow a share that changes with the switch.
        m_db->ExecSQL(QStringLiteral("INSERT INTO DmgData (DD_Bridge, DD_BldSup, DD_Element, DD_SubElement) VALUES "
                                     "(7, 3, 4679, ?), (7, 3, ?, 0)"),
                      {partsCharacteristic, crossBar});
        const TNestedElements nested{{4679, qint16(crossBar)}, {}, qint16(partsCharacteristic)};
        TSupportData on = off;
        on.Pedestals = 1;
        on.Shares = {0.4, 0.3, 0.1, 0.2};
        const TRows before = Select("SELECT DD_Element FROM DmgData ORDER BY DD_Element");
        QCOMPARE(EditSupportRows(m_db.get(), Context(), off, on, nested), TPartOutcome::Written);
        const TRows after = Select("SELECT DD_Element FROM DmgData ORDER BY DD_Element");
        if (pedestal < 0) {
            // The edit still counts as written, because the support's own values changed, but no
            // element row was added.
            QCOMPARE(after, before);
            return;
        }
        QCOMPARE(after.size(), before.size() + 1);
        // With the support, the parts node and both cross bars left out, one row remains: the new
        // pedestal. It has method 1, and its factor is the fourth of the new shares.
        QCOMPARE(Select("SELECT DD_InputMethod, DD_Factor FROM DmgData WHERE DD_BldSup = 3 AND DD_Element NOT IN "
                        "(4001, 4679, 4690, 4880)"),
                 (TRows{{1, 0.2}}));
        m_db->ExecSQL(QStringLiteral("INSERT INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo, DE_Value) "
                                     "VALUES (7, 3, ?, 1, 9)"),
                      {pedestal});
        // The element list now has to name the pedestal as well, since it describes the rows that
        // exist before this edit. Its row and its value must both be gone afterwards.
        QCOMPARE(EditSupportRows(
                     m_db.get(), Context(), on, off,
                     TNestedElements{{4679, qint16(crossBar), qint16(pedestal)}, {}, qint16(partsCharacteristic)}),
                 TPartOutcome::Written);
        QCOMPARE(Select("SELECT DD_Element FROM DmgData ORDER BY DD_Element"), before);
        QCOMPARE(Select("SELECT COUNT(*) FROM DmgExtra WHERE DE_Element = 4720 OR DE_Element = 4890"), (TRows{{0}}));
        // Off again: the cross bar takes its share without pedestals.
        QCOMPARE(m_db->SelectValue(QStringLiteral("SELECT DD_Factor FROM DmgData WHERE DD_Element = ?"), {crossBar}),
                 QVariant(0.5));
    }

    void saveExtraValueChange_data()
    {
        QTest::addColumn<int>("newNo");
        QTest::addColumn<double>("oldValue");
        QTest::addColumn<double>("newValue");
        QTest::addColumn<TRows>("rows");
        // A zero is never stored: it stands for "no row". Going to 0 deletes the row, and coming
        // from 0 inserts one under the new number. In the last case the row of number 1 stays,
        // because an old value of 0 says that there is nothing to move.
        QTest::newRow("nothing") << 1 << 3.0 << 3.0 << TRows{{1, 3.0}};
        QTest::newRow("number") << 2 << 3.0 << 3.0 << TRows{{2, 3.0}};
        QTest::newRow("value") << 1 << 3.0 << 4.0 << TRows{{1, 4.0}};
        QTest::newRow("both") << 2 << 3.0 << 4.0 << TRows{{2, 4.0}};
        QTest::newRow("to zero") << 1 << 3.0 << 0.0 << TRows{};
        QTest::newRow("from zero") << 2 << 0.0 << 5.0 << TRows{{1, 3.0}, {2, 5.0}};
    }
    void saveExtraValueChange()
    {
        QFETCH(int, newNo);
        QFETCH(double, oldValue);
        QFETCH(double, newValue);
        QFETCH(TRows, rows);
        m_db->ExecSQL(QStringLiteral("INSERT INTO DmgExtra VALUES (7, 1, 185, 2, 3)"));
        // After the element come the old number 1 and the value number 2, then the new number. The
        // new value stands before the old one, which is easy to swap by mistake.
        SaveExtraValueChange(m_db.get(), Bridge, 185, 1, 2, qint16(newNo), newValue, oldValue);
        QCOMPARE(Select("SELECT DE_BldSup, DE_Value FROM DmgExtra ORDER BY DE_BldSup"), rows);
    }

    // ---- Manual input ----

    void manualLevel_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("kept");
        QTest::addColumn<QString>("label");
        QTest::newRow("7.5") << 7.5 << 7.5 << QStringLiteral("7.5 % ");
        QTest::newRow("100") << 100.0 << 100.0 << QStringLiteral("100 % ");
        QTest::newRow("0") << 0.0 << 0.0 << QStringLiteral("0 % ");
        QTest::newRow("12.50 drops its zero") << 12.5 << 12.5 << QStringLiteral("12.5 % ");
        // Values are kept to two decimals with a half going up, and then held between 0 and 100.
        QTest::newRow("12.345 rounds up with the bias") << 12.345 << 12.35 << QStringLiteral("12.35 % ");
        QTest::newRow("150 capped") << 150.0 << 100.0 << QStringLiteral("100 % ");
        QTest::newRow("-1 raised") << -1.0 << 0.0 << QStringLiteral("0 % ");
        // Every comparison with NaN is false, so limits alone would let it through; it has to end
        // up as 0.
        QTest::newRow("not a number") << std::nan("") << 0.0 << QStringLiteral("0 % ");
    }
    void manualLevel()
    {
        QFETCH(double, value);
        QFETCH(double, kept);
        QFETCH(QString, label);
        // The separator is a setting shared by the whole process. The guard puts it back even when
        // a failing QCOMPARE leaves the function early; otherwise later tests would format with a
        // point.
        const QChar separator = FormatSettings().DecimalSeparator;
        FormatSettings().DecimalSeparator = u'.';
        const auto restore = qScopeGuard([separator] { FormatSettings().DecimalSeparator = separator; });
        QCOMPARE(ManualLevelValue(value), kept);
        QCOMPARE(ManualLevelText(ManualLevelValue(value)), label);
    }

    void manualTypedText_data()
    {
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("kept");
        // A comma is taken as a decimal sign and not as a thousands mark: "12,345" becomes 12.345
        // and is then kept as 12.35.
        QTest::newRow("comma under a point") << QChar(u'.') << QStringLiteral("12,345") << 12.35;
        QTest::newRow("point under a comma") << QChar(u',') << QStringLiteral("12.345") << 12.35;
        QTest::newRow("own separator") << QChar(u',') << QStringLiteral("7,5") << 7.5;
        QTest::newRow("150") << QChar(u'.') << QStringLiteral("150") << 100.0;
    }
    void manualTypedText()
    {
        QFETCH(QChar, separator);
        QFETCH(QString, typed);
        QFETCH(double, kept);
        const QChar saved = FormatSettings().DecimalSeparator;
        FormatSettings().DecimalSeparator = separator;
        const auto restore = qScopeGuard([saved] { FormatSettings().DecimalSeparator = saved; });
        // The foreign separator must be gone before StrToFloat sees the text, since that reads by
        // the current setting.
        QCOMPARE(ManualTypedText(typed).count(separator == u'.' ? u',' : u'.'), 0);
        QCOMPARE(ManualLevelValue(StrToFloat(ManualTypedText(typed))), kept);
    }

    // ---- Regulation factors ----

    void regulationFactors_data()
    {
        QTest::addColumn<double>("cone");
        QTest::addColumn<double>("dam");
        QTest::addColumn<double>("fortification");
        QTest::addColumn<double>("apron");
        QTest::addColumn<double>("coneFactor");
        QTest::addColumn<double>("damFactor");
        // Fortification and apron come off first: 1 - 0.2 - 0.1 = 0.7. The cone's share is 30 /
        // (30 + 70) = 0.3, so the cone gets 0.7 * 0.3 = 0.21 and the dam the other 0.49.
        QTest::newRow("cone 30, dam 70") << 30.0 << 70.0 << 0.2 << 0.1 << 0.21 << 0.49;
        // With both amounts 0 the share would be 0 / 0. The whole rest of 0.7 then goes to the
        // cones and the dam gets 0.
        QTest::newRow("both 0: the cones take the rest") << 0.0 << 0.0 << 0.2 << 0.1 << 0.7 << 0.0;
        QTest::newRow("no dam") << 40.0 << 0.0 << 0.2 << 0.0 << 0.8 << 0.0;
        // The share 1 / 3 is rounded to 0.33 and the dam gets 0.67, so the two still add up to 1.
        QTest::newRow("share rounded first") << 1.0 << 2.0 << 0.0 << 0.0 << 0.33 << 0.67;
    }
    void regulationFactors()
    {
        QFETCH(double, cone);
        QFETCH(double, dam);
        QFETCH(double, fortification);
        QFETCH(double, apron);
        QFETCH(double, coneFactor);
        QFETCH(double, damFactor);
        TRegulationData data{cone, dam, 0, 0, fortification, apron};
        ComputeRegulationFactors(data);
        QCOMPARE(data.ConeFactor, coneFactor);
        QCOMPARE(data.DamFactor, damFactor);
        QCOMPARE(RegulationFactorOf(data, 5360), std::optional<double>(coneFactor));
        QCOMPARE(RegulationFactorOf(data, 5890), std::optional<double>(damFactor));
        // 5370 and 5380 are fortification and apron codes. Their factors are inputs of the
        // computation, so no computed factor is returned for them.
        QCOMPARE(RegulationFactorOf(data, 5370), std::optional<double>());
        QCOMPARE(RegulationFactorOf(data, 5380), std::optional<double>());
    }

    void regulationRoles_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("role");
        // The role travels as an int, which needs no meta-type for the enum in the data table.
        QTest::newRow("first cone") << 5360 << int(TRegulationRole::Cone);
        QTest::newRow("last cone") << 5920 << int(TRegulationRole::Cone);
        QTest::newRow("fortification") << 5830 << int(TRegulationRole::Fortification);
        QTest::newRow("apron") << 5910 << int(TRegulationRole::Apron);
        QTest::newRow("dam") << 5450 << int(TRegulationRole::Dam);
        QTest::newRow("the structure itself") << 5000 << int(TRegulationRole::None);
        QTest::newRow("a characteristic") << 5047 << int(TRegulationRole::None);
    }
    void regulationRoles()
    {
        QFETCH(int, code);
        QFETCH(int, role);
        QCOMPARE(int(RegulationRoleOf(qint16(code))), role);
    }

    // Every row counts, whatever stands before it: an unlisted code does not end the walk.
    void regulationLoadSkipsUnlisted()
    {
        TRegulationData data;
        // The unlisted codes stand at the head (5001) and in the middle (5999). A walk that
        // stopped at the first would miss the cone's 0.21, and one that stopped at the second
        // would miss the three factors after it.
        LoadRegulationFactors(data, {{5001, 0.9}, {5360, 0.21}, {5999, 0.5}, {5370, 0.2}, {5380, 0.1}, {5450, 0.49}});
        QCOMPARE(data.ConeFactor, 0.21);
        QCOMPARE(data.FortificationFactor, 0.2);
        QCOMPARE(data.ApronFactor, 0.1);
        QCOMPARE(data.DamFactor, 0.49);
    }
};

// Starts the tests with a core application and no GUI, so nothing here may open a window; messages
// are caught by TAnswerer. The moc file is included below because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestWearDialogs)
#include "test_wear_dialogs.moc"
