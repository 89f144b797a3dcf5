/*
 * Looks up the kind of a type code and returns its list's table and fields, with the alias chosen
 * by the list's System flag.
 */
#include "documents/reports/report_lookups.h"

#include "documents/reports/report_param_kinds.h"

TReportLookupInfo ReportLookupInfo(int code, const QString &workingAlias, const QString &systemAlias)
{
    const TReportParamKind *kind = FindReportParamKind(code);
    if (!kind || !kind->HasList())
        return {};
    const TReportKindList &list = kind->List;
    return {list.System ? systemAlias : workingAlias, QString::fromLatin1(list.Table),
            QString::fromLatin1(list.KeyField), QString::fromLatin1(list.ResultField)};
}
