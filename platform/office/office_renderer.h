#pragma once

// Layout work that needs a real word processor: converting documents to PDF with LibreOffice's command line
// (when it is installed), reading page counts from the PDFs, and printing through the CUPS spooler (lp).
// One renderer serves one run: it starts the office once for all the documents it is given, with a private
// profile of its own so that a copy the user has open neither takes the request nor locks the profile. The
// office runs as a child process with a time-out; Stop() (from a handler while a conversion waits) and the
// destructor kill it. Main thread only.

#include "platform/office/office_error.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QProcess;
class QTemporaryDir;

class TOfficeRenderer : public QObject
{
    Q_OBJECT

public:
    explicit TOfficeRenderer(QObject *parent = nullptr);
    ~TOfficeRenderer() override;

    // Test seam: the office program to use instead of "soffice" on the PATH (a missing path: no office).
    static void SetOfficeProgram(const QString &program);
    // Test seam: the print program to use instead of "lp" on the PATH.
    static void SetPrintProgram(const QString &program);

    // The office program, or empty when it is not installed.
    static QString OfficeProgram();
    static QString PrintProgram();
    bool IsAvailable() const;
    bool CanPrint() const;
    // What to install for conversions and page counts, and for printing.
    static QString OfficeMissingText();
    static QString PrintMissingText();

    // Converts files to PDF in outFolder with one start of the office and returns the PDFs' paths in the
    // order of files. Throws EOfficeUnavailable without the office and EOfficeError, with the office's error
    // output, when it fails, times out, is stopped or leaves a PDF missing.
    QStringList ConvertToPdf(const QStringList &files, const QString &outFolder, int timeoutMs = 180000);
    // Kills a running conversion or print job; the waiting call then throws.
    void Stop();

    // Prints a PDF on printer (the default printer when empty). Throws EOfficeUnavailable without lp and
    // EOfficeError with its error output when it fails.
    void Print(const QString &pdfFileName, const QString &printer = QString(), int timeoutMs = 60000);

    // Number of pages of a PDF, or -1 when the file cannot be read or holds no page tree.
    static int PdfPageCount(const QString &pdfFileName);
    static int PdfPageCount(const QByteArray &pdf);

private:
    QByteArray RunChild(const QString &program, const QStringList &arguments, int timeoutMs, const QString &what);

    QProcess *m_process = nullptr;
    bool m_stopped = false;
    std::unique_ptr<QTemporaryDir> m_profile;
};
