// The test program's fcntl in front of the C library's. It includes no <fcntl.h>, whose declaration may name
// the call fcntl64: both names are defined here and both go on to the library's fcntl64.

#include "failing_locks.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// F_SETLK, F_SETLKW, F_OFD_SETLK, F_OFD_SETLKW of Linux.
constexpr int SetLock = 6;
constexpr int SetLockWait = 7;
constexpr int OfdSetLock = 37;
constexpr int OfdSetLockWait = 38;

QByteArray g_folder; // with a trailing slash; empty: every call is the real one
int g_error = 0;
bool g_everyLock = false;

using TFcntl = int (*)(int, int, ...);

TFcntl RealFcntl()
{
    static const TFcntl real = [] {
        void *symbol = dlsym(RTLD_NEXT, "fcntl64");
        if (!symbol)
            symbol = dlsym(RTLD_NEXT, "fcntl");
        return reinterpret_cast<TFcntl>(symbol);
    }();
    return real;
}

bool InFailingFolder(int fd)
{
    if (g_folder.isEmpty())
        return false;
    char path[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t size = ::readlink(link.constData(), path, sizeof path);
    return size > 0 && QByteArray(path, int(size)).startsWith(g_folder);
}

int Fcntl(int fd, int cmd, void *arg)
{
    const bool lockCall =
        cmd == OfdSetLock || cmd == OfdSetLockWait || (g_everyLock && (cmd == SetLock || cmd == SetLockWait));
    if (lockCall && InFailingFolder(fd)) {
        errno = g_error;
        return -1;
    }
    return RealFcntl()(fd, cmd, arg);
}

} // namespace

void SetLockCallsFailing(const QString &folder, int error, bool everyLock)
{
    g_folder = QFile::encodeName(QDir(folder).canonicalPath()) + '/';
    g_error = error;
    g_everyLock = everyLock;
}

void RestoreLockCalls()
{
    g_folder.clear();
    g_error = 0;
    g_everyLock = false;
}

extern "C" int fcntl(int fd, int cmd, ...)
{
    va_list args;
    va_start(args, cmd);
    void *arg = va_arg(args, void *);
    va_end(args);
    return Fcntl(fd, cmd, arg);
}

extern "C" int fcntl64(int fd, int cmd, ...)
{
    va_list args;
    va_start(args, cmd);
    void *arg = va_arg(args, void *);
    va_end(args);
    return Fcntl(fd, cmd, arg);
}
