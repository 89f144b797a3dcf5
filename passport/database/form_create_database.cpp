/*
 * Creates a new working database by preparing a folder and running an external tool inside it. The
 * dialog supplies a folder name, NewDatabaseFolder turns it into a full path, and
 * CreateWorkingDatabaseFolder does the work and reports an outcome that CreateDatabaseFailureText
 * can put into words. An existing database is looked for before anything is touched, and folders
 * made for a run that fails are taken away again while they are empty.
 */
#include "passport/database/form_create_database.h"

#include "platform/shell/process.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One static string shared by the getter and the setter of the tool path; empty means the default
// program.
QString &ToolPathOverride()
{
    static QString path;
    return path;
}

bool HoldsDatabase(const QString &folder, const QString &databaseFileName)
{
    const QDir dir(folder);
    // SQLite's companion files count as well: a leftover journal beside a new file of the same
    // name could be taken for its own.
    for (const QString &suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal")})
        if (QFileInfo::exists(dir.filePath(databaseFileName + suffix)))
            return true;
    return false;
}

// The folders from `folder` up to the first that exists, deepest first: what making it would add.
QStringList MissingFolders(const QString &folder)
{
    // With /data present, /data/a/b gives /data/a/b, then /data/a. An existing folder gives an
    // empty list.
    QStringList missing;
    QString path = QDir::cleanPath(folder);
    while (!path.isEmpty() && !QFileInfo(path).exists()) {
        missing << path;
        // At the top of the path the parent equals the path itself; without this test the loop
        // would not end there.
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    return missing;
}

} // namespace

bool ValidDatabaseFolderName(const QString &name)
{
    // An empty name passes; the disabled OK button is what keeps it out of the dialog.
    for (const QChar c : name) {
        if (c.isLetter() || c.isDigit() || c == u' ' || c == u'_' || c == u'/')
            continue;
        return false;
    }
    return true;
}

QString NewDatabaseFolder(const QString &name, const QString &base)
{
    // " roads/north " against /data becomes /data/roads/north. An absolute name ignores the base.
    return QDir::cleanPath(QDir(base).absoluteFilePath(name.trimmed()));
}

TCreateDatabaseOutcome CreateWorkingDatabaseFolder(const QString &folder, const QString &tool,
                                                   const QString &databaseFileName, int timeoutMs)
{
    TCreateDatabaseOutcome outcome;
    if (HoldsDatabase(folder, databaseFileName)) {
        outcome.Result = TCreateDatabaseResult::HasDatabase;
        return outcome;
    }
    // Must be taken before mkpath: afterwards nothing is missing and the cleanup below would have
    // nothing to remove.
    const QStringList made = MissingFolders(folder);
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        outcome.Result = TCreateDatabaseResult::FolderFailed;
        return outcome;
    }
    const int code = RunAndWait(tool, {}, timeoutMs, false, folder);
    outcome.ExitCode = code;
    // Exit code 0 is not enough, the file must exist too. Code 0 without a file matches none of
    // the later branches and ends as ToolFailed.
    if (code == 0 && HoldsDatabase(folder, databaseFileName))
        outcome.Result = TCreateDatabaseResult::Created;
    else if (code == 2)
        outcome.Result = TCreateDatabaseResult::HasDatabase;
    else if (code == 1)
        outcome.Result = TCreateDatabaseResult::StartFailed;
    else if (code == WAIT_TIMEOUT)
        outcome.Result = TCreateDatabaseResult::TimedOut;
    else
        outcome.Result = TCreateDatabaseResult::ToolFailed;
    // The list runs deepest first, so a child is gone before its parent is tried; in the other
    // order the parents would not be empty yet.
    if (outcome.Result != TCreateDatabaseResult::Created) {
        // rmdir takes only an empty folder: whatever someone put there meanwhile stays.
        for (const QString &path : made)
            QDir().rmdir(path);
    }
    return outcome;
}

QString CreateDatabaseFailureText(const TCreateDatabaseOutcome &outcome, const QString &folder)
{
    QString reason;
    switch (outcome.Result) {
    case TCreateDatabaseResult::FolderFailed:
        return QStringLiteral("Не могу создать папку \"%1\"").arg(folder);
    case TCreateDatabaseResult::StartFailed:
        reason = QStringLiteral("Не удалось запустить программу создания таблиц (%1).").arg(DatabaseToolPath());
        break;
    case TCreateDatabaseResult::TimedOut:
        reason = QStringLiteral("Программа создания таблиц не закончила работу за отведенное время.");
        break;
    default:
        reason = QStringLiteral("Программа создания таблиц закончила работу с кодом %1.").arg(outcome.ExitCode);
        break;
    }
    // Both values go in with one arg call, so a folder name that contains %2 is not itself
    // replaced by the reason.
    return QStringLiteral("База данных в папке \"%1\" не создана.\n%2").arg(folder, reason);
}

QString DatabaseToolPath()
{
    if (!ToolPathOverride().isEmpty())
        return ToolPathOverride();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tolvarn"));
}

void SetDatabaseToolPath(const QString &path)
{
    ToolPathOverride() = path;
}

TFormCreateDatabase::TFormCreateDatabase(QWidget *parent)
    : TFormAnyDialog(parent)
{
    setObjectName(QStringLiteral("FormCreateDatabase"));
    setWindowTitle(QStringLiteral("Создание базы данных"));
    auto *layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    LabelEditFolder = new QLabel(QStringLiteral("Введите имя папки для новой базы данных:"), ClientArea());
    LabelEditFolder->setObjectName(QStringLiteral("LabelEditFolder"));
    EditFolder = new QLineEdit(ClientArea());
    EditFolder->setObjectName(QStringLiteral("EditFolder"));
    EditFolder->setMinimumWidth(265);
    LabelEditFolder->setBuddy(EditFolder);
    layout->addWidget(LabelEditFolder);
    layout->addWidget(EditFolder);
    layout->addStretch();
    connect(EditFolder, &QLineEdit::textChanged, this, [this] { EditFolderChange(); });
    // The edit starts empty and has sent no textChanged, so the state of OK is set once by hand.
    EditFolderChange();
    resize(sizeHint().width(), std::max(112, sizeHint().height()));
    // OK is disabled until a name is typed, so without this the focus would start on Cancel and swallow the typing.
    EditFolder->setFocus();
}

void TFormCreateDatabase::EditFolderChange()
{
    // Trimmed, so a name of blanks alone keeps OK disabled.
    BtnOK->setEnabled(!EditFolder->text().trimmed().isEmpty());
}

void TFormCreateDatabase::done(int result)
{
    // Only OK is checked, so Cancel closes the dialog whatever was typed. Returning without
    // calling the base leaves it open for a correction.
    if (result == mrOk && !ValidDatabaseFolderName(EditFolder->text())) {
        ShowMessageBox(QStringLiteral("Используйте только буквы и цифры."), QStringLiteral("Недопустимые символы"),
                       MB_OK | MB_ICONWARNING);
        EditFolder->setFocus();
        return;
    }
    TFormAnyDialog::done(result);
}
