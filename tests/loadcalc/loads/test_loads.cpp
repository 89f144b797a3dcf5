#include "loadcalc/loads/float_list.h"

#include <QTest>

class TestLoads : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyText();
};

void TestLoads::emptyText()
{
    QCOMPARE(TFloatList(QString()).Count(), 0);
}

QTEST_GUILESS_MAIN(TestLoads)
#include "test_loads.moc"
