#include "platform/office/private_output.h"

#include "platform/base/exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void RaiseFileError(const QString &path, int error)
{
    throw Exception(QStringLiteral("Не удалось записать файл \"%1\": %2.")
                        .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error))));
}

bool IsLink(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

[[noreturn]] void RefuseFolder(const QString &folder, const QString &why)
{
    throw Exception(QStringLiteral("Папка \"%1\" не может использоваться для вывода: %2.")
                        .arg(QDir::toNativeSeparators(folder), why));
}

} // namespace

QString PrivateOutputRoot(const QString &name)
{
    QString root = qEnvironmentVariable("VELMAROD_HOME");
    if (root.isEmpty())
        root = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Velmarod");
    return root + u'/' + name;
}

void EnsurePrivateFolder(const QString &folder)
{
    const auto refuse = [&folder](const QString &why) {
        RefuseFolder(folder, why);
    };
    const QByteArray path = QFile::encodeName(folder);
    struct stat info;
    if (::lstat(path.constData(), &info) != 0) {
        if (!QDir().mkpath(folder) || ::lstat(path.constData(), &info) != 0)
            refuse(QStringLiteral("папка не создается"));
    }
    // Only the last step is ours to guard; a link there could send the files anywhere.
    if (!S_ISDIR(info.st_mode))
        refuse(QStringLiteral("на месте папки лежит ссылка или файл"));
    if (info.st_uid != ::getuid())
        refuse(QStringLiteral("папка принадлежит другому пользователю"));
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(path.constData(), S_IRWXU) != 0)
        refuse(QStringLiteral("доступ к папке не закрывается"));
}

QString PrivateOutputFolder(const QString &name)
{
    const QString folder = PrivateOutputRoot(name);
    EnsurePrivateFolder(folder);
    return folder;
}

void WritePrivateFile(const QString &folder, const QString &fileName, const QByteArray &bytes)
{
    const QString path = folder + u'/' + fileName;
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW refuses a link left in the file's place; it is removed and the file made anew.
    int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                    S_IRUSR | S_IWUSR);
    if (fd < 0 && errno == ELOOP) {
        if (::unlink(native.constData()) != 0)
            RaiseFileError(path, errno);
        fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                    S_IRUSR | S_IWUSR);
    }
    if (fd < 0)
        RaiseFileError(path, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        RaiseFileError(path, EINVAL);
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            RaiseFileError(path, error);
        }
        done += n;
    }
    if (::close(fd) != 0)
        RaiseFileError(path, errno);
}

QString DefaultDocumentFolder()
{
    return PrivateOutputRoot(QStringLiteral("doc"));
}

namespace {

void EnsureOutputFolder(const QString &folder, const QString &defaultFolder)
{
    if (QDir::cleanPath(folder) == QDir::cleanPath(defaultFolder)) {
        EnsurePrivateFolder(folder);
        return;
    }
    if (IsLink(folder))
        RefuseFolder(folder, QStringLiteral("на месте папки лежит ссылка"));
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        RefuseFolder(folder, QStringLiteral("на месте папки лежит файл"));
    if (!info.exists() && !QDir().mkpath(folder))
        RefuseFolder(folder, QStringLiteral("папка не создается"));
}

} // namespace

void EnsureDocumentFolder(const QString &folder)
{
    EnsureOutputFolder(folder, DefaultDocumentFolder());
}

QString DefaultHtmlFolder()
{
    return PrivateOutputRoot(QStringLiteral("html"));
}

void EnsureHtmlFolder(const QString &folder)
{
    EnsureOutputFolder(folder, DefaultHtmlFolder());
}

void ReplaceDocumentFile(const QString &path, const QByteArray &bytes)
{
    const QString folder = QFileInfo(path).path();
    const auto refuse = [&path](const QString &why) {
        throw Exception(QStringLiteral("Документ \"%1\" не записан: %2.").arg(QDir::toNativeSeparators(path), why));
    };
    if (IsLink(path))
        refuse(QStringLiteral("на его месте лежит ссылка"));
    if (IsLink(folder))
        refuse(QStringLiteral("на месте папки \"%1\" лежит ссылка").arg(QDir::toNativeSeparators(folder)));
    // The temporary file is made anew (never an existing name), and rename(2) replaces the name it is given, link
    // or not, without following it.
    QTemporaryFile temporary(folder + QStringLiteral("/.~XXXXXX.tmp"));
    if (!temporary.open())
        refuse(temporary.errorString());
    if (temporary.write(bytes) != bytes.size() || !temporary.flush() || ::fsync(temporary.handle()) != 0)
        refuse(temporary.errorString());
    const QByteArray from = QFile::encodeName(temporary.fileName());
    if (::rename(from.constData(), QFile::encodeName(path).constData()) != 0)
        refuse(QString::fromLocal8Bit(std::strerror(errno)));
    temporary.setAutoRemove(false);
}
