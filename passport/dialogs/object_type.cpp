/*
 * Asks which kind of object to create and keeps the answer in the settings. The choice goes from
 * the configuration into the radio group each time the dialog is shown, and back again as it
 * closes. The setting counts kinds from 1 while the group counts items from 0, so the two
 * directions shift by one in opposite ways.
 */
#include "passport/dialogs/object_type.h"

#include "framework/settings/config.h"
#include "passport/dialogs/radio_group.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QPushButton>
#include <QVBoxLayout>

TFormObjectType::TFormObjectType(QWidget *parent)
    : TFormAnyDialog(parent)
{
    setObjectName(QStringLiteral("FormObjectType"));
    setWindowTitle(QStringLiteral("Создание объекта"));
    RadioGroupType = new TRadioGroup(QStringLiteral("Выберите тип объекта:"),
                                     {QStringLiteral("Рисунок"), QStringLiteral("OLE-объект")}, ClientArea());
    RadioGroupType->setObjectName(QStringLiteral("RadioGroupType"));
    auto *layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    setMinimumWidth(260);
    layout->addWidget(RadioGroupType);
    BtnOK->setToolTip(QStringLiteral("Создание выбранного объекта"));
    BtnCancel->setToolTip(QStringLiteral("Отмена создания объекта"));
}

void TFormObjectType::FormShow()
{
    const TVelmarodConfig *config = GetConfig();
    // A stored 2 selects item 1; a stored 0 gives -1, which clears the choice. Without a
    // configuration the first item is selected.
    RadioGroupType->SetItemIndex(config ? int(config->ObjTypeCreate()) - 1 : 0);
}

void TFormObjectType::FormClose(int result)
{
    TVelmarodConfig *config = GetConfig();
    if (result != mrOk || !config)
        return;
    const int index = RadioGroupType->ItemIndex();
    // Nothing chosen leaves the setting as it was rather than storing "no kind".
    if (index >= 0)
        config->SetObjTypeCreate(TVelmarodConfig::TObjectType(index + 1));
}

void TFormObjectType::done(int result)
{
    // Runs before the base class ends the dialog, while the radio group still holds the choice.
    Guard(this, [&] { FormClose(result); });
    TFormAnyDialog::done(result);
}

void TFormObjectType::showEvent(QShowEvent *event)
{
    TFormAnyDialog::showEvent(event);
    Guard(this, &TFormObjectType::FormShow);
}
