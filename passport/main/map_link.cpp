/*
 * Opens the external map program on a bridge after asking the user. ShowBridgeOnMap asks and
 * reports a failed start, while StartMapProgram finds the executable, letting the user search for
 * it when the configured path is not a file, and launches it. The callbacks in TMapProgram, when
 * set, replace the file dialog and the launch itself.
 */
#include "passport/main/map_link.h"

#include "framework/settings/config.h"
#include "platform/base/app_title.h"
#include "platform/shell/process.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

QString ChooseProgramFile(const QString &file)
{
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Поиск Trivoly.exe"));
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("*.exe (*.exe)"), QStringLiteral("Все файлы (*)")});
    // Qt's own dialog, so a test script can answer it like any other.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    const QFileInfo start(file);
    // The configured file may be gone while its folder is still there; the search then begins in
    // that folder with the old name filled in.
    if (!file.isEmpty() && start.dir().exists()) {
        dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.fileName());
    }
    if (ExecModal(&dialog) != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

bool StartDetached(const QString &program, const QStringList &arguments)
{
    return RunWithShowCmd(program, arguments, 0, 5);
}

} // namespace

// -1 stands for no particular bridge and starts the map without arguments; bridge 17 gives the
// single argument "17".
QStringList MapProgramArguments(int bridgeNo)
{
    return bridgeNo == -1 ? QStringList() : QStringList{QString::number(bridgeNo)};
}

void ShowBridgeOnMap(int bridgeNo, const TMapProgram &map)
{
    // Zero ends here without a question, whereas -1 goes on and opens the map with no bridge.
    if (bridgeNo == 0)
        return;
    const QString caption = map.Caption.isEmpty() ? ApplicationTitle() : map.Caption;
    if (ShowMessageBox(QStringLiteral("Показать текущий мост на электронной карте?"), caption,
                       MB_YESNO | MB_ICONQUESTION)
        != IDYES)
        return;
    // Cancelled stays silent here because StartMapProgram has already told the user that the file
    // was not found.
    if (StartMapProgram(bridgeNo, map) == TMapStartResult::NotStarted)
        ShowMessageBox(QStringLiteral("Не могу запустить Trivoly."), caption, MB_OK | MB_ICONERROR);
}

TMapStartResult StartMapProgram(int bridgeNo, const TMapProgram &map)
{
    TVelmarodConfig *config = GetConfig();
    // Without a configuration the path is empty, which is no file, so the search is offered.
    QString file = config ? config->TrivolyEXE() : QString();
    if (!QFileInfo(file).isFile()) {
        const QString question =
            Format(QStringLiteral("Не удается найти файл %s.\r\nХотите попробовать найти его самостоятельно?"), {file});
        // Declining the search still tries the file named, and that failure is reported.
        if (ShowMessageBox(question, ApplicationTitle(), MB_YESNO | MB_ICONQUESTION) == IDYES) {
            const QString chosen = map.ChooseFile ? map.ChooseFile(file) : ChooseProgramFile(file);
            if (chosen.isEmpty()) {
                ShowMessageBox(QStringLiteral("Не удается найти файл TRIVOLY.EXE. Проверьте наличие файла на диске "
                                              "и при необходимости переустановите его."),
                               ApplicationTitle(), MB_OK | MB_ICONINFORMATION);
                return TMapStartResult::Cancelled;
            }
            file = chosen;
            // Stored before the launch, so the choice is kept even when the start fails, and the
            // next call finds the file without asking as long as it exists.
            if (config)
                config->SetTrivolyEXE(file);
        }
    }
    const QStringList arguments = MapProgramArguments(bridgeNo);
    const bool started = map.Start ? map.Start(file, arguments) : StartDetached(file, arguments);
    return started ? TMapStartResult::Started : TMapStartResult::NotStarted;
}
