#pragma once

// The reference forms of regions (TFormRegions: views 11, all regions, and 12,
// the bridges of one region) and of operating organisations (TFormOwners:
// views 13 and 14). The two are one implementation driven by a table of their
// differences (TReferenceTraits). Each keeps a stale flag for its list and for
// the bridge list; a set flag makes the next visit reopen that query.
//
// The browser owns them for the whole run.

#include "framework/forms/form_any_obj.h"
#include "passport/navigator/level_codes.h"

#include <QString>
#include <QStringList>

class QAction;
class QLabel;
class QMenu;
class QTreeWidget;
class TDataSource;
class TDatabase;
class TTable;

// What tells the region form from the organisation form.
struct TReferenceTraits
{
    TLevelCode ListLevel;
    TLevelCode BridgesLevel;
    const char *Table;       // "Region"
    const char *KeyField;    // "Reg_No"
    const char *NameField;   // "Reg_Name"
    const char *ExtraField;  // "Reg_Center"
    const char *CommonField; // "Cm_Region": the bridge's column that names the record
    const char *Param;       // "Region"
    const char *NameLabel;   // "Район"
    const char *ExtraLabel;  // "Районный центр"
    const char *ListQuery;   // "QueryBrdRegion"
    const char *BridgeQuery; // "QueryRegionBridges"
    const char *ListGrid;    // "DBGridListRegion"
    const char *BridgeGrid;  // "DBGridRegionBridges"
    const char *ListPopup;   // "PopupDBGridRegion"
    const char *BridgePopup; // "PopupDBGridRegionBridges"
    int ListHelp;
    int BridgeHelp;
    int FilterHelp;
    const char *FilterHint;
    const char *ViewCaption;
    const char *EditCaption;
    const char *InsertCaption;
    const char *FilterWarning;
    const char *DeleteCaption;
    const char *NoneText;
    const char *HasBridgesText;
    const char *QuestionEnd;
    const char *UniqueNoun;
    // The bridges text's bracket: "%s район" for regions, "%s" for organisations.
    const char *BridgesBracket;
    const char *ListPrintHint;
    const char *BridgesPrintHint;
    const char *EditHint;
    const char *InsertHint;
    const char *DeleteHint;
    const char *FirstHint;
    const char *PriorHint;
    const char *NextHint;
    const char *LastHint;
    int ListHtmlKind;
    int BridgesHtmlKind;
    bool IsRegion;

    static const TReferenceTraits &Regions();
    static const TReferenceTraits &Owners();
};

// The statement of the list: with `nonEmpty` only the records that have bridges.
QStringList ReferenceListSql(const TReferenceTraits &traits, bool nonEmpty);
// The statement of one record's bridges (parameter named by traits.Param).
QStringList ReferenceBridgesSql(const TReferenceTraits &traits);
// Deletes the record unless a bridge names it, decided by the statement itself; true when it went.
bool DeleteReferenceRecord(TDatabase *database, const TReferenceTraits &traits, qint32 key);

class TFormReference : public TFormAnyObj
{
    Q_OBJECT
public:
    TFormReference(IObjectBrowser *browser, const TReferenceTraits &traits);
    ~TFormReference() override;

    const TReferenceTraits &Traits() const noexcept { return m_traits; }

    // ---- The object-form protocol ----
    void GetBridgesText(int count, QString &text) override;
    void DatabaseOpened() override;
    void DatabaseClosed() override;
    void ActivateView(quint8 viewKind) override;
    void PrepareEditMenu() override;
    void RefreshTreeNode() override;
    void ReopenLevelQuery() override;
    void ApplySettings() override;
    void UpdateActions() override;
    void BuildViews() override;
    bool IsBridgeListView() override;
    bool CanClipboardOp(int operation) override;
    TDBGridEh *GetBridgeGrid() override;
    QString GetUniqueNameMessage() override;
    int GetNameLineIndex() override { return 1; }
    quint8 GetPrintKinds() override;
    void Print() override;

    // ---- The list of records ----
    bool ListStale() const noexcept { return m_listStale; }
    void MarkListStale() { m_listStale = true; }
    // Reopened on the key (-1: the current row); nothing while no database is open.
    void ReopenList(qint32 key = -1);
    void ReopenListIfStale();
    // The current record of the list; -1 and empty when there is none.
    qint32 CurrentRecord() const;
    QString CurrentName() const;
    // The list stands on the record (read again once when it is not there).
    bool LocateRecord(qint32 key);
    // The record's name: the list's row when it stands on it, else the table's.
    QString RecordName(qint32 key) const;
    bool RecordExists(qint32 key) const;

    // ---- The bridges of one record ----
    bool BridgesStale() const noexcept { return m_bridgesStale; }
    void MarkBridgesStale() { m_bridgesStale = true; }
    // The marks cleared and the query reopened on the bridge (-1: the current row, below: the first).
    void ReopenBridges(qint32 key = -1);
    void ReopenBridgesIfStale();
    // The bridge list shows the record's bridges (reopened unless already open with it).
    void ShowBridgesOf(qint32 key);
    // The record the bridge list shows; -1 before any.
    qint32 BridgesRecord() const;
    qint32 CurrentBridge() const;
    qint32 CurrentBridgeWay() const;

    // ---- The filter ----
    bool FilterOn() const noexcept { return m_filterOn; }

    // ---- Handlers ----
    void PopItemFilterClick();
    void PopItemBridgesGotoWayClick();
    void PopItemBridgesGotoMapClick();
    void ActObjectEditExecute();
    void ActObjectInsertExecute();
    void ActObjectDeleteExecute();
    void SourceListDataChange();

    // Set while the list of regions is printed (the spreadsheet export reads it).
    bool PrintingRegionList = false;

    // ---- Components ----
    TQuery *QueryList = nullptr;
    TDataSource *SourceList = nullptr;
    TDBGridEh *DBGridList = nullptr;
    QWidget *PanelDBGridList = nullptr;
    QLabel *DBTextNums = nullptr;
    TQuery *QueryBridges = nullptr;
    TDataSource *SourceBridges = nullptr;
    TDBGridEh *DBGridBridges = nullptr;
    QWidget *PanelDBGridBridges = nullptr;
    TTable *TblRecord = nullptr;
    QMenu *PopupList = nullptr;
    QMenu *PopupBridges = nullptr;
    QAction *PopItemFilter = nullptr;
    QAction *PopItemListPrintHtml = nullptr;
    QAction *PopItemListPrintExcel = nullptr;
    QAction *PopItemBridgesGotoWay = nullptr;
    QAction *PopItemBridgesGotoMap = nullptr;
    QAction *PopItemBridgesPrintHtml = nullptr;
    QAction *PopItemBridgesPrintExcel = nullptr;

private:
    void CreateQueries();
    void CreateGrids();
    void CreatePopups();
    void CreateToolPanels();
    void UpdateCounter();
    // The queries' ORDER BY from the grids' sort markers, the design order without any.
    void SortQueriesByGrids();
    QMenu *ViewPopup(quint8 viewKind) const;
    bool BridgesView() const;
    // The browser's tree, none outside one.
    QTreeWidget *Tree() const;
    // Prints the view's grid as the setting CurrentPrintKind says.
    void PrintView();
    // The filter set to `on`: the list's statement rebuilt, the list reread on its record.
    void ApplyFilter(bool on);
    // The record dialog over TblRecord; true on OK.
    bool EditRecord(const QString &caption, bool readOnly);
    void AddNode(qint32 key, const QString &name);
    void RenameNode(qint32 key, const QString &name);
    void DeleteNode(qint32 key);

    const TReferenceTraits &m_traits;
    bool m_listStale = true;
    bool m_bridgesStale = true;
    bool m_databaseOpen = false;
    bool m_filterOn = false;
};

class TFormRegions : public TFormReference
{
    Q_OBJECT
public:
    explicit TFormRegions(IObjectBrowser *browser);
};

class TFormOwners : public TFormReference
{
    Q_OBJECT
public:
    explicit TFormOwners(IObjectBrowser *browser);
};
