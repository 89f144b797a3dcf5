#include "loadcalc/adddata/add_data_blobs.h"
#include "loadcalc/adddata/add_data_values.h"

#include <QTest>

class TestAddData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void safetyBand_data();
    void safetyBand();
};

void TestAddData::safetyBand_data()
{
    QTest::addColumn<double>("g");
    QTest::addColumn<double>("band");
    QTest::newRow("11.5") << 11.5 << 2.0;
    QTest::newRow("below 11.5") << 11.49 << 1.5;
    QTest::newRow("10") << 10.0 << 1.5;
    QTest::newRow("6") << 6.0 << 1.0;
    QTest::newRow("below 6") << 5.99 << 0.5;
}

void TestAddData::safetyBand()
{
    QFETCH(double, g);
    QFETCH(double, band);
    QCOMPARE(SafetyBandWidth(g), band);
}

QTEST_GUILESS_MAIN(TestAddData)
#include "test_adddata.moc"
