#include "calc_log.h"

#include "platform/base/exceptions.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString &FolderOverride()
{
    static QString folder;
    return folder;
}

[[noreturn]] void RaiseLogError(const QString &path, const QString &why)
{
    throw Exception(QStringLiteral("Нельзя создать файл протокола расчета \"%1\": %2.").arg(path, why));
}

// A real folder of this user, closed to others; made when missing.
void EnsurePrivateFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat info;
    if (::lstat(path.constData(), &info) != 0) {
        if (!QDir().mkpath(folder))
            RaiseLogError(folder, QStringLiteral("папка не создается"));
        ::chmod(path.constData(), S_IRWXU);
        if (::lstat(path.constData(), &info) != 0)
            RaiseLogError(folder, QStringLiteral("папка не создается"));
    }
    if (!S_ISDIR(info.st_mode))
        RaiseLogError(folder, QStringLiteral("на месте папки лежит ссылка или файл"));
    if (info.st_uid != ::getuid())
        RaiseLogError(folder, QStringLiteral("папка принадлежит другому пользователю"));
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(path.constData(), S_IRWXU) != 0)
        RaiseLogError(folder, QStringLiteral("доступ к папке не закрывается"));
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
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Velmarod");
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
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        RaiseLogError(path, file->errorString());
    }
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
