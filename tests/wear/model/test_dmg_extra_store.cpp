// The extra values and parameters of the wear elements, written and read by SQL on a database made from the
// schema, without a window.

#include "platform/db/database.h"
#include "wear/model/dmg_extra_store.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Each test gets a database of its own, built from the schema scripts before it and dropped after
// it, so the expected row counts start from an empty table.
class TestDmgExtraStore : public QObject
{
    Q_OBJECT

private:
    // Declared before m_db, so that on destruction too the database goes first and the directory
    // holding its file last.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDatabase> m_db;

    // The sort covers the whole key but not the value, so the tests can address rows by position
    // whatever the insertion order was.
    QList<QVariantList> Extra() const
    {
        return m_db->SelectRows(QStringLiteral("SELECT DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo, DE_Value "
                                               "FROM DmgExtra ORDER BY DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo"));
    }
    int ParamCount() const { return m_db->SelectValue(QStringLiteral("SELECT COUNT(*) FROM DmgParam")).toInt(); }

private Q_SLOTS:
    // Test mode sends the standard paths to test locations, away from the user's own settings and
    // data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_db = std::make_unique<TDatabase>(QStringLiteral("Work"), QStringLiteral("work.sqlite"));
        m_db->Open(m_dir->path(), true);
        const QDir schema(QStringLiteral(VELMAROD_SCHEMA_DIR "/working"));
        // The scripts run in file name order, so a script that needs a table of another must sort
        // after it.
        for (const QString &name : schema.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
            QFile file(schema.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            m_db->ExecScript(QString::fromUtf8(file.readAll()));
        }
    }

    void cleanup()
    {
        // The database goes first: its file lies in the directory that the next line removes.
        m_db.reset();
        m_dir.reset();
    }

    void extraValuesAreInsertedAndDeletedPerElement()
    {
        TDmgExtraStore store(m_db.get());
        store.InsertExtraValue(7, 2, 185, 1, 12.5);
        store.InsertExtraValue(7, 2, 185, 2, 3);
        store.InsertExtraValue(7, 3, 185, 1, 8);
        store.InsertExtraValue(8, 2, 185, 1, 4);
        // A zero value is not stored.
        store.InsertExtraValue(7, 2, 186, 1, 0);
        // Five calls leave four rows, as the zero for element 186 is skipped.
        QCOMPARE(Extra().size(), 4);
        // One call removes value numbers 1 and 2 together; the same element under 3 and under
        // bridge 8 stays.
        store.DeleteExtraValues(7, 2, 185);
        const QList<QVariantList> left = Extra();
        QCOMPARE(left.size(), 2);
        QCOMPARE(left.at(0), (QVariantList{7, 3, 185, 1, 8.0}));
        QCOMPARE(left.at(1), (QVariantList{8, 2, 185, 1, 4.0}));
    }

    void spanLengths_data()
    {
        // The text holds ready SQL tuples in the column order bridge, BldSup, element, value
        // number, value.
        QTest::addColumn<QString>("rows");
        QTest::addColumn<double>("sum");
        QTest::addColumn<double>("largest");
        QTest::newRow("no spans") << QString() << 0.0 << 0.0;
        QTest::newRow("two spans of the structure")
            << QStringLiteral("(7, 1, 185, 1, 12), (7, 2, 185, 1, 18)") << 30.0 << 18.0;
        // Only the 12 matches bridge 7, element 185 and value number 1 at once; each 99 differs in
        // exactly one of these, so a dropped condition shows up in both sum and largest.
        QTest::newRow("other values, elements and structures do not count")
            << QStringLiteral("(7, 1, 185, 1, 12), (7, 1, 185, 2, 99), (7, 1, 186, 1, 99), (8, 1, 185, 1, 99)") << 12.0
            << 12.0;
    }

    void spanLengths()
    {
        QFETCH(QString, rows);
        QFETCH(double, sum);
        QFETCH(double, largest);
        // With no tuples the INSERT would end after VALUES and fail as SQL, so the empty case
        // leaves the table as it is.
        if (!rows.isEmpty())
            m_db->ExecSQL(
                QStringLiteral("INSERT INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo, DE_Value) VALUES ")
                + rows);
        const auto [gotSum, gotLargest] = TDmgExtraStore(m_db.get()).SpanLengths(7);
        QCOMPARE(gotSum, sum);
        QCOMPARE(gotLargest, largest);
    }

    void paramsAreReadInTheirOrderAndDeletedPerElement()
    {
        TDmgExtraStore store(m_db.get());
        QVERIFY(store.Params(7, 2, 500).isEmpty());
        // The larger number goes in first, so reading back "3 " before "1" shows that the rows are
        // not sorted by number.
        store.InsertParam(7, 2, 500, QStringLiteral("3 "), 1);
        store.InsertParam(7, 2, 500, QStringLiteral("1"), 0);
        store.InsertParam(7, 3, 500, QStringLiteral("1"), 5);
        store.InsertParam(7, 2, 501, QStringLiteral("1"), 6);
        const QList<TDmgParamValue> params = store.Params(7, 2, 500);
        QCOMPARE(params.size(), 2);
        // The number comes as stored; the one who compares it trims it.
        QCOMPARE(params.at(0).ParamNo, QStringLiteral("3 "));
        QCOMPARE(params.at(0).Value.toInt(), 1);
        QCOMPARE(params.at(1).ParamNo, QStringLiteral("1"));
        QCOMPARE(params.at(1).Value.toInt(), 0);
        store.DeleteParams(7, 2, 500);
        QVERIFY(store.Params(7, 2, 500).isEmpty());
        // Of the four rows stored, two belonged to 2/500; those under 3/500 and 2/501 remain.
        QCOMPARE(ParamCount(), 2);
        QCOMPARE(store.Params(7, 3, 500).size(), 1);
    }

    void aNullParameterNumberReadsEmpty()
    {
        // The row is written by plain SQL so that the column surely holds NULL, and the check
        // below uses isNull, which an empty but non-null string would not pass.
        m_db->ExecSQL(QStringLiteral("INSERT INTO DmgParam (DP_Bridge, DP_BldSup, DP_Element, DP_ParamNo, "
                                     "DP_ParamValue) VALUES (7, 2, 500, NULL, 4)"));
        const QList<TDmgParamValue> params = TDmgExtraStore(m_db.get()).Params(7, 2, 500);
        QCOMPARE(params.size(), 1);
        QVERIFY(params.at(0).ParamNo.isNull());
    }
};

// No GUI application is created, so the test runs without a display.
QTEST_GUILESS_MAIN(TestDmgExtraStore)
#include "test_dmg_extra_store.moc"
