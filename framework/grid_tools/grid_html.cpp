/*
 * Turns a grid into a single-table HTML document and writes it to disk in windows-1251. The
 * THtmlWriter constructor settles which columns are written and which become group rows; Write
 * then appends titles, body and footer to m_out in that order. While walking the rows, the body
 * inserts a group row when the road or region differs from the last one written. ExportGridToHtml
 * checks the target first, then builds and encodes the whole text and passes the bytes on to
 * replace the file.
 */
#include "framework/grid_tools/grid_html.h"

#include "platform/base/exceptions.h"
#include "platform/office/private_output.h"
#include "platform/text/cp1251.h"
#include "platform/text/format.h"

#include <QDir>
#include <QFileInfo>

// A single pass over the source means that the ampersand of an escape just written is never
// escaped again.
QString HtmlEscape(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            result += QStringLiteral("&amp;");
            break;
        case u'<':
            result += QStringLiteral("&lt;");
            break;
        case u'>':
            result += QStringLiteral("&gt;");
            break;
        case u'"':
            result += QStringLiteral("&quot;");
            break;
        // Line breaks have to survive here because CellText looks for them after escaping.
        case u'\t':
        case u'\n':
        case u'\r':
            result += c;
            break;
        default:
            // Other control characters are not allowed in HTML, not even as references.
            result += c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F) ? QChar(u' ') : c;
        }
    }
    return result;
}

namespace {

// The grouping columns are recognised by these exact field names; a grid without them is written
// ungrouped even when grouping is asked for.
const QString WayFieldName = QStringLiteral("Way_Name");
const QString RegionFieldName = QStringLiteral("Reg_Name");

const QString CrLf = QStringLiteral("\r\n");
const QString Nbsp = QStringLiteral("&nbsp;");

// The result includes the bracket that closes the tag, so callers append the cell's content
// directly after it.
QString AlignText(TAlignment alignment)
{
    switch (alignment) {
    case taRightJustify:
        return QStringLiteral("right>");
    case taCenter:
        return QStringLiteral("center>");
    case taLeftJustify:
        break;
    }
    return QStringLiteral("left>");
}

QString CellText(const QString &text)
{
    // The non-breaking space gives an empty cell some content, so that it keeps the height of a
    // text line.
    if (text.isEmpty())
        return Nbsp;
    // Escaping comes first; the other way round the inserted break tags would themselves be
    // escaped. Only the CR LF pair becomes a break, a lone CR or LF stays as white space.
    return HtmlEscape(text).replace(CrLf, QStringLiteral("<br>"));
}

// The characters the code page lacks become character references, so the
// document keeps every letter.
QByteArray EncodeHtml(const QString &text)
{
    // The reserve is a starting size only: a character reference takes several bytes.
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const int byte = Cp1251Byte(c);
        if (byte >= 0) {
            bytes += char(byte);
            continue;
        }
        char32_t code = c.unicode();
        // A surrogate pair becomes one reference: D83D followed by DE00 gives 128512, and the ++i
        // steps over the second half so that it is not written again.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, text.at(++i));
        // These references are added after HtmlEscape has run, so their ampersands stay as they
        // are.
        bytes += "&#" + QByteArray::number(quint32(code)) + ';';
    }
    return bytes;
}

// Builds one document from one grid. The grid and dataset are held by plain pointers and must
// outlive the writer. The last group values are not reset by Write, so each document takes a new
// writer, as GridHtmlDocument does.
class THtmlWriter
{
public:
    THtmlWriter(const TDBGridEh *grid, bool groupByWay, bool groupByRegion);
    QString Write(const QString &title);

private:
    bool Written(int column) const { return m_written.at(column); }
    void Line(const QString &text) { m_out += text + CrLf; }
    void WriteTitles();
    void WriteBody();
    void WriteFooter();
    void WriteHtmlGroupRow(const QString &text, bool shaded);
    void WriteWayGroupRow(int row, bool shaded);
    void WriteRegionGroupRow(int row, bool shaded);
    bool HasFooterValues() const;
    QString GroupValue(int row, const TField *field) const;

    const TDBGridEh *m_grid;
    // Null when the grid has no dataset or a closed one; the document then has titles but no data
    // rows.
    TDataSet *m_dataSet;
    // Both indices stay -1 when that grouping is off or its column is not visible. The comparisons
    // between them further down rely on -1 being less than any real column.
    int m_wayColumn = -1;
    int m_regionColumn = -1;
    std::vector<bool> m_written;
    // The width of a group row, which has to span the written columns and no others.
    int m_writtenCount = 0;
    const TField *m_wayField = nullptr;
    const TField *m_regionField = nullptr;
    // These flags tell "no group yet" from a group with an empty name, so a first row with an
    // empty name still gets its group row.
    bool m_hasLastWay = false;
    bool m_hasLastRegion = false;
    QString m_lastWay;
    QString m_lastRegion;
    QString m_out;
};

int FirstVisibleColumn(const TDBGridEh *grid, const QString &fieldName)
{
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        const TColumnEh *column = grid->Column(i);
        if (column->Visible() && column->FieldName() == fieldName)
            return i;
    }
    return -1;
}

THtmlWriter::THtmlWriter(const TDBGridEh *grid, bool groupByWay, bool groupByRegion)
    : m_grid(grid)
    , m_dataSet(grid->DataSet())
{
    if (m_dataSet && !m_dataSet->Active())
        m_dataSet = nullptr;
    // Without the request the index stays -1, and the column is written like any other.
    if (groupByWay)
        m_wayColumn = FirstVisibleColumn(grid, WayFieldName);
    if (groupByRegion)
        m_regionColumn = FirstVisibleColumn(grid, RegionFieldName);
    if (m_dataSet) {
        m_wayField = m_dataSet->FindField(WayFieldName);
        m_regionField = m_dataSet->FindField(RegionFieldName);
    }
    m_written.resize(std::size_t(grid->ColumnCount()));
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        const TColumnEh *column = grid->Column(i);
        // A grouping column is left out because its value already stands in the group rows.
        // Columns with an image list are left out too.
        const bool written =
            column->Visible() && i != m_wayColumn && i != m_regionColumn && column->ImageList == nullptr;
        m_written[std::size_t(i)] = written;
        m_writtenCount += written ? 1 : 0;
    }
}

QString THtmlWriter::Write(const QString &title)
{
    m_out.clear();
    // The charset named here has to match the encoding EncodeHtml produces; up to that call the
    // text stays Unicode.
    m_out += QStringLiteral("<html>\r\n"
                            "<meta http-equiv=Content-Type content=\"text/html; charset=windows-1251\">\r\n"
                            "<meta name=\"generator\" content=\"Velmarod\">\r\n"
                            "<title>Документ Velmarod</title>\r\n"
                            "<body lang=RU>\r\n"
                            "<table border=1 cellPadding=2 cellSpacing=0 frame=box rules=all width=\"100%\" id=TABLE1 "
                            "style=\"WIDTH: 100%\">\r\n"
                            "<caption valign=top><font face=Arial><big>")
             + HtmlEscape(title) + QStringLiteral("</big></font></caption>") + CrLf;
    WriteTitles();
    WriteBody();
    WriteFooter();
    Line(QStringLiteral("</table>\r\n</body>\r\n</html>"));
    return m_out;
}

void THtmlWriter::WriteTitles()
{
    // With the captions "Length|Plan", "Length|Fact" and "Name", the upper row gets "Length"
    // across two columns and "Name" down two rows, and the lower row gets "Plan" and "Fact".
    const bool twoLevel = m_grid->HasTwoLevelTitles();
    const int count = m_grid->ColumnCount();
    Line(QStringLiteral("<thead bgColor=#f0f0f0>\r\n<tr>"));
    int coveredUntil = -1; // last column of the span written before
    for (int i = 0; i < count; ++i) {
        if (!Written(i))
            continue;
        const QString &caption = m_grid->Column(i)->Title.Caption;
        if (!twoLevel) {
            Line(QStringLiteral("<th>") + HtmlEscape(caption) + QStringLiteral("</th>"));
            continue;
        }
        // The column's upper title is already covered by the span written for an earlier one.
        if (i <= coveredUntil)
            continue;
        // Only the first bar splits a caption; later bars stay in the lower title.
        const qsizetype bar = caption.indexOf(u'|');
        if (bar < 0) {
            Line(QStringLiteral("<th rowspan=2>") + HtmlEscape(caption) + QStringLiteral("</th>"));
            continue;
        }
        const QString upper = caption.left(bar);
        int last = i;
        // The scan looks at unwritten columns as well: one with the same upper title lets the span
        // run on, one with another title ends it.
        while (last + 1 < count) {
            const QString &next = m_grid->Column(last + 1)->Title.Caption;
            const qsizetype nextBar = next.indexOf(u'|');
            if (nextBar < 0 || next.left(nextBar) != upper)
                break;
            ++last;
        }
        coveredUntil = last;
        if (last > i) {
            // Only the written columns of the span have a lower cell.
            int written = 0;
            for (int j = i; j <= last; ++j)
                written += Written(j) ? 1 : 0;
            Line(QStringLiteral("<th colspan=") + QString::number(written) + u'>' + HtmlEscape(upper)
                 + QStringLiteral("</th>"));
        } else {
            // A span of one column needs no colspan; its lower title still follows in the second
            // row.
            Line(QStringLiteral("<th>") + HtmlEscape(upper) + QStringLiteral("</th>"));
        }
    }
    Line(QStringLiteral("</tr>"));
    if (twoLevel) {
        Line(QStringLiteral("<tr>"));
        for (int i = 0; i < count; ++i) {
            if (!Written(i))
                continue;
            const QString &caption = m_grid->Column(i)->Title.Caption;
            const qsizetype bar = caption.indexOf(u'|');
            // A caption without a bar was given two rows above, so a cell here would push the
            // following ones one place to the right.
            if (bar >= 0)
                Line(QStringLiteral("<th>") + HtmlEscape(caption.mid(bar + 1)) + QStringLiteral("</th>"));
        }
        Line(QStringLiteral("</tr>"));
    }
    Line(QStringLiteral("</thead>\r\n<tbody>"));
}

QString THtmlWriter::GroupValue(int row, const TField *field) const
{
    // Reached only from the row loop, which does not run without a dataset, so m_dataSet needs no
    // test here.
    return field ? m_dataSet->RowValue(row, field).toString() : QString();
}

// The text goes out as it is, because it may already hold a non-breaking space entity; callers
// escape names first.
void THtmlWriter::WriteHtmlGroupRow(const QString &text, bool shaded)
{
    Line(QStringLiteral("<tr><td colspan=") + QString::number(m_writtenCount)
         + (shaded ? QStringLiteral(" bgColor=#f0f0f0") : QString()) + QStringLiteral("><p align=center><b>") + text
         + QStringLiteral("</b></p></td></tr>"));
}

void THtmlWriter::WriteWayGroupRow(int row, bool shaded)
{
    if (m_wayColumn < 0)
        return;
    const QString name = GroupValue(row, m_wayField);
    // Only neighbouring rows are compared, so a road that comes back after another one gets its
    // row again.
    if (m_hasLastWay && name == m_lastWay)
        return;
    m_lastWay = name;
    m_hasLastWay = true;
    WriteHtmlGroupRow(QStringLiteral("а/д ") + HtmlEscape(name), shaded);
    // The region row repeats under each road.
    if (m_wayColumn < m_regionColumn)
        m_hasLastRegion = false;
}

void THtmlWriter::WriteRegionGroupRow(int row, bool shaded)
{
    if (m_regionColumn < 0)
        return;
    const QString name = GroupValue(row, m_regionField);
    if (m_hasLastRegion && name == m_lastRegion)
        return;
    m_lastRegion = name;
    m_hasLastRegion = true;
    // A name ending in "й", as the adjective "Северный" does, gets the word " район" after it;
    // other names stand alone, and an empty one becomes a non-breaking space.
    QString text;
    if (name.isEmpty())
        text = Nbsp;
    else if (name.endsWith(u'й'))
        text = HtmlEscape(name) + QStringLiteral(" район");
    else
        text = HtmlEscape(name);
    // When the region column stands to the left, it is the outer group, and forgetting the last
    // road makes the road row repeat under each region.
    WriteHtmlGroupRow(text, shaded);
    if (m_regionColumn < m_wayColumn)
        m_hasLastWay = false;
}

void THtmlWriter::WriteBody()
{
    // Rows are read by index: the dataset does not move, so nothing to restore.
    const int rows = m_dataSet ? m_dataSet->DisplayRowCount() : 0;
    const bool wayActive = m_wayColumn >= 0;
    const bool regionActive = m_regionColumn >= 0;
    for (int row = 0; row < rows; ++row) {
        // The grouping column further left is the outer group and is written first. It is shaded,
        // and the inner one only when there is no outer one: with just the region on, the road
        // call returns at once and the region row is shaded.
        if (m_wayColumn < m_regionColumn) {
            WriteWayGroupRow(row, wayActive);
            WriteRegionGroupRow(row, !wayActive);
        } else {
            WriteRegionGroupRow(row, regionActive);
            WriteWayGroupRow(row, !regionActive);
        }
        Line(QStringLiteral("<tr>"));
        for (int i = 0; i < m_grid->ColumnCount(); ++i) {
            if (!Written(i))
                continue;
            const TColumnEh *column = m_grid->Column(i);
            // The cell takes the column's display text rather than the raw field value, so it
            // reads as the grid formats it.
            Line(QStringLiteral("<td valign=top><p align=") + AlignText(column->Alignment)
                 + CellText(column->DisplayText(row)) + QStringLiteral("</p></td>"));
        }
        Line(QStringLiteral("</tr>"));
    }
    Line(QStringLiteral("</tbody>"));
}

bool THtmlWriter::HasFooterValues() const
{
    // Column 0 is passed over because WriteFooter leaves its cell blank whatever its footer text
    // is.
    for (int i = 1; i < m_grid->ColumnCount(); ++i) {
        const TColumnEh *column = m_grid->Column(i);
        if (i == m_wayColumn || i == m_regionColumn || column->ImageList)
            continue;
        if (!column->FooterText().isEmpty())
            return true;
    }
    return false;
}

void THtmlWriter::WriteFooter()
{
    // The footer is written only for a grid with exactly one footer row and some text to show in
    // it.
    if (m_grid->FooterRowCount() != 1 || !HasFooterValues())
        return;
    Line(QStringLiteral("<tfoot bgColor=#f0f0f0>\r\n<tr>"));
    for (int i = 0; i < m_grid->ColumnCount(); ++i) {
        if (!Written(i))
            continue;
        const TColumnEh *column = m_grid->Column(i);
        QString text;
        // The first column still gets a cell, though an empty one, so that the other values stay
        // under their own columns.
        if (i > 0) {
            text = column->FooterText();
            text = text.isEmpty() ? Nbsp : HtmlEscape(text);
        }
        Line(QStringLiteral("<th><p align=") + AlignText(column->Alignment) + text + QStringLiteral("</p></th>"));
    }
    Line(QStringLiteral("</tr>\r\n</tfoot>"));
}

} // namespace

QString GridHtmlDocument(const TDBGridEh *grid, const QString &title, bool groupByWay, bool groupByRegion)
{
    // A missing grid gives an empty string, not an empty table.
    if (!grid)
        return {};
    return THtmlWriter(grid, groupByWay, groupByRegion).Write(title);
}

void ExportGridToHtml(const TDBGridEh *grid, const QString &fileName, const QString &title, bool groupByWay,
                      bool groupByRegion)
{
    if (!grid)
        return;
    // Shared by the early refusal and the failed write, so both give the user the same message. It
    // always throws, so nothing after a call to it runs.
    const auto fail = [&fileName] {
        throw Exception(Format(QString::fromUtf16(u"Не удается создать файл %s.\r\n\r\nНеверный путь или имя файла, "
                                                  u"либо файл занят другим приложением"),
                               {fileName}));
    };
    // The temporary file below would replace a write-protected file by renaming
    // over it; such a file is refused as one that cannot be written. The owner's
    // bit is asked too, as the user may be allowed to write anything.
    const QFileInfo target(fileName);
    if (target.exists() && target.isFile()
        && (!target.isWritable() || !(target.permissions() & QFileDevice::WriteOwner)))
        fail();
    // A link in the place of the file or of its folder may have been planted by another user to have the document
    // overwrite a file of ours; it is refused, never followed.
    const QString folder = target.absolutePath();
    if (target.isSymLink() || QFileInfo(folder).isSymLink())
        throw Exception(Format(QString::fromUtf16(u"Документ \"%s\" не записан: на месте файла или его папки "
                                                  u"лежит ссылка."),
                               {QDir::toNativeSeparators(fileName)}));
    // The whole document is built in memory before the disk is touched, and outside the try block,
    // so an error while reading the grid keeps its own message.
    const QByteArray bytes = EncodeHtml(GridHtmlDocument(grid, title, groupByWay, groupByRegion));
    // The document goes to a temporary file that replaces the target only once it is complete (renamed over the
    // name, link or not), so a failure at any step leaves nothing behind.
    try {
        // The absolute path refers to the same place that was checked above.
        ReplaceDocumentFile(target.absoluteFilePath(), bytes);
    } catch (const Exception &) {
        // The caught error's own text is dropped in favour of the general message about the path
        // or a busy file.
        fail();
    }
}
