/*
 * Builds a dialog with one two-item radio group and leaves reading the answer to the caller.
 */
#include "passport/dialogs/support_kind.h"

#include "passport/dialogs/radio_group.h"

#include <QVBoxLayout>

TFormSupportKind::TFormSupportKind(QWidget *parent)
    : TFormAnyDialog(parent)
{
    setObjectName(QStringLiteral("FormSupportKind"));
    setWindowTitle(QStringLiteral("Выберите вид опоры"));
    RadioGroupKind = new TRadioGroup(QStringLiteral(" Вид опоры: "),
                                     {QStringLiteral("Береговая "), QStringLiteral("Промежуточная ")}, ClientArea());
    RadioGroupKind->setObjectName(QStringLiteral("RadioGroupKind"));
    // A valid index stands from the start, so OK pressed at once gives 0; a caller wanting another
    // default sets it before showing the dialog.
    RadioGroupKind->SetItemIndex(0);
    auto *layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    setMinimumWidth(260);
    layout->addWidget(RadioGroupKind);
}
