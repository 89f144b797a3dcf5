#pragma once

// The passport data module: the datasets of one bridge passport (title, general
// data, span structures, supports, documents, defects, state, objects), their
// lookups and display fields, and the rules that run when they are edited.
// The bridge form owns the module and positions its tables; what the module asks
// of the form goes through IBridgeModuleHost. Datasets live on the working alias,
// the dictionaries on the system alias; OpenTables needs both connected.
// Main thread only.

#include "framework/settings/without_prompt.h"
#include "passport/bridge/module_any_obj.h"
#include "platform/db/optional_value.h"
#include "wear/numeric/traffic.h"

#include <QString>
#include <QVariant>

#include <QList>

#include <functional>
#include <memory>
#include <optional>

class TDBInpListBox;
class TDataSource;
class TField;
class TQuery;
class TTable;

// Pages of the passport, as the commands of the form number them.
enum TBridgePage : int
{
    bpTitle = 0,
    bpCommon = 1,
    bpBuilding = 2,
    bpSupport = 3,
    bpDocument = 4,
    bpDefect = 5,
    bpState = 6,
    bpObject = 7,
};

// What the module needs of the bridge form; every default does nothing.
class IBridgeModuleHost
{
public:
    virtual ~IBridgeModuleHost() = default;
    // The field-list editor of the page, which fills the defaults of a new row; none without one.
    virtual TDBInpListBox *PageEditor(int page) { return nullptr; }
    // The view kind (level code) the browser shows.
    virtual quint8 ModuleViewKind() { return 0; }
    // The page's table changed its state: Save and Cancel of the page follow `editing`.
    virtual void PageStateChanged(int page, bool editing) {}
    // Every view listing bridges reads its rows again when next shown.
    virtual void MarkBridgeViewsStale() {}
    // The navigator's level titles are read again.
    virtual void RefreshLevelTitles() {}
    // After an object was posted: the object list reopens on it, and its tree node takes the caption.
    virtual void RefreshObjects(qint32 objectNo, const QString &caption) {}
    // After a picture link was cancelled: the viewer loads the file again.
    virtual void ReloadPicture(const QString &source) {}
    // The bridge row was posted; `road` is its road as the file holds it now.
    virtual void BridgePosted(qint32 bridgeNo, qint32 road) {}
};

class TModuleBridge;

// Seams that the wear, repair-plan and defect forms fill; while empty they do nothing.
struct TBridgeModuleHooks
{
    // The allowed speed and the required clearance of the State row being posted (null: NULL).
    // While empty, the stored values stay as they are.
    std::function<QVariant(TModuleBridge *)> AllowedSpeed;
    std::function<QVariant(TModuleBridge *)> RequiredGabarit;
    // The general data of the bridge were posted.
    std::function<void(TModuleBridge *)> ApplyBridgeDataChange;
    // The repair protocol of the bridge was reset.
    std::function<void(qint32 bridge)> MarkRepairPlanViewsStale;
    // Texts of the current defect row (the parameters and the classifier path).
    std::function<QString(TModuleBridge *)> DefectParamsText;
    std::function<QString(TModuleBridge *)> DefectSectionText;
};

// While true, the copy of identical data copies every eligible field without asking.
extern bool MoveAllWithoutAsking;

// ---- The rules of the passport values, free of datasets ----

// The largest span of a bridge scheme ("12x3+15" gives 15): the counts after a multiplication sign do not count.
double GetMaxSpan(const QString &scheme);
// The sum of the terms of a scheme ("3x12+15" gives 51); a count ends at its first non-digit.
double SumSchemeTerms(const QString &text);
// The beam length of a support scheme: what follows the last "}", summed.
double CalcSupportBeamLength(const QString &scheme);

// The seven width components in field order: T1, C1, G, C, G2, C2, T2.
struct TWidths
{
    TOptDouble T1, C1, G, C, G2, C2, T2;
    bool AllNull() const { return !T1 && !C1 && !G && !C && !G2 && !C2 && !T2; }
};
// T1 + C1 + G + C + G2 + C2 + T2, the strip C only with a second carriageway; NULL when all are NULL.
TOptDouble TotalWidth(const TWidths &w);
// "B=16; Г-11,5; C1=..." for the total width B; empty when B is NULL.
QString FormatWidthText(TOptDouble b, const TWidths &w);
// "B=25,3м; H=4,3м; V=0,3м/с; <other>" of the parts present.
QString ObstacleText(TOptDouble mirrorWidth, TOptDouble streamHeight, TOptDouble streamSpeed, const QString &other);

// The daily and hourly inputs as a post leaves them: swapped when the daily is smaller, the
// missing one derived from the other.
void DeriveTraffic(TOptInt &daily, TOptInt &hourly);

// The mark of a defect-category maximum: "1" -> "4", "2" -> "3", "3" -> "2", NULL -> "4", else "?";
// `maximum` becomes what the State row keeps ("?" for an unknown one, NULL for none).
QString DefectMark(QVariant &maximum);
// "Б2, Д3" of the two maxima; at most 6 characters.
QString MaxCategoriesText(const QString &safety, const QString &longevity);
// The numbers of spans or supports with their noun: "Пролет 3", "Пролеты 1-3", or the text unchanged.
QString NumbersText(const QString &numbers, const QString &single, const QString &plural);
// The place of a defect: spans, supports, element, localisation and material, joined by "; ".
QString DefPositionText(const QString &spans, const QString &supports, const QString &element,
                        const QString &localization, const QString &material);
// The road kinds allowed for a road category: "1,2,3", "1,3", "1" or empty.
QString GetWayTypeCodes(int category);
// The road kind after the road category changed.
TOptInt RoadKindAfterCategory(int category, TOptInt wayType);

// ---- The module ----

class TModuleBridge : public TModuleAnyObj
{
    Q_OBJECT
public:
    // The host defaults to the owner when the owner implements IBridgeModuleHost.
    explicit TModuleBridge(TFormAnyObj *owner, IBridgeModuleHost *host = nullptr);
    ~TModuleBridge() override;

    IBridgeModuleHost *Host() const noexcept { return m_host; }
    TBridgeModuleHooks Hooks;

    void OpenTables() override;
    void CloseTables() override;
    // True from a complete OpenTables to the next CloseTables.
    bool TablesOpen() const noexcept { return m_tablesOpen; }

    // The framework's routines of the same names, for the module's callers.
    // Posts (when editing) with AutoPost forced on and SilentPost set; both restored in every case.
    void PostWithoutPrompt(TDataSet *dataSet);
    // Cancels with ConfirmCancel forced off.
    void CancelWithoutPrompt(TDataSet *dataSet);
    // Refreshes (posting pending edits) with AutoPost on and ConfirmCancel off.
    void RefreshWithoutPrompt(TDataSet *dataSet);

    // BP_Value of the price row; 0 when there is none.
    double GetBuildPrice(int priceNo);
    TOptInt CalcCurTrafficDaily(int currentYear, TOptInt inputTraffic, TOptDouble growth, TOptInt inputYear) const;
    TOptInt CalcCurTrafficHourly(int currentYear, TOptInt inputTraffic, TOptDouble growth, TOptInt inputYear) const;
    // The allowed road kinds for the category held by the field.
    QString GetWayTypeCodes(TField *categoryField) const;
    // The safety and durability marks of the current State row from its bridge's defects.
    void UpdateMaxDefectCategories();
    // The general data the span structure being posted lacks, field by field (asking unless told not to).
    void MoveIdenticalDataForm1ToForm2();

    // Values captured when Common moves or is posted, for the state computations.
    TOptInt CapturedWayCategory() const { return m_wayCategory; }
    double CapturedCarriagewayWidth() const { return m_carriagewayWidth; }

    // ---- Datasets ----
    TTable *TblBridge = nullptr;
    TTable *TblCommon = nullptr;
    TTable *TblBuilding = nullptr;
    TTable *TblSupport = nullptr;
    TTable *TblDocument = nullptr;
    TTable *TblDefect = nullptr;
    TTable *TblState = nullptr;
    TTable *TblBrdObj = nullptr;
    TDataSource *SourceTblBridge = nullptr;
    TDataSource *SourceTblCommon = nullptr;
    TDataSource *SourceTblBuilding = nullptr;
    TDataSource *SourceTblSupport = nullptr;
    TDataSource *SourceTblDocument = nullptr;
    TDataSource *SourceTblDefect = nullptr;
    TDataSource *SourceTblState = nullptr;
    TDataSource *SourceTblBrdObj = nullptr;
    TTable *TblRegion = nullptr;
    TTable *TblOwner = nullptr;
    // Dictionaries of the system database, read only; each opens with the table whose lookups use it.
    TTable *TblPowers = nullptr;
    TTable *TblMaterial = nullptr;
    TTable *TblCoverMat = nullptr;
    TTable *TblStream = nullptr;
    TTable *TblUnionMethod = nullptr;
    TTable *TblIsOrNot = nullptr;
    TTable *TblBrdMater = nullptr;
    TTable *TblWayCtg = nullptr;
    TTable *TblWayType = nullptr;
    TTable *TblActions = nullptr;
    TTable *TblPavementAction = nullptr;
    TTable *TblBrdState = nullptr;
    TTable *TblBldPrice = nullptr;
    TQuery *QueryMaxCategories = nullptr;
    TQuery *QueryDefParam = nullptr;

    // The passport tables in page order.
    QList<TTable *> PassportTables() const;

private:
    TTable *NewTable(const char *name, const QString &database, const QString &table, const QString &index);
    void AddDisplayFields();
    void BindEvents();
    void SetupFields(TDataSet *dataSet);
    int PageOf(const TDataSet *dataSet) const;

    void BeforePostCommon(TDataSet *dataSet);
    void TblBuildingBeforePost(TDataSet *dataSet);
    void TblSupportBeforePost(TDataSet *dataSet);
    void TblStateBeforePost(TDataSet *dataSet);
    void TblBrdObjBeforePost(TDataSet *dataSet);
    void TblBrdObjBeforeCancel(TDataSet *dataSet);
    void TblBrdObjAfterCancel(TDataSet *dataSet);
    void TblBrdObjAfterPost(TDataSet *dataSet);
    void TblCommonAfterEdit(TDataSet *dataSet);
    void TblCommonAfterScroll(TDataSet *dataSet);
    void TblBridgeAfterPost(TDataSet *dataSet);
    void TblCommonAfterPost(TDataSet *dataSet);
    void TblStateAfterEdit(TDataSet *dataSet);
    void TblStateAfterPost(TDataSet *dataSet);
    void TblDefectAfterPost(TDataSet *dataSet);
    void TblDefectAfterScroll(TDataSet *dataSet);

    void TblBridgeCalcFields(TDataSet *dataSet);
    void TblCommonCalcFields(TDataSet *dataSet);
    void TblBuildingCalcFields(TDataSet *dataSet);
    void TblDefectCalcFields(TDataSet *dataSet);
    void TblStateCalcFields(TDataSet *dataSet);

    void WidthChanged(TField *field);
    void CircuitChanged(TField *field);
    void WayCategoryChanged(TField *field);
    void SetCurrentTraffic(TField *field);
    void FillDefaults(TDataSet *dataSet);
    void CaptureCommonForState();
    void ResetRepairProtocol(qint32 bridge);

    IBridgeModuleHost *m_host;
    std::unique_ptr<IBridgeModuleHost> m_ownHost;
    // Captured at edit start for change detection.
    struct TCommonCapture
    {
        QVariant Length, Obstacle, Kilometer, Name, Region, Owner;
    } m_common;
    struct TStateCapture
    {
        QVariant Estimation, MaxDiffGradient, Daily, Hourly, Year, YearlyAdd;
        double Damage = -1.0;
    } m_state;
    TOptInt m_wayCategory;
    double m_carriagewayWidth = 0;
    bool m_derivedBusy = false;
    bool m_tablesOpen = false;
};
