#include "passport/bridge/bridge_cascade.h"

#include "passport/bridge/form_bridge.h"
#include "passport/main/module_database.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/open_tables.h"

#include <QScopeGuard>

namespace {

struct TCascadeStep
{
    const char *Table;
    const char *Sql; // %1 is the list of bridge numbers
};

// Children before the Bridge row; the rows of BuildAdd, DefParam and BrdOle are found
// through their parents, so each goes before its parent.
constexpr TCascadeStep CascadeSteps[] = {
    {"Common", "DELETE FROM Common WHERE Cm_Bridge IN (%1)"},
    {"BuildAdd", "DELETE FROM BuildAdd WHERE Add_BldNo IN (SELECT Add_BldNo FROM BuildAdd, Building"
                 " WHERE Add_BldNo = Bld_No AND Bld_Bridge IN (%1))"},
    {"Building", "DELETE FROM Building WHERE Bld_Bridge IN (%1)"},
    {"Support", "DELETE FROM Support WHERE Sup_Bridge IN (%1)"},
    {"Document", "DELETE FROM Document WHERE Doc_Bridge IN (%1)"},
    {"DefParam", "DELETE FROM DefParam WHERE DefPar_No IN (SELECT DefPar_No FROM Defect, DefParam"
                 " WHERE Def_No = DefPar_Defect AND Def_BrdNo IN (%1))"},
    {"Defect", "DELETE FROM Defect WHERE Def_BrdNo IN (%1)"},
    {"State", "DELETE FROM State WHERE St_Bridge IN (%1)"},
    {"BrdOle", "DELETE FROM BrdOle WHERE Ole_No IN (SELECT Ole_No FROM BrdObj, BrdOle"
               " WHERE Ole_No = Obj_No AND Obj_Bridge IN (%1))"},
    {"BrdObj", "DELETE FROM BrdObj WHERE Obj_Bridge IN (%1)"},
    {"BrdLItem", "DELETE FROM BrdLItem WHERE Bridge IN (%1)"},
    {"Protocol", "DELETE FROM Protocol WHERE Prt_Bridge IN (%1)"},
    {"RPlanPrt", "DELETE FROM RPlanPrt WHERE RPP_Bridge IN (%1)"},
    {"DmgData", "DELETE FROM DmgData WHERE DD_Bridge IN (%1)"},
    {"DmgParam", "DELETE FROM DmgParam WHERE DP_Bridge IN (%1)"},
    {"DmgExtra", "DELETE FROM DmgExtra WHERE DE_Bridge IN (%1)"},
    // A wear editor's lock row would otherwise outlive its bridge.
    {"DmgLock", "DELETE FROM DmgLock WHERE Bridge IN (%1)"},
    {"Bridge", "DELETE FROM Bridge WHERE Brd_No IN (%1)"},
};

// The numbers are integers, so the text of the list can hold nothing but digits, signs and commas.
QString IdList(const QList<qint32> &ids)
{
    QString list;
    list.reserve(ids.size() * 7);
    for (qint32 id : ids) {
        if (!list.isEmpty())
            list += u',';
        list += QString::number(id);
    }
    return list;
}

void RunCascade(TDatabase *database, const QString &idList)
{
    QStringList taken;
    const auto release = qScopeGuard([&] {
        for (const QString &table : std::as_const(taken))
            database->UnlockTable(table);
    });
    // Every lock first: a copy editing any of the tables stops the cascade before a row goes.
    for (const TCascadeStep &step : CascadeSteps) {
        const QString table = QLatin1String(step.Table);
        if (database->TableLocked(table))
            continue;
        database->LockTable(table);
        taken << table;
    }
    TTransaction transaction(database);
    for (const TCascadeStep &step : CascadeSteps) {
        const QString table = QLatin1String(step.Table);
        if (!database->SelectValue(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(table)).toBool())
            continue;
        database->ExecSQL(QLatin1String(step.Sql).arg(idList));
    }
    transaction.Commit();
}

} // namespace

QStringList BridgeCascadeTables()
{
    QStringList tables;
    for (const TCascadeStep &step : CascadeSteps)
        tables << QLatin1String(step.Table);
    return tables;
}

void DeleteBridges(TDatabase *database, const QList<qint32> &ids)
{
    if (ids.isEmpty())
        return;
    RunCascade(database, IdList(ids));
    RefreshOpenTables(database, BridgeCascadeTables());
}

void DeleteBridges(const QList<qint32> &ids)
{
    if (ids.isEmpty())
        return;
    TModuleDatabase *module = ModuleDatabase();
    TDatabase *database = module ? module->DbVelmarod() : nullptr;
    if (!database)
        RaiseNotOpen();
    DeleteBridges(database, ids);
    if (TFormBridge *form = FormBridge())
        form->MarkBridgeViewsStale();
}
