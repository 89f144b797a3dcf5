// Report files and the stored report lists: round trips byte for byte, and damaged files refused with their message;
// the checks and tidying of a report's SQL text.
#include "documents/reports/report_file.h"
#include "documents/reports/report_file_type.h"
#include "documents/reports/report_result.h"
#include "documents/reports/report_sql.h"
#include "platform/base/exceptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Writes the low byte first: 100001, or 0x000186A1, becomes A1 86 01 00. The cast to unsigned lets
// negative numbers shift without dragging their sign along.
void AppendInt32(QByteArray &bytes, qint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((quint32(value) >> shift) & 0xFF));
}

// Low byte first as well; -1 is written as FF FF.
void AppendInt16(QByteArray &bytes, qint16 value)
{
    bytes.append(char(quint16(value) & 0xFF));
    bytes.append(char(quint16(value) >> 8));
}

// The length counts bytes, not characters, and no terminator follows: "Road" takes 4 + 4 = 8
// bytes.
void AppendString4(QByteArray &bytes, const QByteArray &text)
{
    AppendInt32(bytes, qint32(text.size()));
    bytes.append(text);
}

// Windows-1251 bytes of a Russian text, spelled out so the test does not rest on the codec under test.
QByteArray Cp(std::initializer_list<unsigned char> bytes)
{
    QByteArray out;
    for (unsigned char b : bytes)
        out.append(char(b));
    return out;
}

// A file laid out by hand from the format's table: a road parameter, two columns, two fields.
QByteArray HandBuiltFile()
{
    QByteArray b("Velmarod Report", 15);
    // Holds the place of the file size at offsets 15 to 18; the real number is known only after
    // everything else has been appended.
    AppendInt32(b, 0);
    const QByteArray note = Cp({0xcc, 0xee, 0xf1, 0xf2, 0xfb}); // "Мосты"
    // The note's length is a single byte, unlike the four bytes of the other texts, which limits a
    // note to 255 bytes.
    b.append(char(note.size()));
    b.append(note);
    AppendString4(b, "Bridges of one road");
    // Four flags of two bytes each. The two that are 1 correspond to AutoFitColWidths and
    // IncludeRecNo in Sample().
    AppendInt16(b, 1);
    AppendInt16(b, 0);
    AppendInt16(b, 1);
    AppendInt16(b, 0);
    AppendString4(b, "SELECT Brd_No, Brd_Name FROM Bridge WHERE Brd_Road = :Road");
    // Each list starts with its number of entries; here one parameter with its name, its caption
    // and a type of one byte.
    AppendInt32(b, 1);
    AppendString4(b, "Road");
    AppendString4(b, Cp({0xc4, 0xee, 0xf0, 0xee, 0xe3, 0xe0})); // "Дорога"
    b.append(char(101));
    // A column is two texts followed by three numbers of four bytes: width, footer and field type.
    AppendInt32(b, 2);
    AppendString4(b, "Brd_No");
    AppendString4(b, "No");
    AppendInt32(b, 6);
    AppendInt32(b, 0);
    AppendInt32(b, 3);
    AppendString4(b, "Brd_Name");
    AppendString4(b, "Name");
    AppendInt32(b, 40);
    AppendInt32(b, 1);
    AppendInt32(b, 1);
    AppendInt32(b, 2);
    AppendString4(b, "Brd_No");
    // In the field list the type takes one byte, while the column list above spends four on the
    // same number.
    b.append(char(3));
    AppendString4(b, "Brd_Name");
    b.append(char(1));
    // The size covers the whole file, including the leading text and the size itself.
    const quint32 size = quint32(b.size());
    for (int i = 0; i < 4; ++i)
        b[15 + i] = char((size >> (8 * i)) & 0xFF);
    return b;
}

// Makes the stated size true again after a change, so that the reader gets past its size check and
// reaches the damage under test. The array must already hold at least 19 bytes.
void SetSize(QByteArray &bytes)
{
    const quint32 size = quint32(bytes.size());
    for (int i = 0; i < 4; ++i)
        bytes[15 + i] = char((size >> (8 * i)) & 0xFF);
}

// Returns the message of the exception, or an empty string when the action went through. Only
// Exception is caught; anything else reaches the test framework.
QString ErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

// "$ParType" holds 301 and 312 but not 45 or 56.
bool KnownType(int code)
{
    return code == 1 || code == 3 || code == 6 || code == 9 || code == 100 || code == 101 || code == 301 || code == 312;
}

// The same report as HandBuiltFile() in memory. Change one only together with the other.
TReportFileData Sample()
{
    TReportFileData data;
    data.Note = QStringLiteral("Мосты");
    data.Description = QStringLiteral("Bridges of one road");
    data.AutoFitColWidths = 1;
    data.IncludeRecNo = 1;
    data.Sql = QStringLiteral("SELECT Brd_No, Brd_Name FROM Bridge WHERE Brd_Road = :Road");
    data.Params = {{QStringLiteral("Road"), QStringLiteral("Дорога"), 101}};
    data.Columns = {{QStringLiteral("Brd_No"), QStringLiteral("No"), 6, 0, 3},
                    {QStringLiteral("Brd_Name"), QStringLiteral("Name"), 40, 1, 1}};
    data.Fields = {{QStringLiteral("Brd_No"), 3}, {QStringLiteral("Brd_Name"), 1}};
    return data;
}

} // namespace

class TestReportFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Compares reader and writer with bytes that neither of them produced. A mistake made in both
    // alike would survive a round trip but not this test.
    void handBuiltFileReadsAndSavesBackIdentical()
    {
        const QByteArray file = HandBuiltFile();
        const TReportFileData data = ParseReportFile(file, KnownType);
        QCOMPARE(data, Sample());
        QCOMPARE(ReportFileBytes(data), file);
    }

    void roundTrips_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("sample") << 0;
        QTest::newRow("empty report") << 1;
        QTest::newRow("no parameters, columns only") << 2;
        QTest::newRow("long description") << 3;
        QTest::newRow("negative flags and widths") << 4;
    }

    void roundTrips()
    {
        QFETCH(int, kind);
        TReportFileData data = Sample();
        switch (kind) {
        case 1:
            // A report with no texts and no lists must also be written and read without special
            // treatment.
            data = TReportFileData();
            break;
        case 2:
            // Leaves an empty list in front of a filled one, so the empty list has to keep its
            // place in the file for the columns to be found.
            data.Params.clear();
            data.Fields.clear();
            break;
        case 3:
            // 100000 characters is the longest description accepted; 100001 is refused below. The
            // letter takes one byte in Windows-1251 but two in UTF-8, so a limit measured on UTF-8
            // bytes would fail here.
            data.Description = QString(100000, u'ж');
            break;
        case 4:
            // Negative numbers have to come back with their sign from the two-byte flags as well
            // as from the four-byte widths.
            data.ChangeOrder = -1;
            data.Columns[0].Width = -5;
            data.Columns[1].FooterNo = 2;
            break;
        }
        const QByteArray bytes = ReportFileBytes(data);
        QCOMPARE(ParseReportFile(bytes, KnownType), data);
        // Comparing the bytes too catches a difference in the file that the comparison of the data
        // would not show.
        QCOMPARE(ReportFileBytes(ParseReportFile(bytes, KnownType)), bytes);
    }

    void damagedFilesGiveTheirMessage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QByteArray good = HandBuiltFile();

        QTest::newRow("empty") << QByteArray() << QStringLiteral("Неверный тип файла");
        QByteArray magic = good;
        // Only the case of one letter differs, so the leading text is compared exactly.
        magic[0] = 'v';
        QTest::newRow("magic") << magic << QStringLiteral("Неверный тип файла");
        // The leading text is whole here, so the complaint is about the size and no longer about
        // the type of file; the next row leaves two of the four size bytes.
        QTest::newRow("magic only") << good.left(15) << QStringLiteral("Неверный размер файла");
        QTest::newRow("size cut") << good.left(17) << QStringLiteral("Неверный размер файла");
        QByteArray size = good;
        // The size inside the file is left as it was, so it states one byte less than there is.
        size.append('x');
        QTest::newRow("size") << size << QStringLiteral("Неверный размер файла");

        // The shortest valid beginning, 15 + 4 + 1 = 20 bytes with an empty note; the following
        // cases each add their own damage to it.
        QByteArray header("Velmarod Report", 15);
        AppendInt32(header, 0);
        header.append(char(0));
        QByteArray tooLong = header;
        AppendInt32(tooLong, 100001);
        // All the announced bytes are really there, so only the limit on the length can refuse the
        // file.
        tooLong.append(QByteArray(100001, 'a'));
        SetSize(tooLong);
        QTest::newRow("length 100001") << tooLong
                                       << QStringLiteral("Не могу прочитать данные: описание длиннее 100000 символов.");
        QByteArray pastEnd = header;
        // Announces 50 bytes where none follow.
        AppendInt32(pastEnd, 50);
        SetSize(pastEnd);
        QTest::newRow("description past the end") << pastEnd << QStringLiteral("Не могу прочитать данные: описание.");
        // 19 bytes leave out the zero length of the note, so the 200 appended next takes its place
        // and points past the end.
        QByteArray note = header.left(19);
        note.append(char(200));
        SetSize(note);
        QTest::newRow("note past the end") << note << QStringLiteral("Не могу прочитать данные: примечание.");

        // An empty description, four zero flags and an empty SQL text: everything up to the place
        // where the lists begin.
        QByteArray noLists = header;
        AppendInt32(noLists, 0);
        for (int i = 0; i < 4; ++i)
            AppendInt16(noLists, 0);
        AppendInt32(noLists, 0);
        QByteArray count = noLists;
        // The largest signed number. The expected message names both the count and the 0 bytes
        // left, so the count is weighed against the rest of the file and not simply believed.
        AppendInt32(count, 0x7fffffff);
        SetSize(count);
        QTest::newRow("parameter count past the end")
            << count
            << QStringLiteral("Не могу прочитать данные: список параметров: 2147483647 элементов не помещаются в "
                              "оставшиеся 0 байт.");
        // Three of the eight flag bytes are present: the first flag whole, the second cut in half.
        QByteArray flags = header;
        AppendInt32(flags, 0);
        AppendInt16(flags, 0);
        flags.append(char(1));
        SetSize(flags);
        QTest::newRow("flags cut") << flags << QStringLiteral("Не могу прочитать данные: режимы отчета.");
        QByteArray trailing = good;
        trailing.append("zz");
        // With the size put right, the two extra bytes can be noticed only after the last list has
        // been read.
        SetSize(trailing);
        QTest::newRow("trailing bytes") << trailing
                                        << QStringLiteral("Не могу прочитать данные: лишние байты в конце файла.");
    }

    void damagedFilesGiveTheirMessage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QCOMPARE(ErrorOf([&] { ParseReportFile(bytes, KnownType); }), message);
    }

    // Every cut inside each list is refused, never read past the end.
    void everyCutInsideTheListsIsRefused()
    {
        const QByteArray good = HandBuiltFile();
        // The parameter name occurs once in the file, at the end of the SQL text, so this is the
        // offset where the lists begin.
        const qsizetype sqlEnd = good.indexOf(":Road") + 5;
        // Adds up the count, "Road" with its length, the caption of 6 bytes with its length, and
        // the type byte: 23 bytes in all.
        const qsizetype paramsEnd = sqlEnd + 4 + 4 + 4 + 4 + 6 + 1;
        // Counted back from the end. The field list takes 4 for the count, 4 + 6 + 1 for Brd_No
        // and 4 + 8 + 1 for Brd_Name, 28 bytes in all.
        const qsizetype columnsEnd = good.size() - (4 + 4 + 6 + 1 + 4 + 8 + 1);
        for (qsizetype cut = sqlEnd + 1; cut < good.size(); ++cut) {
            if (cut == paramsEnd || cut == columnsEnd)
                continue; // a list missing at the end is empty
            QByteArray bytes = good.left(cut);
            // Otherwise each cut would be refused for its size and the lists would never be read.
            SetSize(bytes);
            const QString error = ErrorOf([&] { ParseReportFile(bytes, KnownType); });
            // Only the beginning of the message is compared, as the rest depends on which list was
            // cut and where.
            QVERIFY2(error.startsWith(QStringLiteral("Не могу прочитать данные: список ")),
                     qPrintable(QString::number(cut) + error));
        }
    }

    // The other side of the rule above: a file that ends exactly after its SQL text is complete,
    // and its three lists are empty.
    void listsMissingAtTheEndAreEmpty()
    {
        const QByteArray good = HandBuiltFile();
        QByteArray bytes = good.left(good.indexOf(":Road") + 5);
        SetSize(bytes);
        TReportFileData expected = Sample();
        expected.Params.clear();
        expected.Columns.clear();
        expected.Fields.clear();
        QCOMPARE(ParseReportFile(bytes, KnownType), expected);
    }

    // The dictionary kinds lose their high byte in the file; what "$ParType" knows brings them back.
    void typeByteReadsAsTheKnownCode_data()
    {
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("read");
        // 301 is written as 45. KnownType has no 45 but does have 45 + 256 = 301, so that is what
        // comes back.
        QTest::newRow("301") << 301 << 301;
        QTest::newRow("312") << 312 << 312;
        QTest::newRow("101 stays") << 101 << 101;
        // 299 is written as 43, and neither 43 nor 299 is known, so the byte is kept as it is.
        QTest::newRow("unknown 299 stays its byte") << 299 << 43;
    }

    void typeByteReadsAsTheKnownCode()
    {
        QFETCH(int, written);
        QFETCH(int, read);
        TReportFileData data = Sample();
        // The same code goes into a parameter and a field, since both lists store their type in
        // one byte.
        data.Params[0].Type = written;
        data.Fields[0].Type = written;
        const TReportFileData back = ParseReportFile(ReportFileBytes(data), KnownType);
        QCOMPARE(back.Params[0].Type, read);
        QCOMPARE(back.Fields[0].Type, read);
    }

    void longNoteIsCutTo255()
    {
        TReportFileData data = Sample();
        // Each letter is one byte in Windows-1251, so 300 letters are cut to the 255 that a
        // one-byte length can state. The save goes through without an error.
        data.Note = QString(300, u'я');
        const TReportFileData back = ParseReportFile(ReportFileBytes(data), KnownType);
        QCOMPARE(back.Note, QString(255, u'я'));
    }

    void characterOutsideTheCodePageRefusesTheSave()
    {
        TReportFileData data = Sample();
        // The arrow has no place in Windows-1251. The save is refused with the name of the field
        // instead of putting another character into the SQL.
        data.Sql = QStringLiteral("SELECT '→'");
        QCOMPARE(ErrorOf([&] { ReportFileBytes(data); }),
                 QStringLiteral("Поле \"SQL\" содержит символ \"→\", которого нет в кодировке Windows-1251."));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.rep"));
        QVERIFY(!ErrorOf([&] { WriteReportFile(path, data); }).isEmpty());
        // The refusal leaves no file behind, not even an empty one.
        QVERIFY(!QFile::exists(path));
    }

    void fileWrittenAndReadBack()
    {
        QTemporaryDir dir;
        // Russian letters and a blank in the name check that the path reaches the file system
        // unharmed.
        const QString path = dir.filePath(QStringLiteral("Мосты дороги.rep"));
        WriteReportFile(path, Sample());
        QCOMPARE(ReadReportFile(path, KnownType), Sample());
        // A missing file must be reported with a message, not read as an empty report.
        QCOMPARE(ErrorOf([&] { ReadReportFile(dir.filePath(QStringLiteral("none.rep"))); }).isEmpty(), false);
    }

    void nameFromFileName_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "/tmp/x/Мосты.rep" << QStringLiteral("Мосты");
        // Only the last extension is removed, and only once.
        QTest::newRow("double") << "a.rep.rep"
                                << "a.rep";
        QTest::newRow("inner .rep kept") << "my.report.rep"
                                         << "my.report";
        QTest::newRow("upper case") << "B.REP"
                                    << "B";
        QTest::newRow("no extension") << "report"
                                      << "report";
        // The limit applies to the name after the extension is gone: 60 letters become 50.
        QTest::newRow("cut to 50") << QString(60, u'ш') + QStringLiteral(".rep") << QString(50, u'ш');
    }

    void nameFromFileName()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QCOMPARE(ReportNameFromFileName(file), name);
    }

    void fileBaseName_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("base");
        QTest::newRow("plain") << QStringLiteral("Мосты") << QStringLiteral("Мосты");
        // The leading dots vanish and both slashes become underscores, so the result cannot lead
        // into another folder.
        QTest::newRow("slash") << "../a/b"
                               << "_a_b";
        // Each forbidden character is replaced by one underscore; the last six give the six at the
        // end.
        QTest::newRow("reserved") << "a:b*c?\"<>|\\"
                                  << "a_b_c______";
        // A name of blanks only would leave the file without a name, so a default takes its place.
        QTest::newRow("empty") << "  " << QStringLiteral("Отчет");
    }

    void fileBaseName()
    {
        QFETCH(QString, report);
        QFETCH(QString, base);
        QCOMPARE(ReportFileBaseName(report), base);
    }

    void blobs()
    {
        // An empty list is stored as null and not as a count of zero.
        QVERIFY(ColumnListBlob({}).isNull());
        QVERIFY(FieldListBlob({}).isNull());
        QVERIFY(ReadColumnListBlob(QVariant()).isEmpty());
        // Three bytes are too few for the count of four, and such a blob reads as an empty list.
        QVERIFY(ReadFieldListBlob(QByteArray("\x01\x00\x00", 3)).isEmpty());
        const TReportFileData data = Sample();
        QCOMPARE(ReadColumnListBlob(ColumnListBlob(data.Columns)), data.Columns);
        QCOMPARE(ReadFieldListBlob(FieldListBlob(data.Fields)), data.Fields);
        // Here the count is whole and promises five columns, but a single byte follows. That is
        // damage and must throw, unlike the short blob above.
        QVERIFY(!ErrorOf([] { ReadColumnListBlob(QByteArray("\x05\x00\x00\x00\x01", 5)); }).isEmpty());
    }

    // Plain floats of a result read "#,##0.#0".
    void floatText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Thousands are separated by a no-break space, which looks like a blank in a failed
        // comparison but is a different character.
        const QString nbsp(QChar(0x00A0));
        QTest::newRow("two decimals always") << 12.3 << QStringLiteral("12,30");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0,00");
        QTest::newRow("thousands grouped") << 1234.5 << QStringLiteral("1") + nbsp + QStringLiteral("234,50");
        // The third decimal is rounded away: .891 becomes ,89.
        QTest::newRow("negative millions")
            << -1234567.891 << QStringLiteral("-1") + nbsp + QStringLiteral("234") + nbsp + QStringLiteral("567,89");
        QTest::newRow("three digits, no group") << -999.0 << QStringLiteral("-999,00");
    }
    void floatText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(ReportFloatText(value), text);
    }

    void paramDataType_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("type");
        QTest::newRow("string") << 1 << 1;
        QTest::newRow("date") << 9 << 9;
        QTest::newRow("kilometre") << 100 << 6;
        QTest::newRow("integer key") << 101 << 3;
        // With 101 above, this checks both ends of the range whose keys are integers; 201 then has
        // text keys.
        QTest::newRow("integer key 199") << 199 << 3;
        QTest::newRow("string key") << 201 << 1;
        QTest::newRow("dictionary") << 312 << 2;
    }

    void paramDataType()
    {
        QFETCH(int, code);
        QFETCH(int, type);
        QCOMPARE(ReportParamDataType(code), type);
    }

    void sqlTextCheck_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("result");
        const int ok = int(TReportSqlCheck::Ok);
        const int forbidden = int(TReportSqlCheck::ForbiddenWord);
        QTest::newRow("empty") << QString() << int(TReportSqlCheck::Empty);
        QTest::newRow("select") << QStringLiteral("SELECT Brd_No FROM Bridge") << ok;
        // The forbidden words are found anywhere in the text, even inside a longer name: "updated"
        // contains "update" and is refused.
        QTest::newRow("updated") << QStringLiteral("SELECT Brd_No AS updated FROM Bridge") << forbidden;
        QTest::newRow("DELETE") << QStringLiteral("DELETE FROM Bridge") << forbidden;
        QTest::newRow("Insert") << QStringLiteral("Insert INTO Way VALUES (1)") << forbidden;
        QTest::newRow("drop") << QStringLiteral("SELECT 1; DROP VIEW v") << forbidden;
        QTest::newRow(" table") << QStringLiteral("CREATE TABLE t (a)") << forbidden;
        // The search is for "table" with a blank in front, so " TableNo" matches while "mytable"
        // in the next row does not.
        QTest::newRow("a word starting with table") << QStringLiteral("SELECT TableNo FROM x") << forbidden;
        QTest::newRow("table without a blank before") << QStringLiteral("SELECT Tbl.a FROM x AS mytable") << ok;
    }

    void sqlTextCheck()
    {
        QFETCH(QString, sql);
        QFETCH(int, result);
        QCOMPARE(int(CheckReportSqlText(sql)), result);
    }

    void normalizeOrderBy_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("normal");
        // The list is put in order item by item: runs of blanks shrink to one, blanks before a
        // comma go, one follows it, and those at the end are dropped. The letter case of desc
        // stays.
        QTest::newRow("lower case, blanks, blank before a comma")
            << QStringLiteral("SELECT a, b FROM t order   by  b ,a  desc ,c  ")
            << QStringLiteral("SELECT a, b FROM t\r\nORDER BY\r\nb, a desc, c");
        // Running it a second time must change nothing, or the text would shift with each save.
        QTest::newRow("already normal") << QStringLiteral("SELECT a FROM t\r\nORDER BY\r\na, b")
                                        << QStringLiteral("SELECT a FROM t\r\nORDER BY\r\na, b");
        QTest::newRow("blank lines before, list over lines")
            << QStringLiteral("SELECT a FROM t   \r\n\r\n\tORDER\tBY\ta,\r\nb")
            << QStringLiteral("SELECT a FROM t\r\nORDER BY\r\na, b");
        QTest::newRow("comma without blank")
            << QStringLiteral("SELECT a FROM t ORDER BY 2,1") << QStringLiteral("SELECT a FROM t\r\nORDER BY\r\n2, 1");
        QTest::newRow("no order") << QStringLiteral("SELECT a FROM t") << QStringLiteral("SELECT a FROM t");
        QTest::newRow("a word holding order")
            << QStringLiteral("SELECT orders FROM t") << QStringLiteral("SELECT orders FROM t");
        // With no query in front of the words the text is returned unchanged.
        QTest::newRow("order at the start") << QStringLiteral("order by a") << QStringLiteral("order by a");
        // The two blanks belong to the quoted value; shrinking them would change what the query
        // compares.
        QTest::newRow("a quoted text in the list kept") << QStringLiteral("SELECT a FROM t ORDER BY a = 'x  y'")
                                                        << QStringLiteral("SELECT a FROM t ORDER BY a = 'x  y'");
        // A comment reaches to the end of its line. Joining the lines would pull ", b" into the
        // comment and drop it from the order.
        QTest::newRow("a comment in the list kept") << QStringLiteral("SELECT a FROM t ORDER BY a -- note\r\n, b")
                                                    << QStringLiteral("SELECT a FROM t ORDER BY a -- note\r\n, b");
    }

    void normalizeOrderBy()
    {
        QFETCH(QString, sql);
        QFETCH(QString, normal);
        QCOMPARE(NormalizeOrderBy(sql), normal);
    }

    void fileTypeRegistration_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("existing");
        QTest::addColumn<bool>("written");
        // PROGRAM stands for the test's own program folder, which does not exist yet when the rows
        // are built; the test puts in the real path.
        QTest::newRow("installed") << QStringLiteral("PROGRAM") << QString() << true;
        QTest::newRow("installed, ours already known")
            << QStringLiteral("PROGRAM") << QString::fromLatin1(ReportMimeType) << true;
        QTest::newRow("no installation record") << QString() << QString() << false;
        QTest::newRow("record names another folder") << QStringLiteral("/opt/other/Bin") << QString() << false;
        // A type that something else has registered for the extension must not be replaced.
        QTest::newRow("a foreign type stays") << QStringLiteral("PROGRAM") << QStringLiteral("text/x-other") << false;
    }

    void fileTypeRegistration()
    {
        QFETCH(QString, record);
        QFETCH(QString, existing);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("Bin"));
        QVERIFY(QDir().mkpath(program));
        TReportFileTypeTarget target;
        target.ProgramDir = program;
        // The added slash makes the record differ from the program folder as text, so the two have
        // to be compared as folders.
        target.RecordDir = record == QLatin1String("PROGRAM") ? program + QStringLiteral("/") : record;
        // Keeps the registration inside the temporary folder, so the test never touches the user's
        // own file types.
        target.DataHome = dir.filePath(QStringLiteral("share"));
        target.ExistingType = existing;
        QCOMPARE(RegisterReportFileTypeIn(target), written);
        const QString path = ReportMimeEntryPath(target.DataHome);
        QCOMPARE(QFile::exists(path), written);
        // The rest examines the written entry, which the refused cases do not have.
        if (!written)
            return;
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("<glob pattern=\"*.rep\"/>"));
        // Besides the extension the entry carries the file's leading text, the same 15 bytes that
        // HandBuiltFile() starts with.
        QVERIFY(text.contains("value=\"Velmarod Report\""));
        // Nothing to do the second time.
        QVERIFY(!RegisterReportFileTypeIn(target));
    }

    void untypedParameter()
    {
        const QStringList params{QStringLiteral("Road"), QStringLiteral("KmFrom"), QStringLiteral("KmTo")};
        // KmFrom has type 0 and KmTo is not in the map at all; both count as untyped. KmFrom is
        // reported first because the order of the parameter list decides, not that of the hash.
        QHash<QString, int> types{{QStringLiteral("Road"), 101}, {QStringLiteral("KmFrom"), 0}};
        QCOMPARE(FirstUntypedReportParam(params, types), QStringLiteral("KmFrom"));
        types[QStringLiteral("KmFrom")] = 100;
        QCOMPARE(FirstUntypedReportParam(params, types), QStringLiteral("KmTo"));
        types[QStringLiteral("KmTo")] = 100;
        QCOMPARE(FirstUntypedReportParam(params, types), QString());
        QCOMPARE(ReportParamTypeMissingText(QStringLiteral("KmTo")),
                 QStringLiteral("Необходимо задать тип параметра: KmTo"));
    }

    // A bounded run over random damage: every answer is a value or an Exception, never a crash.
    void boundedFuzz()
    {
        const QByteArray good = HandBuiltFile();
        // A fixed start makes every run damage the same bytes, so a failure can be repeated.
        quint32 seed = 12345;
        auto next = [&seed] {
            // Unsigned arithmetic wraps without harm. The lowest bits of such a generator repeat
            // after a few steps, so they are shifted out.
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        for (int round = 0; round < 3000; ++round) {
            QByteArray bytes = good;
            const int flips = 1 + int(next() % 4);
            // Changes one to four bytes from offset 19 on, so the leading text and the size stay
            // intact and the damage reaches the reading of the contents.
            for (int i = 0; i < flips; ++i)
                bytes[19 + qsizetype(next() % quint32(bytes.size() - 19))] = char(next() & 0xFF);
            if (next() % 2)
                SetSize(bytes);
            // Both outcomes are fine, a result or an Exception; another kind of exception or a
            // crash ends the test as a failure.
            try {
                ParseReportFile(bytes, KnownType);
            } catch (const Exception &) {
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestReportFile)
#include "test_report_file.moc"
