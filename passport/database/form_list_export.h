#pragma once

// "Экспорт списка мостов": exports the bridges of a list into another working database when closed with OK
// (see list_export.h). An error is shown in the program's error box; the dialog closes in every case.

#include "framework/forms/form_frames.h"

#include <QString>
#include <QtGlobal>

class QLabel;

class TFormListExport : public TFormAnyDialog
{
    Q_OBJECT
public:
    explicit TFormListExport(QWidget *parent = nullptr);

    // Set before the dialog is shown: the number of the open database, the list, the target's folder.
    void SetDatabaseNumber(quint32 number) { m_databaseNumber = number; }
    void SetListNumber(qint32 listNo) { m_listNo = listNo; }
    void SetTargetFolder(const QString &folder);
    // The bridges the last run exported (0: none were new, or it failed).
    int ExportedCount() const noexcept { return m_exported; }

    QLabel *LabelExportFolder = nullptr;
    QLabel *LabelAction = nullptr;

    // "Экспорт " + stage + "...", painted at once.
    void ShowStage(const QString &stage);
    // OK runs the export first.
    void done(int result) override;

    // The caller's sequence: the caption with the list's name, the numbers and the folder, shown modal.
    static int Execute(QWidget *parent, const QString &listName, quint32 databaseNumber, qint32 listNo,
                       const QString &folder);

private:
    void RunExport();

    quint32 m_databaseNumber = 0;
    qint32 m_listNo = -1;
    QString m_folder;
    int m_exported = 0;
    bool m_running = false;
};
