/*
 * Tests TOfficeRenderer without a real office: small shell scripts in a per-test folder stand in
 * for soffice and lp, and hand-written byte strings stand in for PDFs. A test first points the
 * static program setting at its script, then creates the renderer, runs a conversion or a print
 * and checks the error text or the arguments the script received. The program settings outlive a
 * test, so cleanup clears them after every run.
 */
#include "office_fixture.h"
#include "platform/office/docx_document.h"
#include "platform/office/office_renderer.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A PDF skeleton with the given objects; enough for the page-count reader.
QByteArray Pdf(const QByteArray &objects)
{
    // There is no cross-reference table, so a row's count can come only from the text of its
    // objects. The four high bytes in the second line mark the file as binary, as real PDFs do.
    return "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n" + objects + "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

} // namespace

class TestOfficeRenderer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void PdfPageCount_data();
    void PdfPageCount();
    void MissingProgramsSayWhatToInstall();
    void FailureShowsErrorOutput_data();
    void FailureShowsErrorOutput();
    void StopKillsTheChild();
    void PrintPassesAnArgumentList();

private:
    QString Script(const QString &name, const QByteArray &body);
    // Replaced in init before each test and each data row, so scripts and output of one run are
    // never seen by the next.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestOfficeRenderer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestOfficeRenderer::cleanup()
{
    // The setters are static, so without this a script path from a finished test would still be in
    // force in the next one, after its folder is gone.
    TOfficeRenderer::SetOfficeProgram(QString());
    TOfficeRenderer::SetPrintProgram(QString());
}

QString TestOfficeRenderer::Script(const QString &name, const QByteArray &body)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("#!/bin/sh\n" + body + "\n");
    // Closed before it is run: the text must be on disk, and Linux refuses to execute a file that
    // is still open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void TestOfficeRenderer::PdfPageCount_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<int>("pages");

    QTest::newRow("flat tree") << Pdf("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                                      "2 0 obj\n<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>\nendobj\n")
                               << 3;
    // The root's count already includes its subtrees: 2 + 3 = 5. Adding up every /Count would give
    // 10, and taking the last one would give 3.
    QTest::newRow("nested tree, count before type") << Pdf("2 0 obj<</Count 5/Kids[6 0 R 7 0 R]/Type/Pages>>endobj\n"
                                                           "6 0 obj<</Type/Pages/Parent 2 0 R/Count 2>>endobj\n"
                                                           "7 0 obj<</Type/Pages/Parent 2 0 R/Count 3>>endobj\n")
                                                    << 5;
    // With no /Pages object in plain text the reader falls back to counting /Page objects, with or
    // without a blank after /Type.
    QTest::newRow("compressed tree: page objects counted")
        << Pdf("3 0 obj<</Type/Page/Parent 2 0 R>>endobj\n4 0 obj<</Type /Page /Parent 2 0 R>>endobj\n") << 2;
    QTest::newRow("not a pdf") << QByteArray("<< /Type /Pages /Count 3 >>") << -1;
    QTest::newRow("no page tree") << Pdf("1 0 obj<</Type/Catalog>>endobj\n") << -1;
    // The number does not fit in a 32-bit int, so the answer is -1 and not a wrapped value.
    QTest::newRow("absurd count") << Pdf("2 0 obj<</Type/Pages/Count 99999999999999>>endobj\n") << -1;
    QTest::newRow("count cut off") << Pdf("2 0 obj<</Type/Pages/Count") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
}

void TestOfficeRenderer::PdfPageCount()
{
    QFETCH(QByteArray, pdf);
    QFETCH(int, pages);
    QCOMPARE(TOfficeRenderer::PdfPageCount(pdf), pages);
}

void TestOfficeRenderer::MissingProgramsSayWhatToInstall()
{
    TOfficeRenderer::SetOfficeProgram(m_dir->filePath(QStringLiteral("no-soffice")));
    TOfficeRenderer::SetPrintProgram(m_dir->filePath(QStringLiteral("no-lp")));
    TOfficeRenderer renderer;
    QVERIFY(!renderer.IsAvailable());
    QVERIFY(!renderer.CanPrint());
    try {
        renderer.ConvertToPdf({m_dir->filePath(QStringLiteral("a.docx"))}, m_dir->path());
        // QFAIL returns from the test function, so reaching it ends the test; the catch is the
        // only way on to the print check.
        QFAIL("converted without an office");
    } catch (const EOfficeUnavailable &e) {
        QVERIFY(e.Message().contains(QLatin1String("libreoffice-writer-nogui")));
    }
    try {
        renderer.Print(m_dir->filePath(QStringLiteral("a.pdf")));
        QFAIL("printed without lp");
    } catch (const EOfficeUnavailable &e) {
        QVERIFY(e.Message().contains(QLatin1String("cups-client")));
    }
}

void TestOfficeRenderer::FailureShowsErrorOutput_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("shown");

    QTest::newRow("exit code and error output")
        << QByteArray("echo 'Error: source file could not be loaded' >&2; exit 3") << 60000
        << QStringLiteral("source file could not be loaded");
    QTest::newRow("no PDF made") << QByteArray("echo 'convert done'; exit 0") << 60000
                                 << QStringLiteral("convert done");
    // A limit of 0 ms expires at once, so the row takes no real time. With exec the shell becomes
    // sleep itself, leaving a single process to kill.
    QTest::newRow("time-out kills it") << QByteArray("exec sleep 60") << 0 << QStringLiteral("не ответил");
}

void TestOfficeRenderer::FailureShowsErrorOutput()
{
    QFETCH(QByteArray, script);
    QFETCH(int, timeoutMs);
    QFETCH(QString, shown);
    TOfficeRenderer::SetOfficeProgram(Script(QStringLiteral("soffice"), script));
    const QString docx = m_dir->filePath(QStringLiteral("a.docx"));
    QVERIFY(OfficeFixture::WriteTemplate(docx, "<w:p/>"));
    TOfficeRenderer renderer;
    QVERIFY(renderer.IsAvailable());
    try {
        renderer.ConvertToPdf({docx}, m_dir->filePath(QStringLiteral("pdf")), timeoutMs);
        QFAIL("no error");
    } catch (const EOfficeError &e) {
        QVERIFY2(e.Message().contains(shown), qPrintable(e.Message()));
    }
}

void TestOfficeRenderer::StopKillsTheChild()
{
    // Like the office's starter, the program runs the real work as a child of its own.
    const QString pidFile = m_dir->filePath(QStringLiteral("child.pid"));
    // $! is the process id of the background sleep, saved for the check below. The final wait
    // keeps the script alive, so the conversion is still running when Stop is called.
    TOfficeRenderer::SetOfficeProgram(
        Script(QStringLiteral("soffice"), "sleep 60 &\necho $! > '" + pidFile.toUtf8() + "'\nwait"));
    const QString docx = m_dir->filePath(QStringLiteral("a.docx"));
    QVERIFY(OfficeFixture::WriteTemplate(docx, "<w:p/>"));
    TOfficeRenderer renderer;
    // Runs inside the conversion's wait, as a stop button's handler would, once the child is there.
    QTimer poll;
    connect(&poll, &QTimer::timeout, &renderer, [&] {
        // The shell creates the file before echo fills it, so existence alone is too early; a size
        // above 0 means the id has been written. The timer goes on during the later wait, so Stop
        // may also be called with no conversion running.
        if (QFileInfo(pidFile).size() > 0)
            renderer.Stop();
    });
    poll.start(10);
    try {
        renderer.ConvertToPdf({docx}, m_dir->path());
        QFAIL("not stopped");
    } catch (const EOfficeError &e) {
        QVERIFY2(e.Message().contains(QStringLiteral("остановлен")), qPrintable(e.Message()));
    }
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    {
        const QByteArray pid = file.readAll().trimmed();
        // Gone, or a zombie waiting for its new parent.
        auto ended = [&] {
            QFile stat(QStringLiteral("/proc/") + QString::fromLatin1(pid) + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly))
                return true;
            const QByteArray text = stat.readAll();
            // The line reads "123 (sleep) Z 1 ...". A program name may itself hold brackets, so
            // the last one is searched for: here it is at 10, and the state letter is two further
            // on, at 12.
            const qsizetype close = text.lastIndexOf(')');
            return close > 0 && close + 2 < text.size() && (text.at(close + 2) == 'Z' || text.at(close + 2) == 'X');
        };
        // Killing is asynchronous, so the child may outlive the exception for a moment; the check
        // is repeated for up to 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(ended(), 10000);
    }
}

void TestOfficeRenderer::PrintPassesAnArgumentList()
{
    const QString log = m_dir->filePath(QStringLiteral("args.txt"));
    TOfficeRenderer::SetOfficeProgram(Script(QStringLiteral("soffice"), "exit 0"));
    // The script writes each argument on its own line, so "office printer" stays one line only if
    // it arrived as one argument.
    TOfficeRenderer::SetPrintProgram(
        Script(QStringLiteral("lp"), "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + log.toUtf8() + "'"));
    // Through a shell command line the blanks and the semicolon would split this name into several
    // words and a second command.
    const QString pdf = m_dir->filePath(QStringLiteral("Опоры; rm -rf x.pdf"));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Pdf("2 0 obj<</Type/Pages/Count 1>>endobj\n"));
    file.close();
    TOfficeRenderer renderer;
    QVERIFY(renderer.CanPrint());
    renderer.Print(pdf, QStringLiteral("office printer"));
    QFile args(log);
    QVERIFY(args.open(QIODevice::ReadOnly));
    // Reading the log straight away requires Print to have waited for the script to end. The empty
    // part after the last line feed is skipped.
    QCOMPARE(QString::fromUtf8(args.readAll()).split(u'\n', Qt::SkipEmptyParts),
             QStringList({QStringLiteral("-d"), QStringLiteral("office printer"), pdf}));
}

QTEST_GUILESS_MAIN(TestOfficeRenderer)
#include "test_office_renderer.moc"
