/*
 * Deletes bridges together with their dependent rows by running one fixed list of statements. The
 * same list yields the table names, so the locks a caller takes can cover exactly the tables the
 * statements change. A caller is expected to take the locks first, open its transaction and then
 * run the cascade, which neither locks nor commits by itself. Each statement receives the caller's
 * selection of bridges in place of %1.
 */
#include "passport/main/bridge_cascade_steps.h"

#include "platform/db/database.h"

namespace {

// The rows of BuildAdd, DefParam and BrdOle are found through their parents, so each goes before its parent;
// the Bridge row goes last, so that a selection of bridges by their road finds them in every step.
constexpr TCascadeStep CascadeSteps[] = {
    {"Common", "Общих сведений", "DELETE FROM Common WHERE Cm_Bridge IN (%1)"},
    {"BuildAdd", "Дополнительных данных",
     "DELETE FROM BuildAdd WHERE Add_BldNo IN (SELECT Add_BldNo FROM BuildAdd, Building"
     " WHERE Add_BldNo = Bld_No AND Bld_Bridge IN (%1))"},
    {"Building", "Пролетных строений", "DELETE FROM Building WHERE Bld_Bridge IN (%1)"},
    {"Support", "Опор", "DELETE FROM Support WHERE Sup_Bridge IN (%1)"},
    {"Document", "Документов", "DELETE FROM Document WHERE Doc_Bridge IN (%1)"},
    {"DefParam", "Параметров дефектов",
     "DELETE FROM DefParam WHERE DefPar_No IN (SELECT DefPar_No FROM Defect, DefParam"
     " WHERE Def_No = DefPar_Defect AND Def_BrdNo IN (%1))"},
    {"Defect", "Дефектов", "DELETE FROM Defect WHERE Def_BrdNo IN (%1)"},
    {"State", "Состояний", "DELETE FROM State WHERE St_Bridge IN (%1)"},
    {"BrdOle", "OLE-объектов",
     "DELETE FROM BrdOle WHERE Ole_No IN (SELECT Ole_No FROM BrdObj, BrdOle"
     " WHERE Ole_No = Obj_No AND Obj_Bridge IN (%1))"},
    {"BrdObj", "Объектов", "DELETE FROM BrdObj WHERE Obj_Bridge IN (%1)"},
    {"BrdLItem", "Мостов из списков", "DELETE FROM BrdLItem WHERE Bridge IN (%1)"},
    {"Protocol", "Мостов из расчетов", "DELETE FROM Protocol WHERE Prt_Bridge IN (%1)"},
    {"RPlanPrt", "Мостов из планов ремонта", "DELETE FROM RPlanPrt WHERE RPP_Bridge IN (%1)"},
    {"DmgData", "Данных об износе (DmgData)", "DELETE FROM DmgData WHERE DD_Bridge IN (%1)"},
    {"DmgParam", "Данных об износе (DmgParam)", "DELETE FROM DmgParam WHERE DP_Bridge IN (%1)"},
    {"DmgExtra", "Данных об износе (DmgExtra)", "DELETE FROM DmgExtra WHERE DE_Bridge IN (%1)"},
    // A wear editor's lock row would otherwise outlive its bridge.
    {"DmgLock", nullptr, "DELETE FROM DmgLock WHERE Bridge IN (%1)"},
    {"Bridge", "Мостов", "DELETE FROM Bridge WHERE Brd_No IN (%1)"},
};

} // namespace

std::span<const TCascadeStep> BridgeCascadeSteps()
{
    // The span points at a constant array with static lifetime, so callers may keep it.
    return CascadeSteps;
}

QStringList BridgeCascadeTables()
{
    QStringList tables;
    for (const TCascadeStep &step : CascadeSteps)
        tables << QLatin1String(step.Table);
    return tables;
}

TCascadeLocks::TCascadeLocks(TDatabase *database, const QStringList &tables)
    : m_database(database)
{
    try {
        for (const QString &table : tables) {
            // A table that is already locked is not recorded, so the destructor leaves its lock
            // alone.
            if (m_database->TableLocked(table))
                continue;
            m_database->LockTable(table);
            m_taken << table;
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the locks taken
        // so far are released here. If the third table refuses, the first two are freed.
        for (const QString &table : std::as_const(m_taken))
            m_database->UnlockTable(table);
        throw;
    }
}

TCascadeLocks::~TCascadeLocks()
{
    for (const QString &table : std::as_const(m_taken))
        m_database->UnlockTable(table);
}

void RunBridgeCascade(TDatabase *database, const QString &selection, const QVariantList &params,
                      const TCascadeReport &report)
{
    // With the selection "3, 7" the Support step runs as "DELETE FROM Support WHERE Sup_Bridge IN
    // (3, 7)".
    for (const TCascadeStep &step : CascadeSteps) {
        const QString table = QLatin1String(step.Table);
        // Stays 0 when the table is empty. The test looks at the whole table and not at the
        // selected bridges, so a statement may still run and delete nothing.
        int rows = 0;
        // An empty table costs no statement (most databases have no wear or calculation rows).
        if (database->SelectValue(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(table)).toBool())
            rows = database->ExecSQL(QLatin1String(step.Sql).arg(selection), params);
        // Skipped and unlabelled steps are reported too, so a receiver must allow for a null
        // Label.
        if (report)
            report(step, rows);
    }
}
