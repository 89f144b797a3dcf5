#pragma once

// The run of Velmarod from start to end: the single-copy rule, the settings,
// the splash, the main window, the message loop and the orderly end.

#include <QString>
#include <QStringList>
#include <exception>

// main() of the program.
int RunVelmarod(int argc, char **argv);

// The text shown when the start fails; empty when nothing is to be shown
// (the failure was already reported, or it carries no message).
QString StartErrorText(const std::exception &e, bool alreadyReported);

// The message naming the settings values that were skipped at start-up and the
// damaged lines of the settings files, the first few of each and how many more;
// the whole list is written to SettingsProblemsFile(). Empty when there was nothing.
QString SettingsProblemsText(const QStringList &skippedValues, const QStringList &fileProblems);

// The single command-line argument of a start: a bridge number. False when it
// is not an integer.
bool ParseStartBridgeArgument(const QString &argument, int &bridgeNo);
