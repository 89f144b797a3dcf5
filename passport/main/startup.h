#pragma once

// The run of Velmarod from start to end: the single-copy rule, the settings,
// the splash, the main window, the message loop and the orderly end.

#include "platform/base/exceptions.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <memory>

class TFormMain;
class TModuleDatabase;

// main() of the program.
int RunVelmarod(int argc, char **argv);

// The heap keeps what a large folder or list frees for the next one, instead of handing it back to the
// system and faulting it in again page by page: the top of the heap is trimmed only beyond 256 MB, and
// blocks up to 32 MB come from the heap. RunVelmarod sets it first thing.
void ConfigureHeap();
// What a batch freed goes back to the system when the batch ends: the threshold above keeps it otherwise.
void ReleaseFreedHeap();

// What a start builds for the run: the database module, the settings and the main window.
// Freed in this order: the window, the settings, the module; nothing is written on the way
// (the settings are stored by Finish() alone).
class TVelmarodRun
{
public:
    TVelmarodRun() = default;
    ~TVelmarodRun();
    TVelmarodRun(const TVelmarodRun &) = delete;
    TVelmarodRun &operator=(const TVelmarodRun &) = delete;

    // Loads the settings, connects the system and buffer databases, builds the main window
    // under the splash and shows it, with the start-up messages (settings problems, a bad
    // argument) queued behind. `arguments` is the command line without the program (one
    // argument: a bridge to go to). False when the start failed: the failure was shown,
    // after the splash went, and nothing was written.
    bool Start(const QStringList &arguments = {});
    // The end of a run that went through the message loop: placement and settings stored.
    void Finish();

    TFormMain *Main() const { return m_main.get(); }

private:
    std::unique_ptr<TModuleDatabase> m_moduleDatabase;
    std::unique_ptr<TFormMain> m_main;
};

// The system database is missing, empty or not a database. The message is the whole text shown.
class ESystemDatabaseNotFound : public Exception
{
public:
    ESystemDatabaseNotFound(const QString &folder, const QString &detail);
};

// Raises ESystemDatabaseNotFound when the module did not open the system database of
// `systemFolder` or found no tables in it, and any other failure of connecting as it is.
void CheckStartDatabases(const TModuleDatabase &module, const QString &systemFolder);

// The text shown when the start fails; empty when nothing is to be shown
// (the failure was already reported, or it carries no message).
QString StartErrorText(const std::exception &e, bool alreadyReported);

// The box of a failed start; an empty text shows nothing.
struct TStartErrorBox
{
    QString Text;
    QString Caption;
    unsigned Flags = 0;
};
TStartErrorBox StartErrorBox(const std::exception &e, bool alreadyReported);

// The single command-line argument of a start: a bridge number. False when it
// is not an integer.
bool ParseStartBridgeArgument(const QString &argument, int &bridgeNo);
