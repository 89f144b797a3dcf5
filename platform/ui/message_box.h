#pragma once

// The program's standard message box with the Win32 flag semantics: the flags
// combine one button set, one icon and one default button; the result is the
// id of the pressed button. Every modal question goes through here, so tests
// answer it with SetMessageBoxAnswerer() and never block.

#include <QString>
#include <functional>

class QWidget;

enum : unsigned
{
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_ABORTRETRYIGNORE = 0x0002,
    MB_YESNOCANCEL = 0x0003,
    MB_YESNO = 0x0004,
    MB_RETRYCANCEL = 0x0005,
    MB_ICONHAND = 0x0010,
    MB_ICONSTOP = MB_ICONHAND,
    MB_ICONERROR = MB_ICONHAND,
    MB_ICONQUESTION = 0x0020,
    MB_ICONEXCLAMATION = 0x0030,
    MB_ICONWARNING = MB_ICONEXCLAMATION,
    MB_ICONASTERISK = 0x0040,
    MB_ICONINFORMATION = MB_ICONASTERISK,
    MB_DEFBUTTON1 = 0x0000,
    MB_DEFBUTTON2 = 0x0100,
    MB_DEFBUTTON3 = 0x0200,
    MB_APPLMODAL = 0x0000,
    MB_SYSTEMMODAL = 0x1000,
    MB_TASKMODAL = 0x2000,
};

enum : int
{
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

int ShowMessageBox(const QString &text, const QString &caption, unsigned flags);

// Test seam: while set, ShowMessageBox calls the answerer instead of showing a
// window and returns its answer. Pass an empty function to restore the window.
using TMessageBoxAnswerer = std::function<int(const QString &text, const QString &caption, unsigned flags)>;
void SetMessageBoxAnswerer(TMessageBoxAnswerer answerer);

// The id returned when the box is closed without choosing (Esc, close box):
// Cancel when the set has one, No for Yes/No, OK for OK alone.
int MessageBoxEscapeResult(unsigned flags);
// The id of the default button of the flags.
int MessageBoxDefaultResult(unsigned flags);
