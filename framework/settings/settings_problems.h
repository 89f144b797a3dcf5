#pragma once

// The message after a start whose settings could not all be read: the damaged
// lines of the settings files and the values of a wrong type. A damaged file can
// give tens of thousands of them, so the message names the first few of each
// kind and how many more, and the whole list goes to a file beside the settings.

#include <QString>
#include <QStringList>

// How many problems of each kind the message names.
inline constexpr int SettingsProblemsShown = 5;

// The file that receives the whole list, in RegistryFolder().
QString SettingsProblemsFile();

// Writes the whole list to SettingsProblemsFile() and returns the message, which
// names that file (or says it could not be written). Empty, and nothing written,
// when both lists are empty.
QString SettingsProblemsMessage(const QStringList &skippedValues, const QStringList &fileProblems);
