#include "platform/db/schema_version.h"

#include "platform/db/database.h"
#include "platform/db/lock_wait.h"

#include <QScopeGuard>

#include <sqlite3.h>

#include <algorithm>

namespace {

// The steps from version `from` to versions.Current, in order; false when one is missing.
bool StepsFrom(const TSchemaVersions &versions, int from, QList<TSchemaStep> *steps)
{
    for (int version = from; version < versions.Current; ++version) {
        auto it = std::find_if(versions.Steps.cbegin(), versions.Steps.cend(),
                               [version](const TSchemaStep &step) { return step.From == version; });
        if (it == versions.Steps.cend())
            return false;
        steps->append(*it);
    }
    return true;
}

bool OnlyStamps(const QList<TSchemaStep> &steps)
{
    return std::all_of(steps.cbegin(), steps.cend(), [](const TSchemaStep &step) { return !step.Run; });
}

[[noreturn]] void Refuse(const TDatabase &database, const QString &text)
{
    throw ESchemaVersion(QStringLiteral("База данных %1 не открыта.\n").arg(database.FilePath()) + text);
}

// What the database's version says before anything is written: the steps to run, or a refusal.
QList<TSchemaStep> CheckVersion(const TDatabase &database, const TSchemaVersions &versions, int version)
{
    QList<TSchemaStep> steps;
    if (version > versions.Current)
        Refuse(database, QStringLiteral("Версия базы данных %1 новее версии %2, с которой работает программа: "
                                        "базу данных изменила более новая версия программы.")
                             .arg(version)
                             .arg(versions.Current));
    if (version < 0 || !StepsFrom(versions, version, &steps))
        Refuse(database, QStringLiteral("Неизвестная версия базы данных %1; программа работает с версией %2.")
                             .arg(version)
                             .arg(versions.Current));
    return steps;
}

// Only the stamp is missing, the tables being right: it is written when the write lock is had at once. A database
// another copy is using stays unstamped until a later opening rather than wait or be refused. False when another
// copy changed the version meanwhile.
bool StampWhenFree(TDatabase &database, int version, int current)
{
    sqlite3 *handle = database.Handle();
    sqlite3_busy_timeout(handle, 0);
    const auto restore = qScopeGuard([handle] { sqlite3_busy_timeout(handle, BusyTimeoutMs); });
    try {
        TTransaction transaction(&database);
        if (SchemaVersion(database) != version)
            return false;
        database.ExecSQL(QStringLiteral("PRAGMA main.user_version = %1").arg(current));
        transaction.Commit();
    } catch (const EDatabaseError &e) {
        if (e.Kind() != TDbErrorKind::TableBusy && e.Kind() != TDbErrorKind::FileLocked)
            Refuse(database, QStringLiteral("Не удалось записать версию %1 в базу данных версии %2: %3")
                                 .arg(current)
                                 .arg(version)
                                 .arg(e.Message()));
    }
    return true;
}

} // namespace

int SchemaVersion(TDatabase &database)
{
    return database.SelectValue(QStringLiteral("PRAGMA main.user_version")).toInt();
}

void BringSchemaUp(TDatabase &database, const TSchemaVersions &versions)
{
    const int version = SchemaVersion(database);
    if (version == versions.Current)
        return;
    const QList<TSchemaStep> steps = CheckVersion(database, versions, version);
    if (database.ReadOnly()) {
        // Nothing to change in the tables: the database is read as it is, and stamped when it can be written.
        if (OnlyStamps(steps))
            return;
        Refuse(database, QStringLiteral("Базу данных версии %1 нужно обновить до версии %2, "
                                        "но ее файл или папка недоступны для записи.")
                             .arg(version)
                             .arg(versions.Current));
    }
    if (OnlyStamps(steps)) {
        if (!StampWhenFree(database, version, versions.Current))
            BringSchemaUp(database, versions);
        return;
    }
    // A database another copy keeps busy past the wait is reported as busy, as for any other write.
    TTransaction transaction(&database);
    int from = version;
    try {
        // Another copy of the program may have brought it up while this one waited for the write lock.
        from = SchemaVersion(database);
        for (const TSchemaStep &step : CheckVersion(database, versions, from))
            if (step.Run)
                step.Run(database);
        database.ExecSQL(QStringLiteral("PRAGMA main.user_version = %1").arg(versions.Current));
        transaction.Commit();
    } catch (const ESchemaVersion &) {
        throw;
    } catch (const std::exception &e) {
        Refuse(database, QStringLiteral("Не удалось обновить базу данных с версии %1 до версии %2: %3")
                             .arg(from)
                             .arg(versions.Current)
                             .arg(ExceptionMessage(e)));
    }
}
