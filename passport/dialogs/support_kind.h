#pragma once

// "Выберите вид опоры": the caller sets and reads the radio group's item
// index (0 an abutment, 1 an intermediate support); the first is preselected.

#include "framework/forms/form_frames.h"

class TRadioGroup;

class TFormSupportKind : public TFormAnyDialog
{
    Q_OBJECT
public:
    explicit TFormSupportKind(QWidget *parent = nullptr);

    // " Вид опоры: ": "Береговая ", "Промежуточная ".
    TRadioGroup *RadioGroupKind = nullptr;
};
