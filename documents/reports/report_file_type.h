#pragma once

// The desktop's file type of report files: a user shared-mime-info entry (glob *.rep, magic "Velmarod Report").
// Only an installed program registers it, so a run from the build tree or a test leaves the desktop alone, and a
// *.rep type of another program stays.

#include <QString>

inline constexpr char ReportMimeType[] = "application/x-velmarod-report";

struct TReportFileTypeTarget
{
    QString ProgramDir;   // the running program's folder
    QString RecordDir;    // the program folder the installation record names; empty without a record
    QString DataHome;     // the user's data folder ($XDG_DATA_HOME)
    QString ExistingType; // the type the desktop now gives "*.rep"; empty when it knows none
};

// The entry's path under the data folder.
QString ReportMimeEntryPath(const QString &dataHome);
// Writes the entry when the target allows it and it differs from what stands; true when it wrote.
bool RegisterReportFileTypeIn(const TReportFileTypeTarget &target);
// At program start, with the real folders and installation record; every failure is silent.
void RegisterReportFileType();
