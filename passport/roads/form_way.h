#pragma once

// The roads form: the object form of the tree's roads folder (view 1, the
// list of all roads) and of one road (view 2, whose only row is the folder
// "Мосты" of its bridges). The browser owns it for the whole run.

#include "framework/forms/form_any_obj.h"

#include <QString>

class QLabel;
class QMenu;
class TDataSet;
class TDataSource;
class TMemTable;
class TTable;

// The form that shows the bridges of one road (view 3), as the road levels
// reach it without knowing it.
class IWayBridgesForm
{
public:
    virtual ~IWayBridgesForm() = default;
    // Its bridge list shows the road's bridges (reopened only when it showed another road).
    virtual void ShowWayBridges(qint32 wayNo) = 0;
    // Every view listing bridges reads its rows again when next shown.
    virtual void MarkBridgeViewsStale() = 0;
};

// Set while the roads list is printed (the Excel export of a grid reads it).
bool PrintingWayList();

class TFormWay : public TFormAnyObj
{
    Q_OBJECT
public:
    explicit TFormWay(IObjectBrowser *browser);
    ~TFormWay() override;

    // View 1 and 2 picture column: the bridges folder's images.
    int GetPictureIndex(bool selected, int kind) override;

    // ---- The object-form protocol ----
    void DatabaseOpened() override;
    void DatabaseClosed() override;
    void ActivateView(quint8 viewKind) override;
    void PrepareEditMenu() override;
    void RefreshTreeNode() override;
    void ReopenLevelQuery() override;
    void UpdateActions() override;
    void ApplySettings() override;
    void BuildViews() override;
    QString GetUniqueNameMessage() override;
    int GetNameLineIndex() override { return 1; }
    quint8 GetPrintKinds() override;
    void Print() override;

    // ---- The roads list ----
    bool WayListStale() const noexcept { return m_wayListStale; }
    void MarkWayListStale() { m_wayListStale = true; }
    // Reopens the roads list on its current road when it is marked stale (it is, until first needed after
    // the database opened); nothing while no database is open.
    void ReopenWayListIfStale();
    // The current road of the list; -1 and empty when there is none.
    qint32 CurrentWayNo() const;
    QString CurrentWayName() const;
    // Reads the list first when it is stale.
    bool LocateWay(qint32 wayNo);
    // The list stands on the road: now when it is read, else once it is (a path through a bridge of the road
    // does not read every road's sums for it).
    void StandOnWay(qint32 wayNo);
    // The row No of the road's content list (1: the bridges folder).
    qint32 CurrentContentRow() const;
    bool LocateContentRow(qint32 no);

    // ---- Handlers ----
    void SourceWayDataChange();
    // Before post of TblWay: the date stamps, and an empty name becomes "Без названия".
    void Set_EditDate(TDataSet *dataSet);
    void ActObjectEditExecute();
    void ActObjectInsertExecute();
    void ActObjectDeleteExecute();

    // ---- Components ----
    TQuery *QueryWay = nullptr;
    TDataSource *SourceWay = nullptr;
    TTable *TblWay = nullptr;
    TDBGridEh *DBGridWay = nullptr;
    QWidget *PanelDBGridWay = nullptr;
    QLabel *DBTextNumsWay = nullptr;
    TMemTable *MemTable2 = nullptr;
    TDataSource *SourceBridgeTube = nullptr;
    TDBGridEh *DBGridBridgeTube = nullptr;
    QWidget *PanelDBGridBridgeTube = nullptr;
    QMenu *PopupDBGridWay = nullptr;
    QMenu *PopupDBGridBridgeTube = nullptr;
    QAction *PopItemWayPrintHtml = nullptr;
    QAction *PopItemWayPrintExcel = nullptr;

private:
    void CreateQueries();
    void CreateGrids();
    void CreatePopups();
    void CreateToolPanels();
    void UpdateCounter();
    // The list's ORDER BY from the grid's sort markers, the design order without any.
    void SortWayList();
    QMenu *ViewPopup(quint8 viewKind) const;
    void OpenWayTable();
    // Reopens the roads list on the road without rebuilding the tree's roads.
    void ReopenWayList(qint32 wayNo);
    void RenameWayNode(qint32 wayNo, const QString &name);
    IWayBridgesForm *WayBridgesForm() const;

    bool m_wayListStale = true;
    // The road the unread list stands on once read; -1: its current one.
    qint32 m_pendingWay = -1;
    bool m_databaseOpen = false;
};
