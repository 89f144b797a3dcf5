#pragma once

// A file system whose lock calls fail, for the lock tests: the test program's own fcntl stands before the C
// library's, and while a folder is set every open-file-description lock call on a file in it fails with the
// error given (ENOLCK or EINVAL, as some network mounts answer), and with `everyLock` SQLite's own (process)
// locks too. Files elsewhere (the settings home's databases) keep their locks. The program that uses it links
// failing_locks.cpp.

#include <QString>

void SetLockCallsFailing(const QString &folder, int error, bool everyLock = false);
void RestoreLockCalls();

// Restores the real lock calls when the test leaves, however it ends.
struct TFailingLocks
{
    TFailingLocks(const QString &folder, int error, bool everyLock = false)
    {
        SetLockCallsFailing(folder, error, everyLock);
    }
    ~TFailingLocks() { RestoreLockCalls(); }
    TFailingLocks(const TFailingLocks &) = delete;
    TFailingLocks &operator=(const TFailingLocks &) = delete;
};
