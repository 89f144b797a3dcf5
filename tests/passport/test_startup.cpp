#include "framework/forms/form_about.h"
#include "framework/settings/config.h"
#include "passport/main/form_main.h"
#include "passport/main/form_statistic.h"
#include "passport/main/startup.h"
#include "platform/base/app_title.h"
#include "platform/base/exceptions.h"
#include "platform/registry/registry.h"
#include "platform/shell/single_instance.h"
#include "platform/text/format.h"
#include "platform/ui/application.h"
#include "platform/ui/modal.h"
#include "platform/ui/wait_cursor.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <thread>

namespace {

constexpr qint64 Hour = 3600000;
constexpr qint64 Day = 24 * Hour;

// Presses a button of the exit dialog once it is up.
void AnswerExitDialog(const char *button)
{
    QTimer::singleShot(0, [button] {
        auto *dialog = qobject_cast<TFormStatistic *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        if (qstrcmp(button, "Esc") == 0)
            dialog->reject();
        else
            dialog->findChild<QPushButton *>(QLatin1String(button))->click();
    });
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_home = nullptr;

private Q_SLOTS:
    void init()
    {
        m_home = new QTemporaryDir;
        qputenv("VELMAROD_HOME", m_home->path().toUtf8());
        ResetRegistryCache();
        SetCanContinue(true);
        CreateConfig();
    }
    void cleanup()
    {
        SetModalRunner({});
        FreeConfig();
        ResetRegistryCache();
        delete m_home;
    }

    void workTimeTexts_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("total");
        QTest::newRow("nothing yet") << qint64(0) << 0.0 << QStringLiteral("\t00:00:00.000")
                                     << QStringLiteral("0 days\t00:00:00.000");
        QTest::newRow("milliseconds") << qint64(999) << 0.0 << QStringLiteral("\t00:00:00.999")
                                      << QStringLiteral("0 days\t00:00:00.999");
        QTest::newRow("25 hours: the day is not in the run text")
            << 25 * Hour << 0.0 << QStringLiteral("\t01:00:00.000") << QStringLiteral("1 days\t01:00:00.000");
        QTest::newRow("total carried over midnight") << 3 * Hour << 2.0 + 22.0 / 24 << QStringLiteral("\t03:00:00.000")
                                                     << QStringLiteral("3 days\t01:00:00.000");
        // Beyond what a 32-bit millisecond counter holds (24.8 days).
        QTest::newRow("a run of 30 days and 5 seconds")
            << 30 * Day + 5000 << 10.0 << QStringLiteral("\t00:00:05.000") << QStringLiteral("40 days\t00:00:05.000");
        QTest::newRow("a run of 400 days") << 400 * Day + 2 * Hour << 0.0 << QStringLiteral("\t02:00:00.000")
                                           << QStringLiteral("400 days\t02:00:00.000");
    }
    void workTimeTexts()
    {
        QFETCH(qint64, elapsed);
        QFETCH(double, stored);
        QFETCH(QString, run);
        QFETCH(QString, total);
        const TWorkTimeTexts texts = ComputeWorkTime(elapsed, stored);
        QCOMPARE(texts.RunText, run);
        QCOMPARE(texts.TotalText, total);
        QCOMPARE(qRound64(texts.NewTotal * Day), qRound64(stored * Day) + elapsed);
    }

    void statisticText()
    {
        const TWorkTimeTexts texts = ComputeWorkTime(25 * Hour, 0);
        QCOMPARE(StatisticText(texts),
                 QStringLiteral("Чтобы закрыть Velmarod, нажмите кнопку \"Конец\".\r\n\r\n"
                                "Чтобы продолжить работу, нажмите кнопку \"Продолжить\".\r\n\r\n"
                                "Время работы:\t01:00:00.000\r\nОбщее:\t1 days\t01:00:00.000\r\n"));
    }

    void startErrorText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<QString>("expected");
        const QString tail = QStringLiteral("\rНевозможно запустить программу.\rОбратитесь к поставщику программы.");
        QTest::newRow("message") << 0 << false << QStringLiteral("Нет файла") + tail;
        QTest::newRow("already reported") << 0 << true << QString();
        QTest::newRow("empty message") << 1 << false << QString();
        QTest::newRow("silent abort") << 2 << false << QString();
    }
    void startErrorText()
    {
        QFETCH(int, kind);
        QFETCH(bool, reported);
        QFETCH(QString, expected);
        if (kind == 0)
            QCOMPARE(StartErrorText(Exception(QStringLiteral("Нет файла")), reported), expected);
        else if (kind == 1)
            QCOMPARE(StartErrorText(Exception(QString()), reported), expected);
        else
            QCOMPARE(StartErrorText(EAbort(), reported), expected);
    }

    void bridgeArgument_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("number");
        QTest::newRow("number") << QStringLiteral("12") << true << 12;
        QTest::newRow("negative") << QStringLiteral("-3") << true << -3;
        QTest::newRow("letters") << QStringLiteral("x") << false << 0;
        QTest::newRow("empty") << QString() << false << 0;
        QTest::newRow("too large") << QStringLiteral("99999999999") << false << 0;
    }
    void bridgeArgument()
    {
        QFETCH(QString, argument);
        QFETCH(bool, ok);
        QFETCH(int, number);
        int value = 0;
        QCOMPARE(ParseStartBridgeArgument(argument, value), ok);
        if (ok)
            QCOMPARE(value, number);
    }

    void settingsProblemsText()
    {
        QVERIFY(SettingsProblemsText({}, {}).isEmpty());
        const QString text =
            SettingsProblemsText({QStringLiteral("Software\\Velmarod\\2.0\\State\\DelayTime")},
                                 {QStringLiteral("HKEY_CURRENT_USER.reg, строка 7: не удалось разобрать значение")});
        QVERIFY(text.contains(QStringLiteral("строка 7")));
        QVERIFY(text.contains(QStringLiteral("State\\DelayTime")));
    }

    void placement_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<bool>("storedMaximized");
        QTest::newRow("ordinary window") << QRect(10, 20, 600, 450) << false << false;
        QTest::newRow("full screen, not maximized") << QRect(0, 0, 1280, 800) << false << true;
        QTest::newRow("maximized") << QRect(0, 0, 1280, 800) << true << true;
        QTest::newRow("wide but not high") << QRect(0, 0, 1280, 700) << false << false;
    }
    void placement()
    {
        QFETCH(QRect, frame);
        QFETCH(bool, maximized);
        QFETCH(bool, storedMaximized);
        const TStoredPlacement stored =
            PlacementToSettings(frame, frame.size() - QSize(8, 30), maximized, QSize(1280, 800));
        QCOMPARE(stored.Maximized, storedMaximized);
        QCOMPARE(stored.Left, frame.left());
        QCOMPARE(stored.Top, frame.top());
        QCOMPARE(stored.Width, frame.width() - 8);
    }

    void placementCutToTheScreen()
    {
        const QRect screen(0, 0, 1024, 768);
        const TWindowPlacement big = PlacementFromSettings(20, 30, 5000, 4000, false, screen, QSize(8, 30));
        QCOMPARE(big.Geometry, QRect(30, 20, 1016, 738));
        const TWindowPlacement max = PlacementFromSettings(20, 30, 600, 450, true, screen, QSize(8, 30));
        QVERIFY(max.Maximized);
        QCOMPARE(max.Geometry, screen);
    }

    void exitDialogButtons()
    {
        TFormStatistic dialog;
        dialog.SetElapsedOverride(25 * Hour);
        dialog.FormShow();
        QVERIFY(dialog.BtnContinue->isEnabled());
        QVERIFY(dialog.MemoStatistics->toPlainText().contains(QStringLiteral("Время работы:\t01:00:00.000")));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Выход из Velmarod"));
        SetCanContinue(false);
        dialog.FormShow();
        QVERIFY(!dialog.BtnContinue->isEnabled());
    }

    // "Продолжить" keeps the window and stores nothing; "Конец" stores the new total.
    void closePath()
    {
        GetConfig()->SetWorkAllTime(2.0);
        TFormMain main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        AnswerExitDialog("BtnContinue");
        QVERIFY(!main.close());
        QVERIFY(main.isVisible());
        QCOMPARE(GetConfig()->WorkAllTime(), 2.0);

        AnswerExitDialog("BtnEnd");
        QVERIFY(main.close());
        QVERIFY(GetConfig()->WorkAllTime() > 2.0);
    }

    // The exit dialog is run through the modal seam, so a script can answer it without a nested loop.
    void exitDialogThroughModalSeam()
    {
        TFormMain main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QStringList pressed;
        SetModalRunner([&](QDialog *dialog) {
            auto *exit = qobject_cast<TFormStatistic *>(dialog);
            if (!exit)
                return int(mrNone);
            QPushButton *button = pressed.isEmpty() ? exit->BtnContinue : exit->BtnEnd;
            pressed << button->objectName();
            button->click();
            return exit->result();
        });
        QVERIFY(!main.close());
        QVERIFY(main.close());
        QCOMPARE(pressed, (QStringList{QStringLiteral("BtnContinue"), QStringLiteral("BtnEnd")}));
    }

    // After a forced close only "Конец" is offered; leaving the dialog otherwise ends all the same.
    void forcedCloseOffersOnlyEnd()
    {
        TFormMain main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        bool continueEnabled = true;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<TFormStatistic *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            continueEnabled = dialog->BtnContinue->isEnabled();
            dialog->reject();
        });
        main.ForceClose();
        QVERIFY(!continueEnabled);
        QVERIFY(!main.isVisible());
        QVERIFY(!CanContinue());
    }

    void startFailureClosesAtIdle()
    {
        TFormMain main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.ReportStartFailure();
        AnswerExitDialog("Esc");
        QTRY_VERIFY(!main.isVisible());
        QVERIFY(!main.StartFailed);
    }

    void destructionStoresPlacementAndSettings()
    {
        {
            TFormMain main;
            main.setWindowState(Qt::WindowNoState);
            main.setGeometry(40, 50, 500, 300);
            main.FormDestroy();
        }
        QVERIFY(!GetConfig());
        ResetRegistryCache();
        TRegistry reg;
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Velmarod\\2.0\\State"), false));
        QCOMPARE(reg.ReadInteger(QStringLiteral("Width")), 500);
        QCOMPARE(reg.ReadInteger(QStringLiteral("Height")), 300);
        QCOMPARE(reg.ReadString(QStringLiteral("Maximized")), QStringLiteral("False"));
        CreateConfig(); // for cleanup()
    }

    // The window owns the splash it was given: it frees it with the wait cursor at its first
    // activation, and a splash still held goes with the window.
    void splashFreedAtActivationOrWithTheWindow_data()
    {
        QTest::addColumn<bool>("activate");
        QTest::newRow("first activation") << true;
        QTest::newRow("window destroyed first") << false;
    }
    void splashFreedAtActivationOrWithTheWindow()
    {
        QFETCH(bool, activate);
        QPointer<TFormAbout> splash;
        {
            TFormMain main;
            auto owned = std::make_unique<TFormAbout>(nullptr, true);
            splash = owned.get();
            main.SetSplash(std::move(owned));
            BeginWaitCursor();
            if (activate) {
                main.show();
                main.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&main));
                QTRY_VERIFY(!splash);
                QCOMPARE(BusyCursorCount(), 0);
            }
            main.FormDestroy();
        }
        QVERIFY(!splash);
        while (BusyCursorCount() > 0)
            EndWaitCursor();
        CreateConfig(); // for cleanup()
    }

    void laterCopyAsksTheRunningOneToComeForward()
    {
        const QString title = QStringLiteral("Проверка одного экземпляра");
        TInstanceGuard first(QStringLiteral("TFormMain"), title);
        QVERIFY(first.TryAcquire());
        QVERIFY(first.Listen());
        TInstanceGuard second(QStringLiteral("TFormMain"), title);
        QVERIFY(!second.TryAcquire());

        QSignalSpy spy(&first, &TInstanceGuard::ActivateRequested);
        bool answered = false;
        std::thread client([&] { answered = ActivateAppWindow(QStringLiteral("TFormMain"), title, 5000); });
        QVERIFY(spy.wait(5000));
        client.join();
        QVERIFY(answered);
        QVERIFY(!ActivateAppWindow(QStringLiteral("TFormMain"), QStringLiteral("Другое окно"), 200));
    }

    // The real program: a second start ends at once while the first runs on.
    void secondStartEndsAtOnce()
    {
        // Its system and buffer databases live in the test's own folder.
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("SystemDB")));
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("FormDB")));
        QVERIFY(QFile::copy(QStringLiteral(VELMAROD_SYSTEM_DB),
                            m_home->filePath(QStringLiteral("SystemDB/system.sqlite"))));
        GetConfig()->SetFolderSystemDB(m_home->filePath(QStringLiteral("SystemDB")));
        GetConfig()->SetFolderFormDB(m_home->filePath(QStringLiteral("FormDB")));
        GetConfig()->Save();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMAROD_HOME"), m_home->path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(VELMAROD_EXE), {});
        QVERIFY(first.waitForStarted(5000));
        // Wait until the first copy answers on its socket.
        QTRY_VERIFY_WITH_TIMEOUT(ActivateAppWindow(QStringLiteral("TFormMain"), SApplicationTitle(), 500), 10000);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(VELMAROD_EXE), {});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);
        first.kill();
        first.waitForFinished(5000);
    }
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    SetApplicationTitle(SApplicationTitle());
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_startup.moc"
