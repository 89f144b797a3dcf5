#pragma once

// "Создание объекта": asks which kind of bridge object to create. It shows the
// kind last confirmed with OK (the setting ObjTypeCreate) and stores the new
// choice there only on OK.

#include "framework/forms/form_frames.h"

class TRadioGroup;

class TFormObjectType : public TFormAnyDialog
{
    Q_OBJECT
public:
    explicit TFormObjectType(QWidget *parent = nullptr);

    // "Выберите тип объекта:": 0 "Рисунок", 1 "OLE-объект".
    TRadioGroup *RadioGroupType = nullptr;

    // Selects item ObjTypeCreate - 1.
    void FormShow();
    // With OK stores the item index + 1 into ObjTypeCreate.
    void FormClose(int result);

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
};
