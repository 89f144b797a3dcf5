#pragma once

// The object form of the repair plans: the list of plans (level 18) and one plan (level 19) with its pages
// "План" (the plan record) and "Список мостов" (the plan's bridges with their evaluation). The plan's bridges
// are the items of its owned bridge list (kind 3); their protocol rows are in RPlanPrt.

#include "framework/fields/inp_titles.h"
#include "framework/forms/form_any_obj.h"
#include "loadcalc/repair/levels_repair_plan.h"
#include "loadcalc/repair/plan_eval.h"

#include <QString>

class QLabel;
class QMenu;
class QTabWidget;
class QToolButton;
class TColumnEh;
class TDataSource;
class TDBInpListBox;
class TFormEvalRepairPlan;
class TImageList;
class TMyPageControl;
class TQuery;
class TRepPlanTable;
class TTable;

class TFormRepairPlan : public TFormAnyObj, public IRepairPlanLevelForm
{
    Q_OBJECT
public:
    explicit TFormRepairPlan(IObjectBrowser *browser);
    ~TFormRepairPlan() override;

    // ---- The object-form protocol ----
    void GetBridgesText(int count, QString &text) override;
    void AttachToBrowser() override;
    void BuildViews() override;
    void DetachFromBrowser() override;
    void DatabaseOpened() override;
    void ActivateView(quint8 viewKind) override;
    void PrepareEditMenu() override;
    void RestoreEditMenu() override;
    void ReopenLevelQuery() override;
    void RefreshTreeNode() override;
    void CommitChanges() override;
    void CancelChanges() override;
    bool HasPendingChanges() override;
    TInpListBox *GetActiveEditor() override;
    bool IsBridgeListView() override;
    bool CanClipboardOp(int operation) override;
    void GetBridgeSource(qint32 &a, qint32 &b) override;
    void PasteBridges() override;
    TDBGridEh *GetBridgeGrid() override;
    void GetAddToListTarget(int &kind, qint32 &id) override;
    quint8 GetPrintKinds() override { return pkHtmlExcel; }
    void HandleException(const std::exception &error) override;
    void ApplySettings() override;
    void UpdateActions() override;
    void Print() override;

    // ---- IRepairPlanLevelForm ----
    TQuery *PlanList() override { return QueryRepairPlan; }
    void RefreshPlansIfChanged(bool checkCount) override;
    void MarkPlanListChanged() override { m_planListChanged = true; }
    bool PlanExists(qint32 planNo) override;
    QString PlanName(qint32 planNo) override;
    bool PlanInserting() override;
    void ShowPlanBridges(qint32 planNo) override;
    void BeginNewPlan() override;
    void UpdateBridgeListTab() override;
    void SavePlanPosition(qint32 &page, qint32 &row, qint32 &column) override;
    void RestorePlanPosition(qint32 page, qint32 row, qint32 column) override;

    // ---- Operations other parts call ----
    // Reopens the plans at the plan (-1: the current one), refreshing the selected tree node when asked.
    void RefreshPlans(bool refreshNode, qint32 planNo);
    void RefreshBridgeList(qint32 bridge);
    void RefreshBridgeListIfChanged();
    void MarkBridgeListChanged() { m_bridgeListChanged = true; }
    bool PlanListChanged() const noexcept { return m_planListChanged; }
    bool BridgeListChanged() const noexcept { return m_bridgeListChanged; }

    // ---- Commands ----
    void CreatePlanClick();
    void DeletePlansClick();
    void EvaluateClick();
    void SumUpClick();
    void AddBridgesClick();
    void DeleteBridgesClick();
    void GotoListClick();
    void GotoWayClick();
    void FilterClick();

    // ---- The evaluation (the dialog drives it) ----
    // The plan's planning year (0 when empty).
    int EvalYear() const;
    // The marked bridges in marked order.
    QList<qint32> MarkedBridges() const;
    // The checks and the protocol lock before a run; false (after its message) when the run may not start.
    bool StartEvaluation(const QList<qint32> &bridges);
    void EndEvaluation(qint32 currentBridge);
    // The bridges in turn: each evaluated and written; `step` after each (false ends the run).
    TPlanRunCounters EvaluateBridges(const QList<qint32> &bridges, const TPlanStep &step);
    // The sum-up without its questions: the bridges to mark, marked in the grid.
    int MarkUnpaidBridges();

    // ---- Components ----
    TQuery *QueryRepairPlan = nullptr;
    TDataSource *SourceRepairPlan = nullptr;
    TDBGridEh *DBGridRepairPlan = nullptr;
    QWidget *PanelRepairPlan = nullptr;
    // The record counter of the plans' tool panel: "<number> (<count>)".
    QLabel *DBTextNums = nullptr;
    TRepPlanTable *TblRepPlan = nullptr;
    TDataSource *SourceRepPlan = nullptr;
    TTable *TblRPlanPrt = nullptr;
    TDBInpListBox *DBInpRepairPlan = nullptr;
    TQuery *QueryList = nullptr;
    TDataSource *SourceList = nullptr;
    TDBGridEh *DBGridListForRepPlan = nullptr;
    TMyPageControl *PageRepairPlan = nullptr;
    QWidget *TabPlan = nullptr;
    QWidget *TabBridges = nullptr;
    QWidget *PanelTabPlan = nullptr;
    QWidget *PanelTabBridges = nullptr;
    QMenu *PopupRepairPlan = nullptr;
    QMenu *PopupTabPlan = nullptr;
    QMenu *PopupTabBridges = nullptr;
    QMenu *PopupPlanPage = nullptr;
    QAction *ActPageHtml = nullptr;
    QAction *ActPageExcel = nullptr;
    QAction *ActPlanFilter = nullptr;
    QAction *ActPlanHtml = nullptr;
    QAction *ActPlanExcel = nullptr;
    QAction *ActPlanRefresh = nullptr;
    QAction *ActEvaluate = nullptr;
    QAction *ActSumUp = nullptr;
    QAction *ActGotoList = nullptr;
    QAction *ActGotoWay = nullptr;
    QAction *ActBridgesAdd = nullptr;
    QAction *ActBridgesDelete = nullptr;
    QAction *ActBridgesRefresh = nullptr;
    QAction *ActFieldEdit = nullptr;
    QAction *ActFieldHelp = nullptr;
    QAction *ActFormCheck = nullptr;
    QAction *ActProperty = nullptr;
    // F12: the browser's form-edit popup, as the tool button "Правка формы" gives it.
    QAction *ActFormEdit = nullptr;
    QToolButton *BtnPopupFormEdit = nullptr;
    // The protocol states' pictures (state - 1) of both grids' state columns.
    TImageList *ImageRepPlanState = nullptr;

private:
    void CreateDataSets();
    void CreateWidgets();
    void CreatePlanGrid();
    void CreateBridgeGrid();
    // The page "План" on the open database: the field titles and the plan record.
    void BindPlanEditor();
    // The bridge list's field classes: the kilometre text and the number masks of the grid's columns.
    void SetBridgeListFieldClasses();
    // The Edit menu of level 19: the editor's commands on the page "План", the bridge commands on the other.
    void FillEditMenu(bool bridges);
    void CreateActions();
    void PageChanged();
    void UpdateCounter();
    qint32 CurrentPlanNo() const;
    qint32 CurrentBridge() const;
    bool OnPlanLevel() const;
    bool OnBridgePage() const;
    void ShowPlanPage(const QString &fieldName);
    // The plan row's write: the owned list of a new plan, the protocol reset of a new year, the list's new name.
    void PlanWritten(qint32 planNo, bool inserted);
    void PlanBeforePost();
    void PlanAfterPost();
    void PlanBeforeCancel();
    void PlanAfterCancel();
    void ApplyFilter(bool withDialog);
    void PrintPlans(bool excel);
    void PrintBridges(bool excel);
    TPass__RepairPlan_Calculation *CurrentPlanLevel() const;

    TDBInpTitles m_titles;
    bool m_planListChanged = true;
    bool m_bridgeListChanged = true;
    bool m_inAfterPost = false;
    // The settings' pass that follows the build of the views, which only dresses the new widgets.
    bool m_settingsForBuild = false;
    QString m_editName;
    QVariant m_editYear;
    QString m_filterLine;
};

// The form the browser created, or none.
TFormRepairPlan *FormRepairPlan();
