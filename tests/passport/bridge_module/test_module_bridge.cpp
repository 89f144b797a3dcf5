/*
 * Tests the bridge module on two levels. The first tests call calculation functions with plain
 * values; the later ones open TModuleBridge over temporary SQLite files. There, rows are prepared
 * with direct SQL, TWorkspace::Open() builds the form and module, the test works through the
 * module's tables, and stored results are mostly read back with SQL. The current year, the
 * settings and the answers to dialogs are fixed by the tests, so they run unattended and with
 * constant expected numbers. Settings and dialog hooks outlive a single test, so scope objects
 * reset them even when a failed check returns early.
 */
#include "fake_browser.h"
#include "framework/fields/my_fields.h"
#include "framework/forms/form_any_obj.h"
#include "framework/settings/config.h"
#include "passport/bridge/form_move1to2.h"
#include "passport/bridge/module_bridge.h"
#include "passport/dialogs/defect_rows.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/ui/modal.h"
#include "test_support.h"
#include "tools/common/new_database.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Lets TWidths travel through QVariant, which is how addColumn() and QFETCH pass a row's cells.
// The macro has to stand outside any namespace, hence its place above the anonymous one.
Q_DECLARE_METATYPE(TWidths)

namespace {

// Decodes the literal as UTF-8, so the Cyrillic texts in the data rows do not depend on the
// system's code page.
QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// Turns a null cell into an empty optional instead of 0, because the functions under test treat
// "no value" and "zero" as different inputs.
TOptDouble D(const QVariant &v)
{
    return v.isNull() ? TOptDouble() : TOptDouble(v.toDouble());
}

// Same mapping for integers: a null year reaches CurrentTraffic() as an empty optional, a year of
// 0 as a real 0.
TOptInt I(const QVariant &v)
{
    return v.isNull() ? TOptInt() : TOptInt(v.toInt());
}

// A default-constructed QVariant, for which isNull() is true. It marks an absent value in the data
// rows, and writing it to a field with SetValue() leaves that field NULL.
const QVariant Null;

// The bridge form as the module sees it: a host recording what it is asked.
class TModuleForm : public TIdleForm, public IBridgeModuleHost
{
public:
    using TIdleForm::TIdleForm;

    // Answers with whatever the test has put into View, so confirmations() can switch the module
    // between views without a real form.
    quint8 ModuleViewKind() override { return View; }
    void MarkBridgeViewsStale() override { Calls << QStringLiteral("stale"); }
    void RefreshLevelTitles() override { Calls << QStringLiteral("titles"); }
    void RefreshObjects(qint32, const QString &caption) override { Calls << QStringLiteral("objects ") + caption; }

    quint8 View = 0;
    QStringList Calls;
};

// A working database (made from the schema, or a copy of the demonstration one) and the system
// database, in a temporary folder; the module over them, owned by a form.
class TWorkspace
{
public:
    // Prepares the files and opens both databases before Open() creates the module, which is
    // handed nothing but the form. The system file is the same in both modes; demo decides whether
    // the working file holds demonstration data or an empty schema for FillFixture(). The fixed
    // year 2026 keeps the expected traffic numbers from changing with the clock.
    explicit TWorkspace(bool demo)
    {
        const QString systemFolder = Dir.filePath(QStringLiteral("SystemDB"));
        const QString workFolder = Dir.filePath(QStringLiteral("Work"));
        // Both folders must exist before the copies below, since QFile::copy() does not create the
        // target's folder.
        QDir().mkpath(systemFolder);
        QDir().mkpath(workFolder);
        // The tests write to copies, so the source databases stay as they are and one test cannot
        // influence the next.
        QFile::copy(QStringLiteral(VELMAROD_SYSTEM_DB), systemFolder + QStringLiteral("/system.sqlite"));
        const QString workFile = workFolder + QStringLiteral("/velmarod.sqlite");
        if (demo)
            QFile::copy(QStringLiteral(VELMAROD_DEMO_DB), workFile);
        else
            CreateDatabaseFile(workFile, ReadSqlFolder(QStringLiteral(VELMAROD_SCHEMA_DIR "/working")),
                               TExistingTarget::Refuse);
        System = std::make_unique<TDatabase>(QStringLiteral("PSystemDB"), QStringLiteral("system.sqlite"));
        System->Open(systemFolder);
        Working = std::make_unique<TDatabase>(QStringLiteral("Velmarod"), QStringLiteral("velmarod.sqlite"));
        Working->Open(workFolder);
        // The year the traffic is computed for.
        Working->ExecSQL(QStringLiteral("INSERT OR REPLACE INTO DmgExtra VALUES (-1, -1, -1, 1, 2026)"));
    }
    // The form goes first because it owns the module, whose tables work on the databases; closing
    // a database under open tables would leave them pointing at a dead object. The databases go
    // before Dir deletes the folder they lie in.
    ~TWorkspace()
    {
        Form.reset();
        Working.reset();
        System.reset();
    }
    // Builds the form, hands it the module as a child and opens the tables. Rows prepared by
    // direct SQL belong before this call, so that the tables see them on opening. The pointer
    // returned stays valid until the workspace ends or Open() is called again, since either
    // destroys the form.
    TModuleBridge *Open()
    {
        Form = std::make_unique<TModuleForm>(&Browser);
        Module = new TModuleBridge(Form.get());
        Module->OpenTables();
        return Module;
    }
    // Queries the working database directly, past the module's tables, so a check sees what was
    // stored and not what a table holds in memory.
    QVariant Value(const QString &sql, const QVariantList &params = {}) { return Working->SelectValue(sql, params); }

    // Declared first and therefore destroyed last, after the databases that keep files open in it.
    QTemporaryDir Dir;
    std::unique_ptr<TDatabase> System;
    std::unique_ptr<TDatabase> Working;
    TFakeBrowser<> Browser;
    std::unique_ptr<TModuleForm> Form;
    // Not owned here: the form deletes the module.
    TModuleBridge *Module = nullptr;
};

// Two roads, two bridges with general data, state and a repair protocol each.
void FillFixture(TDatabase &db)
{
    // Bridge 1 has the three widths that copyDialog() offers for copying, bridge 2 has none. Both
    // repair protocols start at state 3 with money 5, so a reset of one bridge's protocol shows
    // against the other's untouched row.
    db.ExecScript(QStringLiteral(
        "INSERT INTO Way (Way_No, Way_Code, Way_Name) VALUES (1, 'Д-1', 'Дорога один'), (2, 'Д-2', 'Дорога два');"
        "INSERT INTO Bridge (Brd_No, Brd_WayNo) VALUES (1, 2), (2, 1);"
        "INSERT INTO Common (Cm_Bridge, Cm_Name, Cm_Width_T1, Cm_Width_C1, Cm_Width_G) VALUES"
        " (1, 'Мост 1', 0.75, 1.5, 11.5), (2, 'Мост 2', NULL, NULL, NULL);"
        "INSERT INTO State (St_Bridge, St_AllowedSpeed, St_RequiredGabarit) VALUES (1, 60, 11.5), (2, 40, 8);"
        "INSERT INTO RPlanPrt (RPP_RPNo, RPP_Bridge, RPP_ProtocolState, RPP_Money) VALUES (1, 1, 3, 5), (1, 2, 3, "
        "5);"));
}

// Sets the two confirmation settings for the length of a test. With autoPost on, Post() goes
// through without the save question; with confirmCancel on, Cancel() asks first.
struct TConfigScope
{
    TConfigScope(bool autoPost, bool confirmCancel)
    {
        // CreateConfig() comes first, so that the object GetConfig() returns on the next line
        // exists.
        CreateConfig()->SetAutoPost(autoPost);
        GetConfig()->SetConfirmCancel(confirmCancel);
    }
    // Sets both switches to false rather than to their earlier values, so scopes must not be
    // nested. It also runs when a failed QCOMPARE returns from the test.
    ~TConfigScope()
    {
        GetConfig()->SetAutoPost(false);
        GetConfig()->SetConfirmCancel(false);
    }
};

} // namespace

// Qt Test calls initTestCase() once, then runs the slots in declaration order. A slot ending in
// _data is not a test itself: it fills the table for the slot of the same name, which then runs
// once per row. Adding a column means changing the rows and the matching QFETCH together, since
// cells are matched by column name and type.
class TestModuleBridge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void getMaxSpan_data();
    void getMaxSpan();
    void sumSchemeTerms_data();
    void sumSchemeTerms();
    void totalWidthAndText_data();
    void totalWidthAndText();
    void currentTraffic_data();
    void currentTraffic();
    void defPosition_data();
    void defPosition();

    void displayFieldsOfDescriptions();
    void kilometreFields();
    void demoDerivedValues_data();
    void demoDerivedValues();

    void roadByBridgeRoadNumber();
    void statePost_data();
    void statePost();
    void stateRangeChecks();
    void defectMarks_data();
    void defectMarks();
    void lastDefectDeletedGivesMarksFour();
    void copyDialog_data();
    void copyDialog();
    void confirmations_data();
    void confirmations();
};

void TestModuleBridge::initTestCase()
{
    // Test mode redirects the user locations that QStandardPaths returns, so it is switched on
    // before CreateConfig() could ask for one.
    QStandardPaths::setTestModeEnabled(true);
    CreateConfig();
}

void TestModuleBridge::getMaxSpan_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<double>("span");
    // The 3 after the sign is a count and no span: the spans are 12 (three times) and 15, so the
    // largest is 15.
    QTest::newRow("counts skipped") << S("12x3+15") << 15.0;
    QTest::newRow("largest of three") << S("24+18+24") << 24.0;
    // A scheme without numbers gives 0 and no error.
    QTest::newRow("blanks only") << S("   ") << 0.0;
    // The Cyrillic letter х works as the multiplication sign, and comma and point both work as the
    // decimal separator.
    QTest::newRow("cyrillic sign, comma") << S("33,6х2 + 18.5") << 33.6;
    // Blanks are dropped even between digits, so this reads as 42*3+24 and gives 42. Treating a
    // blank as a separator could not produce that number.
    QTest::newRow("blanks inside a number") << S("4 2*3+2 4") << 42.0;
}

void TestModuleBridge::getMaxSpan()
{
    QFETCH(QString, scheme);
    QFETCH(double, span);
    QCOMPARE(GetMaxSpan(scheme), span);
}

void TestModuleBridge::sumSchemeTerms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("sum");
    QTest::newRow("plain terms") << S("1.5+7+1.5") << 10.0;
    // 3 taken 12 times is 36, plus 15 gives 51.
    QTest::newRow("count multiplies") << S("3x12+15") << 51.0;
    // The count is a whole number and ends at the point: 3*1 is 3, and the 5 left over counts as a
    // term of its own, giving 8 and not 4.5.
    QTest::newRow("count ends at non-digit") << S("3x1.5") << 8.0;
    QTest::newRow("cyrillic sign at the end") << S("  2,5Х4") << 10.0;
    QTest::newRow("empty") << QString() << 0.0;
}

void TestModuleBridge::sumSchemeTerms()
{
    QFETCH(QString, text);
    QFETCH(double, sum);
    QCOMPARE(SumSchemeTerms(text), sum);
    // The group in braces adds nothing to the beam length: with "{2x0.8}" in front, the result
    // must equal the sum of the text alone, including 0 for an empty text.
    QCOMPARE(CalcSupportBeamLength(QStringLiteral("{2x0.8}") + text), sum);
}

void TestModuleBridge::totalWidthAndText_data()
{
    QTest::addColumn<TWidths>("widths");
    QTest::addColumn<QVariant>("total");
    QTest::addColumn<QString>("text");
    // The cells are, in order, T1, C1, G, C, G2, C2, T2. If they are all empty there is no total
    // at all, which is different from a total of 0, and the text is empty too.
    QTest::newRow("all NULL") << TWidths{} << Null << QString();
    // Without a second carriageway the strip C=3 is left out of the sum, 0.75+1.5+11.5+1.5+0.75 =
    // 16, although the text still names it. Equal C1 and C2 are joined as 2C1.
    QTest::newRow("G2 = 0 drops the strip") << TWidths{0.75, 1.5, 11.5, 3.0, 0.0, 1.5, 0.75} << QVariant(16.0)
                                            << S("B=16; Г-11,5; C=3; T1=0,75; T2=0,75; 2C1=1,5");
    // Here the strip counts: 1+0.75+7.5+3+7.5+1+1 = 21.75. Equal carriageways become 2Г-7,5, while
    // C1 and C2 differ and are listed one by one.
    QTest::newRow("two equal carriageways") << TWidths{1.0, 0.75, 7.5, 3.0, 7.5, 1.0, 1.0} << QVariant(21.75)
                                            << S("B=21,75; 2Г-7,5; C=3; T1=1; T2=1; C1=0,75; C2=1");
    QTest::newRow("G only, NULLs as 0") << TWidths{{}, {}, 8.0, {}, {}, {}, {}} << QVariant(8.0) << S("B=8; Г-8");
    QTest::newRow("different second carriageway")
        << TWidths{{}, {}, 7.0, 2.0, 8.0, {}, {}} << QVariant(17.0) << S("B=17; Г-7; C=2; Г-8");
}

void TestModuleBridge::totalWidthAndText()
{
    QFETCH(TWidths, widths);
    QFETCH(QVariant, total);
    QFETCH(QString, text);
    const TOptDouble b = TotalWidth(widths);
    // Presence is compared before the number, so an unexpected empty result fails here and is
    // never dereferenced below.
    QCOMPARE(b.has_value(), !total.isNull());
    if (b)
        QCOMPARE(*b, total.toDouble());
    QCOMPARE(FormatWidthText(b, widths), text);
}

void TestModuleBridge::currentTraffic_data()
{
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QVariant>("growth");
    QTest::addColumn<QVariant>("year");
    QTest::addColumn<QVariant>("current");
    // Compound growth over 2026-2019 = 7 years: 4636 * 1.025^7 is about 5510.75, stored as the
    // whole number 5511.
    QTest::newRow("grown seven years") << QVariant(4636) << QVariant(2.5) << QVariant(2019) << QVariant(5511);
    // A missing year, a year of 0 and a year after the current one all give no result, rather than
    // the input carried over.
    QTest::newRow("year NULL") << QVariant(4636) << QVariant(2.5) << Null << Null;
    QTest::newRow("year 0") << QVariant(4636) << QVariant(2.5) << QVariant(0) << Null;
    QTest::newRow("future year") << QVariant(4636) << QVariant(2.5) << QVariant(2030) << Null;
    QTest::newRow("same year unchanged") << QVariant(4636) << QVariant(2.5) << QVariant(2026) << QVariant(4636);
    // Without a growth rate the input is returned as it is, however old the year.
    QTest::newRow("no growth") << QVariant(4636) << Null << QVariant(2000) << QVariant(4636);
    // At 100 percent the value doubles yearly: 400000, 800000, 1600000. It stops there after two
    // steps, although 26 years lie between 2000 and 2026.
    QTest::newRow("growth stops at the cap")
        << QVariant(400000) << QVariant(100.0) << QVariant(2000) << QVariant(1600000);
    // At a distance of 100 years the input comes back unchanged; growing it by 1 percent yearly
    // would have given about 27.
    QTest::newRow("100 years not grown") << QVariant(10) << QVariant(1.0) << QVariant(1926) << QVariant(10);
    QTest::newRow("input NULL") << Null << QVariant(2.5) << QVariant(2019) << Null;
}

void TestModuleBridge::currentTraffic()
{
    QFETCH(QVariant, input);
    QFETCH(QVariant, growth);
    QFETCH(QVariant, year);
    QFETCH(QVariant, current);
    const TOptInt result = CurrentTraffic(2026, I(input), D(growth), I(year));
    QCOMPARE(result.has_value(), !current.isNull());
    if (result)
        QCOMPARE(*result, current.toInt());
}

void TestModuleBridge::defPosition_data()
{
    QTest::addColumn<QString>("spans");
    QTest::addColumn<QString>("supports");
    QTest::addColumn<QString>("material");
    QTest::addColumn<QString>("text");
    // One number takes the singular word, a list or range the plural (next row). The parts follow
    // in a fixed order: spans, supports, element, material.
    QTest::newRow("single numbers") << S("3") << S("2") << S("Бетон") << S("Пролет 3; Опора 2; Элемент; Бетон");
    QTest::newRow("lists") << S("1-3, 5") << S("2;\t4") << QString() << S("Пролеты 1-3, 5; Опоры 2;\t4; Элемент");
    // Text without numbers is used as written, with no word put in front of it.
    QTest::newRow("words unchanged") << S("все пролеты") << QString() << QString() << S("все пролеты; Элемент");
    // Fields holding blanks are skipped together with their separator, so no stray "; " remains.
    QTest::newRow("blanks are absent") << S("  ") << S(" ") << QString() << S("Элемент");
}

void TestModuleBridge::defPosition()
{
    QFETCH(QString, spans);
    QFETCH(QString, supports);
    QFETCH(QString, material);
    QFETCH(QString, text);
    QCOMPARE(DefPositionText(spans, supports, S("Элемент"), QString(), material), text);
}

void TestModuleBridge::displayFieldsOfDescriptions()
{
    TWorkspace ws(true);
    TModuleBridge *module = ws.Open();
    const QList<QVariantList> rows = ws.System->SelectRows(
        QStringLiteral("SELECT TableName, Fld_Name, Fld_Type FROM \"$FIELDS\", \"$TABLES\" WHERE Fld_TableNo = TableNo"
                       " AND TableNo BETWEEN 1 AND 8 AND Fld_Name <> 'NotField' ORDER BY TableNo, Fld_Order"));
    // Guards against a query that finds little or nothing, in which case the loop below would pass
    // without having checked much.
    QVERIFY(rows.size() > 100);
    QStringList missing;
    for (const QVariantList &row : rows) {
        const TTable *table = module->findChild<TTable *>(QStringLiteral("Tbl") + row[0].toString());
        // Leaves the test at once when the table is not found, because the next line dereferences
        // the pointer. Missing fields are collected instead, so one run reports them all.
        QVERIFY2(table, qPrintable(row[0].toString()));
        const TField *field = table->FindField(row[1].toString());
        const QString type = row[2].toString();
        // Two type names ask for a particular field kind, calculated or lookup; every other type
        // maps to fkData.
        const TFieldKind kind = type == u"Вычислимое поле"  ? fkCalculated
                                : type == u"Ссылочное поле" ? fkLookup
                                                            : fkData;
        // For fkData the kind is not compared: such a description is met by any existing field,
        // even a calculated one. A calculated or lookup description needs a field of exactly that
        // kind.
        if (!field || (field->FieldKind() != kind && kind != fkData))
            missing << row[0].toString() + u'.' + row[1].toString() + u' ' + type;
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
}

// Every kilometre line of the passport descriptions edits a kilometre field, shown and typed as kilometre text.
void TestModuleBridge::kilometreFields()
{
    TWorkspace ws(true);
    TModuleBridge *module = ws.Open();
    const QList<QVariantList> rows = ws.System->SelectRows(
        QStringLiteral("SELECT TableName, Fld_Name FROM \"$FIELDS\", \"$TABLES\" WHERE Fld_TableNo = TableNo"
                       " AND TableNo BETWEEN 1 AND 8 AND Fld_Type = 'KILOMETER' ORDER BY TableNo, Fld_Order"));
    // Without rows the loop would prove nothing, so an empty result counts as a failure.
    QVERIFY(!rows.isEmpty());
    for (const QVariantList &row : rows) {
        const TTable *table = module->findChild<TTable *>(QStringLiteral("Tbl") + row[0].toString());
        // dynamic_cast of a null pointer gives null, so a missing field fails here in the same way
        // as one of the wrong class.
        QVERIFY2(table && dynamic_cast<TKmField *>(table->FindField(row[1].toString())), qPrintable(row[1].toString()));
    }
    TField *km = module->TblCommon->FieldByName(QStringLiteral("Cm_Kilometer"));
    QVERIFY(module->TblCommon->Locate(QStringLiteral("Cm_Bridge"), 1));
    // The stored text and the displayed text must agree, so editing the field starts from the same
    // notation that is shown.
    QCOMPARE(km->AsString(), QStringLiteral("8+440"));
    QCOMPARE(km->DisplayText(), QStringLiteral("8+440"));
}

void TestModuleBridge::demoDerivedValues_data()
{
    QTest::addColumn<int>("bridge");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("span");
    QTest::addColumn<double>("slab");
    QTest::addColumn<QString>("widthText");
    QTest::addColumn<int>("daily");
    QTest::addColumn<int>("hourly");
    // Widths T1+C1+G+C2+T2 (no second carriageway); slab widths of the first span structure's cross scheme;
    // traffic grown from the input year to 2026.
    QTest::newRow("bridge 1") << 1 << 16.0 << 21.0 << 16.0 << S("B=16; Г-11,5; T1=0,75; T2=0,75; 2C1=1,5") << 5511
                              << 426;
    // 0.75+8+0.75 = 9.5; there is no C1 or C2, so neither appears in the text.
    QTest::newRow("bridge 2") << 2 << 9.5 << 12.0 << 9.5 << S("B=9,5; Г-8; T1=0,75; T2=0,75") << 17499 << 1731;
    // 2C1=2 stands for two strips of 2 each: 1.5+2+11.5+2+1.5 = 18.5.
    QTest::newRow("bridge 3") << 3 << 18.5 << 42.0 << 18.5 << S("B=18,5; Г-11,5; T1=1,5; T2=1,5; 2C1=2") << 13925
                              << 1023;
}

void TestModuleBridge::demoDerivedValues()
{
    QFETCH(int, bridge);
    QFETCH(double, width);
    QFETCH(double, span);
    QFETCH(double, slab);
    QFETCH(QString, widthText);
    QFETCH(int, daily);
    QFETCH(int, hourly);
    TConfigScope config(true, false);
    TWorkspace ws(true);
    // The program computes these again; what the builder stored is taken away first.
    ws.Working->ExecSQL(QStringLiteral("UPDATE Common SET Cm_Width_B = NULL, Cm_Lmax = NULL WHERE Cm_Bridge = ?"),
                        {bridge});
    ws.Working->ExecSQL(
        QStringLiteral("UPDATE State SET St_CurTrafficDaily = NULL, St_CurTrafficHourly = NULL WHERE St_Bridge = ?"),
        {bridge});
    // Remembered before the module opens, to show at the end that posting the State row leaves
    // these two columns alone.
    const QVariantList stateBefore = ws.Working->SelectRows(
        QStringLiteral("SELECT St_AllowedSpeed, St_RequiredGabarit FROM State WHERE St_Bridge = ?"), {bridge})[0];
    TModuleBridge *module = ws.Open();
    // The expected traffic holds for 2026 only. If the year row written by TWorkspace did not take
    // effect, the test stops here with a clear reason instead of failing on the traffic numbers.
    QCOMPARE(CurrentYearLimits().CurrentYear, 2026);

    TTable *common = module->TblCommon;
    QVERIFY(common->Locate(QStringLiteral("Cm_Bridge"), bridge));
    common->Edit();
    // Both fields get the value they already have. The inputs stay the same, yet the module sees
    // fields being set and has to fill Cm_Width_B and Cm_Lmax, cleared above, again.
    common->FieldByName(QStringLiteral("Cm_Width_T1"))
        ->SetValue(common->FieldByName(QStringLiteral("Cm_Width_T1"))->Value());
    common->FieldByName(QStringLiteral("Cm_BridgeCircuit"))
        ->SetValue(common->FieldByName(QStringLiteral("Cm_BridgeCircuit"))->Value());
    module->PostWithoutPrompt(common);
    QCOMPARE(ws.Value(QStringLiteral("SELECT Cm_Width_B FROM Common WHERE Cm_Bridge = ?"), {bridge}).toDouble(), width);
    QCOMPARE(ws.Value(QStringLiteral("SELECT Cm_Lmax FROM Common WHERE Cm_Bridge = ?"), {bridge}).toDouble(), span);
    QCOMPARE(common->FieldByName(QStringLiteral("Look_CmWidthSize"))->AsString(), widthText);

    TTable *building = module->TblBuilding;
    QVERIFY(building->Locate(QStringLiteral("Bld_Bridge"), bridge));
    QCOMPARE(building->FieldByName(QStringLiteral("Calc_SlabWidth"))->AsFloat(), slab);

    TTable *state = module->TblState;
    QVERIFY(state->Locate(QStringLiteral("St_Bridge"), bridge));
    // No field is set this time: posting the row is enough to have the current traffic computed.
    state->Edit();
    module->PostWithoutPrompt(state);
    const QVariantList after = ws.Working->SelectRows(
        QStringLiteral("SELECT St_CurTrafficDaily, St_CurTrafficHourly, St_AllowedSpeed, St_RequiredGabarit"
                       " FROM State WHERE St_Bridge = ?"),
        {bridge})[0];
    QCOMPARE(after[0].toInt(), daily);
    QCOMPARE(after[1].toInt(), hourly);
    // Two NULLs would compare equal below, so the values are first required to be present.
    QVERIFY(!after[2].isNull() && !after[3].isNull());
    QCOMPARE(after[2], stateBefore[0]);
    QCOMPARE(after[3], stateBefore[1]);
}

void TestModuleBridge::roadByBridgeRoadNumber()
{
    TWorkspace ws(false);
    FillFixture(*ws.Working);
    TModuleBridge *module = ws.Open();
    // The numbers are crossed on purpose: bridge 1 lies on road 2 and bridge 2 on road 1. A lookup
    // going by Brd_No instead of Brd_WayNo would show the wrong road for both.
    QVERIFY(module->TblBridge->Locate(QStringLiteral("Brd_No"), 1));
    QCOMPARE(module->TblBridge->FieldByName(QStringLiteral("Look_WayName"))->AsString(), S("Дорога два"));
    QCOMPARE(module->TblBridge->FieldByName(QStringLiteral("Look_WayCode"))->AsString(), S("Д-2"));
    QVERIFY(module->TblBridge->Locate(QStringLiteral("Brd_No"), 2));
    QCOMPARE(module->TblBridge->FieldByName(QStringLiteral("Look_WayCode"))->AsString(), S("Д-1"));
}

void TestModuleBridge::statePost_data()
{
    QTest::addColumn<QVariant>("daily");
    QTest::addColumn<QVariant>("hourly");
    QTest::addColumn<QVariant>("year");
    QTest::addColumn<QVariant>("growth");
    QTest::addColumn<QVariantList>("expected"); // input daily, input hourly, current daily, current hourly
    // Both inputs grow by the same factor, 1.025^7 or about 1.1887: 4636 becomes 5511 and 358
    // becomes 426.
    QTest::newRow("grown") << QVariant(4636) << QVariant(358) << QVariant(2019) << QVariant(2.5)
                           << QVariantList{4636, 358, 5511, 426};
    // A missing daily figure is filled with ten times the hourly one, 37*10 = 370. A NULL is not
    // swapped with the hourly value, unlike the 0 in the next row.
    QTest::newRow("daily NULL from hourly")
        << Null << QVariant(37) << QVariant(2026) << Null << QVariantList{370, 37, 370, 37};
    // The swap comes before the filling: 0 and 37 become 37 and 0, then the empty hourly figure is
    // a tenth of the daily one, 3.7 cut to 3. Filling first would have given 370 and 37.
    QTest::newRow("daily 0 swapped first")
        << QVariant(0) << QVariant(37) << QVariant(2026) << Null << QVariantList{37, 3, 37, 3};
    QTest::newRow("smaller daily swapped")
        << QVariant(30) << QVariant(300) << QVariant(2026) << Null << QVariantList{300, 30, 300, 30};
    // The inputs are kept, but without a year there is no current traffic, so both results are
    // NULL.
    QTest::newRow("year NULL") << QVariant(100) << QVariant(10) << Null << QVariant(2.0)
                               << QVariantList{100, 10, Null, Null};
}

void TestModuleBridge::statePost()
{
    QFETCH(QVariant, daily);
    QFETCH(QVariant, hourly);
    QFETCH(QVariant, year);
    QFETCH(QVariant, growth);
    QFETCH(QVariantList, expected);
    TConfigScope config(true, false);
    TWorkspace ws(false);
    FillFixture(*ws.Working);
    TModuleBridge *module = ws.Open();
    TTable *state = module->TblState;
    QVERIFY(state->Locate(QStringLiteral("St_Bridge"), 1));
    state->Edit();
    state->FieldByName(QStringLiteral("St_InpTrafficDaily"))->SetValue(daily);
    state->FieldByName(QStringLiteral("St_InpTrafficHourly"))->SetValue(hourly);
    state->FieldByName(QStringLiteral("St_InpTrafficYear"))->SetValue(year);
    state->FieldByName(QStringLiteral("St_InpTrafficYearlyAdd"))->SetValue(growth);
    // AutoPost is on in this test, so no question comes up and no answer has to be prepared.
    state->Post();
    const QVariantList row = ws.Working->SelectRows(
        QStringLiteral("SELECT St_InpTrafficDaily, St_InpTrafficHourly, St_CurTrafficDaily, St_CurTrafficHourly,"
                       " St_AllowedSpeed, St_RequiredGabarit FROM State WHERE St_Bridge = 1"))[0];
    QCOMPARE(row.mid(0, 4), expected);
    // The speed and clearance stay as stored until their computations exist.
    QCOMPARE(row[4].toDouble(), 60.0);
    QCOMPARE(row[5].toDouble(), 11.5);
    // Changed traffic inputs reset the repair protocol of this bridge only.
    QCOMPARE(ws.Value(QStringLiteral("SELECT RPP_ProtocolState || '/' || IFNULL(RPP_Money, 'NULL') FROM RPlanPrt"
                                     " WHERE RPP_Bridge = 1")),
             QVariant(S("1/NULL")));
    QCOMPARE(ws.Value(QStringLiteral("SELECT RPP_ProtocolState FROM RPlanPrt WHERE RPP_Bridge = 2")).toInt(), 3);
}

void TestModuleBridge::stateRangeChecks()
{
    TWorkspace ws(false);
    FillFixture(*ws.Working);
    TModuleBridge *module = ws.Open();
    TTable *state = module->TblState;
    QVERIFY(state->Locate(QStringLiteral("St_Bridge"), 1));
    state->Edit();
    // The first two upper limits are tested one step beyond, 500001 and 50001; 500000, 0 and 100
    // must be accepted. The good value is set first so that there is something to fall back to.
    for (const auto &[name, bad, good] :
         {std::tuple{"St_InpTrafficDaily", 500001.0, 500000.0}, std::tuple{"St_InpTrafficHourly", 50001.0, 0.0},
          std::tuple{"St_InpTrafficYearlyAdd", -0.5, 100.0}}) {
        TField *field = state->FieldByName(QLatin1String(name));
        field->SetAsFloat(good);
        // The refusal comes when the field is set, not at Post(), and must leave the earlier value
        // in place.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, field->SetAsFloat(bad));
        QCOMPARE(field->AsFloat(), good);
    }
    // Ends the edit, so none of the trial values is posted.
    state->Cancel();
}

void TestModuleBridge::defectMarks_data()
{
    QTest::addColumn<QString>("defects");      // VALUES rows (bridge, safety, durability)
    QTest::addColumn<QStringList>("expected"); // St_Safety, St_MaxCategSafety, St_Longevity, St_MaxCategLongevity, text
    // A bridge without defects gets mark 4 and a NULL category. Category 1 also gives mark 4, so
    // the two cases can be told apart only by the category columns.
    QTest::newRow("no defects") << QString() << QStringList{S("4"), S("NULL"), S("4"), S("NULL"), QString()};
    QTest::newRow("defects without categories")
        << S("(1, NULL, NULL), (1, NULL, NULL)") << QStringList{S("4"), S("NULL"), S("4"), S("NULL"), QString()};
    // For bridge 1 the largest categories are 2 and 3, giving marks 5-2 = 3 and 5-3 = 2. The NULL
    // is ignored, and so is the row of bridge 2, whose category 3 would otherwise have raised the
    // safety category.
    QTest::newRow("largest categories") << S("(1, '2', '3'), (1, '1', NULL), (2, '3', '3')")
                                        << QStringList{S("3"), S("2"), S("2"), S("3"), S("Б2, Д3")};
    QTest::newRow("category 1") << S("(1, '1', '1')") << QStringList{S("4"), S("1"), S("4"), S("1"), S("Б1, Д1")};
    // A category that is not a known digit turns both mark and category into "?", without
    // affecting the other pair.
    QTest::newRow("unknown category") << S("(1, 'A', NULL)") << QStringList{S("?"), S("?"), S("4"), S("NULL"), S("Б?")};
}

void TestModuleBridge::defectMarks()
{
    QFETCH(QString, defects);
    QFETCH(QStringList, expected);
    TConfigScope config(false, false);
    TAnswerer answerer;
    TWorkspace ws(false);
    FillFixture(*ws.Working);
    // VALUES with nothing after it is not valid SQL, so the row without defects skips the
    // statement.
    if (!defects.isEmpty())
        ws.Working->ExecScript(QStringLiteral("INSERT INTO Defect (Def_BrdNo, Def_CategSafety, Def_CategTimeFailure)"
                                              " VALUES ")
                               + defects);
    // Plants wrong values, so the expected ones can come only from a new computation, even in the
    // rows that expect 4 and NULL.
    ws.Working->ExecSQL(
        QStringLiteral("UPDATE State SET St_Safety = 'x', St_MaxCategSafety = '9' WHERE St_Bridge = 1"));
    TModuleBridge *module = ws.Open();
    QVERIFY(module->TblState->Locate(QStringLiteral("St_Bridge"), 1));
    // A defect posted on another bridge recomputes the marks of the State row shown.
    TTable *defect = module->TblDefect;
    defect->Append();
    defect->FieldByName(QStringLiteral("Def_BrdNo"))->SetAsInteger(2);
    // AutoPost is off, so posting the defect asks once. One prepared answer suffices as long as
    // saving the marks asks nothing.
    answerer.Answers = {IDYES};
    defect->Post();
    QCOMPARE(answerer.Asked.size(), 1); // the save question only; the marks are saved without one
    const QVariantList row = ws.Working->SelectRows(QStringLiteral(
        "SELECT IFNULL(St_Safety, 'NULL'), IFNULL(St_MaxCategSafety, 'NULL'), IFNULL(St_Longevity, 'NULL'),"
        " IFNULL(St_MaxCategLongevity, 'NULL') FROM State WHERE St_Bridge = 1"))[0];
    QStringList stored;
    for (const QVariant &v : row)
        stored << v.toString();
    stored << module->TblState->FieldByName(QStringLiteral("Look_MaxCategories"))->AsString();
    QCOMPARE(stored, expected);
}

void TestModuleBridge::lastDefectDeletedGivesMarksFour()
{
    TConfigScope config(false, false);
    TAnswerer answerer;
    TWorkspace ws(false);
    FillFixture(*ws.Working);
    ws.Working->ExecScript(
        QStringLiteral("INSERT INTO Defect (Def_No, Def_BrdNo, Def_CategSafety, Def_CategTimeFailure)"
                       " VALUES (7, 1, '1', '2');"
                       "INSERT INTO DefParam (DefPar_Defect, DefPar_Param) VALUES (7, 'S');"));
    TModuleBridge *module = ws.Open();
    QVERIFY(module->TblState->Locate(QStringLiteral("St_Bridge"), 1));
    module->UpdateMaxDefectCategories();
    // Category 1 gives mark 4 and category 2 gives mark 3, joined to "43".
    QCOMPARE(ws.Value(QStringLiteral("SELECT St_Safety || St_Longevity FROM State WHERE St_Bridge = 1")).toString(),
             S("43"));
    // The defect is removed directly in the database and not through the module's table, so the
    // marks have to be recomputed by hand.
    DeleteDefect(ws.Working.get(), 7);
    module->UpdateMaxDefectCategories();
    const QVariantList row = ws.Working->SelectRows(QStringLiteral(
        "SELECT St_Safety, St_Longevity, St_MaxCategSafety, St_MaxCategLongevity FROM State WHERE St_Bridge = 1"))[0];
    QCOMPARE(row[0].toString(), S("4"));
    QCOMPARE(row[1].toString(), S("4"));
    // With no defect left the categories go back to NULL instead of keeping 1 and 2.
    QVERIFY(row[2].isNull());
    QVERIFY(row[3].isNull());
    // The parameter row of defect 7 must go together with the defect.
    QCOMPARE(ws.Value(QStringLiteral("SELECT COUNT(*) FROM DefParam")).toInt(), 0);
}

void TestModuleBridge::copyDialog_data()
{
    QTest::addColumn<QStringList>("presses"); // buttons pressed in the dialogs shown, "close" closes
    QTest::addColumn<bool>("withoutAsking");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("copied");
    const QStringList three = {S("Тротуар"), S("Бордюр"), S("Проезжая часть")};
    // The labels stand for Bld_Width_T1, Bld_Width_C1 and Bld_Width_G, in this order. The No in
    // the middle leaves out C1 alone and the questions go on.
    QTest::newRow("yes, no, yes") << QStringList{S("BtnYes"), S("BtnNo"), S("BtnYes")} << false << three
                                  << QStringList{S("Bld_Width_T1"), S("Bld_Width_G")};
    // "All" copies the field being asked about and those after it without further questions, so
    // two dialogs appear; T1, already refused, stays out.
    QTest::newRow("all fields") << QStringList{S("BtnNo"), S("BtnAll")} << false << three.mid(0, 2)
                                << QStringList{S("Bld_Width_C1"), S("Bld_Width_G")};
    // Closing the second dialog ends the copying, but the field accepted before it stays copied.
    QTest::newRow("closed") << QStringList{S("BtnYes"), S("close")} << false << three.mid(0, 2)
                            << QStringList{S("Bld_Width_T1")};
    QTest::newRow("without asking") << QStringList{} << true << QStringList{}
                                    << QStringList{S("Bld_Width_T1"), S("Bld_Width_C1"), S("Bld_Width_G")};
}

void TestModuleBridge::copyDialog()
{
    QFETCH(QStringList, presses);
    QFETCH(bool, withoutAsking);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, copied);
    TConfigScope config(true, false);
    TWorkspace ws(false);
    FillFixture(*ws.Working);
    TModuleBridge *module = ws.Open();
    QVERIFY(module->TblCommon->Locate(QStringLiteral("Cm_Bridge"), 1));
    QStringList shown;
    // Stands in for the modal event loop: it notes which field the dialog asks about, presses the
    // next button from the row and returns the result. Buttons are found by object name, so
    // renaming them in the dialog breaks this test. When the presses run out the dialog is closed,
    // and an unexpected one shows up in the comparison with asked instead of blocking the run.
    SetModalRunner([&](QDialog *dialog) {
        shown << dialog->findChild<QLabel *>(QStringLiteral("LabelFieldName"))->text();
        const QString press = presses.isEmpty() ? QStringLiteral("close") : presses.takeFirst();
        if (press == u"close")
            dialog->reject();
        else
            dialog->findChild<QPushButton *>(press)->click();
        return dialog->result();
    });
    // The runner refers to local variables of this test, so it must be removed before they go out
    // of scope, also after a failed check. The global flag would otherwise silence the dialogs in
    // later tests.
    const auto restore = qScopeGuard([] {
        SetModalRunner({});
        MoveAllWithoutAsking = false;
    });
    MoveAllWithoutAsking = withoutAsking;
    TTable *building = module->TblBuilding;
    building->Append();
    building->FieldByName(QStringLiteral("Bld_Bridge"))->SetAsInteger(1);
    // Gives the fields known labels, since the dialog shows the label and the test recognises the
    // field by it.
    building->FieldByName(QStringLiteral("Bld_Width_T1"))->SetDisplayLabel(S("Тротуар"));
    building->FieldByName(QStringLiteral("Bld_Width_C1"))->SetDisplayLabel(S("Бордюр"));
    building->FieldByName(QStringLiteral("Bld_Width_G"))->SetDisplayLabel(S("Проезжая часть"));
    // The dialogs appear during this call, after the labels above have been set.
    building->Post();
    QCOMPARE(shown, asked);
    QStringList set;
    // The widths of the new row were never set by the test, so a value that is not NULL must have
    // been copied.
    for (const char *name : {"Bld_Width_T1", "Bld_Width_C1", "Bld_Width_G"})
        if (!ws.Value(QStringLiteral("SELECT %1 FROM Building").arg(QLatin1String(name))).isNull())
            set << QLatin1String(name);
    QCOMPARE(set, copied);
    // The same value is expected whichever fields were copied, even after the dialog was closed.
    QCOMPARE(ws.Value(QStringLiteral("SELECT Bld_AddInfo FROM Building")).toInt(), 2);
}

void TestModuleBridge::confirmations_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("view");
    QTest::addColumn<bool>("autoPost");
    QTest::addColumn<bool>("confirmCancel");
    QTest::addColumn<bool>("post"); // else cancel
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("done");
    // A question is compared as one string, with text, title and a trailing code joined by "|", so
    // a change in any of them fails the test.
    const QString save = S("Сохранить сделанные в форме изменения?|Сохранение изменений|23");
    const QString undo = S("Вернуть старое содержание текущей формы?|Отмена изменений|123");
    QTest::newRow("save: yes") << S("Document") << 3 << false << false << true << int(IDYES) << save << true;
    // No does not discard the changes: like Cancel in the next row, it aborts the post and leaves
    // the record in edit state.
    QTest::newRow("save: no keeps the edit")
        << S("Document") << 3 << false << false << true << int(IDNO) << save << false;
    QTest::newRow("save: cancel keeps the edit")
        << S("Document") << 3 << false << false << true << int(IDCANCEL) << save << false;
    // With the question switched off the answer 0 is never used, and asked must stay empty.
    QTest::newRow("save with AutoPost") << S("Document") << 3 << true << false << true << 0 << QString() << true;
    QTest::newRow("undo: no keeps the edit") << S("State") << 3 << false << true << false << int(IDNO) << undo << false;
    QTest::newRow("undo: yes") << S("State") << 3 << false << true << false << int(IDYES) << undo << true;
    QTest::newRow("undo without ConfirmCancel") << S("State") << 3 << false << false << false << 0 << QString() << true;
    // The wording depends on table and view together: BrdObj in view 5 gets the picture question,
    // the same table in view 3 the general one.
    QTest::newRow("picture link in the object view")
        << S("BrdObj") << 5 << false << false << true << int(IDNO)
        << S("Сохранить текущую ссылку на графический файл?|Сохранение изменений|23") << false;
    QTest::newRow("picture outside the object view")
        << S("BrdObj") << 3 << false << false << true << int(IDYES) << save << true;
    QTest::newRow("picture link undo") << S("BrdObj") << 5 << false << true << false << int(IDNO)
                                       << S("Вернуть старую ссылку на графический файл?|Отмена изменений|123") << false;
}

void TestModuleBridge::confirmations()
{
    QFETCH(QString, table);
    QFETCH(int, view);
    QFETCH(bool, autoPost);
    QFETCH(bool, confirmCancel);
    QFETCH(bool, post);
    QFETCH(int, answer);
    QFETCH(QString, asked);
    QFETCH(bool, done);
    TConfigScope config(autoPost, confirmCancel);
    TWorkspace ws(false);
    FillFixture(*ws.Working);
    // Neither table has rows from FillFixture(), so First() below lands on these. Obj_Name is left
    // out, for the check on the default name.
    ws.Working->ExecScript(QStringLiteral("INSERT INTO Document (Doc_Bridge, Doc_Title) VALUES (1, 'Акт');"
                                          "INSERT INTO BrdObj (Obj_Bridge, Obj_TypeID) VALUES (1, 'G');"));
    TModuleBridge *module = ws.Open();
    // Set after Open(), which creates the form, and before Post() or Cancel(), where the view
    // decides the question.
    ws.Form->View = quint8(view);
    TTable *dataSet = module->findChild<TTable *>(QStringLiteral("Tbl") + table);
    TAnswerer answerer;
    answerer.Answers = {answer};
    dataSet->First();
    dataSet->Edit();
    bool aborted = false;
    // A refused question surfaces as EAbort. It is caught so that the state of the table can be
    // examined afterwards; another exception type would fail the test.
    try {
        post ? dataSet->Post() : dataSet->Cancel();
    } catch (const EAbort &) {
        aborted = true;
    }
    QCOMPARE(answerer.Asked, asked.isEmpty() ? QStringList() : QStringList{asked});
    QCOMPARE(aborted, !done);
    // After a refusal the record must still be in edit state, so the user's input is not lost.
    QCOMPARE(dataSet->State(), done ? dsBrowse : dsEdit);
    // Posting an object without a name gives it this default name.
    if (done && post && table == u"BrdObj")
        QCOMPARE(ws.Value(QStringLiteral("SELECT Obj_Name FROM BrdObj")).toString(), S("Рисунок без имени"));
    // Ends the edit left open. A plain Cancel() would ask again in the rows with confirmCancel on,
    // and the one prepared answer has been used.
    if (!done)
        module->CancelWithoutPrompt(dataSet);
}

// With QtWidgets in use this creates a QApplication, which the dialogs need. The .moc file is
// included afterwards because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestModuleBridge)
#include "test_module_bridge.moc"
