// Editing against other writers, record identity across refreshes, and the
// semantics forms rely on (calculated fields, lookups, posted rows' places).

#include "db_fixture.h"

#include <QtTest>

class TestDataSet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void identityAcrossRefresh_data();
    void identityAcrossRefresh();
};

void TestDataSet::identityAcrossRefresh_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("table") << S("table");
    QTest::newRow("live query") << S("live");
    QTest::newRow("read-only query") << S("readonly");
}

void TestDataSet::identityAcrossRefresh()
{
    QFETCH(QString, kind);
    TFixture fx;
    TTable table;
    TQuery query;
    TDataSet *ds = &table;
    if (kind == u"table") {
        table.SetDatabaseName(Alias);
        table.SetTableName(S("Bridge"));
        table.SetIndexFieldNames(S("Brd_No"));
    } else {
        query.SetDatabaseName(Alias);
        query.SQL() << S("SELECT Brd_No, Brd_Name FROM Bridge ORDER BY Brd_No");
        query.RequestLive = kind == u"live";
        ds = &query;
    }
    ds->Open();
    ds->Next();
    const TBookmark second = ds->GetBookmark();
    ds->Last();
    const TBookmark fourth = ds->GetBookmark();
    QVERIFY(ds->CompareBookmarks(second, fourth) < 0);

    // Another writer adds a record ahead of both and removes the third.
    fx.Db.ExecSQL(S("UPDATE Bridge SET Brd_No = 0 WHERE Brd_No = 3"));
    fx.Db.ExecSQL(S("DELETE FROM Bridge WHERE Brd_No = 0"));
    fx.Db.ExecSQL(S("INSERT INTO Bridge (Brd_No, Brd_Name) VALUES (-1, 'Новый')"));
    const quint64 third = ds->RowSerial(2);
    ds->Refresh();
    QCOMPARE(ds->RecordCount(), 4);
    QVERIFY(ds->CompareBookmarks(second, fourth) < 0);
    QVERIFY(ds->CompareBookmarks(fourth, second) > 0);
    QCOMPARE(ds->SerialRow(second.Serial), 2);
    QCOMPARE(ds->SerialRow(fourth.Serial), 3);
    QCOMPARE(ds->SerialRow(third), -1);
    ds->GotoBookmark(second);
    QCOMPARE(ds->FieldByName(S("Brd_No"))->AsInteger(), 2);
}

QTEST_GUILESS_MAIN(TestDataSet)
#include "test_dataset.moc"
