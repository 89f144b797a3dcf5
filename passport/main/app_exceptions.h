#pragma once

// The application-wide exception handler of Velmarod: start errors while the
// main window is not yet shown, the active form's own hook, the silent kinds,
// the translations of database errors by kind and the standard error box.
// Every error that reaches the message loop ends here (slot_guard.h).

#include "platform/ui/slot_guard.h"

#include <QString>

#include <exception>
#include <functional>

class QObject;

// What the handler needs of the main window. The handler asks for the host on
// every error; no host means the main window does not exist (yet or any more).
class IAppExceptionHost
{
public:
    virtual ~IAppExceptionHost() = default;

    virtual bool MainWindowVisible() const = 0;
    // A start error was shown: the start ends without a further message.
    virtual void ReportStartFailure() = 0;
    // Closes the program with "Продолжить" disabled in the exit dialog.
    virtual void ForceClose() = 0;
    // The active form's own handling; it may rewrite the message of `e`.
    // By default the active base form's HandleException.
    virtual void ActiveFormHandleException(const std::exception &e);
};

// The text of a start error (the system database is missing), empty for any other error.
QString StartErrorMessage(const std::exception &e);

// The phrase naming a table in the lock message: "ДОРОГИ" for Way and so on,
// any letter case, with or without ".DB"; "таблицы <name>" for another table;
// empty without a name.
QString LockedTableText(const QString &tableName);

// What the handler does with an error after the active form had it.
struct TAppExceptionAction
{
    bool Silent = false;
    // The "Небольшое переутомление" notice first, and the program closes after the box.
    bool CloseNotice = false;
    // The text of the standard box.
    QString Text;
};
// Translates by the error's kind. A message the active form rewrote
// (`rewrittenByForm`) is shown as it is: the form said what it meant.
TAppExceptionAction AppExceptionAction(const std::exception &e, bool rewrittenByForm);

// Handles one error that reached the application (`host` null: nothing).
void AppOnException(IAppExceptionHost *host, QObject *sender, const std::exception &e);

// The handler for SetApplicationExceptionHandler(); `host` gives the main
// window's host while it exists and null otherwise.
TExceptionHandler AppExceptionHandler(std::function<IAppExceptionHost *()> host);
