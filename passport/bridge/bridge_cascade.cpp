/*
 * Removes bridges together with the rows that depend on them. The ids become one comma-separated
 * text, the cascade runs under table locks in a transaction, and the open tables are refreshed
 * afterwards. The overload without a database looks up the working one, calls the other and then
 * marks the bridge form's views stale if that form exists.
 */
#include "passport/bridge/bridge_cascade.h"

#include "passport/bridge/form_bridge.h"
#include "passport/main/bridge_cascade_steps.h"
#include "passport/main/module_database.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/open_tables.h"

namespace {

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
    // Declared before the transaction, so it is destroyed after it and the locks last until the
    // transaction has ended.
    const TCascadeLocks locks(database, BridgeCascadeTables());
    TTransaction transaction(database);
    RunBridgeCascade(database, idList, {});
    transaction.Commit();
}

} // namespace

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
