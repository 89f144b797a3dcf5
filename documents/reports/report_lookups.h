#pragma once

// The lists a report parameter's value is chosen from, by the parameter's type code, as its kind names them
// (report_param_kinds.h). The tables are named, so the report form opens them itself, whatever other forms exist.

#include <QString>

struct TReportLookupInfo
{
    QString DatabaseName; // the alias of the database that holds the table
    QString TableName;
    QString KeyField;
    QString ResultField;
    bool IsValid() const { return !TableName.isEmpty(); }
};

// An empty info for a code without a list.
TReportLookupInfo ReportLookupInfo(int code, const QString &workingAlias, const QString &systemAlias);
