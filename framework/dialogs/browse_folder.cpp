/*
 * Asks the user for a folder, through an installed chooser if there is one and otherwise through a
 * Qt file dialog. Either way the caller's path changes only on success.
 */
#include "framework/dialogs/browse_folder.h"

#include "platform/ui/modal.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

namespace {

TFolderChooser &Chooser()
{
    static TFolderChooser chooser;
    return chooser;
}

} // namespace

void SetFolderChooser(TFolderChooser chooser)
{
    Chooser() = std::move(chooser);
}

bool BrowseForFolder(const QString &title, QString &path)
{
    if (Chooser()) {
        // The chooser works on a copy, so a refusal leaves the caller's path alone even if the
        // chooser has already written to its argument.
        QString chosen = path;
        if (!Chooser()(title, chosen))
            return false;
        path = chosen;
        return true;
    }
    QFileDialog dialog(QApplication::activeWindow(), title);
    dialog.setObjectName(QStringLiteral("BrowseForFolder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Qt's own dialog, so a test script can answer it like any other.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    const QFileInfo preselected(path);
    if (!path.isEmpty() && preselected.isDir()) {
        // The dialog opens on the parent with the folder itself selected: for /data/maps it lists
        // /data and selects maps.
        dialog.setDirectory(preselected.absolutePath());
        dialog.selectFile(preselected.absoluteFilePath());
    }
    if (ExecModal(&dialog) != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return false;
    path = chosen.first();
    return true;
}
