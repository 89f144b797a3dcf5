#include "passport/database/list_export.h"

#include "passport/database/list_export_log.h"
#include "passport/main/bridge_cascade_steps.h"
#include "passport/main/module_database.h"
#include "passport/main/working_schema.h"
#include "passport/navigator/bridge_list_sql.h"
#include "passport/navigator/database_id.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/open_tables.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUrl>

#include <sqlite3.h>

#include <map>

// Every statement here is the program's own text: table and column names come from the tables below and
// from the schemas of both files (quoted), values are bound.

namespace {

const QString SourceSchema = QStringLiteral("VelmarodSource");

TListExportLog &ExportLog()
{
    static TListExportLog log;
    return log;
}

// The tables stamped in the source, with the column that is the row's key there.
constexpr std::pair<const char *, const char *> StampedTables[] = {
    {"Bridge", "Brd_No"},   {"Common", "Cm_Bridge"}, {"Building", "Bld_No"}, {"BuildAdd", "Add_BldNo"},
    {"Support", "Sup_No"},  {"Document", "Doc_No"},  {"Defect", "Def_No"},   {"DefParam", "DefPar_No"},
    {"State", "St_Bridge"}, {"BrdObj", "Obj_No"},    {"BrdOle", "Ole_No"},
};

// A dictionary of the bridges: matched in the target by name, letter case aside.
struct TDictionary
{
    const char *Stage;
    const char *Table;
    const char *Key;
    const char *Name;
    const char *Map;    // the temporary mapping table, (Source<Map>, Target<Map>)
    const char *Column; // the bridges' column in `Holder` that names the dictionary row
    const char *Holder; // the table of that column, with its bridge column
    const char *HolderBridge;
};

constexpr TDictionary Dictionaries[] = {
    {"ДОРОГ", "Way", "Way_No", "Way_Name", "Way", "Brd_WayNo", "Bridge", "Brd_No"},
    {"РАЙОНОВ", "Region", "Reg_No", "Reg_Name", "Region", "Cm_Region", "Common", "Cm_Bridge"},
    {"ЭКСПЛУАТИРУЮЩИХ ОРГАНИЗАЦИЙ", "Owner", "Own_No", "Own_Name", "Owner", "Cm_Owner", "Common", "Cm_Bridge"},
};

// A table of the bridges' rows. `Key`, when given, is numbered by the target; `Master` rows keep their
// source key in DoubleMasterNo for their dependent rows.
struct TBridgeTable
{
    const char *Stage;
    const char *Table;
    const char *BridgeColumn;
    const char *Key;
    bool Master;
};

// A table whose rows hang on a master row: `Parent` is the column holding the master's key.
struct TDependentTable
{
    const char *Stage;
    const char *Table;
    const char *Parent;
    const char *Key;
    const char *Master;
    const char *MasterKey;
};

constexpr TBridgeTable BridgeTables[] = {
    {"ОБЩИХ СВЕДЕНИЙ", "Common", "Cm_Bridge", nullptr, false},
    {"СОСТОЯНИЙ", "State", "St_Bridge", nullptr, false},
    {"ПРОЛЕТНЫХ СТРОЕНИЙ", "Building", "Bld_Bridge", "Bld_No", true},
    {"ОПОР", "Support", "Sup_Bridge", "Sup_No", false},
    {"ДОКУМЕНТОВ", "Document", "Doc_Bridge", "Doc_No", false},
    {"ДЕФЕКТОВ", "Defect", "Def_BrdNo", "Def_No", true},
    {"ОБЪЕКТОВ", "BrdObj", "Obj_Bridge", "Obj_No", true},
    {"Элементов для определения износа", "DmgData", "DD_Bridge", nullptr, false},
    {"Параметров классификационных таблиц", "DmgParam", "DP_Bridge", nullptr, false},
    {"Специальных данных", "DmgExtra", "DE_Bridge", nullptr, false},
};

constexpr TDependentTable DependentTables[] = {
    {"ДАННЫХ ДЛЯ РАСЧЕТА НА ПРОПУСК НАГРУЗКИ", "BuildAdd", "Add_BldNo", nullptr, "Building", "Bld_No"},
    {"ПАРАМЕТРОВ ДЕФЕКТОВ", "DefParam", "DefPar_Defect", "DefPar_No", "Defect", "Def_No"},
    {"OLE-ОБЪЕКТОВ", "BrdOle", "Ole_No", nullptr, "BrdObj", "Obj_No"},
};

const QString InUse = QStringLiteral("Целевая база данных не должна использоваться");
const QString FolderMissing = QStringLiteral("Выбранная папка отсутствует");
const QString NoDatabase = QStringLiteral("Выбранная папка не содержит базы данных");

QString Q(const char *name)
{
    return QuoteIdentifier(QLatin1String(name));
}

QString Src(const char *table)
{
    return QuoteIdentifier(SourceSchema) + u'.' + Q(table);
}

// The name as the match compares it: letter case folded, NULL and empty alike.
QString FoldedName(const QString &column)
{
    return QStringLiteral("IFNULL(lower(%1), '')").arg(column);
}

class TExport
{
public:
    TExport(TDatabase *target, const TListExportProgress &progress)
        : m_db(target)
        , m_progress(progress)
    {}

    void Exec(const QString &sql, const QVariantList &params = {})
    {
        if (ExportLog())
            ExportLog()(true, sql, params);
        m_db->ExecSQL(sql, params);
    }

    void Stage(const char *text)
    {
        if (m_progress)
            m_progress(QString::fromUtf8(text));
    }

    // The columns both files' tables have, in the target's order; the key given by the target is left out.
    QStringList Shared(const char *table, const char *key = nullptr)
    {
        const QStringList source = m_db->ColumnNames(SourceSchema + u'.' + QLatin1String(table));
        QStringList shared;
        for (const QString &column : m_db->ColumnNames(QLatin1String(table)))
            if (source.contains(column, Qt::CaseInsensitive)
                && !(key && column.compare(QLatin1String(key), Qt::CaseInsensitive) == 0))
                shared << column;
        return shared;
    }

    // INSERT INTO main.table (shared columns) SELECT X.column or its replacement FROM `from` ORDER BY `order`.
    void Append(const char *table, const char *key, const std::map<QString, QString> &replaced, const QString &from,
                const QString &order)
    {
        QStringList names;
        QStringList values;
        for (const QString &column : Shared(table, key)) {
            names << QuoteIdentifier(column);
            const auto it = replaced.find(column.toLower());
            values << (it != replaced.end() ? it->second : QStringLiteral("X.") + QuoteIdentifier(column));
        }
        Exec(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %3 FROM %4 ORDER BY %5")
                 .arg(Q(table), names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), from, order));
    }

    void Dictionary(const TDictionary &d)
    {
        Stage(d.Stage);
        const QString map = QStringLiteral("temp.") + QuoteIdentifier(QStringLiteral("Exp") + QLatin1String(d.Map));
        const QString names =
            QStringLiteral("temp.") + QuoteIdentifier(QStringLiteral("ExpName") + QLatin1String(d.Map));
        const QString sourceKey = QStringLiteral("Source") + QLatin1String(d.Map);
        const QString targetKey = QStringLiteral("Target") + QLatin1String(d.Map);
        Exec(QStringLiteral("CREATE TEMP TABLE %1 (%2 INTEGER PRIMARY KEY, %3 INTEGER, Name TEXT)")
                 .arg(map, sourceKey, targetKey));
        Exec(QStringLiteral("CREATE INDEX temp.%1 ON %2 (Name)")
                 .arg(QuoteIdentifier(QStringLiteral("ExpName") + QLatin1String(d.Map) + QStringLiteral("Idx")),
                      QuoteIdentifier(QStringLiteral("Exp") + QLatin1String(d.Map))));
        // Only the rows the new bridges name; a number without its row (-1, or gone) has nothing to match.
        Exec(QStringLiteral("INSERT INTO %1 (%2, Name) SELECT D.%3, %4 FROM %5 D WHERE D.%3 IN "
                            "(SELECT H.%6 FROM %7 H JOIN temp.ExpNew N ON N.Source = H.%8)")
                 .arg(map, sourceKey, Q(d.Key), FoldedName(QStringLiteral("D.") + Q(d.Name)), Src(d.Table), Q(d.Column),
                      Src(d.Holder), Q(d.HolderBridge)));
        const auto mapByName = [&] {
            Exec(QStringLiteral("DELETE FROM %1").arg(names));
            Exec(QStringLiteral("INSERT INTO %1 (Name, Target) SELECT %2, MIN(T.%3) FROM main.%4 T GROUP BY 1")
                     .arg(names, FoldedName(QStringLiteral("T.") + Q(d.Name)), Q(d.Key), Q(d.Table)));
            Exec(QStringLiteral("UPDATE %1 SET %2 = (SELECT N.Target FROM %3 N WHERE N.Name = %1.Name) "
                                "WHERE %2 IS NULL")
                     .arg(map, targetKey, names));
        };
        Exec(QStringLiteral("CREATE TEMP TABLE %1 (Name TEXT PRIMARY KEY, Target INTEGER)").arg(names));
        mapByName();
        // A name new to the target goes once, from its first row; the target numbers it.
        Append(d.Table, d.Key, {},
               QStringLiteral("%1 X JOIN %2 E ON E.%3 = X.%4 WHERE E.%5 IS NULL AND E.%3 = "
                              "(SELECT MIN(E2.%3) FROM %2 E2 WHERE E2.Name = E.Name)")
                   .arg(Src(d.Table), map, sourceKey, Q(d.Key), targetKey),
               QStringLiteral("X.") + Q(d.Key));
        mapByName();
    }

    void Bridges()
    {
        Stage("МОСТОВ");
        Append("Bridge", "Brd_No", {{QStringLiteral("brd_wayno"), QStringLiteral("W.TargetWay")}},
               QStringLiteral("%1 X JOIN temp.ExpNew N ON N.Source = X.Brd_No "
                              "JOIN temp.ExpWay W ON W.SourceWay = X.Brd_WayNo")
                   .arg(Src("Bridge")),
               QStringLiteral("X.Brd_No"));
        Exec(QStringLiteral("CREATE TEMP TABLE ExpBrd (Source INTEGER PRIMARY KEY, Target INTEGER NOT NULL)"));
        Exec(QStringLiteral("INSERT INTO temp.ExpBrd (Source, Target) SELECT S.Brd_No, T.Brd_No FROM %1 S "
                            "JOIN temp.ExpNew N ON N.Source = S.Brd_No "
                            "JOIN main.Bridge T ON T.CreatorBase = S.CreatorBase AND T.CreatorKey = S.CreatorKey")
                 .arg(Src("Bridge")));
    }

    void BridgeTable(const TBridgeTable &t)
    {
        Stage(t.Stage);
        std::map<QString, QString> replaced{
            {QString::fromLatin1(t.BridgeColumn).toLower(), QStringLiteral("B.Target")}};
        QString from =
            QStringLiteral("%1 X JOIN temp.ExpBrd B ON B.Source = X.%2").arg(Src(t.Table), Q(t.BridgeColumn));
        if (qstrcmp(t.Table, "Common") == 0) {
            // A region or organisation without its row keeps the general data, pointing nowhere (-1).
            from += QStringLiteral(" LEFT JOIN temp.ExpRegion R ON R.SourceRegion = X.Cm_Region"
                                   " LEFT JOIN temp.ExpOwner O ON O.SourceOwner = X.Cm_Owner");
            replaced[QStringLiteral("cm_region")] =
                QStringLiteral("CASE WHEN X.Cm_Region IS NULL THEN NULL ELSE IFNULL(R.TargetRegion, -1) END");
            replaced[QStringLiteral("cm_owner")] =
                QStringLiteral("CASE WHEN X.Cm_Owner IS NULL THEN NULL ELSE IFNULL(O.TargetOwner, -1) END");
        }
        if (t.Master)
            replaced[QStringLiteral("doublemasterno")] = QStringLiteral("X.") + Q(t.Key);
        // Rows without a key of their own go in the order of their bridge in the target, the first column of
        // their primary key: each insert lands at the end of that index instead of on a page anywhere in it.
        Append(t.Table, t.Key, replaced, from,
               t.Key ? QStringLiteral("X.") + Q(t.Key) : QStringLiteral("B.Target, X.rowid"));
        for (const TDependentTable &d : DependentTables)
            if (qstrcmp(d.Master, t.Table) == 0)
                Dependent(d);
    }

    void ClearMasters(const char *master)
    {
        Exec(
            QStringLiteral("UPDATE main.%1 SET DoubleMasterNo = NULL WHERE DoubleMasterNo IS NOT NULL").arg(Q(master)));
    }

    void Dependent(const TDependentTable &d)
    {
        Stage(d.Stage);
        Append(d.Table, d.Key, {{QString::fromLatin1(d.Parent).toLower(), QStringLiteral("P.") + Q(d.MasterKey)}},
               QStringLiteral("main.%1 P JOIN %2 X ON X.%3 = P.DoubleMasterNo WHERE P.DoubleMasterNo IS NOT NULL")
                   .arg(Q(d.Master), Src(d.Table), Q(d.Parent)),
               QStringLiteral("X.") + Q(d.Key ? d.Key : d.Parent));
        ClearMasters(d.Master);
    }

private:
    TDatabase *m_db;
    const TListExportProgress &m_progress;
};

// The busy target and a record held there by another copy read alike to the user.
bool TargetInUse(const EDatabaseError &e)
{
    return e.Kind() == TDbErrorKind::TableBusy || e.Kind() == TDbErrorKind::FileLocked
           || e.Kind() == TDbErrorKind::RecordLocked;
}

void WriteStamps(TDatabase *source, quint32 databaseNo)
{
    TTransaction transaction(source);
    int changed = 0;
    for (const auto &[table, key] : StampedTables) {
        const QString sql = QStringLiteral("UPDATE %1 SET CreatorBase = ?, CreatorKey = %2 "
                                           "WHERE CreatorBase IS NULL OR CreatorKey IS NULL")
                                .arg(Q(table), Q(key));
        if (ExportLog())
            ExportLog()(false, sql, {qint64(databaseNo)});
        changed += source->ExecSQL(sql, {qint64(databaseNo)});
    }
    transaction.Commit();
    if (changed > 0) {
        QStringList tables;
        for (const auto &[table, key] : StampedTables)
            tables << QLatin1String(table);
        RefreshOpenTables(source, tables);
    }
}

// Two bridges of the list with one stamp would be one bridge to the target: named, the export stops.
void RefuseSharedStamps(TDatabase *source, qint32 listNo)
{
    const QList<QVariantList> rows = source->SelectRows(
        QStringLiteral("WITH S AS (SELECT B.CreatorBase AS CB, B.CreatorKey AS CK FROM BrdLItem L "
                       "JOIN Bridge B ON B.Brd_No = L.Bridge WHERE L.List = ? GROUP BY 1, 2 HAVING COUNT(*) > 1) "
                       "SELECT C.Cm_Name, C.Cm_Obstacle, W.Way_Name FROM S "
                       "JOIN Bridge B ON B.CreatorBase = S.CB AND B.CreatorKey = S.CK "
                       "JOIN BrdLItem L ON L.Bridge = B.Brd_No AND L.List = ? "
                       "LEFT JOIN Common C ON C.Cm_Bridge = B.Brd_No LEFT JOIN Way W ON W.Way_No = B.Brd_WayNo "
                       "ORDER BY S.CB, S.CK, B.Brd_No"),
        {listNo, listNo});
    if (rows.isEmpty())
        return;
    QStringList names;
    for (const QVariantList &row : rows) {
        QString name = BridgeNameText(row.at(0).toString(), row.at(1).toString());
        if (name.isEmpty())
            name = QStringLiteral("сооружение");
        names << QStringLiteral("%1 (а/д %2)").arg(name, row.at(2).toString());
    }
    throw Exception(QStringLiteral("Список не экспортирован: эти мосты списка записаны как один мост "
                                   "(у них одинаковая отметка создания):\n")
                    + names.join(u'\n'));
}

// SQLite opens a "file:" name given to ATTACH as an address, so that "mode=ro" makes the source read only.
QString ReadOnlyUri(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro");
}

// Opens the target; raises NotADatabase for a file that is not a working database.
void OpenTarget(TDatabase &target, const QString &folder)
{
    target.Open(folder);
    for (const QString &table : ListExportTargetTables())
        if (!target.TableExists(table))
            DatabaseError(TDbErrorKind::NotADatabase, {}, target.FilePath());
    if (!target.ReadOnlyReason().isEmpty())
        throw EDatabaseError(TDbErrorKind::ReadOnlyDatabase, target.ReadOnlyReason(), target.FilePath());
    if (target.ReadOnly())
        DatabaseError(TDbErrorKind::ReadOnlyDatabase, {}, target.FilePath());
    // The rows go in as the program's tables have them, so the target is brought to their version first.
    const TModuleDatabase *module = ModuleDatabase();
    BringSchemaUp(target, module ? module->SchemaVersions() : WorkingSchemaVersions());
}

int WriteTarget(TDatabase &target, TDatabase *source, qint32 listNo, const TListExportProgress &progress);

// The database's errors of the target, as the user reads them.
template<class F>
auto OnTarget(F &&body)
{
    try {
        return body();
    } catch (const EDatabaseError &e) {
        if (e.Kind() == TDbErrorKind::NotADatabase)
            throw Exception(NoDatabase);
        if (TargetInUse(e))
            throw Exception(InUse);
        throw;
    }
}

int RunExport(TDatabase *source, quint32 databaseNo, qint32 listNo, const QString &targetFolder,
              const TListExportProgress &progress)
{
    const QString folder = QFileInfo(targetFolder).absoluteFilePath();
    if (targetFolder.isEmpty() || !QFileInfo(folder).isDir())
        throw Exception(FolderMissing);
    const QString targetPath = source->FilePathIn(folder);
    if (!QFileInfo(targetPath).isFile())
        throw Exception(NoDatabase);
    if (SameDatabaseFolder(folder, source->Folder())
        || QFileInfo(targetPath).canonicalFilePath() == QFileInfo(source->FilePath()).canonicalFilePath())
        throw Exception(QStringLiteral("Список нельзя экспортировать в открытую базу данных. "
                                       "Выберите другую базу данных."));
    TDatabase target(ListExportTargetAlias(), source->FileName());
    OnTarget([&] { OpenTarget(target, folder); });

    WriteStamps(source, databaseNo);
    RefuseSharedStamps(source, listNo);

    return OnTarget([&] { return WriteTarget(target, source, listNo, progress); });
}

int WriteTarget(TDatabase &target, TDatabase *source, qint32 listNo, const TListExportProgress &progress)
{
    // Another copy editing a row of the target (or holding a table) refuses the whole before a row goes.
    const TCascadeLocks locks(&target, ListExportTargetTables());
    TExport run(&target, progress);
    run.Exec(QStringLiteral("ATTACH DATABASE ? AS %1").arg(QuoteIdentifier(SourceSchema)),
             {ReadOnlyUri(source->FilePath())});
    if (sqlite3_db_readonly(target.Handle(), SourceSchema.toUtf8().constData()) != 1)
        DatabaseError(QStringLiteral("Исходная база данных не подключилась только для чтения."));

    // The target's own transaction: BEGIN EXCLUSIVE, which TDatabase's nested transactions do not give.
    run.Exec(QStringLiteral("BEGIN EXCLUSIVE"));
    bool done = false;
    const auto rollback = qScopeGuard([&] {
        if (!done)
            sqlite3_exec(target.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    });
    run.Exec(QStringLiteral("CREATE TEMP TABLE ExpNew (Source INTEGER PRIMARY KEY)"));
    run.Exec(QStringLiteral("INSERT INTO temp.ExpNew (Source) SELECT DISTINCT B.Brd_No FROM %1 L "
                            "JOIN %2 B ON B.Brd_No = L.Bridge JOIN %3 W ON W.Way_No = B.Brd_WayNo "
                            "WHERE L.List = ? AND NOT EXISTS (SELECT 1 FROM main.Bridge T "
                            "WHERE T.CreatorBase = B.CreatorBase AND T.CreatorKey = B.CreatorKey)")
                 .arg(Src("BrdLItem"), Src("Bridge"), Src("Way")),
             {listNo});
    const int count = target.SelectValue(QStringLiteral("SELECT COUNT(*) FROM temp.ExpNew")).toInt();
    if (count == 0)
        return 0;
    // A scratch number left by another program would tie rows to the wrong parents.
    for (const TDependentTable &d : DependentTables)
        run.ClearMasters(d.Master);
    for (const TDictionary &d : Dictionaries)
        run.Dictionary(d);
    run.Bridges();
    for (const TBridgeTable &t : BridgeTables)
        run.BridgeTable(t);
    run.Exec(QStringLiteral("COMMIT"));
    done = true;
    return count;
}

} // namespace

QString ListExportTargetAlias()
{
    return QStringLiteral("VelmarodTarget");
}

QStringList ListExportTargetTables()
{
    QStringList tables;
    for (const TDictionary &d : Dictionaries)
        tables << QLatin1String(d.Table);
    tables << QStringLiteral("Bridge");
    for (const TBridgeTable &t : BridgeTables) {
        tables << QLatin1String(t.Table);
        for (const TDependentTable &d : DependentTables)
            if (qstrcmp(d.Master, t.Table) == 0)
                tables << QLatin1String(d.Table);
    }
    return tables;
}

void SetListExportLog(TListExportLog log)
{
    ExportLog() = std::move(log);
}

int ExportBridgeList(TDatabase *source, quint32 databaseNo, qint32 listNo, const QString &targetFolder,
                     const TListExportProgress &progress)
{
    if (!source || !source->Connected())
        RaiseNotOpen();
    return RunExport(source, databaseNo, listNo, targetFolder, progress);
}
