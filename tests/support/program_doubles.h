#pragma once

// Stand-ins for what the running program provides around a test of its windows:
// the application's exception handling and a user who answers every dialog.

#include "passport/main/app_exceptions.h"
#include "passport/main/form_main.h"
#include "passport/main/form_statistic.h"
#include "platform/ui/modal.h"

#include <QDialog>
#include <QPushButton>

// The application's handler with the main window as the active form.
class TMainHost : public IAppExceptionHost
{
public:
    explicit TMainHost(TFormMain *main)
        : m_main(main)
    {}
    bool MainWindowVisible() const override { return true; }
    void ReportStartFailure() override {}
    void ForceClose() override {}
    void ActiveFormHandleException(const std::exception &e) override { m_main->HandleException(e); }

private:
    TFormMain *m_main;
};

// Every dialog is left with its OK button when that button can be pressed, else cancelled; the exit
// dialog ends the run.
inline void PressOkWherePossible()
{
    SetModalRunner([](QDialog *dialog) {
        if (auto *exit = qobject_cast<TFormStatistic *>(dialog)) {
            exit->BtnEnd->click();
            return exit->result();
        }
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            const QString text = button->text().remove(u'&');
            if (button->isEnabled() && (text == u"OK" || text == u"ОК" || text == u"Ok")) {
                button->click();
                return dialog->result();
            }
        }
        return int(mrCancel);
    });
}
