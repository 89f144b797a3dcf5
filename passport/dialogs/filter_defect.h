#pragma once

// "Фильтр ведомости дефектов": which of the five classifier sections the defect
// register shows (the setting DefectSectionMask, bit i for item i; 31 = all).
// The categories page stands but its tab is hidden: only the sections are offered.

#include "framework/forms/form_frames.h"

class QLabel;
class QListWidget;
class QTabWidget;

class TFormFilterDefect : public TFormAnyDialog
{
    Q_OBJECT
public:
    explicit TFormFilterDefect(QWidget *parent = nullptr);

    // The dialog shows the mask; Mask() is what its checked sections make.
    void SetMask(uint mask);
    uint Mask() const;

    QTabWidget *PageControl = nullptr;
    QLabel *LabelSections = nullptr;
    QListWidget *CheckFilter = nullptr;
    QListWidget *CheckSafety = nullptr;
    QListWidget *CheckLongevity = nullptr;

    // OK only with a section, a safety item and a longevity item checked.
    void UpdateOkButton();
    // Shows the settings' mask; with OK the mask goes back into them.
    static bool Execute(QWidget *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
