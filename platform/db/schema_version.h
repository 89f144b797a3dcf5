#pragma once

// The version of a database's tables, kept in SQLite's own header field (user_version), and the steps that
// bring a database of an older version up to the one a program works with. A database of a newer version, or
// of one no step leads from, is refused: its tables are not what the program's statements expect.

#include "platform/base/exceptions.h"

#include <QList>

#include <functional>

class TDatabase;

// A database whose version the program cannot work with; the message names both versions.
class ESchemaVersion : public Exception
{
public:
    using Exception::Exception;
};

// One step of the upgrade: it takes a database of version From to From + 1. An empty Run means the tables are
// the same and only the stamp changes.
struct TSchemaStep
{
    int From = 0;
    std::function<void(TDatabase &database)> Run;
};

// The version a program works with and the steps from the older ones, in order of From.
struct TSchemaVersions
{
    int Current = 0;
    QList<TSchemaStep> Steps;
};

// The stamp of the open database's main file (0 for a file never stamped).
int SchemaVersion(TDatabase &database);

// Brings the open database to versions.Current: the steps from its version on, and the new stamp, run in one
// transaction, so that a failure leaves it as it was. A database that cannot be written, and needs more than the
// stamp, is refused; one that needs only the stamp is left unstamped, as is one another connection is writing. Throws
// ESchemaVersion (with the cause of a failed step) for every refusal, and EDatabaseError when the write lock is not
// had; the caller closes the database.
void BringSchemaUp(TDatabase &database, const TSchemaVersions &versions);
