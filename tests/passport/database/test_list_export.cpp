// Exporting a bridge list from a copy of the demonstration database into databases made by tolvarn: what the
// target holds afterwards, and that a refusal or a failure leaves its file byte for byte as it was.

#include "framework/controls/my_tree_view.h"
#include "full_disk.h"
#include "other_copy.h"
#include "passport/database/form_create_database.h"
#include "passport/database/form_list_export.h"
#include "passport/database/list_export.h"
#include "passport/main/working_schema.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/schema_version.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "test_support.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <iostream>
#include <memory>

#include <sqlite3.h>

namespace {

// Passed to the exports from the demonstration copy as the source's number.
// bridgeKeepsItsFirstStampAcrossDatabases gives DemoNumber + 1 for the second database, so a
// bridge stamped anew on its way would show up with a different CreatorBase.
constexpr quint32 DemoNumber = 0x0A0B0C0D;
// Compared as a whole string in three tests, so the export's wording has to stay equal to this
// one, with nothing added before or after it.
const QString InUse = QStringLiteral("Целевая база данных не должна использоваться");

// Gives an empty array when the file cannot be opened. A SHA-256 digest has 32 bytes, so a target
// that was readable before the export and is gone afterwards fails the comparison.
QByteArray FileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// A row's values as text, the columns of `skipped` left out.
QStringList RowText(const QStringList &columns, const QVariantList &row, const QStringList &skipped)
{
    // Names and values are matched by index, so row needs a value for each entry of columns. The
    // name goes in front of the value and a null is spelled out: a null name reads Cm_Name=NULL
    // while an empty one reads Cm_Name=, so the two do not compare equal.
    QStringList values;
    for (int i = 0; i < columns.size(); ++i)
        if (!skipped.contains(columns.at(i), Qt::CaseInsensitive))
            values << columns.at(i) + u'=' + (row.at(i).isNull() ? QStringLiteral("NULL") : row.at(i).toString());
    return values;
}

// The rows of a bridge, table by table, as the comparison reads them: keys, links and the scratch number
// aside, a road, region or organisation by its name.
struct TBridgeTableView
{
    // Starts each line of the record, is the key in the row counts and is the text shown when a
    // table turns out to have no rows.
    const char *Table;
    // BridgeRecord binds one value, so a statement has to contain exactly one placeholder.
    const char *Sql;     // ? is the bridge
    // Split at single blanks and compared with whole column names, ignoring case. A key column
    // added to a table has to be listed here, because the copy is free to number its rows
    // differently.
    const char *Skipped; // the columns left out, blank-separated
};

// Road, region and organisation numbers may differ between the two databases, so the joins bring
// in the names in their place. Region and organisation use LEFT JOIN, which keeps the Common row
// with a null name when the link leads nowhere.
const QList<TBridgeTableView> &BridgeViews()
{
    // The records are compared line by line and their keys are left out, so each ORDER BY has to
    // give the same order on both sides. Sorting by Sup_No, for example, matches only if the
    // export numbers the copied supports in the order of the source. DoubleMasterNo is skipped
    // here and checked on its own in the first test.
    static const QList<TBridgeTableView> views{
        {"Bridge",
         "SELECT X.*, W.Way_Name AS RoadName FROM Bridge X JOIN Way W ON W.Way_No = X.Brd_WayNo WHERE X.Brd_No = ?",
         "Brd_No Brd_WayNo"},
        {"Common",
         "SELECT X.*, R.Reg_Name AS RegionName, O.Own_Name AS OwnerName FROM Common X "
         "LEFT JOIN Region R ON R.Reg_No = X.Cm_Region LEFT JOIN Owner O ON O.Own_No = X.Cm_Owner WHERE X.Cm_Bridge = "
         "?",
         "Cm_Bridge Cm_Region Cm_Owner"},
        {"State", "SELECT * FROM State WHERE St_Bridge = ?", "St_Bridge"},
        {"Building", "SELECT * FROM Building WHERE Bld_Bridge = ? ORDER BY Bld_No", "Bld_No Bld_Bridge DoubleMasterNo"},
        {"BuildAdd",
         "SELECT A.* FROM BuildAdd A JOIN Building B ON B.Bld_No = A.Add_BldNo WHERE B.Bld_Bridge = ? ORDER BY "
         "B.Bld_No",
         "Add_BldNo"},
        {"Support", "SELECT * FROM Support WHERE Sup_Bridge = ? ORDER BY Sup_No", "Sup_No Sup_Bridge"},
        {"Document", "SELECT * FROM Document WHERE Doc_Bridge = ? ORDER BY Doc_No", "Doc_No Doc_Bridge"},
        {"Defect", "SELECT * FROM Defect WHERE Def_BrdNo = ? ORDER BY Def_No", "Def_No Def_BrdNo DoubleMasterNo"},
        {"DefParam",
         "SELECT P.* FROM DefParam P JOIN Defect D ON D.Def_No = P.DefPar_Defect WHERE D.Def_BrdNo = ? "
         "ORDER BY D.Def_No, P.DefPar_No",
         "DefPar_No DefPar_Defect"},
        {"BrdObj", "SELECT * FROM BrdObj WHERE Obj_Bridge = ? ORDER BY Obj_No", "Obj_No Obj_Bridge DoubleMasterNo"},
        {"BrdOle",
         "SELECT O.* FROM BrdOle O JOIN BrdObj B ON B.Obj_No = O.Ole_No WHERE B.Obj_Bridge = ? ORDER BY B.Obj_No",
         "Ole_No"},
        {"DmgData", "SELECT * FROM DmgData WHERE DD_Bridge = ? ORDER BY DD_BldSup, DD_Element", "DD_Bridge"},
        {"DmgParam", "SELECT * FROM DmgParam WHERE DP_Bridge = ? ORDER BY rowid", "DP_Bridge"},
        {"DmgExtra", "SELECT * FROM DmgExtra WHERE DE_Bridge = ? ORDER BY DE_BldSup, DE_Element, DE_ValueNo",
         "DE_Bridge"},
    };
    return views;
}

// The column names of a statement's result.
QStringList ResultColumns(TDatabase &db, const QString &sql)
{
    // Starting from null lets the finalize below run after a failed prepare too, since
    // sqlite3_finalize does nothing with a null pointer.
    sqlite3_stmt *statement = nullptr;
    QStringList names;
    // The statement is prepared but not stepped, so the placeholder can stay unbound: SQLite knows
    // the result columns once the statement is compiled, with each * already expanded. A statement
    // that does not compile gives an empty list.
    if (sqlite3_prepare_v2(db.Handle(), sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK)
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
            names << QString::fromUtf8(sqlite3_column_name(statement, i));
    sqlite3_finalize(statement);
    return names;
}

// Turns a bridge into text lines, one for each row, in the order of BridgeViews, so that two
// databases can be compared with one QCOMPARE. The counts are added to, not replaced, which lets a
// caller pass one map for many bridges.
QStringList BridgeRecord(TDatabase &db, qint32 bridge, QMap<QString, int> *counts = nullptr)
{
    QStringList lines;
    for (const TBridgeTableView &view : BridgeViews()) {
        const QString sql = QLatin1String(view.Sql);
        // SelectRows gives the values by position without names, so the names come from a separate
        // prepare of the same statement.
        const QStringList columns = ResultColumns(db, sql);
        const QList<QVariantList> rows = db.SelectRows(sql, {bridge});
        // A table without rows still gets its entry, with 0 added.
        if (counts)
            (*counts)[QLatin1String(view.Table)] += int(rows.size());
        for (const QVariantList &row : rows)
            lines << QLatin1String(view.Table) + u':'
                         + RowText(columns, row, QString::fromLatin1(view.Skipped).split(u' ')).join(u'|');
    }
    return lines;
}

// The source every export test starts from: folder A inside a temporary directory, with targets
// made next to it. Each test builds its own, so stamps and changed rows do not carry over to the
// next one.
struct TExportFixture
{
    // Declared before Source so that it is destroyed after it: the connection is closed before the
    // directory is removed.
    QTemporaryDir Dir;
    std::unique_ptr<TDatabase> Source;

    TExportFixture()
    {
        const QString folder = Path(QStringLiteral("A"));
        QDir().mkpath(folder);
        // A copy is used because the export writes stamps into its source and several tests change
        // rows there. The demonstration folder itself stays as it is.
        QFile::copy(QStringLiteral(VELMAROD_DEMO_DIR "/velmarod.sqlite"), folder + QStringLiteral("/velmarod.sqlite"));
        Source = std::make_unique<TDatabase>(QStringLiteral("ExportSource"), QStringLiteral("velmarod.sqlite"));
        Source->Open(folder);
    }

    // Folders named this way sit side by side, so checksBeforeTheTarget can reach the open
    // database simply as A.
    QString Path(const QString &name) const { return QDir(Dir.path()).filePath(name); }

    // A new empty working database made by the tool.
    QString MakeTarget(const QString &name) const
    {
        const QString folder = Path(name);
        const TCreateDatabaseOutcome outcome = CreateWorkingDatabaseFolder(folder, QStringLiteral(VELMAROD_TOLVARN),
                                                                           QStringLiteral("velmarod.sqlite"), 30000);
        // Any outcome other than Created becomes an empty string, which the tests can check before
        // they export.
        return outcome.Result == TCreateDatabaseResult::Created ? folder : QString();
    }

    // The database file inside a folder, in the form FileHash takes.
    static QString File(const QString &folder) { return folder + QStringLiteral("/velmarod.sqlite"); }
};

// A connection to a folder's database for looking at it.
std::unique_ptr<TDatabase> OpenDb(const QString &alias, const QString &folder)
{
    // The connection lives as long as the returned pointer. In a call such as
    // OpenDb(...)->ExecSQL(...) it is gone at the end of the statement, before the file is hashed
    // or the export starts.
    auto db = std::make_unique<TDatabase>(alias, QStringLiteral("velmarod.sqlite"));
    db->Open(folder);
    return db;
}

// Turns an expected exception into its message. An empty result means that nothing was thrown, so
// a comparison with the expected text also fails when the export goes through. Exceptions not
// derived from std::exception are not caught.
QString FailureText(const std::function<void()> &run)
{
    try {
        run();
    } catch (const std::exception &e) {
        return ExceptionMessage(e);
    }
    return {};
}

// The stamp of every bridge of a list of the database.
QSet<QString> ListStamps(TDatabase &db, qint32 list)
{
    // A stamp is written as base, slash, key, for example 77/5. Being a set, it ignores the order
    // of rows, and bridges that share a stamp count once.
    QSet<QString> stamps;
    for (const QVariantList &row :
         db.SelectRows(QStringLiteral("SELECT B.CreatorBase, B.CreatorKey FROM Bridge B "
                                      "JOIN BrdLItem L ON L.Bridge = B.Brd_No WHERE L.List = ?"),
                       {list}))
        stamps << row.at(0).toString() + u'/' + row.at(1).toString();
    return stamps;
}

// Set against ListStamps of the source, this shows both a bridge that is missing and one that does
// not belong to the list.
QSet<QString> AllStamps(TDatabase &db)
{
    QSet<QString> stamps;
    for (const QVariantList &row : db.SelectRows(QStringLiteral("SELECT CreatorBase, CreatorKey FROM Bridge")))
        stamps << row.at(0).toString() + u'/' + row.at(1).toString();
    return stamps;
}

// The copy has a key of its own in the target, so the stamp is what links it to its source bridge.
// The export is what stamps the source, so call this after it.
qint32 TargetBridge(TDatabase &target, TDatabase &source, qint32 sourceBridge)
{
    const QVariantList stamp =
        source.SelectRows(QStringLiteral("SELECT CreatorBase, CreatorKey FROM Bridge WHERE Brd_No = ?"), {sourceBridge})
            .value(0);
    return target
        .SelectValue(QStringLiteral("SELECT Brd_No FROM Bridge WHERE CreatorBase = ? AND CreatorKey = ?"), stamp)
        .toInt();
}

// Another copy of the program on the target: its own connection, editing a row of the table.
struct TOtherCopy
{
    // Declared before Table, so the table is destroyed first and its connection is still there
    // while it closes.
    std::unique_ptr<TDatabase> Db;
    TTable Table;

    TOtherCopy(const QString &folder, const QString &table, const QString &keyField)
        : Db(OpenDb(QStringLiteral("OtherCopy"), folder))
    {
        // The table finds its connection by alias, so Db has to be open by now. It is, because the
        // initializer list runs before this body.
        Table.SetDatabaseName(Db->AliasName());
        Table.SetTableName(table);
        Table.Open();
        Table.First();
        // Leaves the first row in editing and saves nothing. The object then stands for a user
        // with an unfinished edit for as long as it lives.
        Table.Edit();
        Q_UNUSED(keyField);
    }
    // Cancel ends the edit without writing the row, so the target's content is the same after the
    // other copy as before it.
    ~TOtherCopy()
    {
        Table.Cancel();
        Table.Close();
    }
};

} // namespace

class TestListExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Sends the QStandardPaths locations to test folders, so a run does not touch the settings
        // of the user who starts it.
        QStandardPaths::setTestModeEnabled(true);
        ProgramDisk();
    }

    // Exports list 1 into an empty target and compares both sides: the set of bridges, the full
    // record of each, and the roads, regions and organisations that came along. The two inserted
    // parameters differ in name and value, so a lost, repeated or swapped row would show.
    void exportsTheListsBridgesWithEveryRecord()
    {
        TExportFixture f;
        const QString target = f.MakeTarget(QStringLiteral("B"));
        QVERIFY(!target.isEmpty());
        // The demonstration holds no classification parameters; two for a bridge of the list.
        f.Source->ExecSQL(QStringLiteral("INSERT INTO DmgParam (DP_Bridge, DP_BldSup, DP_Element, DP_ParamNo, "
                                         "DP_ParamValue) SELECT MIN(Bridge), 1, 3, ?, ? FROM BrdLItem WHERE List = 1"),
                          {QStringLiteral("П1"), 2});
        f.Source->ExecSQL(QStringLiteral("INSERT INTO DmgParam (DP_Bridge, DP_BldSup, DP_Element, DP_ParamNo, "
                                         "DP_ParamValue) SELECT MIN(Bridge), 1, 3, ?, ? FROM BrdLItem WHERE List = 1"),
                          {QStringLiteral("П2"), 4});
        QStringList stages;
        const int count =
            ExportBridgeList(f.Source.get(), DemoNumber, 1, target, [&](const QString &stage) { stages << stage; });
        // Read from the list itself and not from the target, so the returned count is measured
        // against the source.
        const QList<qint32> bridges = [&] {
            QList<qint32> ids;
            for (const QVariantList &row :
                 f.Source->SelectRows(QStringLiteral("SELECT Bridge FROM BrdLItem WHERE List = 1 ORDER BY Bridge")))
                ids << row.at(0).toInt();
            return ids;
        }();
        QCOMPARE(count, int(bridges.size()));
        // The callback gets the stages in the order they run. Fixing the first and the last one
        // shows that the export reported from start to end.
        QCOMPARE(stages.first(), QStringLiteral("ДОРОГ"));
        QVERIFY(stages.contains(QStringLiteral("OLE-ОБЪЕКТОВ")));
        QCOMPARE(stages.last(), QStringLiteral("Специальных данных"));

        auto b = OpenDb(QStringLiteral("ExportB"), target);
        // Exactly the list's bridges, known by their stamps; the source's stamps are its own number and keys.
        QCOMPARE(AllStamps(*b), ListStamps(*f.Source, 1));
        // Looks at the whole Bridge table of the source, not just the list: after an export no
        // bridge there is left without a stamp.
        QCOMPARE(f.Source->SelectValue(QStringLiteral("SELECT COUNT(*) FROM Bridge WHERE CreatorBase IS NULL")).toInt(),
                 0);
        QMap<QString, int> counts;
        for (qint32 bridge : bridges) {
            const qint32 copy = TargetBridge(*b, *f.Source, bridge);
            // Without this check a bridge missing from the target would reach the next line as an
            // unknown number and show up as a confusing difference between records.
            QVERIFY(copy > 0);
            // The counts are collected from the source side only. The records are equal, so the
            // same numbers hold for the target.
            QCOMPARE(BridgeRecord(*b, copy), BridgeRecord(*f.Source, bridge, &counts));
        }
        // The demonstration's list has rows in every table, so each stage was shown to carry its rows.
        for (const TBridgeTableView &view : BridgeViews())
            QVERIFY2(counts.value(QLatin1String(view.Table)) > 0, view.Table);
        // Roads, regions and organisations once each, only those of the bridges.
        for (const auto &[table, name, sql] :
             {std::tuple{"Way", "Way_Name", "SELECT COUNT(DISTINCT B.Brd_WayNo) FROM Bridge B"},
              std::tuple{"Region", "Reg_Name",
                         "SELECT COUNT(DISTINCT C.Cm_Region) FROM Common C WHERE C.Cm_Region <> 0"},
              std::tuple{"Owner", "Own_Name",
                         "SELECT COUNT(DISTINCT C.Cm_Owner) FROM Common C WHERE C.Cm_Owner <> 0"}}) {
            // The difference is 0 when each name occurs once, ignoring case. With three rows and
            // two different names it would be 3 - 2 = 1.
            QCOMPARE(b->SelectValue(QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT lower(%1)) FROM %2")
                                        .arg(QLatin1String(name), QLatin1String(table)))
                         .toInt(),
                     0);
            // A new database is expected to come with one region and one organisation of its own,
            // but no road. If the copied bridges use three regions, the table must therefore hold
            // four rows.
            const int builtIn = qstrcmp(table, "Way") == 0 ? 0 : 1;
            QCOMPARE(b->SelectValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt(),
                     b->SelectValue(QLatin1String(sql)).toInt() + builtIn);
        }
        // BridgeViews leaves this column out of the comparison, so its value in the target is
        // checked here: it must be null in all three tables.
        for (const char *table : {"Building", "Defect", "BrdObj"})
            QCOMPARE(b->SelectValue(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE DoubleMasterNo IS NOT NULL")
                                        .arg(QLatin1String(table)))
                         .toInt(),
                     0);
    }

    // Runs the same export twice. By the second run the stamps of the list are already in the
    // target, so there is nothing to add and the file must not change by a single byte. The same
    // is then repeated through the dialog.
    void secondRunFindsNoNewBridgesAndWritesNothing()
    {
        TExportFixture f;
        const QString target = f.MakeTarget(QStringLiteral("B"));
        QVERIFY(ExportBridgeList(f.Source.get(), DemoNumber, 1, target) > 0);
        // Taken after the first export, because that one does change the file.
        const QByteArray before = FileHash(TExportFixture::File(target));
        QCOMPARE(ExportBridgeList(f.Source.get(), DemoNumber, 1, target), 0);
        QCOMPARE(FileHash(TExportFixture::File(target)), before);

        // The dialog says so.
        TAnswerer answerer;
        // A modal dialog would wait for a user. The runner stands in for its event loop: it
        // presses OK and hands back the result the dialog set.
        SetModalRunner([](QDialog *dialog) {
            static_cast<TFormListExport *>(dialog)->BtnOK->click();
            return dialog->result();
        });
        // A failing QCOMPARE returns from the test at once, so the runner is reset by a guard and
        // not by a last line that might not be reached.
        const auto restore = qScopeGuard([] { SetModalRunner({}); });
        // Execute is not given a source connection, so the program's own alias is opened on the
        // fixture's folder. This is a second connection to the file that f.Source has open.
        TDatabase main(QStringLiteral("Velmarod"), QStringLiteral("velmarod.sqlite"));
        main.Open(f.Source->Folder());
        QCOMPARE(TFormListExport::Execute(nullptr, QStringLiteral("Мосты под наблюдением"), DemoNumber, 1, target), 0);
        // The whole list is compared, which also shows that no other message came before or after
        // this one.
        QCOMPARE(answerer.Asked, QStringList{QStringLiteral("Нет новых мостов в текущем списке.|Экспорт мостов|30")});
        QCOMPARE(FileHash(TExportFixture::File(target)), before);
    }

    // A target on a full disk: the dialog says so in Russian and closes, and the target is as it was.
    void fullTargetDisk()
    {
        TExportFixture f;
        const QString target = f.MakeTarget(QStringLiteral("B"));
        const QByteArray before = FileHash(TExportFixture::File(target));
        TAnswerer answerer;
        SetModalRunner([](QDialog *dialog) {
            static_cast<TFormListExport *>(dialog)->BtnOK->click();
            return dialog->result();
        });
        // Both settings outlast the test, so both are undone even when a check returns early.
        // Otherwise later tests would run on a disk that still refuses writes.
        const auto restore = qScopeGuard([] {
            SetModalRunner({});
            ProgramDisk().SetFull(false);
        });
        TDatabase main(QStringLiteral("Velmarod"), QStringLiteral("velmarod.sqlite"));
        main.Open(f.Source->Folder());
        // The failure is tied to the target's path, given as absolute and in the encoding of file
        // names. The source lies in the same temporary directory and should go on working.
        ProgramDisk().SetFailure(SQLITE_FULL, QFile::encodeName(QFileInfo(target).absoluteFilePath()));
        QCOMPARE(TFormListExport::Execute(nullptr, QStringLiteral("Мосты под наблюдением"), DemoNumber, 1, target), 0);
        // The disk is put right before the file is read again, so the checks below look at what
        // the export left behind.
        ProgramDisk().SetFull(false);
        QCOMPARE(answerer.Asked.size(), 1);
        // Only the beginning is compared, which leaves room for details after the general text.
        QVERIFY2(answerer.Asked[0].startsWith(DbErrorText(TDbErrorKind::DiskFull)), qPrintable(answerer.Asked[0]));
        QCOMPARE(FileHash(TExportFixture::File(target)), before);
        // The export opens the target under an alias of its own. The alias must be gone after a
        // failure as well, or the connection would keep the file open.
        QVERIFY(!DatabaseByAlias(ListExportTargetAlias()));
    }

    // The target already has the road, spelled in capitals and numbered 7. The export has to link
    // the bridge to that row and not add a second one that differs only in case.
    void roadDifferingInCyrillicCaseIsMapped()
    {
        TExportFixture f;
        const QString target = f.MakeTarget(QStringLiteral("B"));
        const qint32 bridge =
            f.Source->SelectValue(QStringLiteral("SELECT MIN(Bridge) FROM BrdLItem WHERE List = 1")).toInt();
        const QString road =
            f.Source
                ->SelectValue(QStringLiteral("SELECT W.Way_Name FROM Way W JOIN Bridge B ON B.Brd_WayNo = W.Way_No "
                                             "WHERE B.Brd_No = ?"),
                              {bridge})
                .toString();
        // A precondition of the test: if the name had no small letters, the capital spelling would
        // be the same text and the match would prove nothing about case.
        QVERIFY(road != road.toUpper());
        {
            // The block closes this connection before the export runs and frees the alias for the
            // one opened afterwards.
            auto b = OpenDb(QStringLiteral("ExportB"), target);
            b->ExecSQL(QStringLiteral("INSERT INTO Way (Way_No, Way_Name, Way_Code) VALUES (7, ?, 'своя')"),
                       {road.toUpper()});
        }
        ExportBridgeList(f.Source.get(), DemoNumber, 1, target);
        auto b = OpenDb(QStringLiteral("ExportB"), target);
        QCOMPARE(b->SelectValue(QStringLiteral("SELECT Brd_WayNo FROM Bridge WHERE Brd_No = ?"),
                                {TargetBridge(*b, *f.Source, bridge)})
                     .toInt(),
                 7);
        // SQLite's built-in lower folds ASCII letters only. To count the capital spelling here,
        // the connection needs a lower that folds Cyrillic too.
        QCOMPARE(
            b->SelectValue(QStringLiteral("SELECT COUNT(*) FROM Way WHERE lower(Way_Name) = lower(?)"), {road}).toInt(),
            1);
        // The road found keeps its own fields: the code entered in the target is not replaced by
        // the source's.
        QCOMPARE(b->SelectValue(QStringLiteral("SELECT Way_Code FROM Way WHERE Way_No = 7")).toString(),
                 QStringLiteral("своя"));
    }

    // Two ways for a bridge to have no region or organisation: the value -1, and numbers such as
    // 9999 that match no row in the source.
    void commonWithoutRegionOrOwnerArrives_data()
    {
        QTest::addColumn<int>("region");
        QTest::addColumn<int>("owner");
        QTest::newRow("no region, no organisation") << -1 << -1;
        QTest::newRow("a region and organisation that are gone") << 9999 << 8888;
    }

    void commonWithoutRegionOrOwnerArrives()
    {
        QFETCH(int, region);
        QFETCH(int, owner);
        TExportFixture f;
        const QString target = f.MakeTarget(QStringLiteral("B"));
        const qint32 bridge =
            f.Source->SelectValue(QStringLiteral("SELECT MIN(Bridge) FROM BrdLItem WHERE List = 1")).toInt();
        f.Source->ExecSQL(QStringLiteral("UPDATE Common SET Cm_Region = ?, Cm_Owner = ? WHERE Cm_Bridge = ?"),
                          {region, owner, bridge});
        // Both cases must end as -1 in the target. Copying 9999 unchanged would risk linking the
        // bridge to an unrelated region that has this number there.
        ExportBridgeList(f.Source.get(), DemoNumber, 1, target);
        auto b = OpenDb(QStringLiteral("ExportB"), target);
        const QVariantList row =
            b->SelectRows(QStringLiteral("SELECT Cm_Region, Cm_Owner, Cm_Name FROM Common WHERE Cm_Bridge = ?"),
                          {TargetBridge(*b, *f.Source, bridge)})
                .value(0);
        // If the general data had not arrived, value(0) would give an empty list and at(0) below
        // would stop the program.
        QCOMPARE(row.size(), 3);
        QCOMPARE(row.at(0).toInt(), -1);
        QCOMPARE(row.at(1).toInt(), -1);
        // The name shows that the row came over from the source and was not filled in as a blank
        // one.
        QCOMPARE(row.at(2),
                 f.Source->SelectValue(QStringLiteral("SELECT Cm_Name FROM Common WHERE Cm_Bridge = ?"), {bridge}));
        // Every bridge has its general data.
        QCOMPARE(b->SelectValue(
                      QStringLiteral("SELECT COUNT(*) FROM Bridge WHERE Brd_No NOT IN (SELECT Cm_Bridge FROM Common)"))
                     .toInt(),
                 0);
    }

    // Passes the bridges on from the source to B and from B to C. C must end up with the stamps
    // given in the source, so that a later export straight from the source recognises them as
    // already present.
    void bridgeKeepsItsFirstStampAcrossDatabases()
    {
        TExportFixture f;
        const QString b = f.MakeTarget(QStringLiteral("B"));
        const QString c = f.MakeTarget(QStringLiteral("C"));
        QVERIFY(ExportBridgeList(f.Source.get(), DemoNumber, 1, b) > 0);
        {
            auto db = OpenDb(QStringLiteral("ExportB"), b);
            // B needs a list to export from, so list 5 is made by hand and takes in each bridge
            // that arrived.
            db->ExecSQL(
                QStringLiteral("INSERT INTO BrdList (Lst_No, Lst_ObjectType, Lst_Name) VALUES (5, -1, 'Принятые')"));
            db->ExecSQL(QStringLiteral("INSERT INTO BrdLItem (List, Bridge) SELECT 5, Brd_No FROM Bridge"));
            // The number differs from the first export's. A bridge that already has a stamp must
            // keep it, whatever number the database passing it on uses.
            QCOMPARE(ExportBridgeList(db.get(), DemoNumber + 1, 5, c), int(ListStamps(*f.Source, 1).size()));
        }
        auto db = OpenDb(QStringLiteral("ExportC"), c);
        QCOMPARE(AllStamps(*db), ListStamps(*f.Source, 1));
        const QByteArray before = FileHash(TExportFixture::File(c));
        // This direct route finds nothing new because the bridges in C still carry the source's
        // stamps, although they came by way of B.
        QCOMPARE(ExportBridgeList(f.Source.get(), DemoNumber, 1, c), 0);
        QCOMPARE(FileHash(TExportFixture::File(c)), before);
    }

    // The failure is placed in different tables, so different amounts of data have already been
    // written when it strikes.
    void failureLeavesTheTargetAsItWas_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("at the defects") << QStringLiteral("Defect");
        QTest::newRow("at the parameters of the defects") << QStringLiteral("DefParam");
        QTest::newRow("at the last wear values") << QStringLiteral("DmgExtra");
    }

    void failureLeavesTheTargetAsItWas()
    {
        QFETCH(QString, trigger);
        TExportFixture f;
        const QString target = f.MakeTarget(QStringLiteral("B"));
        // RAISE(ABORT) takes back just the statement that failed and leaves an open transaction
        // standing. The rows written before it disappear only if the export itself rolls back.
        OpenDb(QStringLiteral("ExportB"), target)
            ->ExecSQL(
                QStringLiteral("CREATE TRIGGER Refuse BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'отказ'); END")
                    .arg(trigger));
        // Hashed after the trigger is created, since that changes the file as well.
        const QByteArray before = FileHash(TExportFixture::File(target));
        // The trigger's own text has to reach the caller, not be swallowed or replaced during the
        // rollback.
        QVERIFY(FailureText([&] { ExportBridgeList(f.Source.get(), DemoNumber, 1, target); }).contains(u"отказ"_qs));
        QCOMPARE(FileHash(TExportFixture::File(target)), before);
        QVERIFY(!DatabaseByAlias(ListExportTargetAlias()));
    }

    // One table belongs to a bridge, the other is shared between bridges. An unfinished edit in
    // either has to stop the export.
    void targetInUseIsRefusedUntouched_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("a bridge's general data edited") << QStringLiteral("Common");
        QTest::newRow("a road edited") << QStringLiteral("Way");
    }

    void targetInUseIsRefusedUntouched()
    {
        QFETCH(QString, table);
        TExportFixture f;
        const QString target = f.MakeTarget(QStringLiteral("B"));
        // The other copy needs a row to edit, and a new database has no bridges or roads. List 2
        // supplies them, and list 1 has to hold some bridge that list 2 lacks for the last check
        // to find work.
        QVERIFY(ExportBridgeList(f.Source.get(), DemoNumber, 2, target) > 0);
        const QByteArray before = FileHash(TExportFixture::File(target));
        {
            // The edit lasts until the end of this block. The file is hashed after that, once the
            // other copy has cancelled and closed.
            TOtherCopy other(target, table, {});
            QCOMPARE(FailureText([&] { ExportBridgeList(f.Source.get(), DemoNumber, 1, target); }), InUse);
        }
        QCOMPARE(FileHash(TExportFixture::File(target)), before);
        // Once the other copy is done, the export goes.
        QVERIFY(ExportBridgeList(f.Source.get(), DemoNumber, 1, target) > 0);
    }

    // Here the other connection holds an open write transaction instead of a row in editing. The
    // export must give the same answer and not pass on a raw lock error.
    void busyTargetIsRefused()
    {
        TExportFixture f;
        const QString target = f.MakeTarget(QStringLiteral("B"));
        auto other = OpenDb(QStringLiteral("OtherCopy"), target);
        other->StartTransaction();
        // The insert makes sure that the transaction really holds the write lock, which a plain
        // BEGIN in SQLite does not take yet.
        other->ExecSQL(QStringLiteral("INSERT INTO Way (Way_No, Way_Name) VALUES (50, 'Чужая')"));
        QCOMPARE(FailureText([&] { ExportBridgeList(f.Source.get(), DemoNumber, 1, target); }), InUse);
        other->Rollback();
    }

    // A target another running copy keeps busy past the wait is in use, not a folder without a database.
    void targetHeldByAnotherCopyIsInUse()
    {
        TExportFixture f;
        const QString target = f.MakeTarget(QStringLiteral("B"));
        TOtherCopyProcess other;
        // Starts a separate process that runs the task hold in RunOtherCopy. The task name has to
        // match the one checked there.
        QVERIFY(StartOtherCopy(other, QStringLiteral("hold"), f.Path(QStringLiteral("other")), target));
        const QByteArray before = FileHash(TExportFixture::File(target));
        QCOMPARE(FailureText([&] { ExportBridgeList(f.Source.get(), DemoNumber, 1, target); }), InUse);
        other.kill();
        // kill returns before the process has ended. Waiting makes sure that its locks and open
        // files are gone before the hash is taken.
        other.waitForFinished();
        QCOMPARE(FileHash(TExportFixture::File(target)), before);
    }

    // The target is brought to the program's version first: one made before the stamp is stamped and takes the
    // list, a newer one is refused with both versions named and left untouched.
    void targetVersionIsChecked_data()
    {
        // A user_version of 0 is what SQLite reports for a file where it was not set. The newer
        // case is computed from the current version, so it stays one ahead when the schema moves
        // on.
        QTest::addColumn<int>("version");
        QTest::newRow("unstamped") << 0;
        QTest::newRow("newer") << WorkingSchemaVersion() + 1;
    }
    void targetVersionIsChecked()
    {
        QFETCH(int, version);
        TExportFixture f;
        const QString target = f.MakeTarget(QStringLiteral("B"));
        OpenDb(QStringLiteral("Stamp"), target)->ExecSQL(QStringLiteral("PRAGMA user_version = %1").arg(version));
        if (version == 0) {
            QVERIFY(ExportBridgeList(f.Source.get(), DemoNumber, 1, target) > 0);
            // Looks through a fresh connection, so the version is read from the file itself.
            QCOMPARE(SchemaVersion(*OpenDb(QStringLiteral("Look"), target)), WorkingSchemaVersion());
            return;
        }
        const QByteArray before = FileHash(TExportFixture::File(target));
        // FailureText would lose the type of the exception. Here it matters that the refusal is an
        // ESchemaVersion and not just some error with a fitting text.
        try {
            ExportBridgeList(f.Source.get(), DemoNumber, 1, target);
            QFAIL("the list was exported");
        } catch (const ESchemaVersion &e) {
            QVERIFY2(
                e.Message().contains(
                    QStringLiteral("Версия базы данных %1 новее версии %2").arg(version).arg(WorkingSchemaVersion())),
                qPrintable(e.Message()));
        }
        QCOMPARE(FileHash(TExportFixture::File(target)), before);
    }

    // Each row is a folder the export must turn down. The first one is not created at all, the
    // next two are prepared in the test, and A is the fixture's own source.
    void checksBeforeTheTarget_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("text");
        QTest::newRow("missing folder") << QStringLiteral("нет") << QStringLiteral("Выбранная папка отсутствует");
        QTest::newRow("folder without a database")
            << QStringLiteral("пустая") << QStringLiteral("Выбранная папка не содержит базы данных");
        QTest::newRow("a file that is no database")
            << QStringLiteral("чужая") << QStringLiteral("Выбранная папка не содержит базы данных");
        QTest::newRow("the open database itself")
            << QStringLiteral("A")
            << QStringLiteral("Список нельзя экспортировать в открытую базу данных. "
                              "Выберите другую базу данных.");
    }

    void checksBeforeTheTarget()
    {
        QFETCH(QString, folder);
        QFETCH(QString, text);
        TExportFixture f;
        QDir().mkpath(f.Path(QStringLiteral("пустая")));
        QDir().mkpath(f.Path(QStringLiteral("чужая")));
        QFile other(f.Path(QStringLiteral("чужая/velmarod.sqlite")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        // SQLite recognises its files by a header that this text lacks, so the file exists under
        // the right name but cannot be read as a database.
        other.write("not a database at all, just text");
        other.close();
        // This time the source is hashed. The export stamps its bridges, and a refusal that came
        // after the stamping would already have changed the open database.
        const QByteArray source = FileHash(f.Source->FilePath());
        QCOMPARE(FailureText([&] { ExportBridgeList(f.Source.get(), DemoNumber, 1, f.Path(folder)); }), text);
        // Refused before the stamps, so the open database is untouched too.
        QCOMPARE(FileHash(f.Source->FilePath()), source);
    }

    // The target tells bridges apart by their stamps. Two bridges of the list with the same stamp
    // would be taken for one, so the export has to stop and say which two they are.
    void twoBridgesWithOneStampStopTheExport()
    {
        TExportFixture f;
        const QString target = f.MakeTarget(QStringLiteral("B"));
        // The names are read together with the keys because the message is expected to name both
        // bridges.
        const QList<QVariantList> two = f.Source->SelectRows(
            QStringLiteral("SELECT L.Bridge, C.Cm_Name FROM BrdLItem L JOIN Common C ON C.Cm_Bridge = L.Bridge "
                           "WHERE L.List = 1 ORDER BY L.Bridge LIMIT 2"));
        // Gives both bridges the stamp 77/5, which puts the clash inside the list being exported.
        f.Source->ExecSQL(QStringLiteral("UPDATE Bridge SET CreatorBase = 77, CreatorKey = 5 WHERE Brd_No IN (?, ?)"),
                          {two.at(0).at(0), two.at(1).at(0)});
        const QByteArray before = FileHash(TExportFixture::File(target));
        const QString text = FailureText([&] { ExportBridgeList(f.Source.get(), DemoNumber, 1, target); });
        QVERIFY2(text.startsWith(u"Список не экспортирован"_qs), qPrintable(text));
        QVERIFY2(text.contains(two.at(0).at(1).toString()) && text.contains(two.at(1).at(1).toString()),
                 qPrintable(text));
        QCOMPARE(FileHash(TExportFixture::File(target)), before);
    }
};

namespace {

// The other copy: the program over the export's target, holding it for writing as a copy in the middle of its
// own export does, until it is killed.
int RunOtherCopy(const QString &task)
{
    // An unknown task ends the process with a code of its own instead of leaving it running with
    // nothing held.
    if (task != QLatin1String("hold"))
        return 9;
    return RunOtherCopyProgram([](TFormMain *) {
        // BEGIN EXCLUSIVE takes the lock at once, without waiting for a first write. It is not
        // committed, so SQLite has nothing to keep when the process is killed.
        DatabaseByAlias(QStringLiteral("Velmarod"))->ExecSQL(QStringLiteral("BEGIN EXCLUSIVE"));
        return HoldUntilKilled();
    });
}

} // namespace

int main(int argc, char **argv)
{
    // The dialogs need an application object, and it has to exist before the first widget is made,
    // in the child process as well.
    QApplication app(argc, argv);
    // The same executable serves as the other copy. When it was started as one, it does its task
    // and leaves here; without this return the child would go on to run the whole test class
    // itself.
    if (const std::optional<int> copy = RunAsOtherCopy(RunOtherCopy))
        return *copy;
    TestListExport test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_list_export.moc"
