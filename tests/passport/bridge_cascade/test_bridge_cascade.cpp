// Deleting bridges with every row that hangs on them, on a working database
// built from the schema: all or nothing, and refused while another copy edits.

#include "passport/bridge/bridge_cascade.h"
#include "passport/main/app_exceptions.h"
#include "passport/main/module_database.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "tools/common/new_database.h"

#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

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
    QTemporaryDir Dir;
    TModuleDatabase Module;
    TDatabase &Db;

    TCascadeDb()
        : Db(*Module.DbVelmarod())
    {
        CreateDatabaseFile(Db.FilePathIn(Dir.path()), ReadSqlFolder(QStringLiteral(VELMAROD_SCHEMA_DIR "/working")),
                           TExistingTarget::Refuse);
        Module.OpenDataFolder(Dir.path());
        Db.ExecScript(QStringLiteral("INSERT INTO Way (Way_No, Way_Name) VALUES (1, 'Обход');"
                                     "INSERT INTO BrdList (Lst_No, Lst_Name) VALUES (1, 'Список');"
                                     "INSERT INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo, DE_Value) "
                                     "VALUES (-1, 0, 0, 1, 2.5);"));
        TTransaction transaction(&Db);
        for (qint32 bridge = 1; bridge <= 3; ++bridge)
            AddBridge(bridge);
        transaction.Commit();
    }

    void AddBridge(qint32 b)
    {
        const QVariantList one{b, b * 10 + 1};
        const QVariantList two{b, b * 10 + 2};
        Db.ExecSQL(QStringLiteral("INSERT INTO Bridge (Brd_No, Brd_WayNo, Brd_Title) VALUES (?, 1, 'Мост')"), {b});
        Db.ExecSQL(QStringLiteral("INSERT INTO Common (Cm_Bridge, Cm_Name) VALUES (?, 'Мост через Тихую')"), {b});
        Db.ExecSQL(QStringLiteral("INSERT INTO State (St_Bridge, St_Estimation) VALUES (?, '3')"), {b});
        for (const QVariantList &row : {one, two}) {
            Db.ExecSQL(QStringLiteral("INSERT INTO Building (Bld_Bridge, Bld_No) VALUES (?, ?)"), row);
            Db.ExecSQL(QStringLiteral("INSERT INTO BuildAdd (Add_BldNo) VALUES (?)"), {row[1]});
            Db.ExecSQL(QStringLiteral("INSERT INTO DefParam (DefPar_No, DefPar_Defect) VALUES (?, ?)"),
                       {b * 100 + row[1].toInt() % 10, b * 10 + 1});
            Db.ExecSQL(QStringLiteral("INSERT INTO DmgData (DD_Bridge, DD_BldSup, DD_Element) VALUES (?, ?, 3)"),
                       {b, row[1].toInt() % 10});
            Db.ExecSQL(QStringLiteral("INSERT INTO BrdLItem (Bridge, List) VALUES (?, ?)"),
                       {b, row[1].toInt() % 10 - 1});
        }
        Db.ExecSQL(QStringLiteral("INSERT INTO Support (Sup_Bridge, Sup_No) VALUES (?, ?)"), one);
        Db.ExecSQL(QStringLiteral("INSERT INTO Document (Doc_Bridge, Doc_No) VALUES (?, ?)"), one);
        Db.ExecSQL(QStringLiteral("INSERT INTO Defect (Def_BrdNo, Def_No) VALUES (?, ?)"), one);
        Db.ExecSQL(QStringLiteral("INSERT INTO BrdObj (Obj_Bridge, Obj_No, Obj_TypeID) VALUES (?, ?, 'O')"), one);
        Db.ExecSQL(QStringLiteral("INSERT INTO BrdOle (Ole_No, Ole_Data) VALUES (?, x'D0CF11E0')"), {b * 10 + 1});
        Db.ExecSQL(QStringLiteral("INSERT INTO Protocol (Prt_PldNo, Prt_Bridge) VALUES (1, ?)"), {b});
        Db.ExecSQL(QStringLiteral("INSERT INTO RPlanPrt (RPP_RPNo, RPP_Bridge) VALUES (1, ?)"), {b});
        Db.ExecSQL(QStringLiteral("INSERT INTO DmgParam (DP_Bridge, DP_BldSup, DP_Element) VALUES (?, 1, 3)"), {b});
        Db.ExecSQL(
            QStringLiteral("INSERT INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo) VALUES (?, 1, 3, 1)"),
            {b});
        Db.ExecSQL(QStringLiteral("INSERT INTO DmgLock (Bridge) VALUES (?)"), {b});
    }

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
        QMap<QString, int> counts;
        for (const QString &table : Db.TableNames())
            counts[table] =
                Db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QuoteIdentifier(table))).toInt();
        return counts;
    }

    bool AnyTableLocked() const
    {
        for (const QString &table : BridgeCascadeTables())
            if (Db.TableLocked(table))
                return true;
        return false;
    }
};

// Another copy of the program on the same folder: its own connection and its own locks.
struct TSecondCopy
{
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

QMap<QString, int> NoRows()
{
    QMap<QString, int> counts;
    for (const auto &[table, sql] : BridgeTables)
        counts[QLatin1String(table)] = 0;
    return counts;
}

} // namespace

class TestBridgeCascade : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void deletesEveryRowOfTheBridges_data()
    {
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
        QVERIFY(!keptBefore.values().contains(0));
        // The program's own open table of the general data, in browse.
        TTable common;
        common.SetDatabaseName(w.Db.AliasName());
        common.SetTableName(QStringLiteral("Common"));
        common.Open();
        QCOMPARE(common.RecordCount(), 3);

        DeleteBridges(ids);

        for (qint32 id : ids)
            if (id != 999)
                QCOMPARE(w.BridgeCounts(id), NoRows());
        QCOMPARE(w.BridgeCounts(kept), keptBefore);
        QCOMPARE(w.Db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM DmgExtra WHERE DE_Bridge = -1")).toInt(), 1);
        QCOMPARE(w.Db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM BrdList")).toInt(), 2);
        QCOMPARE(common.RecordCount(), 1);
        QCOMPARE(common.FieldByName(QStringLiteral("Cm_Bridge"))->AsInteger(), kept);
        QVERIFY(!w.AnyTableLocked());
        QVERIFY(!w.Db.InTransaction());
    }

    void failureHalfwayDeletesNothing_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("wear data, halfway") << QStringLiteral("DmgData");
        QTest::newRow("general data, first") << QStringLiteral("Common");
        QTest::newRow("title, last") << QStringLiteral("Bridge");
    }

    void failureHalfwayDeletesNothing()
    {
        QFETCH(QString, table);
        TCascadeDb w;
        w.Db.ExecSQL(QStringLiteral("CREATE TRIGGER Refuse BEFORE DELETE ON %1 BEGIN SELECT RAISE(ABORT, 'отказ'); END")
                         .arg(table));
        const QMap<QString, int> before = w.AllCounts();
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
        other.Table.Edit();
        const QMap<QString, int> before = w.AllCounts();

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

        other.Table.FieldByName(field)->SetAsString(QStringLiteral("7"));
        other.Table.Post();
        DeleteBridges({1, 2});
        QCOMPARE(w.BridgeCounts(1), NoRows());
        QCOMPARE(w.BridgeCounts(2), NoRows());
        QCOMPARE(w.BridgeCounts(3).value(QStringLiteral("Common")), 1);
    }

    void emptyListDoesNothing()
    {
        // Without a working database and without a module.
        DeleteBridges(QList<qint32>());
        TCascadeDb w;
        // Not even a lock is asked for.
        TSecondCopy other(w.Dir.path(), QStringLiteral("Common"));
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
