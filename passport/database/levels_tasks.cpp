/*
 * Levels of the navigator tree for the tasks folder, the load-passage calculations and the
 * reports: they build tree nodes, give captions and pictures, and decide where a step down leads.
 * GetNextLevel takes childCode both ways: a code on entry asks to locate childId, lcNone asks for
 * the list's current row, and lcNone on return means there is nowhere to go. The list and its
 * current row belong to the form, which levels reach through interface casts, so a form of another
 * kind turns these operations into no-ops. Saved positions carry a row key per depth, with -1 for
 * none.
 */
#include "passport/database/levels_tasks.h"

#include "framework/forms/form_any_obj.h"
#include "framework/routines/utils.h"
#include "passport/main/module_database.h"
#include "passport/navigator/level_position.h"
#include "passport/navigator/levels.h"
#include "passport/navigator/module_tree.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"

#include <QTreeWidgetItem>

#include <limits>

namespace {

// The calculations and the reports are built without the progress window, however many they are.
constexpr int NoProgressWindow = std::numeric_limits<int>::max();

// Never opens the dataset: a missing, closed or empty one and a NULL key all read as -1, which
// callers take as "no row". Real keys therefore have to be non-negative.
qint32 KeyOf(const TDataSet *dataSet, const QString &field)
{
    if (!dataSet || !dataSet->Active() || dataSet->IsEmpty())
        return -1;
    const TField *key = dataSet->FieldByName(field);
    return key->IsNull() ? -1 : key->AsInteger();
}

QString RowName(const TDataSet *dataSet, const QString &keyField, qint32 key, const QString &nameField)
{
    // The test for a non-negative key matters: with an empty list KeyOf gives -1, so key -1 would
    // match and a name would be read from no row.
    return KeyOf(dataSet, keyField) == key && key >= 0 ? dataSet->FieldByName(nameField)->AsString() : QString();
}

// A cross-cast from the form's base to a sibling interface, null when the form is null or does not
// implement it; callers test the result.
IPassLoadLevelForm *PassLoadForm(TFormAnyObj *form)
{
    return dynamic_cast<IPassLoadLevelForm *>(form);
}

IReportLevelForm *ReportForm(TFormAnyObj *form)
{
    return dynamic_cast<IReportLevelForm *>(form);
}

// The row key of a depth lies one word further on: depth 2 reads Words[3]. A depth outside the
// array, such as -1 (word 0), gives -1 instead of reading past it.
qint32 PositionWord(const TLevelPosition &position, int depth)
{
    const int word = depth + 1;
    return word >= 1 && word < TLevelPosition::WordCount ? position.Words[std::size_t(word)] : -1;
}

} // namespace

// Has to run before CreateFixedChildren, which looks the classes up by code and silently leaves
// out a folder whose code has none. lcRepairPlans is used by the tasks but is not registered here.
void RegisterTaskLevels()
{
    RegisterLevelClass(lcTasks, &MakeLevel<TPass_Tasks>);
    RegisterLevelClass(lcPassLoads, &MakeLevel<TPass__Task_PassLoad>);
    RegisterLevelClass(lcPassLoad, &MakeLevel<TPass__PassLoad_Calculation>);
    RegisterLevelClass(lcReports, &MakeLevel<TPass_Reports>);
    RegisterLevelClass(lcReport, &MakeLevel<TPass_Reports_Report>);
}

// ---- The tasks ----

TPass_Tasks::TPass_Tasks(TFormAnyObj *form, qint32 id)
    : TPass_Any(form, id)
{}

int TPass_Tasks::GetImageIndex(int selected)
{
    return selected ? 11 : 10;
}

IFolderListForm *TPass_Tasks::TaskList() const
{
    return dynamic_cast<IFolderListForm *>(Form());
}

void TPass_Tasks::CreateFixedChildren()
{
    if (!Node())
        return;
    IFolderListForm *list = TaskList();
    if (list)
        list->ClearFolderRows();
    // The numbers serve as grid row No, level id and the childId that GetNextLevel decodes, so the
    // three must stay in step.
    static const std::pair<qint32, TLevelCode> folders[] = {{1, lcPassLoads}, {3, lcRepairPlans}};
    qint32 first = -1;
    for (const auto &[no, code] : folders) {
        // A folder needs both its class and its form; otherwise it gets neither a grid row nor a
        // node, and the grid and the tree stay alike.
        const TLevelClass levelClass = LevelClass(code);
        TFormAnyObj *form = FormOfLevel(Form(), code);
        if (!levelClass || !form)
            continue;
        const QString name = no == 1 ? QStringLiteral("Пропуск нагрузки") : QStringLiteral("Планирование ремонта");
        if (list)
            list->AddFolderRow(no, name);
        if (first < 0)
            first = no;
        auto *node = new TObjectNode(Node(), name);
        levelClass(form, no, node);
        AddPlaceholder(node);
        Node()->setExpanded(true);
    }
    // Adding rows may leave the grid elsewhere, so it is put on the first folder present: 1, or 3
    // when the load-passage folder was skipped.
    if (list && first >= 0)
        list->LocateFolderRow(first);
}

void TPass_Tasks::RebuildChildren()
{
    ResetToPlaceholders();
}

QString TPass_Tasks::GetLevelCaption()
{
    return QStringLiteral("Список прикладных задач");
}

void TPass_Tasks::GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &)
{
    // The request has to be read before childCode is cleared; clearing first makes each early
    // return mean "stay here".
    const bool locate = childCode != lcNone;
    childCode = lcNone;
    IFolderListForm *list = TaskList();
    if (!list)
        return;
    if (locate) {
        if (!list->LocateFolderRow(childId))
            return;
    } else {
        childId = list->CurrentFolderRow();
    }
    // The result follows the row number, not the code passed in: childId 3 gives lcRepairPlans
    // even if lcPassLoads was asked for. Another number, or -1 for no row, leaves lcNone.
    if (childId == 1)
        childCode = lcPassLoads;
    else if (childId == 3)
        childCode = lcRepairPlans;
}

void TPass_Tasks::SavePosition(TLevelPosition &position)
{
    const IFolderListForm *list = TaskList();
    position.WriteRow(Depth(), list ? list->CurrentFolderRow() : -1, 0);
}

void TPass_Tasks::RestorePosition(const TLevelPosition &position)
{
    if (IFolderListForm *list = TaskList())
        list->LocateFolderRow(PositionWord(position, Depth()));
}

// ---- The record folders ----

void TPass_TaskRecords::RebuildChildren()
{
    // The placeholder has to go before the walk, since AddRecordNode adds nothing while it is the
    // sole child. With the database closed the folder is left empty.
    DeleteChildNodes(Node());
    if (!IsWorkingDatabaseOpen())
        return;
    TQuery *list = RecordList();
    if (!list)
        return;
    const QString key = KeyField();
    WalkLevelQuery(Form()->GetBrowser(), list, key, NoProgressWindow, [&] {
        AddRecordNode(list->FieldByName(key)->AsInteger(), list->FieldByName(NameField())->AsString());
    });
}

// Locate mode leaves name as the caller gave it and does not report a key that is not found; both
// callers check afterwards that the record exists. Go-down mode fills childId and name from the
// current row.
bool TPass_TaskRecords::TakeOrLocate(bool locate, qint32 &childId, QString &name, const QString &emptyText,
                                     const QString &caption)
{
    TQuery *list = RecordList();
    if (!list)
        return false;
    const QString key = KeyField();
    if (locate) {
        if (!list->Active())
            list->Open();
        list->Locate(key, childId);
        return true;
    }
    childId = KeyOf(list, key);
    if (childId < 0) {
        ShowMessageBox(QStringLiteral("База данных не содержит ") + emptyText, caption, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    name = list->FieldByName(NameField())->AsString();
    return true;
}

// Without the form the list is null and KeyOf yields -1, which RestorePosition ignores.
void TPass_TaskRecords::SavePosition(TLevelPosition &position)
{
    TQuery *list = RecordList();
    position.WriteRow(Depth(), KeyOf(list, KeyField()), 0);
}

void TPass_TaskRecords::RestorePosition(const TLevelPosition &position)
{
    const qint32 key = PositionWord(position, Depth());
    // A closed list is left closed here, unlike in TakeOrLocate, which opens it to locate.
    if (TQuery *list = RecordList(); list && list->Active() && key != -1)
        list->Locate(KeyField(), key);
}

// ---- The load-passage calculations ----

TPass__Task_PassLoad::TPass__Task_PassLoad(TFormAnyObj *form, qint32 id)
    : TPass_TaskRecords(form, id)
{}

int TPass__Task_PassLoad::GetImageIndex(int selected)
{
    return selected ? 23 : 22;
}

QString TPass__Task_PassLoad::GetLevelCaption()
{
    return QStringLiteral("Расчеты на пропуск нагрузки");
}

TQuery *TPass__Task_PassLoad::RecordList()
{
    IPassLoadLevelForm *form = PassLoadForm(Form());
    if (!form)
        return nullptr;
    // Comes before the list is handed out, so after MarkPassLoadsChanged the next rebuild, step
    // down or position save works on fresh rows.
    form->ReopenPassLoadsIfChanged();
    return form->PassLoadList();
}

void TPass__Task_PassLoad::AddRecordNode(qint32 id, const QString &name)
{
    // An unexpanded folder takes no single nodes: one beside the placeholder would pass for the
    // full list. RebuildChildren reads the rows later.
    if (!Node() || HasOnlyPlaceholder())
        return;
    auto *node = new TObjectNode(Node(), LineBreaksToBlanks(name));
    TObj_Any::Create<TPass__PassLoad_Calculation>(Form(), id, node);
}

void TPass__Task_PassLoad::GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name)
{
    const bool locate = childCode != lcNone;
    childCode = lcNone;
    IPassLoadLevelForm *form = PassLoadForm(Form());
    if (!form)
        return;
    const QString caption = QStringLiteral("Переход к просмотру расчета");
    QString calculation = name;
    if (!TakeOrLocate(locate, childId, calculation, QStringLiteral("расчетов на пропуск нагрузки."), caption))
        return;
    TDatabase *database = OpenDatabaseByAlias(MainDatabaseName());
    // The grid may still show a calculation already deleted, so the table itself is asked. SELECT
    // 1 cannot yield NULL from a row, so a null value means no row.
    if (database->SelectValue(QStringLiteral("SELECT 1 FROM PassLoad WHERE Pld_No = ?"), {childId}).isNull()) {
        // Marked before the throw, so that the list is reopened when the calculations level named
        // in the exception next asks for it.
        form->MarkPassLoadsChanged();
        throw EBadNextLevel(Format(QStringLiteral("Расчет \"%s\" был удален"), {calculation}), lcPassLoads);
    }
    if (!form->LoadRowExists(childId)) {
        // Nothing is written into a database opened for reading; the user hears of the missing load either way.
        if (!Form()->ReadOnly())
            form->InsertLoadRow(childId);
        ShowMessageBox(QStringLiteral("Нагрузка к расчету была удалена\rПридется создавать нагрузку повторно."),
                       caption, MB_OK | MB_ICONINFORMATION);
    }
    // The bridges are shown before the code is set, so an exception here leaves childCode at
    // lcNone.
    form->ShowCalculationBridges(childId);
    childCode = lcPassLoad;
}

TPass__PassLoad_Calculation::TPass__PassLoad_Calculation(TFormAnyObj *form, qint32 id)
    : TPass_Any(form, id)
{}

int TPass__PassLoad_Calculation::GetImageIndex(int selected)
{
    return selected ? 23 : 22;
}

QString TPass__PassLoad_Calculation::GetLevelCaption()
{
    IPassLoadLevelForm *form = PassLoadForm(Form());
    // The form's list answers without a query only while it stands on this calculation; on another
    // row, or with an empty name, the name is read from the table.
    QString name =
        form ? RowName(form->PassLoadList(), QStringLiteral("Pld_No"), Id(), QStringLiteral("Pld_Name")) : QString();
    if (name.isEmpty() && IsWorkingDatabaseOpen()) {
        const QVariant stored =
            OpenDatabaseByAlias(MainDatabaseName())
                ->SelectValue(QStringLiteral("SELECT Pld_Name FROM PassLoad WHERE Pld_No = ?"), {Id()});
        name = stored.isNull() ? QString() : stored.toString();
    }
    return QStringLiteral("Расчет на пропуск нагрузки - ") + LineBreaksToBlanks(name);
}

void TPass__PassLoad_Calculation::SavePosition(TLevelPosition &position)
{
    // A single calculation has no rows to return to, so -1 is written and RestorePosition does
    // nothing.
    position.WriteRow(Depth(), -1, 0);
}

// ---- The reports ----

TPass_Reports::TPass_Reports(TFormAnyObj *form, qint32 id)
    : TPass_TaskRecords(form, id)
{}

int TPass_Reports::GetImageIndex(int selected)
{
    return selected ? 27 : 26;
}

QString TPass_Reports::GetLevelCaption()
{
    return QStringLiteral("Список отчетов");
}

TQuery *TPass_Reports::RecordList()
{
    IReportLevelForm *form = ReportForm(Form());
    return form ? form->ReportList() : nullptr;
}

void TPass_Reports::AddRecordNode(qint32 id, const QString &name)
{
    if (!Node() || HasOnlyPlaceholder())
        return;
    auto *node = new TObjectNode(Node(), LineBreaksToBlanks(name));
    TObj_Any::Create<TPass_Reports_Report>(Form(), id, node);
}

void TPass_Reports::GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name)
{
    const bool locate = childCode != lcNone;
    childCode = lcNone;
    IReportLevelForm *form = ReportForm(Form());
    if (!form)
        return;
    QString report = name;
    if (!TakeOrLocate(locate, childId, report, QStringLiteral("отчетов."),
                      QStringLiteral("Переход к просмотру отчета")))
        return;
    // Running the report doubles as the check that it exists, which also covers a key that
    // TakeOrLocate failed to find. On failure the list is marked before the exception leads back
    // to the reports.
    if (!form->RunReport(childId)) {
        form->MarkReportsStale();
        throw EBadNextLevel(Format(QStringLiteral("Отчет \"%s\" был удален"), {report}), lcReports);
    }
    childCode = lcReport;
}

TPass_Reports_Report::TPass_Reports_Report(TFormAnyObj *form, qint32 id)
    : TPass_Any(form, id)
{}

int TPass_Reports_Report::GetImageIndex(int selected)
{
    return selected ? 27 : 26;
}

QString TPass_Reports_Report::GetLevelCaption()
{
    IReportLevelForm *form = ReportForm(Form());
    // The name is asked by Id, not taken from the grid's current row, so moving in the list does
    // not change this caption.
    return Format(QStringLiteral("Отчет \"%s\""), {form ? form->ReportName(Id()) : QString()});
}

void TPass_Reports_Report::SavePosition(TLevelPosition &position)
{
    position.WriteRow(Depth(), -1, 0);
}
