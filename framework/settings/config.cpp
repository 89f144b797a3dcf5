/*
 * Holds the program's captions, the wear limits of the current run and the settings object saved
 * between runs. The limits live in one global: LoadCurrentYearLimits fills it from the DmgExtra
 * table, SaveCurrentYearLimits writes both, and TakeStoredCurrentYear picks up a year changed in
 * the database. When a save or a take brings in a different stored year, YearTaken calls the
 * registered handler and queues one notice. The settings object is made by CreateConfig, filled by
 * a separate call of Load, and ended by DestroyConfig, which saves it, or FreeConfig, which does
 * not.
 */
#include "framework/settings/config.h"

#include "framework/routines/utils.h"
#include "framework/settings/s_reg.h"
#include "platform/db/database.h"
#include "platform/office/private_output.h"
#include "platform/ui/message_box.h"
#include "platform/ui/slot_guard.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

QString SApplicationTitle()
{
    return QStringLiteral("Velmarod - Сооружения на автомобильных дорогах");
}

QString SCannotStartProgram()
{
    return QStringLiteral("\rНевозможно запустить программу.\rОбратитесь к поставщику программы.");
}

QString SDeleteBridgesCaption()
{
    return QStringLiteral("Удаление мостов из списка");
}

QString SDeleteBridgesQuestion()
{
    // The count comes before the noun, so arguments must be passed in that order.
    return QStringLiteral("Удалить из текущего списка %d %s?");
}

QString SListsCaption()
{
    return QStringLiteral("Списки мостов");
}

QString SOwnerListCaption()
{
    return QStringLiteral("Эксплуатирующие организации");
}

QString SOwnerBridgesCaption()
{
    return QStringLiteral("Мосты эксплуатирующей организации");
}

QString SPassLoadListCaption()
{
    return QStringLiteral("Расчеты на пропуск нагрузки");
}

QString SCalcBridgeListCaption()
{
    return QStringLiteral("Список мостов для расчета");
}

QString SRepairPlanListCaption()
{
    return QStringLiteral("Планы ремонта");
}

QString SRepPlanBridgeListCaption()
{
    return QStringLiteral("Список мостов для плана ремонта");
}

QString SReportListCaption()
{
    return QStringLiteral("Список отчетов");
}

QString SReportResultCaption()
{
    return QStringLiteral("Отчет");
}

QString SReportParamsCaption()
{
    return QStringLiteral("Параметры отчета");
}

QString JoinOperatorText(bool useOr)
{
    return useOr ? QStringLiteral("OR") : QStringLiteral("AND");
}

// ---------------------------------------------------------------------------
// Wear limits

namespace {

// Holds usable limits before any database is opened. The initializer works from literals alone and
// so does not depend on the order in which other globals are built.
TCurrentYearLimits g_currentYearLimits = DefaultCurrentYearLimits();

// Rounds halves to even, so 2001.5 and 2002.5 both give 2002, and limits the result to the int
// range, because converting a double outside it is undefined. The negated comparison sends NaN to
// the lower limit as well.
int RoundYear(double value)
{
    const double rounded = std::nearbyint(value);
    if (!(rounded >= std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (rounded > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(rounded);
}

int YearOrDefault(double value, int defaultYear)
{
    // Zero is tested after rounding, so a stored 0.4 also selects the default.
    const int year = RoundYear(value);
    return year == 0 ? defaultYear : year;
}

double ValueOrDefault(double value, double defaultValue)
{
    // Only an exact zero means "not set"; a tiny non-zero value is kept.
    return value == 0 ? defaultValue : value;
}

} // namespace

// These values stand in field by field: CurrentYearLimitsFromValues takes one wherever the stored
// number is 0, so a partly filled table gives a mix of stored and default limits.
TCurrentYearLimits DefaultCurrentYearLimits()
{
    TCurrentYearLimits limits;
    limits.CurrentYear = 2002;
    limits.StartYearMin = 1970;
    limits.StartYearMax = 2002;
    limits.InputYearMin = 1995;
    limits.InputYearMax = 2002;
    limits.WearFuncIndexMin = 0.0001;
    limits.WearFuncIndexMax = 0.05;
    limits.DeviationMin = 0.75;
    limits.DeviationMax = 1.25;
    return limits;
}

// The position in the array is the contract with the table: index i holds the row with DE_ValueNo
// i + 1. LoadCurrentYearLimits and SaveCurrentYearLimits use the same order, so a change here must
// be made in both.
TCurrentYearLimits CurrentYearLimitsFromValues(const std::array<double, 9> &values)
{
    const TCurrentYearLimits defaults = DefaultCurrentYearLimits();
    TCurrentYearLimits limits;
    // The year is narrowed to short before the zero test, so a number whose low 16 bits are zero,
    // such as 65536, also falls back to the default year.
    limits.CurrentYear = static_cast<short>(RoundYear(values[0]));
    if (limits.CurrentYear == 0)
        limits.CurrentYear = defaults.CurrentYear;
    limits.StartYearMin = YearOrDefault(values[1], defaults.StartYearMin);
    limits.StartYearMax = YearOrDefault(values[2], defaults.StartYearMax);
    limits.InputYearMin = YearOrDefault(values[3], defaults.InputYearMin);
    limits.InputYearMax = YearOrDefault(values[4], defaults.InputYearMax);
    limits.WearFuncIndexMin = ValueOrDefault(values[5], defaults.WearFuncIndexMin);
    limits.WearFuncIndexMax = ValueOrDefault(values[6], defaults.WearFuncIndexMax);
    limits.DeviationMin = ValueOrDefault(values[7], defaults.DeviationMin);
    limits.DeviationMax = ValueOrDefault(values[8], defaults.DeviationMax);
    return limits;
}

TCurrentYearLimits &CurrentYearLimits()
{
    // Callers get the live object: a change made through this reference affects the run at once,
    // but is neither written to the database nor announced through YearTaken.
    return g_currentYearLimits;
}

void LoadCurrentYearLimits()
{
    // The rows of bridge, part and element -1 of the working database; a missing row (or database) reads 0.
    std::array<double, 9> values{};
    // The connection is tested before TableExists, which needs an open database to ask.
    TDatabase *database = DatabaseByAlias(MainDatabaseName());
    if (database && database->Connected() && database->TableExists(QStringLiteral("DmgExtra"))) {
        const QList<QVariantList> rows = database->SelectRows(QStringLiteral(
            "SELECT DE_ValueNo, DE_Value FROM DmgExtra"
            " WHERE DE_Bridge = -1 AND DE_BldSup = -1 AND DE_Element = -1 AND DE_ValueNo BETWEEN 1 AND 9"));
        // The BETWEEN clause is what keeps this index within 0..8; widening the query means
        // enlarging the array too.
        for (const QVariantList &row : rows)
            values[std::size_t(row.value(0).toInt() - 1)] = row.value(1).toDouble();
    }
    // Reached without a database as well: nine zeros then turn into the defaults. The limits are
    // replaced as a whole, and the handler for a taken year is not called.
    g_currentYearLimits = CurrentYearLimitsFromValues(values);
}

namespace {

// Reads only the year, using the same key as the first of the nine rows, so that a check for a
// changed year does not load the other limits.
const QString YearRowSql = QStringLiteral("SELECT DE_Value FROM DmgExtra WHERE DE_Bridge = -1 AND DE_BldSup = -1 AND "
                                          "DE_Element = -1 AND DE_ValueNo = 1");

// A QPointer becomes null when its object is destroyed, so YearTaken does not call a handler whose
// form has gone.
QPointer<QObject> g_yearTakenContext;
std::function<void(int)> g_yearTakenHandler;
// The object the pending notice waits on; null when none waits (or it went with its object).
QPointer<QObject> g_yearNoticeContext;
// Kept outside the queued call, so that the notice shows the latest year and not the one that
// queued it.
int g_yearNoticeYear = 0;

// Null stands for "no stored limits" and covers an unknown alias, a closed connection and a
// missing table. Callers then skip the database part.
TDatabase *WearSettingsDatabase()
{
    TDatabase *database = DatabaseByAlias(MainDatabaseName());
    if (database && database->Connected() && database->TableExists(QStringLiteral("DmgExtra")))
        return database;
    return nullptr;
}

// Another copy's year became this run's: the forms follow, and the user hears of it once the event under way is
// over (one notice for the changes seen until then), while the form that follows the year lives.
void YearTaken(int year)
{
    if (g_yearTakenContext && g_yearTakenHandler)
        g_yearTakenHandler(year);
    // Stored before the early return below: if 2003 and then 2004 arrive before the event loop
    // runs, the single notice names 2004.
    g_yearNoticeYear = year;
    // Without a registered form the application object carries the timer, so the user is still
    // told.
    QObject *context = g_yearTakenContext ? g_yearTakenContext.data() : QCoreApplication::instance();
    if (g_yearNoticeContext || !context)
        return;
    // Marks a notice as waiting. If the object dies first, Qt drops the queued call and this
    // pointer turns null by itself, so a later change can queue a new one.
    g_yearNoticeContext = context;
    QTimer::singleShot(0, context, [context] {
        // Cleared before the box opens, so a year taken while it is on the screen queues a notice
        // of its own.
        g_yearNoticeContext = nullptr;
        Guard(context, [] {
            ShowMessageBox(
                Format(QStringLiteral("Текущий год базы данных изменен другим пользователем: %d."), {g_yearNoticeYear}),
                QStringLiteral("Изменение текущего года"), MB_OK | MB_ICONINFORMATION);
        });
    });
}

} // namespace

// With writeYear the caller's year is stored. Without it a year already in the database wins over
// the caller's, and the caller's is written only if none is stored. When no database is available,
// only the limits of the run change.
void SaveCurrentYearLimits(const TCurrentYearLimits &limits, bool writeYear)
{
    TCurrentYearLimits saved = limits;
    // The nine rows in one transaction: a failure leaves the stored limits and those of the run as they were.
    if (TDatabase *database = WearSettingsDatabase()) {
        TTransaction transaction(database);
        // Read inside the write: no change of the year commits between the read and this write.
        const int storedYear = writeYear ? 0 : StoredCurrentYear(database);
        // Zero means that either the caller's year is to be written or the table has none, and in
        // both cases the caller's year stays.
        if (storedYear != 0)
            saved.CurrentYear = short(storedYear);
        // Same order as CurrentYearLimitsFromValues reads. Years are stored as doubles because all
        // nine rows share one value column.
        const std::array<double, 9> values{
            double(saved.CurrentYear),  double(saved.StartYearMin), double(saved.StartYearMax),
            double(saved.InputYearMin), double(saved.InputYearMax), saved.WearFuncIndexMin,
            saved.WearFuncIndexMax,     saved.DeviationMin,         saved.DeviationMax};
        // Starting at 1 leaves the year row alone when its stored value was kept. The statement
        // inserts a missing row and updates an existing one only if the value differs; IS NOT
        // makes that comparison work for NULL too.
        for (std::size_t i = storedYear != 0 ? 1 : 0; i < values.size(); ++i)
            database->ExecSQL(QStringLiteral("INSERT INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo, "
                                             "DE_Value) VALUES (-1, -1, -1, ?, ?)"
                                             " ON CONFLICT (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo)"
                                             " DO UPDATE SET DE_Value = excluded.DE_Value"
                                             " WHERE DE_Value IS NOT excluded.DE_Value"),
                              {int(i + 1), values[i]});
        transaction.Commit();
    }
    // Compared before the global is overwritten, or the difference would be lost. If the run has
    // 2002, the table 2003 and writeYear is false, the year counts as taken; a year the caller
    // chose to write is not announced.
    const bool taken = !writeYear && saved.CurrentYear != g_currentYearLimits.CurrentYear;
    // Comes after the commit, so an exception from the database leaves the run's limits unchanged,
    // and before YearTaken, so the handler already finds the new ones.
    g_currentYearLimits = saved;
    if (taken)
        YearTaken(saved.CurrentYear);
}

// Returns 0 for a missing row or a NULL value. The table must exist: callers pass a database that
// WearSettingsDatabase has checked. The year is converted as in loading, so it can be compared
// directly with the year of the run.
int StoredCurrentYear(TDatabase *database)
{
    const QVariant stored = database->SelectValue(YearRowSql);
    return stored.isNull() ? 0 : static_cast<short>(RoundYear(stored.toDouble()));
}

QString CurrentYearLockName()
{
    return QStringLiteral("CurrentYear");
}

// Returns true only if the run's year has changed. The other limits are not reread and keep their
// values from the last load or save.
bool TakeStoredCurrentYear()
{
    TDatabase *database = WearSettingsDatabase();
    if (!database)
        return false;
    const int stored = StoredCurrentYear(database);
    if (stored == 0 || stored == g_currentYearLimits.CurrentYear)
        return false;
    // Set before YearTaken, so a handler that reads CurrentYearLimits sees the new year.
    g_currentYearLimits.CurrentYear = short(stored);
    YearTaken(stored);
    return true;
}

// One handler is kept, and a new registration replaces the last. The context limits its life: once
// that object is gone, or if null is passed, the handler is not called.
void SetCurrentYearTakenHandler(QObject *context, std::function<void(int year)> handler)
{
    g_yearTakenContext = context;
    g_yearTakenHandler = std::move(handler);
}

// ---------------------------------------------------------------------------
// TAnyConfig

namespace {

void SetDefaultFont(TFont &font)
{
    font.SetName(QStringLiteral("Arial"));
    font.SetSize(12);
    font.SetCharset(204);
    font.SetStyle({});
}

} // namespace

TAnyConfig::TAnyConfig(QObject *parent)
    : QObject(parent)
    , m_editorFont(new TFont(this))
    , m_treeFont(new TFont(this))
    // The field-list editor's own colours; index 5 and 8 are the system 3-D light colour.
    , m_colors{0x000000, 0xC0C0C0,   0x800000, 0xC0C0C0, 0x80000016, 0x808000,
               0x000000, 0x80000016, 0x800000, 0xFFFFFF, 0xC0C0C0}
{
    // The fonts are set up at construction, so the object can be used before Load has run.
    SetDefaultFont(*m_editorFont);
    SetDefaultFont(*m_treeFont);
}

void TAnyConfig::Load(QStringList *skipped)
{
    LoadFromRegistry(this, GetRegistryKey(), skipped);
    // A stored negative coordinate is reset to 0.
    if (m_topPosition < 0)
        m_topPosition = 0;
    if (m_leftPosition < 0)
        m_leftPosition = 0;
}

void TAnyConfig::Save()
{
    SaveToRegistry(this, GetRegistryKey());
}

// Copies the font's contents into the object already owned, so pointers handed out earlier remain
// valid and the caller keeps its own font. Null and the owned font itself are ignored.
void TAnyConfig::SetEditorFont(TFont *value)
{
    if (value && value != m_editorFont)
        m_editorFont->Assign(*value);
}

void TAnyConfig::SetTreeFont(TFont *value)
{
    if (value && value != m_treeFont)
        m_treeFont->Assign(*value);
}

// Colours are numbered from 1, so index 1 reads the first array element. An index outside
// 1..ColorCount gives NoColor here and is ignored by SetColor.
TColor TAnyConfig::Color(int index) const
{
    if (index < 1 || index > ColorCount)
        return NoColor;
    return m_colors[index - 1];
}

void TAnyConfig::SetColor(int index, TColor value)
{
    if (index >= 1 && index <= ColorCount)
        m_colors[index - 1] = value;
}

// ---------------------------------------------------------------------------
// TVelmarodConfig

TVelmarodConfig::TVelmarodConfig(QObject *parent)
    : TAnyConfig(parent)
    , m_reopen(new TReopenStringList(this))
    , m_excelProperty(new TExcelProperty(this))
    , m_damageConfig(new TDamageConfig(this))
    , m_gridsColumns(new TGridsColumns(this))
    , m_brdForms{QStringLiteral("Титул"),     QStringLiteral("Общие сведения"), QStringLiteral("Пролетные строения"),
                 QStringLiteral("Опоры"),     QStringLiteral("Документы"),      QStringLiteral("Ведомость дефектов"),
                 QStringLiteral("Состояние"), QStringLiteral("Объекты")}
    , m_curObjectInfo(ObjectInfoSize, '\0')
{
    // The root comes from the application's folder, so the application object must exist before
    // this constructor runs. It ends with a slash, which is why the folder names are appended
    // directly.
    const QString root = GetAppRootFolder();
    // HTML lists and passport documents go to folders of the user's own, where no other user can plant a link in
    // a document's place (the shared temporary folder is open to every user of the machine).
    m_folderSystemDB = root + QStringLiteral("SystemDB");
    m_folderFormDB = root + QStringLiteral("FormDB");
    m_folderDot = root + QStringLiteral("Template");
    m_folderDoc = DefaultDocumentFolder();
    // Starting texts for the list windows; GetListCaption returns these members by number.
    m_regionList = QStringLiteral("Районы");
    m_regionBridges = QStringLiteral("Мосты из района");
    m_ownerList = SOwnerListCaption();
    m_ownerBridges = SOwnerBridgesCaption();
    m_passLoadList = SPassLoadListCaption();
    m_calcBridgeList = SCalcBridgeListCaption();
    m_repairPlanList = SRepairPlanListCaption();
    m_repPlanBridgeList = SRepPlanBridgeListCaption();
    m_reportList = SReportListCaption();
    m_reportResult = SReportResultCaption();
    m_reportParams = SReportParamsCaption();
    m_ways = QStringLiteral("Дороги");
    m_lists = SListsCaption();
    m_listBridges = QStringLiteral("Список мостов");
    m_wayBridges = QStringLiteral("Мосты на дороге");
    m_listQueries = QStringLiteral("Запросы");
    m_folderHtml = DefaultHtmlFolder();
}

// Saves nothing: unsaved settings are lost unless DestroyConfig or a call of Save comes first.
TVelmarodConfig::~TVelmarodConfig() = default;

QString TVelmarodConfig::GetRegistryKey() const
{
    return QStringLiteral("\\Software\\Velmarod\\2.0\\State");
}

// The limits are applied after the base class has read the stored values, since they correct what
// came from the registry.
void TVelmarodConfig::Load(QStringList *skipped)
{
    TAnyConfig::Load(skipped);
    ApplyLoadLimits();
}

// Brings values that were edited by hand or stored with other limits back into range. A number
// beyond a limit moves to that limit, while an unknown filter choice returns to 0.
void TVelmarodConfig::ApplyLoadLimits()
{
    if (TopPosition() < 0)
        SetTopPosition(0);
    if (LeftPosition() < 0)
        SetLeftPosition(0);
    if (m_delayTime < 0)
        m_delayTime = 0;
    if (m_delayTime > MaxDelayTime)
        m_delayTime = MaxDelayTime;
    m_databaseCacheMB = std::clamp(m_databaseCacheMB, MinDatabaseCacheMB, MaxDatabaseCacheMB);
    if (m_treeNodeSize < MinTreeNodeSize)
        m_treeNodeSize = MinTreeNodeSize;
    if (m_treeNodeSize > MaxTreeNodeSize)
        m_treeNodeSize = MaxTreeNodeSize;
    // With both panels hidden the window would have neither to show, so the right one is switched
    // on.
    if (!ShowLeftPanel() && !ShowRightPanel())
        SetShowRightPanel(true);
    const unsigned readOnly = m_readOnly;
    if (readOnly > 1)
        m_readOnly = false;
    // The cast turns a negative number into a very large one, so a single comparison rejects both
    // sides: -1 becomes 4294967295 and is reset to 0.
    if (static_cast<unsigned>(m_passLoadDateFilter) > 2)
        m_passLoadDateFilter = 0;
    if (static_cast<unsigned>(m_repairPlanDateFilter) > 2)
        m_repairPlanDateFilter = 0;
    if (m_damageConfig->DmgFormParam1() > TDamageConfig::MaxFormParam1)
        m_damageConfig->SetDmgFormParam1(TDamageConfig::MaxFormParam1);
    if (m_damageConfig->DmgDiagramLength() < TDamageConfig::MinDiagramLength)
        m_damageConfig->SetDmgDiagramLength(TDamageConfig::MinDiagramLength);
    if (m_damageConfig->DmgDiagramLength() > TDamageConfig::MaxDiagramLength)
        m_damageConfig->SetDmgDiagramLength(TDamageConfig::MaxDiagramLength);
    if (m_reportResultGridRowLines > MaxReportResultGridRowLines)
        m_reportResultGridRowLines = MaxReportResultGridRowLines;
}

// Not part of Load, so it must be called separately. The columns have a subkey of their own below
// the main key, and no list of skipped entries is passed.
void TVelmarodConfig::LoadGridsColumns()
{
    LoadFromRegistry(m_gridsColumns, GetRegistryKey() + QStringLiteral("\\GridsColumns"));
}

QString TVelmarodConfig::GetListCaption(int kind) const
{
    // The tens group related windows: 10 is the list of regions and 11 the bridges of one region,
    // and 20, 30 and 50 follow the same pattern. An unknown number gets a general caption rather
    // than an empty one.
    switch (kind) {
    case 1:
        return m_ways;
    case 2:
        return m_lists;
    case 3:
        return m_listBridges;
    case 4:
        return m_wayBridges;
    case 5:
        return m_listQueries;
    case 10:
        return m_regionList;
    case 11:
        return m_regionBridges;
    case 20:
        return m_ownerList;
    case 21:
        return m_ownerBridges;
    case 30:
        return m_passLoadList;
    case 31:
        return m_calcBridgeList;
    case 40:
        return m_reportList;
    case 41:
        return m_reportResult;
    case 42:
        return m_reportParams;
    case 50:
        return m_repairPlanList;
    case 51:
        return m_repPlanBridgeList;
    default:
        return QStringLiteral("Report");
    }
}

QString TVelmarodConfig::GetDefectCodeFilter() const
{
    // Single quotes: SQLite would take a double-quoted token for a column name first.
    QStringList terms;
    // Bit 0 of the mask stands for section 1 and bit 4 for section 5. In the pattern "%1" is the
    // placeholder for arg and only the last percent sign reaches SQL, so section 3 gives LIKE
    // '3%', the codes that begin with 3.
    for (int section = 1; section <= 5; ++section) {
        if (m_defectSectionMask & (1u << (section - 1)))
            terms.append(QStringLiteral("(Def_Code LIKE '%1%')").arg(section));
    }
    // No section chosen means no restriction. Otherwise the text starts with AND and must follow
    // an existing condition; the outer brackets keep the ORs from widening it. Mask 5 gives AND
    // ((Def_Code LIKE '1%') OR (Def_Code LIKE '3%')).
    if (terms.isEmpty())
        return QString();
    return QStringLiteral("AND (") + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// As with the fonts, the contents are copied and the owned object stays; the two setters below
// follow the same rule.
void TVelmarodConfig::SetReopen(TReopenStringList *value)
{
    if (value && value != m_reopen)
        m_reopen->Assign(*value);
}

void TVelmarodConfig::SetExcelProperty(TExcelProperty *value)
{
    if (value && value != m_excelProperty)
        m_excelProperty->Assign(*value);
}

void TVelmarodConfig::SetDamageConfig(TDamageConfig *value)
{
    if (value && value != m_damageConfig)
        m_damageConfig->Assign(*value);
}

void TVelmarodConfig::SetFolderDatabase(const QString &value)
{
    // An empty folder is stored, to mean that no database is chosen, but does not enter the list
    // of recent folders.
    m_folderDatabase = value;
    if (value.isEmpty())
        return;
    const int index = m_reopen->IndexOf(value);
    // A folder already listed moves to the front instead of being added twice: choosing C in A, B,
    // C gives C, A, B.
    if (index >= 0)
        m_reopen->Move(index, 0);
    else
        m_reopen->AddRecentFolder(value);
}

void TVelmarodConfig::SetCurObjectInfoVariant(const QByteArray &value)
{
    // A block of another size is ignored, so the member keeps the length it was given in the
    // constructor, which fills it with zero bytes.
    if (value.size() == ObjectInfoSize)
        m_curObjectInfo = value;
}

// ---------------------------------------------------------------------------
// The run's settings object

namespace {

TVelmarodConfig *g_config = nullptr;

} // namespace

// Null before CreateConfig and after DestroyConfig or FreeConfig, so callers that may run at start
// or end must test it.
TVelmarodConfig *GetConfig()
{
    return g_config;
}

TVelmarodConfig *CreateConfig()
{
    // A repeated call returns the existing object with its current values. A new one holds only
    // defaults until Load is called.
    if (!g_config)
        g_config = new TVelmarodConfig;
    return g_config;
}

void DestroyConfig()
{
    // Ownership moves to the local pointer and the global is cleared before saving, so the object
    // is freed even if Save throws, and GetConfig already returns null while it runs.
    std::unique_ptr<TVelmarodConfig> config(g_config);
    g_config = nullptr;
    if (config)
        config->Save();
}

// Drops the settings without saving them, leaving the stored ones as they were. Calling it with no
// object does nothing, since deleting null is allowed.
void FreeConfig()
{
    delete g_config;
    g_config = nullptr;
}
