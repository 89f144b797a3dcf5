#include "platform/shell/process.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <thread>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int NotStarted = 1;

// Starts the program; 0 when it could not be started. posix_spawn reports a
// failed chdir or exec through its result, so no pipe is needed for that.
pid_t Spawn(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    if (program.isEmpty())
        return 0;
    // A relative path with a folder part means the caller's folder, not the
    // child's working folder.
    QString path = program;
    if (path.contains(u'/') && QFileInfo(path).isRelative())
        path = QFileInfo(path).absoluteFilePath();

    std::vector<QByteArray> storage;
    storage.reserve(arguments.size() + 1);
    storage.push_back(QFile::encodeName(path));
    for (const QString &argument : arguments)
        storage.push_back(argument.toUtf8());
    std::vector<char *> argv;
    argv.reserve(storage.size() + 1);
    for (QByteArray &item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray folder = QFile::encodeName(workingFolder);
    if (!workingFolder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());

    // The child starts with default signal dispositions and an empty mask, whatever
    // this process ignores or blocks (SIGPIPE, signals blocked in threads).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t allSignals;
    sigfillset(&allSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : 0;
}

int ExitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return status;
}

// Reaps one child; true when it has ended, with its exit code.
bool TryReap(pid_t pid, int &exitCode)
{
    int status = 0;
    pid_t result;
    do {
        result = waitpid(pid, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0)
        return false;
    exitCode = result == pid ? ExitCodeOf(status) : NotStarted;
    return true;
}

bool WaitBlocking(pid_t pid, int &exitCode)
{
    int status = 0;
    pid_t result;
    do {
        result = waitpid(pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    exitCode = result == pid ? ExitCodeOf(status) : NotStarted;
    return true;
}

int OpenPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    errno = ENOSYS;
    return -1;
#endif
}

// Waits up to timeoutMs for the child to end; true with its exit code when it did.
bool WaitFor(pid_t pid, int timeoutMs, int &exitCode)
{
    if (timeoutMs < 0)
        return WaitBlocking(pid, exitCode);
    if (TryReap(pid, exitCode))
        return true;
    if (timeoutMs == 0)
        return false;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto remainingMs = [&deadline]() {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return left > 0 ? static_cast<int>(left) : 0;
    };

    const int pidFd = OpenPidFd(pid);
    if (pidFd >= 0) {
        // The descriptor becomes readable when the child ends.
        int left = remainingMs();
        while (left > 0) {
            pollfd entry{pidFd, POLLIN, 0};
            const int ready = poll(&entry, 1, left);
            if (ready > 0 || (ready < 0 && errno != EINTR))
                break;
            left = remainingMs();
        }
        close(pidFd);
        return TryReap(pid, exitCode);
    }

    // Kernels without process descriptors: look again every few milliseconds.
    for (;;) {
        if (TryReap(pid, exitCode))
            return true;
        const int left = remainingMs();
        if (left == 0)
            return false;
        const timespec pause{0, std::min(left, 10) * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

// A child still running after the wait gets a thread that collects its exit
// status when it ends, so it never stays a zombie. A SIGCHLD handler would do
// the same but would take the signal away from QProcess.
void ReapLater(pid_t pid)
{
    std::thread([pid]() {
        int exitCode = 0;
        WaitBlocking(pid, exitCode);
    }).detach();
}

} // namespace

int RunAndWait(const QString &program, const QStringList &arguments, int timeoutMs, bool show,
               const QString &workingFolder)
{
    Q_UNUSED(show);
    const pid_t pid = Spawn(program, arguments, workingFolder);
    if (pid == 0)
        return NotStarted;
    int exitCode = 0;
    if (WaitFor(pid, timeoutMs, exitCode))
        return exitCode;
    ReapLater(pid);
    return WAIT_TIMEOUT;
}

bool RunWithShowCmd(const QString &program, const QStringList &arguments, int timeoutMs, int showCmd,
                    const QString &workingFolder)
{
    Q_UNUSED(showCmd);
    const pid_t pid = Spawn(program, arguments, workingFolder);
    if (pid == 0)
        return false;
    int exitCode = 0;
    if (!WaitFor(pid, timeoutMs, exitCode))
        ReapLater(pid);
    return true;
}

QString TempFolderPath()
{
    QString path = QDir::tempPath();
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}
