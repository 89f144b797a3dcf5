/*
 * Fills one small template twice, saves two .docx files and has the real office turn both into
 * PDFs in a single ConvertToPdf call, then counts the pages of each PDF. The template, documents
 * and PDFs share one temporary folder, removed when the test returns.
 */
#include "office_fixture.h"
#include "platform/office/docx_document.h"
#include "platform/office/office_renderer.h"

#include <QTemporaryDir>
#include <QTest>

// Runs the real office (tests labelled "office"); skipped where it is not installed.
class TestOfficeConvert : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void MadeDocumentsConvertInOneStart();
};

void TestOfficeConvert::MadeDocumentsConvertInOneStart()
{
    TOfficeRenderer renderer;
    if (!renderer.IsAvailable())
        QSKIP("soffice is not on the PATH: install libreoffice-writer-nogui to run the office tests");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString templatePath = dir.filePath(QStringLiteral("Form.dotx"));
    // Each break sits in a paragraph of its own between two texts, so two breaks split the body
    // into the three pages counted at the end.
    const QByteArray pageBreak = "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
    QVERIFY(OfficeFixture::WriteTemplate(
        templatePath,
        "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"Name\"/><w:bookmarkEnd w:id=\"0\"/></w:p>" + pageBreak
            + "<w:p><w:r><w:t>2</w:t></w:r></w:p>" + pageBreak + "<w:p><w:r><w:t>3</w:t></w:r></w:p>",
        "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"Page\"/><w:bookmarkEnd w:id=\"1\"/></w:p>"));

    QStringList files;
    for (int i = 0; i < 2; ++i) {
        auto doc = TDocxDocument::FromTemplate(templatePath);
        QVERIFY(doc->GoToBookmark(QStringLiteral("Name")));
        // The angle brackets and the ampersand are XML markup, so they must be escaped on saving
        // or the document would not parse.
        doc->InsertText(QStringLiteral("Мост <через> реку & овраг"));
        doc->OpenPageHeader();
        QVERIFY(doc->GoToBookmark(QStringLiteral("Page")));
        doc->InsertPageNumber();
        // Numbering from 4 changes the printed numbers to 4, 5 and 6, while the page count stays
        // 3.
        doc->SetFirstPageNumber(4);
        files.append(dir.filePath(QStringLiteral("Документ %1.docx").arg(i)));
        doc->SaveAs(files.last());
    }
    const QStringList pdfs = renderer.ConvertToPdf(files, dir.filePath(QStringLiteral("pdf")));
    QCOMPARE(pdfs.size(), 2);
    for (const QString &pdf : pdfs)
        QCOMPARE(TOfficeRenderer::PdfPageCount(pdf), 3);
}

QTEST_GUILESS_MAIN(TestOfficeConvert)
#include "test_office_convert.moc"
