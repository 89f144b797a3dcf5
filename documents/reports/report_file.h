#pragma once

// The report file ".rep": one report's definition without its name, which the file name carries.
//
//   "Velmarod Report" | int32 file size | note (1-byte length) | description (4-byte length)
//   | int16 auto-fit, change order, record numbers, footer | SQL (4-byte length)
//   | parameter list | column list | field list
//
// An empty list is written as count 0; lists missing at the end of a file read as empty.

#include "documents/reports/report_items.h"

#include <QByteArray>
#include <QString>

inline constexpr char ReportFileMagic[] = "Velmarod Report";

struct TReportFileData
{
    QString Note;
    QString Description;
    qint16 AutoFitColWidths = 0;
    qint16 ChangeOrder = 0;
    qint16 IncludeRecNo = 0;
    qint16 IncludeFooter = 0;
    QString Sql;
    TReportParamList Params;
    TReportColumnList Columns;
    TReportFieldList Fields;

    bool operator==(const TReportFileData &) const = default;
};

// The whole file. Raises Exception naming the field that holds a character outside the code page.
QByteArray ReportFileBytes(const TReportFileData &data);

// Parses a whole file before anything is applied. Raises Exception "Неверный тип файла", "Неверный размер файла" or
// "Не могу прочитать данные: <what>".
TReportFileData ParseReportFile(const QByteArray &bytes, const TParamTypeKnown &known = {});

// The report name a file gives: its base name without a trailing ".rep" (any case), cut to the 50 characters of
// Rpt_Name.
QString ReportNameFromFileName(const QString &fileName);

// A file name for a report name: characters no file name may hold become '_', and an empty name becomes "Отчет".
QString ReportFileBaseName(const QString &reportName);

// Writes through a temporary file renamed into place, so a failed write leaves an existing file as it was. Raises
// Exception with the file name on failure.
void WriteReportFile(const QString &path, const TReportFileData &data);
TReportFileData ReadReportFile(const QString &path, const TParamTypeKnown &known = {});
