#pragma once

// Running other programs and waiting for them. Programs are started with an
// argument list, never through a shell command line, so no argument can change
// what is run. Waiting blocks the calling (GUI) thread, as callers expect.

#include <QString>
#include <QStringList>

// The wait's own result when the program is still running at the time-out.
inline constexpr int WAIT_TIMEOUT = 258;

// Starts `program` with `arguments` in `workingFolder` (the current folder when
// empty) and waits up to timeoutMs (negative: no limit). Returns 1 when the
// program cannot be started, its exit code when it ended in time (128 + signal
// number when a signal ended it), WAIT_TIMEOUT when it still runs; a program
// still running at the time-out goes on running. `show` is kept for callers:
// child programs have no console window here.
int RunAndWait(const QString &program, const QStringList &arguments, int timeoutMs, bool show = true,
               const QString &workingFolder = QString());

// Starts `program` and waits up to timeoutMs (0: no wait). True when it started.
// `showCmd` (the window show command of the caller) has no effect here.
bool RunWithShowCmd(const QString &program, const QStringList &arguments, int timeoutMs, int showCmd = 5,
                    const QString &workingFolder = QString());

// The temporary folder with a trailing "/".
QString TempFolderPath();
