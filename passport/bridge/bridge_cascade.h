#pragma once

// Deleting bridges with every row of the working database that hangs on them.

#include <QList>

// Deletes the bridges and their rows in one transaction: all or, on any
// failure, nothing (the error passes to the caller). Refused with the lock
// error while another copy edits a row of one of the tables. No ids: nothing.
void DeleteBridges(const QList<qint32> &ids);
