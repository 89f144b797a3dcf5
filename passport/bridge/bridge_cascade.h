#pragma once

// Deleting bridges with every row of the working database that hangs on them.

#include "passport/main/bridge_cascade_steps.h"

#include <QList>

class TDatabase;

// Deletes the bridges and their rows in one transaction: all or, on any
// failure, nothing (the error passes to the caller). Refused with the lock
// error while another copy edits a row of one of the tables. No ids: nothing.
// Works on the working database; every view listing bridges is marked stale.
void DeleteBridges(const QList<qint32> &ids);

// The same on the database given. Every table of BridgeCascadeTables is
// write-locked between copies for the time (a lock the caller already holds
// stays with the caller); the program's open tables of those names in browse
// state are read again after the commit.
void DeleteBridges(TDatabase *database, const QList<qint32> &ids);
