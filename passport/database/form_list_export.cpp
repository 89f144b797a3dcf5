/*
 * Runs the export of a bridge list from a modal dialog and gives the caller the number of bridges
 * exported. Execute passes in the numbers and the folder and shows the dialog; OK arrives in done,
 * which runs the export before it lets the dialog close. During the run a callback repaints a
 * label with the current stage, and the running flag makes done ignore further calls.
 */
#include "passport/database/form_list_export.h"

#include "framework/routines/utils.h"
#include "passport/database/list_export.h"
#include "platform/db/database.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "platform/ui/wait_cursor.h"

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

TFormListExport::TFormListExport(QWidget *parent)
    : TFormAnyDialog(parent)
{
    setObjectName(QStringLiteral("FormListExport"));
    setWindowTitle(QStringLiteral("Экспорт списка мостов"));
    setProperty("HelpContext", 5526);
    auto *layout = new QVBoxLayout(ClientArea());
    LabelExportFolder = new QLabel(QStringLiteral("Экспорт в папку "), ClientArea());
    LabelExportFolder->setObjectName(QStringLiteral("LabelExportFolder"));
    LabelExportFolder->setWordWrap(true);
    LabelAction = new QLabel(QStringLiteral("Для начала экспорта нажмите кнопку OK."), ClientArea());
    LabelAction->setObjectName(QStringLiteral("LabelAction"));
    layout->addWidget(LabelExportFolder);
    layout->addWidget(LabelAction);
    layout->addStretch(1);
    resize(420, 150);
}

void TFormListExport::SetTargetFolder(const QString &folder)
{
    m_folder = folder;
    LabelExportFolder->setText(QStringLiteral("Экспорт в папку ") + folder);
}

void TFormListExport::ShowStage(const QString &stage)
{
    LabelAction->setText(QStringLiteral("Экспорт ") + stage + QStringLiteral("..."));
    // The export holds the event loop; paint the stage now.
    LabelAction->repaint();
}

void TFormListExport::RunExport()
{
    m_running = true;
    // Resets the flag on an exception too; left set, it would make every later call of done return
    // at once.
    const auto running = qScopeGuard([this] { m_running = false; });
    BtnOK->setEnabled(false);
    BtnCancel->setEnabled(false);
    LabelAction->setText(QStringLiteral("Подготовка к экспорту..."));
    LabelAction->repaint();
    // Zeroed before the work, so an export that throws leaves 0 to be reported.
    m_exported = 0;
    {
        // The inner block restores the cursor before the message box below waits for the user.
        TWaitCursor wait;
        m_exported = ExportBridgeList(OpenDatabaseByAlias(MainDatabaseName()), m_databaseNumber, m_listNo, m_folder,
                                      [this](const QString &stage) { ShowStage(stage); });
    }
    if (m_exported == 0)
        ShowMessageBox(QStringLiteral("Нет новых мостов в текущем списке."), QStringLiteral("Экспорт мостов"),
                       MB_OK | MB_ICONWARNING);
}

void TFormListExport::done(int result)
{
    // A second OK or a close while the export runs changes nothing.
    if (m_running)
        return;
    if (result == mrOk) {
        try {
            RunExport();
        } catch (...) {
            // A failed export still closes the dialog through the call below, but with mrCancel in
            // place of mrOk.
            result = mrCancel;
            HandleCurrentException(this);
        }
    }
    TFormAnyDialog::done(result);
}

int TFormListExport::Execute(QWidget *parent, const QString &listName, quint32 databaseNumber, qint32 listNo,
                             const QString &folder)
{
    TFormListExport dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Экспорт списка мостов ") + listName);
    dialog.SetDatabaseNumber(databaseNumber);
    dialog.SetListNumber(listNo);
    dialog.SetTargetFolder(folder);
    // The modal result can be dropped: the count alone tells the outcome, staying 0 after Cancel,
    // a failure or a list with nothing new.
    ExecModal(&dialog);
    return dialog.ExportedCount();
}
