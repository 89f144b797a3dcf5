/*
 * Prepares output folders and writes generated files into them without following a symbolic link
 * in the file's place. Callers ready the folder first, since neither writer creates it.
 * WritePrivateFile then overwrites a file in place, while ReplaceDocumentFile fills a temporary
 * file and renames it over the document. Both send their bytes through WriteAll, and failures
 * become an Exception whose Russian reason comes mostly from WriteFailureCause.
 */
#include "platform/office/private_output.h"

#include "platform/base/exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Zero means off. Only WriteAll reads it, so opening, syncing and renaming are not affected.
int WriteFault = 0;

[[noreturn]] void RaiseFileError(const QString &path, int error)
{
    throw Exception(QStringLiteral("Не удалось записать файл \"%1\": %2.")
                        .arg(QDir::toNativeSeparators(path), WriteFailureCause(error, QFileInfo(path).path())));
}

// Writes all of `bytes`; false with errno set when the disk refuses them.
bool WriteAll(int fd, const QByteArray &bytes)
{
    if (WriteFault != 0) {
        errno = WriteFault;
        return false;
    }
    // write may take fewer bytes than it was offered, so done keeps the position: after 8192 of
    // 10000 the next call offers the remaining 1808. Empty input succeeds without a call.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // Interrupted by a signal before anything was written, so the same bytes are offered
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of zero sets no errno, and the callers build their message from it.
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

// lstat looks at the link itself, so a link whose target is missing is still found. A path that
// does not exist is no link.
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
    // A variable that is set but empty counts as not set.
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
    // The second lstat, after mkpath, fills info for a folder just made, so new and old folders
    // pass the same checks below.
    if (::lstat(path.constData(), &info) != 0) {
        if (!QDir().mkpath(folder) || ::lstat(path.constData(), &info) != 0)
            refuse(QStringLiteral("папка не создается"));
    }
    // Only the last step is ours to guard; a link there could send the files anywhere.
    if (!S_ISDIR(info.st_mode))
        refuse(QStringLiteral("на месте папки лежит ссылка или файл"));
    if (info.st_uid != ::getuid())
        refuse(QStringLiteral("папка принадлежит другому пользователю"));
    // Any right for group or others leads to chmod 0700: 0755 has 055 in those bits and is
    // narrowed, 0700 is left alone. This also closes a folder mkpath has just made with the
    // default rights.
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
    // Opening truncates the existing file, so a write that fails later leaves it empty or partial,
    // unlike ReplaceDocumentFile.
    const QString path = folder + u'/' + fileName;
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW refuses a link left in the file's place; it is removed and the file made anew.
    int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                    S_IRUSR | S_IWUSR);
    // ELOOP is how open reports a link met under O_NOFOLLOW.
    if (fd < 0 && errno == ELOOP) {
        if (::unlink(native.constData()) != 0)
            RaiseFileError(path, errno);
        // O_EXCL makes this fail if something has taken the name again since the unlink.
        fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                    S_IRUSR | S_IWUSR);
    }
    if (fd < 0)
        RaiseFileError(path, errno);
    struct stat st;
    // The check is made on the open descriptor, so it concerns the very object that will be
    // written. Devices and pipes are refused; O_NONBLOCK keeps the open from hanging on a pipe
    // without a reader.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        RaiseFileError(path, EINVAL);
    }
    if (!WriteAll(fd, bytes)) {
        // Saved first because close may change errno.
        const int error = errno;
        ::close(fd);
        RaiseFileError(path, error);
    }
    // Some file systems report a failed write only at close.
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
    // Cleaned paths are compared, so a trailing slash or a ".." step still matches the default.
    // The comparison is of text only and does not resolve links. Other folders keep their owner
    // and rights.
    if (QDir::cleanPath(folder) == QDir::cleanPath(defaultFolder)) {
        EnsurePrivateFolder(folder);
        return;
    }
    // Tested before QFileInfo, which follows links and would see a link to a folder as a plain
    // folder.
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
    QByteArray temporary = QFile::encodeName(folder + QStringLiteral("/.~XXXXXX.tmp"));
    // The 4 is the length of ".tmp", which stays fixed; the X's are replaced inside the buffer, so
    // temporary holds the real name from here on. Being in the document's own folder keeps the
    // rename within one file system.
    const int fd = ::mkostemps(temporary.data(), 4, O_CLOEXEC);
    if (fd < 0)
        refuse(WriteFailureCause(errno, folder));
    // From here every refusal also deletes the temporary file, as the exception unwinds the guard.
    auto removeTemporary = qScopeGuard([&temporary] { ::unlink(temporary.constData()); });
    // The error number is passed as an argument, so it is taken before close can change errno.
    const auto fail = [&](int error) {
        ::close(fd);
        refuse(WriteFailureCause(error, folder));
    };
    // The data is forced to disk before the rename, so that after a power loss the document's name
    // does not lead to unwritten contents.
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0)
        fail(errno);
    // Calls refuse and not fail, because the descriptor must not be closed twice.
    if (::close(fd) != 0)
        refuse(WriteFailureCause(errno, folder));
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0)
        refuse(WriteFailureCause(errno, folder));
    // After the rename the temporary name no longer exists, so there is nothing to delete.
    removeTemporary.dismiss();
}

QString WriteFailureCause(int error, const QString &folder)
{
    const QString where = QDir::toNativeSeparators(folder);
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("на диске нет места");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет права записи в папку \"%1\"").arg(where);
    case ENOENT:
        return QStringLiteral("папка \"%1\" не найдена").arg(where);
    case ENOTDIR:
        return QStringLiteral("на месте папки \"%1\" лежит файл").arg(where);
    case EROFS:
        return QStringLiteral("диск с папкой \"%1\" открыт только для чтения").arg(where);
    // Also the number WriteAll sets when write returns zero.
    case EIO:
        return QStringLiteral("ошибка записи на диске");
    case EISDIR:
        return QStringLiteral("на месте файла лежит папка");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя файла");
    case EFBIG:
        return QStringLiteral("файл слишком велик для этого диска");
    // EINVAL, which WritePrivateFile passes for something that is not a regular file, ends up here
    // with the system's text.
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

void SetWriteFaultForTest(int error)
{
    // Stays in force for all later writes of the process until it is set back to 0.
    WriteFault = error;
}
