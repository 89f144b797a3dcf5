#pragma once

// The tree levels of the repair plans under "Задачи" / "Планирование ремонта": the folder of the plans (18)
// and one plan (19, id RP_No, -1 while the plan is being created). The repair-plan form serves both and is
// reached through IRepairPlanLevelForm.

#include "passport/database/levels_tasks.h"

class QTreeWidget;
class QTreeWidgetItem;
class TQuery;

// The repair-plan form as its levels see it.
class IRepairPlanLevelForm
{
public:
    virtual ~IRepairPlanLevelForm() = default;
    // The grid query of the plans, with the fields RP_No and RP_Name.
    virtual TQuery *PlanList() = 0;
    virtual void RefreshPlansIfChanged(bool checkCount) = 0;
    virtual void MarkPlanListChanged() = 0;
    // Whether the plan table has the plan's row.
    virtual bool PlanExists(qint32 planNo) = 0;
    // RP_Name of the plan table's row; empty when there is none.
    virtual QString PlanName(qint32 planNo) = 0;
    // The plan table inserts a new record.
    virtual bool PlanInserting() = 0;
    // The plan's bridge list shows its bridges, reopened unless open with it.
    virtual void ShowPlanBridges(qint32 planNo) = 0;
    // The page "План" shown, a new record inserted and the editor on the name line.
    virtual void BeginNewPlan() = 0;
    // The page "Список мостов" shown unless the plan record is being inserted.
    virtual void UpdateBridgeListTab() = 0;
    // The plan's position: the active page's tag, then the editor line (page 0) or the bridge (page 1), and
    // the grid column.
    virtual void SavePlanPosition(qint32 &page, qint32 &row, qint32 &column) = 0;
    virtual void RestorePlanPosition(qint32 page, qint32 row, qint32 column) = 0;
};

void RegisterRepairPlanLevels();

// The plan's node under "Задачи" / "Планирование ремонта"; with `rebuild` the folder's children are rebuilt once
// when it is missing. Null when absent.
QTreeWidgetItem *FindRepairPlanNode(QTreeWidget *tree, qint32 planNo, bool rebuild);
void DeleteRepairPlanNode(QTreeWidget *tree, qint32 planNo);

class TPass__Task_RepairPlans : public TPass_TaskRecords
{
    Q_OBJECT
public:
    TPass__Task_RepairPlans(TFormAnyObj *form, qint32 id);
    int GetImageIndex(int selected) override;
    QString GetLevelCaption() override;
    void GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name) override;
    void CreateNewChild(TLevelCode &childCode, qint32 &childId) override;
    TLevelCode LevelCode() const override { return lcRepairPlans; }
    void AddRecordNode(qint32 id, const QString &name) override;

protected:
    TQuery *RecordList() override;
    QString KeyField() const override { return QStringLiteral("RP_No"); }
    QString NameField() const override { return QStringLiteral("RP_Name"); }
};

class TPass__RepairPlan_Calculation : public TPass_Any
{
    Q_OBJECT
public:
    TPass__RepairPlan_Calculation(TFormAnyObj *form, qint32 id);
    int GetImageIndex(int selected) override;
    void CreateFixedChildren() override {}
    void RebuildChildren() override {}
    bool IsItemLevel() const override { return true; }
    QString GetLevelCaption() override;
    QString GetObjectTitle() override;
    void GetNextLevel(TLevelCode &childCode, qint32 &, const QString &) override { childCode = lcNone; }
    TLevelCode LevelCode() const override { return lcRepairPlan; }
    void AfterActivate() override;
    void SavePosition(TLevelPosition &position) override;
    void RestorePosition(const TLevelPosition &position) override;
    // The new plan took its number at its first post.
    void SetPlanNo(qint32 planNo);
};
