#pragma once

// The statements that delete bridges with every row of the working database that hangs on them, shared by
// the deletion of marked bridges and the deletion of a road: one table, so both always delete the same rows.

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <span>

class TDatabase;

struct TCascadeStep
{
    const char *Table;
    // The words of the deletion log ("Опор"); none for a step the log does not show.
    const char *Label;
    // %1 is the selection of the bridges: what may stand inside "IN (...)".
    const char *Sql;
};

// Children before the Bridge row, in the order they run.
std::span<const TCascadeStep> BridgeCascadeSteps();
// The tables of the steps, in the same order.
QStringList BridgeCascadeTables();

// The write locks between copies on the tables, taken in their order when made: a copy editing any of them
// refuses the whole (FileLocked) before a row goes. A lock the database already holds stays with its owner;
// the ones taken here are released when this goes, also after a failure.
class TCascadeLocks
{
public:
    TCascadeLocks(TDatabase *database, const QStringList &tables);
    ~TCascadeLocks();
    TCascadeLocks(const TCascadeLocks &) = delete;
    TCascadeLocks &operator=(const TCascadeLocks &) = delete;

private:
    TDatabase *m_database;
    QStringList m_taken;
};

// Called after each step with the rows it deleted.
using TCascadeReport = std::function<void(const TCascadeStep &step, int rows)>;

// Runs every step inside the caller's transaction. `selection` is the program's own SQL text naming the
// bridges (a list of numbers or a SELECT of Brd_No); its values are in `params`, bound anew in each
// statement, so every placeholder of the selection appears once per statement. Failures pass on.
void RunBridgeCascade(TDatabase *database, const QString &selection, const QVariantList &params,
                      const TCascadeReport &report = {});
