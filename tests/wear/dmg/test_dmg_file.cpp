/*
 * Tests the readers of damage description files and the wear tables they return. The fixtures are
 * short valid texts, one per layout; Shipped turns each into the bytes a reader gets, and the
 * tests for good files compare parsed fields and interpolated wear with values worked out from
 * those texts. The refusal tests start from the same texts, cut or altered at one place, and
 * expect an EDmgReadError with a given kind and line. Line numbers in those rows therefore depend
 * on the fixtures: adding or removing a fixture line shifts the expected numbers.
 */
#include "platform/text/cp1251.h"
#include "wear/dmg/dmg_file.h"

#include <QtTest>

#include <functional>

namespace {

// A file as shipped: the text in Windows-1251 with CR LF.
QByteArray Shipped(QString text)
{
    // The fixtures keep a bare line feed so that fragments such as "\n2\n-----" can be found in
    // them; the line ends are widened only here, after any edit. The parameter is taken by value,
    // so the shared constant is not changed.
    text.replace(u'\n', QStringLiteral("\r\n"));
    return Cp1251Encode(text);
}

const QString ExtentText = QStringLiteral("Покрытие проезжей части\n"
                                          "-----\n"
                                          "Вид дефекта\n"
                                          "2\n"
                                          "-----\n"
                                          "1  Трещины в покрытии\n"
                                          "2\n"
                                          "0 50 0 20\n"
                                          "50 100 20 60\n"
                                          "Площадь, %\n"
                                          "-----\n"
                                          "2  Выбоины\n"
                                          "0\n"
                                          "12.5\n"
                                          "Наличие\n"
                                          "-----\n");

// Each degree here is an item line, a group and a single wear, with no table and no parameter
// name. The second item has a two-digit number, so only one space is left before its name, against
// two after "1".
const QString ExtentLightText = QStringLiteral("Гидроизоляция\n"
                                               "-----\n"
                                               "Состояние\n"
                                               "2\n"
                                               "-----\n"
                                               "1  Следы протечек\n"
                                               "1\n"
                                               "15.5\n"
                                               "-----\n"
                                               "12 Протечки по всей площади\n"
                                               "2\n"
                                               "60\n");

const QString TypeExtentText = QStringLiteral("-----\n"
                                              "Модули деформационного шва\n"
                                              "1\n"
                                              "-----\n"
                                              "Вид\n"
                                              "-----\n"
                                              "1  Разрушение уплотнителя\n"
                                              "40\n"
                                              "2\n"
                                              "1.1  Отдельные разрывы\n"
                                              "0\n"
                                              "10\n"
                                              "Наличие\n"
                                              "1.2  Сплошное разрушение\n"
                                              "1\n"
                                              "0 100 0 40\n"
                                              "Длина, %\n");

const QString FootPathText = QStringLiteral("Тротуары\n"
                                            "-----\n"
                                            "Виды повреждений тротуаров\n"
                                            "1\n"
                                            "1\n"
                                            "-----\n"
                                            "-----\n"
                                            "-----\n"
                                            "1  Разрушение покрытия\n"
                                            "2\n"
                                            "-----\n"
                                            "1.1  Шелушение\n"
                                            "1\n"
                                            "0 100 0 10\n"
                                            "1.2  Выбоины\n"
                                            "0\n"
                                            "2.5\n"
                                            "-----\n"
                                            "-----\n"
                                            "-----\n"
                                            "2  Бордюры\n"
                                            "1\n"
                                            "-----\n"
                                            "2.1  Сколы\n"
                                            "0\n"
                                            "5\n"
                                            "Наличие\n");

const QString BuildSagText = QStringLiteral("Прогибы балок\n"
                                            "L/f 1 186 188\n"
                                            "4\n"
                                            "-1 0 0 0\n"
                                            "0 5 6 7\n"
                                            "1000 10 12 14\n"
                                            "500 30 35 40\n");

// Changes the first occurrence only, so a fragment must be long enough to hit the intended line:
// "2" alone would match too early in many texts. The assertion catches a fragment that no longer
// occurs after a fixture was edited; otherwise the row would not test the damage it names.
QString Replaced(const QString &text, const QString &from, const QString &to)
{
    QString result = text;
    const qsizetype at = result.indexOf(from);
    Q_ASSERT(at >= 0);
    return result.replace(at, from.size(), to);
}

using TRead = std::function<void(const QByteArray &)>;

// These wrappers drop the parsed result, which gives readers with different return types one
// signature and lets a table row name its reader.
const TRead Extent = [](const QByteArray &b) {
    ReadDmgExtent(b);
};
const TRead ExtentLight = [](const QByteArray &b) {
    ReadDmgExtentLight(b);
};
const TRead TypeExtent = [](const QByteArray &b) {
    ReadDmgTypeExtent(b);
};
const TRead FootPath = [](const QByteArray &b) {
    ReadDmgFootPath(b);
};
// The span of 10 m and the type 186 are fixed here, so a row that needs another type passes its
// own lambda.
const TRead BuildSag = [](const QByteArray &b) {
    ReadDmgBuildSag(b, 10, 186);
};

} // namespace

// Makes the types usable as columns of a test table. The macro has to stand outside any namespace
// and before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(TRead)
Q_DECLARE_METATYPE(TDmgReadErrorKind)

class TestDmgFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with the one of the same name plus "_data" and runs it once per row, so
    // both names must change together. Slots without such a partner run once.
    void paramTable_data();
    void paramTable();
    void sagTable_data();
    void sagTable();
    void extent();
    void extentLight();
    void typeExtent();
    void footPath();
    void buildSag();
    void spoiled_data();
    void spoiled();
    void byDialogName();
};

void TestDmgFile::paramTable_data()
{
    QTest::addColumn<bool>("rows");
    QTest::addColumn<int>("p");
    QTest::addColumn<double>("wear");
    // A constant applies only to a parameter above 0: 1 gives 12.5, while 0 and -3 give 0.
    QTest::newRow("constant at 1") << false << 1 << 12.5;
    QTest::newRow("constant at 0") << false << 0 << 0.0;
    QTest::newRow("constant below 0") << false << -3 << 0.0;
    // Wear is interpolated linearly inside a row: 25 is halfway through 0 to 50, so the wear is
    // halfway from 0 to 20, which is 10. Likewise 75 gives 20 + 25 / 50 * 40 = 40.
    QTest::newRow("inside the first row") << true << 25 << 10.0;
    QTest::newRow("end of the first row takes it") << true << 50 << 20.0;
    QTest::newRow("inside the second row") << true << 75 << 40.0;
    // Past the last row the wear drops to 0; it is not held at the last value of 60, unlike in the
    // sag table.
    QTest::newRow("beyond the last row") << true << 101 << 0.0;
}

void TestDmgFile::paramTable()
{
    QFETCH(bool, rows);
    QFETCH(int, p);
    QFETCH(double, wear);
    TParam2Damage table;
    // A table has either rows or a constant; the rows stay empty in the constant cases.
    if (rows)
        table.Rows = {{0, 50, 0, 20}, {50, 100, 20, 60}};
    else
        table.Constant = 12.5;
    QCOMPARE(table.GetDamage(p), wear);
}

void TestDmgFile::sagTable_data()
{
    QTest::addColumn<double>("sag");
    QTest::addColumn<double>("wear");
    // A sag below the lowest limit takes the wear of row 1 as it is, without extrapolation.
    QTest::newRow("camber takes row 1") << -3.0 << 1.0;
    QTest::newRow("zero takes row 2") << 0.0 << 5.0;
    // Between two limits the wear is interpolated: 5 lies halfway from 0 to 10, so 5 + 0.5 * (10 -
    // 5) = 7.5. For 15 it is 10 + 0.5 * (30 - 10) = 20.
    QTest::newRow("inside the first interval") << 5.0 << 7.5;
    QTest::newRow("on a limit") << 10.0 << 10.0;
    QTest::newRow("inside the second interval") << 15.0 << 20.0;
    // Above the last limit the last wear is held, so 25 gives 30.
    QTest::newRow("beyond the last limit") << 25.0 << 30.0;
}

void TestDmgFile::sagTable()
{
    QFETCH(double, sag);
    QFETCH(double, wear);
    TSpecialParam2Damage table;
    // Each pair is a limit and its wear, with limits ascending, the order the file reader insists
    // on too.
    table.Rows = {{-1, 1}, {0, 5}, {10, 10}, {20, 30}};
    QCOMPARE(table.GetDamage(sag), wear);
}

void TestDmgFile::extent()
{
    const TDmgExtentFile file = ReadDmgExtent(Shipped(ExtentText));
    QCOMPARE(file.Caption, QStringLiteral("Покрытие проезжей части"));
    QCOMPARE(file.DegreeHeading, QStringLiteral("Вид дефекта"));
    QCOMPARE(file.Degrees.size(), 2u);
    QCOMPARE(file.Degrees[0].Num, QStringLiteral("1"));
    QCOMPARE(file.Degrees[0].Name, QStringLiteral("Трещины в покрытии"));
    QCOMPARE(file.Degrees[0].ParamName, QStringLiteral("Площадь, %"));
    QVERIFY(!file.Degrees[0].IsPresenceMark());
    // 75 falls in the second row, 50 to 100 with wear 20 to 60, hence 20 + 0.5 * 40 = 40.
    QCOMPARE(file.Degrees[0].Table.GetDamage(75), 40.0);
    QCOMPARE(file.Degrees[1].Table.GetDamage(1), 12.5);
    // The name "Наличие" marks a degree that is either present or not; the degree named "Площадь,
    // %" above is no such mark.
    QVERIFY(file.Degrees[1].IsPresenceMark());
    // Results are kept to 4 decimals up to 1 and to 2 above.
    TParam2Damage small;
    // 1 / 3 is below 1 and keeps four decimals.
    small.Rows = {{0, 3, 0, 1}};
    QCOMPARE(small.GetDamage(1), 0.3333);
    TParam2Damage large;
    // The wear at 1 is 12345678 / 1000000 = 12.345678, which is above 1 and so becomes 12.35.
    large.Rows = {{0, 1000000, 0, 12345678}};
    QCOMPARE(large.GetDamage(1), 12.35);
    // A file without its last ignored line reads as well.
    QCOMPARE(ReadDmgExtent(Shipped(ExtentText.chopped(6))).Degrees.size(), 2u);
}

// The light layout shares the result type of the full one but fills Group and Damage directly.
// Numbers of one and of two digits must both be split from the name, and "1" must come back
// without its padding.
void TestDmgFile::extentLight()
{
    const TDmgExtentFile file = ReadDmgExtentLight(Shipped(ExtentLightText));
    QCOMPARE(file.Degrees.size(), 2u);
    QCOMPARE(file.Degrees[0].Num, QStringLiteral("1"));
    QCOMPARE(file.Degrees[0].Name, QStringLiteral("Следы протечек"));
    QCOMPARE(file.Degrees[0].Group, 1);
    QCOMPARE(file.Degrees[0].Damage, 15.5);
    QCOMPARE(file.Degrees[1].Num, QStringLiteral("12"));
    QCOMPARE(file.Degrees[1].Group, 2);
    QCOMPARE(file.Degrees[1].Damage, 60.0);
}

// Checks that the maximum is kept on the kind while each degree keeps its own table. Both table
// forms occur: a constant in 1.1 and a single row in 1.2, where 50 is halfway to 100 and gives
// half of 40.
void TestDmgFile::typeExtent()
{
    const TDmgTypeExtentFile file = ReadDmgTypeExtent(Shipped(TypeExtentText));
    QCOMPARE(file.Caption, QStringLiteral("Модули деформационного шва"));
    QCOMPARE(file.Kinds.size(), 1u);
    const TDmgKind &kind = file.Kinds[0];
    QCOMPARE(kind.Num, QStringLiteral("1"));
    QCOMPARE(kind.Name, QStringLiteral("Разрушение уплотнителя"));
    QCOMPARE(kind.MaxDamage, 40.0);
    QCOMPARE(kind.Degrees.size(), 2u);
    QCOMPARE(kind.Degrees[0].Num, QStringLiteral("1.1"));
    QCOMPARE(kind.Degrees[0].Name, QStringLiteral("Отдельные разрывы"));
    QCOMPARE(kind.Degrees[1].ParamName, QStringLiteral("Длина, %"));
    QCOMPARE(kind.Degrees[1].Table.GetDamage(50), 20.0);
}

void TestDmgFile::footPath()
{
    const TDmgFootPathFile file = ReadDmgFootPath(Shipped(FootPathText));
    QCOMPARE(file.KindHeading, QStringLiteral("Виды повреждений тротуаров"));
    QCOMPARE(file.AreaKinds.size(), 1u);
    QCOMPARE(file.ParamKinds.size(), 1u);
    const TDmgKind &area = file.AreaKinds[0];
    QCOMPARE(area.Degrees.size(), 2u);
    // The area number is the degree number without its dot: "1.1" becomes 11 and "1.2" becomes 12.
    // It serves as a key, so it must be unique and not 0, as the refusal rows below require.
    QCOMPARE(area.Degrees[0].AreaNo, qint16(11));
    QCOMPARE(area.Degrees[1].AreaNo, qint16(12));
    QCOMPARE(area.Degrees[1].Table.GetDamage(30), 2.5);
    // Area degrees have no parameter name in the file, so the field stays empty and the line after
    // the constant is already the next separator.
    QVERIFY(area.Degrees[1].ParamName.isEmpty());
    QCOMPARE(file.ParamKinds[0].Degrees[0].Num, QStringLiteral("2.1"));
    QVERIFY(file.ParamKinds[0].Degrees[0].IsPresenceMark());
}

void TestDmgFile::buildSag()
{
    const TDmgBuildSagFile file = ReadDmgBuildSag(Shipped(BuildSagText), 10, 186);
    // Counted with the L/f column as 0: type 1 is column 1 and 186 is column 2. Wear then comes
    // from the third number of each row: 0, 6, 12 and 35.
    QCOMPARE(file.Column, 2);
    QCOMPARE(file.Table.Rows.size(), 4u);
    // L/f 1000 of a 10 m span is a sag of 10 mm; L/f of 0 or below stays the limit itself.
    QCOMPARE(file.Table.Rows[0].Limit, -1.0);
    QCOMPARE(file.Table.Rows[1].Limit, 0.0);
    QCOMPARE(file.Table.Rows[2].Limit, 10.0);
    // 10 m is 10000 mm, and 10000 / 500 = 20.
    QCOMPARE(file.Table.Rows[3].Limit, 20.0);
    QCOMPARE(file.Table.GetDamage(-5), 0.0);
    QCOMPARE(file.Table.GetDamage(0), 6.0);
    // 15 is halfway between the limits 10 and 20, so the wear is 12 + 0.5 * (35 - 12) = 23.5.
    QCOMPARE(file.Table.GetDamage(15), 23.5);
    // Another type in the same file selects another column: for 188 the row with limit 0 holds 7.
    QCOMPARE(ReadDmgBuildSag(Shipped(BuildSagText), 10, 188).Table.GetDamage(0), 7.0);
}

void TestDmgFile::spoiled_data()
{
    QTest::addColumn<TRead>("read");
    QTest::addColumn<QString>("text");
    QTest::addColumn<TDmgReadErrorKind>("kind");
    // The line the message names; 0 for a refusal without a line.
    QTest::addColumn<int>("line");
    // The expected kind of every row but two: too many area kinds and an unknown span type have
    // kinds of their own.
    const auto Bad = TDmgReadErrorKind::Malformed;

    QTest::newRow("empty file") << Extent << QString() << Bad << 1;
    QTest::newRow("extent: ends before the count") << Extent << ExtentText.left(ExtentText.indexOf(u'2')) << Bad << 4;
    QTest::newRow("extent: negative count")
        << Extent << Replaced(ExtentText, QStringLiteral("\n2\n-----"), QStringLiteral("\n-2\n-----")) << Bad << 4;
    // The number fits in a 32-bit int, so it is refused by comparison with the lines left and not
    // because it fails to parse. The error names the line of the count.
    QTest::newRow("extent: count beyond the rest")
        << Extent << Replaced(ExtentText, QStringLiteral("\n2\n-----"), QStringLiteral("\n2000000000\n-----")) << Bad
        << 4;
    QTest::newRow("extent: letters in a count")
        << Extent << Replaced(ExtentText, QStringLiteral("\n2\n-----"), QStringLiteral("\n2a\n-----")) << Bad << 4;
    QTest::newRow("extent: letters in a row")
        << Extent << Replaced(ExtentText, QStringLiteral("50 100 20 60"), QStringLiteral("50 100 2O 60")) << Bad << 9;
    QTest::newRow("extent: a row short of numbers")
        << Extent << Replaced(ExtentText, QStringLiteral("50 100 20 60"), QStringLiteral("50 100 20")) << Bad << 9;
    // A row of zero width has no slope to interpolate along.
    QTest::newRow("extent: X1 equal to X2")
        << Extent << Replaced(ExtentText, QStringLiteral("0 50 0 20"), QStringLiteral("50 50 0 20")) << Bad << 8;
    QTest::newRow("extent: truncated, the count beyond the rest")
        << Extent << ExtentText.left(ExtentText.indexOf(QStringLiteral("50 100"))) << Bad << 4;
    QTest::newRow("extent: table rows beyond the rest")
        << Extent << Replaced(ExtentText, QStringLiteral("2\n0 50"), QStringLiteral("20\n0 50")) << Bad << 7;
    // The decimal separator is a point; a comma makes the number malformed.
    QTest::newRow("extent: letters in a constant")
        << Extent << Replaced(ExtentText, QStringLiteral("12.5"), QStringLiteral("12,5")) << Bad << 14;
    QTest::newRow("extent: no parameter name")
        << Extent << ExtentText.left(ExtentText.indexOf(QStringLiteral("Наличие"))) << Bad << 15;
    QTest::newRow("light: item shorter than two")
        << ExtentLight << Replaced(ExtentLightText, QStringLiteral("1  Следы протечек"), QStringLiteral("1")) << Bad
        << 6;
    QTest::newRow("light: letters in a group")
        << ExtentLight << Replaced(ExtentLightText, QStringLiteral("\n1\n15.5"), QStringLiteral("\nI\n15.5")) << Bad
        << 7;
    QTest::newRow("light: ends before a wear") << ExtentLight << ExtentLightText.chopped(3) << Bad << 12;
    QTest::newRow("type: negative degree count")
        << TypeExtent << Replaced(TypeExtentText, QStringLiteral("40\n2\n"), QStringLiteral("40\n-1\n")) << Bad << 9;
    QTest::newRow("type: kinds beyond the rest")
        << TypeExtent << Replaced(TypeExtentText, QStringLiteral("шва\n1\n"), QStringLiteral("шва\n3\n")) << Bad << 3;
    QTest::newRow("type: letters in a maximum")
        << TypeExtent << Replaced(TypeExtentText, QStringLiteral("\n40\n"), QStringLiteral("\n4O\n")) << Bad << 8;
    QTest::newRow("footpath: more than 9 area kinds")
        << FootPath << Replaced(FootPathText, QStringLiteral("тротуаров\n1\n"), QStringLiteral("тротуаров\n10\n"))
        << TDmgReadErrorKind::TooManyAreaKinds << 0;
    // "11" and "1.1" differ as text but both give the key 11. Key refusals carry no line, hence 0.
    QTest::newRow("footpath: area numbers with equal keys")
        << FootPath << Replaced(FootPathText, QStringLiteral("1.2  Выбоины"), QStringLiteral("11   Выбоины")) << Bad
        << 0;
    QTest::newRow("footpath: area key of 0")
        << FootPath << Replaced(FootPathText, QStringLiteral("1.2  Выбоины"), QStringLiteral("0.0  Выбоины")) << Bad
        << 0;
    QTest::newRow("footpath: area number with letters")
        << FootPath << Replaced(FootPathText, QStringLiteral("1.2  Выбоины"), QStringLiteral("1.б  Выбоины")) << Bad
        << 0;
    QTest::newRow("footpath: truncated") << FootPath << FootPathText.chopped(9) << Bad << 27;
    QTest::newRow("sag: no such span type") << TRead([](const QByteArray &b) { ReadDmgBuildSag(b, 10, 999); })
                                            << BuildSagText << TDmgReadErrorKind::NoSpanType << 2;
    // All codes of the header are parsed, so a bad one is refused even though the wanted 186 is
    // still there.
    QTest::newRow("sag: letters in a type code")
        << BuildSag << Replaced(BuildSagText, QStringLiteral("L/f 1 186"), QStringLiteral("L/f x 186")) << Bad << 2;
    QTest::newRow("sag: limits not ascending")
        << BuildSag << Replaced(BuildSagText, QStringLiteral("500 30"), QStringLiteral("2000 30")) << Bad << 7;
    // Type 186 needs the third number of the row, and "1000 10" has only two.
    QTest::newRow("sag: a row short of its column")
        << BuildSag << Replaced(BuildSagText, QStringLiteral("1000 10 12 14"), QStringLiteral("1000 10")) << Bad << 6;
    QTest::newRow("sag: rows beyond the rest")
        << BuildSag << Replaced(BuildSagText, QStringLiteral("\n4\n"), QStringLiteral("\n5\n")) << Bad << 3;
}

void TestDmgFile::spoiled()
{
    QFETCH(TRead, read);
    QFETCH(QString, text);
    QFETCH(TDmgReadErrorKind, kind);
    QFETCH(int, line);
    try {
        read(Shipped(text));
        QFAIL("the spoiled file was read");
    } catch (const EDmgReadError &e) {
        QCOMPARE(e.Kind(), kind);
        QCOMPARE(e.Line(), line);
        QVERIFY(!e.Message().isEmpty());
        if (kind == TDmgReadErrorKind::Malformed && line > 0)
            QVERIFY2(e.Message().startsWith(QStringLiteral("строка %1: ").arg(line)), qPrintable(e.Message()));
    }
}

void TestDmgFile::byDialogName()
{
    // "Extent" and "Protect" are two names for which the same layout is accepted.
    QVERIFY(ReadDmgFileAs(QStringLiteral("Extent"), Shipped(ExtentText)));
    QVERIFY(ReadDmgFileAs(QStringLiteral("Protect"), Shipped(ExtentText)));
    QVERIFY(ReadDmgFileAs(QStringLiteral("ExtentLight"), Shipped(ExtentLightText)));
    QVERIFY(ReadDmgFileAs(QStringLiteral("TypeExtent"), Shipped(TypeExtentText)));
    QVERIFY(ReadDmgFileAs(QStringLiteral("FootPath"), Shipped(FootPathText)));
    // No span or type is passed on this path, unlike in a direct call of the sag reader.
    QVERIFY(ReadDmgFileAs(QStringLiteral("BuildSag"), Shipped(BuildSagText)));
    // A name without a reader is reported by a false result, not by an exception; an empty file
    // under "Extent" would throw.
    QVERIFY(!ReadDmgFileAs(QStringLiteral("RailingHeight"), QByteArray()));
    QVERIFY_THROWS_EXCEPTION(EDmgReadError, ReadDmgFileAs(QStringLiteral("Extent"), Shipped(TypeExtentText)));
}

QTEST_GUILESS_MAIN(TestDmgFile)
#include "test_dmg_file.moc"
