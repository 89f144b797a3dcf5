/*
 * Creates and writes the text log of a load-passage calculation. Open closes any earlier file,
 * makes the folder private and then empties or creates the log; Writeln adds to it until Close or
 * the destructor. Writeln does nothing on a closed log, so callers need not ask whether logging is
 * on. The folder override is shared by all TCalcLog objects.
 */
#include "calc_log.h"

#include "platform/office/private_output.h"

#include "platform/base/exceptions.h"

#include <QDir>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString &FolderOverride()
{
    // A local static is built on first use, so it does not depend on the initialization order of
    // other globals.
    static QString folder;
    return folder;
}

[[noreturn]] void RaiseLogError(const QString &path, const QString &why)
{
    throw Exception(QStringLiteral("Нельзя создать файл протокола расчета \"%1\": %2.").arg(path, why));
}

} // namespace

TCalcLog::~TCalcLog()
{
    Close();
}

QString TCalcLog::CalcLogFolder()
{
    if (!FolderOverride().isEmpty())
        return FolderOverride();
    return PrivateOutputRoot(QStringLiteral("log"));
}

QString TCalcLog::CalcLogPath()
{
    return CalcLogFolder() + QStringLiteral("/Calc.Log");
}

void TCalcLog::SetCalcLogFolder(const QString &folder)
{
    FolderOverride() = folder;
}

void TCalcLog::Open()
{
    Close();
    EnsurePrivateFolder(CalcLogFolder());
    const QString path = CalcLogPath();
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        RaiseLogError(path, QString::fromLocal8Bit(::strerror(errno)));
    auto file = std::make_unique<QFile>();
    // QFile owns the descriptor only once this open succeeds; until then it must be closed by
    // hand.
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        RaiseLogError(path, file->errorString());
    }
    // Only an opened file gets here, so a failed Open leaves the log closed.
    m_file = std::move(file);
}

void TCalcLog::Close()
{
    if (m_file)
        m_file->close();
    m_file.reset();
}

void TCalcLog::Writeln(const QString &text)
{
    if (!IsOpen())
        return;
    m_file->write(text.toUtf8());
    m_file->write("\r\n", 2);
}
