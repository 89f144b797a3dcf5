#include "platform/ui/modal.h"

#include <QDialog>

namespace {

TModalRunner &Runner()
{
    static TModalRunner runner;
    return runner;
}

} // namespace

int ExecModal(QDialog *dialog)
{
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
