// The wear page over the demonstration database as built, with the normative data files as the build ships
// them: the walks that store the normative significance factors, the allowed speed and the required clearance
// of the state record, and a changed "SafeSpeed.Dat".

#include "app/object_forms_list.h"
#include "demo_home.h"
#include "framework/controls/my_tree_view.h"
#include "framework/settings/config.h"
#include "framework/settings/damage_config.h"
#include "passport/bridge/form_bridge.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "platform/db/database.h"
#include "platform/registry/registry.h"
#include "platform/ui/modal.h"
#include "program_doubles.h"
#include "test_support.h"
#include "wear/forms/form_damage.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

constexpr qint32 Bridge = 1;

} // namespace

class TestFormDamageNorms : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_home = nullptr;
    QString m_demo;
    std::unique_ptr<TVelmarodRun> m_run;

    static TDatabase *Db() { return ModuleDatabase()->DbVelmarod(); }
    TFormMain *Main() const { return m_run->Main(); }
    static TFormDamage *Form() { return FormDamage(); }
    static QVariant Value(const QString &sql, const QVariantList &params = {})
    {
        return Db()->SelectValue(sql, params);
    }
    bool OpenWear(qint32 bridge)
    {
        Main()->GotoBridge(bridge);
        TFormBridge *bridgeForm = FormBridge();
        if (Main()->GetViewKind() != lcBridge || !bridgeForm->PagesBuilt())
            return false;
        const int index = bridgeForm->PagesBridge->indexOf(Form()->TabDamage);
        return index == TFormBridge::WearPagePosition && bridgeForm->PagesBridge->SetActivePageIndex(index);
    }
    static QTreeWidgetItem *FindNode(qint16 element, qint16 bldSup)
    {
        QTreeWidgetItem *found = nullptr;
        std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
            auto *object = qobject_cast<TDamage_Any *>(NodeObject(item));
            if (object && object->Element() == element && object->BldSup() == bldSup)
                found = item;
            for (int i = 0; i < item->childCount() && !found; ++i)
                walk(item->child(i));
        };
        for (int i = 0; i < Form()->TreeDmgElements->topLevelItemCount() && !found; ++i)
            walk(Form()->TreeDmgElements->topLevelItem(i));
        return found;
    }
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

private Q_SLOTS:
    void initTestCase() { RegisterVelmarodObjectForms(); }
    void init()
    {
        m_home = new QTemporaryDir;
        m_demo = MakeDemoHome(m_home->path());
        QVERIFY(!m_demo.isEmpty());
        m_run = std::make_unique<TVelmarodRun>();
        QVERIFY(m_run->Start());
        QVERIFY(QTest::qWaitFor([this] { return Main()->Tree->currentItem() != nullptr; }, 5000));
        GetConfig()->SetAutoPost(true);
        GetConfig()->SetConfirmCancel(false);
    }
    void cleanup()
    {
        SetModalRunner({});
        m_run.reset();
        ResetRegistryCache();
        delete m_home;
    }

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
