#pragma once

// "Добавление мостов к списку": the roads that still have bridges outside a
// bridge list, and the chosen road's bridges outside it, added one or all at a
// time through the browser's AddBridgeToList. The caller sets the list and its
// owner (SetList raises when nothing is left to add), shows the dialog and
// reads BridgesAdded.
//
// The browser outlives the dialog; the queries run on the working database.

#include "framework/forms/form_any.h"

#include <QtGlobal>

class IObjectBrowser;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class TDataSet;
class TDataSource;
class TDBGridEh;
class TMemTable;
class TQuery;

class TFormAddBrdToList : public TFormAny
{
    Q_OBJECT
public:
    explicit TFormAddBrdToList(IObjectBrowser *browser, QWidget *parent = nullptr);
    ~TFormAddBrdToList() override;

    void SetBrowser(IObjectBrowser *browser) { m_browser = browser; }
    // Offers the bridges outside list `listNo`; raises "Все мосты уже находятся в
    // этом списке" when no road has one left.
    void SetList(qint32 listNo);
    // The owner kind (2 load passage, 3 repair plan, ...) and object the browser files the bridges under.
    void SetListOwner(int kind, qint32 objectId);
    qint32 ListNo() const noexcept { return m_listNo; }
    // Set as soon as one add command ran.
    bool BridgesAdded() const noexcept { return m_bridgesAdded; }
    // The bridges the last add command could not add.
    int FailedCount() const noexcept { return m_failedCount; }

    // Creates the dialog, SetList, SetListOwner, shows it; BridgesAdded. SetList's error propagates.
    static bool Execute(IObjectBrowser *browser, QWidget *parent, qint32 listNo, int ownerKind, qint32 ownerId);

    // The drop-down rows for `roadCount` roads when the box shows `rows`: that
    // number when below, but at least 2.
    static int FitRoadDropDown(int roadCount, int rows);

    // ---- Handlers ----
    // Tag 0 adds the current bridge, tag 1 every bridge shown; only while "&Добавить к списку" is enabled.
    void BtnAddClick(int tag);
    void DBLookupWayClick();
    void QueryBridgeAfterOpen(TDataSet *dataSet);
    void QueryBridgeCalcFields(TDataSet *dataSet);
    void PopItemCloseClick();

    // ---- Components ----
    TQuery *QueryWay = nullptr;
    TQuery *QueryBridge = nullptr;
    TMemTable *MemTable = nullptr;
    TDataSource *DataSourceBridge = nullptr;
    QLabel *LabelWay = nullptr;
    QComboBox *DBLookupWay = nullptr;
    TDBGridEh *DBGridBridge = nullptr;
    QPushButton *BtnAdd = nullptr;
    QPushButton *BtnAddAll = nullptr;
    QPushButton *BtnClose = nullptr;
    QMenu *PopupGrid = nullptr;
    QAction *PopItemAdd = nullptr;
    QAction *PopItemAddAll = nullptr;
    QAction *PopItemClose = nullptr;

private:
    void FitRoadDropDown();
    // The combo's rows from QueryWay.
    void FillRoadList();
    // The road kept in MemTable; -1 when none.
    qint32 ChosenRoad() const;
    void ChooseRoad(qint32 wayNo);
    void RoadPicked(int index);

    IObjectBrowser *m_browser;
    qint32 m_listNo = -1;
    int m_ownerKind = 0;
    qint32 m_ownerId = 0;
    bool m_bridgesAdded = false;
    int m_failedCount = 0;
};
