// Deleting bridges with every row that hangs on them, and a road with its bridges, on a working database
// built from the schema: all or nothing, and refused while another copy edits, also another account's.

#include "passport/bridge/bridge_cascade.h"
#include "passport/main/app_exceptions.h"
#include "passport/main/module_database.h"
#include "passport/roads/form_delete_way.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "tools/common/new_database.h"

#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The rows of each table that belong to a bridge.
const QList<std::pair<const char *, const char *>> BridgeTables{
    {"Bridge", "SELECT COUNT(*) FROM Bridge WHERE Brd_No = ?"},
    {"Common", "SELECT COUNT(*) FROM Common WHERE Cm_Bridge = ?"},
    {"Building", "SELECT COUNT(*) FROM Building WHERE Bld_Bridge = ?"},
    {"BuildAdd", "SELECT COUNT(*) FROM BuildAdd WHERE Add_BldNo / 10 = ?"},
    {"Support", "SELECT COUNT(*) FROM Support WHERE Sup_Bridge = ?"},
    {"Document", "SELECT COUNT(*) FROM Document WHERE Doc_Bridge = ?"},
    {"Defect", "SELECT COUNT(*) FROM Defect WHERE Def_BrdNo = ?"},
    {"DefParam", "SELECT COUNT(*) FROM DefParam WHERE DefPar_Defect / 10 = ?"},
    {"State", "SELECT COUNT(*) FROM State WHERE St_Bridge = ?"},
    {"BrdObj", "SELECT COUNT(*) FROM BrdObj WHERE Obj_Bridge = ?"},
    {"BrdOle", "SELECT COUNT(*) FROM BrdOle WHERE Ole_No / 10 = ?"},
    {"BrdLItem", "SELECT COUNT(*) FROM BrdLItem WHERE Bridge = ?"},
    {"Protocol", "SELECT COUNT(*) FROM Protocol WHERE Prt_Bridge = ?"},
    {"RPlanPrt", "SELECT COUNT(*) FROM RPlanPrt WHERE RPP_Bridge = ?"},
    {"DmgData", "SELECT COUNT(*) FROM DmgData WHERE DD_Bridge = ?"},
    {"DmgParam", "SELECT COUNT(*) FROM DmgParam WHERE DP_Bridge = ?"},
    {"DmgExtra", "SELECT COUNT(*) FROM DmgExtra WHERE DE_Bridge = ?"},
    {"DmgLock", "SELECT COUNT(*) FROM DmgLock WHERE Bridge = ?"},
};

// The working database of the program in a temporary folder, with bridges 1, 2 and 3 on road 1
// (the numbers of their dependent rows are the bridge's number times ten plus one or two).
struct TCascadeDb
{
    // Members are destroyed in reverse order, so the folder stands first: the module is gone
    // before the folder with its database file is removed.
    QTemporaryDir Dir;
    TModuleDatabase Module;
    // A reference to the module's own database object, bound in the constructor's initialiser
    // list. It has to follow Module here, because it is taken from it.
    TDatabase &Db;

    TCascadeDb()
        : Db(*Module.DbVelmarod())
    {
        // The file has to be there under the name the module will look for. FilePathIn() gives
        // that name before anything is open, and the schema scripts fill the file.
        CreateDatabaseFile(Db.FilePathIn(Dir.path()), ReadSqlFolder(QStringLiteral(VELMAROD_SCHEMA_DIR "/working")),
                           TExistingTarget::Refuse);
        Module.OpenDataFolder(Dir.path());
        // The DmgExtra row of bridge -1 belongs to no bridge of the fixture. The tests look for it
        // after a deletion, so a delete that took too many rows shows up.
        Db.ExecScript(QStringLiteral("INSERT INTO Way (Way_No, Way_Name) VALUES (1, 'Обход');"
                                     "INSERT INTO BrdList (Lst_No, Lst_Name) VALUES (1, 'Список');"
                                     "INSERT INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo, DE_Value) "
                                     "VALUES (-1, 0, 0, 1, 2.5);"));
        // The three bridges are stored by one commit, so the tests start with no transaction open
        // and can check InTransaction() afterwards.
        TTransaction transaction(&Db);
        for (qint32 bridge = 1; bridge <= 3; ++bridge)
            AddBridge(bridge);
        transaction.Commit();
    }

    // Gives one bridge rows in all 18 tables of BridgeTables: two in Building, BuildAdd, DefParam,
    // DmgData and BrdLItem, one in the others. Bridge 2 gets the numbers 21 and 22 for its rows.
    // The numbers stay apart from other bridges' as long as the suffix is one digit.
    void AddBridge(qint32 b, qint32 way = 1)
    {
        const QVariantList one{b, b * 10 + 1};
        const QVariantList two{b, b * 10 + 2};
        Db.ExecSQL(QStringLiteral("INSERT INTO Bridge (Brd_No, Brd_WayNo, Brd_Title) VALUES (?, ?, 'Мост')"), {b, way});
        Db.ExecSQL(QStringLiteral("INSERT INTO Common (Cm_Bridge, Cm_Name) VALUES (?, 'Мост через Тихую')"), {b});
        Db.ExecSQL(QStringLiteral("INSERT INTO State (St_Bridge, St_Estimation) VALUES (?, '3')"), {b});
        for (const QVariantList &row : {one, two}) {
            Db.ExecSQL(QStringLiteral("INSERT INTO Building (Bld_Bridge, Bld_No) VALUES (?, ?)"), row);
            Db.ExecSQL(QStringLiteral("INSERT INTO BuildAdd (Add_BldNo) VALUES (?)"), {row[1]});
            // Both parameters hang on the same defect. For bridge 2 the rows are 201 and 202, both
            // of defect 21, and the count query finds the bridge by integer division: 21 / 10 = 2.
            Db.ExecSQL(QStringLiteral("INSERT INTO DefParam (DefPar_No, DefPar_Defect) VALUES (?, ?)"),
                       {b * 100 + row[1].toInt() % 10, b * 10 + 1});
            Db.ExecSQL(QStringLiteral("INSERT INTO DmgData (DD_Bridge, DD_BldSup, DD_Element) VALUES (?, ?, 3)"),
                       {b, row[1].toInt() % 10});
            // The last digit less one gives the lists 0 and 1, so the bridge stands in two lists
            // and both memberships have to go with it.
            Db.ExecSQL(QStringLiteral("INSERT INTO BrdLItem (Bridge, List) VALUES (?, ?)"),
                       {b, row[1].toInt() % 10 - 1});
        }
        Db.ExecSQL(QStringLiteral("INSERT INTO Support (Sup_Bridge, Sup_No) VALUES (?, ?)"), one);
        Db.ExecSQL(QStringLiteral("INSERT INTO Document (Doc_Bridge, Doc_No) VALUES (?, ?)"), one);
        Db.ExecSQL(QStringLiteral("INSERT INTO Defect (Def_BrdNo, Def_No) VALUES (?, ?)"), one);
        Db.ExecSQL(QStringLiteral("INSERT INTO BrdObj (Obj_Bridge, Obj_No, Obj_TypeID) VALUES (?, ?, 'O')"), one);
        // The stored document carries the number of the BrdObj row added just before and has no
        // bridge column, so it can be traced to the bridge only through that number.
        Db.ExecSQL(QStringLiteral("INSERT INTO BrdOle (Ole_No, Ole_Data) VALUES (?, x'D0CF11E0')"), {b * 10 + 1});
        Db.ExecSQL(QStringLiteral("INSERT INTO Protocol (Prt_PldNo, Prt_Bridge) VALUES (1, ?)"), {b});
        Db.ExecSQL(QStringLiteral("INSERT INTO RPlanPrt (RPP_RPNo, RPP_Bridge) VALUES (1, ?)"), {b});
        Db.ExecSQL(QStringLiteral("INSERT INTO DmgParam (DP_Bridge, DP_BldSup, DP_Element) VALUES (?, 1, 3)"), {b});
        Db.ExecSQL(
            QStringLiteral("INSERT INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo) VALUES (?, 1, 3, 1)"),
            {b});
        Db.ExecSQL(QStringLiteral("INSERT INTO DmgLock (Bridge) VALUES (?)"), {b});
    }

    // The result has an entry for each table even at zero, so two maps can be compared whole and a
    // failure names the table that differs. Tables without a bridge column are counted by number /
    // 10, which relies on the numbering of AddBridge().
    QMap<QString, int> BridgeCounts(qint32 bridge)
    {
        QMap<QString, int> counts;
        for (const auto &[table, sql] : BridgeTables)
            counts[QLatin1String(table)] = Db.SelectValue(QLatin1String(sql), {bridge}).toInt();
        return counts;
    }

    // Every table's rows, for "nothing changed".
    QMap<QString, int> AllCounts()
    {
        // The table names come from the database itself rather than from BridgeTables, so a change
        // in a table outside the cascade is noticed too.
        QMap<QString, int> counts;
        for (const QString &table : Db.TableNames())
            counts[table] =
                Db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QuoteIdentifier(table))).toInt();
        return counts;
    }

    // Every row of every table as text, for "the file holds what it held".
    QStringList Dump()
    {
        // Ordering by rowid gives two dumps of the same contents the same order, so they can be
        // compared as lists. Unlike AllCounts(), this also notices a changed value where the
        // number of rows stayed the same.
        QStringList dump;
        for (const QString &table : Db.TableNames())
            for (const QVariantList &row :
                 Db.SelectRows(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QuoteIdentifier(table)))) {
                QStringList values;
                // NULL gets a text of its own, as toString() would turn it into an empty string
                // and hide a change from NULL to empty.
                for (const QVariant &value : row)
                    values << (value.isNull() ? QStringLiteral("NULL") : value.toString());
                // A line reads like "Way:3|Пустой|...": the table, then the values in column
                // order. deletingARoadWithoutBridgesLogsNoRows() relies on this form to pick out
                // the row of road 3.
                dump << table + u':' + values.join(u'|');
            }
        return dump;
    }

    // Road 2 with bridge 4, road 3 without bridges.
    void AddRoads()
    {
        // Bridge 4 gets the rows 41 and 42, clear of the numbers of bridges 1 to 3. Road 3 stays
        // empty for the case where the cascade has nothing to delete.
        Db.ExecSQL(QStringLiteral("INSERT INTO Way (Way_No, Way_Name) VALUES (2, 'Второй'), (3, 'Пустой')"));
        TTransaction transaction(&Db);
        AddBridge(4, 2);
        transaction.Commit();
    }

    // The road table is asked for apart from the cascade's list, because deleting a road involves
    // it as well. One held table is enough for true.
    bool AnyTableLocked() const
    {
        if (Db.TableLocked(QStringLiteral("Way")))
            return true;
        for (const QString &table : BridgeCascadeTables())
            if (Db.TableLocked(table))
                return true;
        return false;
    }
};

// Another copy of the program on the same folder: its own connection and its own locks.
struct TSecondCopy
{
    // The alias differs from the module's, since datasets find their database by that name, while
    // the file name is the same. Table is declared after Db and is therefore destroyed before the
    // connection it reads from.
    TDatabase Db{QStringLiteral("SecondCopy"), QStringLiteral("velmarod.sqlite")};
    TTable Table;

    TSecondCopy(const QString &folder, const QString &tableName)
    {
        Db.Open(folder);
        Table.SetDatabaseName(Db.AliasName());
        Table.SetTableName(tableName);
        Table.Open();
    }
};

// What BridgeCounts() gives for a bridge that is gone. The zeros are entered for each table,
// because an empty map would not equal a map with 18 zero entries.
QMap<QString, int> NoRows()
{
    QMap<QString, int> counts;
    for (const auto &[table, sql] : BridgeTables)
        counts[QLatin1String(table)] = 0;
    return counts;
}

// Between the lines of the other account's answer, whose texts have line feeds of their own.
constexpr QChar Separator(0x1e);

// What the user of a copy reads of a command: "done", or the text of its error.
QString Outcome(const std::function<void()> &command)
{
    // Only database errors are turned into text. Another exception passes through, which in the
    // forked copy ends the process and fails the parent's check of the exit status.
    try {
        command();
    } catch (const EDatabaseError &e) {
        return AppExceptionAction(e, false).Text;
    }
    return QStringLiteral("done");
}

// The copy of another account: a forked process that drops to the account nobody before the database layer
// opens the folder, then, told by a byte on `go` that the first copy edits, tries the general data of bridge 1
// and the deletion of bridges 1 and 2. Its answer, a line each: the outcome of the open, "writes" or "read only: " and
// why, then the outcome of the edit and of the deletion.
int RunOtherAccount(const QString &folder, int go, int answer)
{
    // The order matters: once setuid() has given up root, the process may no longer change its
    // groups. If one of the three calls fails the copy stops, as it would otherwise test with
    // rights it should not have.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
        return 2;
    QStringList lines;
    {
        // The block ends the table and the connection before the answer is written, so the parent
        // reads the answer of a copy that has already let go of the database.
        TDatabase db(QStringLiteral("OtherAccount"), QStringLiteral("velmarod.sqlite"));
        lines << Outcome([&] { db.Open(folder); });
        lines << (db.ReadOnly() ? QStringLiteral("read only: ") + db.ReadOnlyReason() : QStringLiteral("writes"));
        char byte = 0;
        // Blocks until the parent has its record in edit. If the parent closes its end without
        // writing, read() gives 0 and the copy leaves with 3 instead of testing against no lock.
        if (::read(go, &byte, 1) != 1)
            return 3;
        TTable common;
        common.SetDatabaseName(db.AliasName());
        common.SetTableName(QStringLiteral("Common"));
        common.Open();
        // Each early exit has its own code, which the parent prints: 2 for the account, 3 for the
        // signal, 4 for the bridge not found, 5 for an incomplete answer.
        if (!common.Locate(QStringLiteral("Cm_Bridge"), 1))
            return 4;
        lines << Outcome([&] { common.Edit(); });
        // The database is passed explicitly, so the deletion runs on the connection this process
        // opened under its own account and not on the module inherited through the fork.
        lines << Outcome([&] { DeleteBridges(&db, {1, 2}); });
    }
    const QByteArray text = lines.join(Separator).toUtf8();
    // A partial write counts as a failure, because the parent splits the text and expects it
    // whole.
    return ::write(answer, text.constData(), size_t(text.size())) == text.size() ? 0 : 5;
}

} // namespace

// Each test function builds its own TCascadeDb, so they depend on no order and may leave the
// database changed.
class TestBridgeCascade : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Sends the standard locations of Qt to its test folders, so a run does not touch the settings
    // of the person who starts it.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void deletesEveryRowOfTheBridges_data()
    {
        // `kept` is the one bridge of the three that the list leaves out. The lists cover a
        // repeated number and a number without rows, neither of which may raise an error or reach
        // the kept bridge.
        QTest::addColumn<QList<qint32>>("ids");
        QTest::addColumn<qint32>("kept");
        QTest::newRow("the first two") << QList<qint32>{1, 2} << 3;
        QTest::newRow("the outer two, one twice") << QList<qint32>{3, 1, 3} << 2;
        QTest::newRow("two and a number no bridge has") << QList<qint32>{2, 999, 3} << 1;
    }

    void deletesEveryRowOfTheBridges()
    {
        QFETCH(QList<qint32>, ids);
        QFETCH(qint32, kept);
        TCascadeDb w;
        const QMap<QString, int> keptBefore = w.BridgeCounts(kept);
        QCOMPARE(keptBefore.value(QStringLiteral("Building")), 2);
        // Guards the fixture: a table in which the bridge had no row from the start would pass the
        // later checks without proving anything.
        QVERIFY(!keptBefore.values().contains(0));
        // The program's own open table of the general data, in browse.
        TTable common;
        common.SetDatabaseName(w.Db.AliasName());
        common.SetTableName(QStringLiteral("Common"));
        common.Open();
        QCOMPARE(common.RecordCount(), 3);

        // The form without a database works on the open module's one. The other form, used in the
        // failure tests, is given the database.
        DeleteBridges(ids);

        // Number 999 is left out because it had no rows before either, so finding none says
        // nothing.
        for (qint32 id : ids)
            if (id != 999)
                QCOMPARE(w.BridgeCounts(id), NoRows());
        QCOMPARE(w.BridgeCounts(kept), keptBefore);
        QCOMPARE(w.Db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM DmgExtra WHERE DE_Bridge = -1")).toInt(), 1);
        // One list comes from the fixture and the other from the schema scripts. Only the
        // memberships in BrdLItem go, the lists themselves stay.
        QCOMPARE(w.Db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM BrdList")).toInt(), 2);
        // The test does not reopen its dataset, yet it must now count one row and stand on the
        // kept bridge rather than on a deleted one.
        QCOMPARE(common.RecordCount(), 1);
        QCOMPARE(common.FieldByName(QStringLiteral("Cm_Bridge"))->AsInteger(), kept);
        QVERIFY(!w.AnyTableLocked());
        QVERIFY(!w.Db.InTransaction());
    }

    void failureHalfwayDeletesNothing_data()
    {
        // The failure is placed at three points of the deletion order. With "Bridge" the rows of
        // the other tables are already deleted when the error comes, which leaves the most to roll
        // back.
        QTest::addColumn<QString>("table");
        QTest::newRow("wear data, halfway") << QStringLiteral("DmgData");
        QTest::newRow("general data, first") << QStringLiteral("Common");
        QTest::newRow("title, last") << QStringLiteral("Bridge");
    }

    void failureHalfwayDeletesNothing()
    {
        QFETCH(QString, table);
        TCascadeDb w;
        // RAISE(ABORT) undoes only the statement that fired the trigger and leaves the transaction
        // open. The deletes before it are therefore taken back only if DeleteBridges() rolls back
        // itself.
        w.Db.ExecSQL(QStringLiteral("CREATE TRIGGER Refuse BEFORE DELETE ON %1 BEGIN SELECT RAISE(ABORT, 'отказ'); END")
                         .arg(table));
        const QMap<QString, int> before = w.AllCounts();
        // Counts the errors so that a call that returns normally fails the test too, instead of
        // skipping the check in the handler.
        int errors = 0;
        try {
            DeleteBridges(&w.Db, {1, 2});
        } catch (const EDatabaseError &e) {
            ++errors;
            QVERIFY2(e.SqliteMessage().contains(QStringLiteral("отказ")), qPrintable(e.Message()));
        }
        QCOMPARE(errors, 1);
        QCOMPARE(w.AllCounts(), before);
        QVERIFY(!w.AnyTableLocked());
        QVERIFY(!w.Db.InTransaction());

        // With the trigger gone the same call has to go through, which shows that the failed one
        // left neither a lock nor a transaction in its way.
        w.Db.ExecSQL(QStringLiteral("DROP TRIGGER Refuse"));
        DeleteBridges(&w.Db, {1, 2});
        QCOMPARE(w.BridgeCounts(1), NoRows());
        QCOMPARE(w.BridgeCounts(2), NoRows());
    }

    void refusedWhileAnotherCopyEdits_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("keyField");
        QTest::addColumn<qint32>("editedBridge");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("phrase");
        // The other copy edits bridge 3 while bridges 1 and 2 are to go: the refusal holds for the
        // whole table, not just for the records being deleted.
        QTest::newRow("general data of a bridge that stays")
            << QStringLiteral("Common") << QStringLiteral("Cm_Bridge") << 3 << QStringLiteral("Cm_Name")
            << QStringLiteral("ОБЩИХ СВЕДЕНИЙ");
        QTest::newRow("a defect of a bridge deleted") << QStringLiteral("Defect") << QStringLiteral("Def_BrdNo") << 1
                                                      << QStringLiteral("Def_Comment") << QStringLiteral("ДЕФЕКТА");
        QTest::newRow("wear values, locked after the others")
            << QStringLiteral("DmgExtra") << QStringLiteral("DE_Bridge") << 2 << QStringLiteral("DE_Value")
            << QStringLiteral("таблицы DmgExtra");
    }

    void refusedWhileAnotherCopyEdits()
    {
        QFETCH(QString, table);
        QFETCH(QString, keyField);
        QFETCH(qint32, editedBridge);
        QFETCH(QString, field);
        QFETCH(QString, phrase);
        TCascadeDb w;
        TSecondCopy other(w.Dir.path(), table);
        QVERIFY(other.Table.Locate(keyField, editedBridge));
        // Takes the lock of the other copy, which holds until the Post() further down.
        other.Table.Edit();
        const QMap<QString, int> before = w.AllCounts();

        // Stays empty when nothing is thrown, so the comparison with the message fails for a
        // deletion that was wrongly let through.
        QString text;
        try {
            DeleteBridges({1, 2});
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.TableName(), table);
            text = AppExceptionAction(e, false).Text;
        }
        QCOMPARE(text, QStringLiteral("Операция отменена. Подождите пока другой пользователь закончит "
                                      "редактирование %1 и повторите попытку")
                           .arg(phrase));
        QCOMPARE(w.AllCounts(), before);
        QVERIFY(!w.AnyTableLocked());
        // The locks taken before the refusal went too: the other copy may lock those tables.
        other.Db.LockTable(QStringLiteral("Common"));
        other.Db.UnlockTable(QStringLiteral("Common"));

        // The text "7" suits the character fields as well as the numeric DE_Value, so one line
        // serves each case. Posting ends the edit, and the deletion refused above must then
        // succeed.
        other.Table.FieldByName(field)->SetAsString(QStringLiteral("7"));
        other.Table.Post();
        DeleteBridges({1, 2});
        QCOMPARE(w.BridgeCounts(1), NoRows());
        QCOMPARE(w.BridgeCounts(2), NoRows());
        QCOMPARE(w.BridgeCounts(3).value(QStringLiteral("Common")), 1);
    }

    // The road's bridges leave every table; the other road's bridge, the lists and the road rows of the
    // others stay. The log names each step with the rows it deleted.
    void deletingARoadRemovesItsBridgesOnly()
    {
        TCascadeDb w;
        w.AddRoads();
        const QMap<QString, int> kept = w.BridgeCounts(4);
        QMap<QString, int> before = w.AllCounts();
        // Collects the lines in the order DeleteWay() reports them, since the order of the steps
        // is part of what is checked.
        QStringList log;
        DeleteWay(&w.Db, 1, [&log](const QString &line) { log << line; });

        for (qint32 bridge = 1; bridge <= 3; ++bridge)
            QCOMPARE(w.BridgeCounts(bridge), NoRows());
        QCOMPARE(w.BridgeCounts(4), kept);
        QMap<QString, int> after = w.AllCounts();
        // What went: the rows of three bridges (one wear extra row stays: it is no bridge's) and road 1.
        QCOMPARE(after.value(QStringLiteral("Way")), before.value(QStringLiteral("Way")) - 1);
        // What is left belongs to bridge 4, with one title and two span structures. DmgExtra keeps
        // two rows: the one of bridge 4 and the one of bridge -1.
        QCOMPARE(after.value(QStringLiteral("Bridge")), 1);
        QCOMPARE(after.value(QStringLiteral("Building")), 2);
        QCOMPARE(after.value(QStringLiteral("DmgExtra")), 2);
        for (const QString &table : {QStringLiteral("BrdList"), QStringLiteral("Region"), QStringLiteral("Owner")})
            QCOMPARE(after.value(table), before.value(table));
        QCOMPARE(w.Db.SelectValue(QStringLiteral("SELECT GROUP_CONCAT(Way_No) FROM Way")).toString(),
                 QStringLiteral("2,3"));
        // Seventeen lines for the cascade and one for the road, each with its rows over three
        // bridges, such as 3 x 2 = 6 in Building. Rows that hang on another row go before it:
        // BuildAdd before Building, DefParam before Defect, BrdOle before BrdObj. DmgLock is
        // emptied without a line.
        const QStringList expected{
            u" Удаление Общих сведений - 3"_qs,
            u" Удаление Дополнительных данных - 6"_qs,
            u" Удаление Пролетных строений - 6"_qs,
            u" Удаление Опор - 3"_qs,
            u" Удаление Документов - 3"_qs,
            u" Удаление Параметров дефектов - 6"_qs,
            u" Удаление Дефектов - 3"_qs,
            u" Удаление Состояний - 3"_qs,
            u" Удаление OLE-объектов - 3"_qs,
            u" Удаление Объектов - 3"_qs,
            u" Удаление Мостов из списков - 6"_qs,
            u" Удаление Мостов из расчетов - 3"_qs,
            u" Удаление Мостов из планов ремонта - 3"_qs,
            u" Удаление Данных об износе (DmgData) - 6"_qs,
            u" Удаление Данных об износе (DmgParam) - 3"_qs,
            u" Удаление Данных об износе (DmgExtra) - 3"_qs,
            u" Удаление Мостов - 3"_qs,
            u" Удаление Дороги - 1"_qs,
        };
        QCOMPARE(log, expected);
        QVERIFY(!w.AnyTableLocked());
        QVERIFY(!w.Db.InTransaction());
    }

    void deletingARoadWithoutBridgesLogsNoRows()
    {
        TCascadeDb w;
        w.AddRoads();
        const QStringList before = w.Dump();
        QStringList log;
        DeleteWay(&w.Db, 3, [&log](const QString &line) { log << line; });
        // The same 18 lines as for a road with bridges: a step that finds nothing still reports,
        // with a count of 0.
        QCOMPARE(log.size(), 18);
        for (int i = 0; i < 17; ++i)
            QVERIFY2(log.at(i).startsWith(u" Удаление "_qs) && log.at(i).endsWith(u" - 0"_qs), qPrintable(log.at(i)));
        QCOMPARE(log.constLast(), u" Удаление Дороги - 1"_qs);
        QStringList expected = before;
        // Takes the one line of road 3 out of the old dump. The size check after it makes sure
        // that exactly one line matched, so the comparison cannot pass on a wrong prefix.
        expected.removeIf([](const QString &line) { return line.startsWith(u"Way:3|"_qs); });
        QCOMPARE(expected.size(), before.size() - 1);
        QCOMPARE(w.Dump(), expected);
    }

    void deletingARoadFailingHalfwayDeletesNothing_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("wear data, halfway") << QStringLiteral("DmgData");
        QTest::newRow("general data, first") << QStringLiteral("Common");
        QTest::newRow("the road row, last") << QStringLiteral("Way");
    }

    void deletingARoadFailingHalfwayDeletesNothing()
    {
        QFETCH(QString, table);
        TCascadeDb w;
        w.AddRoads();
        w.Db.ExecSQL(QStringLiteral("CREATE TRIGGER Refuse BEFORE DELETE ON %1 BEGIN SELECT RAISE(ABORT, 'отказ'); END")
                         .arg(table));
        // A full dump instead of counts, so a value altered on the way to the failure would show
        // as well.
        const QStringList before = w.Dump();
        QStringList log;
        int errors = 0;
        try {
            DeleteWay(&w.Db, 1, [&log](const QString &line) { log << line; });
        } catch (const EDatabaseError &e) {
            ++errors;
            QVERIFY2(e.SqliteMessage().contains(QStringLiteral("отказ")), qPrintable(e.Message()));
        }
        QCOMPARE(errors, 1);
        QCOMPARE(w.Dump(), before);
        QVERIFY(!w.AnyTableLocked());
        QVERIFY(!w.Db.InTransaction());
        // Lines already logged are not taken back by the rollback, so the log may name steps that
        // were undone. Only the line of the road must be absent, as its row was not deleted in any
        // of the cases.
        QVERIFY(!log.contains(u" Удаление Дороги - 1"_qs));
    }

    // Another copy editing the road list (or a bridge's data) refuses the whole before a row goes.
    void deletingARoadRefusedWhileAnotherCopyEdits_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("keyField");
        QTest::addColumn<qint32>("key");
        // The other copy edits road 2 while road 1 is being deleted, and that alone refuses it.
        QTest::newRow("another road") << QStringLiteral("Way") << QStringLiteral("Way_No") << 2;
        QTest::newRow("a defect of the road's bridge") << QStringLiteral("Defect") << QStringLiteral("Def_BrdNo") << 1;
    }

    void deletingARoadRefusedWhileAnotherCopyEdits()
    {
        QFETCH(QString, table);
        QFETCH(QString, keyField);
        QFETCH(qint32, key);
        TCascadeDb w;
        w.AddRoads();
        TSecondCopy other(w.Dir.path(), table);
        QVERIFY(other.Table.Locate(keyField, key));
        other.Table.Edit();
        const QStringList before = w.Dump();
        // Starts with a kind other than the one expected, so a deletion that throws nothing fails
        // the comparison below.
        TDbErrorKind kind = TDbErrorKind::Other;
        try {
            DeleteWay(&w.Db, 1);
        } catch (const EDatabaseError &e) {
            kind = e.Kind();
            QCOMPARE(e.TableName(), table);
        }
        QCOMPARE(kind, TDbErrorKind::FileLocked);
        QCOMPARE(w.Dump(), before);
        QVERIFY(!w.AnyTableLocked());
        // Cancel() gives the lock back without storing anything. The second attempt must then
        // pass, here without a log function.
        other.Table.Cancel();
        DeleteWay(&w.Db, 1);
        QCOMPARE(w.BridgeCounts(1), NoRows());
    }

    void anotherAccountsCopy_data()
    {
        // The modes are octal. In 02770 the leading 2 is the set-group-ID bit, through which files
        // made in the folder take the folder's group instead of their maker's.
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<bool>("ofTheGroup");
        QTest::addColumn<bool>("oldLockFile");
        QTest::newRow("folder and database open to all") << 0777 << 0666 << false << false;
        QTest::newRow("folder and database of the other account's group") << 02770 << 0660 << true << false;
        QTest::newRow("a lock file the other account cannot write") << 0777 << 0666 << false << true;
    }

    // Two accounts of one machine on a shared folder: while the first copy edits the general data of bridge 1,
    // the other account's copy is refused that record and the deletion of the bridge; where it cannot write the
    // lock file, it opens the database read only, saying why, and writes nothing.
    void anotherAccountsCopy()
    {
        QFETCH(int, folderMode);
        QFETCH(int, fileMode);
        QFETCH(bool, ofTheGroup);
        QFETCH(bool, oldLockFile);
        // Changing the owner of files and dropping to another account are both reserved to root,
        // so an ordinary run skips this test.
        if (::geteuid() != 0)
            QSKIP("two accounts need root: the test's other copy drops to the account nobody (65534)");
        // With this mask an ordinary new file comes out as 0644 at most. The lock file is expected
        // with the database's 0666 or 0660, so it has to take its mode from the database and not
        // from the mask. The mask belongs to the process, hence the guard for the early returns of
        // QVERIFY.
        const mode_t mask = ::umask(022);
        const auto restoreMask = qScopeGuard([mask] { ::umask(mask); });
        TCascadeDb w;
        const QString folder = w.Dir.path();
        const QString file = w.Db.FilePath();
        const QString lockFile = TDatabase::LockFilePath(file);
        // The office's folder is shared before the first copy opens it; a folder of a group gives new files its
        // group.
        w.Db.Close();
        // The lock file was made when the fixture first opened the folder, under the old rights.
        // It has to be made again after the folder is shared, or the checks below would look at
        // the wrong one.
        QVERIFY(QFile::remove(lockFile));
        const gid_t group = ofTheGroup ? 65534 : 0;
        // Root stays the owner, so the other account gets its access through the group or through
        // the rights for all.
        for (const QString &path : {folder, file})
            QVERIFY(::chown(QFile::encodeName(path).constData(), 0, group) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(fileMode)) == 0);
        w.Module.OpenDataFolder(folder);
        QVERIFY(!w.Db.ReadOnly());
        struct stat lock = {};
        QVERIFY(::stat(QFile::encodeName(lockFile).constData(), &lock) == 0);
        // The mask leaves the nine permission bits, which must equal those of the database.
        QCOMPARE(int(lock.st_mode & 0777), fileMode);
        QCOMPARE(lock.st_gid, group);
        if (oldLockFile) // as a copy made it under its maker's umask before
            QVERIFY(::chmod(QFile::encodeName(lockFile).constData(), 0644) == 0);

        // `go` carries the start signal to the child, `answer` its texts back.
        int go[2];
        int answer[2];
        QVERIFY(::pipe(go) == 0 && ::pipe(answer) == 0);
        const pid_t child = ::fork();
        // Each side closes the ends it does not use. The parent's read loop sees the end of the
        // answer only when no write end is open any more. The child leaves by _exit(), so it does
        // not run the exit handlers and destructors inherited from the test.
        if (child == 0) {
            ::close(go[1]);
            ::close(answer[0]);
            ::_exit(RunOtherAccount(folder, go[0], answer[1]));
        }
        ::close(go[0]);
        ::close(answer[1]);
        TTable common;
        common.SetDatabaseName(w.Db.AliasName());
        common.SetTableName(QStringLiteral("Common"));
        common.Open();
        QVERIFY(common.Locate(QStringLiteral("Cm_Bridge"), 1));
        // The edit has to stand before the byte is sent, otherwise the child could try the record
        // while it is still free.
        common.Edit();
        const QStringList before = w.Dump();
        QVERIFY(::write(go[1], "g", 1) == 1);
        QByteArray text;
        char buffer[4096];
        // Reads until the child closes its end, as the answer may arrive in several pieces.
        for (ssize_t size; (size = ::read(answer[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, size);
        ::close(go[1]);
        ::close(answer[0]);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, qPrintable(QString::number(status)));
        const QStringList lines = QString::fromUtf8(text).split(Separator);
        // The open, the access, the edit and the deletion, in this order.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QStringLiteral("done"));
        if (oldLockFile) {
            const QString reason = QStringLiteral("read only: База данных открыта только для чтения: программа не "
                                                  "может открыть для записи файл блокировок \"%1\"")
                                       .arg(lockFile);
            QVERIFY2(lines[1].startsWith(reason), qPrintable(lines[1]));
            QVERIFY2(lines[1].contains(QStringLiteral("дайте право записи в этот файл")), qPrintable(lines[1]));
            // Both refusals repeat the reason given at the open; mid(11) cuts off the prefix "read
            // only: ", which is 11 characters long.
            for (const QString &refused : {lines[2], lines[3]})
                QVERIFY2(refused.startsWith(lines[1].mid(11)), qPrintable(refused));
        } else {
            QCOMPARE(lines[1], QStringLiteral("writes"));
            const QString locked = QStringLiteral("Операция отменена. Подождите пока другой пользователь закончит "
                                                  "редактирование ОБЩИХ СВЕДЕНИЙ и повторите попытку");
            // The edit is refused for the record and the deletion for the table, but the user
            // reads the same text for both.
            QCOMPARE(lines[2], locked);
            QCOMPARE(lines[3], locked);
        }
        common.Cancel();
        QCOMPARE(w.Dump(), before);
    }

    void emptyListDoesNothing()
    {
        // Without a working database and without a module.
        DeleteBridges(QList<qint32>());
        TCascadeDb w;
        // Not even a lock is asked for.
        TSecondCopy other(w.Dir.path(), QStringLiteral("Common"));
        // The other copy's edit would refuse a request for the table's lock, so the empty calls
        // below show that they do not ask for one.
        other.Table.Edit();
        const QMap<QString, int> before = w.AllCounts();
        DeleteBridges(QList<qint32>());
        DeleteBridges(&w.Db, {});
        QCOMPARE(w.AllCounts(), before);
        QVERIFY(!w.AnyTableLocked());
        other.Table.Cancel();
    }
};

QTEST_MAIN(TestBridgeCascade)
#include "test_bridge_cascade.moc"
