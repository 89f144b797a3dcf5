#include "office_fixture.h"
#include "platform/office/docx_document.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <pugixml.hpp>
#include <zip.h>

using namespace OfficeFixture;

namespace {

pugi::xml_document Parse(const QByteArray &xml)
{
    pugi::xml_document doc;
    doc.load_buffer(xml.constData(), size_t(xml.size()));
    return doc;
}

size_t Count(const pugi::xml_document &doc, const char *xpath)
{
    return doc.select_nodes(xpath).size();
}

bool WellFormed(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

// A table: a heading row whose last cell holds "StartTable", then one data row whose first cell is numbered and
// whose other cells are bold.
QByteArray NumberedTable(int cells)
{
    return "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>"
           + Row(cells, {}, {}, "<w:bookmarkStart w:id=\"7\" w:name=\"StartTable\"/><w:bookmarkEnd w:id=\"7\"/>")
           + Row(1, "<w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"3\"/></w:numPr></w:pPr>")
                 .replace("</w:tr>", "")
           + Row(cells - 1, {}, "<w:rPr><w:b/></w:rPr>").replace("<w:tr>", "") + "</w:tbl><w:p/>";
}

} // namespace

class TestDocxDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void TextOverBookmark_data();
    void TextOverBookmark();
    void EmptyTextChangesNothing();
    void DamagedBookmarksKeepTheStory_data();
    void DamagedBookmarksKeepTheStory();
    void HeaderBookmarkAndPageNumber();
    void StartingNumber_data();
    void StartingNumber();
    void AddedRowsKeepFormatAndNumbering();
    void MergedRowSpansAllCells();
    void KeepWithNextToggles();
    void EndThenLeftLandsInLastCell();
    void UnsafeTextGivesValidPackage();
    void SavedPackageKeepsOtherParts();
    void OtherNamespacePrefix_data();
    void OtherNamespacePrefix();
    void BadInputsNamePath_data();
    void BadInputsNamePath();
    void DeeplyNestedWrappers();
    void HostilePackageStaysInMemory();
    void DamagedEntryNamesRefused_data();
    void DamagedEntryNamesRefused();
    void SaveRefusesLinks_data();
    void SaveRefusesLinks();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString Path(const QString &name) const { return m_dir->filePath(name); }
    std::unique_ptr<TDocxDocument> Make(const QByteArray &body, const QByteArray &header = QByteArray());
};

void TestDocxDocument::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

std::unique_ptr<TDocxDocument> TestDocxDocument::Make(const QByteArray &body, const QByteArray &header)
{
    const QString path = Path(QStringLiteral("t.dotx"));
    if (!WriteTemplate(path, body, header))
        return nullptr;
    return TDocxDocument::FromTemplate(path);
}

void TestDocxDocument::TextOverBookmark_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("paragraphText");
    QTest::addColumn<QString>("format");

    QTest::newRow("three runs keep the first one's format")
        << QByteArray("<w:p><w:r><w:t xml:space=\"preserve\">До </w:t></w:r><w:bookmarkStart w:id=\"0\" w:name=\"B\"/>"
                      "<w:r><w:rPr><w:b/></w:rPr><w:t>a</w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t>b</w:t></w:r>"
                      "<w:r><w:rPr><w:u w:val=\"single\"/></w:rPr><w:t>c</w:t></w:r><w:bookmarkEnd w:id=\"0\"/>"
                      "<w:r><w:t xml:space=\"preserve\"> после</w:t></w:r></w:p>")
        << QStringLiteral("Мост") << QStringLiteral("До Мост после") << QStringLiteral("b");
    QTest::newRow("collapsed takes the text before it")
        << QByteArray("<w:p><w:r><w:rPr><w:i/></w:rPr><w:t>x</w:t></w:r><w:bookmarkStart w:id=\"0\" w:name=\"B\"/>"
                      "<w:bookmarkEnd w:id=\"0\"/></w:p>")
        << QStringLiteral("5") << QStringLiteral("x5") << QStringLiteral("i");
    QTest::newRow("line break character")
        << QByteArray("<w:p><w:bookmarkStart w:id=\"0\" w:name=\"B\"/><w:r><w:t>old</w:t></w:r>"
                      "<w:bookmarkEnd w:id=\"0\"/></w:p>")
        << QStringLiteral("one\x0Btwo\r\nthree") << QStringLiteral("one\x0Btwo\x0Bthree") << QString();
    QTest::newRow("over two paragraphs") << QByteArray(
        "<w:p><w:r><w:t>A</w:t></w:r><w:bookmarkStart w:id=\"0\" w:name=\"B\"/>"
        "<w:r><w:rPr><w:b/></w:rPr><w:t>x</w:t></w:r></w:p><w:p><w:r><w:t>y</w:t></w:r>"
        "<w:bookmarkEnd w:id=\"0\"/><w:r><w:t>Z</w:t></w:r></w:p>")
                                         << QStringLiteral("new") << QStringLiteral("AnewZ") << QStringLiteral("b");
}

void TestDocxDocument::TextOverBookmark()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QFETCH(QString, paragraphText);
    QFETCH(QString, format);

    auto doc = Make(body);
    QVERIFY(doc);
    QVERIFY(doc->GoToBookmark(QStringLiteral("B")));
    doc->InsertText(text);

    const pugi::xml_document xml = Parse(doc->PartXml(QStringLiteral("word/document.xml")));
    QCOMPARE(Count(xml, "//w:p"), size_t(1));
    QString all;
    for (const pugi::xpath_node &n : xml.select_nodes("//*[self::w:t or self::w:br]")) {
        all += QString::fromUtf8(n.node().name()) == QLatin1String("w:br") ? QStringLiteral("\x0B")
                                                                           : QString::fromUtf8(n.node().text().get());
    }
    QCOMPARE(all, paragraphText);
    // The bookmark still marks the new text, which has the first run's format alone.
    QVERIFY(doc->GoToBookmark(QStringLiteral("B")));
    QCOMPARE(doc->SelectionText(), QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\x0B")));
    const pugi::xml_node first = xml.select_node("//w:bookmarkStart/following-sibling::w:r[1]").node();
    QVERIFY(first);
    const pugi::xml_node rPr = first.child("w:rPr");
    QCOMPARE(std::distance(rPr.begin(), rPr.end()), format.isEmpty() ? 0 : 1);
    if (!format.isEmpty())
        QVERIFY(rPr.child((QStringLiteral("w:") + format).toLatin1().constData()));
}

void TestDocxDocument::EmptyTextChangesNothing()
{
    auto doc = Make("<w:p><w:bookmarkStart w:id=\"0\" w:name=\"B\"/><w:r><w:t>placeholder</w:t></w:r>"
                    "<w:bookmarkEnd w:id=\"0\"/></w:p>");
    QVERIFY(doc);
    const QByteArray before = doc->PartXml(QStringLiteral("word/document.xml"));
    QVERIFY(doc->GoToBookmark(QStringLiteral("B")));
    doc->InsertText(QString());
    QCOMPARE(doc->PartXml(QStringLiteral("word/document.xml")), before);
    QCOMPARE(doc->SelectionText(), QStringLiteral("placeholder"));
}

void TestDocxDocument::DamagedBookmarksKeepTheStory_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    QTest::newRow("no end") << QByteArray(
        "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"B\"/><w:r><w:t>keep</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>also</w:t></w:r></w:p>")
                            << QStringLiteral("newkeep\nalso");
    QTest::newRow("end before start") << QByteArray("<w:p><w:bookmarkEnd w:id=\"0\"/><w:r><w:t>keep</w:t></w:r>"
                                                    "<w:bookmarkStart w:id=\"0\" w:name=\"B\"/></w:p>")
                                      << QStringLiteral("keepnew");
    QTest::newRow("between table rows") << QByteArray(
        "<w:tbl><w:bookmarkStart w:id=\"0\" w:name=\"B\" w:colFirst=\"0\" w:colLast=\"0\"/>" + Row(1)
        + "<w:bookmarkEnd w:id=\"0\"/></w:tbl><w:p/>")
                                        << QStringLiteral("new\n");
    QTest::newRow("end in an earlier paragraph")
        << QByteArray("<w:p><w:bookmarkEnd w:id=\"0\"/><w:r><w:t>first</w:t></w:r></w:p>"
                      "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"B\"/><w:r><w:t>keep</w:t></w:r></w:p>"
                      "<w:p><w:r><w:t>after</w:t></w:r></w:p>")
        << QStringLiteral("first\nnewkeep\nafter");
}

void TestDocxDocument::DamagedBookmarksKeepTheStory()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    auto doc = Make(body);
    QVERIFY(doc);
    QVERIFY(doc->GoToBookmark(QStringLiteral("B")));
    doc->InsertText(QStringLiteral("new"));
    const pugi::xml_document xml = Parse(doc->PartXml(QStringLiteral("word/document.xml")));
    QStringList paragraphs;
    for (const pugi::xpath_node &p : xml.select_nodes("//w:p")) {
        QString line;
        for (const pugi::xpath_node &t : p.node().select_nodes(".//w:t"))
            line += QString::fromUtf8(t.node().text().get());
        paragraphs.append(line);
    }
    QCOMPARE(paragraphs.join(u'\n'), text);
    // No paragraph was put where the schema allows none.
    QCOMPARE(Count(xml, "//w:tbl/w:p"), size_t(0));
    QCOMPARE(Count(xml, "//w:tr/w:p"), size_t(0));
}

void TestDocxDocument::HeaderBookmarkAndPageNumber()
{
    auto doc = Make("<w:p><w:r><w:t>body</w:t></w:r></w:p>",
                    "<w:p><w:r><w:t xml:space=\"preserve\">Код </w:t></w:r><w:bookmarkStart w:id=\"1\" w:name=\"Код\"/>"
                    "<w:bookmarkEnd w:id=\"1\"/><w:r><w:rPr><w:sz w:val=\"18\"/></w:rPr>"
                    "<w:t xml:space=\"preserve\"> стр. </w:t></w:r><w:bookmarkStart w:id=\"2\" w:name=\"Page\"/>"
                    "<w:bookmarkEnd w:id=\"2\"/></w:p>");
    QVERIFY(doc);
    QVERIFY(doc->BookmarkNames().contains(QStringLiteral("Код")));
    doc->OpenPageHeader();
    QVERIFY(doc->GoToBookmark(QStringLiteral("Код")));
    doc->InsertText(QStringLiteral("0123"));
    QVERIFY(doc->GoToBookmark(QStringLiteral("Page")));
    doc->InsertPageNumber();
    doc->ClosePageHeader();

    const pugi::xml_document header = Parse(doc->PartXml(QStringLiteral("word/header1.xml")));
    QCOMPARE(QString::fromUtf8(header.select_node("//w:t[.='0123']").node().text().get()), QStringLiteral("0123"));
    QCOMPARE(Count(header, "//w:fldChar[@w:fldCharType='begin']"), size_t(1));
    QCOMPARE(Count(header, "//w:fldChar[@w:fldCharType='separate']"), size_t(1));
    QCOMPARE(Count(header, "//w:fldChar[@w:fldCharType='end']"), size_t(1));
    QCOMPARE(QString::fromUtf8(header.select_node("//w:instrText").node().text().get()).trimmed(),
             QStringLiteral("PAGE"));
    // The field takes the format of the header text before it.
    QVERIFY(header.select_node("//w:r[w:instrText]/w:rPr/w:sz[@w:val='18']"));
    QVERIFY(!doc->PartXml(QStringLiteral("word/document.xml")).contains("0123"));
}

void TestDocxDocument::StartingNumber_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("continues after three pages") << 4;
    QTest::newRow("first document") << 1;
}

void TestDocxDocument::StartingNumber()
{
    QFETCH(int, number);
    auto doc = Make("<w:p/>");
    QVERIFY(doc);
    QCOMPARE(doc->FirstPageNumber(), 0);
    doc->SetFirstPageNumber(number);
    QCOMPARE(doc->FirstPageNumber(), number);
    const pugi::xml_document xml = Parse(doc->PartXml(QStringLiteral("word/document.xml")));
    // In the schema's place: after the margins, before the columns.
    const pugi::xml_node numbering = xml.select_node("//w:sectPr/w:pgNumType").node();
    QCOMPARE(numbering.attribute("w:start").as_int(), number);
    QCOMPARE(QString::fromUtf8(numbering.previous_sibling().name()), QStringLiteral("w:pgMar"));
    QCOMPARE(QString::fromUtf8(numbering.next_sibling().name()), QStringLiteral("w:cols"));
}

void TestDocxDocument::AddedRowsKeepFormatAndNumbering()
{
    auto doc = Make(NumberedTable(4));
    QVERIFY(doc);
    QVERIFY(doc->GoToBookmark(QStringLiteral("StartTable")));
    // Two records of three values, each row's first cell left to the numbering.
    for (int record = 0; record < 2; ++record) {
        doc->NextCell();
        doc->NextCell();
        doc->InsertText(QStringLiteral("title %1").arg(record));
        doc->NextCell();
        doc->InsertText(QStringLiteral("producer"));
        doc->NextCell();
        doc->InsertText(QStringLiteral("place"));
    }
    const pugi::xml_document xml = Parse(doc->PartXml(QStringLiteral("word/document.xml")));
    QCOMPARE(Count(xml, "//w:tr"), size_t(3));
    const pugi::xpath_node_set rows = xml.select_nodes("//w:tr");
    const pugi::xml_node added = rows[2].node();
    QCOMPARE(Count(xml, "//w:tr[3]/w:tc"), size_t(4));
    QVERIFY(added.select_node("w:tc[1]/w:p/w:pPr/w:numPr/w:numId[@w:val='3']"));
    QVERIFY(added.select_node("w:tc[2]/w:p/w:r/w:rPr/w:b"));
    QCOMPARE(QString::fromUtf8(added.select_node("w:tc[2]//w:t").node().text().get()), QStringLiteral("title 1"));
    QCOMPARE(added.select_node("w:tc[4]/w:tcPr/w:tcW").node().attribute("w:w").as_int(), 1000);
    QCOMPARE(Count(xml, "//w:tr[3]/w:tc[1]//w:t"), size_t(0));
    QCOMPARE(Count(xml, "//w:bookmarkStart[@w:name='StartTable']"), size_t(1));
    QCOMPARE(QString::fromUtf8(rows[1].node().select_node("w:tc[4]//w:t").node().text().get()),
             QStringLiteral("place"));
}

void TestDocxDocument::MergedRowSpansAllCells()
{
    auto doc = Make(NumberedTable(6));
    QVERIFY(doc);
    QVERIFY(doc->GoToBookmark(QStringLiteral("StartTable")));
    for (int i = 0; i < 6 + 2; ++i)
        doc->NextCell();
    doc->InsertText(QStringLiteral("position"));
    doc->SelectRow();
    doc->PrevCell();
    doc->PrevCell();
    doc->SelectRow();
    doc->MergeCells();
    doc->CenterParagraphs();
    doc->InsertText(QStringLiteral("Раздел 1\x0BЭлемент"));

    const pugi::xml_document xml = Parse(doc->PartXml(QStringLiteral("word/document.xml")));
    QCOMPARE(Count(xml, "//w:tr"), size_t(3));
    QCOMPARE(Count(xml, "//w:tr[2]/w:tc"), size_t(1));
    const pugi::xml_node merged = xml.select_node("//w:tr[2]/w:tc").node();
    QCOMPARE(merged.select_node("w:tcPr/w:gridSpan").node().attribute("w:val").as_int(), 6);
    QCOMPARE(merged.select_node("w:tcPr/w:tcW").node().attribute("w:w").as_int(), 6000);
    QVERIFY(merged.select_node("w:p/w:pPr/w:jc[@w:val='center']"));
    QCOMPARE(Count(xml, "//w:tr[2]//w:br"), size_t(1));
    // The heading is not counted in the numbered list; the next row still is.
    QCOMPARE(Count(xml, "//w:tr[2]//w:numPr"), size_t(0));
    QCOMPARE(Count(xml, "//w:tr[3]/w:tc[1]/w:p/w:pPr/w:numPr"), size_t(1));
    QCOMPARE(Count(xml, "//w:tr[3]/w:tc"), size_t(6));
    QCOMPARE(QString::fromUtf8(xml.select_node("//w:tr[3]/w:tc[2]//w:t").node().text().get()),
             QStringLiteral("position"));
}

void TestDocxDocument::KeepWithNextToggles()
{
    auto doc = Make(NumberedTable(6));
    QVERIFY(doc);
    QVERIFY(doc->GoToBookmark(QStringLiteral("StartTable")));
    doc->NextCell();
    doc->SelectRow();
    auto keep = [&] {
        const pugi::xml_document xml = Parse(doc->PartXml(QStringLiteral("word/document.xml")));
        return Count(xml, "//w:tr[2]//w:pPr/w:keepNext");
    };
    QCOMPARE(keep(), size_t(0));
    doc->ToggleKeepWithNext();
    QCOMPARE(keep(), size_t(6));
    // keepNext goes before the numbering, as the schema orders them.
    const pugi::xml_document xml = Parse(doc->PartXml(QStringLiteral("word/document.xml")));
    QCOMPARE(QString::fromUtf8(xml.select_node("//w:tr[2]/w:tc[1]/w:p/w:pPr/w:keepNext").node().next_sibling().name()),
             QStringLiteral("w:numPr"));
    doc->ToggleKeepWithNext();
    QCOMPARE(keep(), size_t(0));
}

void TestDocxDocument::EndThenLeftLandsInLastCell()
{
    auto doc = Make("<w:p><w:r><w:t>Ведомость</w:t></w:r></w:p>" + NumberedTable(6));
    QVERIFY(doc);
    doc->GoToEnd();
    doc->MoveLeftChar();
    QCOMPARE(doc->SelectionText(), QStringLiteral("c5"));
    doc->NextCell();
    doc->InsertText(QStringLiteral("added"));
    const pugi::xml_document xml = Parse(doc->PartXml(QStringLiteral("word/document.xml")));
    QCOMPARE(Count(xml, "//w:tr"), size_t(3));
    QCOMPARE(QString::fromUtf8(xml.select_node("//w:tr[3]/w:tc[1]//w:t").node().text().get()), QStringLiteral("added"));
}

void TestDocxDocument::UnsafeTextGivesValidPackage()
{
    auto doc = Make("<w:p><w:bookmarkStart w:id=\"0\" w:name=\"B\"/><w:bookmarkEnd w:id=\"0\"/></w:p>");
    QVERIFY(doc);
    QVERIFY(doc->GoToBookmark(QStringLiteral("B")));
    const QString text = QStringLiteral("a<b&c\"d'\x01\x1F\tе") + QChar(0xFFFF) + QChar(0xD800) + u'z';
    doc->InsertText(text);
    const QString path = Path(QStringLiteral("out.docx"));
    doc->SaveAs(path);
    QVERIFY(!doc->IsModified());

    auto back = TDocxDocument::Open(path);
    const QByteArray xml = back->PartXml(QStringLiteral("word/document.xml"));
    QVERIFY(WellFormed(xml));
    QVERIFY(xml.contains("a&lt;b&amp;c"));
    QVERIFY(!xml.contains('\x01'));
    QVERIFY(back->GoToBookmark(QStringLiteral("B")));
    QCOMPARE(back->SelectionText(), QStringLiteral("a<b&c\"d'\tеz"));
    // The made document is a document, no longer a template.
    const QByteArray types = back->PartXml(QStringLiteral("[Content_Types].xml"));
    QVERIFY(types.contains("wordprocessingml.document.main+xml"));
    QVERIFY(!types.contains("template.main+xml"));
}

void TestDocxDocument::SavedPackageKeepsOtherParts()
{
    auto doc = Make("<w:p/>");
    QVERIFY(doc);
    const QString path = Path(QStringLiteral("kept.docx"));
    doc->SaveAs(path);
    auto back = TDocxDocument::Open(path);
    QCOMPARE(back->PartNames(), doc->PartNames());
    QVERIFY(back->PartXml(QStringLiteral("word/styles.xml")).contains("<!-- kept as it is -->"));
    QCOMPARE(back->FileName(), QFileInfo(path).absoluteFilePath());
    // No temporary file is left beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 2);

    const QString unwritable = Path(QStringLiteral("missing/folder/x.docx"));
    try {
        doc->SaveAs(unwritable);
        QFAIL("saved into a missing folder");
    } catch (const EOfficeError &e) {
        QVERIFY2(e.Message().contains(unwritable), qPrintable(e.Message()));
    }
}

void TestDocxDocument::OtherNamespacePrefix_data()
{
    QTest::addColumn<QByteArray>("prefix");
    QTest::newRow("another prefix") << QByteArray("ns0:");
    QTest::newRow("default namespace") << QByteArray();
}

void TestDocxDocument::OtherNamespacePrefix()
{
    QFETCH(QByteArray, prefix);
    const QByteArray p = prefix;
    const QByteArray binding = prefix.isEmpty() ? QByteArray("xmlns") : "xmlns:" + prefix.chopped(1);
    // Attributes of the namespace are always prefixed; with a default namespace they use a second prefix.
    const QByteArray a = prefix.isEmpty() ? QByteArray("x:") : prefix;
    const QByteArray extra = prefix.isEmpty() ? QByteArray(" xmlns:x=\"http://schemas.openxmlformats.org/"
                                                           "wordprocessingml/2006/main\"")
                                              : QByteArray();
    auto parts = TemplateParts("<w:p/>");
    for (auto &[name, data] : parts) {
        if (name == "word/document.xml")
            data = "<" + p + "document " + binding + "=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
                   + extra + "><" + p + "body><" + p + "p><" + p + "bookmarkStart " + a + "id=\"0\" " + a
                   + "name=\"B\"/><" + p + "r><" + p + "rPr><" + p + "b/></" + p + "rPr><" + p + "t>old</" + p + "t></"
                   + p + "r><" + p + "bookmarkEnd " + a + "id=\"0\"/></" + p + "p></" + p + "body></" + p + "document>";
    }
    const QString path = Path(QStringLiteral("ns.dotx"));
    QVERIFY(WriteZip(path, parts));
    auto doc = TDocxDocument::FromTemplate(path);
    QVERIFY(doc->GoToBookmark(QStringLiteral("B")));
    doc->InsertText(QStringLiteral("new"));
    const QByteArray xml = doc->PartXml(QStringLiteral("word/document.xml"));
    QVERIFY(WellFormed(xml));
    const pugi::xml_document parsed = Parse(xml);
    QCOMPARE(QString::fromUtf8(parsed.select_node("//w:r[w:rPr/w:b]/w:t").node().text().get()), QStringLiteral("new"));
}

void TestDocxDocument::BadInputsNamePath_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << QStringLiteral("missing");
    QTest::newRow("not a zip") << QStringLiteral("text");
    QTest::newRow("no main part") << QStringLiteral("norels");
    QTest::newRow("malformed xml") << QStringLiteral("malformed");
    QTest::newRow("no body") << QStringLiteral("nobody");
    QTest::newRow("main part twice") << QStringLiteral("twice");
}

void TestDocxDocument::BadInputsNamePath()
{
    QFETCH(QString, kind);
    const QString path = Path(QStringLiteral("Form1.dotx"));
    auto parts = TemplateParts("<w:p/>");
    if (kind == QLatin1String("text")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PK not really a zip");
    } else if (kind != QLatin1String("missing")) {
        for (auto &[name, data] : parts) {
            if (kind == QLatin1String("norels") && name == "_rels/.rels")
                data = "<Relationships/>";
            if (kind == QLatin1String("malformed") && name == "word/document.xml")
                data = "<w:document><w:body><w:p></w:body>";
            if (kind == QLatin1String("nobody") && name == "word/document.xml")
                data = "<w:document " + Namespaces() + "/>";
        }
        if (kind == QLatin1String("twice"))
            parts.emplace_back("word/documenX.xml", "<w:document " + Namespaces() + "><w:body/></w:document>");
        QVERIFY(WriteZip(path, parts));
        if (kind == QLatin1String("twice")) {
            // The zip writer refuses a second entry of one name; the name is put in afterwards.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            bytes.replace("word/documenX.xml", "word/document.xml");
            QVERIFY(file.seek(0));
            QCOMPARE(file.write(bytes), bytes.size());
        }
    }
    try {
        TDocxDocument::FromTemplate(path);
        QFAIL("no error");
    } catch (const EOfficeError &e) {
        QVERIFY2(e.Message().contains(path), qPrintable(e.Message()));
    }
}

// Wrappers nested far deeper than any word processor writes them are walked without exhausting the stack.
void TestDocxDocument::DeeplyNestedWrappers()
{
    const int depth = 500000;
    QByteArray nested;
    nested.reserve(depth * 30);
    for (int i = 0; i < depth; ++i)
        nested += "<w:hyperlink>";
    nested += "<w:r><w:rPr><w:i/></w:rPr><w:t>deep</w:t></w:r>";
    for (int i = 0; i < depth; ++i)
        nested += "</w:hyperlink>";
    auto doc = Make("<w:p>" + nested + "<w:bookmarkStart w:id=\"0\" w:name=\"B\"/><w:bookmarkEnd w:id=\"0\"/></w:p>");
    QVERIFY(doc);
    QVERIFY(doc->GoToBookmark(QStringLiteral("B")));
    doc->InsertText(QStringLiteral("new"));
    QVERIFY(doc->GoToBookmark(QStringLiteral("B")));
    QCOMPARE(doc->SelectionText(), QStringLiteral("new"));
    // The new text took the format of the deep run before it.
    const QByteArray xml = doc->PartXml(QStringLiteral("word/document.xml"));
    const qsizetype at = xml.indexOf(">new<");
    QVERIFY(at > 0);
    QVERIFY(xml.mid(at - 60, 60).contains("w:i"));
}

// Entries named to climb out of a folder, or declaring a size no part of ours has, are never unpacked to disk:
// the first stays a name inside the saved package, the second refuses the template.
void TestDocxDocument::HostilePackageStaysInMemory()
{
    const QString folder = Path(QStringLiteral("in/deeper"));
    QVERIFY(QDir().mkpath(folder));
    auto parts = TemplateParts("<w:p/>");
    parts.emplace_back("../../escaped.xml", "<x/>");
    parts.emplace_back("/absolute.xml", "<x/>");
    const QString climbing = folder + QStringLiteral("/climbing.dotx");
    QVERIFY(WriteZip(climbing, parts));
    // Such names would pass into every document made from the template: it is refused as damaged.
    QVERIFY_THROWS_EXCEPTION(EOfficeError, TDocxDocument::FromTemplate(climbing));
    QVERIFY(!QFileInfo::exists(Path(QStringLiteral("escaped.xml"))));
    QVERIFY(!QFileInfo::exists(Path(QStringLiteral("in/escaped.xml"))));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/absolute.xml")));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 1);

    // A stored part whose central directory claims almost 4 GiB.
    auto small = TemplateParts("<w:p/>");
    small.emplace_back("word/huge.bin", QByteArray(64, 'x'));
    const QString huge = Path(QStringLiteral("huge.dotx"));
    QVERIFY(WriteZip(huge, small));
    QFile file(huge);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const QByteArray name("word/huge.bin");
    const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
    QVERIFY(central > 0);
    qsizetype entry = -1;
    for (qsizetype at = central; at >= 0; at = bytes.indexOf(QByteArray("PK\x01\x02", 4), at + 4)) {
        if (bytes.mid(at + 46, name.size()) == name)
            entry = at;
    }
    QVERIFY(entry > 0);
    for (int i = 0; i < 4; ++i)
        bytes[entry + 24 + i] = char(0xFF); // uncompressed size
    bytes[entry + 24] = char(0xF0);
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    try {
        TDocxDocument::FromTemplate(huge);
        QFAIL("a part of 4 GiB was taken");
    } catch (const EOfficeError &e) {
        QVERIFY2(e.Message().contains(huge), qPrintable(e.Message()));
    }
}

void TestDocxDocument::DamagedEntryNamesRefused_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("link");
    QTest::addColumn<QString>("why");
    QTest::newRow("climbing out") << QByteArray("../../x.xml") << false
                                  << QStringLiteral("имя части \"../../x.xml\" выходит за пределы пакета");
    QTest::newRow("climbing out inside") << QByteArray("word/../../x.xml") << false
                                         << QStringLiteral("имя части \"word/../../x.xml\" выходит за пределы пакета");
    QTest::newRow("absolute") << QByteArray("/etc/x.xml") << false
                              << QStringLiteral("абсолютное имя части \"/etc/x.xml\"");
    QTest::newRow("a drive") << QByteArray("C:/x.xml") << false << QStringLiteral("абсолютное имя части \"C:/x.xml\"");
    QTest::newRow("backslashes") << QByteArray("word\\..\\x.xml") << false
                                 << QStringLiteral("абсолютное имя части \"word\\..\\x.xml\"");
    QTest::newRow("an empty segment") << QByteArray("word//x.xml") << false
                                      << QStringLiteral("недопустимое имя части \"word//x.xml\"");
    QTest::newRow("a dot segment") << QByteArray("word/./x.xml") << false
                                   << QStringLiteral("недопустимое имя части \"word/./x.xml\"");
    QTest::newRow("a link") << QByteArray("word/media/image1.png") << true
                            << QStringLiteral("часть \"word/media/image1.png\" является ссылкой");
    QTest::newRow("a name repeated in another case")
        << QByteArray("Word/Document.xml") << false << QStringLiteral("часть Word/Document.xml в нём дважды");
}

// A template whose entries are no plain parts of it is refused as damaged, naming the template and the entry.
void TestDocxDocument::DamagedEntryNamesRefused()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, link);
    QFETCH(QString, why);
    const QString path = Path(QStringLiteral("Form0.dotx"));
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(archive);
    auto parts = TemplateParts("<w:p/>");
    parts.emplace_back(name, link ? QByteArray("/home/someone/.ssh/id_rsa") : QByteArray("<x/>"));
    for (const auto &[part, data] : parts) {
        zip_source_t *source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index = zip_file_add(archive, part.constData(), source, ZIP_FL_ENC_UTF_8);
        QVERIFY(index >= 0);
        if (link && part == name)
            QCOMPARE(zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                      zip_uint32_t(0120777) << 16),
                     0);
    }
    QCOMPARE(zip_close(archive), 0);
    try {
        TDocxDocument::FromTemplate(path);
        QFAIL("the template was taken");
    } catch (const EOfficeError &e) {
        QCOMPARE(e.Message(), QStringLiteral("Шаблон %1 повреждён: %2.").arg(path, why));
    }
    // A document read back is refused alike.
    QVERIFY_THROWS_EXCEPTION(EOfficeError, TDocxDocument::Open(path));
}

void TestDocxDocument::SaveRefusesLinks_data()
{
    QTest::addColumn<bool>("folderIsLink");
    QTest::newRow("a link in the document's place") << false;
    QTest::newRow("a link in the folder's place") << true;
}

// A link another user planted in a shared folder, named like the document or like its folder, must not make the
// save overwrite the file it points at: the save is refused, naming the link.
void TestDocxDocument::SaveRefusesLinks()
{
    QFETCH(bool, folderIsLink);
    auto doc = Make("<w:p><w:r><w:t>x</w:t></w:r></w:p>");
    QVERIFY(doc);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("victim")));
    const QString victim = Path(QStringLiteral("victim/Титул.docx"));
    QFile keep(victim);
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.write("keep");
    keep.close();
    QString link;
    QString target;
    if (folderIsLink) {
        link = Path(QStringLiteral("docs"));
        QVERIFY(QFile::link(Path(QStringLiteral("victim")), link));
        target = link + QStringLiteral("/Титул.docx");
    } else {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("docs")));
        link = Path(QStringLiteral("docs/Титул.docx"));
        QVERIFY(QFile::link(victim, link));
        target = link;
    }
    try {
        doc->SaveAs(target);
        QFAIL("the save followed a link");
    } catch (const EOfficeError &e) {
        QVERIFY2(e.Message().contains(QStringLiteral("\"%1\" лежит ссылка").arg(link))
                     || e.Message().contains(QStringLiteral("\"%1\" не записан: на его месте лежит ссылка").arg(link)),
                 qPrintable(e.Message()));
    }
    QVERIFY(keep.open(QIODevice::ReadOnly));
    QCOMPARE(keep.readAll(), QByteArray("keep"));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QDir(Path(QStringLiteral("victim"))).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // In a plain folder the document is saved, and saved again over itself.
    const QString plain = Path(QStringLiteral("Титул.docx"));
    doc->SaveAs(plain);
    doc->Save();
    QVERIFY(TDocxDocument::Open(plain)->PartNames().contains(QStringLiteral("word/document.xml")));
    QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral(".~*")}, QDir::Files | QDir::Hidden).size(), 0);
}

QTEST_GUILESS_MAIN(TestDocxDocument)
#include "test_docx_document.moc"
