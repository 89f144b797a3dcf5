/*
 * Common handling of the dataset events of an object form: the questions before a post or a
 * cancel, the date stamp and the save. A refusal leaves through Abort, so the post or cancel that
 * raised the event does not go on. Both settings are read afresh at each question.
 */
#include "passport/bridge/module_any_obj.h"

#include "framework/forms/form_any_obj.h"
#include "framework/routines/data_utils.h"
#include "framework/settings/config.h"
#include "platform/base/exceptions.h"
#include "platform/ui/message_box.h"

TModuleAnyObj::TModuleAnyObj(TFormAnyObj *owner)
    : QObject(owner)
    , m_objectForm(owner)
{}

TModuleAnyObj::~TModuleAnyObj() = default;

void TModuleAnyObj::AnyTableCommit(TDataSet *dataSet)
{
    SaveDataSetChanges(dataSet);
}

void TModuleAnyObj::Set_EditDate(TDataSet *dataSet)
{
    StampEditDate(dataSet);
}

void TModuleAnyObj::AnyTableBeforePost(TDataSet *)
{
    if (AutoPostOn())
        return;
    // Yes is the default button here, while the cancel question below defaults to No.
    if (ShowMessageBox(QStringLiteral("Сохранить сделанные в форме изменения?"), QStringLiteral("Сохранение изменений"),
                       MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1)
        != IDYES)
        Abort();
}

void TModuleAnyObj::AnyTableBeforeCancel(TDataSet *)
{
    if (!ConfirmCancelOn())
        return;
    if (ShowMessageBox(QStringLiteral("Вернуть старое содержание текущей формы?"), QStringLiteral("Отмена изменений"),
                       MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        Abort();
}

void TModuleAnyObj::AnyNewTableBeforeCancel(TDataSet *dataSet)
{
    AnyTableBeforeCancel(dataSet);
}

// Without a config, posts ask and cancels do not.
bool AutoPostOn()
{
    const TVelmarodConfig *config = GetConfig();
    return config && config->AutoPost();
}

bool ConfirmCancelOn()
{
    const TVelmarodConfig *config = GetConfig();
    return config && config->ConfirmCancel();
}
