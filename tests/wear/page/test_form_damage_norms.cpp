// The wear page over the demonstration database as built, with the normative data files as the build ships
// them: the walks that store the normative significance factors, the allowed speed and the required clearance
// of the state record, and a changed "SafeSpeed.Dat".

#include "app/object_forms_list.h"
#include "demo_home.h"
#include "framework/controls/my_tree_view.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/settings/config.h"
#include "framework/settings/damage_config.h"
#include "framework/settings/without_prompt.h"
#include "loadcalc/repair/plan_eval.h"
#include "loadcalc/repair/plan_wear.h"
#include "passport/bridge/form_bridge.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/registry/registry.h"
#include "platform/text/crc32.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "program_doubles.h"
#include "test_support.h"
#include "wear/page/form_damage.h"
#include "wear_page_fixture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

constexpr qint32 Bridge = 1;

} // namespace

class TestFormDamageNorms : public TWearPageFixture
{
    Q_OBJECT
    static TDamageCalculator *Node(qint16 element, qint16 bldSup)
    {
        QTreeWidgetItem *node = FindNode(element, bldSup);
        return node ? qobject_cast<TDamageCalculator *>(NodeObject(node)) : nullptr;
    }
    static double StoredFactor(qint16 element, qint16 bldSup)
    {
        return Value(QStringLiteral("SELECT DD_Factor FROM DmgData WHERE DD_Bridge = ? AND DD_BldSup = ? AND "
                                    "DD_Element = ?"),
                     {Bridge, bldSup, element})
            .toDouble();
    }
    // The factor in the tree and in the row at once, as an earlier program or another copy left it.
    static void PutFactor(qint16 element, qint16 bldSup, double factor)
    {
        Node(element, bldSup)->Factor = factor;
        Db()->ExecSQL(QStringLiteral("UPDATE DmgData SET DD_Factor = ? WHERE DD_Bridge = ? AND DD_BldSup = ? AND "
                                     "DD_Element = ?"),
                      {factor, Bridge, bldSup, element});
    }
    static void SetSpanLength(qint16 span, double length)
    {
        Db()->ExecSQL(QStringLiteral("UPDATE DmgExtra SET DE_Value = ? WHERE DE_Bridge = ? AND DE_BldSup = ? AND "
                                     "DE_Element = 185 AND DE_ValueNo = 1"),
                      {length, Bridge, span});
    }

    static TTable *State() { return FormBridge()->Module->TblState; }
    static QVariant StateValue(const char *name) { return State()->FieldByName(QLatin1String(name))->Value(); }
    // The state record posted as the user posts it from its page.
    static void PostState()
    {
        State()->Edit();
        PostWithoutPrompt(State());
    }
    QString DmgFolder() const { return m_home->filePath(QStringLiteral("DmgFiles")); }
    QString SafeSpeedPath() const { return QDir(DmgFolder()).filePath(QStringLiteral("SafeSpeed.Dat")); }
    // The shipped files copied into the home, the settings pointing at the copies.
    bool CopyShippedNorms()
    {
        const QString shipped = QDir::cleanPath(QStringLiteral(VELMAROD_DEMO_DIR "/../DmgFiles"));
        if (!QDir().mkpath(DmgFolder()))
            return false;
        for (const char *name : {"SafeSpeed.Dat", "ReqGabarit.Dat", "Scores.Dat"})
            if (!QFile::copy(QDir(shipped).filePath(QLatin1String(name)),
                             QDir(DmgFolder()).filePath(QLatin1String(name))))
                return false;
        GetConfig()->DamageConfig()->SetFolderDmgFile(DmgFolder());
        return true;
    }
    static QByteArray ReadAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static bool WriteAll(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

private Q_SLOTS:
    void initTestCase() { RegisterVelmarodObjectForms(); }
    void init()
    {
        QVERIFY(MakeHome());
        QVERIFY(StartProgram());
    }
    void cleanup() { StopProgram(); }

    // The demonstration's factors are the normative ones: a walk over them changes nothing.
    void demoFactorsAreNormative()
    {
        TAnswerer answerer;
        QVERIFY(OpenWear(Bridge));
        QVERIFY(!Form()->UpdateAllNormFactors());
        QVERIFY(!Form()->UpdateNormFactors(Form()->TreeDmgElements->topLevelItem(0)));
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // A shorter span 1 (H 1.31, B 16, C 2): d = 2 x 1.31 / 10 = 0.26, r = 0.13, g = 0.64; its elements' factors
    // are rewritten in the tree and in the rows, span 2's stay.
    void changedSpanLengthRewritesItsElements_data()
    {
        QTest::addColumn<bool>("wholeTree");
        QTest::newRow("every factor") << true;
        QTest::newRow("the span's") << false;
    }
    void changedSpanLengthRewritesItsElements()
    {
        QFETCH(bool, wholeTree);
        TAnswerer answerer;
        QVERIFY(OpenWear(Bridge));
        SetSpanLength(1, 10.0);
        if (wholeTree) {
            QVERIFY(Form()->UpdateAllNormFactors());
        } else {
            Form()->TreeDmgElements->setCurrentItem(FindNode(180, -1));
            QVERIFY(!Form()->UpdateSpanNormFactors(1, 187));
            QVERIFY(Form()->UpdateSpanNormFactors(1, 186));
        }
        const struct
        {
            qint16 Element;
            double Span1;
            double Span2;
        } expected[] = {{1215, 0.13, 0.13}, {1220, 0.26, 0.12}, {1225, 0.61, 0.75},
                        {1228, 0.55, 0.67}, {1229, 0.09, 0.11}, {1230, 0.26, 0.12}};
        for (const auto &row : expected) {
            QCOMPARE(StoredFactor(row.Element, 1), row.Span1);
            QCOMPARE(Node(row.Element, 1)->Factor, row.Span1);
            QCOMPARE(StoredFactor(row.Element, 2), row.Span2);
        }
        // S 31 and M 21 keep row 3 of the main parts.
        QCOMPARE(StoredFactor(2, -1), 0.15);
        QCOMPARE(StoredFactor(4000, -1), 0.35);
        QVERIFY(!Form()->UpdateAllNormFactors());
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // The walk over all factors reaches the supports' elements too, not only the deck's.
    void allFactorsReachSupports()
    {
        TAnswerer answerer;
        QVERIFY(OpenWear(Bridge));
        PutFactor(1001, 1, 0.5);
        PutFactor(4420, 1, 0.9);
        PutFactor(180, -1, 0.1);
        QVERIFY(Form()->UpdateAllNormFactors());
        QCOMPARE(StoredFactor(1001, 1), 0.15);
        QCOMPARE(StoredFactor(4420, 1), 0.4);
        QCOMPARE(StoredFactor(180, -1), 0.4);
        QCOMPARE(Node(1001, 1)->Factor, 0.15);
    }

    // A factor within 0.00001 of the normative one stays as stored.
    void smallDifferenceNotRewritten_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("after");
        QTest::newRow("0.000005 off") << 0.120005 << 0.120005;
        QTest::newRow("0.00002 off") << 0.12002 << 0.12;
    }
    void smallDifferenceNotRewritten()
    {
        QFETCH(double, stored);
        QFETCH(double, after);
        TAnswerer answerer;
        QVERIFY(OpenWear(Bridge));
        PutFactor(1220, 2, stored);
        QCOMPARE(Form()->UpdateAllNormFactors(), after != stored);
        QCOMPARE(StoredFactor(1220, 2), after);
        QCOMPARE(Node(1220, 2)->Factor, after);
    }

    // The demonstration's state records hold the speed and clearance the shipped tables give, and a post works
    // out the same. Bridge 7 (category 2, kind 1, 2 lanes, design speed 120; no wear data): gradient 30 gives
    // 0.725 D = 87; 1548 vehicles an hour over 8 m read between -0.59 and -0.54 of D (70.8 and 64.8) at 1548,
    // 70.224, times 1.05 for a bridge of 44.5 m: 73.7; 18210 a day on (2, 1, 2) needs 13 m. Bridge 33
    // (category 1, kind 3, 4 lanes, design speed 150): 3599 an hour is above the last row, which reads -0.81 of
    // D at 15 m: 121.5; 38469 a day on (1, 3, 3) needs 20 m. Bridge 38 (category 3, design speed 100): the
    // gradient gives 60 and the traffic 60.3, the wear of its deck limits it to 30; 4153 a day on (3, 1, 2)
    // needs 11.5 m.
    void demoStateHoldsNormValues_data()
    {
        QTest::addColumn<int>("bridge");
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("gabarit");
        QTest::newRow("by traffic and width") << 7 << 73.7 << 13.0;
        QTest::newRow("traffic above the last row") << 33 << 121.5 << 20.0;
        QTest::newRow("by the deck's wear") << 38 << 30.0 << 11.5;
    }
    void demoStateHoldsNormValues()
    {
        QFETCH(int, bridge);
        QFETCH(double, speed);
        QFETCH(double, gabarit);
        TAnswerer answerer;
        Main()->GotoBridge(bridge);
        QVERIFY(FormBridge()->ActivatePage(bpState));
        QCOMPARE(StateValue("St_AllowedSpeed").toDouble(), speed);
        QCOMPARE(StateValue("St_RequiredGabarit").toDouble(), gabarit);
        Db()->ExecSQL(QStringLiteral("UPDATE State SET St_AllowedSpeed = NULL, St_RequiredGabarit = NULL WHERE "
                                     "St_Bridge = ?"),
                      {bridge});
        FormBridge()->Module->TblState->Refresh();
        PostState();
        QCOMPARE(Value(QStringLiteral("SELECT St_AllowedSpeed FROM State WHERE St_Bridge = ?"), {bridge}).toDouble(),
                 speed);
        QCOMPARE(Value(QStringLiteral("SELECT St_RequiredGabarit FROM State WHERE St_Bridge = ?"), {bridge}).toDouble(),
                 gabarit);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // The repair plan's wear, as the program gives it, for the stored year: the stored wear and its class, the
    // speed limited by the deck's wear and the clearance, the scores of the installed file; the page keeps its year.
    void planWearGivesTheStoredValues()
    {
        TAnswerer answerer;
        const qint32 bridge = 38;
        const QVariantList row =
            Db()->SelectRows(
                    QStringLiteral(
                        "SELECT St_Damage, St_ActionNo, St_AllowedSpeed, St_RequiredGabarit, St_InpTrafficDaily, "
                        "St_InpTrafficHourly, St_InpTrafficYear, St_InpTrafficYearlyAdd, St_InpMaxDiffGradient, "
                        "Cm_WayCategory, Cm_WayType, Cm_TraceNum, Cm_Width_G, Cm_Width_G2, Cm_BridgeLength, "
                        "St_CurTrafficDaily FROM State JOIN Common ON Cm_Bridge = St_Bridge WHERE St_Bridge = ?"),
                    {bridge})
                .value(0);
        QVERIFY(!row.isEmpty() && !row.at(0).isNull());
        QVERIFY(Form());
        const short year = CurrentYearLimits().CurrentYear;
        TPlanBridgeInput input;
        input.Bridge = bridge;
        input.InpTrafficDaily = row.at(4);
        input.InpTrafficHourly = row.at(5);
        input.InpTrafficYear = row.at(6);
        input.InpTrafficYearlyAdd = row.at(7);
        input.InpMaxDiffGradient = row.at(8);
        input.WayCategory = row.at(9);
        input.WayType = row.at(10);
        input.TraceNum = row.at(11);
        input.WidthG = row.at(12);
        input.WidthG2 = row.at(13);
        input.BridgeLength = row.at(14);
        TPlanBridgeResult result;
        {
            const std::unique_ptr<IPlanWear> wear = CreatePlanWear();
            QVERIFY(wear);
            result = EvaluatePlanBridge(input, year, true, *wear);
            QVERIFY(wear->Scores(false));
            const QVariant required =
                wear->RequiredGabarit(row.at(15), input.WayType, input.TraceNum, input.WayCategory.toInt(), false);
            QCOMPARE(required.toDouble(), row.at(3).toDouble());
        }
        QCOMPARE(CurrentYearLimits().CurrentYear, year);
        QCOMPARE(result.ProtocolState, int(PlanStateCalculated));
        QCOMPARE(result.Damage, std::optional<double>(row.at(0).toDouble()));
        QCOMPARE(result.ActionNo, row.at(1).toInt());
        QCOMPARE(result.Speed, std::optional<double>(row.at(2).toDouble()));
        QVERIFY(result.Scores.Damage && result.Scores.Speed);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // Every state record of the demonstration holds the speed and clearance its bridge's data give.
    void everyDemoStateHoldsItsValues()
    {
        TAnswerer answerer;
        const QList<QVariantList> rows = Db()->SelectRows(
            QStringLiteral("SELECT St_Bridge, St_AllowedSpeed, St_RequiredGabarit FROM State ORDER BY St_Bridge"));
        QVERIFY(rows.size() > 60);
        for (const QVariantList &row : rows) {
            const qint32 bridge = row.value(0).toInt();
            Main()->GotoBridge(bridge);
            QCOMPARE(StateValue("St_Bridge").toInt(), bridge);
            TModuleBridge *module = FormBridge()->Module;
            QVERIFY2(Form()->BridgeAllowedSpeed(module, true) == row.value(1), qPrintable(QString::number(bridge)));
            QVERIFY2(Form()->BridgeRequiredGabarit(module, true) == row.value(2), qPrintable(QString::number(bridge)));
        }
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // A changed byte in the speed file: the post tells that the file must be restored and empties the speed,
    // the clearance stays; the byte put back, the speed returns in the same run.
    void changedSpeedFileEmptiesSpeed()
    {
        TAnswerer answerer;
        QVERIFY(CopyShippedNorms());
        Main()->GotoBridge(7);
        PostState();
        QCOMPARE(StateValue("St_AllowedSpeed").toDouble(), 73.7);
        const QByteArray shipped = ReadAll(SafeSpeedPath());
        QVERIFY(!shipped.isEmpty());
        QByteArray changed = shipped;
        changed[100] = char(changed[100] ^ 0x01);
        QVERIFY(WriteAll(SafeSpeedPath(), changed));
        PostState();
        QCOMPARE(answerer.Asked,
                 QStringList(QStringLiteral("Необходимо восстановить файл \"SafeSpeed.Dat\".|Нельзя вычислить "
                                            "безопасную скорость|")
                             + QString::number(MB_OK | MB_ICONWARNING, 16)));
        QVERIFY(StateValue("St_AllowedSpeed").isNull());
        QVERIFY(Value(QStringLiteral("SELECT St_AllowedSpeed FROM State WHERE St_Bridge = 7")).isNull());
        QCOMPARE(StateValue("St_RequiredGabarit").toDouble(), 13.0);
        QVERIFY(WriteAll(SafeSpeedPath(), shipped));
        PostState();
        QCOMPARE(answerer.Asked.size(), 1);
        QCOMPARE(Value(QStringLiteral("SELECT St_AllowedSpeed FROM State WHERE St_Bridge = 7")).toDouble(), 73.7);
    }

    // The general data posted with a file that no longer passes: the stored speed is emptied too, and the
    // failure is told once.
    void generalDataPostEmptiesSpeed()
    {
        TAnswerer answerer;
        QVERIFY(CopyShippedNorms());
        QVERIFY(OpenWear(38));
        QCOMPARE(StateValue("St_AllowedSpeed").toDouble(), 30.0);
        QByteArray changed = ReadAll(SafeSpeedPath());
        changed[0] = char(changed[0] ^ 0x01);
        QVERIFY(WriteAll(SafeSpeedPath(), changed));
        Form()->ApplyBridgeDataChange();
        QCOMPARE(answerer.Asked.size(), 1);
        QVERIFY(answerer.Asked[0].startsWith(QStringLiteral("Необходимо восстановить файл \"SafeSpeed.Dat\".")));
        QVERIFY(Value(QStringLiteral("SELECT St_AllowedSpeed FROM State WHERE St_Bridge = 38")).isNull());
        QCOMPARE(Value(QStringLiteral("SELECT St_RequiredGabarit FROM State WHERE St_Bridge = 38")).toDouble(), 11.5);
    }

    // A speed file spoiled but installed with its checksum: the post gives no speed and names the file and the
    // line; nothing breaks.
    void spoiledSpeedFileNamesTheLine_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("text");
        QTest::newRow("x1 = x2") << 8 << QStringLiteral("20 20 -1 -1");
        QTest::newRow("rows beyond the end") << 49 << QStringLiteral("80 11");
        QTest::newRow("a letter in a number") << 9 << QStringLiteral("20 4O -1 -0.85");
        QTest::newRow("two columns") << 49 << QStringLiteral("8 2");
        QTest::newRow("a negative count") << 7 << QStringLiteral("-5");
    }
    void spoiledSpeedFileNamesTheLine()
    {
        QFETCH(int, line);
        QFETCH(QString, text);
        TAnswerer answerer;
        QVERIFY(CopyShippedNorms());
        Main()->GotoBridge(7);
        QList<QByteArray> lines = ReadAll(SafeSpeedPath()).split('\n');
        QVERIFY(lines.size() > line);
        lines[line - 1] = text.toLatin1() + '\r';
        const QByteArray spoiled = lines.join('\n');
        QVERIFY(WriteAll(SafeSpeedPath(), spoiled));
        GetConfig()->DamageConfig()->SetSafeSpeed_DatCRC(TCRC32().CalcBuffer(spoiled.constData(), spoiled.size()));
        PostState();
        QVERIFY(StateValue("St_AllowedSpeed").isNull());
        QCOMPARE(StateValue("St_RequiredGabarit").toDouble(), 13.0);
        QVERIFY2(answerer.Asked.size() == 1, qPrintable(answerer.Asked.join(u'\n')));
        const QString expected = QStringLiteral("Файл \"%1\" испорчен, строка %2: ").arg(SafeSpeedPath()).arg(line);
        QVERIFY2(answerer.Asked[0].startsWith(expected), qPrintable(answerer.Asked[0]));
        QCOMPARE(answerer.Asked[0].section(u'|', 1, 1), QStringLiteral("Нельзя вычислить безопасную скорость"));
    }

    // A traffic above every row of the clearance table: the warning, no clearance, and afterwards the passport
    // shows "Состояние" at the traffic line so that the user can correct it.
    void trafficAboveTableShowsTrafficLine()
    {
        TAnswerer answerer;
        Main()->GotoBridge(7);
        QVERIFY(FormBridge()->ActivatePage(1));
        Db()->ExecSQL(QStringLiteral("UPDATE State SET St_CurTrafficDaily = 2000000 WHERE St_Bridge = 7"));
        State()->Refresh();
        Form()->ApplyBridgeDataChange();
        QCOMPARE(answerer.Asked,
                 QStringList(QStringLiteral("Слишком большая интенсивность движения.\r\nПроверьте исходные данные.|"
                                            "Нельзя вычислить требуемый габарит|")
                             + QString::number(MB_OK | MB_ICONWARNING, 16)));
        QVERIFY(Value(QStringLiteral("SELECT St_RequiredGabarit FROM State WHERE St_Bridge = 7")).isNull());
        QCOMPARE(FormBridge()->GetPageTag(), 1);
        QTRY_COMPARE(FormBridge()->GetPageTag(), int(bpState));
        TDBInpListBox *editor = FormBridge()->PageEditor(bpState);
        const int line = editor->IndexOfField(State()->FieldByName(QStringLiteral("St_CurTrafficDaily")));
        QVERIFY(line >= 0);
        QCOMPARE(editor->CurrentLine(), line);
    }

    // The seams go with the page's detach.
    void detachClearsHooks()
    {
        TBridgeModuleHooks &hooks = FormBridge()->Module->Hooks;
        QVERIFY(hooks.AllowedSpeed);
        QVERIFY(hooks.RequiredGabarit);
        Form()->DetachFromBrowser();
        QVERIFY(!hooks.AllowedSpeed);
        QVERIFY(!hooks.RequiredGabarit);
        QVERIFY(!hooks.ApplyBridgeDataChange);
        Form()->AttachToBrowser();
        QVERIFY(hooks.AllowedSpeed);
    }

    // The factors of one walk are stored together: a failing row leaves every row and the tree as they were.
    void failedWalkStoresNothing()
    {
        TAnswerer answerer;
        QVERIFY(OpenWear(Bridge));
        SetSpanLength(1, 10.0);
        Db()->ExecSQL(QStringLiteral("CREATE TRIGGER FailFactor BEFORE UPDATE OF DD_Factor ON DmgData "
                                     "WHEN NEW.DD_Element = 1225 BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QVERIFY_THROWS_EXCEPTION(std::exception, Form()->UpdateAllNormFactors());
        Db()->ExecSQL(QStringLiteral("DROP TRIGGER FailFactor"));
        QCOMPARE(StoredFactor(1220, 1), 0.12);
        QCOMPARE(Node(1220, 1)->Factor, 0.12);
        QCOMPARE(Node(1215, 1)->Factor, 0.13);
        QVERIFY(Form()->UpdateAllNormFactors());
        QCOMPARE(StoredFactor(1220, 1), 0.26);
    }
};

QTEST_MAIN(TestFormDamageNorms)
#include "test_form_damage_norms.moc"
