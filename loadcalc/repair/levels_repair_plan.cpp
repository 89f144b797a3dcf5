/*
 * Puts the repair plans into the navigation tree: a folder level whose children are the single
 * plans. The levels hold no plan data; they reach the list, the names and the editor through
 * IRepairPlanLevelForm, which they obtain from their form on each call. Going down a level checks
 * that the plan still exists, lets the form show its bridges and only then reports the child
 * level. A new plan lives under the number -1 until SetPlanNo gives it its real one. The plan
 * level also saves and restores the page, row and column the user was on.
 */
#include "loadcalc/repair/levels_repair_plan.h"

#include "framework/forms/form_any_obj.h"
#include "framework/routines/utils.h"
#include "passport/main/module_database.h"
#include "passport/navigator/level_position.h"
#include "passport/navigator/levels.h"
#include "passport/navigator/module_tree.h"
#include "platform/db/dataset.h"
#include "platform/text/format.h"

#include <QTreeWidgetItem>

namespace {

const QString NewPlanTitle = QStringLiteral("Новый план ремонта");

// A cross cast, since the interface is a separate base of the form. It gives null for a form
// without it, so callers check the result.
IRepairPlanLevelForm *PlanForm(TFormAnyObj *form)
{
    return dynamic_cast<IRepairPlanLevelForm *>(form);
}

// A missing node or a level of another class comes back as null.
TPass_Any *LevelAt(QTreeWidgetItem *node)
{
    return qobject_cast<TPass_Any *>(LevelOfNode(node));
}

} // namespace

void RegisterRepairPlanLevels()
{
    RegisterLevelClass(lcRepairPlans, &MakeLevel<TPass__Task_RepairPlans>);
    RegisterLevelClass(lcRepairPlan, &MakeLevel<TPass__RepairPlan_Calculation>);
}

// Returns null when the folder itself is not in the tree. With rebuild the folder may create the
// plan's node; without it only an existing node is found.
QTreeWidgetItem *FindRepairPlanNode(QTreeWidget *tree, qint32 planNo, bool rebuild)
{
    TPass_Any *folder = LevelAt(FindSubNode(tree, 3, 3));
    if (!folder)
        return nullptr;
    return rebuild ? folder->FindOrBuildChild(planNo) : folder->FindChild(planNo);
}

void DeleteRepairPlanNode(QTreeWidget *tree, qint32 planNo)
{
    // Looks up without building, so no node is made just to be deleted. Deleting null does
    // nothing, and a deleted tree item takes itself out of the tree.
    delete FindRepairPlanNode(tree, planNo, false);
}

// ---- The plans ----

TPass__Task_RepairPlans::TPass__Task_RepairPlans(TFormAnyObj *form, qint32 id)
    : TPass_TaskRecords(form, id)
{}

int TPass__Task_RepairPlans::GetImageIndex(int selected)
{
    return selected ? 29 : 28;
}

QString TPass__Task_RepairPlans::GetLevelCaption()
{
    return QStringLiteral("Планы ремонта");
}

TQuery *TPass__Task_RepairPlans::RecordList()
{
    IRepairPlanLevelForm *form = PlanForm(Form());
    if (!form)
        return nullptr;
    // Comes before the query is handed out, so the folder is filled from a list that reflects
    // changes marked since the last read.
    form->RefreshPlansIfChanged(false);
    return form->PlanList();
}

void TPass__Task_RepairPlans::AddRecordNode(qint32 id, const QString &name)
{
    // A folder with only its placeholder has not been filled yet; a lone node added now would pass
    // for the whole list.
    if (!Node() || HasOnlyPlaceholder())
        return;
    auto *node = new TObjectNode(Node(), LineBreaksToBlanks(name));
    TObj_Any::Create<TPass__RepairPlan_Calculation>(Form(), id, node);
}

void TPass__Task_RepairPlans::GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name)
{
    // The incoming code is a request: anything but lcNone asks to locate the given child. It is
    // read before being reset, and the reset makes every early return mean that no level was
    // opened.
    const bool locate = childCode != lcNone;
    childCode = lcNone;
    IRepairPlanLevelForm *form = PlanForm(Form());
    if (!form)
        return;
    QString plan = name;
    if (!TakeOrLocate(locate, childId, plan, QStringLiteral("планов ремонта."),
                      QStringLiteral("Переход к просмотру расчета")))
        return;
    // Negative numbers are skipped because a new plan, -1, is not in the list yet.
    if (childId >= 0 && !form->PlanExists(childId)) {
        // Marked before the throw, so that the next read of the folder reloads the list without
        // the deleted plan.
        form->MarkPlanListChanged();
        throw EBadNextLevel(Format(QStringLiteral("Расчет \"%s\" был удален"), {plan}), lcRepairPlans);
    }
    // The child code is set only after this call, so a failure here does not report an opened
    // level.
    form->ShowPlanBridges(childId);
    childCode = lcRepairPlan;
}

// Adds a node numbered -1 first and then starts the insert in the form. If the insert fails, the
// node is removed and the error passed on, so the tree keeps no plan that was never begun.
void TPass__Task_RepairPlans::CreateNewChild(TLevelCode &childCode, qint32 &childId)
{
    childCode = lcNone;
    IRepairPlanLevelForm *form = PlanForm(Form());
    if (!form || !Node())
        return;
    ExpandNode();
    auto *node = new TObjectNode(Node(), NewPlanTitle);
    TObj_Any::Create<TPass__RepairPlan_Calculation>(Form(), -1, node);
    // An empty folder has nothing to open before the new node is added, so the expansion is
    // checked again here.
    if (!Node()->isExpanded())
        Node()->setExpanded(true);
    childCode = lcRepairPlan;
    childId = -1;
    try {
        form->BeginNewPlan();
    } catch (...) {
        delete node;
        throw;
    }
}

// ---- One plan ----

TPass__RepairPlan_Calculation::TPass__RepairPlan_Calculation(TFormAnyObj *form, qint32 id)
    : TPass_Any(form, id)
{}

int TPass__RepairPlan_Calculation::GetImageIndex(int selected)
{
    return selected ? 29 : 28;
}

QString TPass__RepairPlan_Calculation::GetLevelCaption()
{
    IRepairPlanLevelForm *form = PlanForm(Form());
    const QString name = form && Id() >= 0 ? form->PlanName(Id()) : QString();
    // Covers a new plan, a missing form and a plan without a name alike.
    if (name.isEmpty())
        return NewPlanTitle;
    return QStringLiteral("План ремонта мостов - ") + LineBreaksToBlanks(name);
}

QString TPass__RepairPlan_Calculation::GetObjectTitle()
{
    IRepairPlanLevelForm *form = PlanForm(Form());
    // While an insert is under way the title is that of a new plan, whatever number the level has.
    if (!form || form->PlanInserting() || Id() < 0)
        return NewPlanTitle;
    return LineBreaksToBlanks(form->PlanName(Id()));
}

void TPass__RepairPlan_Calculation::AfterActivate()
{
    if (IRepairPlanLevelForm *form = PlanForm(Form()))
        form->UpdateBridgeListTab();
}

// Replaces the -1 of a new plan, after which the captions look the name up by the real number.
void TPass__RepairPlan_Calculation::SetPlanNo(qint32 planNo)
{
    SetId(planNo);
}

namespace {

// The words of the selected record's page: its tag, the key of the current row on it, the grid column or editor
// line.
constexpr std::size_t PageWord = 6;
constexpr std::size_t PageRowWord = 7;
constexpr std::size_t ColumnWord = 8;
constexpr qint32 BridgePage = 1;

} // namespace

void TPass__RepairPlan_Calculation::SavePosition(TLevelPosition &position)
{
    qint32 page = 0;
    qint32 row = -1;
    qint32 column = 0;
    if (IRepairPlanLevelForm *form = PlanForm(Form()))
        form->SavePlanPosition(page, row, column);
    // The plan page has no row: its editor line goes where a grid keeps its column.
    const bool bridges = page == BridgePage;
    const qint32 pageRow = bridges ? row : -1;
    const qint32 columnOrLine = bridges ? column : row;
    position.WriteRow(Depth(), pageRow, columnOrLine);
    position.Words[PageWord] = page;
    position.Words[PageRowWord] = pageRow;
    position.Words[ColumnWord] = columnOrLine;
}

void TPass__RepairPlan_Calculation::RestorePosition(const TLevelPosition &position)
{
    IRepairPlanLevelForm *form = PlanForm(Form());
    if (!form)
        return;
    // Earlier positions kept the page in the word after the plan's row key and the row (or line) in that key's
    // word; the page words were left 0, which no position of this layout has (its plan page stores row -1).
    const int depth = Depth();
    if (position.Words[PageWord] == 0 && position.Words[PageRowWord] == 0) {
        // Keeps the older page word below the present page words. At depth 2 the row is read from
        // word 3 and the page from word 4; from depth 4 on nothing is restored.
        if (depth + 2 < int(PageWord))
            form->RestorePlanPosition(position.Words[std::size_t(depth + 2)], position.Words[std::size_t(depth + 1)],
                                      position.Words[ColumnWord]);
        return;
    }
    const qint32 page = position.Words[PageWord];
    if (page == BridgePage)
        form->RestorePlanPosition(page, position.Words[PageRowWord], position.Words[ColumnWord]);
    else
        form->RestorePlanPosition(page, position.Words[ColumnWord], 0);
}
