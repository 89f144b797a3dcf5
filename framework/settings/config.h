#pragma once

// The program's settings: one TVelmarodConfig object for the whole run,
// created and loaded before any form, reached through GetConfig(). Its
// Q_PROPERTYs are saved to and loaded from the registry store under
// "\Software\Velmarod\2.0\State" by the property walker (s_reg.h), in their
// declaration order; the sub-objects (fonts, Reopen, ExcelProperty,
// DamageConfig, GridsColumns) become sub-keys. Settings change only in memory
// during the run and are written once, by DestroyConfig() at the end.
//
// Values that other code reads program-wide (ShowPicture, CaseSensitive,
// CloseWord, UseColorBridgeStateView, BoldTreeNode, TreeNodeSize) are read
// from GetConfig() directly; there are no copies of them elsewhere.

#include "framework/settings/damage_config.h"
#include "framework/settings/excel_property.h"
#include "framework/settings/font_props.h"
#include "framework/settings/grids_columns.h"
#include "framework/settings/reopen_string_list.h"
#include "platform/text/format.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class TDatabase;

// Texts shared by several parts of the program.
QString SApplicationTitle();
// Appended to a start-up error message; starts with a carriage return.
QString SCannotStartProgram();
QString SDeleteBridgesCaption();
// Format with the count (%d) and the noun for bridges in the matching case (%s).
QString SDeleteBridgesQuestion();
// Document-name defaults of the lists, also the labels of those names in the options.
QString SListsCaption();
QString SOwnerListCaption();
QString SOwnerBridgesCaption();
QString SPassLoadListCaption();
QString SCalcBridgeListCaption();
QString SRepairPlanListCaption();
QString SRepPlanBridgeListCaption();
QString SReportListCaption();
QString SReportResultCaption();
QString SReportParamsCaption();

// "OR" or "AND": how the conditions of a query-by-form page are joined.
QString JoinOperatorText(bool useOr);

// The wear module's limits. They belong to the working database (table
// "DmgExtra", rows DE_ValueNo 1..9 in field order), not to the registry.
struct TCurrentYearLimits
{
    short CurrentYear = 0;
    int StartYearMin = 0;
    int StartYearMax = 0;
    int InputYearMin = 0;
    int InputYearMax = 0;
    double WearFuncIndexMin = 0;
    double WearFuncIndexMax = 0;
    // Factors of the norms: 0.75 means 25 % below.
    double DeviationMin = 0;
    double DeviationMax = 0;

    bool operator==(const TCurrentYearLimits &) const = default;
};

// 2002; 1970..2002; 1995..2002; 0.0001..0.05; 0.75..1.25.
TCurrentYearLimits DefaultCurrentYearLimits();
// The nine stored values in row order (0 for a missing row): years are rounded
// to the nearest integer, and every value that is 0 takes its default (the
// current year is tested on its 16-bit value).
TCurrentYearLimits CurrentYearLimitsFromValues(const std::array<double, 9> &values);
// The limits of the run; the defaults until LoadCurrentYearLimits().
TCurrentYearLimits &CurrentYearLimits();
// Reads the nine values from "DmgExtra" of the working database (bridge, part and element -1,
// DE_ValueNo 1..9); without that database or its rows, the defaults.
void LoadCurrentYearLimits();
// Stores `limits` and makes them the limits of the run. Without `writeYear` the current year is only inserted
// where the database has none: a stored year stays (another copy may have changed it) and becomes the run's.
void SaveCurrentYearLimits(const TCurrentYearLimits &limits, bool writeYear = true);

// The lock between program copies that a change of the current year holds from its first read to its commit (a
// lock name of its own; no table has it).
QString CurrentYearLockName();
// The current year the database stores (one row), 0 when there is none.
int StoredCurrentYear(TDatabase *database);
// The current year stored in the working database (one row) into the limits of the run, where another copy changed
// it: the user is told so once, after the event under way (a write may be open), and the handler below is called.
// True when the year changed.
bool TakeStoredCurrentYear();
// Called with the year TakeStoredCurrentYear took, while `context` lives (one handler; a new one replaces it).
void SetCurrentYearTakenHandler(QObject *context, std::function<void(int year)> handler);

// Window placement, panels, fonts, document kind and the field-list colours:
// what any program of the family keeps. The registry key is the subclass's.
class TAnyConfig : public QObject
{
    Q_OBJECT
public:
    enum TCurrentPrintKind
    {
        cpkHtml,
        cpkWord,
        cpkExcel,
    };
    Q_ENUM(TCurrentPrintKind)

    Q_PROPERTY(int TopPosition READ TopPosition WRITE SetTopPosition)
    Q_PROPERTY(int LeftPosition READ LeftPosition WRITE SetLeftPosition)
    Q_PROPERTY(bool ShowPanelTools READ ShowPanelTools WRITE SetShowPanelTools)
    Q_PROPERTY(bool ShowStatusBar READ ShowStatusBar WRITE SetShowStatusBar)
    Q_PROPERTY(bool ShowResource READ ShowResource WRITE SetShowResource)
    Q_PROPERTY(bool ShowLeftPanel READ ShowLeftPanel WRITE SetShowLeftPanel)
    Q_PROPERTY(bool ShowRightPanel READ ShowRightPanel WRITE SetShowRightPanel)
    Q_PROPERTY(bool ShowPicture READ ShowPicture WRITE SetShowPicture)
    Q_PROPERTY(bool ShowPictureMenu READ ShowPictureMenu WRITE SetShowPictureMenu)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(bool Maximized READ Maximized WRITE SetMaximized)
    Q_PROPERTY(TFont *EditorFont READ EditorFont WRITE SetEditorFont)
    Q_PROPERTY(TFont *TreeFont READ TreeFont WRITE SetTreeFont)
    Q_PROPERTY(TCurrentPrintKind CurrentPrintKind READ CurrentPrintKind WRITE SetCurrentPrintKind)

    static constexpr int ColorCount = 11;
    // What Color() gives for an index outside 1..ColorCount.
    static constexpr TColor NoColor = 0x1FFFFFFF;
    using TColors = std::array<TColor, ColorCount>;

    explicit TAnyConfig(QObject *parent = nullptr);

    virtual QString GetRegistryKey() const = 0;
    // Reads the stored values over the current ones, then raises a negative
    // TopPosition or LeftPosition to 0. A stored value of the wrong type raises
    // ERegistryException, unless `skipped` is given: then it is left out and named there.
    virtual void Load(QStringList *skipped = nullptr);
    // Writes every property; raises ERegistryException when a key cannot be created.
    void Save();

    int TopPosition() const { return m_topPosition; }
    void SetTopPosition(int value) { m_topPosition = value; }
    int LeftPosition() const { return m_leftPosition; }
    void SetLeftPosition(int value) { m_leftPosition = value; }
    bool ShowPanelTools() const { return m_showPanelTools; }
    void SetShowPanelTools(bool value) { m_showPanelTools = value; }
    bool ShowStatusBar() const { return m_showStatusBar; }
    void SetShowStatusBar(bool value) { m_showStatusBar = value; }
    bool ShowResource() const { return m_showResource; }
    void SetShowResource(bool value) { m_showResource = value; }
    bool ShowLeftPanel() const { return m_showLeftPanel; }
    void SetShowLeftPanel(bool value) { m_showLeftPanel = value; }
    bool ShowRightPanel() const { return m_showRightPanel; }
    void SetShowRightPanel(bool value) { m_showRightPanel = value; }
    bool ShowPicture() const { return m_showPicture; }
    void SetShowPicture(bool value) { m_showPicture = value; }
    bool ShowPictureMenu() const { return m_showPictureMenu; }
    void SetShowPictureMenu(bool value) { m_showPictureMenu = value; }
    int Width() const { return m_width; }
    void SetWidth(int value) { m_width = value; }
    int Height() const { return m_height; }
    void SetHeight(int value) { m_height = value; }
    bool Maximized() const { return m_maximized; }
    void SetMaximized(bool value) { m_maximized = value; }
    TFont *EditorFont() const { return m_editorFont; }
    // Copies the font.
    void SetEditorFont(TFont *value);
    TFont *TreeFont() const { return m_treeFont; }
    // Copies the font.
    void SetTreeFont(TFont *value);
    TCurrentPrintKind CurrentPrintKind() const { return m_currentPrintKind; }
    void SetCurrentPrintKind(TCurrentPrintKind value) { m_currentPrintKind = value; }

    // The field-list colours by index 1..ColorCount, in the order ColorTitleFont .. ColorBack.
    TColor Color(int index) const;
    // An index outside 1..ColorCount writes nothing.
    void SetColor(int index, TColor value);
    const TColors &Colors() const { return m_colors; }
    void SetColors(const TColors &colors) { m_colors = colors; }

private:
    int m_topPosition = 20;
    int m_leftPosition = 20;
    bool m_showPanelTools = true;
    bool m_showStatusBar = true;
    // There are no free system-resource figures to show.
    bool m_showResource = false;
    bool m_showLeftPanel = true;
    bool m_showRightPanel = true;
    bool m_showPicture = true;
    bool m_showPictureMenu = true;
    int m_width = 600;
    int m_height = 450;
    bool m_maximized = true;
    TFont *m_editorFont;
    TFont *m_treeFont;
    TCurrentPrintKind m_currentPrintKind = cpkHtml;
    TColors m_colors;
};

// The settings of the program. Ownership: the object owns its sub-objects
// (Reopen, ExcelProperty, DamageConfig, GridsColumns, the fonts); property
// setters of those copy from the given object and never replace it.
//
// The destructor does not save: a destructor must not throw, and a save can.
// The end of the run calls DestroyConfig(), which saves first.
class TVelmarodConfig : public TAnyConfig
{
    Q_OBJECT
public:
    enum TObjectType
    {
        otNone,
        otPicture,
        otOLE,
    };
    Q_ENUM(TObjectType)

    Q_PROPERTY(int ActivePageIndexOption READ ActivePageIndexOption WRITE SetActivePageIndexOption)
    Q_PROPERTY(TReopenStringList *Reopen READ Reopen WRITE SetReopen)
    Q_PROPERTY(TExcelProperty *ExcelProperty READ ExcelProperty WRITE SetExcelProperty)
    Q_PROPERTY(TDamageConfig *DamageConfig READ DamageConfig WRITE SetDamageConfig)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool WantEnter READ WantEnter WRITE SetWantEnter)
    Q_PROPERTY(bool AutoPost READ AutoPost WRITE SetAutoPost)
    Q_PROPERTY(bool ConfirmCancel READ ConfirmCancel WRITE SetConfirmCancel)
    Q_PROPERTY(bool ValidInput READ ValidInput WRITE SetValidInput)
    Q_PROPERTY(bool ValidPost READ ValidPost WRITE SetValidPost)
    Q_PROPERTY(QString FolderDatabase READ FolderDatabase WRITE SetFolderDatabase)
    Q_PROPERTY(QString FolderSystemDB READ FolderSystemDB WRITE SetFolderSystemDB)
    Q_PROPERTY(QString FolderFormDB READ FolderFormDB WRITE SetFolderFormDB)
    Q_PROPERTY(int DatabaseCacheMB READ DatabaseCacheMB WRITE SetDatabaseCacheMB)
    Q_PROPERTY(int DelayTime READ DelayTime WRITE SetDelayTime)
    Q_PROPERTY(int TreeNodeSize READ TreeNodeSize WRITE SetTreeNodeSize)
    Q_PROPERTY(bool CaseSensitive READ CaseSensitive WRITE SetCaseSensitive)
    Q_PROPERTY(bool ExtendedSearch READ ExtendedSearch WRITE SetExtendedSearch)
    Q_PROPERTY(bool ListActionReplace READ ListActionReplace WRITE SetListActionReplace)
    Q_PROPERTY(bool CloseWord READ CloseWord WRITE SetCloseWord)
    Q_PROPERTY(bool CloseDocument READ CloseDocument WRITE SetCloseDocument)
    Q_PROPERTY(bool NumPages READ NumPages WRITE SetNumPages)
    Q_PROPERTY(int DefectSheetStyle READ DefectSheetStyle WRITE SetDefectSheetStyle)
    Q_PROPERTY(QString FolderDot READ FolderDot WRITE SetFolderDot)
    Q_PROPERTY(QString FolderDoc READ FolderDoc WRITE SetFolderDoc)
    Q_PROPERTY(QString BrdForm0 READ BrdForm0 WRITE SetBrdForm0)
    Q_PROPERTY(QString BrdForm1 READ BrdForm1 WRITE SetBrdForm1)
    Q_PROPERTY(QString BrdForm2 READ BrdForm2 WRITE SetBrdForm2)
    Q_PROPERTY(QString BrdForm3 READ BrdForm3 WRITE SetBrdForm3)
    Q_PROPERTY(QString BrdForm4 READ BrdForm4 WRITE SetBrdForm4)
    Q_PROPERTY(QString BrdForm5 READ BrdForm5 WRITE SetBrdForm5)
    Q_PROPERTY(QString BrdForm6 READ BrdForm6 WRITE SetBrdForm6)
    Q_PROPERTY(QString BrdForm7 READ BrdForm7 WRITE SetBrdForm7)
    Q_PROPERTY(bool PrintStandard READ PrintStandard WRITE SetPrintStandard)
    Q_PROPERTY(int PrintForms READ PrintForms WRITE SetPrintForms)
    Q_PROPERTY(bool CopyAllFields READ CopyAllFields WRITE SetCopyAllFields)
    Q_PROPERTY(bool CopyUseBlankField READ CopyUseBlankField WRITE SetCopyUseBlankField)
    Q_PROPERTY(bool CopyDefCode READ CopyDefCode WRITE SetCopyDefCode)
    Q_PROPERTY(bool CopyDefParams READ CopyDefParams WRITE SetCopyDefParams)
    Q_PROPERTY(bool AddEditDefParams READ AddEditDefParams WRITE SetAddEditDefParams)
    Q_PROPERTY(bool PasteAllFields READ PasteAllFields WRITE SetPasteAllFields)
    Q_PROPERTY(bool PasteOnlyBlankField READ PasteOnlyBlankField WRITE SetPasteOnlyBlankField)
    Q_PROPERTY(bool PasteOnlyNotBlankData READ PasteOnlyNotBlankData WRITE SetPasteOnlyNotBlankData)
    Q_PROPERTY(bool PasteDefCode READ PasteDefCode WRITE SetPasteDefCode)
    Q_PROPERTY(bool PasteDefParams READ PasteDefParams WRITE SetPasteDefParams)
    Q_PROPERTY(TObjectType ObjTypeCreate READ ObjTypeCreate WRITE SetObjTypeCreate)
    Q_PROPERTY(bool CopyForm4 READ CopyForm4 WRITE SetCopyForm4)
    Q_PROPERTY(bool CopyForm5 READ CopyForm5 WRITE SetCopyForm5)
    Q_PROPERTY(bool CopyForm7 READ CopyForm7 WRITE SetCopyForm7)
    Q_PROPERTY(double WorkAllTime READ WorkAllTime WRITE SetWorkAllTime)
    Q_PROPERTY(QString TrivolyEXE READ TrivolyEXE WRITE SetTrivolyEXE)
    Q_PROPERTY(uint ColorTitleFont READ ColorTitleFont WRITE SetColorTitleFont)
    Q_PROPERTY(uint ColorTitleBack READ ColorTitleBack WRITE SetColorTitleBack)
    Q_PROPERTY(uint ColorDataFont READ ColorDataFont WRITE SetColorDataFont)
    Q_PROPERTY(uint ColorDataBack READ ColorDataBack WRITE SetColorDataBack)
    Q_PROPERTY(uint ColorDisabledFont READ ColorDisabledFont WRITE SetColorDisabledFont)
    Q_PROPERTY(uint ColorDisabledBack READ ColorDisabledBack WRITE SetColorDisabledBack)
    Q_PROPERTY(uint ColorBrightFont READ ColorBrightFont WRITE SetColorBrightFont)
    Q_PROPERTY(uint ColorBrightBack READ ColorBrightBack WRITE SetColorBrightBack)
    Q_PROPERTY(uint ColorEditFont READ ColorEditFont WRITE SetColorEditFont)
    Q_PROPERTY(uint ColorEditBack READ ColorEditBack WRITE SetColorEditBack)
    Q_PROPERTY(uint ColorBack READ ColorBack WRITE SetColorBack)
    Q_PROPERTY(QByteArray CurObjectInfoVariant READ CurObjectInfoVariant WRITE SetCurObjectInfoVariant)
    Q_PROPERTY(bool FilterRegion READ FilterRegion WRITE SetFilterRegion)
    Q_PROPERTY(QString RegionList READ RegionList WRITE SetRegionList)
    Q_PROPERTY(QString RegionBridges READ RegionBridges WRITE SetRegionBridges)
    Q_PROPERTY(bool FilterOwner READ FilterOwner WRITE SetFilterOwner)
    Q_PROPERTY(QString OwnerList READ OwnerList WRITE SetOwnerList)
    Q_PROPERTY(QString OwnerBridges READ OwnerBridges WRITE SetOwnerBridges)
    Q_PROPERTY(int PassLoadDateFilter READ PassLoadDateFilter WRITE SetPassLoadDateFilter)
    Q_PROPERTY(double PassLoadDateFrom READ PassLoadDateFrom WRITE SetPassLoadDateFrom)
    Q_PROPERTY(double PassLoadDateTo READ PassLoadDateTo WRITE SetPassLoadDateTo)
    Q_PROPERTY(int ActivePageIndexBuildAdd READ ActivePageIndexBuildAdd WRITE SetActivePageIndexBuildAdd)
    Q_PROPERTY(QString PassLoadList READ PassLoadList WRITE SetPassLoadList)
    Q_PROPERTY(QString CalcBridgeList READ CalcBridgeList WRITE SetCalcBridgeList)
    Q_PROPERTY(int RepairPlanDateFilter READ RepairPlanDateFilter WRITE SetRepairPlanDateFilter)
    Q_PROPERTY(double RepairPlanDateFrom READ RepairPlanDateFrom WRITE SetRepairPlanDateFrom)
    Q_PROPERTY(double RepairPlanDateTo READ RepairPlanDateTo WRITE SetRepairPlanDateTo)
    Q_PROPERTY(QString RepairPlanList READ RepairPlanList WRITE SetRepairPlanList)
    Q_PROPERTY(QString RepPlanBridgeList READ RepPlanBridgeList WRITE SetRepPlanBridgeList)
    Q_PROPERTY(QString ReportList READ ReportList WRITE SetReportList)
    Q_PROPERTY(QString ReportResult READ ReportResult WRITE SetReportResult)
    Q_PROPERTY(QString ReportParams READ ReportParams WRITE SetReportParams)
    Q_PROPERTY(QString FolderReports READ FolderReports WRITE SetFolderReports)
    Q_PROPERTY(int ReportResultGridRowLines READ ReportResultGridRowLines WRITE SetReportResultGridRowLines)
    Q_PROPERTY(bool UseColorBridgeStateView READ UseColorBridgeStateView WRITE SetUseColorBridgeStateView)
    Q_PROPERTY(bool BoldTreeNode READ BoldTreeNode WRITE SetBoldTreeNode)
    Q_PROPERTY(QString Ways READ Ways WRITE SetWays)
    Q_PROPERTY(QString Lists READ Lists WRITE SetLists)
    Q_PROPERTY(QString ListBridges READ ListBridges WRITE SetListBridges)
    Q_PROPERTY(QString WayBridges READ WayBridges WRITE SetWayBridges)
    Q_PROPERTY(QString ListQueries READ ListQueries WRITE SetListQueries)
    Q_PROPERTY(QString FolderHtml READ FolderHtml WRITE SetFolderHtml)
    Q_PROPERTY(bool HtmlDelete READ HtmlDelete WRITE SetHtmlDelete)
    Q_PROPERTY(bool HtmlUseRecycleBin READ HtmlUseRecycleBin WRITE SetHtmlUseRecycleBin)
    Q_PROPERTY(bool HtmlOverwritePrompt READ HtmlOverwritePrompt WRITE SetHtmlOverwritePrompt)
    Q_PROPERTY(bool HtmlGroupByWay READ HtmlGroupByWay WRITE SetHtmlGroupByWay)
    Q_PROPERTY(bool HtmlGroupByRegion READ HtmlGroupByRegion WRITE SetHtmlGroupByRegion)
    Q_PROPERTY(bool HtmlSetFileName READ HtmlSetFileName WRITE SetHtmlSetFileName)
    Q_PROPERTY(bool Form0OR READ Form0OR WRITE SetForm0OR)
    Q_PROPERTY(bool Form1OR READ Form1OR WRITE SetForm1OR)
    Q_PROPERTY(bool Form2OR READ Form2OR WRITE SetForm2OR)
    Q_PROPERTY(bool Form3OR READ Form3OR WRITE SetForm3OR)
    Q_PROPERTY(bool Form4OR READ Form4OR WRITE SetForm4OR)
    Q_PROPERTY(bool Form5OR READ Form5OR WRITE SetForm5OR)
    Q_PROPERTY(bool Form6OR READ Form6OR WRITE SetForm6OR)
    Q_PROPERTY(bool Form7OR READ Form7OR WRITE SetForm7OR)
    Q_PROPERTY(TGridsColumns *GridsColumns READ GridsColumns)

    static constexpr int MinTreeNodeSize = 30;
    static constexpr int MaxTreeNodeSize = 249;
    static constexpr int MaxDelayTime = 5;
    // The working database's page cache: SQLite's own least and what a desktop can spare at most.
    static constexpr int MinDatabaseCacheMB = 2;
    static constexpr int MaxDatabaseCacheMB = 4096;
    static constexpr int MaxReportResultGridRowLines = 5;
    static constexpr int ObjectInfoSize = 36;
    static constexpr uint AllDefectSections = 31;

    explicit TVelmarodConfig(QObject *parent = nullptr);
    ~TVelmarodConfig() override;

    // "\Software\Velmarod\2.0\State".
    QString GetRegistryKey() const override;
    // TAnyConfig::Load, then the range corrections of the stored values.
    void Load(QStringList *skipped = nullptr) override;
    // The grid layouts from the sub-key "GridsColumns"; once, when the object browser is created.
    void LoadGridsColumns();

    // The document name of a list kind (1..5 roads and bridge lists, 10/11
    // regions, 20/21 organisations, 30/31 load passage, 40..42 reports, 50/51
    // repair plans); "Report" for any other kind.
    QString GetListCaption(int kind) const;
    // The defect catalogue sections shown, one bit per section (bit 0 = section 1).
    uint DefectSectionMask() const { return m_defectSectionMask; }
    void SetDefectSectionMask(uint mask) { m_defectSectionMask = mask & AllDefectSections; }
    // "AND ((Def_Code LIKE '1%') OR ...)" for the sections of DefectSectionMask; "" for none.
    QString GetDefectCodeFilter() const;

    int ActivePageIndexOption() const { return m_activePageIndexOption; }
    void SetActivePageIndexOption(int value) { m_activePageIndexOption = value; }
    TReopenStringList *Reopen() const { return m_reopen; }
    void SetReopen(TReopenStringList *value);
    TExcelProperty *ExcelProperty() const { return m_excelProperty; }
    void SetExcelProperty(TExcelProperty *value);
    TDamageConfig *DamageConfig() const { return m_damageConfig; }
    void SetDamageConfig(TDamageConfig *value);
    TGridsColumns *GridsColumns() const { return m_gridsColumns; }

    QString FolderDatabase() const { return m_folderDatabase; }
    // A non-empty folder also becomes the newest entry of Reopen.
    void SetFolderDatabase(const QString &value);
    int TreeNodeSize() const { return m_treeNodeSize; }
    // 80 is stored as 79.
    void SetTreeNodeSize(int value) { m_treeNodeSize = value == 80 ? 79 : value; }

    // File names of the passport form documents: 0 title page, 1..7 forms 1 to 7.
    QString BrdForm(int index) const { return m_brdForms.at(index); }
    void SetBrdForm(int index, const QString &value) { m_brdForms.at(index) = value; }
    QString BrdForm0() const { return BrdForm(0); }
    void SetBrdForm0(const QString &value) { SetBrdForm(0, value); }
    QString BrdForm1() const { return BrdForm(1); }
    void SetBrdForm1(const QString &value) { SetBrdForm(1, value); }
    QString BrdForm2() const { return BrdForm(2); }
    void SetBrdForm2(const QString &value) { SetBrdForm(2, value); }
    QString BrdForm3() const { return BrdForm(3); }
    void SetBrdForm3(const QString &value) { SetBrdForm(3, value); }
    QString BrdForm4() const { return BrdForm(4); }
    void SetBrdForm4(const QString &value) { SetBrdForm(4, value); }
    QString BrdForm5() const { return BrdForm(5); }
    void SetBrdForm5(const QString &value) { SetBrdForm(5, value); }
    QString BrdForm6() const { return BrdForm(6); }
    void SetBrdForm6(const QString &value) { SetBrdForm(6, value); }
    QString BrdForm7() const { return BrdForm(7); }
    void SetBrdForm7(const QString &value) { SetBrdForm(7, value); }

    // Query-by-form page 0..7 joins its conditions by OR instead of AND.
    bool FormOR(int index) const { return m_formsOR.at(index); }
    void SetFormOR(int index, bool value) { m_formsOR.at(index) = value; }
    bool Form0OR() const { return FormOR(0); }
    void SetForm0OR(bool value) { SetFormOR(0, value); }
    bool Form1OR() const { return FormOR(1); }
    void SetForm1OR(bool value) { SetFormOR(1, value); }
    bool Form2OR() const { return FormOR(2); }
    void SetForm2OR(bool value) { SetFormOR(2, value); }
    bool Form3OR() const { return FormOR(3); }
    void SetForm3OR(bool value) { SetFormOR(3, value); }
    bool Form4OR() const { return FormOR(4); }
    void SetForm4OR(bool value) { SetFormOR(4, value); }
    bool Form5OR() const { return FormOR(5); }
    void SetForm5OR(bool value) { SetFormOR(5, value); }
    bool Form6OR() const { return FormOR(6); }
    void SetForm6OR(bool value) { SetFormOR(6, value); }
    bool Form7OR() const { return FormOR(7); }
    void SetForm7OR(bool value) { SetFormOR(7, value); }

    TObjectType ObjTypeCreate() const { return m_objTypeCreate; }
    void SetObjTypeCreate(TObjectType value) { m_objTypeCreate = value; }

    TColor ColorTitleFont() const { return Color(1); }
    void SetColorTitleFont(TColor value) { SetColor(1, value); }
    TColor ColorTitleBack() const { return Color(2); }
    void SetColorTitleBack(TColor value) { SetColor(2, value); }
    TColor ColorDataFont() const { return Color(3); }
    void SetColorDataFont(TColor value) { SetColor(3, value); }
    TColor ColorDataBack() const { return Color(4); }
    void SetColorDataBack(TColor value) { SetColor(4, value); }
    TColor ColorDisabledFont() const { return Color(5); }
    void SetColorDisabledFont(TColor value) { SetColor(5, value); }
    TColor ColorDisabledBack() const { return Color(6); }
    void SetColorDisabledBack(TColor value) { SetColor(6, value); }
    TColor ColorBrightFont() const { return Color(7); }
    void SetColorBrightFont(TColor value) { SetColor(7, value); }
    TColor ColorBrightBack() const { return Color(8); }
    void SetColorBrightBack(TColor value) { SetColor(8, value); }
    TColor ColorEditFont() const { return Color(9); }
    void SetColorEditFont(TColor value) { SetColor(9, value); }
    TColor ColorEditBack() const { return Color(10); }
    void SetColorEditBack(TColor value) { SetColor(10, value); }
    TColor ColorBack() const { return Color(11); }
    void SetColorBack(TColor value) { SetColor(11, value); }

    // The navigation position, ObjectInfoSize bytes; other lengths are ignored.
    QByteArray CurObjectInfoVariant() const { return m_curObjectInfo; }
    void SetCurObjectInfoVariant(const QByteArray &value);

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value) { m_readOnly = value; }
    bool WantEnter() const { return m_wantEnter; }
    void SetWantEnter(bool value) { m_wantEnter = value; }
    bool AutoPost() const { return m_autoPost; }
    void SetAutoPost(bool value) { m_autoPost = value; }
    bool ConfirmCancel() const { return m_confirmCancel; }
    void SetConfirmCancel(bool value) { m_confirmCancel = value; }
    bool ValidInput() const { return m_validInput; }
    void SetValidInput(bool value) { m_validInput = value; }
    bool ValidPost() const { return m_validPost; }
    void SetValidPost(bool value) { m_validPost = value; }
    QString FolderSystemDB() const { return m_folderSystemDB; }
    void SetFolderSystemDB(const QString &value) { m_folderSystemDB = value; }
    QString FolderFormDB() const { return m_folderFormDB; }
    void SetFolderFormDB(const QString &value) { m_folderFormDB = value; }
    int DatabaseCacheMB() const { return m_databaseCacheMB; }
    void SetDatabaseCacheMB(int value) { m_databaseCacheMB = value; }
    int DelayTime() const { return m_delayTime; }
    void SetDelayTime(int value) { m_delayTime = value; }
    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool value) { m_caseSensitive = value; }
    bool ExtendedSearch() const { return m_extendedSearch; }
    void SetExtendedSearch(bool value) { m_extendedSearch = value; }
    bool ListActionReplace() const { return m_listActionReplace; }
    void SetListActionReplace(bool value) { m_listActionReplace = value; }
    bool CloseWord() const { return m_closeWord; }
    void SetCloseWord(bool value) { m_closeWord = value; }
    bool CloseDocument() const { return m_closeDocument; }
    void SetCloseDocument(bool value) { m_closeDocument = value; }
    bool NumPages() const { return m_numPages; }
    void SetNumPages(bool value) { m_numPages = value; }
    int DefectSheetStyle() const { return m_defectSheetStyle; }
    void SetDefectSheetStyle(int value) { m_defectSheetStyle = value; }
    QString FolderDot() const { return m_folderDot; }
    void SetFolderDot(const QString &value) { m_folderDot = value; }
    QString FolderDoc() const { return m_folderDoc; }
    void SetFolderDoc(const QString &value) { m_folderDoc = value; }
    bool PrintStandard() const { return m_printStandard; }
    void SetPrintStandard(bool value) { m_printStandard = value; }
    int PrintForms() const { return m_printForms; }
    void SetPrintForms(int value) { m_printForms = value; }
    bool CopyAllFields() const { return m_copyAllFields; }
    void SetCopyAllFields(bool value) { m_copyAllFields = value; }
    bool CopyUseBlankField() const { return m_copyUseBlankField; }
    void SetCopyUseBlankField(bool value) { m_copyUseBlankField = value; }
    bool CopyDefCode() const { return m_copyDefCode; }
    void SetCopyDefCode(bool value) { m_copyDefCode = value; }
    bool CopyDefParams() const { return m_copyDefParams; }
    void SetCopyDefParams(bool value) { m_copyDefParams = value; }
    bool AddEditDefParams() const { return m_addEditDefParams; }
    void SetAddEditDefParams(bool value) { m_addEditDefParams = value; }
    bool PasteAllFields() const { return m_pasteAllFields; }
    void SetPasteAllFields(bool value) { m_pasteAllFields = value; }
    bool PasteOnlyBlankField() const { return m_pasteOnlyBlankField; }
    void SetPasteOnlyBlankField(bool value) { m_pasteOnlyBlankField = value; }
    bool PasteOnlyNotBlankData() const { return m_pasteOnlyNotBlankData; }
    void SetPasteOnlyNotBlankData(bool value) { m_pasteOnlyNotBlankData = value; }
    bool PasteDefCode() const { return m_pasteDefCode; }
    void SetPasteDefCode(bool value) { m_pasteDefCode = value; }
    bool PasteDefParams() const { return m_pasteDefParams; }
    void SetPasteDefParams(bool value) { m_pasteDefParams = value; }
    bool CopyForm4() const { return m_copyForm4; }
    void SetCopyForm4(bool value) { m_copyForm4 = value; }
    bool CopyForm5() const { return m_copyForm5; }
    void SetCopyForm5(bool value) { m_copyForm5 = value; }
    bool CopyForm7() const { return m_copyForm7; }
    void SetCopyForm7(bool value) { m_copyForm7 = value; }
    TDateTime WorkAllTime() const { return m_workAllTime; }
    void SetWorkAllTime(TDateTime value) { m_workAllTime = value; }
    QString TrivolyEXE() const { return m_trivolyEXE; }
    void SetTrivolyEXE(const QString &value) { m_trivolyEXE = value; }
    bool FilterRegion() const { return m_filterRegion; }
    void SetFilterRegion(bool value) { m_filterRegion = value; }
    QString RegionList() const { return m_regionList; }
    void SetRegionList(const QString &value) { m_regionList = value; }
    QString RegionBridges() const { return m_regionBridges; }
    void SetRegionBridges(const QString &value) { m_regionBridges = value; }
    bool FilterOwner() const { return m_filterOwner; }
    void SetFilterOwner(bool value) { m_filterOwner = value; }
    QString OwnerList() const { return m_ownerList; }
    void SetOwnerList(const QString &value) { m_ownerList = value; }
    QString OwnerBridges() const { return m_ownerBridges; }
    void SetOwnerBridges(const QString &value) { m_ownerBridges = value; }
    int PassLoadDateFilter() const { return m_passLoadDateFilter; }
    void SetPassLoadDateFilter(int value) { m_passLoadDateFilter = value; }
    TDateTime PassLoadDateFrom() const { return m_passLoadDateFrom; }
    void SetPassLoadDateFrom(TDateTime value) { m_passLoadDateFrom = value; }
    TDateTime PassLoadDateTo() const { return m_passLoadDateTo; }
    void SetPassLoadDateTo(TDateTime value) { m_passLoadDateTo = value; }
    int ActivePageIndexBuildAdd() const { return m_activePageIndexBuildAdd; }
    void SetActivePageIndexBuildAdd(int value) { m_activePageIndexBuildAdd = value; }
    QString PassLoadList() const { return m_passLoadList; }
    void SetPassLoadList(const QString &value) { m_passLoadList = value; }
    QString CalcBridgeList() const { return m_calcBridgeList; }
    void SetCalcBridgeList(const QString &value) { m_calcBridgeList = value; }
    int RepairPlanDateFilter() const { return m_repairPlanDateFilter; }
    void SetRepairPlanDateFilter(int value) { m_repairPlanDateFilter = value; }
    TDateTime RepairPlanDateFrom() const { return m_repairPlanDateFrom; }
    void SetRepairPlanDateFrom(TDateTime value) { m_repairPlanDateFrom = value; }
    TDateTime RepairPlanDateTo() const { return m_repairPlanDateTo; }
    void SetRepairPlanDateTo(TDateTime value) { m_repairPlanDateTo = value; }
    QString RepairPlanList() const { return m_repairPlanList; }
    void SetRepairPlanList(const QString &value) { m_repairPlanList = value; }
    QString RepPlanBridgeList() const { return m_repPlanBridgeList; }
    void SetRepPlanBridgeList(const QString &value) { m_repPlanBridgeList = value; }
    QString ReportList() const { return m_reportList; }
    void SetReportList(const QString &value) { m_reportList = value; }
    QString ReportResult() const { return m_reportResult; }
    void SetReportResult(const QString &value) { m_reportResult = value; }
    QString ReportParams() const { return m_reportParams; }
    void SetReportParams(const QString &value) { m_reportParams = value; }
    QString FolderReports() const { return m_folderReports; }
    void SetFolderReports(const QString &value) { m_folderReports = value; }
    int ReportResultGridRowLines() const { return m_reportResultGridRowLines; }
    void SetReportResultGridRowLines(int value) { m_reportResultGridRowLines = value; }
    bool UseColorBridgeStateView() const { return m_useColorBridgeStateView; }
    void SetUseColorBridgeStateView(bool value) { m_useColorBridgeStateView = value; }
    bool BoldTreeNode() const { return m_boldTreeNode; }
    void SetBoldTreeNode(bool value) { m_boldTreeNode = value; }
    QString Ways() const { return m_ways; }
    void SetWays(const QString &value) { m_ways = value; }
    QString Lists() const { return m_lists; }
    void SetLists(const QString &value) { m_lists = value; }
    QString ListBridges() const { return m_listBridges; }
    void SetListBridges(const QString &value) { m_listBridges = value; }
    QString WayBridges() const { return m_wayBridges; }
    void SetWayBridges(const QString &value) { m_wayBridges = value; }
    QString ListQueries() const { return m_listQueries; }
    void SetListQueries(const QString &value) { m_listQueries = value; }
    QString FolderHtml() const { return m_folderHtml; }
    void SetFolderHtml(const QString &value) { m_folderHtml = value; }
    bool HtmlDelete() const { return m_htmlDelete; }
    void SetHtmlDelete(bool value) { m_htmlDelete = value; }
    bool HtmlUseRecycleBin() const { return m_htmlUseRecycleBin; }
    void SetHtmlUseRecycleBin(bool value) { m_htmlUseRecycleBin = value; }
    bool HtmlOverwritePrompt() const { return m_htmlOverwritePrompt; }
    void SetHtmlOverwritePrompt(bool value) { m_htmlOverwritePrompt = value; }
    bool HtmlGroupByWay() const { return m_htmlGroupByWay; }
    void SetHtmlGroupByWay(bool value) { m_htmlGroupByWay = value; }
    bool HtmlGroupByRegion() const { return m_htmlGroupByRegion; }
    void SetHtmlGroupByRegion(bool value) { m_htmlGroupByRegion = value; }
    bool HtmlSetFileName() const { return m_htmlSetFileName; }
    void SetHtmlSetFileName(bool value) { m_htmlSetFileName = value; }

private:
    void ApplyLoadLimits();

    int m_activePageIndexOption = 0;
    TReopenStringList *m_reopen;
    TExcelProperty *m_excelProperty;
    TDamageConfig *m_damageConfig;
    TGridsColumns *m_gridsColumns;
    QString m_folderDatabase;
    int m_treeNodeSize = 79;
    std::array<QString, 8> m_brdForms;
    std::array<bool, 8> m_formsOR{};
    TObjectType m_objTypeCreate = otPicture;
    QByteArray m_curObjectInfo;
    uint m_defectSectionMask = AllDefectSections;
    bool m_readOnly = false;
    bool m_wantEnter = false;
    bool m_autoPost = true;
    bool m_confirmCancel = true;
    bool m_validInput = true;
    bool m_validPost = true;
    QString m_folderSystemDB;
    QString m_folderFormDB;
    int m_delayTime = 0;
    int m_databaseCacheMB = 256;
    bool m_caseSensitive = false;
    bool m_extendedSearch = true;
    bool m_listActionReplace = true;
    bool m_closeWord = true;
    bool m_closeDocument = true;
    bool m_numPages = true;
    int m_defectSheetStyle = 0;
    QString m_folderDot;
    QString m_folderDoc;
    bool m_printStandard = false;
    int m_printForms = 255;
    bool m_copyAllFields = true;
    bool m_copyUseBlankField = false;
    bool m_copyDefCode = true;
    bool m_copyDefParams = true;
    bool m_addEditDefParams = false;
    bool m_pasteAllFields = true;
    bool m_pasteOnlyBlankField = false;
    bool m_pasteOnlyNotBlankData = false;
    bool m_pasteDefCode = true;
    bool m_pasteDefParams = true;
    bool m_copyForm4 = true;
    bool m_copyForm5 = true;
    bool m_copyForm7 = false;
    TDateTime m_workAllTime = 0;
    QString m_trivolyEXE;
    bool m_filterRegion = false;
    QString m_regionList;
    QString m_regionBridges;
    bool m_filterOwner = false;
    QString m_ownerList;
    QString m_ownerBridges;
    int m_passLoadDateFilter = 0;
    TDateTime m_passLoadDateFrom = 0;
    TDateTime m_passLoadDateTo = 0;
    int m_activePageIndexBuildAdd = 0;
    QString m_passLoadList;
    QString m_calcBridgeList;
    int m_repairPlanDateFilter = 0;
    TDateTime m_repairPlanDateFrom = 0;
    TDateTime m_repairPlanDateTo = 0;
    QString m_repairPlanList;
    QString m_repPlanBridgeList;
    QString m_reportList;
    QString m_reportResult;
    QString m_reportParams;
    QString m_folderReports;
    int m_reportResultGridRowLines = 1;
    bool m_useColorBridgeStateView = true;
    bool m_boldTreeNode = true;
    QString m_ways;
    QString m_lists;
    QString m_listBridges;
    QString m_wayBridges;
    QString m_listQueries;
    QString m_folderHtml;
    bool m_htmlDelete = false;
    bool m_htmlUseRecycleBin = false;
    bool m_htmlOverwritePrompt = false;
    bool m_htmlGroupByWay = true;
    bool m_htmlGroupByRegion = true;
    bool m_htmlSetFileName = false;
};

// The settings object of the run; nullptr before CreateConfig() and after DestroyConfig().
TVelmarodConfig *GetConfig();
// Creates the settings object with its defaults (it is not loaded); gives the
// existing one when there is one.
TVelmarodConfig *CreateConfig();
// Saves the settings and frees the object. A save error (ERegistryException)
// propagates to the caller; the object is freed all the same and not saved again.
void DestroyConfig();
// Frees the settings object, if any, without saving (a start that failed).
void FreeConfig();
