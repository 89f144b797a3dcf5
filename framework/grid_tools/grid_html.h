#pragma once

// The HTML table document of a data grid and its dataset, as the list views export it.

#include "platform/grid/db_grid.h"

#include <QString>

// Writes the grid and its dataset as an HTML table in Windows-1251 with CR LF
// line ends, titled `title`. Road grouping works when a visible column shows
// "Way_Name", region grouping when one shows "Reg_Name". Stored texts are
// escaped. The file is replaced only when the whole document was written and
// never when it is write-protected; otherwise Exception "Не удается создать
// файл ..." is raised for the caller's guard to show, and nothing is left
// behind or changed. A link in the place of the file or of its folder is
// refused (Exception naming the file) and left as it is.
void ExportGridToHtml(const TDBGridEh *grid, const QString &fileName, const QString &title, bool groupByWay,
                      bool groupByRegion);

// The document ExportGridToHtml writes, before encoding.
QString GridHtmlDocument(const TDBGridEh *grid, const QString &title, bool groupByWay, bool groupByRegion);

// Text for HTML: &, <, >, " as entities; control characters other than tab,
// line feed and carriage return (which HTML does not allow) as blanks.
QString HtmlEscape(const QString &text);
