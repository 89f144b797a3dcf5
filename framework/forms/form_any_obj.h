#pragma once

// The object form: the controller of one or more levels of the navigation
// tree. The browser (IObjectBrowser) creates and owns it for the whole run and
// never shows it: AttachToBrowser moves the form's grids, pages and tool
// panels into the browser's panels, DetachFromBrowser takes them back before
// the browser frees the form. A form declares those parts and the datasets it
// keeps on the working database once, as it builds them; the base moves the
// parts and closes the datasets when the database closes. Between the two the
// browser drives the form through the virtual operations below, in this order
// of life:
// AttachToBrowser, DatabaseOpened / DatabaseClosed as working databases come
// and go, ActivateView when the view turns to one of its kinds, CommitChanges
// before every level or tree change and before closing (a silent abort keeps
// the user where he is), DetachFromBrowser.
//
// The actions of ActionListAnyObj are the ones the browser's menus and tool
// bars show; a form lends its QActions, it never copies them. A form registers
// its grids with the settings' TGridsColumns under unique names before the
// browser loads the stored layouts.

#include "framework/forms/editor_forms.h"
#include "framework/forms/object_browser.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <exception>
#include <functional>
#include <initializer_list>

class QAction;
class QMenu;
class QTreeWidgetItem;
class QWidget;
class TDBGridEh;
class TDBInpListBox;
class TInpListBox;
class TDataSet;
class TDataSource;
class TImageList;
class TMyComboBox;
class TMyTreeView;
class TQuery;
class TTable;

// The print kinds a view offers (GetPrintKinds).
enum TObjPrintKinds : quint8
{
    pkNone = 0,
    pkWord = 1,
    pkHtmlExcel = 2,
};

// Operations of the bridge clipboard asked of CanClipboardOp.
enum TClipboardOp
{
    coCut = 1,
    coCopy = 2,
    coPaste = 3,
};

class TFormAnyObj : public TFormWithEditForm
{
    Q_OBJECT
public:
    // Owned by the browser's window; the browser must outlive the form.
    explicit TFormAnyObj(IObjectBrowser *browser);
    ~TFormAnyObj() override;

    // ---- Base-form operations ----
    // SetReadOnly with the setting ReadOnly.
    void ApplySettings() override;
    // Rewrites the database errors of a record dialog (unique name, key
    // violation with a fresh key, deleted record); the application's handler
    // then shows the message as changed here.
    void HandleException(const std::exception &error) override;
    // Repaints the browser window at once.
    void UpdateWindow() override;

    // ---- The protocol the browser drives ----
    virtual void PrevLevel();
    virtual void NextLevel();
    // ActObjectInsert enabled exactly when not read-only; overrides add their actions.
    virtual void UpdateActions();
    virtual QString GetUniqueNameMessage();
    // The line of the record dialog to focus after a duplicate-name or key error.
    virtual int GetNameLineIndex();
    // The field-list editor of the current view, or none.
    virtual TInpListBox *GetActiveEditor();
    virtual bool IsBridgeListView();
    virtual bool CanClipboardOp(int operation);
    // The two context numbers of the bridge clipboard (road and list).
    virtual void GetBridgeSource(qint32 &a, qint32 &b);
    // The text of `count` bridges on the bridge clipboard; the base has none.
    virtual void GetBridgesText(int count, QString &text);
    // The declared views to the browser's right panel, the tool panels to its tools panel; overrides call it first.
    virtual void AttachToBrowser();
    // The form's widgets, built once the first time the browser shows one of its views (BuildViews): what the
    // build declares goes to the browser as AttachToBrowser would have moved it, then ApplySettings runs; a build
    // that declares nothing leaves the form as it was.
    void EnsureViews();
    bool ViewsBuilt() const noexcept { return m_viewsBuilt; }
    // The declared parts back: views to the form, tool panels to ContainerForPanels.
    virtual void DetachFromBrowser();
    virtual void DatabaseOpened() = 0;
    // Closes the declared datasets in their order, a query unprepared too; overrides call it.
    virtual void DatabaseClosed();
    // Cuts the browser's menus back to their own items; an open menu closes.
    virtual void ActivateView(quint8 viewKind);
    virtual void PrepareEditMenu();
    virtual void RestoreEditMenu();
    // Rebuilds the selected tree node.
    virtual void RefreshTreeNode();
    // Posts pending edits; raising the silent abort vetoes the change.
    virtual void CommitChanges();
    virtual void CancelChanges();
    // Reopens the current view's query when it is stale.
    virtual void ReopenLevelQuery();
    virtual void SpareHook();
    virtual bool HasPendingChanges();
    virtual void PasteBridges();
    // The grid whose marked rows the bridge commands of the Edit menu work on.
    virtual TDBGridEh *GetBridgeGrid();
    // The list bridges are added to; the base has none and aborts silently.
    virtual void GetAddToListTarget(int &kind, qint32 &id);
    virtual quint8 GetPrintKinds();
    // The client height the form's views need; the browser keeps its window at least that high.
    virtual int GetMinHeight() { return 0; }
    // Overrides call it first, then print the current view.
    virtual void Print();

    // ---- The browser ----
    IObjectBrowser *Browser() const noexcept { return m_browser; }
    QWidget *GetBrowser() const;
    QWidget *GetRightPanel() const;
    QWidget *GetRightToolsPanel() const;
    TMyTreeView *GetTreeView() const;
    TMyComboBox *GetLevelCombo() const;
    QMenu *GetObjectMenu() const;
    QMenu *GetEditMenu() const;
    QMenu *GetFormMenu() const;
    QMenu *GetEditorPopup() const;
    quint8 GetViewKind() const;
    quint32 GetDatabaseNumber() const;
    // The browser's caption of the current view: the title of the documents printed from it.
    QString BrowserLevelCaption() const;

    // The control leaves this form for the browser, under `parent`; back again, its field-list editors
    // letting go of their lines unposted (ReleaseEditorLine).
    void MoveToBrowser(QWidget *control, QWidget *parent);
    void MoveFromBrowser(QWidget *control, QWidget *parent = nullptr);

    // ---- The form's parts ----
    // A form whose views are costly builds them here rather than in its constructor; until then its
    // operations leave the widgets alone (ViewsBuilt). The base builds nothing.
    virtual void BuildViews() {}
    // Views (grids, pages) the browser shows in its right panel.
    void DeclareViews(std::initializer_list<QWidget *> views);
    // A tool panel the browser shows in its tools panel; one made later is declared when made.
    void DeclareToolPanels(std::initializer_list<QWidget *> panels);
    // Datasets on the working database, however late they are made.
    void DeclareDataSets(std::initializer_list<TDataSet *> dataSets);
    // A declared tool panel under ContainerForPanels, hidden: a row of flat buttons of the actions, then a stretch.
    QWidget *NewToolPanel(const QString &name, const QList<QAction *> &actions);
    // The widget in the panel's row after what it has, before the stretch.
    static void AddToToolPanel(QWidget *panel, QWidget *widget);

    // ---- The standard popup items ----
    // A record command's caption and status line as the form words them, and what it runs.
    struct TRecordCommand
    {
        QString Caption;
        QString Tip;
        std::function<void()> Run;
    };
    // The commands given (a caption) get the form's texts and handlers; Insert takes F7, Delete F8.
    struct TRecordCommands
    {
        TRecordCommand Edit = {};
        TRecordCommand Insert = {};
        TRecordCommand Delete = {};
    };
    void SetRecordCommands(const TRecordCommands &commands);
    // A popup of the form's that begins with the previous level and, unless `nextLevel` is off, the next one as its
    // default; then, after a separator, the record commands given, in that order.
    QMenu *NewObjectPopup(const QString &name, const QList<QAction *> &records = {}, bool nextLevel = true);
    struct TPrintItems
    {
        QAction *Separator = nullptr;
        QAction *Html = nullptr;
        QAction *Excel = nullptr;
    };
    // After a separator "Документ &HTML..." and "Документ Microsoft &Excel...", with the status line: each runs
    // Print with its kind as PrintKind, or `print` with its kind when given.
    TPrintItems AddPrintItems(QMenu *popup, const QString &statusTip = {}, std::function<void(int kind)> print = {});
    // The kind (TVelmarodConfig::TCurrentPrintKind) of the document item being run, else the setting's.
    int PrintKind() const;

    // The browser's popup menu: what a right click in its right panel shows where the control under the
    // mouse has no menu of its own. The view that becomes current sets it; none shows nothing.
    void SetBrowserPopupMenu(QMenu *menu);
    QMenu *BrowserPopupMenu() const;

    bool ReadOnly() const noexcept { return m_readOnly; }
    void SetReadOnly(bool readOnly);

    // A one-record dialog owned by this form, not shown, over the table (opened
    // when closed) or, without one, over a new table of the working database
    // owned by the dialog. The caller puts the record into edit or insert state.
    TFormDlgInput *CreateRecordDialog(const QString &tableName, TTable *table = nullptr);

    // The print dialogs over the grid; an empty grid gets a warning instead.
    // listKind 1 (roads) leaves out the road rows, 10 (regions) the region rows.
    void PrintGridToExcel(TDBGridEh *grid, const QString &caption, int listKind = 0);
    void PrintGridToHtml(TDBGridEh *grid, const QString &caption, int listKind);
    void PrintEditorToHtml(TDBInpListBox *listBox, const QString &title);

    // Font, row height and the picture column from the settings.
    void SetupGrid(TDBGridEh *grid);
    // The grid's stored layout is kept under its objectName, which must be
    // unique among the registered grids; call before the browser loads the
    // layouts. The form takes it off again when it goes.
    void RegisterGrid(TDBGridEh *grid);
    // Every popup menu of the form shows the action images, or none.
    void SetPopupImages(bool show);
    // The record-navigation actions follow the data source.
    void UpdateNavigationActions(TDataSource *source);

    // ---- Handlers the derived forms bind ----
    // Backspace: PrevLevel; with Enter too: Enter NextLevel. True when the key was taken.
    bool KeyDownPrevLevel(int key);
    bool KeyDownNextPrevLevel(int key);
    void Commit(TDataSet *dataSet) { AnyTableCommit(dataSet); }
    void Rollback(TDataSet *dataSet);
    // "Помечено: <n>" in the footer of the dataset's second field while rows are marked.
    void GetFooterParamsSelectCount(TDBGridEh *grid);
    void QueryFilteredBeforeOpen(TDataSet *dataSet);
    void QueryFilteredAfterOpen(TDataSet *dataSet);
    void HelpOnField();
    void ItemFormEditCheckClick();
    // The "Правка формы" tool button: the browser's form-edit popup below it.
    void BtnPopupForm0EditClick(QWidget *button);

    // ---- ActionListAnyObj ----
    QList<QAction *> ActionListAnyObj;
    QAction *ActObjectPrevLevel = nullptr;
    QAction *ActObjectNextLevel = nullptr;
    QAction *ActObjectPost = nullptr;
    QAction *ActObjectCancel = nullptr;
    QAction *ActObjectEdit = nullptr;
    QAction *ActObjectInsert = nullptr;
    QAction *ActObjectDelete = nullptr;
    QAction *DataSetFirst = nullptr;
    QAction *DataSetPrior = nullptr;
    QAction *DataSetNext = nullptr;
    QAction *DataSetLast = nullptr;
    QAction *ActObjectPrint = nullptr;
    QAction *ActObjectExit = nullptr;
    QWidget *ContainerForPanels = nullptr;

private:
    void CreateActions();

    IObjectBrowser *m_browser;
    bool m_readOnly = false;
    bool m_attached = false;
    bool m_viewsBuilt = false;
    QList<TDBGridEh *> m_registeredGrids;
    TDataSource *m_navigationSource = nullptr;
    QList<QPointer<QWidget>> m_views;
    QList<QPointer<QWidget>> m_toolPanels;
    QList<QPointer<TDataSet>> m_dataSets;
    int m_printKind = -1;
};

// ---- Routines the object forms share ----

// The footer text for `marked` marked rows: "Помечено: <n>", empty for none.
QString SelectCountFooterText(int marked);
// The row height SetupGrid gives a grid whose default row height is that: 26
// below 26, else 0 (automatic).
int ObjGridRowHeight(int defaultRowHeight);

// The settings' 11 editor colours, EditorFont and the Enter behaviour of WantEnter.
void ApplyEditorSettings(TInpListBox *listBox);
// The grid's font and title font name and size from TreeFont.
void ApplyTreeFontToGrid(TDBGridEh *grid);

// The marked bridges of the form's bridge grid onto the bridge clipboard, cut or
// copied, with the form's source numbers (list, road) and its text of them.
// Nothing happens without marked rows.
void CopySelectedBridges(TFormAnyObj *form, bool cut);

// The selected node's children built anew (expanded again when it was),
// unless they were never built.
void RefreshSelectedNode(TMyTreeView *tree);
// Reopens the query and, unless the key is -1, goes to it; then RefreshSelectedNode.
void ReopenQueryAndLocate(TMyTreeView *tree, TQuery *query, qint32 key, const QString &keyFieldName);
// To the next record, or the previous one from the last.
void StepOffCurrentRecord(TDataSet *dataSet);
// The key of the next row, else the previous, else -1: where to stand after the current row goes.
qint32 NeighbourKey(TDataSet *dataSet);
void ReopenQueryAtNeighbour(TMyTreeView *tree, TQuery *query);

// Node marks: state 16 makes the node bold and dimmed ("cut"), 0 neither.
inline constexpr int NodeStateBold = 16;
void SetTreeNodeState(QTreeWidgetItem *node, int state);
void SetTreeNodeBold(QTreeWidgetItem *node);
void ClearTreeNodeBold(QTreeWidgetItem *node);
// Bold only with the setting BoldTreeNode on.
void MarkCurrentTreeNode(QTreeWidgetItem *node);
// True when the node is drawn bold.
bool TreeNodeBold(const QTreeWidgetItem *node);

// The print dialogs of grids; until they are installed the command says it is not ready. HtmlFile shows a ready
// HTML file (a calculation protocol) in the HTML dialog at its viewer step.
struct TGridPrintDialogs
{
    std::function<void(QWidget *owner, TDBGridEh *grid, const QString &caption, int listKind)> Excel;
    std::function<void(QWidget *owner, TDBGridEh *grid, const QString &caption, int listKind)> Html;
    std::function<void(QWidget *owner, const QString &fileName)> HtmlFile;
};
void SetGridPrintDialogs(TGridPrintDialogs dialogs);
const TGridPrintDialogs &InstalledGridPrintDialogs();
