#pragma once

// The versions of the working database's tables: the one data/schema/working stamps into every database made
// from it, and the steps that bring the databases of older versions up to it when they are opened.

#include "platform/db/schema_version.h"

// The version of the working tables this program is built with.
int WorkingSchemaVersion();

// The current version and the steps from each older one. Version 0 is a database made before the tables
// carried a stamp: its tables are those of version 1, so its step only stamps it.
TSchemaVersions WorkingSchemaVersions();
