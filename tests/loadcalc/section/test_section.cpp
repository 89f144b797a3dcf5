#include "loadcalc/section/polygon.h"

#include <QTest>
#include <vector>

class TestSection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void torsion_data();
    void torsion();
    void polygonArea_data();
    void polygonArea();
};

void TestSection::torsion_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("expected");
    QTest::newRow("square 0.2") << 0.2 << 0.2 << 0.0016 / 7.0223;
    QTest::newRow("sides in either order") << 0.4 << 0.2 << 0.0032 / (2.466225 * 0.25 + 1.556075 * 0.5 + 3);
    QTest::newRow("zero side") << 0.0 << 0.2 << 0.0;
}

void TestSection::torsion()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, expected);
    QCOMPARE(RectTorsionConstant(a, b), expected);
    QCOMPARE(RectTorsionConstant(b, a), expected);
}

void TestSection::polygonArea_data()
{
    QTest::addColumn<std::vector<double>>("vertices");
    QTest::addColumn<double>("area");
    QTest::newRow("counter-clockwise") << std::vector<double>{0, 0, 2, 0, 2, 1, 0, 1} << 2.0;
    QTest::newRow("clockwise") << std::vector<double>{0, 0, 0, 1, 2, 1, 2, 0} << -2.0;
    QTest::newRow("odd count ignores the last") << std::vector<double>{0, 0, 1, 0, 0, 1, 7} << 0.5;
    QTest::newRow("two vertices") << std::vector<double>{0, 0, 1, 1} << 0.0;
}

void TestSection::polygonArea()
{
    QFETCH(std::vector<double>, vertices);
    QFETCH(double, area);
    QCOMPARE(PolygonArea(vertices), area);
    QCOMPARE(PolygonProperties(vertices).Area, area);
}

QTEST_GUILESS_MAIN(TestSection)
#include "test_section.moc"
