/*
 * Builds word-processing packages from strings in memory: Row makes table-row markup for a
 * caller's body, TemplateParts wraps body and header into the six named parts of a package, and
 * WriteZip stores such a list as zip entries. WriteTemplate chains the last two. A test that needs
 * another part can add it to the list from TemplateParts before calling WriteZip. Markup passed in
 * is inserted unescaped, so it must already be well-formed XML using the w and r prefixes.
 */
#pragma once

// Small .dotx packages made in code for the engine tests: a body, an optional page header, and any extra part.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <utility>
#include <vector>

#include <zip.h>

namespace OfficeFixture {

// Attributes for a root element, with no space at either end: the caller supplies the space before
// them and the closing bracket.
inline QByteArray Namespaces()
{
    return "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
}

// A package of the given parts, written with libzip. True when written.
inline bool WriteZip(const QString &path, const std::vector<std::pair<QByteArray, QByteArray>> &parts)
{
    int error = 0;
    // ZIP_TRUNCATE drops the entries of a file already at this path, so the result holds just the
    // given parts.
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto &[name, data] : parts) {
        // The final 0 leaves the bytes owned by `parts`: libzip reads them in zip_close, so they
        // must stay alive and unchanged until then.
        zip_source_t *source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        if (!source || zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // A successful zip_file_add takes over the source; after a failure it is still ours to
            // free. Discarding the archive then writes nothing to disk.
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

// The body's content (paragraphs and tables; a section with a page header is added) and the header's content.
inline std::vector<std::pair<QByteArray, QByteArray>> TemplateParts(const QByteArray &body,
                                                                    const QByteArray &header = QByteArray())
{
    // The xml default is too general for the word parts, so each has its own override; the
    // template.main type is what marks the package as a template.
    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml\"/>"
        "<Override PartName=\"/word/header1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
        "</Types>";
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>";
    // rId2 must match the headerReference in the document's section, or the header is not found.
    const QByteArray documentRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
        "<Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" Target=\"header1.xml\"/>"
        "</Relationships>";
    // The section properties must stay last in the body. Sizes are in twentieths of a point: 11906
    // less margins of 1701 and 850 leaves 9355 for text.
    const QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document "
                                + Namespaces() + "><w:body>" + body
                                + "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId2\"/>"
                                  "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
                                  "<w:pgMar w:top=\"1134\" w:right=\"850\" w:bottom=\"1134\" w:left=\"1701\" "
                                  "w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/>"
                                  "<w:cols w:space=\"708\"/></w:sectPr></w:body></w:document>";
    // The header part exists even when no header is given; it then holds one empty paragraph, so
    // the relationship still has a target.
    const QByteArray headerPart = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:hdr " + Namespaces()
                                  + ">" + (header.isEmpty() ? QByteArray("<w:p/>") : header) + "</w:hdr>";
    const QByteArray styles = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:styles " + Namespaces()
                              + "><!-- kept as it is --></w:styles>";
    return {{"[Content_Types].xml", types},
            {"_rels/.rels", rels},
            {"word/_rels/document.xml.rels", documentRels},
            {"word/document.xml", document},
            {"word/header1.xml", headerPart},
            {"word/styles.xml", styles}};
}

inline bool WriteTemplate(const QString &path, const QByteArray &body, const QByteArray &header = QByteArray())
{
    return WriteZip(path, TemplateParts(body, header));
}

// A table row of cells, each a paragraph with the given properties and one run of the given format and text.
inline QByteArray Row(int cells, const QByteArray &pPr = QByteArray(), const QByteArray &rPr = QByteArray(),
                      const QByteArray &lastCellExtra = QByteArray())
{
    // Row(3) gives cells reading c1, c2 and c3; zero cells give an empty row element. The caller
    // supplies the surrounding table.
    QByteArray row = "<w:tr>";
    for (int i = 0; i < cells; ++i) {
        row += "<w:tc><w:tcPr><w:tcW w:w=\"1000\" w:type=\"dxa\"/></w:tcPr><w:p>" + pPr;
        // The extra markup lands inside the paragraph, after its properties, which must come
        // first, and before the run.
        if (i == cells - 1)
            row += lastCellExtra;
        row += "<w:r>" + rPr + "<w:t>c" + QByteArray::number(i + 1) + "</w:t></w:r></w:p></w:tc>";
    }
    return row + "</w:tr>";
}

} // namespace OfficeFixture
