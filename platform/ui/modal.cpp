#include "platform/ui/modal.h"

#include "platform/db/database.h"

#include <QDialog>

namespace {

TModalRunner &Runner()
{
    static TModalRunner runner;
    return runner;
}

} // namespace

TEvent<void()> &BeforeModal()
{
    static TEvent<void()> event;
    return event;
}

Qt::WindowFlags DialogWindowFlags()
{
    // CustomizeWindowHint: exactly these buttons, none of the defaults Qt would add for the window type.
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
           | Qt::WindowCloseButtonHint;
}

void PrepareModalWait()
{
    // Another program's commit would wait for a read transaction as long as the user does.
    EndReadTransactions();
    BeforeModal()();
}

int ExecModal(QDialog *dialog)
{
    PrepareModalWait();
    if (Runner()) {
        dialog->setResult(mrNone);
        dialog->show();
        const int result = Runner()(dialog);
        dialog->hide();
        return result;
    }
    return dialog->exec();
}

void SetModalRunner(TModalRunner runner)
{
    Runner() = std::move(runner);
}
