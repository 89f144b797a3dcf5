/*
 * Pairs the built-in schema number with a single step, from version 0, that carries no statements.
 */
#include "passport/main/working_schema.h"

int WorkingSchemaVersion()
{
    return VELMAROD_WORKING_SCHEMA_VERSION;
}

TSchemaVersions WorkingSchemaVersions()
{
    TSchemaVersions versions;
    versions.Current = WorkingSchemaVersion();
    versions.Steps = {
        {0, {}},
    };
    return versions;
}
