// Deleting 1 000 bridges of a 10 000-bridge working database with every row
// that hangs on them, against the same DELETE statements run in one transaction
// through the SQLite C API. Each pass starts from a copy of the same template
// file, made untimed.

#include "framework/routines/utils.h"
#include "passport/bridge/bridge_cascade.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "median_reporter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Bridges = 10000;
constexpr int Deleted = 1000;

std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<TDatabase> g_db;
QString g_template;
QList<qint32> g_ids;

QString WorkFolder()
{
    return g_dir->filePath(QStringLiteral("work"));
}

// Rows of the kinds a demonstration bridge has, a few more of each.
void FillBridges(TDatabase &db)
{
    db.StartTransaction();
    for (int b = 1; b <= Bridges; ++b) {
        db.ExecSQL(QStringLiteral("INSERT INTO Bridge (Brd_No, Brd_WayNo, Brd_Title) VALUES (?, ?, ?)"),
                   {b, b % 50 + 1, QStringLiteral("Мост %1").arg(b)});
        db.ExecSQL(QStringLiteral("INSERT INTO Common (Cm_Bridge, Cm_Kilometer, Cm_Name, Cm_Obstacle, Cm_Region)"
                                  " VALUES (?, ?, ?, 'р. Река', 0)"),
                   {b, b * 0.137, QStringLiteral("Мост через реку номер %1").arg(b)});
        db.ExecSQL(QStringLiteral("INSERT INTO State (St_Bridge, St_Estimation, St_Note) VALUES (?, '3', ?)"),
                   {b, QStringLiteral("Состояние удовлетворительное")});
        db.ExecSQL(
            QStringLiteral("INSERT INTO Building (Bld_Bridge, Bld_NumsBuildings, Bld_Lmax) VALUES (?, '1-3', 18)"),
            {b});
        if (b % 4 == 0)
            db.ExecSQL(QStringLiteral("INSERT INTO BuildAdd (Add_BldNo, Add_BuildingType) VALUES (?, 'Б')"),
                       {db.LastInsertRowId()});
        for (int i = 0; i < 2; ++i)
            db.ExecSQL(QStringLiteral("INSERT INTO Support (Sup_Bridge, Sup_NumsSupports) VALUES (?, ?)"),
                       {b, QString::number(i + 1)});
        for (int i = 0; i < 3; ++i)
            db.ExecSQL(QStringLiteral("INSERT INTO Document (Doc_Bridge, Doc_Title, Doc_KeepPlace) VALUES (?, ?, ?)"),
                       {b, QStringLiteral("Технический паспорт %1").arg(i), QStringLiteral("Архив")});
        for (int i = 0; i < 4; ++i) {
            db.ExecSQL(QStringLiteral("INSERT INTO Defect (Def_BrdNo, Def_Description, Def_CategSafety)"
                                      " VALUES (?, ?, '2')"),
                       {b, QStringLiteral("Трещины в плите %1").arg(i)});
            if (i == 0)
                db.ExecSQL(QStringLiteral("INSERT INTO DefParam (DefPar_Defect, DefPar_Param, DefPar_Value)"
                                          " VALUES (?, 'L', '12')"),
                           {db.LastInsertRowId()});
        }
        db.ExecSQL(QStringLiteral("INSERT INTO BrdObj (Obj_Bridge, Obj_Name, Obj_TypeID) VALUES (?, 'Фото', ?)"),
                   {b, b % 3 == 0 ? QStringLiteral("O") : QStringLiteral("G")});
        if (b % 3 == 0)
            db.ExecSQL(QStringLiteral("INSERT INTO BrdOle (Ole_No, Ole_Data) VALUES (?, ?)"),
                       {db.LastInsertRowId(), QByteArray(512, 'x')});
        db.ExecSQL(QStringLiteral("INSERT INTO BrdLItem (List, Bridge) VALUES (0, ?)"), {b});
        for (int i = 1; i <= 2; ++i)
            db.ExecSQL(QStringLiteral("INSERT INTO DmgData (DD_Bridge, DD_BldSup, DD_Element, DD_InputDamage)"
                                      " VALUES (?, ?, 3, 12.5)"),
                       {b, i});
        db.ExecSQL(QStringLiteral("INSERT INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo, DE_Value)"
                                  " VALUES (?, 1, 3, 1, 4)"),
                   {b});
    }
    db.Commit();
}

void MakeTemplate()
{
    g_dir = std::make_unique<QTemporaryDir>();
    const QString folder = g_dir->filePath(QStringLiteral("template"));
    QDir().mkpath(folder);
    QDir().mkpath(WorkFolder());
    g_db = std::make_unique<TDatabase>(MainDatabaseName(), QStringLiteral("velmarod.sqlite"));
    g_db->Open(folder, true);
    const QDir schema(QStringLiteral(VELMAROD_SCHEMA_DIR));
    for (const QString &name : schema.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QFile file(schema.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("no schema");
        g_db->ExecScript(QString::fromUtf8(file.readAll()));
    }
    FillBridges(*g_db);
    g_template = g_db->FilePath();
    g_db->Close();
    // Every tenth bridge, as marked rows spread over a road list would be.
    for (int b = Bridges / Deleted; b <= Bridges; b += Bridges / Deleted)
        g_ids << b;
}

// A fresh copy of the template, opened on a new connection.
void FreshCopy()
{
    g_db->Close();
    const QString path = g_db->FilePathIn(WorkFolder());
    QFile::remove(path);
    if (!QFile::copy(g_template, path))
        qFatal("cannot copy the template");
    g_db->Open(WorkFolder());
}

void CheckDeleted()
{
    const int left = g_db->SelectValue(QStringLiteral("SELECT COUNT(*) FROM Bridge")).toInt();
    const int defects = g_db->SelectValue(QStringLiteral("SELECT COUNT(*) FROM Defect")).toInt();
    if (left != Bridges - Deleted || defects != (Bridges - Deleted) * 4)
        qFatal("the cascade left %d bridges and %d defects", left, defects);
}

// The tables the program keeps open while a road's bridges are shown: the passport tables ranged on
// one bridge, and the list members whole. The cascade reads them again.
std::vector<std::unique_ptr<TTable>> OpenProgramTables(qint32 passportBridge)
{
    const std::pair<const char *, const char *> passport[] = {
        {"Bridge", "Brd_No"},
        {"Common", "Cm_Bridge"},
        {"Building", "Bld_Bridge;Bld_No"},
        {"Support", "Sup_Bridge;Sup_No"},
        {"Document", "Doc_Bridge;Doc_No"},
        {"Defect", "Def_BrdNo;Def_No"},
        {"State", "St_Bridge"},
        {"BrdObj", "Obj_Bridge;Obj_No"},
        {"BrdLItem", "List;Bridge"},
    };
    std::vector<std::unique_ptr<TTable>> tables;
    for (const auto &[name, index] : passport) {
        auto table = std::make_unique<TTable>();
        table->SetDatabaseName(g_db->AliasName());
        table->SetTableName(QLatin1String(name));
        table->SetIndexFieldNames(QLatin1String(index));
        if (qstrcmp(name, "BrdLItem") != 0)
            table->SetRange({passportBridge}, {passportBridge});
        table->Open();
        tables.push_back(std::move(table));
    }
    return tables;
}

void BM_DeleteBridges(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        FreshCopy();
        const auto tables = OpenProgramTables(g_ids.first());
        state.ResumeTiming();
        DeleteBridges(g_db.get(), g_ids);
        state.PauseTiming();
        if (!tables[1]->IsEmpty() || tables.back()->RecordCount() != Bridges - Deleted)
            qFatal("the open tables were not read again");
        state.ResumeTiming();
    }
    CheckDeleted();
}

void BM_CApiDeletes(benchmark::State &state)
{
    QStringList numbers;
    for (qint32 id : std::as_const(g_ids))
        numbers << QString::number(id);
    const QString list = numbers.join(u',');
    const char *statements[] = {
        "DELETE FROM Common WHERE Cm_Bridge IN (%1)",
        "DELETE FROM BuildAdd WHERE Add_BldNo IN (SELECT Add_BldNo FROM BuildAdd, Building"
        " WHERE Add_BldNo = Bld_No AND Bld_Bridge IN (%1))",
        "DELETE FROM Building WHERE Bld_Bridge IN (%1)",
        "DELETE FROM Support WHERE Sup_Bridge IN (%1)",
        "DELETE FROM Document WHERE Doc_Bridge IN (%1)",
        "DELETE FROM DefParam WHERE DefPar_No IN (SELECT DefPar_No FROM Defect, DefParam"
        " WHERE Def_No = DefPar_Defect AND Def_BrdNo IN (%1))",
        "DELETE FROM Defect WHERE Def_BrdNo IN (%1)",
        "DELETE FROM State WHERE St_Bridge IN (%1)",
        "DELETE FROM BrdOle WHERE Ole_No IN (SELECT Ole_No FROM BrdObj, BrdOle"
        " WHERE Ole_No = Obj_No AND Obj_Bridge IN (%1))",
        "DELETE FROM BrdObj WHERE Obj_Bridge IN (%1)",
        "DELETE FROM BrdLItem WHERE Bridge IN (%1)",
        "DELETE FROM Protocol WHERE Prt_Bridge IN (%1)",
        "DELETE FROM RPlanPrt WHERE RPP_Bridge IN (%1)",
        "DELETE FROM DmgData WHERE DD_Bridge IN (%1)",
        "DELETE FROM DmgParam WHERE DP_Bridge IN (%1)",
        "DELETE FROM DmgExtra WHERE DE_Bridge IN (%1)",
        "DELETE FROM DmgLock WHERE Bridge IN (%1)",
        "DELETE FROM Bridge WHERE Brd_No IN (%1)",
    };
    QList<QByteArray> sql;
    for (const char *statement : statements)
        sql << QLatin1String(statement).arg(list).toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        FreshCopy();
        state.ResumeTiming();
        sqlite3 *db = g_db->Handle();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (const QByteArray &statement : std::as_const(sql))
            if (sqlite3_exec(db, statement.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                qFatal("%s", sqlite3_errmsg(db));
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    CheckDeleted();
}

BENCHMARK(BM_DeleteBridges)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CApiDeletes)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    MakeTemplate();

    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("ratio cascade %.2f\n", reporter.Ratio("BM_DeleteBridges", "BM_CApiDeletes"));
    g_db.reset();
    g_dir.reset();
    return 0;
}
