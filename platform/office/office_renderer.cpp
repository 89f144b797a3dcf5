/*
 * Drives two external programs, LibreOffice for turning documents into PDF and lp for printing,
 * and reads page counts straight from PDF bytes. ConvertToPdf and Print find their program, check
 * the input files and hand an argument list to RunChild, which waits in a nested event loop and
 * turns a failed, stopped or late run into EOfficeError. While it waits, m_process points at the
 * running child, which is how Stop() and the destructor reach it. Page counting is static and
 * independent of all this: it scans the bytes for page tree nodes and starts no program.
 */
#include "platform/office/office_renderer.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Set is kept apart from Program so that an override naming no usable program still counts as one
// and does not fall back to the usual names.
struct TProgramOverride
{
    bool Set = false;
    QString Program;
};

// One value for the whole process, shared by all renderers; the setter assigns through the
// returned reference.
TProgramOverride &OfficeOverride()
{
    static TProgramOverride value;
    return value;
}

TProgramOverride &PrintOverride()
{
    static TProgramOverride value;
    return value;
}

// An override decides alone: when it does not resolve, the result is empty and names are not
// tried. Without one, the first of names found on the PATH wins, so their order is the order of
// preference.
QString Resolve(const TProgramOverride &override, std::initializer_list<const char *> names)
{
    if (override.Set) {
        const QFileInfo info(override.Program);
        if (info.isAbsolute())
            return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
        return QStandardPaths::findExecutable(override.Program);
    }
    for (const char *name : names) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

// A PDF larger than this is not read for its page count.
constexpr qint64 MaxPdfSize = 1024ll * 1024 * 1024;
// No document of ours has more pages; a larger count is a damaged file.
constexpr long long MaxPages = 1000000;

// The characters that end a PDF name: white space and the punctuation that starts another token.
bool IsPdfDelimiter(char c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '(' || c == ')' || c == '<'
           || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' || c == '%';
}

bool IsPdfSpace(char c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// The position after "/Type /<name>" found at or after from, or -1.
qsizetype FindType(const QByteArray &pdf, qsizetype from, const QByteArray &name, qsizetype *typeAt)
{
    const QByteArray key("/Type");
    for (qsizetype at = pdf.indexOf(key, from); at >= 0; at = pdf.indexOf(key, at + 1)) {
        // White space between the key and its value is optional, so "/Type/Page" and "/Type /Page"
        // both match.
        qsizetype i = at + key.size();
        while (i < pdf.size() && IsPdfSpace(pdf.at(i)))
            ++i;
        // The length test comes first and also covers i at the end of the data, so pdf.at(i) is
        // never read out of range.
        if (i + 1 + name.size() > pdf.size() || pdf.at(i) != '/')
            continue;
        if (pdf.mid(i + 1, name.size()) != name)
            continue;
        const qsizetype end = i + 1 + name.size();
        // The name must end here, or a search for "Page" would also accept "/Pages". The end of
        // the data counts as an end too.
        if (end < pdf.size() && !IsPdfDelimiter(pdf.at(end)))
            continue;
        *typeAt = at;
        return end;
    }
    return -1;
}

// The office's starter runs the office as its own child: the whole process group goes, or the office would
// stay behind.
void KillGroup(QProcess &process)
{
    // A process that is not running has id 0, and kill with 0 would signal the caller's own group,
    // hence the test below. The negative id addresses the group that RunChild's setpgid gave the
    // child.
    const qint64 pid = process.processId();
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    process.kill();
}

} // namespace

TOfficeRenderer::TOfficeRenderer(QObject *parent)
    : QObject(parent)
{}

TOfficeRenderer::~TOfficeRenderer()
{
    // The wait gives the killed child up to five seconds to be collected.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        KillGroup(*m_process);
        m_process->waitForFinished(5000);
    }
}

void TOfficeRenderer::SetOfficeProgram(const QString &program)
{
    // A null string removes the override; any other string, even an empty one, stays in force for
    // every renderer until the next call.
    OfficeOverride() = TProgramOverride{!program.isNull(), program};
}

void TOfficeRenderer::SetPrintProgram(const QString &program)
{
    PrintOverride() = TProgramOverride{!program.isNull(), program};
}

QString TOfficeRenderer::OfficeProgram()
{
    return Resolve(OfficeOverride(), {"soffice", "libreoffice"});
}

QString TOfficeRenderer::PrintProgram()
{
    return Resolve(PrintOverride(), {"lp"});
}

bool TOfficeRenderer::IsAvailable() const
{
    return !OfficeProgram().isEmpty();
}

bool TOfficeRenderer::CanPrint() const
{
    // Printing a document takes both programs, since lp is given the PDF that the office makes.
    // Print itself needs only lp.
    return IsAvailable() && !PrintProgram().isEmpty();
}

QString TOfficeRenderer::OfficeMissingText()
{
    return QStringLiteral("Для подсчёта страниц и печати документов нужен LibreOffice Writer, он не установлен "
                          "(пакет libreoffice-writer-nogui). Документы созданы и открываются для просмотра.");
}

QString TOfficeRenderer::PrintMissingText()
{
    return QStringLiteral("Для печати нужна программа lp, она не установлена (пакет cups-client). Документы "
                          "созданы и открываются для просмотра.");
}

QStringList TOfficeRenderer::ConvertToPdf(const QStringList &files, const QString &outFolder, int timeoutMs)
{
    // Looked up before the empty list is considered, so a missing office throws even when there is
    // nothing to convert.
    const QString program = OfficeProgram();
    if (program.isEmpty())
        throw EOfficeUnavailable(OfficeMissingText());
    if (files.isEmpty())
        return {};
    if (!QDir().mkpath(outFolder))
        throw EOfficeError(QStringLiteral("Не могу создать папку %1.").arg(outFolder));
    // Made at the first conversion and reused by later ones of this renderer; QTemporaryDir
    // deletes the folder when the renderer goes.
    if (!m_profile) {
        m_profile = std::make_unique<QTemporaryDir>();
        if (!m_profile->isValid())
            throw EOfficeError(QStringLiteral("Не могу создать временную папку для LibreOffice."));
    }
    // UserInstallation takes a file URL, not a plain path, hence the QUrl conversion.
    QStringList arguments{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(m_profile->path()).toString(),
                          QStringLiteral("--headless"),
                          QStringLiteral("--norestore"),
                          QStringLiteral("--nologo"),
                          QStringLiteral("--nodefault"),
                          QStringLiteral("--nolockcheck"),
                          QStringLiteral("--convert-to"),
                          QStringLiteral("pdf"),
                          QStringLiteral("--outdir"),
                          QFileInfo(outFolder).absoluteFilePath()};
    // Entry i is the PDF of files[i]; the error messages below and the returned order depend on
    // this.
    QStringList pdfs;
    for (const QString &file : files) {
        const QFileInfo info(file);
        if (!info.isFile())
            throw EOfficeError(QStringLiteral("Файл %1 не найден.").arg(file));
        // Absolute paths begin with "/", so no file name is taken for an option.
        arguments.append(info.absoluteFilePath());
        // The name LibreOffice will give the result: only the last extension is replaced, so
        // "act.v2.docx" becomes "act.v2.pdf".
        const QString pdf = QDir(outFolder).absoluteFilePath(info.completeBaseName() + QStringLiteral(".pdf"));
        // The extension is lost, so "a.doc" and "a.docx" would both become "a.pdf" and one would
        // overwrite the other.
        if (pdfs.contains(pdf))
            throw EOfficeError(
                QStringLiteral("Документы %1 и %2 дали бы один и тот же PDF.").arg(files.at(pdfs.indexOf(pdf)), file));
        // An old PDF must not pass for a new one.
        QFile::remove(pdf);
        pdfs.append(pdf);
    }
    const QByteArray output = RunChild(program, arguments, timeoutMs, QStringLiteral("LibreOffice"));
    // A zero exit code does not prove that each document was converted, so every expected PDF is
    // checked; an empty one counts as missing.
    for (int i = 0; i < pdfs.size(); ++i) {
        if (!QFileInfo(pdfs.at(i)).isFile() || QFileInfo(pdfs.at(i)).size() == 0)
            throw EOfficeError(QStringLiteral("LibreOffice не создал PDF документа %1.\n%2")
                                   .arg(files.at(i), QString::fromLocal8Bit(output).trimmed()));
    }
    return pdfs;
}

void TOfficeRenderer::Stop()
{
    // The flag is set before the kill so that RunChild reports a stop and not a crash. With no
    // child running the call does nothing, and it does not cancel a later run, because RunChild
    // clears the flag at its start.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_stopped = true;
        KillGroup(*m_process);
    }
}

void TOfficeRenderer::Print(const QString &pdfFileName, const QString &printer, int timeoutMs)
{
    const QString program = PrintProgram();
    if (program.isEmpty())
        throw EOfficeUnavailable(PrintMissingText());
    const QFileInfo info(pdfFileName);
    if (!info.isFile())
        throw EOfficeError(QStringLiteral("Файл %1 не найден.").arg(pdfFileName));
    QStringList arguments;
    // Without -d lp uses the system's default destination.
    if (!printer.isEmpty())
        arguments << QStringLiteral("-d") << printer;
    arguments << info.absoluteFilePath();
    // lp only queues the job, so returning without an exception means the spooler took it, not
    // that paper came out.
    RunChild(program, arguments, timeoutMs, QStringLiteral("lp"));
}

QByteArray TOfficeRenderer::RunChild(const QString &program, const QStringList &arguments, int timeoutMs,
                                     const QString &what)
{
    // The event loop below keeps delivering events, so a handler may call ConvertToPdf or Print
    // again while a child runs; one renderer runs one child at a time.
    if (m_process)
        throw EOfficeError(QStringLiteral("%1 уже работает.").arg(what));
    QProcess process;
    // Standard output and error come back as one text, which the error messages quote.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A group of its own, so that a time-out or a stop ends everything the program started.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    m_process = &process;
    m_stopped = false;
    bool timedOut = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // finished is not emitted for a program that never started, so the next connection ends the
    // loop for that case alone; after a crash finished still arrives.
    connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    // The loop is not ended here: the kill makes the child finish, and that signal ends it.
    connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        KillGroup(process);
    });
    // A failed start can be reported before the loop runs, when quit would have no effect; the
    // state and error test below then skips the wait. A negative timeoutMs means no time limit.
    process.start(program, arguments);
    if (timeoutMs >= 0)
        timer.start(timeoutMs);
    // Waiting in an event loop lets Stop() reach the child from a handler (a stop button) meanwhile.
    if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart)
        loop.exec();
    // The loop also ends when the application quits, with the child possibly still running; it
    // must be gone before the local QProcess is destroyed.
    if (process.state() != QProcess::NotRunning) {
        KillGroup(process);
        process.waitForFinished(5000);
    }
    timer.stop();
    // Cleared before any throw below, since it points at a local object and a leftover value would
    // refuse the next run.
    m_process = nullptr;
    const QByteArray output = process.readAll();
    const QString shown = QString::fromLocal8Bit(output).trimmed();
    // The order of these checks matters: a killed child also looks like a crash, so stop and
    // time-out are reported before the exit status is considered.
    if (process.error() == QProcess::FailedToStart)
        throw EOfficeError(QStringLiteral("Не могу запустить %1 (%2): %3.").arg(what, program, process.errorString()));
    if (m_stopped)
        throw EOfficeError(QStringLiteral("%1 остановлен.").arg(what));
    if (timedOut)
        throw EOfficeError(
            QStringLiteral("%1 не ответил за %2 с и остановлен.\n%3").arg(what).arg(timeoutMs / 1000).arg(shown));
    // A crashed program has no meaningful exit code, so the message shows -1.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw EOfficeError(QStringLiteral("%1 завершился с ошибкой (код %2).\n%3")
                               .arg(what)
                               .arg(process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1)
                               .arg(shown));
    return output;
}

int TOfficeRenderer::PdfPageCount(const QString &pdfFileName)
{
    QFile file(pdfFileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxPdfSize)
        return -1;
    return PdfPageCount(file.readAll());
}

int TOfficeRenderer::PdfPageCount(const QByteArray &pdf)
{
    // The header may follow some leading bytes, but must begin within the first 1024.
    const qsizetype header = pdf.indexOf("%PDF-");
    if (header < 0 || header > 1024)
        return -1;
    // The page tree's root has the largest count of all its nodes; compressed object streams hide the tree,
    // and then the page objects are counted instead.
    long long best = -1;
    qsizetype typeAt = 0;
    for (qsizetype at = FindType(pdf, 0, "Pages", &typeAt); at >= 0; at = FindType(pdf, at, "Pages", &typeAt)) {
        // The object begins at the nearest " obj" before the type, or at the start of the data
        // when there is none.
        const qsizetype objectStart = std::max<qsizetype>(0, pdf.lastIndexOf(" obj", typeAt));
        qsizetype objectEnd = pdf.indexOf("endobj", at);
        if (objectEnd < 0)
            objectEnd = pdf.size();
        // Searched from the object's start because the keys of a dictionary come in any order: "2
        // 0 obj << /Count 12 /Type /Pages >> endobj" gives 12. A match past objectEnd belongs to
        // another object.
        const qsizetype count = pdf.indexOf("/Count", objectStart);
        if (count < 0 || count > objectEnd)
            continue;
        qsizetype i = count + 6;
        while (i < objectEnd && IsPdfSpace(pdf.at(i)))
            ++i;
        long long value = 0;
        int digits = 0;
        // Reading stops at eight digits and such a number is rejected below, so value cannot
        // overflow; a negative count yields no digits and is skipped as well.
        while (i < objectEnd && pdf.at(i) >= '0' && pdf.at(i) <= '9' && digits < 8) {
            value = value * 10 + (pdf.at(i) - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || digits >= 8 || value > MaxPages)
            continue;
        // With a root of 12 and children of 5 and 7 the result is 12, whatever their order in the
        // file.
        best = std::max(best, value);
    }
    if (best >= 0)
        return int(best);
    // Reached only when no usable count was found; a tree that says 0 has already returned 0. Each
    // "/Type /Page" object counts as one page, and the loop stops just past MaxPages, which gives
    // -1, as does finding none.
    long long pages = 0;
    for (qsizetype at = FindType(pdf, 0, "Page", &typeAt); at >= 0 && pages <= MaxPages;
         at = FindType(pdf, at, "Page", &typeAt))
        ++pages;
    return pages > 0 && pages <= MaxPages ? int(pages) : -1;
}
