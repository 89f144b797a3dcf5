/*
 * Decides what the user sees when an error reaches the application. Before the main window is
 * visible, a recognised start error gets its own box and ends the handling. Otherwise the active
 * form's hook runs first, then the error is classified, its text is replaced where a translation
 * exists, and the standard handler shows it. The exception object itself carries the text between
 * these stages, so their order matters. Running out of memory also closes the program after the
 * box.
 */
#include "passport/main/app_exceptions.h"

#include "framework/forms/form_any.h"
#include "framework/settings/config.h"
#include "passport/main/startup.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"

#include <new>

namespace {

const QString SystemDatabaseAlias = QStringLiteral("PSystemDB");

struct TTablePhrase
{
    const char16_t *Table;
    const char16_t *Phrase;
};

// Searched from the top for a whole-name match, so "BrdObj" never falls under a shorter entry.
// Phrases stand in the genitive because the lock message puts them after "редактирование".
constexpr TTablePhrase TablePhrases[] = {
    {u"Way", u"ДОРОГИ"},
    {u"BrdQry", u"ЗАПРОСА"},
    {u"BrdList", u"СПИСКА"},
    {u"Region", u"РАЙОНА"},
    {u"Owner", u"ЭКСПЛУАТИРУЮЩЕЙ ОРГАНИЗАЦИИ"},
    {u"Bridge", u"ТИТУЛЬНЫХ ДАННЫХ"},
    {u"Common", u"ОБЩИХ СВЕДЕНИЙ"},
    {u"Building", u"ПРОЛЕТНОГО СТРОЕНИЯ"},
    {u"Support", u"ОПОРЫ"},
    {u"Document", u"ДОКУМЕНТА"},
    {u"Defect", u"ДЕФЕКТА"},
    {u"State", u"СОСТОЯНИЯ СООРУЖЕНИЯ"},
    {u"BrdObj", u"ОБЪЕКТА"},
    {u"BrdOle", u"OLE-ОБЪЕКТА"},
    {u"DmgLock", u"ИЗНОСА"},
    {u"RepPlan", u"ПЛАНА РЕМОНТА"},
    {u"RPlanPrt", u"ПЛАНА РЕМОНТА"},
    {u"PassLoad", u"РАСЧЕТА"},
    {u"Load", u"РАСЧЕТА"},
    {u"Report", u"ОТЧЕТА"},
};

// Another program holds the data. A read-only database is not among them:
// waiting for another user would not help there.
bool IsLockKind(TDbErrorKind kind)
{
    return kind == TDbErrorKind::RecordLocked || kind == TDbErrorKind::TableBusy || kind == TDbErrorKind::FileLocked;
}

// Memory can run out in the program's own allocations or inside the database engine, and each
// reports it with a different exception type.
bool IsOutOfMemory(const std::exception &e)
{
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return true;
    const auto *dbError = dynamic_cast<const EDatabaseError *>(&e);
    return dbError && dbError->Kind() == TDbErrorKind::OutOfMemory;
}

} // namespace

void IAppExceptionHost::ActiveFormHandleException(const std::exception &e)
{
    if (IFormAny *form = ActiveFormAny())
        form->HandleException(e);
}

QString StartErrorMessage(const std::exception &e)
{
    if (dynamic_cast<const ESystemDatabaseNotFound *>(&e))
        return ExceptionMessage(e);
    // A table of the system database asked for while it is not connected.
    const auto *dbError = dynamic_cast<const EDatabaseError *>(&e);
    // For this kind of error the table name is compared with the database's alias, not with a real
    // table.
    if (dbError && dbError->Kind() == TDbErrorKind::NotADatabase
        && dbError->TableName().compare(SystemDatabaseAlias, Qt::CaseInsensitive) == 0)
        return QStringLiteral("Не найдена системная база данных.\r\n\r\nПовторите установку программы.");
    return QString();
}

QString LockedTableText(const QString &tableName)
{
    if (tableName.isEmpty())
        return QString();
    // The suffix goes before the schema: "main.Way.DB" becomes "main.Way", then "Way", and finds
    // "ДОРОГИ". Cut the other way round, the last section would be "DB".
    QString table = tableName;
    if (table.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        table.chop(3);
    // A table of an attached database is named with its schema.
    table = table.section(u'.', -1);
    for (const TTablePhrase &entry : TablePhrases) {
        if (table.compare(QString::fromUtf16(entry.Table), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(entry.Phrase);
    }
    // The name appears here as it was given, with its schema and extension.
    return QStringLiteral("таблицы ") + tableName;
}

TAppExceptionAction AppExceptionAction(const std::exception &e, bool rewrittenByForm)
{
    TAppExceptionAction action;
    const auto *dbError = dynamic_cast<const EDatabaseError *>(&e);
    // Tested before everything else, so a silent error gets neither a text nor the closing notice.
    if (dynamic_cast<const EAbort *>(&e) || (dbError && dbError->Message() == QLatin1String("My Exception"))) {
        action.Silent = true;
        return action;
    }
    // Set before the early return below, so the program also closes when the form has rewritten
    // the message.
    action.CloseNotice = IsOutOfMemory(e);
    action.Text = ExceptionMessage(e);
    if (!dbError || rewrittenByForm)
        return action;
    // The change of the current year refused names what the other copy does in its own text.
    if (IsLockKind(dbError->Kind()) && dbError->TableName() == CurrentYearLockName())
        return action;
    // Kinds outside these branches keep the error's own text.
    if (IsLockKind(dbError->Kind()))
        action.Text = Format(QStringLiteral("Операция отменена. Подождите пока другой пользователь закончит "
                                            "редактирование %s и повторите попытку"),
                             {LockedTableText(dbError->TableName())});
    else if (dbError->Kind() == TDbErrorKind::AlreadyEditing)
        action.Text = QStringLiteral("Эти данные уже редактируются в другом окне");
    else if (dbError->Kind() == TDbErrorKind::RecordDeleted)
        action.Text = QStringLiteral("Редактируемая запись была удалена другим пользователем");
    return action;
}

void AppOnException(IAppExceptionHost *host, QObject *sender, const std::exception &e)
{
    if (!host)
        return;
    // Once the window is visible, the same errors take the ordinary path below.
    if (!host->MainWindowVisible()) {
        const QString startError = StartErrorMessage(e);
        if (!startError.isEmpty()) {
            ShowMessageBox(startError, QStringLiteral("Ошибка запуска"), MB_OK | MB_ICONERROR);
            host->ReportStartFailure();
            return;
        }
    }
    // Taken before the hook runs, since a rewrite by the form can only be noticed by comparing the
    // texts before and after.
    const QString before = ExceptionMessage(e);
    host->ActiveFormHandleException(e);
    const TAppExceptionAction action = AppExceptionAction(e, ExceptionMessage(e) != before);
    if (action.Silent)
        return;
    if (action.CloseNotice)
        ShowMessageBox(QStringLiteral("В целях профилактики требуется завершение работы программы."),
                       QStringLiteral("Небольшое переутомление"), MB_OK);
    // The error itself carries the translated text, as the active form's hook may have done before.
    if (const auto *own = dynamic_cast<const Exception *>(&e); own && own->Message() != action.Text)
        const_cast<Exception *>(own)->SetMessage(action.Text);
    // The handler receives the exception and not the action, so the final text has to be inside it
    // by now. An error that is not an Exception keeps its own text.
    DefaultExceptionHandler(sender, e);
    // Closed only once the user has read why.
    if (action.CloseNotice)
        host->ForceClose();
}

TExceptionHandler AppExceptionHandler(std::function<IAppExceptionHost *()> host)
{
    // An empty function counts as having no host, and the error is then dropped by AppOnException.
    return [host = std::move(host)](QObject *sender, const std::exception &e) {
        AppOnException(host ? host() : nullptr, sender, e);
    };
}
