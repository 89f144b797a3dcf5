#pragma once

// "Дублирование моста": copies a bridge onto a road as a new bridge. The fixed
// forms (title, general data, span structures with their calculation data,
// supports, state) always go; documents, defects with their parameters,
// objects with their stored documents and the wear data go when checked.
//
// The copy runs in one transaction of the working database: on any failure
// nothing of the new bridge is left. Copies get no creator stamp (an exported
// bridge is known by it, so a copy must not share the source's) and the
// source is not touched.

#include "framework/forms/form_frames.h"

#include <QString>
#include <QtGlobal>

#include <functional>

class QLabel;
class QListWidget;
class QProgressBar;
class TDatabase;

// The optional forms of a copy.
struct TDuplicateForms
{
    bool Documents = true;
    bool Defects = true;
    bool Objects = true;
    bool Wear = true;
};

// The steps of a copy, each one table (the wear data one step): the progress bar's range.
inline constexpr int DuplicateStepCount = 12;

// Called before each step (1..DuplicateStepCount) with the name of what is copied.
using TDuplicateProgress = std::function<void(int step, const QString &stage)>;

// Copies bridge `sourceBridge` onto road `targetRoad` and returns the new
// bridge number. Every column the schema gives is copied except the rows' own
// numbers (given anew), their links (set to the new parent), the creator
// stamps and the scratch number of the export; CreateDate is now, EditDate
// empty. Raises the database's error, or Exception when the bridge or the road
// is gone; the transaction is then rolled back.
qint32 DuplicateBridgeRows(TDatabase *database, qint32 sourceBridge, qint32 targetRoad, const TDuplicateForms &forms,
                           const TDuplicateProgress &progress = {});

class TFormDoubleBridge : public TFormAnyDialog
{
    Q_OBJECT
public:
    explicit TFormDoubleBridge(QWidget *parent = nullptr);

    // The bridge to copy and the road it goes to; set before the dialog is shown.
    void SetBridge(qint32 bridgeNo, qint32 targetRoad);
    qint32 SourceBridge() const noexcept { return m_sourceBridge; }
    qint32 TargetRoad() const noexcept { return m_targetRoad; }
    // The new bridge after OK; -1 before, after Cancel and after a failure.
    qint32 NewBridgeNo() const noexcept { return m_newBridgeNo; }

    // The nine items of "Отметьте дублируемые формы:" (0-based).
    enum TItem
    {
        itTitle,
        itCommon,
        itBuilding,
        itSupport,
        itDocument,
        itDefect,
        itState,
        itObject,
        itWear,
        itCount
    };
    static bool ItemFixed(int item);
    bool ItemChecked(int item) const;
    TDuplicateForms CheckedForms() const;

    QLabel *LabelForms = nullptr;
    QListWidget *CheckListForms = nullptr;
    QLabel *LabelInfo = nullptr;
    QProgressBar *ProgressBar = nullptr;

    // The optional items from the settings.
    void FormCreate();
    // OK runs the copy; a failure is shown and ends the dialog with Cancel.
    void done(int result) override;

    // Shows the dialog for the bridge and road; the new bridge number, or -1.
    static qint32 Execute(QWidget *parent, qint32 bridgeNo, qint32 targetRoad);

private:
    bool RunDuplication();
    void ShowStage(int step, const QString &stage);

    qint32 m_sourceBridge = -1;
    qint32 m_targetRoad = -1;
    qint32 m_newBridgeNo = -1;
    bool m_running = false;
};
