#pragma once

// Every modal dialog of the program is run through ExecModal, so a test can
// answer it with a script (fill it, press its buttons) instead of blocking.

#include "platform/base/event.h"

#include <Qt>

#include <functional>

class QDialog;

// The dialogs' results: the button a modal dialog was closed with.
enum TModalResult : int
{
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8, // the same answer for every item that follows
};

// Shows the dialog modally and returns its result.
int ExecModal(QDialog *dialog);

// Raised before every modal dialog and message box (also one a test answers). The
// start-up splash stays on top of everything, so its holder frees it here: nothing
// asks the user from beneath it.
TEvent<void()> &BeforeModal();
// What every modal dialog and message box does before it waits for the user: it ends the databases' read
// transactions, then raises BeforeModal.
void PrepareModalWait();

// The frame of the program's dialogs and message boxes: a title bar with the
// system menu and the close button, no minimise or maximise button.
Qt::WindowFlags DialogWindowFlags();

// Test seam: while set, ExecModal shows the dialog without a modal loop, calls
// the runner and returns what it returns (the runner usually presses a button
// and returns dialog->result()). An empty function restores the modal loop.
using TModalRunner = std::function<int(QDialog *dialog)>;
void SetModalRunner(TModalRunner runner);
