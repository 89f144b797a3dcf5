/*
 * Deletes a road together with its bridges under table locks and one transaction, and provides the
 * dialog that starts the run and shows its log. The dialog's buttons both end in done(), which
 * either closes the window or starts DeleteData through Guard. Two flags steer it: m_running
 * blocks closing and restarting during the run, and m_finished blocks a second run and becomes the
 * result of RunDeleteWay.
 */
#include "passport/roads/form_delete_way.h"

#include "framework/routines/utils.h"
#include "passport/main/bridge_cascade_steps.h"
#include "platform/db/database.h"
#include "platform/db/open_tables.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "platform/ui/wait_cursor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The program's own text; the road's number is bound in every statement.
const QString WayBridges = QStringLiteral("SELECT Brd_No FROM Bridge WHERE Brd_WayNo = ?");

// For example, "Дороги" and 1 give " Удаление Дороги - 1".
QString LogLine(const QString &what, int rows)
{
    return QStringLiteral(" Удаление %1 - %2").arg(what).arg(rows);
}

} // namespace

void DeleteWay(TDatabase *database, qint32 wayNo, const TDeleteLog &log)
{
    // One list serves both the locking and the later refresh, so a table touched by the deletion
    // must be in it for either to cover it.
    QStringList tables{QStringLiteral("Way")};
    tables << BridgeCascadeTables();
    {
        // Declared before the transaction and therefore released after it: the locks still hold
        // while the transaction commits or is abandoned.
        const TCascadeLocks locks(database, tables);
        TTransaction transaction(database);
        // The bridges go before the road they refer to. Steps without a label run too but leave no
        // line in the log.
        RunBridgeCascade(database, WayBridges, {wayNo}, [&log](const TCascadeStep &step, int rows) {
            if (log && step.Label)
                log(LogLine(QString::fromUtf8(step.Label), rows));
        });
        const int rows = database->ExecSQL(QStringLiteral("DELETE FROM Way WHERE Way_No = ?"), {wayNo});
        if (log)
            log(LogLine(QStringLiteral("Дороги"), rows));
        transaction.Commit();
    }
    // Runs outside the block, after the commit and with the locks released.
    RefreshOpenTables(database, tables);
}

// ---- TFormDeleteAny ----

TFormDeleteAny::TFormDeleteAny(QWidget *parent)
    : TFormAny(parent, DialogWindowFlags())
{
    setObjectName(QStringLiteral("FormDeleteAny"));
    auto *layout = new QVBoxLayout(this);
    LabelAction = new QLabel(this);
    LabelAction->setObjectName(QStringLiteral("LabelAction"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOK = new QPushButton(QStringLiteral("O&K"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnCancel = new QPushButton(QStringLiteral("&Отмена"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // Enter in the freshly opened dialog cancels; the deletion has to be chosen.
    BtnCancel->setDefault(true);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    layout->addWidget(LabelAction);
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);
    resize(420, 360);
    connect(BtnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TFormDeleteAny::AddLogLine(const QString &line)
{
    Memo1->appendPlainText(line);
}

// Any attempt to close during a run is ignored. OK never reaches the base class: it starts the
// run, or does nothing once a run has finished, so the window closes with a result other than
// mrOk.
void TFormDeleteAny::done(int result)
{
    if (m_running)
        return;
    if (result != mrOk) {
        TFormAny::done(result);
        return;
    }
    if (!m_finished)
        Guard(this, &TFormDeleteAny::RunDeleteData);
}

void TFormDeleteAny::RunDeleteData()
{
    m_running = true;
    BtnOK->setEnabled(false);
    BtnCancel->setEnabled(false);
    try {
        TWaitCursor wait;
        DeleteData();
    } catch (...) {
        // Lowered before the error is passed on, or done() would refuse to close the dialog.
        // m_finished stays false, so OK can start another try.
        m_running = false;
        AddLogLine(QStringLiteral(" Ошибка: ничего не удалено"));
        BtnOK->setEnabled(true);
        BtnCancel->setEnabled(true);
        throw;
    }
    m_running = false;
    m_finished = true;
    BtnCancel->setEnabled(true);
    BtnCancel->setText(QStringLiteral("Закрыть"));
    BtnCancel->setDefault(true);
    BtnCancel->setFocus();
    LabelAction->setText(QStringLiteral("Нажмите \"Закрыть\" для закрытия окна"));
}

// ---- TFormDeleteWay ----

TFormDeleteWay::TFormDeleteWay(QWidget *parent)
    : TFormDeleteAny(parent)
{
    setObjectName(QStringLiteral("FormDeleteWay"));
    setWindowTitle(QStringLiteral("Удаление дороги"));
    LabelAction->setText(QStringLiteral("Нажмите \"OK\" для запуска процесса удаление данных"));
}

void TFormDeleteWay::DeleteData()
{
    bool ok = false;
    const qint32 wayNo = WayNoText.toInt(&ok);
    if (!ok)
        return;
    DeleteWay(OpenDatabaseByAlias(MainDatabaseName()), wayNo, [this](const QString &line) { AddLogLine(line); });
}

bool RunDeleteWay(QWidget *parent, qint32 wayNo)
{
    TFormDeleteWay dialog(parent);
    dialog.WayNoText = QString::number(wayNo);
    ExecModal(&dialog);
    // The modal result cannot tell success, since even after a completed run the dialog closes
    // through the cancel path.
    return dialog.Finished();
}
