#include "platform/shell/shell_open.h"

#include <QDesktopServices>
#include <QFile>

namespace {

TShellOpener &Opener()
{
    static TShellOpener opener;
    return opener;
}

} // namespace

bool ShellOpenUrl(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    if (Opener())
        return Opener()(url);
    return QDesktopServices::openUrl(url);
}

bool ShellOpenFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    return ShellOpenUrl(QUrl::fromLocalFile(fileName));
}

void SetShellOpener(TShellOpener opener)
{
    Opener() = std::move(opener);
}

bool ShellDeleteFiles(const QString &fileName, bool useRecycleBin)
{
    if (fileName.isEmpty())
        return false;
    // No hard delete when the trash is unavailable: the user asked for a file
    // that can be restored.
    if (useRecycleBin)
        return QFile::moveToTrash(fileName);
    return QFile::remove(fileName);
}
