/*
 * Writes generated documents into a per-user folder with owner-only rights. PrivateOutputFolder
 * picks the root, creates the folder and returns its path, which a caller then gives to
 * WritePrivateFile together with a plain file name. Both report failure by exception, so a normal
 * return means that the work is done.
 */
#include "loadcalc/section/private_output.h"

#include "platform/base/exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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

} // namespace

QString PrivateOutputFolder(const QString &name)
{
    QString root = qEnvironmentVariable("VELMAROD_HOME");
    if (root.isEmpty())
        root = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Velmarod");
    const QString folder = root + u'/' + name;
    if (!QDir().mkpath(folder))
        RaiseFileError(folder, errno ? errno : EACCES);
    // Only the last step is ours to guard; a link there could send the files anywhere.
    const QFileInfo info(folder);
    if (info.isSymLink() || !info.isDir())
        throw Exception(QStringLiteral("Папка \"%1\" не может использоваться для документов: это ссылка.")
                            .arg(QDir::toNativeSeparators(folder)));
    const QByteArray native = QFile::encodeName(folder);
    // mkpath goes by the process umask and leaves an existing folder's mode alone, so the mode is
    // set on each call.
    if (::chmod(native.constData(), S_IRWXU) != 0)
        RaiseFileError(folder, errno);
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
        // O_EXCL makes this open fail if something has taken the name again since the unlink.
        fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                    S_IRUSR | S_IWUSR);
    }
    if (fd < 0)
        RaiseFileError(path, errno);
    struct stat st;
    // Checked on the open descriptor, so the answer is about the very file that will be written; a
    // device or pipe is refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        RaiseFileError(path, EINVAL);
    }
    qsizetype done = 0;
    // write may take only a part: if 4 of 10 bytes go out, the next turn offers the other 6.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // errno is saved before close can change it; a write of 0 bytes sets none, so EIO
            // stands in.
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            RaiseFileError(path, error);
        }
        done += n;
    }
    if (::close(fd) != 0)
        RaiseFileError(path, errno);
}
