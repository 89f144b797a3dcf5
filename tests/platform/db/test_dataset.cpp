// Editing against other writers, record identity across refreshes, and the
// semantics forms rely on (calculated fields, lookups, posted rows' places).

#include "db_fixture.h"

#include <QProcess>
#include <QtTest>

#include <sqlite3.h>

namespace {

// Sets no index, so the rows come by the key, Brd_No. The alias chooses the connection, which lets
// a second TDatabase on the same file be used. The caller keeps ownership of the table.
TTable *OpenBridges(TTable &table, const QString &alias = Alias)
{
    table.SetDatabaseName(alias);
    table.SetTableName(S("Bridge"));
    table.Open();
    return &table;
}

// Reads the file through SQL, past the rows a table holds, to show what was really stored. The
// column name is put into the statement text, while the bridge number is bound as a parameter.
// Numbers come back as text, 21.5 as "21.5".
QString Cell(TDatabase &db, const char *column, int bridge)
{
    return db.SelectValue(S("SELECT %1 FROM Bridge WHERE Brd_No = ?").arg(S(column)), {bridge}).toString();
}

// The other program of the two-process test: renames bridge 2 in the database of the folder.
int RunOtherWriter(const QString &folder)
{
    TDatabase db(S("Other"), S("velmarod.sqlite"));
    db.Open(folder);
    TTable table;
    OpenBridges(table, S("Other"));
    // The result becomes the exit code of the process: 0 after the post, 2 when the bridge is not
    // found. main returns 1 for an exception.
    if (!table.Locate(S("Brd_No"), 2))
        return 2;
    table.Edit();
    table.FieldByName(S("Brd_Name"))->SetAsString(S("Другая"));
    table.Post();
    return 0;
}

} // namespace

// Tests that need a file build a TFixture of their own under the same alias, and it is gone when
// the test returns, so no test depends on what an earlier one wrote.
class TestDataSet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void identityAcrossRefresh_data();
    void identityAcrossRefresh();
    void editKeepsOtherWritersChanges_data();
    void editKeepsOtherWritersChanges();
    void postRefusedWhenFieldChangedMeanwhile();
    void editOfDeletedRecord();
    void editOverEmptyText();
    void otherProcessChangeSurvives();
    void editTellsLinksOfNewValues_data();
    void editTellsLinksOfNewValues();
    void fieldClassOfAColumn();
    void calculatedFieldsSeeFinalNumbers();
    void lookupOpensItsDictionary();
    void postedRecordRecalculated();
    void postedRecordTakesItsPlace_data();
    void postedRecordTakesItsPlace();
    void memTableFilterKeepsOrder();
    void refreshAppliesChangedFilter_data();
    void refreshAppliesChangedFilter();
    void refreshAfterRollback();
    void refreshSeesOtherConnectionsCommit();
    void identityByEveryKindOfKey_data();
    void identityByEveryKindOfKey();
    void failedRefreshReported();
    void readsEveryKindOfCell_data();
    void readsEveryKindOfCell();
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
    // Locals are destroyed in reverse order. With the fixture first, the table and the query go
    // before the database they read; the other tests keep the same order.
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
    // The bookmarks are compared by the places of their records, so the second comes before the
    // fourth.
    QVERIFY(ds->CompareBookmarks(second, fourth) < 0);

    // Another writer adds a record ahead of both and removes the third.
    fx.Db.ExecSQL(S("UPDATE Bridge SET Brd_No = 0 WHERE Brd_No = 3"));
    // Bridge 3 was renumbered to 0 by the statement above, so this is the record that goes.
    fx.Db.ExecSQL(S("DELETE FROM Bridge WHERE Brd_No = 0"));
    fx.Db.ExecSQL(S("INSERT INTO Bridge (Brd_No, Brd_Name) VALUES (-1, 'Новый')"));
    // Taken before Refresh, while the data set still holds the rows it opened with: row 2 is
    // bridge 3, though the file has lost it.
    const quint64 third = ds->RowSerial(2);
    ds->Refresh();
    // The rows are now -1, 1, 2, 4: one gone and one added keep the number at four. Bridge 2 moves
    // from row 1 to row 2, and bridge 4 stays at row 3.
    QCOMPARE(ds->RecordCount(), 4);
    QVERIFY(ds->CompareBookmarks(second, fourth) < 0);
    QVERIFY(ds->CompareBookmarks(fourth, second) > 0);
    QCOMPARE(ds->SerialRow(second.Serial), 2);
    QCOMPARE(ds->SerialRow(fourth.Serial), 3);
    // -1 is the answer for a serial whose record is no longer shown, whether it was deleted, as
    // here, or filtered out, as below.
    QCOMPARE(ds->SerialRow(third), -1);
    ds->GotoBookmark(second);
    QCOMPARE(ds->FieldByName(S("Brd_No"))->AsInteger(), 2);

    // Switching a filter reads the same records again.
    ds->OnFilterRecord = [](TDataSet *d) {
        return d->FieldByName(S("Brd_No"))->AsInteger() != 4;
    };
    // The filter hides bridge 4, the last row, so bridge 2 keeps its row. Its serial must hold
    // while the filter goes on and off again.
    ds->SetFiltered(true);
    QCOMPARE(ds->SerialRow(second.Serial), 2);
    QCOMPARE(ds->SerialRow(fourth.Serial), -1);
    ds->SetFiltered(false);
    QCOMPARE(ds->SerialRow(second.Serial), 2);
}

void TestDataSet::editKeepsOtherWritersChanges_data()
{
    QTest::addColumn<QString>("writer");
    QTest::newRow("another window") << S("window");
    QTest::newRow("SQL on the same connection") << S("sql");
    QTest::newRow("another connection") << S("connection");
}

void TestDataSet::editKeepsOtherWritersChanges()
{
    QFETCH(QString, writer);
    TFixture fx;
    TTable a;
    OpenBridges(a);
    QVERIFY(a.Locate(S("Brd_No"), 2));
    // In each branch the writer is finished and destroyed before the first table starts its edit,
    // so no record lock is left in the way. Table a still holds the old name at that point.
    if (writer == u"window") {
        TTable b;
        OpenBridges(b);
        QVERIFY(b.Locate(S("Brd_No"), 2));
        b.Edit();
        b.FieldByName(S("Brd_Name"))->SetAsString(S("Новое"));
        b.Post();
    } else if (writer == u"sql") {
        fx.Db.ExecSQL(S("UPDATE Bridge SET Brd_Name = 'Новое' WHERE Brd_No = 2"));
    } else {
        TDatabase other(S("Other"), S("velmarod.sqlite"));
        other.Open(fx.Dir.path());
        other.ExecSQL(S("UPDATE Bridge SET Brd_Name = 'Новое' WHERE Brd_No = 2"));
    }
    a.Edit();
    QCOMPARE(a.FieldByName(S("Brd_Name"))->AsString(), S("Новое")); // the edit starts from the file
    a.FieldByName(S("Brd_Km"))->SetAsFloat(21.5);
    a.Post();
    // The post changes Brd_Km and leaves the other writer's name alone. Writing back the whole
    // record as it was first read would have restored the old one.
    QCOMPARE(Cell(fx.Db, "Brd_Name", 2), S("Новое"));
    QCOMPARE(Cell(fx.Db, "Brd_Km", 2), S("21.5"));
    QCOMPARE(a.FieldByName(S("Brd_Name"))->AsString(), S("Новое"));
}

void TestDataSet::postRefusedWhenFieldChangedMeanwhile()
{
    TFixture fx;
    TTable a;
    OpenBridges(a);
    QVERIFY(a.Locate(S("Brd_No"), 2));
    a.Edit();
    // Two fields are changed, but just one of them meets a foreign change. The post has to refuse
    // both together.
    a.FieldByName(S("Brd_Name"))->SetAsString(S("Моё"));
    a.FieldByName(S("Brd_Km"))->SetAsFloat(1);
    // SQL of another window does not ask for the record lock.
    fx.Db.ExecSQL(S("UPDATE Bridge SET Brd_Km = 99 WHERE Brd_No = 2"));
    // Edit read 20 in Brd_Km, the form wants 1 and the file now says 99, so storing 1 would
    // silently drop the other writer's value.
    QCOMPARE(KindOf([&] { a.Post(); }), TDbErrorKind::RecordChanged);
    // A refused post leaves the table in the edit state with the typed values in place, so the
    // user's input is not lost. The caller has to end the edit, here with Cancel.
    QCOMPARE(a.State(), dsEdit);
    QCOMPARE(a.FieldByName(S("Brd_Name"))->AsString(), S("Моё"));
    QCOMPARE(Cell(fx.Db, "Brd_Km", 2), S("99"));
    // The name had no conflict of its own, yet it is not written either: a post stores its changes
    // as a whole or not at all.
    QCOMPARE(Cell(fx.Db, "Brd_Name", 2), S("Пески"));
    a.Cancel();
}

void TestDataSet::editOfDeletedRecord()
{
    TFixture fx;
    TTable a;
    OpenBridges(a);
    QVERIFY(a.Locate(S("Brd_No"), 3));
    fx.Db.ExecSQL(S("DELETE FROM Bridge WHERE Brd_No = 3"));
    // The table still shows bridge 3, since it has not been refreshed; the loss comes out when
    // Edit reads the record again.
    QCOMPARE(KindOf([&] { a.Edit(); }), TDbErrorKind::RecordDeleted);
    QCOMPARE(a.State(), dsBrowse);
    // The lock went with the refusal: another table may edit the next record of the list.
    TTable b;
    OpenBridges(b);
    QVERIFY(b.Locate(S("Brd_No"), 4));
    b.Edit();
    b.Cancel();
}

void TestDataSet::editOverEmptyText()
{
    // Another program may store empty text where this one stores null.
    TFixture fx;
    fx.Db.ExecSQL(S("UPDATE Bridge SET Brd_Note = '' WHERE Brd_No = 1"));
    TTable a;
    OpenBridges(a);
    // No Locate is needed: after opening, the cursor is on the first record, bridge 1.
    a.Edit();
    a.FieldByName(S("Brd_Note"))->SetAsString(S("Примечание"));
    // Nobody changed the note since Edit, so the post must go through. That needs the empty text
    // in the file to count as the value the table read, even if the field treats it as null.
    a.Post();
    QCOMPARE(Cell(fx.Db, "Brd_Note", 1), S("Примечание"));
}

void TestDataSet::otherProcessChangeSurvives()
{
    TFixture fx;
    TTable a;
    OpenBridges(a);
    QVERIFY(a.Locate(S("Brd_No"), 2));
    QProcess other;
    // The child gets the whole environment of this process and one variable more, so it can still
    // find its libraries.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // This variable makes main act as the other writer instead of running the tests, and tells it
    // the folder of the database.
    env.insert(S("VELMAROD_TEST_OTHER_WRITER"), fx.Dir.path());
    other.setProcessEnvironment(env);
    other.start(QCoreApplication::applicationFilePath(), {});
    // Waits up to 60 seconds. The writer must have ended before the edit below, or the test would
    // depend on which process came first.
    QVERIFY(other.waitForFinished(60000));
    // Exit code 0 means that bridge 2 was found and posted; without this check a failed writer
    // would show up later as a wrong name.
    QCOMPARE(other.exitCode(), 0);
    a.Edit();
    a.FieldByName(S("Brd_Km"))->SetAsFloat(7);
    a.Post();
    QCOMPARE(Cell(fx.Db, "Brd_Name", 2), S("Другая"));
    QCOMPARE(Cell(fx.Db, "Brd_Km", 2), S("7"));
}

namespace {

// Counts the notifications; the name and state as the link saw them at the last one.
class TWatchLink : public TDataLink
{
public:
    // With ownRefresh the link reacts to a refreshed record itself; without it the call goes on to
    // TDataLink, as with a link that does not override RecordRefreshed.
    explicit TWatchLink(bool ownRefresh)
        : m_ownRefresh(ownRefresh)
    {}
    int Refreshed = 0, Changed = 0;
    QString Name;
    TDataSetState State = dsInactive;

protected:
    void RecordChanged(TField *field) override
    {
        ++Changed;
        Seen(field);
    }
    void RecordRefreshed() override
    {
        // The base class turns the notice into RecordChanged with a null field, so a plain link is
        // counted in Changed and one with its own reaction in Refreshed.
        if (!m_ownRefresh) {
            TDataLink::RecordRefreshed();
            return;
        }
        ++Refreshed;
        Seen(nullptr);
    }

private:
    void Seen(TField *field)
    {
        // A null field stands for the whole record. QVERIFY returns from this function alone, but
        // it still marks the running test as failed.
        QVERIFY(!field);
        // The values are read during the notice and not after Edit, which shows that the fields
        // already hold the new data when links are told.
        Name = DataSet()->FieldByName(S("Brd_Name"))->AsString();
        State = DataSet()->State();
    }
    bool m_ownRefresh;
};

} // namespace

void TestDataSet::editTellsLinksOfNewValues_data()
{
    QTest::addColumn<bool>("changed");
    QTest::newRow("changed by another writer") << true;
    QTest::newRow("as it was read") << false;
}

// Edit that finds the record changed tells every link once, with the file's values in the fields; a
// link without its own reaction sees a change of the whole record.
void TestDataSet::editTellsLinksOfNewValues()
{
    QFETCH(bool, changed);
    TFixture fx;
    TTable a;
    OpenBridges(a);
    TDataSource source;
    source.SetDataSet(&a);
    int dataChanges = 0;
    source.OnDataChange.Set(&source, [&](TDataSource *, TField *) { ++dataChanges; });
    TWatchLink own(true), plain(false);
    own.SetDataSource(&source);
    plain.SetDataSource(&source);
    QVERIFY(a.Locate(S("Brd_No"), 2));
    // Attaching the source and moving the cursor may have raised the event already; from here on
    // the counter shows what Edit does. The counters of the links need no reset, because those
    // steps do not reach RecordChanged or RecordRefreshed.
    dataChanges = 0;
    if (changed) {
        TDatabase other(S("Other"), S("velmarod.sqlite"));
        other.Open(fx.Dir.path());
        other.ExecSQL(S("UPDATE Bridge SET Brd_Name = 'Новое' WHERE Brd_No = 2"));
    }
    a.Edit();
    // An edit that finds the record as it was read gives no notice of new values, hence the zeros
    // in the second data row.
    QCOMPARE(own.Refreshed, changed ? 1 : 0);
    QCOMPARE(own.Changed, 0);
    QCOMPARE(plain.Changed, changed ? 1 : 0);
    QCOMPARE(dataChanges, changed ? 1 : 0);
    if (changed) {
        QCOMPARE(own.Name, S("Новое"));
        QCOMPARE(plain.Name, S("Новое"));
        // The notice comes when the table is already in the edit state, so a link that asks for
        // the state gets dsEdit and not dsBrowse.
        QCOMPARE(own.State, dsEdit);
    }
    a.Cancel();
}

namespace {

// Changes just the text for display: 12.5 is shown as "км 12.5", while AsFloat and SetAsFloat keep
// working with the number. A null gives an empty text, since AsFloat on it would put a number on
// the screen.
class TMarkedField : public TFloatField
{
public:
    explicit TMarkedField(const QString &name)
        : TFloatField(name)
    {}
    QString GetText(bool) const override { return IsNull() ? QString() : S("км %1").arg(AsFloat()); }
};

} // namespace

// A column given a field class gets it at every opening; the other columns keep the classes of their types.
void TestDataSet::fieldClassOfAColumn()
{
    TFixture fx;
    TTable a;
    a.SetDatabaseName(Alias);
    a.SetTableName(S("Bridge"));
    // Set before the first opening, because opening creates the fields. The column is named here
    // in small letters and still matches Brd_Km, and the field keeps the spelling of the database.
    a.SetFieldClass(S("brd_km"), [](const QString &name) { return std::make_unique<TMarkedField>(name); });
    // The second pass shows that closing the table does not forget the class given to the column.
    for (int opening = 0; opening < 2; ++opening) {
        a.Open();
        QVERIFY(a.Locate(S("Brd_No"), 1));
        QVERIFY(dynamic_cast<TMarkedField *>(a.FieldByName(S("Brd_Km"))));
        QCOMPARE(a.FieldByName(S("Brd_Km"))->Text(), S("км 12.5"));
        QCOMPARE(a.FieldByName(S("Brd_Km"))->FieldName(), S("Brd_Km"));
        QCOMPARE(a.FieldByName(S("Brd_Name"))->AsString(), S("Ёлкино"));
        // The table has six columns, so the marked field has taken the place of the usual one and
        // was not added beside it.
        QCOMPARE(a.FieldCount(), 6);
        a.Edit();
        a.FieldByName(S("Brd_Km"))->SetAsFloat(13.25);
        a.Post();
        QCOMPARE(Cell(fx.Db, "Brd_Km", 1), S("13.25"));
        a.Close();
        // Puts the first value back, so the second opening meets the same 12.5.
        fx.Db.ExecSQL(S("UPDATE Bridge SET Brd_Km = 12.5 WHERE Brd_No = 1"));
    }
}

void TestDataSet::calculatedFieldsSeeFinalNumbers()
{
    TFixture fx;
    TTable table;
    table.SetDatabaseName(Alias);
    table.SetTableName(S("Bridge"));
    table.AddField(std::make_unique<TIntegerField>(S("Brd_No")));
    auto *number = table.AddField(std::make_unique<TIntegerField>(S("Number"), 0, fkCalculated));
    auto *count = table.AddField(std::make_unique<TIntegerField>(S("Count"), 0, fkCalculated));
    // RecordCount is known in full once all rows have been read. Calculated while reading, the
    // Count column would show 1, 2, 3, 4 instead of 4 in each row.
    table.OnCalcFields.Set(&table, [&](TDataSet *ds) {
        number->SetAsInteger(ds->RecNo());
        count->SetAsInteger(ds->RecordCount());
    });
    table.Open();
    QCOMPARE(Column(table, S("Number")), L({"1", "2", "3", "4"}));
    QCOMPARE(Column(table, S("Count")), L({"4", "4", "4", "4"}));
    fx.Db.ExecSQL(S("INSERT INTO Bridge (Brd_No) VALUES (5)"));
    // The fifth row changes the count for the four rows read before it, so a refresh has to
    // calculate those again as well, though their data did not change.
    table.Refresh();
    QCOMPARE(Column(table, S("Number")), L({"1", "2", "3", "4", "5"}));
    QCOMPARE(Column(table, S("Count")), L({"5", "5", "5", "5", "5"}));
}

void TestDataSet::lookupOpensItsDictionary()
{
    TFixture fx;
    // Declared before the bridge table, which points to it through the lookup field, and therefore
    // destroyed after it. The test itself does not open it.
    TTable ways;
    ways.SetDatabaseName(Alias);
    ways.SetTableName(S("Way"));
    TTable table;
    table.SetDatabaseName(Alias);
    table.SetTableName(S("Bridge"));
    table.AddField(std::make_unique<TIntegerField>(S("Brd_WayNo")));
    auto *way = table.AddField(std::make_unique<TStringField>(S("WayName"), 20, fkLookup));
    // For each bridge, the value of Brd_WayNo is looked up in Way_No and the Way_Name found there
    // becomes the value. Bridges 1 and 2 are on way 1, bridges 3 and 4 on way 2.
    way->KeyFields = S("Brd_WayNo");
    way->LookupDataSet = &ways;
    way->LookupKeyFields = S("Way_No");
    way->LookupResultField = S("Way_Name");
    table.Open();
    QVERIFY(ways.Active());
    QCOMPARE(Column(table, S("WayName")), L({"Москва - Рига", "Москва - Рига", "Обход", "Обход"}));
}

void TestDataSet::postedRecordRecalculated()
{
    TFixture fx;
    TTable ways;
    ways.SetDatabaseName(Alias);
    ways.SetTableName(S("Way"));
    TTable table;
    table.SetDatabaseName(Alias);
    table.SetTableName(S("Bridge"));
    // With this off, changing a field during an edit does not call OnCalcFields; the post has to
    // bring the calculated values up to date.
    table.AutoCalcFields = false;
    table.AddField(std::make_unique<TIntegerField>(S("Brd_No")));
    auto *wayNo = table.AddField(std::make_unique<TIntegerField>(S("Brd_WayNo")));
    auto *way = table.AddField(std::make_unique<TStringField>(S("WayName"), 20, fkLookup));
    way->KeyFields = S("Brd_WayNo");
    way->LookupDataSet = &ways;
    way->LookupKeyFields = S("Way_No");
    way->LookupResultField = S("Way_Name");
    auto *twice = table.AddField(std::make_unique<TIntegerField>(S("Twice"), 0, fkCalculated));
    table.OnCalcFields.Set(&table, [&](TDataSet *) { twice->SetAsInteger(wayNo->AsInteger() * 2); });
    table.Open();
    table.Edit();
    // Bridge 1 moves from way 1 to way 2, so Twice should go from 2 to 4 and the way's name to
    // that of way 2, but not before the post.
    wayNo->SetAsInteger(2);
    QCOMPARE(twice->AsInteger(), 2); // not recalculated while editing without AutoCalcFields
    table.Post();
    QCOMPARE(way->AsString(), S("Обход"));
    QCOMPARE(twice->AsInteger(), 4);
    // Grids draw from the stored rows and not from the current record, so the row itself must have
    // been updated too.
    QCOMPARE(table.RowDisplayText(0, way), S("Обход"));
}

void TestDataSet::postedRecordTakesItsPlace_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");
    QTest::addColumn<QStringList>("order");
    // An empty index means order by the key. Number 0 goes first whether the record was begun with
    // Insert or Append.
    QTest::newRow("insert by the key") << QString() << S("insert") << S("Ж") << 0 << L({"0", "1", "2", "3", "4"});
    QTest::newRow("append by the key") << QString() << S("append") << S("Ж") << 0 << L({"0", "1", "2", "3", "4"});
    // The order is alphabetical without regard to case: Ёлкино, Жуково, лесной, Лесной, Пески.
    // Sorting by character codes would put small letters after all the capitals and give 1, 9, 4,
    // 2, 3.
    QTest::newRow("insert by a Russian name")
        << S("Brd_Name") << S("insert") << S("Жуково") << 9 << L({"1", "9", "3", "4", "2"});
    QTest::newRow("insert of an empty name goes first")
        << S("Brd_Name") << S("append") << QString() << 9 << L({"9", "1", "3", "4", "2"});
    // Bridge 1 was first by name; as Яблоня it has to move behind the other three.
    QTest::newRow("edit of the ordering field")
        << S("Brd_Name") << S("edit") << S("Яблоня") << 1 << L({"3", "4", "2", "1"});
}

void TestDataSet::postedRecordTakesItsPlace()
{
    QFETCH(QString, index);
    QFETCH(QString, action);
    QFETCH(QString, name);
    QFETCH(int, number);
    QFETCH(QStringList, order);
    TFixture fx;
    TTable table;
    table.SetDatabaseName(Alias);
    table.SetTableName(S("Bridge"));
    table.SetIndexFieldNames(index);
    table.Open();
    // Leaves the first row, so that a new record starts at a place other than the one it must end
    // in.
    table.Next();
    if (action == u"insert")
        table.Insert();
    else if (action == u"append")
        table.Append();
    else if (table.Locate(S("Brd_No"), number))
        table.Edit();
    // For the edit this sets the number the record already has; for a new record it supplies the
    // key that Locate and the order need.
    table.FieldByName(S("Brd_No"))->SetAsInteger(number);
    table.FieldByName(S("Brd_Name"))->SetAsString(name);
    table.Post();
    QCOMPARE(Column(table, S("Brd_No")), order);
    QCOMPARE(table.FieldByName(S("Brd_No"))->AsInteger(), number); // the cursor went with it
    // The same order as the database gives.
    table.Refresh();
    QCOMPARE(Column(table, S("Brd_No")), order);
}

void TestDataSet::memTableFilterKeepsOrder()
{
    TMemTable mem;
    mem.AddFieldDef(S("No"), ftInteger);
    mem.Open();
    for (int i = 1; i <= 5; ++i) {
        mem.Append();
        mem.FieldByName(S("No"))->SetAsInteger(i);
        mem.Post();
    }
    // Shows the odd numbers, so 2 and 4 stay in the table but out of sight while records are added
    // and removed.
    mem.OnFilterRecord = [](TDataSet *ds) {
        return ds->FieldByName(S("No"))->AsInteger() % 2 == 1;
    };
    mem.SetFiltered(true);
    QCOMPARE(Column(mem, S("No")), L({"1", "3", "5"}));
    mem.Next(); // on 3: a new record goes before it, a deleted one leaves the order
    mem.Insert();
    mem.FieldByName(S("No"))->SetAsInteger(7);
    mem.Post();
    mem.Last();
    // The last visible record is 5, and that one is deleted; the hidden 4 before it must stay.
    mem.Delete();
    QCOMPARE(Column(mem, S("No")), L({"1", "7", "3"}));
    mem.SetFiltered(false);
    // The 7 was inserted before 3 among the visible rows and stands directly before it in the full
    // order too, after the hidden 2. The hidden rows have kept their places.
    QCOMPARE(Column(mem, S("No")), L({"1", "2", "7", "3", "4"}));
    // Rows count from zero: row 4 holds number 4 and row 1 holds number 2.
    const TBookmark four = mem.RowBookmark(4), two = mem.RowBookmark(1);
    QVERIFY(mem.CompareBookmarks(two, four) < 0);
}

void TestDataSet::refreshAppliesChangedFilter_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("table") << S("table");
    QTest::newRow("live query") << S("live");
    QTest::newRow("read-only query") << S("readonly");
    QTest::newRow("memory table") << S("memory");
}

// A filter on a value the form keeps, changed while nothing is written: Refresh shows what it chooses now,
// with calculated fields that follow the same value.
void TestDataSet::refreshAppliesChangedFilter()
{
    QFETCH(QString, kind);
    TFixture fx;
    // With this record way 2 has three bridges and way 1 has two, so the two filters give lists of
    // different length.
    fx.Db.ExecSQL(S("INSERT INTO Bridge (Brd_No, Brd_Name, Brd_WayNo) VALUES (5, 'Новый', 2)"));
    TTable table;
    TQuery query;
    TMemTable mem;
    TDataSet *ds = &table;
    if (kind == u"table") {
        table.SetDatabaseName(Alias);
        table.SetTableName(S("Bridge"));
        table.SetIndexFieldNames(S("Brd_No"));
    } else if (kind == u"memory") {
        mem.AddFieldDef(S("Brd_No"), ftInteger);
        mem.AddFieldDef(S("Brd_WayNo"), ftInteger);
        ds = &mem;
    } else {
        query.SetDatabaseName(Alias);
        query.SQL() << S("SELECT Brd_No, Brd_WayNo FROM Bridge ORDER BY Brd_No");
        query.RequestLive = kind == u"live";
        ds = &query;
    }
    // The memory table has its columns from the definitions above. The other kinds get the two
    // columns that the handlers read as fields of their own, beside the calculated one.
    if (kind != u"memory") {
        ds->AddField(std::make_unique<TIntegerField>(S("Brd_No")));
        ds->AddField(std::make_unique<TIntegerField>(S("Brd_WayNo")));
    }
    TField *mark = ds->AddField(std::make_unique<TStringField>(S("Mark"), 20, fkCalculated));
    int road = 2;
    // Both handlers hold road by reference. Assigning to it changes what they give without the
    // data set being told, so until the next Refresh the rows on show are those of the old value.
    ds->OnCalcFields.Set(ds, [&road, mark](TDataSet *d) {
        mark->SetAsString(QStringLiteral("%1/%2").arg(road).arg(d->FieldByName(S("Brd_No"))->AsInteger()));
    });
    ds->OnFilterRecord.Set(ds, [&road](TDataSet *d) { return d->FieldByName(S("Brd_WayNo"))->AsInteger() == road; });
    ds->Open();
    // The memory table has no database behind it, so it is filled by hand from the same query,
    // after opening and before the filter goes on.
    if (kind == u"memory")
        for (const QVariantList &row : fx.Db.SelectRows(S("SELECT Brd_No, Brd_WayNo FROM Bridge ORDER BY Brd_No"))) {
            mem.Append();
            mem.FieldByName(S("Brd_No"))->SetValue(row.at(0));
            mem.FieldByName(S("Brd_WayNo"))->SetValue(row.at(1));
            mem.Post();
        }
    ds->SetFiltered(true);
    QCOMPARE(Column(*ds, S("Brd_No")), L({"3", "4", "5"}));
    // Puts the cursor on a record that the next filter leaves out, so Refresh has to find another
    // place for it.
    ds->Locate(S("Brd_No"), 4);

    road = 1;
    ds->Refresh();
    // Nothing was written to the database, so a refresh that skipped its work because the file is
    // unchanged would still show 3, 4, 5.
    QCOMPARE(Column(*ds, S("Brd_No")), L({"1", "2"}));
    // The mark is made of the road and the bridge number; 1/1 and 1/2 show that the calculated
    // fields were worked out again with the new road.
    QCOMPARE(Column(*ds, S("Mark")), L({"1/1", "1/2"}));
    QVERIFY(!ds->IsEmpty());
    // And back: the rows the filter left out come again.
    road = 2;
    ds->Refresh();
    QCOMPARE(Column(*ds, S("Brd_No")), L({"3", "4", "5"}));
    QCOMPARE(Column(*ds, S("Mark")), L({"2/3", "2/4", "2/5"}));
    // Without the filter every row is there.
    ds->SetFiltered(false);
    ds->Refresh();
    QCOMPARE(Column(*ds, S("Brd_No")), L({"1", "2", "3", "4", "5"}));
}

// Rows read inside a transaction that was then rolled back are not the file's: the next refresh reads again.
void TestDataSet::refreshAfterRollback()
{
    TFixture fx;
    TTable table;
    OpenBridges(table);
    fx.Db.StartTransaction();
    fx.Db.ExecSQL(S("UPDATE Bridge SET Brd_Name = 'Временный' WHERE Brd_No = 2"));
    // The table uses the connection that made the change, so it sees the uncommitted name.
    table.Refresh();
    QVERIFY(table.Locate(S("Brd_No"), 2));
    QCOMPARE(table.FieldByName(S("Brd_Name"))->AsString(), S("Временный"));
    fx.Db.Rollback();
    table.Refresh();
    // No Locate was made after the second refresh: the cursor has stayed on bridge 2 by itself.
    QCOMPARE(table.FieldByName(S("Brd_No"))->AsInteger(), 2);
    QCOMPARE(table.FieldByName(S("Brd_Name"))->AsString(), S("Пески"));
}

// A row another connection changed after the open is read again by the refresh, as often as it changes.
void TestDataSet::refreshSeesOtherConnectionsCommit()
{
    TFixture fx;
    TQuery query;
    query.SetDatabaseName(Alias);
    query.SQL() << S("SELECT Brd_No, Brd_Name FROM Bridge ORDER BY Brd_No");
    query.Open();
    // A bare SQLite connection writes past TDatabase, so nothing inside the program can tell the
    // query of the change; Refresh has to learn of it from the file.
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(fx.Db.FilePath().toUtf8().constData(), &other), SQLITE_OK);
    // The second round shows that a refresh also sees a commit made after an earlier refresh has
    // already found one.
    for (const char *name : {"Первое", "Второе"}) {
        const QByteArray sql = "UPDATE Bridge SET Brd_Name = '" + QByteArray(name) + "' WHERE Brd_No = 2";
        QCOMPARE(sqlite3_exec(other, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        query.Refresh();
        QVERIFY(query.Locate(S("Brd_No"), 2));
        QCOMPARE(query.FieldByName(S("Brd_Name"))->AsString(), S(name));
    }
    sqlite3_close(other);
}

void TestDataSet::identityByEveryKindOfKey_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("numbers") << S("number");
    QTest::newRow("fractions") << S("fraction");
    // Longer than the first key, past the memory the first key's length asks for.
    QTest::newRow("texts of many lengths") << S("text");
    QTest::newRow("a null among them") << S("null");
}

// A query's first column tells its records apart across a refresh, whatever it holds: after another connection
// removed one record, moved one to the end and added one ahead, every other record keeps its serial, and the
// cursor goes from the removed record to the one after it.
void TestDataSet::identityByEveryKindOfKey()
{
    QFETCH(QString, kind);
    constexpr int Rows = 20000;
    TFixture fx;
    // K has no declared type, so SQLite keeps each value as the kind it was given. P holds the
    // order of the query apart from the key, which lets a record move while its key stays.
    fx.Db.ExecSQL(S("CREATE TABLE Keys (N INTEGER PRIMARY KEY, K, V INTEGER, P INTEGER)"));
    auto key = [&](int n) -> QVariant {
        if (kind == u"number")
            return n * 7;
        if (kind == u"fraction")
            return n + 0.5;
        if (kind == u"null")
            return n == 5 ? QVariant() : QVariant(n);
        // The letter is repeated 1 to 200 times, in step with n, and the number at the end keeps
        // keys of equal length apart: n = 1 gives two letters and 1, n = 200 gives one letter and
        // 200.
        return S("к").repeated(n % 200 + 1) + QString::number(n);
    };
    // One transaction for all the rows; outside it SQLite would commit each of the 20000 inserts
    // separately, which is far slower.
    fx.Db.StartTransaction();
    for (int n = 1; n <= Rows; ++n)
        fx.Db.ExecSQL(S("INSERT INTO Keys VALUES (?, ?, 0, ?)"), {n, key(n), n});
    fx.Db.Commit();
    TQuery query;
    query.SetDatabaseName(Alias);
    query.SQL() << S("SELECT K, N, V FROM Keys ORDER BY P");
    query.Open();
    TField *number = query.FieldByName(S("N"));
    // Serials are kept by N, which the changes below leave alone, and not by row, as the rows
    // shift.
    QHash<qint64, quint64> serials;
    for (int r = 0; r < query.RecordCount(); ++r)
        serials.insert(query.RowValue(r, number).toLongLong(), query.RowSerial(r));
    QVERIFY(query.Locate(S("N"), 3));
    // Taken while the cursor is on record 3; the cursor is left there for the refresh.
    const quint64 removed = query.RowSerial(query.DisplayRow());

    TDatabase other(S("Other"), S("velmarod.sqlite"));
    other.Open(fx.Dir.path());
    other.ExecSQL(S("DELETE FROM Keys WHERE N = 3"));
    // P becomes 20001, one more than the largest, so record 10 goes from the tenth row to the last
    // with its key unchanged.
    other.ExecSQL(S("UPDATE Keys SET P = ? WHERE N = 10"), {Rows + 1});
    // Key and place stay and just a value changes: the record must keep its serial and still show
    // the new V, which is checked at the end.
    other.ExecSQL(S("UPDATE Keys SET V = 1 WHERE N = 2"));
    // N and P of 0 put the new record first, and its key is made from 20001, which no other row
    // used.
    other.ExecSQL(S("INSERT INTO Keys VALUES (0, ?, 0, 0)"), {key(Rows + 1)});
    query.Refresh();
    // One record deleted and one added leave the count at 20000, so the count alone would not
    // reveal the changes.
    QCOMPARE(query.RecordCount(), Rows);
    QCOMPARE(number->AsInteger(), 4);
    QCOMPARE(query.SerialRow(removed), -1);
    for (int r = 0; r < query.RecordCount(); ++r) {
        const qint64 n = query.RowValue(r, number).toLongLong();
        // The added record must get a serial that no earlier record had, or an old bookmark would
        // lead to it.
        if (n == 0)
            QVERIFY(!serials.values().contains(query.RowSerial(r)));
        else if (query.RowSerial(r) != serials.value(n))
            QFAIL(qPrintable(S("record %1 lost its serial").arg(n)));
    }
    QVERIFY(query.Locate(S("N"), 2));
    QCOMPARE(query.FieldByName(S("V"))->AsInteger(), 1);
}

// A refresh whose reading fails says so, the records read before the failure keep their identity, and the next
// refresh reads every row again.
void TestDataSet::failedRefreshReported()
{
    TFixture fx;
    TQuery query;
    query.SetDatabaseName(Alias);
    query.SQL() << S("SELECT Brd_No, Brd_Name FROM Bridge ORDER BY Brd_No");
    bool fail = false;
    // While fail is set, the filter throws at bridge 3, so the reading stops in the middle, with
    // bridges 1 and 2 behind it.
    query.OnFilterRecord.Set(&query, [&](TDataSet *d) {
        if (fail && d->FieldByName(S("Brd_No"))->AsInteger() == 3)
            DatabaseError(S("Условие отбора не вычислено."));
        return true;
    });
    query.SetFiltered(true);
    query.Open();
    const quint64 second = query.RowSerial(1);
    // Bridge 4 comes after the row that fails, so the broken refresh does not get as far as its
    // new name.
    fx.Db.ExecSQL(S("UPDATE Bridge SET Brd_Name = 'Новое' WHERE Brd_No = 4"));
    fail = true;
    // KindOf gives -1 when nothing was thrown; the check asks that Refresh report the failure and
    // leaves the kind of error open.
    QVERIFY(KindOf([&] { query.Refresh(); }) != TDbErrorKind(-1));
    QCOMPARE(query.SerialRow(second), 1);
    fail = false;
    // The file has not changed since the failed attempt. The refresh must read it nevertheless, or
    // bridge 4 would keep its old name.
    query.Refresh();
    QCOMPARE(query.RecordCount(), 4);
    QCOMPARE(query.SerialRow(second), 1);
    QVERIFY(query.Locate(S("Brd_No"), 4));
    QCOMPARE(query.FieldByName(S("Brd_Name"))->AsString(), S("Новое"));
}

void TestDataSet::readsEveryKindOfCell_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("again");
    QTest::newRow("a few rows") << 3 << false;
    // Past several chunks of rows and blocks of text, where a large read maps its memory ahead.
    QTest::newRow("many rows") << 12000 << false;
    // Read again into the memory the first read left, over the cells it held.
    QTest::newRow("many rows read again") << 12000 << true;
}

// Each row holds a number, a fraction, a text, a blob and a null, in turns; every cell reads back as stored.
void TestDataSet::readsEveryKindOfCell()
{
    QFETCH(int, rows);
    QFETCH(bool, again);
    TFixture fx;
    fx.Db.ExecSQL(S("CREATE TABLE Cells (N INTEGER PRIMARY KEY, I INTEGER, F DOUBLE, T TEXT, B BLOB)"));
    const QString longText = S("переход").repeated(100);
    // Three cases in turn: a null for r = 3, a text of 700 letters and the number for r = 1, and
    // an empty text that is not null for r = 2.
    auto text = [&](int r) {
        return r % 3 == 0 ? QString() : r % 3 == 1 ? longText + QString::number(r) : S("");
    };
    // The digits of r, a zero byte and an x. A reader that took the blob for a closed string would
    // stop at the zero and lose the last two bytes.
    auto bytes = [](int r) {
        return QByteArray::number(r) + QByteArray(1, '\0') + "x";
    };
    fx.Db.StartTransaction();
    for (int r = 1; r <= rows; ++r)
        fx.Db.ExecSQL(S("INSERT INTO Cells VALUES (?, ?, ?, ?, ?)"),
                      {r, r % 4 ? QVariant(r * 1000 + 7) : QVariant(), r * 0.5,
                       text(r).isNull() ? QVariant() : QVariant(text(r)), r % 5 ? QVariant(bytes(r)) : QVariant()});
    fx.Db.Commit();
    TQuery query;
    query.SetDatabaseName(Alias);
    // Z is null in each row, a column without a single value.
    query.SQL() << S("SELECT N, I, F, T, B, NULL AS Z FROM Cells ORDER BY N");
    // The first read takes the columns in another order and the rows from the end, so a cell left
    // over from it would differ in kind or value from the one expected. The block ends before the
    // second read, which lets the first query release its memory.
    if (again) {
        TQuery other;
        other.SetDatabaseName(Alias);
        other.SQL() << S("SELECT B, F, T, I, N, 'x' AS Z FROM Cells ORDER BY N DESC");
        other.Open();
    }
    query.Open();
    QCOMPARE(query.RecordCount(), rows);
    // Checks rows 1 to 10 one by one, then each 997th: 1007, 2004 and so on up to 11974. As 997
    // has no common factor with 3, 4 or 5, the samples go through different mixes of nulls and
    // texts.
    for (int r = 1; r <= rows; r += r < 10 ? 1 : 997) {
        QVERIFY(query.Locate(S("N"), r));
        TField *i = query.FieldByName(S("I"));
        QCOMPARE(i->IsNull(), r % 4 == 0);
        if (!i->IsNull())
            QCOMPARE(i->AsInteger(), r * 1000 + 7);
        QCOMPARE(query.FieldByName(S("F"))->AsFloat(), r * 0.5);
        // A null text is expected to read as an empty string; QString's comparison holds null and
        // empty equal.
        QCOMPARE(query.FieldByName(S("T"))->AsString(), text(r).isNull() ? QString() : text(r));
        QCOMPARE(query.FieldByName(S("B"))->IsNull(), r % 5 == 0);
        if (r % 5)
            QCOMPARE(query.FieldByName(S("B"))->AsBytes(), bytes(r));
        QVERIFY(query.FieldByName(S("Z"))->IsNull());
    }
}

// The program has two roles. Started by otherProcessChangeSurvives with the variable set, it is
// the second writer and runs no tests; otherwise it runs the tests.
int main(int argc, char **argv)
{
    const QString folder = qEnvironmentVariable("VELMAROD_TEST_OTHER_WRITER");
    if (!folder.isEmpty()) {
        QCoreApplication app(argc, argv);
        // An exception that left main would end the process abnormally. Caught here, it gives exit
        // code 1 and a message on stderr, and the parent test sees a code other than 0.
        try {
            return RunOtherWriter(folder);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    // The application object must exist before the tests run, since one of them asks it for the
    // path of the program to start the second process.
    QCoreApplication app(argc, argv);
    TestDataSet test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_dataset.moc"
