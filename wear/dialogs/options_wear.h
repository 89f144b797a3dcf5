#pragma once

// The wear page as the options dialog sees it: its current year, the year change over every structure (through
// the wear services' ChangeCurrentYear, with its dialog), the recomputation of the tree shown, and the lock of the
// year while passport or wear data are being edited. app/ installs one for the run (SetOptionsWearPage).

#include "framework/dialogs/form_options.h"

class TOptionsWearPage : public IOptionsWearPage
{
public:
    int CurrentYear() override;
    void ChangeCurrentYear(int year) override;
    void RecalcCurrentTree() override;
    bool CurrentYearLocked() override;
};
