#pragma once

// Creating a working database: the dialog that asks for the new folder's name ("Создание базы данных"),
// the rule of that name, and the making of the folder and its empty tables by the program tolvarn, which
// stands beside this program and creates them in its working folder.

#include "framework/forms/form_frames.h"

#include <QString>

class QLabel;
class QLineEdit;

// A folder name (or a path of them) the dialog takes: letters of any alphabet, digits, blanks, '_' and '/'.
// A dot or a hyphen anywhere is refused, so no name climbs out of its base or looks like an option.
bool ValidDatabaseFolderName(const QString &name);

// The full path of the new folder: `name` (blanks around it dropped) against `base` unless it is absolute.
// The process's current folder plays no part.
QString NewDatabaseFolder(const QString &name, const QString &base);

// The end of one creation.
enum class TCreateDatabaseResult
{
    Created,      // the folder holds a new empty working database
    HasDatabase,  // the folder already held one (or tolvarn said so, exit code 2); nothing changed
    FolderFailed, // the folder could not be made
    StartFailed,  // tolvarn could not be started
    TimedOut,     // tolvarn did not end in time
    ToolFailed,   // tolvarn ended with another exit code (3: it could not create the tables)
};

struct TCreateDatabaseOutcome
{
    TCreateDatabaseResult Result = TCreateDatabaseResult::ToolFailed;
    int ExitCode = 0;
};

// Makes `folder` when missing and runs `tool` without arguments in it, waiting up to timeoutMs; the database
// file is `databaseFileName` inside it. When the result is not Created, the folders this call made are
// removed again (only while empty).
TCreateDatabaseOutcome CreateWorkingDatabaseFolder(const QString &folder, const QString &tool,
                                                   const QString &databaseFileName, int timeoutMs);

// The message of a failed creation (not for Created or HasDatabase); it names the folder.
QString CreateDatabaseFailureText(const TCreateDatabaseOutcome &outcome, const QString &folder);

// tolvarn in the program's folder; a test may name another program (empty: the default again).
QString DatabaseToolPath();
void SetDatabaseToolPath(const QString &path);

class TFormCreateDatabase : public TFormAnyDialog
{
    Q_OBJECT
public:
    explicit TFormCreateDatabase(QWidget *parent = nullptr);

    QLabel *LabelEditFolder = nullptr;
    QLineEdit *EditFolder = nullptr;

    // OK is enabled exactly when the edit is not empty.
    void EditFolderChange();
    // OK with a name outside the rule keeps the dialog open with a warning.
    void done(int result) override;
};
