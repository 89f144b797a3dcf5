// The built demonstration database's pictures, stored documents and wear settings: every picture row names
// a file beside the database that loads, every document row holds a readable document blob, and the wear
// settings give the year the demo's current traffic was computed for.

#include "framework/settings/config.h"
#include "platform/shell/document_blob.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>
#include <QStringDecoder>
#include <QtTest>

#include <sqlite3.h>

#include <array>
#include <cmath>

namespace {

// Read-only rows of the built database; the file is not copied, since nothing here writes.
class TDemo
{
public:
    // SQLite usually hands back a handle even when opening fails, and it has to be closed as well.
    // Setting the pointer to null afterwards lets IsOpen report the failure and keeps the
    // destructor from closing it twice.
    TDemo()
    {
        if (sqlite3_open_v2(VELMAROD_DEMO_DB, &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    // Closing a null handle does nothing in SQLite, so a failed open needs no test here.
    ~TDemo() { sqlite3_close(m_db); }
    bool IsOpen() const { return m_db != nullptr; }

    // Reads the whole result into memory, each value as the QVariant nearest to its SQLite type. A
    // statement that cannot be prepared gives an empty list, as a query without rows does. The
    // database must be open.
    QList<QVariantList> Rows(const char *sql)
    {
        QList<QVariantList> rows;
        sqlite3_stmt *statement = nullptr;
        // The length -1 makes SQLite read the text up to its closing zero byte.
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            return rows;
        // Stops at the first answer that is not a row, be it the end of the result or an error.
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QVariantList row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // SQLite keeps a type with each value and not with the column, so the type is
                // asked anew in every row.
                switch (sqlite3_column_type(statement, i)) {
                case SQLITE_NULL:
                    row.append(QVariant());
                    break;
                case SQLITE_INTEGER:
                    row.append(sqlite3_column_int64(statement, i));
                    break;
                case SQLITE_FLOAT:
                    row.append(sqlite3_column_double(statement, i));
                    break;
                // The QByteArray copies the bytes, because SQLite's pointer is good only until the
                // next step or the finalize.
                case SQLITE_BLOB:
                    row.append(QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, i)),
                                          sqlite3_column_bytes(statement, i)));
                    break;
                default:
                    row.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, i))));
                }
            }
            rows.append(row);
        }
        // Must come before the connection closes: sqlite3_close refuses while a statement is still
        // alive.
        sqlite3_finalize(statement);
        return rows;
    }

private:
    sqlite3 *m_db = nullptr;
};

} // namespace

// The database is opened as the member m_demo is constructed, before any slot runs, and stays open
// for all tests. They only read, so their order is free.
class TestDemoObjects : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void picturesLoadFromBesideTheDatabase();
    void documentsDecode_data();
    void documentsDecode();
    void objectsSpreadOverBridges();
    void wearSettingsGiveTheTrafficYear();

private:
    TDemo m_demo;
};

// A failure here stops the whole run, so no test calls Rows on a null handle. The message is the
// path that could not be opened.
void TestDemoObjects::initTestCase()
{
    QVERIFY2(m_demo.IsOpen(), VELMAROD_DEMO_DB);
}

// Follows each picture row to its file and compares the two: path, size, format, caption and
// number. The files are decoded in full, so a damaged picture fails and not only a missing one.
void TestDemoObjects::picturesLoadFromBesideTheDatabase()
{
    const QString pictureFolder =
        QFileInfo(QStringLiteral(VELMAROD_DEMO_DB)).absolutePath() + QStringLiteral("/Pictures");
    // The last column counts stored blobs under the object's number. It must be 0 for a picture,
    // whose content lives in the file.
    const auto rows = m_demo.Rows("SELECT Obj_No, Obj_Source, Obj_Type, Obj_Text, Obj_PictureNumber,"
                                  " (SELECT COUNT(*) FROM BrdOle WHERE Ole_No = Obj_No)"
                                  " FROM BrdObj WHERE Obj_TypeID = 'G' ORDER BY Obj_No");
    QVERIFY(rows.size() >= 3);
    QSet<QByteArray> formats;
    for (const QVariantList &row : rows) {
        const QString where = QStringLiteral("object %1").arg(row[0].toLongLong());
        const QString stored = row[1].toString();
        // Stored relative to the database's folder, found under it.
        QVERIFY2(QFileInfo(stored).isRelative(), qPrintable(where + u' ' + stored));
        QVERIFY2(stored.size() <= 128, qPrintable(where + u' ' + stored));
        const QString source = QFileInfo(QStringLiteral(VELMAROD_DEMO_DB)).absoluteDir().filePath(stored);
        // Comparing the file's own folder with Pictures also rejects a file in a subfolder of it.
        QCOMPARE(QFileInfo(source).absolutePath(), pictureFolder);
        QImageReader reader(source);
        // Asked before read(), while the reader still stands at the start of the file.
        const QByteArray format = reader.format();
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(where + u' ' + source + u' ' + reader.errorString()));
        QVERIFY(image.width() >= 320 && image.height() >= 200);
        // The type the row names is the one the file holds.
        QCOMPARE(format.toUpper(), row[2].toString().toLatin1());
        // Collects the reader's own lower-case names, which is why the set below holds "png" and
        // "jpeg" while the rows hold upper-case ones.
        formats.insert(format);
        QVERIFY2(!row[3].toString().isEmpty(), qPrintable(where + QStringLiteral(": no caption")));
        QVERIFY(row[4].toInt() >= 1);
        QCOMPARE(row[5].toInt(), 0);
    }
    // Equality demands that both formats occur and that no third one does.
    QCOMPARE(formats, (QSet<QByteArray>{"png", "jpeg"}));
}

// The mark is a piece of content typical of the kind: a Windows line break, an opening html tag, a
// semicolon between cells.
void TestDemoObjects::documentsDecode_data()
{
    QTest::addColumn<QByteArray>("mimeType");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QByteArray>("mark");
    QTest::newRow("plain text") << QByteArray("text/plain") << QStringLiteral(".txt") << QByteArray("\r\n");
    QTest::newRow("HTML page") << QByteArray("text/html") << QStringLiteral(".html") << QByteArray("<html");
    QTest::newRow("CSV table") << QByteArray("text/csv") << QStringLiteral(".csv") << QByteArray(";");
}

// Each data row walks all stored documents and decodes every one of them, but the checks of
// extension and content apply only to those of its own MIME type.
void TestDemoObjects::documentsDecode()
{
    QFETCH(QByteArray, mimeType);
    QFETCH(QString, extension);
    QFETCH(QByteArray, mark);
    // The LEFT JOIN keeps an object without a blob in the result, where its count of 0 fails with
    // a clear message. An object with two blobs fails too, as the count must be exactly 1.
    const auto rows = m_demo.Rows("SELECT Obj_No, Obj_Type, Ole_Data, (SELECT COUNT(*) FROM BrdOle O WHERE"
                                  " O.Ole_No = Obj_No) FROM BrdObj LEFT JOIN BrdOle ON Ole_No = Obj_No"
                                  " WHERE Obj_TypeID = 'O' ORDER BY Obj_No");
    int found = 0;
    for (const QVariantList &row : rows) {
        const QString where = QStringLiteral("object %1").arg(row[0].toLongLong());
        QVERIFY2(row[3].toInt() == 1, qPrintable(where + QStringLiteral(": no BrdOle row")));
        // Read as the object view reads it.
        const std::optional<TDocumentBlob> document = DecodeDocumentBlob(row[2].toByteArray());
        QVERIFY2(document, qPrintable(where));
        // The name has to be a bare file name, with neither kind of path separator.
        QVERIFY2(!document->Name.contains(u'/') && !document->Name.contains(u'\\'), qPrintable(document->Name));
        QVERIFY(!row[1].toString().isEmpty());
        // Documents of the other kinds are left to the other data rows.
        if (document->Mime.toLatin1() != mimeType)
            continue;
        ++found;
        QVERIFY2(document->Name.endsWith(extension), qPrintable(document->Name));
        // A name that is nothing but the extension, such as ".txt", would pass the check above and
        // fails here.
        QVERIFY2(document->Name.size() > extension.size(), qPrintable(document->Name));
        QVERIFY2(document->Bytes.contains(mark), qPrintable(where));
        // A fresh decoder for each document, since it keeps its error state. That state means
        // something only after the bytes have been decoded, hence the order of the next lines.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(document->Bytes);
        QVERIFY2(!utf8.hasError() && !text.isEmpty(), qPrintable(where));
    }
    // Counts documents of this kind, at least two being required.
    QVERIFY2(found >= 2, "each kind of document on more than one bridge");
    // No stored document without its object row.
    QCOMPARE(m_demo
                 .Rows("SELECT COUNT(*) FROM BrdOle WHERE Ole_No NOT IN"
                       " (SELECT Obj_No FROM BrdObj WHERE Obj_TypeID = 'O')")
                 .value(0)
                 .value(0)
                 .toInt(),
             0);
}

// Groups the objects by bridge. A comparison in SQLite yields 1 or 0, so the two sums count the
// pictures and the documents of each bridge.
void TestDemoObjects::objectsSpreadOverBridges()
{
    const auto rows = m_demo.Rows("SELECT Obj_Bridge, COUNT(*), SUM(Obj_TypeID = 'G'), SUM(Obj_TypeID = 'O'),"
                                  " (SELECT COUNT(*) FROM Bridge WHERE Brd_No = Obj_Bridge)"
                                  " FROM BrdObj GROUP BY Obj_Bridge");
    QVERIFY2(rows.size() >= 5, "objects on several bridges");
    int mixed = 0;
    for (const QVariantList &row : rows) {
        // The object's bridge number must match exactly one row of Bridge; an orphan gives 0.
        QCOMPARE(row[4].toInt(), 1);
        QVERIFY2(row[1].toInt() <= 5, qPrintable(QStringLiteral("bridge %1").arg(row[0].toLongLong())));
        // Counts bridges that have both a picture and a document.
        if (row[2].toInt() > 0 && row[3].toInt() > 0)
            ++mixed;
    }
    QVERIFY(mixed >= 2);
    // The grouped query has rows only for bridges with objects, so a larger total means that some
    // bridges have none.
    const int bridges = m_demo.Rows("SELECT COUNT(*) FROM Bridge").value(0).value(0).toInt();
    QVERIFY2(bridges > rows.size(), "some bridges have no objects");
}

// Reads the nine wear settings, turns them into limits, and then holds the demonstration passports
// and the stored traffic against those limits.
void TestDemoObjects::wearSettingsGiveTheTrafficYear()
{
    const auto rows = m_demo.Rows("SELECT DE_ValueNo, DE_Value FROM DmgExtra"
                                  " WHERE DE_Bridge = -1 AND DE_BldSup = -1 AND DE_Element = -1 ORDER BY DE_ValueNo");
    QCOMPARE(rows.size(), 9);
    // Value number n goes to index n - 1, the place CurrentYearLimitsFromValues expects it in.
    std::array<double, 9> values{};
    for (int i = 0; i < 9; ++i) {
        // With nine rows sorted by number, this shows that the numbers are 1 to 9 without a gap or
        // a duplicate, so no value slips into a neighbour's place.
        QCOMPARE(rows[i][0].toInt(), i + 1);
        values[i] = rows[i][1].toDouble();
    }
    const TCurrentYearLimits limits = CurrentYearLimitsFromValues(values);
    QCOMPARE(limits.CurrentYear, qint16(2026));
    const TCurrentYearLimits expected{2026, 1900, 2026, 1995, 2026, 0.0001, 0.05, 0.75, 1.25};
    QVERIFY(limits == expected);
    // As read, no value fell back to a default.
    for (double value : values)
        QVERIFY(value != 0);

    // Every passport of the demo lies inside the limits of wear data.
    const auto years = m_demo.Rows("SELECT MIN(Cm_BuildingYear), MAX(Cm_BuildingYear),"
                                   " MIN(CAST(substr(Cm_InspectionDate, 1, 4) AS INTEGER)),"
                                   " MAX(CAST(substr(Cm_InspectionDate, 1, 4) AS INTEGER)) FROM Common");
    // Testing the lowest and highest year covers all passports. The inspection year is the first
    // four characters of the date text, so a date stored as 2019-05-12 counts as 2019.
    QVERIFY(limits.StartYearMin <= years[0][0].toInt() && years[0][1].toInt() <= limits.StartYearMax);
    QVERIFY(limits.InputYearMin <= years[0][2].toInt() && years[0][3].toInt() <= limits.InputYearMax);

    // The stored current traffic is the entered one grown to that year (4636 from 2019 at 2.5 % is 5511).
    const auto traffic = m_demo.Rows("SELECT St_Bridge, St_InpTrafficDaily, St_InpTrafficYear, St_InpTrafficYearlyAdd,"
                                     " St_CurTrafficDaily FROM State WHERE St_InpTrafficDaily > 0 ORDER BY St_Bridge");
    // Without this an empty result would skip the loop and pass.
    QVERIFY(!traffic.isEmpty());
    for (const QVariantList &row : traffic) {
        // Compound growth: the yearly percentage becomes a factor, raised to the years between
        // entry and 2026. For the example above that is 4636 * 1.025^7, about 5510.75. A row
        // entered in 2026 has the power 0 and keeps its value.
        const double grown = row[1].toDouble() * std::pow(1 + row[3].toDouble() / 100, 2026 - row[2].toInt());
        // The stored figure must equal the grown one rounded to the nearest whole number, so
        // 5510.75 has to be stored as 5511 and not cut to 5510.
        QVERIFY2(row[4].toLongLong() == std::llround(grown), qPrintable(QStringLiteral("bridge %1: %2, not %3")
                                                                            .arg(row[0].toLongLong())
                                                                            .arg(row[4].toLongLong())
                                                                            .arg(std::llround(grown))));
    }
}

QTEST_GUILESS_MAIN(TestDemoObjects)
#include "test_demo_objects.moc"
