#pragma once

// The object form of the load-passage calculations: the list of all calculations (level 16) and one
// calculation (level 17) with its vehicle ("Нагрузка") and its bridges with their results ("Рассчитываемые
// мосты"). F9 calculates the current bridge, Ctrl+F9 every bridge from the current one to the end; the results go
// to the calculation's protocol. The browser owns the form for the whole run; its widgets stand hidden until a
// view of it is shown.

#include "framework/fields/inp_titles.h"
#include "framework/forms/form_any_obj.h"
#include "passport/database/levels_tasks.h"

#include <QString>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class TDBInpListBox;
class TDataSource;
class TImageList;
class TMovingLoad;
class TMyPageControl;
class TBridgePassageReads;
class TPassProtocol;
class TTable;
struct TBridgePassageForm;
struct TPassLoadValues;
struct TPassageResult;

class TFormPassLoad : public TFormAnyObj, public IPassLoadLevelForm
{
    Q_OBJECT
public:
    explicit TFormPassLoad(IObjectBrowser *browser);
    ~TFormPassLoad() override;

    // ---- The object-form protocol ----
    void GetBridgesText(int count, QString &text) override;
    void AttachToBrowser() override;
    void DatabaseOpened() override;
    void DatabaseClosed() override;
    void ActivateView(quint8 viewKind) override;
    void PrepareEditMenu() override;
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
    QString GetUniqueNameMessage() override;
    int GetNameLineIndex() override { return 0; }
    quint8 GetPrintKinds() override;
    void HandleException(const std::exception &error) override;
    void ApplySettings() override;
    void UpdateActions() override;
    void Print() override;
    void BuildViews() override;

    // ---- IPassLoadLevelForm ----
    TQuery *PassLoadList() override { return QueryPassLoad; }
    void ReopenPassLoadsIfChanged() override;
    void MarkPassLoadsChanged() override { m_listChanged = true; }
    bool LoadRowExists(qint32 pldNo) override;
    void InsertLoadRow(qint32 pldNo) override;
    void ShowCalculationBridges(qint32 pldNo) override;

    // ---- State ----
    qint32 CurrentPassLoad() const;
    QString CurrentPassLoadName() const;
    // The calculation the page of level 17 shows; -1 before any.
    qint32 ShownPassLoad() const noexcept { return m_shown; }
    qint32 CurrentBridge() const;
    bool BridgesChanged() const noexcept { return m_bridgesChanged; }
    void MarkBridgesChanged() { m_bridgesChanged = true; }
    // The calculations reopened on the key (-1: the current one).
    void ReopenPassLoads(qint32 key = -1);
    // The bridge list reopened on the bridge (-1: the current one).
    void ReopenBridges(qint32 bridge = -1);
    bool FilterOn() const noexcept { return !m_filterWhere.isEmpty(); }
    // The date filter of the settings applied to both the calculations and the lists view.
    void ApplyDateFilter();

    // A list's bridges changed (added, removed): when it is the shown calculation's, its bridges are read again
    // (at once on its page, else when next shown) and the calculations' counts with them.
    void BridgeListChanged(qint32 listNo);
    // The calculation's node made current on its page of bridges, the bridge (-1: none) located.
    void GotoCalculation(qint32 pldNo, qint32 bridge);

    // ---- Commands ----
    void CreateCalculation();
    void EditCalculation();
    void DeleteCalculations();
    // The marked bridges out of the calculation's list, their protocol rows with them.
    void DeleteMarkedBridges();
    void FilterCalculations();
    // F9: the current bridge; with `withLog` (or Shift and Ctrl held) the calculation log is written.
    void CalcOneBridge(bool withLog);
    // Ctrl+F9: the progress dialog over the bridges from the current one to the end.
    void CalcAllBridges();
    // The result of the current bridge into its protocol row (none: nothing); with `moveNext` the list goes to
    // the next bridge first and is reread on it after. The stored state.
    int StoreCalcResult(int state, bool moveNext, double risky, double axis);
    // The current bridge calculated and stored without moving: the stored state (exceptions give 1).
    int CalcAndStoreCurrent();

    // Test and bench seam: the calculation of one bridge (default CalcBridgePassage).
    using TBridgeCalculation = std::function<TPassageResult(int bridge, TBridgePassageForm &form)>;
    static void SetBridgeCalculation(TBridgeCalculation calculation);

    // ---- Components ----
    TQuery *QueryPassLoad = nullptr;
    TDataSource *SourcePassLoad = nullptr;
    TDBGridEh *DBGridPassLoad = nullptr;
    QWidget *PanelDBGridPassLoad = nullptr;
    QLabel *DBTextNums = nullptr;
    QMenu *PopupPassLoad = nullptr;
    QAction *PopItemFilter = nullptr;
    QAction *PopItemPrintHtml = nullptr;
    QAction *PopItemPrintExcel = nullptr;

    TMyPageControl *PagesPassLoad = nullptr;
    QWidget *TabLoad = nullptr;
    QWidget *TabBridges = nullptr;
    TTable *TblLoad = nullptr;
    TDataSource *SourceLoad = nullptr;
    TDBInpListBox *DBInpLoad = nullptr;
    QWidget *PanelLoad = nullptr;
    QMenu *PopupLoad = nullptr;
    QAction *ItemLoadPost = nullptr;
    QAction *ItemLoadCancel = nullptr;
    QAction *ItemLoadRefresh = nullptr;

    TQuery *QueryBridges = nullptr;
    TDataSource *SourceBridges = nullptr;
    TDBGridEh *DBGridBridges = nullptr;
    QWidget *PanelBridges = nullptr;
    QMenu *PopupBridges = nullptr;
    QAction *ItemGotoList = nullptr;
    QAction *ItemGotoWay = nullptr;
    QAction *ItemBridgesAdd = nullptr;
    QAction *ItemBridgesDelete = nullptr;
    QAction *ItemBridgesRefresh = nullptr;
    QAction *ItemCalcAll = nullptr;
    QAction *ItemCalcOne = nullptr;
    QAction *CalcWithPrintLogFile = nullptr;

private:
    void CreateQueries();
    void CreateGrids();
    void CreatePages();
    void CreatePopups();
    // The lists' ORDER BY from their grids' sort markers.
    void ApplyGridOrders();
    // The vehicle's editor bound to its table, its line titles read; once, when both exist.
    void BindLoadEditor();
    bool BridgesPage() const;
    void PageChanged();
    void UpdateCounter();
    void UpdateBridgeItems();
    void LoadBeforePost(TDataSet *dataSet);
    void LoadAfterPost(TDataSet *dataSet);
    // The record dialog over a copy of the row; true on OK with the values.
    bool EditValues(const QString &caption, TPassLoadValues &values, bool isNew);
    // A calculation the filter hides: the question whether to turn the filter off; false when it stays on.
    bool ShowHiddenByFilter(qint32 key, const QString &caption, const QString &question);
    void TellTakenName(const QString &table, const QString &name);
    // The lists view and its folder node read the owned lists again.
    void AfterListsChanged();
    // Before a calculation: the vehicle posted and built, the span table held; false (told) without one.
    bool PrepareCalculation();
    void FinishCalculation();
    TPassageResult CalcCurrentBridge();
    QString BridgeHeading() const;

    bool m_databaseOpen = false;
    bool m_listChanged = true;
    bool m_bridgesChanged = true;
    qint32 m_shown = -1;
    QString m_filterWhere;
    QDate m_filterFrom;
    QDate m_filterTo;
    // The filter the lists view was last given (empty: none).
    QString m_ownedListFilter;
    bool m_withLog = false;
    std::unique_ptr<TMovingLoad> m_vehicle;
    // The shown calculation's protocol while a batch runs.
    std::unique_ptr<TPassProtocol> m_protocol;
    // The bridges' reads of a batch, prepared once for its run.
    std::unique_ptr<TBridgePassageReads> m_reads;
    QVariant m_keptBuilding;
    TTable *m_spanTable = nullptr;
    QString m_listedName;
    QVariant m_listedMass;
    TImageList *m_stateImages = nullptr;
    TDBInpTitles m_loadTitles;
};
