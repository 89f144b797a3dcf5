#pragma once

// The bridge form: the object form of the bridges of a road (view 3), the
// passport of one bridge (4), one object of a bridge (5), the bridges folder
// (6), the saved queries (7), one query with its result (8), the bridge lists
// (9) and the bridges of one list (10). It keeps a stale flag per list view:
// a set flag makes the next visit reopen that view's query.
//
// The browser owns it for the whole run. Its grids, pages and viewers are made
// when one of its views is first shown (or a view's query is first read); the
// passport pages and the object viewers stand as empty panels until they are
// built in turn.

#include "framework/controls/my_page_control.h"
#include "framework/forms/form_any_obj.h"
#include "passport/bridge/bridge_services.h"
#include "passport/bridge/module_bridge.h"
#include "passport/dialogs/defect_classifier.h"
#include "passport/main/paste_ole_form.h"
#include "passport/navigator/levels_database.h"
#include "passport/query/query_run_host.h"
#include "passport/roads/form_way.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolButton;
class TDBInpListBox;
class TInpEdit;
class TInpListBox;
class TDBDocumentContainer;
class TDataSource;
class TDatabase;
class TPass_Any;
class TMemTable;
class TScrollImage;
class TTable;

// The general data of the passport's bridge that its captions are made of.
struct TPassportCaption
{
    QString Name;
    QString Obstacle;
    QVariant Kilometer;
    QString WayName;
};

// What each view of the bridge form is made of, one row per view 3 to 10. A row's rows are the level's
// children (view 4: the bridge's objects; 6: the folder rows; 8: the query's result); a view without
// a query keeps no stale flag.
struct TBridgeView
{
    TLevelCode Level = lcNone;
    TQuery *Query = nullptr;
    TDBGridEh *Grid = nullptr;
    // The navigation commands and the tool panel's buttons go over it.
    TDataSource *Navigation = nullptr;
    QMenu *Popup = nullptr;
    QString KeyField;
    bool Stale = true;
    // A closed query counts as stale (the lists of queries and of lists).
    bool ReopenClosed = false;
    // The row the stale query stands on when it is read again (-1: its first).
    qint32 PendingKey = -1;
    // The rows are bridges: marks, the clipboard and the bridge list's commands work on them.
    bool Bridges = false;
    // The map command shows the current row's bridge.
    bool MapRow = false;
    quint8 PrintKinds = 0;
    // The list kind of the grid's HTML document.
    int HtmlKind = 0;
    // The word the unique-name message ends with; empty where names need not differ.
    QString NameNoun;
    // The help context of the Edit menu the bridge-list commands fill; 0 without.
    int EditHelp = 0;
    // The help contexts of the Edit menu the editor popup fills and of the Form menu; 0 in a view without an
    // editor.
    int EditorHelp = 0;
    int FormHelp = 0;
    // The popup the Form menu shows and its "Изменить поле..." item, both of the editor shown; none without.
    std::function<QMenu *()> FormPopup;
    std::function<QAction *()> FieldToolItem;
    // What "refresh" does where it is more than the reopen of the query.
    std::function<void()> Refresh;
};
class TFormBridge : public TFormAnyObj,
                    public IFolderListForm,
                    public IWayBridgesForm,
                    public IBridgeModuleHost,
                    public IQueryRunHost,
                    public IPasteOleForm,
                    public IBridgeServices
{
    Q_OBJECT
public:
    explicit TFormBridge(IObjectBrowser *browser);
    ~TFormBridge() override;

    // The bridges folder's rows: 1 queries 14, 2 lists 16, 3 regions 8, 4 organisations 20 (+1 selected).
    int GetPictureIndex(bool selected, int no) override;

    // ---- The object-form protocol ----
    void GetBridgesText(int count, QString &text) override;
    void AttachToBrowser() override;
    void DatabaseOpened() override;
    void DatabaseClosed() override;
    void ActivateView(quint8 viewKind) override;
    void PrepareEditMenu() override;
    void RefreshTreeNode() override;
    void ReopenLevelQuery() override;
    bool IsBridgeListView() override;
    TDBGridEh *GetBridgeGrid() override;
    quint8 GetPrintKinds() override;
    void Print() override;
    QString GetUniqueNameMessage() override;
    void ApplySettings() override;
    // View 8: the query's result list (kind 1); view 10: the list's owner, or the list itself (kind -1).
    void GetAddToListTarget(int &kind, qint32 &id) override;
    // 150 pixels for the passport's editors and 155 for their page and tool rows.
    int GetMinHeight() override { return 305; }

    // ---- IBridgeModuleHost ----
    // The editor of passport page 0..7, built on first need once the pages are; none before the pages are built
    // or out of range.
    TDBInpListBox *PageEditor(int page) override;
    TQuery *PageNavigation(int page) const override;
    quint8 ModuleViewKind() override { return GetViewKind(); }
    void RefreshLevelTitles() override;
    void ReloadPicture(const QString &source) override;
    // A bridge the tree shows under another road than the one the row now holds: once the save is over,
    // its node goes to that road (the passport stays current on the node there).
    void BridgePosted(qint32 bridgeNo, qint32 road) override;

    // ---- IBridgeServices ----
    TFormAnyObj *AsObjectForm() override { return this; }
    TModuleBridge *PassportModule() override { return Module; }
    bool ShowPassportSheet(QWidget *sheet) override;
    void SetPrintingDefects(bool printing) override { PrintingDefects = printing; }
    bool PagesEditing(std::initializer_list<int> pages) const override;
    void PostPendingEdits(std::initializer_list<int> pages) override;
    void RereadPageTable(int page) override;
    void ListsChanged() override;

    // ---- Queries and lists (views 7 to 10) ----
    // "К запросу " + the query's name with line breaks as blanks.
    static QString OwnedListName(const QString &queryName);
    // A user list's name may not begin like an owned list's.
    static bool HasOwnedListPrefix(const QString &name);
    bool CreateOwnedList(qint32 objectId, int kind, const QString &name) override;
    bool RenameOwnedList(qint32 objectId, int kind, const QString &name) override;
    void SetOwnedListFilter(int kind, TOwnedListFilter filter, const QDate &from = {}, const QDate &to = {}) override;
    // The list's items and row go in one transaction, then its node; list 0 stays.
    void DeleteList(qint32 listNo);
    // The list's node shows its bridges anew (-1: the "Списки" folder).
    void RefreshListNode(qint32 listNo);
    // The commands of views 7 to 10.
    void PopItemQueryInsertClick();
    void PopItemQueryEditClick();
    void PopItemQueryDeleteClick();
    void PopItemListInsertClick();
    void PopItemListEditClick();
    void PopItemListDeleteClick();
    // "Перейти к" the owner of the current list, captioned after it.
    void UpdateGotoOwnerItem();
    void PopItemGotoOwnerClick();
    bool DeleteMarkedBridges(TDBGridEh *grid, int kind, qint32 id) override;
    void GotoWayBridge(qint32 wayNo, qint32 brdNo) override;
    void GotoListBridge(qint32 listNo, qint32 brdNo) override;
    void PasteBridgesToList(qint32 listNo, TQuery *query) override;
    // The recent databases from the second on, as export targets.
    void BuildExportMenu(QMenu *menu);
    // The list the view shows (8: the query's own list, 10: the list); -1 elsewhere.
    qint32 ShownList();
    // The run of the current query over its pages.
    void RunQuery();

    void LocateBridgeList(int &kind, qint32 &id, QString &name, qint32 &listNo) override;
    void BridgeListChanged(qint32 listNo, bool reopen, quint8 viewKind) override;
    qint32 AddBridgesToList(IObjectBrowser *browser, int kind, qint32 id) override;

    // ---- IFolderListForm (MemTable1) ----
    void ClearFolderRows() override;
    void AddFolderRow(qint32 no, const QString &name) override;
    bool LocateFolderRow(qint32 no) override;
    qint32 CurrentFolderRow() const override;

    // ---- IWayBridgesForm ----
    void ShowWayBridges(qint32 wayNo) override;

    // ---- Views and their stale flags ----
    // The row of the view; none for a view the form does not show.
    const TBridgeView *FindView(TLevelCode level) const;
    void RefreshViewData(quint8 view);
    void MarkBridgeViewsStale() override;
    // The next visit of the view reopens its query.
    void MarkStale(TLevelCode level);
    bool IsStale(TLevelCode level) const;
    // The view's query reopened on the key (-1: the current row), the grid's marks cleared and the stale
    // flag with them; a query whose parameter was never given stays closed.
    void Reopen(TLevelCode level, qint32 key = -1);
    // The same only when the flag is set (or, where the row says so, the query is closed).
    void ReopenIfStale(TLevelCode level);
    void ReopenBridges(qint32 key = -1) { Reopen(lcWayBridges, key); }
    // The query result / the list's bridges show that query / list (reopened
    // unless already open with it; then only the stale mark is cleared).
    void ShowQueryResult(qint32 qryNo);
    void ShowListBridges(qint32 listNo);
    // The list's bridges go to that list, read when their view is shown.
    void SetListBridges(qint32 listNo);
    // The list's bridges stand on the bridge (or will, once read) and wayNo is its road; false when the list
    // does not hold it.
    bool LocateListBridge(qint32 bridgeNo, qint32 &wayNo);

    bool SelectBridge(qint32 bridgeNo) override;
    // The passport tables (on `bridgeNo`, or on no bridge) and the bridge lists open on first need rather than
    // with the database; every path that uses them calls these first. Neither does anything while no working
    // database is open for the form, nor the first once the tables are open; it tells whether it opened them.
    bool OpenPassportTables(qint32 bridgeNo = -1);
    void OpenListTables();
    // The bridge the passport stands on; -1 before any.
    qint32 PassportBridge() const noexcept { return m_passportBridge; }
    TPassportCaption PassportCaption() { return PassportCaptionParts(); }

    // The kind of the bridge object view 5 shows: 1 picture, 2 document, 0 other.
    int GetObjectKind() const noexcept { return m_objectKind; }
    void SetObjectKind(int kind);
    // The object going down opened: its picture, or its stored document row
    // (made when missing, not in read-only mode).
    void OpenBridgeObject(qint32 objNo, int kind);
    TFormWay *GetFormWay() const override;

    // ---- Components ----
    // The datasets, grids and page controls left public are read by the bridge levels, the tests and the
    // benchmarks; the other components are private.
    TQuery *QueryBridge = nullptr;
    TDBGridEh *DBGridBridge = nullptr;

    // ---- The passport pages (view 4) ----
    // The Tag of the active page (0..7, 10 the wear page); -1 without a page.
    int GetPageTag() const;
    bool ActivatePage(int tag) override;
    // The objects page's tag.
    static constexpr int ObjectsPageTag = 7;
    // The key of the current row of page `tag` among the pages with rows (2 to 5, 7); 0 for any other page
    // and for an empty one.
    qint32 PageRowKey(int tag) const;
    // Page `tag`'s rows stand on the key; false when the page has no rows or the key is not among them.
    bool LocatePageRow(int tag, qint32 key);
    TMyPageControl *PagesBridge = nullptr;

    // The settings of the page editors' labels and panels (ApplySettings calls it).
    void ApplyPageSettings();

    // The eight pages, their tool panels and popups are made when the passport is first shown, each page's
    // editor when the page is first shown or asked for; until then everything that walks them skips them.
    void BuildPages();
    bool PagesBuilt() const noexcept { return m_pagesBuilt; }
    // The passport table of page n (0..7); none for any other number.
    TTable *GetFormTable(int n) const;
    // The tool panel of the active page; none without one.
    QWidget *GetPageToolPanel() const;
    // The tool panel and popup of page 0..7; none before the pages are built.
    QWidget *PageToolPanel(int page) const;
    QMenu *PagePopup(int page) const;
    // The bridge of the navigator's current bridge level; -1 without one.
    qint32 GetCurrentBridge() const;
    // Re-reads page 0..7 (8: the wear page); a page whose row vanishes meanwhile is not read again.
    void RefreshPage(int page);
    void UpdatePostCancelItems() override;
    // The span structures, supports and documents of the bridge read again, on the key (-1: the current row).
    void ReopenBuildings(qint32 key = -1);
    void ReopenSupports(qint32 key = -1);
    void ReopenDocuments(qint32 key = -1);
    // Every page's edit posted (asking unless AutoPost) or cancelled (asking with ConfirmCancel); a refused
    // question aborts silently with its answer, which the browser's closing logic reads.
    void PostAllPages();
    void CancelAllPages();
    // Posts the stored document's row; while it is being saved no move of the objects posts it again.
    void PostOleRow();
    bool SavingOle() const noexcept { return m_savingOle; }

    // ---- Bridges made, moved and deleted; the repeatable records of pages 2 to 4 ----
    void AddBridgeRoadItems();
    // View 3's insert and delete buttons on its tool panel.
    void AddBridgeRoadButtons();
    // A new bridge on the road shown, then its passport. Made in one transaction: a failure leaves nothing.
    void PopItemBridgeInsertClick();
    // The marked bridges of the road deleted after the question (No by default).
    void PopItemBridgeDeleteClick();
    // A new bridge with its general data, span structure, support and state on the road; its number. All
    // rows or none are written; the passport tables stand on the passport's bridge again afterwards.
    qint32 CreateBridge(qint32 road);
    // Inserts a row of form 1..7 for the bridge and posts it without prompts; a failed insert is cancelled and
    // a duplicate key becomes "Не могу создать запись для Формы №...". Other numbers abort silently.
    void CreateFormRecord(int form, qint32 brdNo);
    // Before a record is added to a page: the general data read again must still be the navigator's bridge,
    // else the record-deleted error.
    void CheckCommonCurrent();
    void BtnInsertBuildingClick();
    void BtnDeleteBuildingClick();
    void BtnInsertSupportClick();
    void BtnDeleteSupportClick();
    void BtnInsertDocumentClick();
    void BtnDeleteDocumentClick();
    // All in one transaction, every bridge's lock taken first; gone ones, ones no longer on sourceRoad and ones
    // another user edits are skipped, and their count is told. The number moved.
    int MoveBridgesToRoad(const QList<qint32> &ids, qint32 targetRoad, qint32 sourceRoad);
    // The duplication dialog for the bridge and the road; the new bridge, or -1.
    qint32 DuplicateBridge(qint32 brdNo, qint32 sourceRoad, qint32 targetRoad);
    // Where the road's grid stands after the marked bridges went: rows in grid order, the current row's
    // bridge, the marked ones. -1 when no row is left.
    static qint32 RowAfterBridgeDelete(const QList<qint32> &rows, qint32 current, const QList<qint32> &marked);

private:
    void InsertPageRecord(int page);
    void DeletePageRecord(int page);
    // Every passport table ranged on the bridge (-1: on none).
    void RangePassportTables(qint32 bridgeNo);
    // The road view 3 shows; -1 before one is shown.
    qint32 RoadShown() const;
    // A node for the bridge under the selected tree node, which is expanded.
    void AddBridgeNodeToSelected(qint32 bridgeNo);
    // The bridge's node under the old road's "Мосты" goes; the one under the new road takes its place.
    void MoveBridgeNode(qint32 bridgeNo, qint32 oldRoad, qint32 road);

public:
    // View 4: the current page's editor (the wear page's); view 8: the current query page's.
    TInpListBox *GetActiveEditor() override;
    // Views 4, 5 and 8: the edits posted (views 4 and 8 ask unless AutoPost; another answer than Yes aborts
    // with it).
    void CommitChanges() override;
    void CancelChanges() override;
    bool HasPendingChanges() override;
    void UpdateActions() override;
    void RestoreEditMenu() override;
    void PageStateChanged(int page, bool editing) override;

    // ---- The field tools and the span-data checks ----
    // The field tools of every editor of the form, by the line's lookup id.
    void BridgeFieldTools(TInpListBox *listBox, TInpEdit *editor, int lookId);
    // The additional calculation data of the current span structure. Asks first when it has none yet;
    // refused while the span structure is being edited. A failed check of the general or span data
    // activates its page, puts its editor on the line to fill and raises the check's message.
    void OpenAdditionalData();

    // The least height of the query view's result grid.
    static constexpr int GetQueryGridMinHeight() { return 150; }

    // The road kinds the road category of the editor's record allows (the passport's general data or their
    // buffer), chosen from the filtered dictionary.
    void ChooseRoadKind(TInpListBox *listBox, TInpEdit *editor);

private:
    void ChooseSupportKind(TInpListBox *listBox, TInpEdit *editor);

public:
    // ---- The answers to the browser ----
    // "Перейти на &карту" of the bridge grid, the passport and the list's bridges (ActGotoMap).
    void GotoMap();
    // View 3: the clipboard's bridges moved or duplicated into the road shown.
    void PasteBridgesToRoad();
    // The bridge the map command shows in the current view (3 the grid's row, 4 the passport's, 10 the list
    // row's); -1 when the view has none.
    qint32 MapBridge();
    // The map command is enabled when the view has a bridge.
    void UpdateGotoMap();
    // The bridge grid's print items, the map command and the bridge deletion follow whether the road has a
    // bridge (the deletion also the read-only state); run whenever the grid's row changes.
    void UpdateBridgeGridItems();
    // The passport's Word documents: every form, or the current page's only.
    void PrintPassport(bool allForms);
    // A record that vanished under another user: the message says what went and the browser moves to a
    // level that still exists (views 3, 4, 5 and 8).
    void HandleException(const std::exception &error) override;
    // View 3: no list, the grid's road; 8: the query's result list; 10: the list shown; no road for both.
    // Other views abort silently.
    void GetBridgeSource(qint32 &list, qint32 &road) override;
    // View 3: cut and copy with marked rows, paste of bridges taken from a road; view 8: cut and copy with
    // marked rows, paste of any bridges; view 10: the same, but no cut from and no paste into list 0.
    // Nothing is pasted into a read-only form.
    bool CanClipboardOp(int operation) override;
    // View 3 pastes into the road; views 8 and 10 into the list.
    void PasteBridges() override;
    // Puts the map command into the popups of the bridge grid and the list's bridges.
    void AddBrowserPopupItems();
    // View 4 of the filter: one level up and back to the bridge when it is still there; the message to show,
    // whether the page's record or the whole passport went.
    QString PassportRecordVanished();

    // The passport's datasets and their rules.
    TModuleBridge *Module = nullptr;
    // The bridges folder's rows; the folder levels read them.
    TMemTable *MemTable1 = nullptr;
    TTable *TblBrdList = nullptr;
    TTable *TblBrdOLE = nullptr;

    TQuery *QueryBrdQry = nullptr;

    QTabWidget *PagesBrdQuery = nullptr;
    TQuery *QueryQryBridgesList = nullptr;
    TDBGridEh *DBGridRunQuery = nullptr;

    TQuery *QueryBrdLst = nullptr;

    TQuery *QueryListBridges = nullptr;
    TDBGridEh *DBGridListBridges = nullptr;

    TQuery *QueryNavBuilding = nullptr;
    TQuery *QueryNavSupport = nullptr;
    TQuery *QueryNavDocument = nullptr;
    TQuery *QueryNavDefect = nullptr;
    TQuery *QueryNavBrdObj = nullptr;

private:
    void CreateQueries();
    // The tables of the lists and of the stored documents.
    void CreateTables();
    // The grids, pages, viewers and tool panels, made when the form's first view is shown.
    void BuildViews() override;
    void CreateGrids();
    void CreateViewPanels();
    // The sort markers of the grids as their queries' order.
    void ApplyGridOrders();
    // The result grid's popup, double click and keys (CreateQueryListItems made its commands).
    void WireRunQueryGrid();
    void CreatePopups();
    void CreateBrowserActions();
    TDBGridEh *MakeGrid(const char *name, TDataSource *source, int helpContext);
    QWidget *MakeToolPanel(const char *name, TDataSource *navigation);
    QMenu *ViewPopup(quint8 viewKind) const;
    void ReopenOn(TQuery *query, TDBGridEh *grid, const QString &keyField, qint32 key, bool &stale);
    // The table of the views, filled once the components are made.
    void CreateViewTable();
    // The commands of the query and list views, and the query table (opened on first use).
    void CreateQueryListItems();
    // A count or length of the lists' grid: "***" on list 0, which holds every bridge.
    static std::unique_ptr<TField> MakeListTotalField(const QString &name, bool length);
    void OpenQueryTable();
    void QueryBeforePost(TDataSet *dataSet);
    void ListBeforePost(TDataSet *dataSet);
    void UpdateQueryListItems();
    // The record dialog over the table, captioned; true on OK.
    bool EditRecord(TTable *table, const QString &tableName, const QString &caption, bool readOnly);
    TBridgeView *ViewRow(TLevelCode level);
    // The view's query was just read again on its own.
    void MarkFresh(TLevelCode level);
    std::array<TBridgeView, 8> m_views;
    // ---- The seam to the passport data module ----
    // Steps 1, 2 and 4 of SelectBridge: the bridge, general data and state
    // tables stand on the bridge; false when a record of it is missing.
    bool LocatePassport(qint32 bridgeNo);
    // The general data of the passport's bridge for its captions.
    TPassportCaption PassportCaptionParts();

    // Filled as the pages are built.
    std::array<TDBInpListBox *, 8> m_pageEditors{};
    qint32 m_passportBridge = -1;
    // Between DatabaseOpened and DatabaseClosed.
    bool m_databaseOpen = false;
    int m_objectKind = 0;
    quint8 m_printKind = 0;

    // ---- The passport pages ----
    // One page's widgets and commands; the commands of a page without records stay null.
    struct TPassportPage
    {
        QWidget *Sheet = nullptr;
        QWidget *ToolPanel = nullptr;
        TDBInpTitles Titles;
        QMenu *Popup = nullptr;
        QAction *Post = nullptr;
        QAction *Cancel = nullptr;
        QAction *CaseTable = nullptr;
        QAction *HelpOnField = nullptr;
        QAction *Next = nullptr;
        QAction *Prior = nullptr;
        QAction *Insert = nullptr;
        QAction *Delete = nullptr;
        QAction *Print = nullptr;
        QAction *Refresh = nullptr;
        QAction *Property = nullptr;
        QToolButton *EditButton = nullptr;
        QLabel *RecNo = nullptr;
        QString RecNoText;
        TQuery *Navigation = nullptr;
        TDataSource *NavigationSource = nullptr;
        QString KeyField;
    };
    void BuildPage(int page);
    void BuildPageEditor(int page);
    // The editors built, and those of pages whose table is in edit (built for it): what posting or cancelling
    // every page goes through.
    QList<TDBInpListBox *> EditorsWithData();
    void BuildPageCommands(int page);
    void BuildPageToolPanel(int page);
    void BuildPagesPopup();
    void PagesBridgeChange();
    void FitToolPanel();
    void MergeFormMenu();
    // The navigation row of a page with records moved (or its query opened).
    void NavigationRowChanged(int page);
    void NavigationBeforeMove(int page);
    void UpdateNavigationItems(int page);
    bool CanLeavePage(int page);
    void PostPage(int page);
    void CancelPage(int page);
    void UpdateMinimumSize();
    std::array<TPassportPage, 8> m_pages;
    bool m_pagesBuilt = false;
    bool m_refreshingPage = false;
    bool m_savingOle = false;
    std::array<bool, 8> m_locatingPage{};

public:
    // ---- The query pages of view 8 and the run of the query ----
    // The eight condition pages over the query's row, made when the query view is first shown; the row
    // follows the query shown.
    void BuildQueryPages();
    bool QueryPagesBuilt() const noexcept { return m_queryPages != nullptr; }
    TDBQueryInpListBox *QueryPageEditor(int page) const;
    // The query table the pages edit (opened on first need) and its row on the query.
    TDataSource *QueryPagesSource();
    bool LocateQueryPagesRow(qint32 qryNo);
    // Every page's conditions checked: an error points at its page and line; none at all tells so.
    bool CheckQueryConditions();
    void ShowFirstFilledQueryPage();
    // The run window over the query shown (or the query and its list given).
    void RunShownQuery();
    void RunQueryPages(qint32 qryNo, qint32 listNo);
    void ShowQueryResultGrid(bool shown);
    bool QueryResultGridShown() const;
    void ClearQueryPage();
    void ClearQueryPages();
    void PostQueryPages();
    void CancelQueryPages();
    // The query's row holds conditions not yet saved.
    bool QueryPagesEditing() const;
    // Saving and cancelling the query's row for the browser: saving asks unless AutoPost (another answer than
    // Yes aborts with it), cancelling asks nothing.
    void CommitQueryPages();
    void CancelQueryPagesChanges();
    // The save and cancel commands follow the row's state.
    void UpdateQueryPageItems();
    void InsertQueryOperator(const QString &op);
    void MakeQueryCondition();
    // The type word of a condition dialog's title for the line's kind and caption.
    static QString QueryLineTypeName(int kind, const QString &caption);
    // The field tools of a query page's line: a date line's date dialog; the others as in the passport.
    void QueryFieldTools(TInpListBox *listBox, TInpEdit *editor, int lookId);
    // ---- IQueryRunHost ----
    QString QueryPageCaption(int page) override;
    bool BuildQueryPageSql(int page, const TLineKindCallback &map, const QString &lineOperator,
                           TPageSql &pieces) override;
    TDBGridEh *QueryResultGrid() override { return DBGridRunQuery; }
    TDataSource *QueryResultSource() override { return SourceQryBridgesList; }
    QString QueryResultKeyField() override { return QStringLiteral("Bridge"); }
    void ReopenQueryResultIfStale() override { ReopenIfStale(lcQuery); }
    void QueryListChanged(qint32 listNo) override;

public:
    // ---- The defects page (page 5) ----
    // The classifier of the system database, read on first need.
    const TDefectClassifier &DefectClassifier();
    // The classifier path of a code (empty for an unknown one or one of more than 10 characters).
    QString GetSectionPathText(const QString &code, int indent);
    // "A=12 кв.м" lines of the defect's parameters as stored.
    QString GetDefectParamsText(qint32 defectNo);
    // The catalogue on startCode; on OK the defect (a new one with isNew) takes the chosen code, with the
    // description and its parameters when a description was chosen. One transaction.
    void AddDefectFromCatalogue(bool isNew, const QString &startCode);
    void PopItemSectionClick();
    // The parameters dialog of the current defect.
    void EditDefectParams();
    void PopForm5CloneClick();
    void BtnDeleteDefectClick();
    void PopForm5DefectsListClick();
    void PopForm5FilterClick();
    // The section filter of the settings into the navigation query (reopened when asked and possible).
    void ApplyDefectFilter(bool reopen);
    // The page's tables read again on the defect (-1: the current one).
    void RefreshDefects(qint32 defectNo = -1);
    // The query page's defect line: the catalogue from the code line's text (or the selection), the chosen
    // description and code into their lines, the page's conditions stored; with returnToLine the line that
    // was current stays current.
    void QueryDefectCatalogue(bool returnToLine);
    // The code a condition text names: without "=", quotes and blanks around it.
    static QString QueryConditionCode(const QString &text);

    // ---- The objects page (page 7) ----
    // The tree caption of the navigation's current object.
    QString GetObjectCaption();
    // The object list reopened on the object (-1: the current one); its node takes the caption.
    void RefreshObjects(qint32 objectNo, const QString &caption) override;
    // "Создать": the kind asked, the row made, its node under the selected level.
    void BtnInsertBrdObjClick();
    // "Удалить...": the object and its stored document in one transaction, its node, the list on a neighbour.
    void BtnDeleteBrdObjClick();
    void PopForm7ObjectListClick();

    // ---- The object view (view 5) ----
    // The navigation's current object shown (its picture or its stored document) and its node made current.
    void ShowCurrentObject();
    // "Назад"/"Далее" in the object view: the edit posted first, then the neighbour shown.
    void MoveObject(bool next);
    // "Связать с файлом...": the questions, the file chosen, the viewer's link set.
    void BtnLinkImageClick();
    // The link set to `fileName` after the questions; false when nothing changed.
    bool LinkPictureTo(const QString &fileName);
    void PopItemImageDeleteClick();
    // The found picture file handed to the desktop's program.
    void PopItemImageGotoEditorClick();
    // Save and cancel of the object shown: the picture's link or the stored document.
    void PopItemImageOLEPostClick();
    void PopItemImageOLECancelClick();
    // The document commands.
    void PopItemOLEInsertClick();
    void ItemEditOlePropertyClick();
    // The verbs: 0 opens the document (a linked one: its file), 1 saves it out.
    void RunOleVerb(int verb);
    void DeleteOLEObject();
    void BtnLinkOLEClick();
    bool LinkOleTo(const QString &fileName);
    // The clipboard's file or picture as the document: embedded; "special" chooses embed or link.
    void ItemEditOlePasteClick();
    void ItemEditOleSpecialPasteClick();
    // The document's last change undone; nothing left to save ends the edit, with no step left the edit is
    // cancelled.
    void ItemEditOleUndoClick();
    // ToolBtnPasteOLE and the paste items follow the clipboard in the document's view.
    void UpdatePasteOleButton() override;
    void ComboOleSizeModeChange(int index);
    // The type name a stored document is described by in Obj_Type.
    QString OleTypeName() const;
    // The file of the document's link (Obj_Source), empty for an embedded one.
    const QString &OleLink() const noexcept { return m_oleLink; }
    // The paste button the browser's tool bar shows; a test checks that it is the one the form keeps.
    QToolButton *ToolBtnPasteOLE = nullptr;

private:
    void BuildObjectView();
    void ScrollImageFileNameChange();
    void UpdateObjectViewItems();
    QString ChooseObjectFile(const QString &caption, bool pictures);
    bool m_objectViewBuilt = false;
    QString m_oleLink;
    // The link before the document's last change, for its undo.
    QString m_oleLinkBefore;
    // After a paste, link or delete: the paste buttons of every browser.
    void OleChanged();
    // The document's commands into the browser's Edit menu, in the document's view.
    void MergeOleEditMenu(quint8 viewKind);
    void AddObjectNavigationFields();
    void BuildObjectPage(QWidget *sheet, TDBInpListBox *editor, TDataSource *navigation);
    void UpdateObjectPage();
    TPass_Any *SelectedLevel() const;
    void BuildQueryDefectLine(QWidget *sheet, TDBQueryInpListBox *editor);
    bool m_qryDefCodeRead = false;
    void InstallDefectHooks();
    void AddDefectNavigationFields();
    void BuildDefectPage(QWidget *sheet, TDBInpListBox *editor, TDataSource *navigation);
    void UpdateDefectPage();
    TDatabase *DefectDatabase();
    TDefectClassifier m_defectClassifier;

private:
    class TQueryPages;
    TQueryPages *m_queryPages = nullptr;

private:
    // ---- Components only the form itself reaches (tests find them by object name) ----
    // View 3's "Соз&дать..." and "Уда&лить..." are the form's insert and delete actions; the constructor
    // puts them into the grid's popup and tool panel.
    QAction *PopItemBridgeInsert = nullptr;
    QAction *PopItemBridgeDelete = nullptr;
    TDBDocumentContainer *OleContainer = nullptr;
    TScrollImage *ScrollImage = nullptr;
    QMenu *MenuExport = nullptr;
    QAction *PopItemQueryInsert = nullptr;
    QAction *PopItemListBridgesGotoQuery = nullptr;
    QAction *PopItemListBridgesDelete = nullptr;
    QAction *PopItemGotoWay = nullptr;
    QAction *PopItemGotoList = nullptr;
    QAction *PopupBridgePost = nullptr;
    QAction *PopupBridgeCancel = nullptr;
    QLabel *DBTextRecNoBuilding = nullptr;
    QLabel *DBTextRecNoSupport = nullptr;
    QLabel *DBTextRecNoDocument = nullptr;
    QLabel *DBTextRecNoBrdObj = nullptr;
    // The query view's pages over its result grid; each keeps GetQueryGridMinHeight pixels, and a
    // smaller panel takes its height from the pages once the grid is down to it.
    QSplitter *SplitterH = nullptr;
    QAction *ActGotoMap = nullptr;
    QAction *PopItemBridgePrintHtml = nullptr;
    QAction *PopItemBridgePrintExcel = nullptr;
    TDBGridEh *DBGridQueryList = nullptr;
    QWidget *PanelBrdQuery = nullptr;
    TDBGridEh *DBGridListList = nullptr;
    QMenu *PopupDBGridBridge = nullptr;
    QMenu *PopupDBGridListBridges = nullptr;
    // The popup's "Изменить поле..." (F4), the save and cancel commands of the query pages.
    QAction *PopItemBrdQueryCaseTable = nullptr;
    QAction *PopItemBrdQueryPost = nullptr;
    QAction *PopItemBrdQueryCancel = nullptr;
    QMenu *PopupBrdQuery = nullptr;
    QMenu *PopupDBGridRunQuery = nullptr;
    QAction *PopItemImageGotoEditor = nullptr;
    QAction *ItemEditOleUndo = nullptr;
    QAction *ItemEditOlePaste = nullptr;
    QAction *ItemEditOleSpecialPaste = nullptr;
    TTable *TblBrdQry = nullptr;
    TDataSource *SourceBrdQry = nullptr;
    QAction *PopItemQueryEdit = nullptr;
    QAction *PopItemQueryDelete = nullptr;
    QAction *PopItemQueryRun = nullptr;
    QAction *PopItemListInsert = nullptr;
    QAction *PopItemListEdit = nullptr;
    QAction *PopItemListDelete = nullptr;
    QAction *PopItemListBridgesAdd = nullptr;
    TDataSource *SourceBridge = nullptr;
    QWidget *PanelDBGridBridge = nullptr;
    QWidget *PanelTabBrd0 = nullptr;
    QMenu *PopupPagesBridge = nullptr;
    QAction *PopupBridgePrint = nullptr;
    QAction *PopFormCheck = nullptr;
    QAction *PopFormEdit = nullptr;
    // Set while the passport printing walks the defects: the defect row's calculated fields need none of their
    // on-screen work then.
    bool PrintingDefects = false;
    TTable *TblBrdLItem = nullptr;
    TDataSource *SourceTblOLE = nullptr;
    QWidget *PanelImage = nullptr;
    QComboBox *ComboImageScale = nullptr;
    QWidget *PanelOleContainer = nullptr;
    QComboBox *ComboOleSizeMode = nullptr;
    TDataSource *SourceBridges = nullptr;
    TDBGridEh *DBGridBridges = nullptr;
    QWidget *PanelDBGridBridges = nullptr;
    TDataSource *SourceQryBrdQry = nullptr;
    QWidget *PanelDBGridQueryList = nullptr;
    TDataSource *SourceQryBridgesList = nullptr;
    QWidget *PanelPagesBrdQuery = nullptr;
    TDataSource *SourceQryBrdLst = nullptr;
    QWidget *PanelDBGridListList = nullptr;
    TDataSource *SourceListBridges = nullptr;
    QWidget *PanelDBGridListBridges = nullptr;
    QMenu *PopupDBGridBridges = nullptr;
    QMenu *PopupDBGridQuery = nullptr;
    QMenu *PopupDBGridList = nullptr;
    QMenu *PopupLevels = nullptr;
    QWidget *PnlDefSection = nullptr;
    QLabel *DBTextSection = nullptr;
    QLabel *StaticDefNo = nullptr;
    QMenu *PopupSection = nullptr;
    QWidget *PnlDefectGrid = nullptr;
    TDBGridEh *DBGridDefects = nullptr;
    QSplitter *SplitterDefects = nullptr;
    QAction *PopForm5Clone = nullptr;
    QAction *PopForm5DefectsList = nullptr;
    QAction *PopForm5Filter = nullptr;
    QLabel *LabelQryDefSection = nullptr;
    QWidget *PnlObjectGrid = nullptr;
    TDBGridEh *DBGridObjects = nullptr;
    QSplitter *SplitterObjects = nullptr;
    QAction *PopForm7ObjectList = nullptr;
    QMenu *PopupImage = nullptr;
    QMenu *PopupOLE = nullptr;
    QAction *PopItemImageDelete = nullptr;
    QAction *PopItemOLEProperty = nullptr;
    QMenu *PopupEditOle = nullptr;
};

// The program's bridge form; none before it is made.
TFormBridge *FormBridge();
