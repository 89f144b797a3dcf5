// One current year for the whole database with two copies of the program on it: the program started on a copy
// of the demonstration database, and another copy started again over the same database as another user.

#include "app/object_forms_list.h"
#include "demo_home.h"
#include "framework/controls/my_tree_view.h"
#include "framework/dialogs/form_options.h"
#include "framework/settings/config.h"
#include "other_copy.h"
#include "passport/bridge/form_bridge.h"
#include "passport/bridge/module_bridge.h"
#include "passport/main/app_exceptions.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/ui/modal.h"
#include "test_support.h"
#include "wear/dialogs/year_change.h"
#include "wear/page/form_damage.h"

#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <iostream>
#include <memory>
#include <string>

namespace {

// A demonstration bridge with wear and traffic.
constexpr qint32 Bridge = 12;

using TRows = QList<QVariantList>;

const QString YearSql = QStringLiteral("SELECT DE_Value FROM DmgExtra WHERE DE_Bridge = -1 AND DE_BldSup = -1 AND "
                                       "DE_Element = -1 AND DE_ValueNo = 1");
const QString StateSql = QStringLiteral("SELECT St_Bridge, St_Damage, St_ActionNo, St_CurTrafficDaily, "
                                        "St_CurTrafficHourly, St_AllowedSpeed, St_RequiredGabarit FROM State ORDER BY "
                                        "St_Bridge");
const QString YearNotice = QStringLiteral("Текущий год базы данных изменен другим пользователем: %1.|Изменение "
                                          "текущего года|40");

} // namespace

class TestYearCopies : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_home = nullptr;
    QString m_demo;
    std::unique_ptr<TVelmarodRun> m_run;

    static TDatabase *Db() { return ModuleDatabase()->DbVelmarod(); }
    TFormMain *Main() const { return m_run->Main(); }
    static int StoredYear() { return Db()->SelectValue(YearSql).toInt(); }
    QString OtherHome() const { return m_home->filePath(QStringLiteral("other")); }
    // The other copy changes the year to `year` from start to end.
    bool OtherCopyChanges(int year)
    {
        TOtherCopyProcess other;
        if (!StartOtherCopy(other, QStringLiteral("change %1").arg(year), OtherHome(), m_demo))
            return false;
        other.closeWriteChannel();
        return other.waitForFinished(60000) && other.exitCode() == 0;
    }
    // The notices of the year taken from the database, once the events under way are over.
    static int NoticesOf(const TAnswerer &answerer, int year)
    {
        QCoreApplication::processEvents();
        return int(answerer.Asked.count(YearNotice.arg(year)));
    }
    // The passport of the bridge shown on its state page.
    void ShowState()
    {
        Main()->GotoBridge(Bridge);
        QVERIFY(FormBridge()->PagesBuilt());
        QVERIFY(FormBridge()->ActivatePage(bpState));
    }

private Q_SLOTS:
    void initTestCase() { RegisterVelmarodObjectForms(); }
    void init()
    {
        m_home = new QTemporaryDir;
        m_demo = MakeDemoHome(m_home->path());
        QVERIFY(!m_demo.isEmpty());
        m_run = std::make_unique<TVelmarodRun>();
        QVERIFY(m_run->Start());
        QVERIFY(QTest::qWaitFor([this] { return Main()->Tree->currentItem() != nullptr; }, 5000));
        GetConfig()->SetConfirmCancel(false);
    }
    void cleanup()
    {
        SetModalRunner({});
        m_run.reset();
        ResetRegistryCache();
        delete m_home;
    }

    // Two changes at once: the other copy's change holds the year, so this one, chosen in the options dialog and
    // started, is refused with the lock message naming the change (the program's handler keeps it) and writes
    // nothing; the other's is written whole, and this copy then shows its year.
    void secondChangeIsRefused()
    {
        TAnswerer answerer;
        QVERIFY(FormDamage());
        const short year = CurrentYearLimits().CurrentYear;
        const TRows before = Db()->SelectRows(StateSql);
        TOtherCopyProcess other;
        QVERIFY(StartOtherCopy(other, QStringLiteral("hold 2028"), OtherHome(), m_demo));
        SetModalRunner([](QDialog *dialog) {
            if (auto *options = qobject_cast<TFormOptions *>(dialog)) {
                options->SpinCurrentYear->setValue(2027);
                options->accept();
            } else if (auto *change = qobject_cast<TFormDmgChangeCurYear *>(dialog)) {
                change->show();
                change->BtnStart->click();
            }
            if (dialog->isVisible())
                dialog->reject();
            return dialog->result();
        });
        ShowOptionsPage(Main(), opWear);
        SetModalRunner({});
        const QString refusal = QStringLiteral("Текущий год не изменен. Подождите пока другой пользователь закончит "
                                               "изменение текущего года и повторите попытку");
        QCOMPARE(answerer.Asked.size(), 1);
        QVERIFY2(answerer.Asked.first().startsWith(refusal + u'|'), qPrintable(answerer.Asked.first()));
        try {
            ChangeCurrentYearOfDatabase(FormDamage(), 2027);
            QFAIL("the change went through");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.TableName(), CurrentYearLockName());
            QCOMPARE(AppExceptionAction(e, false).Text, refusal);
        }
        QCOMPARE(Db()->SelectRows(StateSql), before);
        QCOMPARE(StoredYear(), int(year));
        QCOMPARE(CurrentYearLimits().CurrentYear, year);
        other.write("go\n");
        QVERIFY(other.waitForReadyRead(60000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("written"));
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(60000));
        QCOMPARE(StoredYear(), 2028);
        const TRows changed = Db()->SelectRows(StateSql);
        QVERIFY(changed != before);
        // The options dialog shows the stored year, and the copy tells once that it changed.
        SetModalRunner([](QDialog *dialog) {
            auto *options = qobject_cast<TFormOptions *>(dialog);
            if (!options)
                return int(QDialog::Rejected);
            [&] {
                QCOMPARE(options->SpinCurrentYear->value(), 2028);
            }();
            options->accept();
            return dialog->result();
        });
        ShowOptionsPage(Main(), opWear);
        SetModalRunner({});
        QCOMPARE(NoticesOf(answerer, 2028), 1);
        QCOMPARE(StoredYear(), 2028);
        // A clean change to the same year from here gives the values the other copy wrote.
        QVERIFY(ChangeCurrentYearOfDatabase(FormDamage(), 2028));
        QCOMPARE(Db()->SelectRows(StateSql), changed);
        QCOMPARE(NoticesOf(answerer, 2028), 1);
    }

    // A year written meanwhile by a writer that takes no year lock: the change writes nothing over it.
    void changeKeepsAYearWrittenMeanwhile()
    {
        TAnswerer answerer;
        QVERIFY(FormDamage());
        const TRows before = Db()->SelectRows(StateSql);
        QString failure;
        try {
            ChangeCurrentYearOfDatabase(FormDamage(), 2027, [this](int done, int) {
                if (done == 1) {
                    TDatabase other(QStringLiteral("OtherCopy"), QStringLiteral("velmarod.sqlite"));
                    other.Open(m_demo);
                    other.ExecSQL(QStringLiteral("UPDATE DmgExtra SET DE_Value = 2040 WHERE DE_Bridge = -1 AND "
                                                 "DE_BldSup = -1 AND DE_Element = -1 AND DE_ValueNo = 1"));
                }
                return true;
            });
        } catch (const std::exception &e) {
            failure = ExceptionMessage(e);
        }
        QVERIFY2(failure.startsWith(QStringLiteral("Текущий год базы данных изменен другим пользователем: 2040.")),
                 qPrintable(failure));
        QCOMPARE(Db()->SelectRows(StateSql), before);
        QCOMPARE(StoredYear(), 2040);
        QVERIFY(!Db()->InTransaction());
    }

    // The other copy changed the year while this one showed the state page: the traffic saved here is that of the
    // stored year, with its speed and clearance (the deck's wear of the page's tree for that year too), and the copy
    // says once that the year changed.
    void stateSaveTakesTheStoredYear()
    {
        TAnswerer answerer;
        ShowState();
        if (QTest::currentTestFailed())
            return;
        // Years enough for the deck's wear to lower the bridge's speed.
        const int newYear = CurrentYearLimits().CurrentYear + 19;
        QVERIFY(OtherCopyChanges(newYear));
        TModuleBridge *module = FormBridge()->Module;
        TTable *state = module->TblState;
        const int daily = state->FieldByName(QStringLiteral("St_InpTrafficDaily"))->AsInteger();
        state->Edit();
        state->FieldByName(QStringLiteral("St_InpTrafficDaily"))->SetAsInteger(daily + 500);
        module->PostWithoutPrompt(state);
        QCOMPARE(CurrentYearLimits().CurrentYear, short(newYear));
        QCOMPARE(NoticesOf(answerer, newYear), 1);
        const QString rowSql = QStringLiteral("SELECT St_CurTrafficDaily, St_CurTrafficHourly, St_AllowedSpeed, "
                                              "St_RequiredGabarit FROM State WHERE St_Bridge = ?");
        const TRows saved = Db()->SelectRows(rowSql, {Bridge});
        // The values a change to that year computes from the same inputs.
        QVERIFY(ChangeCurrentYearOfDatabase(FormDamage(), newYear));
        QCOMPARE(saved, Db()->SelectRows(rowSql, {Bridge}));
        QCOMPARE(NoticesOf(answerer, newYear), 1);
    }

    // The options dialog closed with OK and no change writes no year: the other copy's year stays, with the State
    // values it wrote.
    void optionsKeepTheStoredYear()
    {
        TAnswerer answerer;
        QVERIFY(FormDamage());
        const short year = CurrentYearLimits().CurrentYear;
        const int newYear = year + 3;
        QVERIFY(OtherCopyChanges(newYear));
        const TRows changed = Db()->SelectRows(StateSql);
        int shown = 0;
        SetModalRunner([&shown](QDialog *dialog) {
            auto *options = qobject_cast<TFormOptions *>(dialog);
            if (!options)
                return int(QDialog::Rejected);
            shown = options->SpinCurrentYear->value();
            options->accept();
            return dialog->result();
        });
        QVERIFY(ShowOptionsPage(Main(), opWear));
        SetModalRunner({});
        QCOMPARE(shown, newYear);
        QCOMPARE(StoredYear(), newYear);
        QCOMPARE(CurrentYearLimits().CurrentYear, short(newYear));
        QCOMPARE(Db()->SelectRows(StateSql), changed);
        QCOMPARE(NoticesOf(answerer, newYear), 1);
    }
};

// The other copy: "change YEAR" changes the year from start to end; "hold YEAR" starts the change and holds it at
// its first bridge until told "go", then ends it and answers "written".
int RunOtherCopy(const QString &task)
{
    return RunOtherCopyProgram([&](TFormMain *) {
        const int year = task.section(u' ', 1).toInt();
        if (task.startsWith(u"change")) {
            if (!ChangeCurrentYearOfDatabase(FormDamage(), year))
                return 5;
            return HoldUntilKilled();
        }
        bool held = false;
        const bool written = ChangeCurrentYearOfDatabase(FormDamage(), year, [&held](int, int) {
            if (!std::exchange(held, true)) {
                std::cout << "locked" << std::endl;
                std::string line;
                std::getline(std::cin, line);
            }
            return true;
        });
        std::cout << (written ? "written" : "stopped") << std::endl;
        std::string line;
        std::getline(std::cin, line);
        return 0;
    });
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (const std::optional<int> copy = RunAsOtherCopy(RunOtherCopy))
        return *copy;
    TestYearCopies test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_year_copies.moc"
