// The built system database's field descriptions against the working schema and
// the demonstration database's rows against the descriptions.

#include "framework/fields/inp_titles.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"

#include <QtTest>

#include <memory>
#include <set>

namespace {

// Display fields of the passport data module that description lines may name
// instead of a column of their table.
const std::set<QString> &ModuleFieldNames()
{
    // Built on the first call and shared by the later ones. descriptionRows only asks whether a
    // name is in the set, without tying it to a table, so a name listed here is accepted in the
    // description of any table.
    static const std::set<QString> names = {
        QStringLiteral("Look_WayName"),
        QStringLiteral("Look_WayCode"),
        QStringLiteral("Look_WayCategory"),
        QStringLiteral("Look_WayType"),
        QStringLiteral("Look_MarkPresent"),
        QStringLiteral("Look_CrossSlabPresence"),
        QStringLiteral("Look_Region"),
        QStringLiteral("Look_Owner"),
        QStringLiteral("Look_DirectionStream"),
        QStringLiteral("Look_CmProjectLoads"),
        QStringLiteral("Look_BldProjectLoads"),
        QStringLiteral("Look_CmBrdMaterial"),
        QStringLiteral("Look_CoveringPavement"),
        QStringLiteral("Look_PavementMaterial"),
        QStringLiteral("LookMainPartMaterial"),
        QStringLiteral("Look_CrossBeamMaterial"),
        QStringLiteral("Look_PavSlabMaterial"),
        QStringLiteral("Look_AlongBeamMaterial"),
        QStringLiteral("Look_SupMaterial"),
        QStringLiteral("Look_DefMaterial"),
        QStringLiteral("Look_CrossUnionMethod"),
        QStringLiteral("Look_BuildAddition"),
        QStringLiteral("Look_Action"),
        QStringLiteral("Look_PavementAction"),
        QStringLiteral("Look_CurBrdState"),
        QStringLiteral("Look_Price"),
        QStringLiteral("Look_ObstacleProperty"),
        QStringLiteral("Look_CmWidthSize"),
        QStringLiteral("Look_BldWidthSize"),
        QStringLiteral("Calc_SlabWidth"),
        QStringLiteral("Look_MaxCategories"),
        QStringLiteral("Look_Params"),
        QStringLiteral("CalcSection"),
        QStringLiteral("Look_DefPosition"),
        // The report record's yes/no lookups.
        QStringLiteral("Look_IncludeRecNo"),
        QStringLiteral("Look_IncludeFooter"),
        QStringLiteral("Look_ChangeOrder"),
        QStringLiteral("Look_AutoFitColWidths"),
        // The wear page's lookup and calculated fields.
        QStringLiteral("Look_Element"),
        QStringLiteral("Look_SubElement"),
        QStringLiteral("Look_InputMethod"),
        QStringLiteral("Look_ChangeOfDamage"),
        QStringLiteral("Actual_Damage"),
        QStringLiteral("Norm_Damage"),
        QStringLiteral("Norm_To"),
        QStringLiteral("Norm_Lambda"),
        QStringLiteral("Calc_Recommendation"),
        QStringLiteral("Cur_Recommendation"),
    };
    return names;
}

// The calculated fields of the additional calculation data, made by its dialog.
const std::set<QString> &AdditionalDataFieldNames()
{
    // Kept apart from the passport names only by origin; descriptionRows accepts a name found in
    // either set.
    static const std::set<QString> names = {
        QStringLiteral("Look_ProjectLoads"), QStringLiteral("Look_BldMainBeamCount"),
        QStringLiteral("Look_BeamHeight"),   QStringLiteral("Look_DiaphragmCount"),
        QStringLiteral("Look_Kg"),           QStringLiteral("Look_Ks"),
        QStringLiteral("Look_Kp"),           QStringLiteral("Calc_SafetyBand"),
        QStringLiteral("Calc_RoadwayWidth"), QStringLiteral("Calc_StartRoadway"),
    };
    return names;
}

// Field-tool ids that the passport forms and the additional data handle themselves.
bool IsFormOwnTool(qint64 lookID)
{
    // 8001: the limit moment of the additional data; 9002 to 9005: the wear input list's characteristic, input
    // method, wear value and dependence on time.
    return lookID == 1001 || lookID == 5000 || lookID == 5001 || lookID == 8001 || (lookID >= 9002 && lookID <= 9005);
}

// The support-kind tool opens group 6 + kind index (abutments, piers).
constexpr qint64 SupportKindTool = 6;

} // namespace

// Qt Test runs the slots in the order they are declared here, and the order matters:
// valueCheckFindsBadRows adds rows that demoRowsPassValueCheck would report, so it has to stay
// last. The two open databases are shared by all tests; initTestCase opens them and
// cleanupTestCase closes them.
class TestContent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // If a check in it fails, Qt Test runs none of the tests, so they may use m_system and m_demo
    // without testing them for null.
    void initTestCase();
    void cleanupTestCase();

    // Goes over every description row in one test and lists all failures together, while the two
    // tests after it get one data row for each table.
    void descriptionRows();
    void describedTableLoads_data();
    void describedTableLoads();
    void demoRowsPassValueCheck_data();
    void demoRowsPassValueCheck();
    void valueCheckFindsBadRows();

private:
    // Messages of every failed value check on the rows of the table.
    QStringList ValueCheckFailures(const QString &tableName) const;
    // Gives an empty list for a table the working database does not have; descriptionRows relies
    // on that to recognise in-memory tables.
    QStringList TableColumns(const QString &tableName) const;

    // Declared before the databases, so it is destroyed after them and the folder is removed only
    // when nothing holds its files open.
    QTemporaryDir m_dir;
    std::unique_ptr<TDatabase> m_system;
    std::unique_ptr<TDatabase> m_demo;
};

// Copies both built databases into the temporary folder and opens the copies. Each QVERIFY leaves
// the method at once, so neither database is opened unless both copies are in place.
void TestContent::initTestCase()
{
    // Turns the standard locations into Qt's test folders, so the run does not touch the settings
    // and data of the user who starts it.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // Copies, so that the lock files and the bad rows stay in the temporary folder.
    const QString systemFolder = m_dir.filePath(QStringLiteral("SystemDB"));
    // Each database gets its own folder, because Open takes a folder and the file name is fixed
    // when the object is made.
    const QString demoFolder = m_dir.filePath(QStringLiteral("Demo"));
    QVERIFY(QDir().mkpath(systemFolder));
    QVERIFY(QDir().mkpath(demoFolder));
    QVERIFY(QFile::copy(QStringLiteral(VELMAROD_SYSTEM_DB), systemFolder + QStringLiteral("/system.sqlite")));
    QVERIFY(QFile::copy(QStringLiteral(VELMAROD_DEMO_DB), demoFolder + QStringLiteral("/velmarod.sqlite")));

    // The first argument is the name by which the rest of the test reaches the database:
    // "PSystemDB" goes to SetDbName of the descriptions and "Velmarod" to SetDatabaseName of the
    // tables. Changing one means changing the other.
    m_system = std::make_unique<TDatabase>(QStringLiteral("PSystemDB"), QStringLiteral("system.sqlite"));
    m_system->Open(systemFolder);
    m_demo = std::make_unique<TDatabase>(QStringLiteral("Velmarod"), QStringLiteral("velmarod.sqlite"));
    m_demo->Open(demoFolder);
}

// Closes the databases while their folder still exists; m_dir removes it later, when the test
// object is destroyed.
void TestContent::cleanupTestCase()
{
    m_demo.reset();
    m_system.reset();
}

QStringList TestContent::TableColumns(const QString &tableName) const
{
    QStringList columns;
    const auto rows = m_demo->SelectRows(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {tableName});
    for (const QVariantList &row : rows)
        columns << row.value(0).toString();
    return columns;
}

// Checks each description row by itself: its table, column name, type, number label, value group
// and caption. Failures are collected and not raised one by one, so a single run shows every bad
// row.
void TestContent::descriptionRows()
{
    // The count is used below as the highest group number, which holds as long as the groups are
    // numbered from 1 without gaps.
    qint64 groupCount =
        m_system->SelectValue(QStringLiteral("SELECT COUNT(*) FROM \"$GrpItem\" WHERE Group_No IS NOT NULL"))
            .toLongLong();
    // The LEFT JOIN keeps descriptions whose table number is unknown. They come back with a null
    // TableName and are reported in the loop; an inner join would drop them silently.
    const auto rows = m_system->SelectRows(QStringLiteral(
        "SELECT Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Type, Fld_LookID, Fld_Title, TableName"
        " FROM \"$FIELDS\" LEFT JOIN \"$TABLES\" ON TableNo = Fld_TableNo ORDER BY Fld_TableNo, Fld_Order"));
    // Without this an empty "$FIELDS" would pass, since the loop would find nothing to complain
    // about.
    QVERIFY(!rows.isEmpty());

    QStringList failures;
    // Columns by table name, so the schema is asked once per table. An empty list is remembered
    // too, because the lookup tests for the key.
    QHash<QString, QStringList> columnsOf;
    for (const QVariantList &row : rows) {
        // Names the row in every message as table number, order and field name, for example "3/12
        // Way_Name".
        const QString where = QStringLiteral("%1/%2 %3").arg(row[0].toString(), row[1].toString(), row[2].toString());
        // The remaining checks need the table's name, so a row without one gets this single
        // message.
        if (row[7].isNull()) {
            failures << where + QStringLiteral(": no \"$TABLES\" row");
            continue;
        }
        const QString table = row[7].toString();
        if (!columnsOf.contains(table))
            columnsOf.insert(table, TableColumns(table));
        // A name passes if it is a column of its table, the placeholder NotField, or a member of
        // either set above.
        const QString name = row[2].toString();
        // Descriptions of in-memory tables have no columns to compare with.
        const bool workingTable = !columnsOf[table].isEmpty();
        if (workingTable && name != QLatin1String("NotField") && !columnsOf[table].contains(name)
            && !ModuleFieldNames().count(name) && !AdditionalDataFieldNames().count(name))
            failures << where + QStringLiteral(": not a column of ") + table;
        // Filled by the conversion but not looked at; only the success of the conversion counts
        // here.
        FieldTypeCode code = 0;
        if (!TryTextToFieldTypeCode(row[4].toString(), code))
            failures << where + QStringLiteral(": unknown type ") + row[4].toString();
        if (row[3].toString().size() > 3)
            failures << where + QStringLiteral(": number label longer than 3");
        // A null LookID becomes 0 and so falls outside both ranges tested below.
        const qint64 lookID = row[5].toLongLong();
        // The support-kind tool needs two groups, 6 and 7. With a groupCount of 6, LookID 6 fails
        // although group 6 exists, because 7 is then greater than the count; any other id needs
        // only its own group.
        const qint64 lastGroup = lookID == SupportKindTool ? lookID + 1 : lookID;
        // Ids from 1 to 77776 are taken as group numbers unless a form handles them itself; larger
        // ids mark read-only lines and get the caption check instead.
        if (lookID >= 1 && lookID <= 77776 && !IsFormOwnTool(lookID) && lastGroup > groupCount)
            failures << where + QStringLiteral(": no value group for LookID %1").arg(lookID);
        // Such captions lose their last 5 characters in the editor.
        if (lookID > 77776 && row[6].toString().size() <= 5)
            failures << where + QStringLiteral(": caption too short for a read-only line");
    }
    // One message per line, so the output can be worked through as a list.
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

// A table listed here must have at least one description row; an in-memory one may be listed as
// well, as only the system database is read.
void TestContent::describedTableLoads_data()
{
    QTest::addColumn<QString>("table");
    for (const char *table :
         {"Bridge", "Common", "Building", "Support", "Document", "Defect", "State", "BrdObj", "Way", "Region", "Owner",
          "BuildAdd", "BldSizes", "BuildArm", "BldPhys", "BldCover", "BldFixed", "Report", "PrmValue"})
        QTest::newRow(table) << QString::fromLatin1(table);
    // The one-record dialogs of the wear data.
    for (const char *table : {"DmgBuild", "DmgSup", "RglFactr"})
        QTest::newRow(table) << QString::fromLatin1(table);
}

// Loads the descriptions through TDBInpTitles and compares their number with a direct count in
// SQL, so a row that the loader drops or doubles shows up.
void TestContent::describedTableLoads()
{
    QFETCH(QString, table);
    const int rows = m_system
                         ->SelectValue(QStringLiteral("SELECT COUNT(*) FROM \"$FIELDS\", \"$TABLES\""
                                                      " WHERE Fld_TableNo = TableNo AND TableName = ?"),
                                       {table})
                         .toInt();
    TDBInpTitles titles;
    titles.SetDbName(QStringLiteral("PSystemDB"));
    // An exception from the loader becomes an ordinary failure carrying its message, and the other
    // tables are still tested.
    try {
        titles.SetTableName(table);
    } catch (const Exception &e) {
        QFAIL(qPrintable(e.Message()));
    }
    // A table with no descriptions would give 0 on both sides of the comparison below and pass, so
    // the count must be positive first.
    QVERIFY(rows > 0);
    QCOMPARE(titles.GetCount(), rows);
}

// Opens the table through the same classes the program uses and checks every described field of
// every row. Both databases must be open under their names. An empty result means that no check
// failed, which is also the answer for an empty table.
QStringList TestContent::ValueCheckFailures(const QString &tableName) const
{
    TDBInpTitles titles;
    titles.SetDbName(QStringLiteral("PSystemDB"));
    titles.SetTableName(tableName);
    TTable table;
    table.SetDatabaseName(QStringLiteral("Velmarod"));
    table.SetTableName(tableName);
    table.Open();
    QStringList failures;
    // Rows outside, descriptions inside, so the messages come grouped by row.
    for (table.First(); !table.Eof(); table.Next()) {
        for (int i = 0; i < titles.GetCount(); ++i) {
            // Null when the description names something that is not a field of the table, such as
            // a lookup made by a form. Those are skipped here; descriptionRows judges the names.
            const TField *field = table.FindField(titles.GetFieldName(i));
            QString message;
            // The message is written by the check itself and is used only when the check fails.
            if (field && !titles.CheckFieldValue(i, field, message))
                failures << QStringLiteral("%1 row %2: %3").arg(tableName).arg(table.RecNo()).arg(message);
        }
    }
    table.Close();
    return failures;
}

// The table list comes from the system database, so a newly described table is tested without a
// change here.
void TestContent::demoRowsPassValueCheck_data()
{
    QTest::addColumn<QString>("table");
    const auto rows = m_system->SelectRows(QStringLiteral("SELECT TableName FROM \"$TABLES\" ORDER BY TableNo"));
    for (const QVariantList &row : rows)
        QTest::newRow(qPrintable(row.value(0).toString())) << row.value(0).toString();
}

// Described tables that the working database lacks are skipped and not failed, since they have no
// stored rows to check.
void TestContent::demoRowsPassValueCheck()
{
    QFETCH(QString, table);
    if (!m_demo->TableExists(table))
        QSKIP("not a table of the working database");
    const QStringList failures = ValueCheckFailures(table);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

// Proves that the value check can fail, which the passing rows of demoRowsPassValueCheck cannot
// show. One row lacks a required name, the other has a number above its maximum.
void TestContent::valueCheckFindsBadRows()
{
    // Runs last: the rows stay in the copy only.
    m_demo->ExecSQL(QStringLiteral("INSERT INTO Way (Way_No, Way_Code, Way_Name) VALUES (9001, 'Р-1', NULL)"));
    // 600000 lies above the maximum of 500000 that the expected message quotes.
    m_demo->ExecSQL(QStringLiteral("INSERT INTO State (St_Bridge, St_InpTrafficDaily) VALUES (9001, 600000)"));
    const QStringList wayFailures = ValueCheckFailures(QStringLiteral("Way"));
    // Exactly one failure means the other values of the new row and all the demonstration rows
    // pass. It also guards first() below, as a failed comparison leaves the method.
    QCOMPARE(wayFailures.size(), 1);
    QVERIFY2(wayFailures.first().contains(QStringLiteral("не содержит никакого значения")),
             qPrintable(wayFailures.first()));
    const QStringList stateFailures = ValueCheckFailures(QStringLiteral("State"));
    QCOMPARE(stateFailures.size(), 1);
    QVERIFY2(stateFailures.first().contains(QStringLiteral("больше максимального (500000)")),
             qPrintable(stateFailures.first()));
}

// Runs on a core application without a display, which is enough because no widget is made here.
QTEST_GUILESS_MAIN(TestContent)
#include "test_content.moc"
