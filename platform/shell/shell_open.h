#pragma once

// Opening files and addresses in the desktop's programs, and deleting files to
// the trash. Tests replace the opener with SetShellOpener() so nothing starts.

#include <QString>
#include <QUrl>
#include <functional>

// True when the desktop accepted the request.
bool ShellOpenFile(const QString &fileName);
bool ShellOpenUrl(const QUrl &url);

using TShellOpener = std::function<bool(const QUrl &url)>;
void SetShellOpener(TShellOpener opener);

// Deletes the file without asking; with useRecycleBin it goes to the desktop's
// trash (and can be restored). True on success.
bool ShellDeleteFiles(const QString &fileName, bool useRecycleBin);
