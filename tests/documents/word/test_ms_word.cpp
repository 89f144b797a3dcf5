/*
 * Runs TMSWord against real .docx files in a temporary directory that is renewed for each test
 * run. The shell opener is swapped for a recorder, and where a test needs an office or printer, a
 * missing path or a small shell script takes its place. Most tests follow one path: build a
 * template, make documents from it, act on the active one, then check the object's answers or the
 * files on disk. The opener and program settings are global, so cleanup takes them back after each
 * test.
 */
#include "documents/word/ms_word.h"
#include "office_fixture.h"
#include "platform/shell/shell_open.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestMSWord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void FindDocument_data();
    void FindDocument();
    void NewDocumentIsSavedAndClosingSaves();
    void MissingBookmarksAreCollected();
    void VanishedFileIsNamed();
    void PreviewOpensTheFile();
    void WithoutOfficeDocumentsAreStillMade();
    void PagesCountedInOneStart();

private:
    QString Template();
    QString Script(const QString &name, const QByteArray &body);
    // Replacing the pointer in init destroys the previous QTemporaryDir, which removes that test's
    // files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Paths handed to the shell opener since init, in call order.
    QStringList m_opened;
};

void TestMSWord::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_opened.clear();
    // The lambda keeps a pointer to this object, so cleanup must take it out again.
    SetShellOpener([this](const QUrl &url) {
        m_opened.append(url.toLocalFile());
        return true;
    });
}

void TestMSWord::cleanup()
{
    SetShellOpener({});
    // These settings are static and would otherwise reach the next test. Qt Test runs cleanup
    // after a failed check too, so a test that returns early leaves no program path behind.
    TOfficeRenderer::SetOfficeProgram(QString());
    TOfficeRenderer::SetPrintProgram(QString());
}

// Each call rewrites the same Form1.dotx. The body holds the empty bookmark Brd_Name and the
// second part the bookmark Page; their ids differ because Word pairs a bookmark's start and end by
// id.
QString TestMSWord::Template()
{
    const QString path = m_dir->filePath(QStringLiteral("Form1.dotx"));
    OfficeFixture::WriteTemplate(
        path, "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"Brd_Name\"/><w:bookmarkEnd w:id=\"0\"/></w:p>",
        "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"Page\"/><w:bookmarkEnd w:id=\"1\"/></w:p>");
    return path;
}

// Returns the path of a runnable script, or an empty string if the file can't be created.
QString TestMSWord::Script(const QString &name, const QByteArray &body)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("#!/bin/sh\n" + body + "\n");
    // Closing flushes the text first, so the script is complete before it is made executable.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void TestMSWord::FindDocument_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::newRow("file name") << QStringLiteral("Общие сведения.docx") << true;
    QTest::newRow("without extension") << QStringLiteral("Общие сведения") << true;
    QTest::newRow("old extension") << QStringLiteral("Общие сведения.doc") << true;
    // A marker, not a path: Qt Test builds the rows before init has made the directory, so the
    // test swaps in the real path later.
    QTest::newRow("path") << QStringLiteral("<path>") << true;
    QTest::newRow("other case") << QStringLiteral("общие сведения.docx") << false;
    QTest::newRow("other name") << QStringLiteral("Опоры") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestMSWord::FindDocument()
{
    QFETCH(QString, name);
    QFETCH(bool, found);
    TMSWord word;
    const QString file = m_dir->filePath(QStringLiteral("Общие сведения.docx"));
    word.NewDocument(Template(), file);
    // The second document becomes the active one, so a failed search can be told from a successful
    // one by the active name.
    word.NewDocument(Template(), m_dir->filePath(QStringLiteral("Титул.docx")));
    if (name == QLatin1String("<path>"))
        name = file;
    QCOMPARE(word.FindDocument(name), found);
    // A search that finds nothing must leave the active document alone: looking for "Опоры" still
    // gives Титул.docx.
    QCOMPARE(QFileInfo(word.ActiveFileName()).fileName(),
             found ? QStringLiteral("Общие сведения.docx") : QStringLiteral("Титул.docx"));
}

void TestMSWord::NewDocumentIsSavedAndClosingSaves()
{
    const QString file = m_dir->filePath(QStringLiteral("Общие сведения.docx"));
    {
        TMSWord word;
        word.NewDocument(Template(), file);
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(word.GetWindowCount(), 1);
        QVERIFY(word.GoToBookmark(QStringLiteral("Brd_Name")));
        word.InsertText(QStringLiteral("Мост через р. Лугу"));
        // Closing a name that isn't open changes nothing; the count stays at 1.
        word.CloseDocument(QStringLiteral("Опоры"));
        QCOMPARE(word.GetWindowCount(), 1);
        // The name without its extension is enough to close the document.
        word.CloseDocument(QStringLiteral("Общие сведения"));
        QCOMPARE(word.GetWindowCount(), 0);
    }
    // The TMSWord object is gone here, so the text can come only from the file that closing wrote.
    auto back = TDocxDocument::Open(file);
    QVERIFY(back->GoToBookmark(QStringLiteral("Brd_Name")));
    // The inserted text must lie inside the bookmark, otherwise selecting the bookmark again would
    // not return it.
    QCOMPARE(back->SelectionText(), QStringLiteral("Мост через р. Лугу"));
}

void TestMSWord::MissingBookmarksAreCollected()
{
    TMSWord word;
    word.NewDocument(Template(), m_dir->filePath(QStringLiteral("Титул.docx")));
    QVERIFY(!word.GoToBookmark(QStringLiteral("Brd_Km")));
    // The repeated request must not add a second entry: three failed lookups give two missing
    // names, and two sentences in the text.
    QVERIFY(!word.GoToBookmark(QStringLiteral("Brd_Km")));
    QVERIFY(!word.GoToBookmark(QStringLiteral("PagesF2")));
    QVERIFY(word.GoToBookmark(QStringLiteral("Brd_Name")));
    QCOMPARE(word.MissingBookmarks().size(), size_t(2));
    const QString text = word.MissingBookmarksText();
    QCOMPARE(text.count(QStringLiteral("Восстановите в шаблоне документа закладку")), 2);
    QVERIFY(text.contains(QStringLiteral("\"Brd_Km\"")));
    QVERIFY(text.contains(QStringLiteral("Титул.docx")));
}

void TestMSWord::VanishedFileIsNamed()
{
    TMSWord word;
    const QString file = m_dir->filePath(QStringLiteral("Титул.docx"));
    word.NewDocument(Template(), file);
    QVERIFY(word.FindDocument(QStringLiteral("Титул")));
    QVERIFY(QFile::remove(file));
    // The document is still open in the object, yet the search fails once its file is gone.
    // FileNameOf still knows the path, so a message can name it.
    QVERIFY(!word.FindDocument(QStringLiteral("Титул")));
    QCOMPARE(word.FileNameOf(QStringLiteral("Титул")), file);
    try {
        word.PreviewDocument();
        QFAIL("showed a vanished file");
    } catch (const EOfficeError &e) {
        QVERIFY2(e.Message().contains(QDir::toNativeSeparators(file)), qPrintable(e.Message()));
    }
    QVERIFY(m_opened.isEmpty());
}

void TestMSWord::PreviewOpensTheFile()
{
    TMSWord word;
    const QString file = m_dir->filePath(QStringLiteral("Опоры.docx"));
    word.NewDocument(Template(), file);
    QVERIFY(word.FindDocument(QStringLiteral("Опоры.docx")));
    QVERIFY(word.GoToBookmark(QStringLiteral("Brd_Name")));
    word.InsertText(QStringLiteral("shown"));
    // Nothing saves explicitly after InsertText, so the preview itself has to write the change
    // before the file is opened.
    word.PreviewDocument();
    QCOMPARE(m_opened, QStringList{file});
    // What is shown holds every change.
    QVERIFY(TDocxDocument::Open(file)->PartXml(QStringLiteral("word/document.xml")).contains("shown"));
}

void TestMSWord::WithoutOfficeDocumentsAreStillMade()
{
    // No file of this name is created, so the office program can't be started.
    TOfficeRenderer::SetOfficeProgram(m_dir->filePath(QStringLiteral("no-soffice")));
    TMSWord word;
    const QString file = m_dir->filePath(QStringLiteral("Титул.docx"));
    word.NewDocument(Template(), file);
    QVERIFY(QFileInfo::exists(file));
    // Counting pages reports the missing office as -1, while printing below throws.
    QCOMPARE(word.GetPageCount(), -1);
    try {
        word.PrintDocument();
        QFAIL("printed without an office");
    } catch (const EOfficeUnavailable &e) {
        QVERIFY(e.Message().contains(QLatin1String("libreoffice-writer-nogui")));
        QVERIFY2(e.Message().contains(QDir::toNativeSeparators(m_dir->path())), qPrintable(e.Message()));
    }
}

void TestMSWord::PagesCountedInOneStart()
{
    // A stand-in office: logs each start and writes, for every document, a PDF of two pages.
    const QString log = m_dir->filePath(QStringLiteral("starts.txt"));
    // The loop keeps the argument after --outdir as the target directory, so that option must come
    // before the documents. For Титул.docx it writes Титул.pdf, whose /Count 2 is the page count
    // expected below.
    TOfficeRenderer::SetOfficeProgram(
        Script(QStringLiteral("soffice"), "echo start >> '" + log.toUtf8()
                                              + "'\n"
                                                "out=''; next=''\n"
                                                "for a in \"$@\"; do\n"
                                                "  if [ \"$next\" = 1 ]; then out=\"$a\"; next=''; continue; fi\n"
                                                "  [ \"$a\" = --outdir ] && next=1\n"
                                                "  case \"$a\" in *.docx) b=$(basename \"$a\" .docx);\n"
                                                "    printf '%%PDF-1.4\\n2 0 obj<</Type/Pages/Count 2>>endobj\\n' "
                                                "> \"$out/$b.pdf\";; esac\n"
                                                "done"));
    const QString printed = m_dir->filePath(QStringLiteral("printed.txt"));
    TOfficeRenderer::SetPrintProgram(Script(QStringLiteral("lp"), "echo \"$@\" >> '" + printed.toUtf8() + "'"));

    TMSWord word;
    word.NewDocument(Template(), m_dir->filePath(QStringLiteral("Титул.docx")));
    word.NewDocument(Template(), m_dir->filePath(QStringLiteral("Общие сведения.docx")));
    QCOMPARE(word.GetPageCount(), 2);
    QVERIFY(word.FindDocument(QStringLiteral("Титул")));
    QCOMPARE(word.GetPageCount(), 2);
    // A log that can't be opened counts as no starts.
    auto starts = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count("start") : 0;
    };
    // The first count converted both open documents, so switching to the other needed no second
    // start.
    QCOMPARE(starts(), 1);

    // Numbering changes both documents; printing them converts them again, once.
    word.SetFirstPageNumber(1);
    QVERIFY(word.FindDocument(QStringLiteral("Общие сведения")));
    // The first document has two pages numbered from 1, so the second begins at 1 + 2 = 3.
    word.SetFirstPageNumber(3);
    word.PrintDocument();
    QVERIFY(word.FindDocument(QStringLiteral("Титул")));
    word.PrintDocument();
    // Printing the first changed document converts both again; the second print reuses its PDF.
    QCOMPARE(starts(), 2);
    QFile file(printed);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // echo ends each line with a newline, which would otherwise leave an empty last entry.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).endsWith(QStringLiteral("/Общие сведения.pdf")));
    QVERIFY(lines.at(1).endsWith(QStringLiteral("/Титул.pdf")));
}

QTEST_GUILESS_MAIN(TestMSWord)
#include "test_ms_word.moc"
