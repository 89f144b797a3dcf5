#pragma once

// The installer's decisions, without widgets or files: the size texts, which buttons the start window shows,
// the component choice of the installation dialog, and the path rules of the installation record.

#include <QString>
#include <QtGlobal>
#include <array>
#include <functional>

// "%3.*f %sB": the value divided by 1024 while above 999 (units " ", K, M, G, T), with 0 decimals from 100 up,
// 1 from 10, 2 from 1, else 3, and the program's decimal separator: 999 -> "999  B", 1000 -> "0,977 KB".
QString FormatSize(qint64 bytes);

// What the start window finds, in the distribution folder and in the installation record.
struct TRunFacts
{
    bool SystemDbInstalled = false; // a complete system database (IsBDEInstalled)
    bool ProgramFound = false;      // the recorded program's file exists
    bool RecordExists = false;
    QString VelmarodDir;
    QString ManualDir;
    bool InstalledBDE = false; // the record's InstalledBDE is "True"
    bool HasIndex = false;     // Index.htm
    bool HasManual = false;    // DOC/Manual.pdf
    bool HasProgramArchive = false;
    bool HasSystemDbArchive = false;
};

struct TRunButtons
{
    bool Run = false;
    bool Manual = false;
    bool Contents = false;
    bool Setup = false;
    bool Delete = false;
    bool CanInstallProgram = false;
    bool CanInstallManual = false;

    bool operator==(const TRunButtons &) const = default;
};

TRunButtons UpdateButtonsFor(const TRunFacts &facts);

// The component boxes of the installation dialog and what follows from them.
struct TSetupChoice
{
    bool Program = false;
    bool Manual = false;
    bool Database = false;
    bool SystemDbInstalled = false;
    bool CopyInstaller = false;
    qint64 ProgramSize = 0;
    qint64 ManualSize = 0;
    qint64 DatabaseSize = 0;
    qint64 SystemDbSize = 0;
    qint64 RunFileSize = 0;
};

// The installation button (and the choice of place) needs the program or the manual.
bool SetupCanStart(const TSetupChoice &choice);
// The system database box is checked exactly when none is installed and the program is.
bool SetupSystemDbChecked(const TSetupChoice &choice);
// The sum of the checked components, plus Run's file when it is copied and anything is checked.
qint64 SetupRequiredSize(const TSetupChoice &choice);
// The refusal text when the place has too little room (twice the need), else empty. A free size that is not
// known (negative) refuses nothing.
QString SetupSpaceRefusal(const QString &place, qint64 freeBytes, qint64 required);

// The path without its last component and its "/"; empty when fewer than 3 characters remain.
QString ParentDir(const QString &path);

// The record's values that the copy of Run depends on.
struct TRecordDirs
{
    bool Exists = false;
    QString RunDir;
    QString VelmarodDir;
    QString ManualDir;
};

// Run is copied unless the record exists and a file of Run's name lies already in RunDir, in the parent of
// VelmarodDir or in that of ManualDir.
bool NeedCopyInstaller(const TRecordDirs &record, const QString &runFileName,
                       const std::function<bool(const QString &)> &fileExists);

// The folders installations were started from. `folder` goes into the first empty one of the first three,
// unless it equals one met on the way; when those three are set and differ from it, it takes the fourth.
using TInstallDirs = std::array<QString, 4>;
void AddInstallDir(TInstallDirs &dirs, const QString &folder);
