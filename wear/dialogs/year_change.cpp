#include "wear/dialogs/year_change.h"

#include "framework/forms/tree_nodes.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "passport/bridge/bridge_services.h"
#include "passport/bridge/module_bridge.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/lock_wait.h"
#include "platform/db/open_tables.h"
#include "platform/db/optional_value.h"
#include "platform/db/sql_cursor.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/slot_guard.h"
#include "wear/model/wear_function.h"
#include "wear/model/wear_tree.h"
#include "wear/norms/req_gabarit_calc.h"
#include "wear/norms/safe_speed_calc.h"
#include "wear/page/form_damage.h"
#include "wear/page/wear_loop_rows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace {

struct TStateValues
{
    qint32 Bridge = 0;
    QVariant Damage;
    int ActionNo = -1;
    QVariant Daily;
    QVariant Hourly;
    QVariant AllowedSpeed;
    QVariant RequiredGabarit;
};

// The columns of the bridge query.
enum EBridgeColumn
{
    bcBridge,
    bcInpDaily,
    bcInpHourly,
    bcInpYear,
    bcInpGrowth,
    bcMaxGradientDiff,
    bcCategory,
    bcRoadKind,
    bcLanes,
    bcLength,
    bcWidth,
    bcWidth2
};

TBridgeYearInput YearInputOf(const QVariantList &b)
{
    TBridgeYearInput input;
    input.Bridge = b[bcBridge].toInt();
    input.InpTrafficDaily = OptInt(b[bcInpDaily]);
    input.InpTrafficHourly = OptInt(b[bcInpHourly]);
    input.InpTrafficYear = OptInt(b[bcInpYear]);
    input.InpTrafficYearlyAdd = OptDouble(b[bcInpGrowth]);
    input.InpMaxDiffGradient = b[bcMaxGradientDiff];
    input.WayCategory = b[bcCategory];
    input.WayType = b[bcRoadKind];
    input.TraceNum = b[bcLanes];
    input.WidthG = b[bcWidth];
    input.WidthG2 = b[bcWidth2];
    input.BridgeLength = b[bcLength];
    return input;
}

// The current year held against the other copies' changes of it, from the change's first read to its commit: a
// second change waits for it within the busy timeout and is then refused (FileLocked under the year's lock name).
class TYearLock
{
public:
    explicit TYearLock(TDatabase *db)
        : m_db(db)
    {
        if (db->TableLocked(CurrentYearLockName()))
            return;
        try {
            LockTableWaiting(db, CurrentYearLockName());
        } catch (const EDatabaseError &e) {
            if (e.Kind() != TDbErrorKind::FileLocked)
                throw;
            throw EDatabaseError(TDbErrorKind::FileLocked,
                                 QStringLiteral("Текущий год не изменен. Подождите пока другой пользователь закончит "
                                                "изменение текущего года и повторите попытку"),
                                 CurrentYearLockName());
        }
        m_taken = true;
    }
    ~TYearLock()
    {
        if (m_taken)
            m_db->UnlockTable(CurrentYearLockName());
    }
    TYearLock(const TYearLock &) = delete;
    TYearLock &operator=(const TYearLock &) = delete;

private:
    TDatabase *m_db;
    bool m_taken = false;
};

// The State table held whole from the change's first read to its write: one lock, however many rows. Another copy
// editing one of its records keeps the change out (after the busy timeout), and the change keeps their edits out
// meanwhile, so that no input it read changes before its results are written.
class TStateLock
{
public:
    explicit TStateLock(TDatabase *db)
        : m_db(db)
    {
        if (db->TableLocked(Table))
            return;
        LockTableWaiting(db, Table);
        m_taken = true;
    }
    ~TStateLock()
    {
        if (m_taken)
            m_db->UnlockTable(Table);
    }
    TStateLock(const TStateLock &) = delete;
    TStateLock &operator=(const TStateLock &) = delete;

    // A record of this program edited in another window is no other copy's: the table lock would not see it.
    void RefuseEditedHere(const QList<QVariantList> &bridges) const
    {
        const QStringList editedHere = RecordKeysLockedHere(m_db, Table);
        for (const QString &key : editedHere)
            for (const QVariantList &bridge : bridges)
                if (key == bridge[bcBridge].toString())
                    DatabaseError(TDbErrorKind::AlreadyEditing, {}, Table);
    }

private:
    static inline const QString Table = QStringLiteral("State");
    TDatabase *m_db;
    bool m_taken = false;
};

} // namespace

TBridgeYearProgram::TBridgeYearProgram(TFormDamage *form, TObjectNode *root)
    : m_form(form)
    , m_root(root)
{}

double TBridgeYearProgram::Wear(const TBridgeYearInput &input)
{
    return CalcBridgeDamage(m_form, m_root, input.Bridge, input.WayCategory);
}

int TBridgeYearProgram::ActionNo(double wear)
{
    return GetDamageActionNo(wear);
}

QVariant TBridgeYearProgram::AllowedSpeed(const TBridgeYearInput &input, std::optional<qint32> hourlyTraffic,
                                          double wear)
{
    // Speed and clearance from this bridge's own rows and the year's traffic, never the bridge shown.
    return CalcSafeSpeed(SafeSpeedInputOf(input.WayCategory, input.WayType, input.TraceNum, input.InpMaxDiffGradient,
                                          input.WidthG, input.WidthG2, VariantOf(hourlyTraffic), input.BridgeLength),
                         wear != -1 ? m_root : nullptr, false);
}

QVariant TBridgeYearProgram::RequiredGabarit(const TBridgeYearInput &input, std::optional<qint32> dailyTraffic)
{
    TReqGabaritInput gabarit;
    gabarit.DailyTraffic = VariantOf(dailyTraffic);
    gabarit.RoadKind = input.WayType;
    gabarit.Lanes = input.TraceNum;
    gabarit.Category = input.WayCategory.toInt();
    return CalcRequiredGabarit(gabarit, false);
}

double CalcBridgeDamage(TFormDamage *form, TObjectNode *root, qint32 bridge, const QVariant &roadCategory)
{
    TDatabase *db = OpenDatabaseByAlias(MainDatabaseName());
    form->PrepareBridge(bridge, roadCategory);
    DeleteChildNodes(root);
    // A bridge loop has read the rows with the bridge.
    const QList<TDmgTreeRow> rows = form->InBridgeLoop() ? form->LoopTreeRows() : TWearLoopRows::TreeRowsOf(db, bridge);
    TDmg_SubElements *top = rows.isEmpty() ? nullptr : BuildWearTree(root, rows, form, form);
    if (!top)
        return -1;
    top->CalculateSubtree();
    return top->CurrentYearWear;
}

bool ChangeCurrentYearOfDatabase(TFormDamage *form, int year, const TYearChangeStep &step)
{
    TDatabase *db = OpenDatabaseByAlias(MainDatabaseName());
    const TYearLock yearLock(db);
    // A State row posted by this copy first, so that its edit is no lock of its own.
    if (IBridgeServices *bridgeForm = BridgeServices())
        bridgeForm->PostPendingEdits({bpState});
    // The change starts from the year the database has, which another copy may have changed since this one read it.
    TakeStoredCurrentYear();
    TCurrentYearLimits &limits = CurrentYearLimits();
    const short oldYear = limits.CurrentYear;
    const int storedYear = StoredCurrentYear(db);
    bool done = false;
    // The new year holds only once it is written.
    const auto restoreYear = qScopeGuard([&] {
        if (!done)
            limits.CurrentYear = oldYear;
    });
    // Another copy editing a State record refuses the change whole.
    const TStateLock stateLock(db);
    limits.CurrentYear = short(year);
    const QList<QVariantList> bridges = db->SelectRows(QStringLiteral(
        "SELECT St_Bridge, St_InpTrafficDaily, St_InpTrafficHourly, St_InpTrafficYear, St_InpTrafficYearlyAdd, "
        "St_InpMaxDiffGradient, Cm_WayCategory, Cm_WayType, Cm_TraceNum, Cm_BridgeLength, Cm_Width_G, Cm_Width_G2 "
        "FROM State LEFT JOIN Common ON Cm_Bridge = St_Bridge WHERE St_Damage IS NOT NULL ORDER BY St_Bridge"));
    stateLock.RefuseEditedHere(bridges);
    if (bridges.isEmpty())
        ShowMessageBox(QStringLiteral("Нет мостов, требующих расчета износа."),
                       QStringLiteral("Отсутствуют данные об износе"), MB_OK | MB_ICONINFORMATION);
    std::vector<TStateValues> results;
    results.reserve(bridges.size());
    {
        form->BeginBridgeLoop();
        const auto endLoop = qScopeGuard([form] { form->EndBridgeLoop(); });
        auto root = std::make_unique<TObjectNode>(QString());
        TBridgeYearProgram calc(form, root.get());
        for (qsizetype i = 0; i < bridges.size(); ++i) {
            if (step && !step(int(i), int(bridges.size())))
                return false;
            const TBridgeYearValues computed = CalcBridgeYearValues(YearInputOf(bridges[i]), year, calc);
            TStateValues values;
            values.Bridge = bridges[i][bcBridge].toInt();
            if (computed.Wear != -1)
                values.Damage = computed.Wear;
            values.ActionNo = computed.ActionNo;
            values.Daily = VariantOf(computed.DailyTraffic);
            values.Hourly = VariantOf(computed.HourlyTraffic);
            values.AllowedSpeed = computed.AllowedSpeed;
            values.RequiredGabarit = computed.RequiredGabarit;
            results.push_back(values);
        }
        DeleteChildNodes(root.get());
    }
    {
        TTransaction transaction(db);
        // A copy that does not take the year's lock may still have written a year: its values are not overwritten.
        if (const int now = StoredCurrentYear(db); now != storedYear)
            throw Exception(Format(QStringLiteral("Текущий год базы данных изменен другим пользователем: %d.\r\n"
                                                  "Текущий год не изменен."),
                                   {now}));
        TSqlCursor update(db,
                          QStringLiteral("UPDATE State SET St_Damage = ?, St_ActionNo = ?, St_CurTrafficDaily = ?, "
                                         "St_CurTrafficHourly = ?, St_AllowedSpeed = ?, St_RequiredGabarit = ? WHERE "
                                         "St_Bridge = ?"),
                          QStringLiteral("State"));
        for (const TStateValues &values : results) {
            update.Reset();
            update.BindAll({values.Damage, values.ActionNo, values.Daily, values.Hourly, values.AllowedSpeed,
                            values.RequiredGabarit, values.Bridge});
            while (update.Step()) {
            }
        }
        db->ExecSQL(QStringLiteral("INSERT OR REPLACE INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo, "
                                   "DE_Value) VALUES (-1, -1, -1, 1, ?)"),
                    {year});
        transaction.Commit();
    }
    done = true;
    RefreshOpenTables(db, {QStringLiteral("State"), QStringLiteral("DmgExtra")});
    // Every list of bridges shows the new values when it is next shown.
    if (IBridgeServices *bridgeForm = BridgeServices())
        bridgeForm->MarkBridgeViewsStale();
    return true;
}

TFormDmgChangeCurYear::TFormDmgChangeCurYear(TFormDamage *form, int year, QWidget *parent)
    : TFormAnyDialog(parent)
    , m_form(form)
    , m_year(year)
{
    setObjectName(QStringLiteral("FormDmgChangeCurYear"));
    setWindowTitle(QStringLiteral("Произведено изменение текущего года"));
    auto *layout = new QVBoxLayout(ClientArea());
    LabelYear = new QLabel(QString::number(year), ClientArea());
    LabelYear->setObjectName(QStringLiteral("LabelYear"));
    QFont font = LabelYear->font();
    font.setBold(true);
    font.setPointSize(font.pointSize() * 2);
    LabelYear->setFont(font);
    LabelYear->setAlignment(Qt::AlignCenter);
    LabelInfo1 = new QLabel(QStringLiteral("При изменении текущего года требуется пересчитать износ всех сооружений."),
                            ClientArea());
    LabelInfo2 = new QLabel(QStringLiteral("Нажмите кнопку [Запуск] для вычисления износа сооружений в новом текущем "
                                           "году."),
                            ClientArea());
    for (QLabel *label : {LabelInfo1, LabelInfo2})
        label->setWordWrap(true);
    ProgressBar = new QProgressBar(ClientArea());
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->hide();
    for (QWidget *w : std::initializer_list<QWidget *>{LabelYear, LabelInfo1, LabelInfo2, ProgressBar})
        layout->addWidget(w);
    // The OK button of the frame starts the run.
    BtnStart = BtnOK;
    BtnStart->setText(QStringLiteral("&Запуск"));
    BtnStart->setDefault(true);
    BtnCancel->setToolTip(QStringLiteral("Отменить изменение текущего года"));
    disconnect(BtnStart, nullptr, this, nullptr);
    ConnectGuarded(BtnStart, &QPushButton::clicked, this, [this] { BtnStartClick(); });
    resize(460, 220);
}

void TFormDmgChangeCurYear::reject()
{
    // While running, Cancel asks at the next bridge.
    if (m_running) {
        m_stopAsked = true;
        return;
    }
    TFormAnyDialog::reject();
}

void TFormDmgChangeCurYear::BtnStartClick()
{
    if (m_running)
        return;
    m_running = true;
    const auto running = qScopeGuard([this] { m_running = false; });
    BtnStart->setEnabled(false);
    LabelInfo1->setText(Format(QStringLiteral("Выполняется пересчет износа сооружений на %d год."), {m_year}));
    LabelInfo2->setText(QStringLiteral("Нажмите кнопку [Отмена] для прекращения операции."));
    ProgressBar->show();
    // A failure wrote nothing (the change is one transaction): the dialog says so and may be started again.
    auto failed = qScopeGuard([this] {
        ProgressBar->hide();
        LabelInfo1->setText(Format(QStringLiteral("Пересчет износа сооружений на %d год не выполнен из-за ошибки: "
                                                  "износ сооружений и текущий год не изменены."),
                                   {m_year}));
        LabelInfo2->setText(QStringLiteral("Нажмите кнопку [Запуск], чтобы повторить пересчет, или кнопку [Отмена]."));
        BtnStart->setEnabled(true);
    });
    // The bar and the events every few hundredths of a second: a bridge takes far less than a repaint.
    QElapsedTimer shown;
    const bool written = ChangeCurrentYearOfDatabase(m_form, m_year, [this, &shown](int done, int count) {
        if (shown.isValid() && shown.elapsed() < 40)
            return true;
        shown.start();
        ProgressBar->setMaximum(count);
        ProgressBar->setValue(done);
        QApplication::processEvents();
        if (!m_stopAsked)
            return true;
        m_stopAsked = false;
        return ShowMessageBox(QStringLiteral("Отменить изменение текущего года?"),
                              QStringLiteral("Остановка пересчета износа сооружений"),
                              MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
               != IDYES;
    });
    failed.dismiss();
    m_running = false;
    if (written)
        TFormAnyDialog::done(Accepted);
    else
        TFormAnyDialog::done(Rejected);
}
