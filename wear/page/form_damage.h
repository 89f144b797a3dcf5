#pragma once

// The wear page: the wear assessment of one structure. One instance for the run, made with the other object
// forms; its page "Износ" joins the bridge passport's pages and its element tree stands under the navigation
// tree. It owns the wear tables of the working database (DmgData, DmgParam, DmgExtra, DmgLock), reads the
// wear classifiers of the system database, shows the element tree of the current bridge, a grid of the
// children of the selected element and the input list of the selected element's DmgData row. It is the
// data behind the wear model of its tree (IWearData).
//
// Main thread only. The batch and refresh flags keep the form's own event handlers from re-entering while
// routines move the shared DmgData cursor. The structure lock between program copies is the record lock of
// the bridge's DmgLock row held in edit state.

#include "framework/fields/inp_titles.h"
#include "framework/forms/form_any_obj.h"
#include "passport/bridge/bridge_services.h"
#include "platform/db/database.h"
#include "wear/model/damage_any.h"
#include "wear/model/dmg_extra_store.h"
#include "wear/model/wear_data.h"
#include "wear/model/wear_tree.h"
#include "wear/page/wear_rows.h"
#include "wear/page/wear_services.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QTreeWidgetItem;
class TDBGridEh;
struct TSqlCursor;
class TWearLoopRows;
class TDBInpListBox;
class TDataSource;
class TField;
class TInpEdit;
class TInpListBox;
class TMyTreeView;
class TQuery;
class TTable;

// The road category class of a road category: 1 for categories 1 and 2, 2 for 3 to 5, -1 otherwise.
int RoadCategoryClassOf(const QVariant &category);
// "DI_No = 1 OR DI_No = 4" of the input-method bits (1, 2, 4) set.
QString InputMethodFilterText(int inputMethodBits);
// The first allowed of the methods 1, 2 and 4; 0 when none is.
int FirstAllowedInputMethod(int inputMethodBits);
// The caption with " (" + year + ")" at its end, an earlier parenthesised suffix replaced.
QString CaptionWithYear(const QString &caption, int year);
// The caption with or without the tool suffix "[...]".
QString CaptionWithTool(const QString &caption, bool tool);
// The name of an element below `top`: the lower-cased names from `element` up the owners until `top` or a
// missing row, outer first, joined with ", ", the first letter upper case. `row` gives (owner, name) of a code.
QString ElementFullName(qint16 top, qint16 element,
                        const std::function<std::optional<std::pair<qint16, QString>>(qint16)> &row);

class TFormDamage : public TFormAnyObj, public IWearData, public IBridgeWearPage
{
    Q_OBJECT
public:
    explicit TFormDamage(IObjectBrowser *browser);
    ~TFormDamage() override;

    // The page's widgets and its tables are made and opened on first need (the tab or a bridge shown, a wear
    // routine reaching the form); until then only the empty sheet and tool panel the passport hosts exist.
    void EnsureBuilt();
    bool Built() const noexcept { return m_built; }

    // ---- The object-form protocol ----
    void GetBridgesText(int count, QString &text) override;
    void AttachToBrowser() override;
    void DetachFromBrowser() override;
    void DatabaseOpened() override;
    void DatabaseClosed() override;
    void ApplySettings() override;
    void PrevLevel() override;
    void NextLevel() override;
    TDBInpListBox *GetActiveEditor() override;

    // ---- IBridgeWearPage ----
    QWidget *WearSheet() override;
    QWidget *WearToolPanel() override;
    TDBInpListBox *WearEditor() override;
    void WearBridgeShown(qint32 bridge) override;
    void WearPageActivated(bool active) override;
    bool WearEditing() override;
    void PostWear() override;
    void CancelWear() override;

    // ---- IWearData ----
    qint32 CurrentBridge() const override { return m_bridge; }
    int RoadCategoryClass() const override { return m_roadCategoryClass; }
    int CalcYear() const override { return m_calcYear; }
    int GetCurrentYear() const override;
    TWearLimits WearLimits() const override;
    bool ShowNormLevels() const override;
    int DmgDiagramLength() const override;
    std::optional<TDmgDataRow> LocateDmgData(const TDmgKey &key) override;
    int DmgClassOf(qint16 element) override;
    TDmgNormLookup FindDmgNorm(qint16 elem, int roadCategoryClass) override;
    void WriteDmgValues(const TDmgKey &key, const QList<TDmgValueChange> &changes, bool composite) override;
    void SetStateDamage(double wear) override;
    void WriteBridgeExtraValue(qint16 element, int valueNo, double value) override;
    void GotoElement(qint16 element, qint16 bldSup) override;
    void LocateGridRow(TDmgGrid grid, qint32 key) override;
    qint32 GridRowKey(TDmgGrid grid) override;
    void ShowModelError(const QString &text, const QString &caption) override;

    // ---- Operations other parts of the wear module call ----
    void SetBridge(qint32 bridge);
    // DmgData and DmgExtra hold the bridge's rows only (-2: none).
    void RangeBridgeTables(qint32 bridge);
    // DmgExtra alone on the bridge, read again only when it stood on another.
    void RangeExtraTable(qint32 bridge);
    void ResetBridge();
    // The bridge whose wear the next tree computes: in a bridge loop its rows are read for the model (see
    // LoopTreeRows), else the page's tables are ranged on it.
    void PrepareBridge(qint32 bridge, const QVariant &roadCategory);
    void BeginBridgeLoop();
    bool InBridgeLoop() const noexcept { return m_inBridgeLoop; }
    // In a bridge loop, the tree rows of the prepared bridge (elements of "$DmgElem" only), in key order (part,
    // element).
    const QList<TDmgTreeRow> &LoopTreeRows() const noexcept;
    // The browser's view kind; the bridge is forgotten (-1) unless the view is a bridge (4).
    quint8 EndBridgeLoop();
    void LocateGridRow(qint32 key);
    qint16 GetGridSubElement() const;
    void BeginWearUpdate();
    void EndWearUpdate();
    int WearUpdateLevel() const noexcept { return m_updateLevel; }

    double ReadExtraValue(qint32 bridge, qint16 bldSup, qint16 element, int valueNo);
    double ReadBridgeExtraValue(qint16 bldSup, qint16 element, int valueNo);
    double ReadPartExtraValue(qint16 element, int valueNo);
    void WriteExtraValue(qint32 bridge, qint16 element, double value, int valueNo);
    void InsertExtraValue(qint16 bldSup, qint16 element, double value, int valueNo);
    void DeleteExtraValues(qint16 element);
    void DeleteDmgParams(qint16 element);
    void InsertDmgParam(qint16 element, const QString &paramNo, int value);
    // The dialog table's rows whose Num is a stored parameter take its value; true when one did.
    bool LoadParamsInto(TDataSet *table, const QString &valueField);
    void SetNormFactor(qint16 bldSup, qint16 element, QTreeWidgetItem *node, double factor);
    // The normative significance factors, each changed one stored (all of a call in one transaction); true when
    // one changed. The subtree of the node, children before their parent.
    bool UpdateNormFactors(QTreeWidgetItem *node);
    // The main parts, then every element below the root.
    bool UpdateAllNormFactors();
    // The subtree of the selection's child of that span (element 185, BldSup span, sub-element spanType); false
    // when there is none.
    bool UpdateSpanNormFactors(qint16 span, qint16 spanType);
    void ReadSpanLengths(double &sum, double &largest);
    double GetStoredWidth() const noexcept { return m_storedWidth; }
    void SetStoredWidth(double width);
    void ChangeCurrentYear(int year);
    void ApplyBridgeDataChange();
    // The allowed speed and the required clearance of the module's bridge from its general data and state row,
    // over this tree when it shows that bridge; Null when they cannot be computed (the failure told when asked).
    QVariant BridgeAllowedSpeed(TModuleBridge *module, bool showMessage);
    QVariant BridgeRequiredGabarit(TModuleBridge *module, bool showMessage);
    QString GetElementFullName(qint16 topElement, qint16 element);
    TDamageCalculator *GetSelectedNode() const;
    int GetSelectedElement() const;
    int GetBuildingYear() const;
    int GetInspectionYear() const;

    // ---- Creation and deletion of wear data ----
    // The bridge's data allow wear data to be made; false once the fault is told and the general data
    // show the field to mend.
    bool CheckBridgeDataForWear();
    TWearYears WearYears() const;
    bool IsManualClass(qint16 element) const;
    // One DmgData row of the current bridge; a row of that key gives AlreadyExists, another failure raises.
    TInsertOutcome InsertElementData(qint16 bldSup, qint16 element, std::optional<double> factor, int inputMethod,
                                     qint16 subElement);
    // The data of the element below the node (1: every wear row of the structure; 180 and 4000: the span
    // or support of the node with its nested elements, the span's bearing parts included).
    void DeleteElementData(qint16 element, QTreeWidgetItem *node);
    // The nested elements of the node with their data.
    void DeleteChildElements(QTreeWidgetItem *node);
    // The tree after a span or support was made (oldNo 0) or edited.
    void UpdateSpanNode(qint16 oldNo, qint16 newNo, int newMethod, int oldMethod, qint16 newType, qint16 oldType);
    void UpdateSupportNode(qint16 oldNo, qint16 newNo, int newMethod, int oldMethod, qint16 newType, qint16 oldType);
    // The significance factors of the spans (length over the sum), supports (price factor over the sum) and
    // bearing-part groups (equal shares); the grid stands on key afterwards (-1 none).
    void RecomputeSpanFactors(qint32 key);
    void RecomputeSupportFactors(qint32 key);
    void RecomputeBearingPartFactors(qint32 key);
    // After rows were written beside the tables: the tables, the tree and its wear read and computed again.
    void ReloadAfterChange();
    // A wear update given up: its transaction rolled back, the nesting undone, the structure unlocked.
    void AbandonWearUpdate();
    // The node of (element, part) in the tree; none when absent.
    QTreeWidgetItem *FindElementNode(qint16 element, qint16 bldSup) const;

    // ---- Advice ----
    // The recommendation of the element (its characteristic or itself) for the wear, in the zones of the
    // selected node; lastZone carries the zone of the record's previous line (-1 at its start). False and
    // an empty text while none is known.
    bool GetRecommendation(qint16 elementKey, double wear, QString &text, int &lastZone);
    // After a post: a derived wear-function index outside the limits of the settings, or none at all, is told.
    void CheckWearFunction();
    // "Справка по элементу": how the selected element's wear comes about and which fields take edits.
    QString ElementHelpText();
    void PopFormDmgHelpOnElementClick();
    // The selected element has a longevity curve to chart.
    bool CanShowLongevityCurve() const;

    // ---- The tree ----
    void ReloadTree();
    void RefreshTree();
    // The tree rows of the bridge, read again (BuildBelow builds from them).
    void ReadTreeRows(qint32 bridge);
    void BuildBelow(QTreeWidgetItem *node);
    void RebuildNodeChildren(QTreeWidgetItem *node);
    void ShowSelectedElement();
    void RecalcSelected(QTreeWidgetItem *node = nullptr);
    // True when the structure's calculation year was rewritten.
    bool UpdateCalcYear(bool excludeCurrent, bool storeIt);
    // "О&бновить": the tree, the data and the results read and computed again.
    void RefreshDamage(bool userCommand = true);
    void ShowCurrentYear(int year);
    void UpdateToolButtons();
    void LockStructure();
    void UnlockStructure();
    bool StructureLocked() const;
    void SaveClick();
    void CancelClick();

    // ---- The input form ----
    void ElementFieldTools(TInpListBox *listBox, TInpEdit *editor, int lookId);
    void PrepareInputFields();
    QString GetInputMethodFilter();
    void ShowClassificationDialog();
    std::unique_ptr<IDmgDialog> CreateClassificationDialog(qint16 element);
    // The full path of the element's classification file; empty when it has none. A missing folder asks
    // for another one (a refusal aborts silently).
    QString GetDmgFilePath();
    void ShowManualInput();
    void SetInputDamage(double value);

    // ---- Components ----
    TTable *TblDmgData = nullptr;
    TDataSource *SourceDmgData = nullptr;
    TTable *TblDmgParam = nullptr;
    TTable *TblDmgExtra = nullptr;
    TTable *TblDmgLock = nullptr;
    TTable *TblDmgElem = nullptr;
    TTable *TblDmgInp = nullptr;
    TTable *TblYesOrNo = nullptr;
    TTable *TblDmgNorm = nullptr;
    TQuery *QryDmgSubElement = nullptr;
    TQuery *QryDmgBuild = nullptr;
    TQuery *QryDmgSup = nullptr;
    TQuery *QryDmgSupportPart = nullptr;
    TQuery *QryCalc_CalcYear = nullptr;
    TQuery *QryDmgTop = nullptr;
    TDataSource *SourceDmgSubElement = nullptr;
    TDataSource *SourceDmgBuild = nullptr;
    TDataSource *SourceDmgSup = nullptr;
    TDataSource *SourceDmgSupportPart = nullptr;
    TDBGridEh *DBGridSubElement = nullptr;
    TDBGridEh *DBGridBuild = nullptr;
    TDBGridEh *DBGridSup = nullptr;
    TDBGridEh *DBGridSupportPart = nullptr;

    QWidget *TabDamage = nullptr;
    QStackedWidget *StackDamage = nullptr;
    QLabel *LabelNoData = nullptr;
    QWidget *PanelDamage = nullptr;
    QSplitter *SplitterDamage = nullptr;
    QStackedWidget *PanelGrids = nullptr;
    TDBInpListBox *DBInpElementDamage = nullptr;
    TDBInpTitles TitlesDmgData;
    QSplitter *SplitterTree = nullptr;
    TMyTreeView *TreeDmgElements = nullptr;
    QWidget *PanelBrdDmg = nullptr;

    QAction *ActSave = nullptr;
    QAction *ActCancel = nullptr;
    QAction *ActRefresh = nullptr;
    QAction *ActPrevElement = nullptr;
    QAction *ActNextElement = nullptr;
    QAction *ActExtraData = nullptr;
    QAction *ActCreate = nullptr;
    QAction *ActDelete = nullptr;
    QAction *ActChart = nullptr;
    QMenu *PopupGrid = nullptr;
    QAction *PopGridCreate = nullptr;
    QAction *PopGridDelete = nullptr;
    QMenu *PopupTree = nullptr;
    QAction *PopTreePrev = nullptr;
    QAction *PopTreeExpand = nullptr;
    QAction *PopTreeShowTree = nullptr;
    QAction *PopTreeShowList = nullptr;
    QAction *PopTreeRefresh = nullptr;
    QAction *PopTreePrint = nullptr;
    QMenu *PopupInput = nullptr;
    QAction *PopInputFieldTools = nullptr;
    QAction *PopInputProperties = nullptr;
    QAction *PopInputHelpOnElement = nullptr;

    // The grid the selection shows; none when it shows no grid.
    TDBGridEh *ShownGrid() const { return m_shownGrid; }
    // The sub-element grid's mode: 1 sum of the children, 4 their maximum.
    int SubElementGridMode() const noexcept { return m_subElementGridMode; }
    int TreeRowCount() const noexcept { return m_treeRowCount; }
    // The codes of the elements of manual class.
    const QList<qint16> &ManualClassElements() const noexcept { return m_manualElements; }

protected:
    // The sheet hidden with the passport (another level shown) takes the element tree with it.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateShells();
    void PlaceTreeInBrowser();
    void ApplyWearSettings();
    void OpenWearTables();
    void CreateDataSets();
    void CreateQueries();
    void CreateGrids();
    void CreatePage();
    void CreateTree();
    void CreateCommands();
    // The fixed top of the tree: the structure and its main parts.
    void CreateElementTree();
    void SetCalcFieldsActive(bool on);
    // RecalcWithParents of the node with storing, in one transaction, the DmgData position kept.
    void RecalcAndStore(TDamageCalculator *calculator);
    // Another copy's current year became the run's: the captions show it, the tree is computed for it again.
    void CurrentYearTaken(int year);
    // The tree computed for the current year again without storing, the DmgData position kept (not while edited).
    void RecalcTreeForYear();
    TDBGridEh *MakeGrid(const char *name, TDataSource *source);
    void SetSubElementGridMode(int mode);
    void UpdateSubElementFooter();
    void OpenElementGrid(TDamage_Any *node);
    TDBGridEh *GetNodeGrid(TDamage_Any *node) const;
    void ShowGrid(TDBGridEh *grid);
    void GridScrolled(TDBGridEh *grid);
    void ReopenShownGrid();
    TDamage_Any *AddElementNode(QTreeWidgetItem *parent, qint16 element, qint16 bldSup, qint16 subElement,
                                const QString &name, int dmgClass, bool composite);
    void SortPartChildren(QTreeWidgetItem *node);
    void SortAllPartChildren();
    void ForEachNode(const std::function<void(TDamage_Any *)> &visit);
    TDamage_Any *RootObject() const;
    TDamage_Any *SelectedObject() const;
    void TreeSelectionChanging(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void TreeSelectionChanged();
    bool PostBeforeLeaving(bool reportThroughApplication);
    void UpdateExpandItem();
    void UpdateSaveCancel();
    void ShowTreeIfWanted();
    void SetRoadCategoryClass(int roadCategoryClass);
    void ReadBridgeCommon(QVariant &category, double &width) const;
    void PostDmgDataWithoutPrompt();
    void RefreshDmgDataWithoutPrompt();
    // A row's post and what its after-post handling stores from it form one transaction: the write of
    // the row opens it, the end of the after-post handling commits it, a failure of either rolls it back.
    void BeginPostTransaction();
    void PostWriteFailed();
    // The after-post handling; true when the category message is to follow.
    bool StoreAfterPost(TDataSet *dataSet);
    void RollBackPostFrom(std::size_t level);
    // Commits the transactions of posts whose after-post handling never began (an error on the way).
    void CommitLeftPostTransactions();
    void ShowCategoryMessage();
    // DmgData read again after a walk that stored factors; returns `changed`.
    bool ReadNormFactorsAgain(bool changed);

    // Input-form events.
    void TblDmgDataBeforePost(TDataSet *dataSet);
    void TblDmgDataAfterPost(TDataSet *dataSet);
    void TblDmgDataAfterCancel(TDataSet *dataSet);
    void TblDmgDataBeforeEdit(TDataSet *dataSet);
    void TblDmgDataAfterEdit(TDataSet *dataSet);
    void TblDmgDataCalcFields(TDataSet *dataSet);
    void TblDmgDataDD_InputMethodChange(TField *field);
    void TblDmgDataDD_SubElementChange(TField *field);
    void TblDmgDataDD_ChangeOfDamageChange(TField *field);
    void TblDmgDataDD_InputYearChange(TField *field);
    void StartDataChange(TField *field);
    void SourceDmgDataDataChange(TField *field);
    void CheckUserPost();
    [[noreturn]] void RefuseInput(const QString &fieldName, const QString &text);
    void ChangeCharacteristic();
    void ChooseInputMethod();
    void ChooseChangeOfDamage();
    void InputMethodBecame4();
    void RestorePendingMethod(bool wasEditing);
    bool LeafBelowHasInputWear(QTreeWidgetItem *node) const;
    void SetLineTool(const QString &fieldName, int tool);
    int ElementInputMethods(qint16 key) const;
    bool IsCurrentRowSelected() const;
    // The extra values and parameters of the working database.
    TDmgExtraStore ExtraStore() const;
    // DD_BldSup of the current DmgData row.
    qint16 CurrentPart() const;
    TDamageCalculator *NodeOfCurrentRow() const;

    // The rows being written or moved are the program's own (its posts, a recalculation, a walk over the
    // rows), not the user's: the handlers of the user's edits stay quiet.
    bool ProgramWritesRows() const noexcept { return m_internalPost || m_busy || m_batch; }
    // The save question of a post may be shown: the row posted is the user's.
    bool MayAskUser() const noexcept { return !ProgramWritesRows(); }
    // As ProgramWritesRows, and also while the rows are read again: an edit's start, its cancel and a change
    // of the input method are then no user's doing either.
    bool UserEditHandlersQuiet() const noexcept { return ProgramWritesRows() || m_refreshing; }

    bool m_built = false;
    bool m_building = false;
    bool m_attached = false;
    qint32 m_bridge = 0;
    qint32 m_extraBridge = -2; // the bridge DmgExtra is ranged on
    qint32 m_loopBridge = 0;
    int m_loopRoadCategoryClass = -1;
    TBookmark m_loopBookmark;
    // What a bridge loop reads for every node again: the norms and classes of the system tables, kept for the
    // loop, and the bridges' wear rows, read in bridge order a block of bridges at a time (the page's own tables
    // stay on the bridge shown). Nothing is written meanwhile.
    TDmgNormLookup ReadDmgNorm(qint16 elem, int roadCategoryClass);
    void ReadLoopRows(qint32 bridge);
    bool m_inBridgeLoop = false;
    QHash<quint32, TDmgNormLookup> m_loopNorms;
    QHash<qint16, int> m_loopClasses;
    std::unique_ptr<TWearLoopRows> m_loopRows;
    // The tree rows of m_treeBridge, in the order of part and element; their count.
    QList<TDmgTreeRow> m_treeRows;
    qint32 m_treeBridge = 0;
    int m_treeRowCount = 0;
    int m_calcYear = -1;
    int m_roadCategoryClass = -1;
    double m_storedWidth = 0;
    int m_updateLevel = 0;
    bool m_batch = false;
    bool m_refreshing = false;
    bool m_internalPost = false;
    bool m_busy = false;
    bool m_databaseOpen = false;
    bool m_calcFieldsOn = false;
    bool m_suppressGridSelect = false;
    bool m_tabActive = false;
    bool m_inCalc = false;
    bool m_inDataChange = false;
    bool m_inStartChange = false;
    int m_subElementGridMode = 1;
    TDBGridEh *m_shownGrid = nullptr;
    QPointer<QObject> m_previousNode;
    bool m_revertingSelection = false;
    QList<qint16> m_manualElements;
    // The stored parameters of the element while its classification dialog is open.
    std::optional<QList<TDmgParamValue>> m_dialogParams;
    TField *m_calcRecommendation = nullptr;
    TField *m_curRecommendation = nullptr;
    QString m_calcRecommendationCaption;
    QString m_curRecommendationCaption;
    // The input form's pending change.
    int m_rememberedMethod = 0;
    double m_rememberedWear = 0;
    QString m_rememberedFile;
    double m_editCalcYearWear = 0;
    double m_editCurrentYearWear = 0;
    bool m_changeFromBrowse = false;
    bool m_wasExpanded = false;
    // The transactions of the posts under way, outermost first (a post's handling posts rows itself).
    struct TPostTransaction
    {
        std::unique_ptr<TTransaction> Transaction;
        bool Storing = false; // its after-post handling has begun
    };
    std::vector<TPostTransaction> m_postTransactions;
    // The tree's wear was computed for a year the database no longer has: the next store writes the whole tree.
    bool m_treeYearStale = false;
    // The speed and clearance ApplyBridgeDataChange computed, while it posts them.
    std::optional<std::pair<QVariant, QVariant>> m_stateResults;
};

// The program's wear page; none before it is made.
TFormDamage *FormDamage();
