/*
 * Qt Test suite for how a desktop program starts, places its window, closes and yields to a copy
 * already running. The plain functions are checked from data tables, the windows in this process,
 * and two tests launch the built executable. Each test gets its own home folder, named by
 * VELMAROD_HOME, and the settings object and registry cache are built on it, so the variable has
 * to be set before either is used. Dialogs and message boxes are answered by timers or by hooks
 * installed for the moment, since an unanswered one would block the run.
 */
#include "framework/forms/form_about.h"
#include "framework/settings/config.h"
#include "framework/settings/settings_problems.h"
#include "passport/main/form_main.h"
#include "passport/main/form_statistic.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "platform/base/app_title.h"
#include "platform/base/exceptions.h"
#include "platform/registry/registry.h"
#include "platform/shell/single_instance.h"
#include "platform/text/format.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/wait_cursor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <limits>

#include <thread>

namespace {

// Both are milliseconds in 64 bits: a day is 86,400,000, so 30 days give 2,592,000,000, past the
// 2,147,483,647 an int can hold.
constexpr qint64 Hour = 3600000;
constexpr qint64 Day = 24 * Hour;

// Presses a button of the exit dialog once it is up.
void AnswerExitDialog(const char *button)
{
    // The zero timer fires in the next event loop that turns, which is the dialog's own. This must
    // therefore be called before the statement that opens the dialog. The captured pointer has to
    // outlive the timer; the callers pass string literals.
    QTimer::singleShot(0, [button] {
        // A failed QVERIFY returns from this lambda alone; the failure is recorded and the calling
        // test runs on.
        auto *dialog = qobject_cast<TFormStatistic *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // "Esc" is not an object name but stands for leaving the dialog by reject(). Other values
        // are looked up as the objectName of a button.
        if (qstrcmp(button, "Esc") == 0)
            dialog->reject();
        else
            dialog->findChild<QPushButton *>(QLatin1String(button))->click();
    });
}

// A settings export as Windows writes it: UTF-16LE with a byte-order mark, CR LF lines.
QByteArray WindowsSettingsExport(const QString &systemFolder, const QString &formFolder)
{
    // A string in the export has its backslashes doubled: C:\Program becomes C:\\Program between
    // the quotes.
    const auto quoted = [](QString value) {
        return u'"' + value.replace(u'\\', QStringLiteral("\\\\")) + u'"';
    };
    // The third folder is escaped by hand instead of through quoted(): four backslashes in the
    // source are two in the file and one in the path. Its Cyrillic letters make the encoding
    // matter.
    const QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                        "[HKEY_CURRENT_USER\\Software\\Velmarod\\2.0\\State]\r\n"
                                        "\"FolderSystemDB\"=")
                         + quoted(systemFolder) + QStringLiteral("\r\n\"FolderFormDB\"=") + quoted(formFolder)
                         + QStringLiteral("\r\n\"FolderDatabase\"=\"C:\\\\Мосты\\\\Район 1\"\r\n\r\n");
    // The byte-order mark has to be asked for by the flag. encode() gives a lazy result that
    // refers to the encoder and the text; the return turns it into bytes while both still exist.
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

// Every file under the folder with its bytes.
QMap<QString, QByteArray> FolderContents(const QString &folder)
{
    // Keyed by path in a sorted map, so two snapshots of one folder compare equal exactly when the
    // same files hold the same bytes.
    QMap<QString, QByteArray> contents;
    // Hidden files are listed too, so a dot file left behind by the program would show up as a
    // difference.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // A file that cannot be opened keeps its key with empty bytes, so its presence still
        // counts in a comparison.
        contents.insert(it.filePath(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return contents;
}

// Looks through the top-level widgets of this process. It is called while a message box is being
// answered, to tell whether the splash would stand over it.
bool SplashVisible()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (qobject_cast<TFormAbout *>(window) && window->isVisible())
            return true;
    return false;
}

} // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each data row. A
// slot ending in _data fills the table for the slot of the same name, and QFETCH finds the columns
// by name and type, so the two must be changed together. m_home is owned here from init() to
// cleanup().
class TestStartup : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_home = nullptr;

private Q_SLOTS:
    // The order counts: the home folder is named first, then the cached registry is dropped, and
    // the settings object is created last, so that it starts from the new empty folder and not
    // from the previous test's values.
    void init()
    {
        m_home = new QTemporaryDir;
        qputenv("VELMAROD_HOME", m_home->path().toUtf8());
        ResetRegistryCache();
        // The flag is shared by the whole process and is left false by exitDialogButtons() and
        // forcedCloseOffersOnlyEnd(), so it is set again for the next test.
        SetCanContinue(true);
        CreateConfig();
    }
    // Runs after a failed test as well. The settings object goes while its folder still exists,
    // then the cache, and the folder last.
    void cleanup()
    {
        // A runner may hold references to locals of the test that installed it, so it must not
        // outlive that test.
        SetModalRunner({});
        FreeConfig();
        ResetRegistryCache();
        delete m_home;
    }

    // The elapsed time is in milliseconds, the stored total in days with a fraction. The run text
    // drops whole days and shows the rest, while the total text counts them.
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
        // 2 days 22 hours stored plus a run of 3 hours make 73 hours, shown as 3 days and 01:00.
        QTest::newRow("total carried over midnight") << 3 * Hour << 2.0 + 22.0 / 24 << QStringLiteral("\t03:00:00.000")
                                                     << QStringLiteral("3 days\t01:00:00.000");
        // Beyond what a 32-bit millisecond counter holds (24.8 days).
        QTest::newRow("a run of 30 days and 5 seconds")
            << 30 * Day + 5000 << 10.0 << QStringLiteral("\t00:00:05.000") << QStringLiteral("40 days\t00:00:05.000");
        // 400 days and 2 hours are 34,567,200,000 ms, beyond even an unsigned 32-bit counter.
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
        // The totals are fractions of a day in a double, so they are compared as whole
        // milliseconds. In the midnight row 252,000,000 + 10,800,000 gives 262,800,000, which is
        // 73 hours.
        QCOMPARE(qRound64(texts.NewTotal * Day), qRound64(stored * Day) + elapsed);
    }

    void statisticText()
    {
        const TWorkTimeTexts texts = ComputeWorkTime(25 * Hour, 0);
        // The run text brings its own leading tab and the total text does not, so the tab after
        // "Общее:" has to come from StatisticText(). Comparing the whole string also fixes the CR
        // LF line ends.
        QCOMPARE(StatisticText(texts),
                 QStringLiteral("Чтобы закрыть Velmarod, нажмите кнопку \"Конец\".\r\n\r\n"
                                "Чтобы продолжить работу, нажмите кнопку \"Продолжить\".\r\n\r\n"
                                "Время работы:\t01:00:00.000\r\nОбщее:\t1 days\t01:00:00.000\r\n"));
    }

    // The kind selects which exception the test builds: 0 has a message, 1 has an empty one, 2 is
    // EAbort. An empty expected text means there is nothing to show.
    void startErrorText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<QString>("expected");
        // The tail starts with a carriage return, which parts it from the exception's own message.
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

    // The last row, 99999999999, is made of digits alone but does not fit an int, so it must be
    // refused and not wrapped round.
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
        // The output value is checked on success alone; what it holds after a refused argument is
        // left open.
        if (ok)
            QCOMPARE(value, number);
    }

    void settingsProblemsText()
    {
        // With both lists empty the message is empty too, which is how a caller can tell there is
        // nothing to report.
        QVERIFY(SettingsProblemsMessage({}, {}).isEmpty());
        // The first list takes paths of settings values, the second ready-made lines about the
        // file. An entry from each has to reach the text.
        const QString text =
            SettingsProblemsMessage({QStringLiteral("Software\\Velmarod\\2.0\\State\\DelayTime")},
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
        // A frame as large as the 1280 x 800 screen is stored as maximized even though the window
        // does not say so. The last row shows that the full width is not enough when the height is
        // 700.
        QTest::newRow("full screen, not maximized") << QRect(0, 0, 1280, 800) << false << true;
        QTest::newRow("maximized") << QRect(0, 0, 1280, 800) << true << true;
        QTest::newRow("wide but not high") << QRect(0, 0, 1280, 700) << false << false;
    }
    void placement()
    {
        QFETCH(QRect, frame);
        QFETCH(bool, maximized);
        QFETCH(bool, storedMaximized);
        // The second argument is the size without the frame, here 8 less in width and 30 less in
        // height; the last argument is the size of the screen.
        const TStoredPlacement stored =
            PlacementToSettings(frame, frame.size() - QSize(8, 30), maximized, QSize(1280, 800));
        QCOMPARE(stored.Maximized, storedMaximized);
        QCOMPARE(stored.Left, frame.left());
        QCOMPARE(stored.Top, frame.top());
        // The corner is stored from the frame but the width from the inner size: a frame 600 wide
        // is stored as 592.
        QCOMPARE(stored.Width, frame.width() - 8);
    }

    void placementCutToTheScreen()
    {
        const QRect screen(0, 0, 1024, 768);
        // The arguments go top, left, width, height. The size is cut to what the frame leaves,
        // 1024 - 8 = 1016 by 768 - 30 = 738, and then the corner can only be 0, 0.
        const TWindowPlacement big = PlacementFromSettings(20, 30, 5000, 4000, false, screen, QSize(8, 30));
        QCOMPARE(big.Geometry, QRect(0, 0, 1016, 738));
        // For a maximized window the geometry is the whole screen, with neither the frame taken
        // off nor the stored corner used.
        const TWindowPlacement max = PlacementFromSettings(20, 30, 600, 450, true, screen, QSize(8, 30));
        QVERIFY(max.Maximized);
        QCOMPARE(max.Geometry, screen);
    }

    // Whatever the settings hold, the window's whole frame comes out on the screen and no sum of them overflows;
    // a placement stored on a larger screen is cut and moved back onto a smaller one.
    void placementOfDamagedSettings_data()
    {
        // Top comes before left here, while QRect takes left first: the row with 20 and 30 expects
        // a rectangle at (30, 20).
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("geometry");
        constexpr int Huge = std::numeric_limits<int>::max();
        constexpr int Least = std::numeric_limits<int>::min();
        const QRect small(0, 0, 1024, 768);
        QTest::newRow("largest size") << 20 << 30 << Huge << Huge << small << QRect(0, 0, 1016, 738);
        // The corner is pulled back until the frame fits: 1024 - 8 - 600 = 416 and 768 - 30 - 450
        // = 288.
        QTest::newRow("largest corner") << Huge << Huge << 600 << 450 << small << QRect(416, 288, 600, 450);
        // A negative size is treated like the zero size of the next row and gives 600 x 450. The
        // negative corner is moved to the screen's own corner.
        QTest::newRow("least values") << Least << Least << Least << Least << small << QRect(0, 0, 600, 450);
        QTest::newRow("no size") << 20 << 30 << 0 << 0 << small << QRect(30, 20, 600, 450);
        QTest::newRow("largest of all on 1280 x 800")
            << Huge << Huge << Huge << Huge << QRect(0, 0, 1280, 800) << QRect(0, 0, 1272, 770);
        // The size fits and is kept; the corner moves from (900, 200) to 1280 - 8 - 1000 = 272 and
        // 900 - 30 - 700 = 170.
        QTest::newRow("from 1920 x 1080 on 1280 x 900, right part")
            << 200 << 900 << 1000 << 700 << QRect(0, 0, 1280, 900) << QRect(272, 170, 1000, 700);
        // 1912 x 1050 filled the larger screen; here it is cut to 1280 - 8 = 1272 by 900 - 30 =
        // 870.
        QTest::newRow("from 1920 x 1080 on 1280 x 900, whole screen")
            << 0 << 0 << 1912 << 1050 << QRect(0, 0, 1280, 900) << QRect(0, 0, 1272, 870);
        // The limits are counted from the screen's origin, not from zero: the left edge ends at
        // 1280 + 1024 - 8 - 600 = 1696, and the top of -5 rises to 28.
        QTest::newRow("second screen below a panel")
            << -5 << Huge << 600 << 450 << QRect(1280, 28, 1024, 740) << QRect(1696, 28, 600, 450);
    }
    void placementOfDamagedSettings()
    {
        QFETCH(int, top);
        QFETCH(int, left);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QRect, screen);
        QFETCH(QRect, geometry);
        const QSize frame(8, 30);
        const TWindowPlacement placement = PlacementFromSettings(top, left, width, height, false, screen, frame);
        QVERIFY(!placement.Maximized);
        QCOMPARE(placement.Geometry, geometry);
        // The geometry holds the corner of the frame but the size without it, so the frame is
        // added to the size before asking whether the screen contains it.
        QVERIFY(screen.contains(QRect(placement.Geometry.topLeft(), placement.Geometry.size() + frame)));
    }

    // The window made from settings of any placement stands on the screen with its whole frame.
    void windowPlacedOnTheScreen_data()
    {
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        constexpr int Huge = std::numeric_limits<int>::max();
        QTest::newRow("largest corner") << Huge << Huge << 600 << 450;
        QTest::newRow("largest of all") << Huge << Huge << Huge << Huge;
        QTest::newRow("from a larger screen") << 200 << 900 << 1800 << 1000;
    }
    void windowPlacedOnTheScreen()
    {
        QFETCH(int, top);
        QFETCH(int, left);
        QFETCH(int, width);
        QFETCH(int, height);
        // The settings must hold the placement before the window is constructed, as the window
        // takes it from there.
        TVelmarodConfig *config = GetConfig();
        config->SetTopPosition(top);
        config->SetLeftPosition(left);
        config->SetWidth(width);
        config->SetHeight(height);
        config->SetMaximized(false);
        TFormMain main;
        main.show();
        // The frame is put round the window by the platform, so frameGeometry() is read after the
        // window has been exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        const QRect available = main.screen()->availableGeometry();
        QVERIFY2(available.contains(main.frameGeometry()), qPrintable(QDebug::toString(main.frameGeometry())));
        main.FormDestroy();
    }

    void exitDialogButtons()
    {
        TFormStatistic dialog;
        // Replaces the measured running time by 25 hours, so the text is the same on each run; the
        // day shows in the total and not in the run line.
        dialog.SetElapsedOverride(25 * Hour);
        dialog.FormShow();
        QVERIFY(dialog.BtnContinue->isEnabled());
        QVERIFY(dialog.MemoStatistics->toPlainText().contains(QStringLiteral("Время работы:\t01:00:00.000")));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Выход из Velmarod"));
        SetCanContinue(false);
        // FormShow() is called by hand, without showing the dialog. The second call is needed
        // because the button takes its state from the CanContinue flag when the dialog is
        // prepared.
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

        // Has to be queued before close(), which does not return until the exit dialog has been
        // left.
        AnswerExitDialog("BtnContinue");
        // close() returns false when the window refuses the close event, which is how "Продолжить"
        // shows here.
        QVERIFY(!main.close());
        QVERIFY(main.isVisible());
        QCOMPARE(GetConfig()->WorkAllTime(), 2.0);

        AnswerExitDialog("BtnEnd");
        QVERIFY(main.close());
        // The length of the run differs from one machine to the next, so it is enough that the
        // total has grown from 2 days.
        QVERIFY(GetConfig()->WorkAllTime() > 2.0);
    }

    // The exit dialog is run through the modal seam, so a script can answer it without a nested loop.
    void exitDialogThroughModalSeam()
    {
        TFormMain main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QStringList pressed;
        // The runner takes the place of the dialog's own loop: it gets the dialog, must finish it
        // and returns the result code. The cast to int keeps both returns of the lambda the same
        // type.
        SetModalRunner([&](QDialog *dialog) {
            auto *exit = qobject_cast<TFormStatistic *>(dialog);
            if (!exit)
                return int(mrNone);
            // The list of pressed buttons doubles as the state: while it is empty the answer is
            // "Продолжить", after that "Конец". The two close() calls below rely on that order.
            QPushButton *button = pressed.isEmpty() ? exit->BtnContinue : exit->BtnEnd;
            pressed << button->objectName();
            // click() runs the button's handlers before it returns, so result() on the next line
            // already holds the outcome.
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
        // Starts as true, the value that fails the check below, so the test cannot pass if the
        // dialog did not come up.
        bool continueEnabled = true;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<TFormStatistic *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            continueEnabled = dialog->BtnContinue->isEnabled();
            // Leaves the dialog as Esc would; after a forced close the window must be gone all the
            // same.
            dialog->reject();
        });
        // Returns after the dialog has been left, so the variables the timer's lambda holds by
        // reference are still alive when it runs.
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
        // Must return without opening the dialog, because the answer is queued on the next line.
        // The dialog comes up later, when QTRY_VERIFY turns the event loop.
        main.ReportStartFailure();
        AnswerExitDialog("Esc");
        QTRY_VERIFY(!main.isVisible());
        // The mark of the failed start has to be taken back by then, so that it does not cause
        // another closing.
        QVERIFY(!main.StartFailed);
    }

    void destructionStoresPlacementAndSettings()
    {
        {
            TFormMain main;
            // A window that took a maximized state from the settings would store that instead of
            // the geometry set on the next line.
            main.setWindowState(Qt::WindowNoState);
            main.setGeometry(40, 50, 500, 300);
            main.FormDestroy();
        }
        // The settings object is gone once the window has been torn down, so code that runs later
        // must not use GetConfig() without creating it anew.
        QVERIFY(!GetConfig());
        // Drops what is held in memory, so the values read below come from the stored settings and
        // prove that they were written.
        ResetRegistryCache();
        TRegistry reg;
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Velmarod\\2.0\\State"), false));
        // The width and height stored are those of the inner area given to setGeometry(), without
        // the frame.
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
        // A QPointer turns null when its object is deleted, so it can watch the splash after the
        // ownership has moved to the window.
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
                // Deletion may wait for a later turn of the event loop, hence the repeated check
                // instead of a single one.
                QTRY_VERIFY(!splash);
                QCOMPARE(BusyCursorCount(), 0);
            }
            main.FormDestroy();
        }
        QVERIFY(!splash);
        // The wait cursor is counted for the whole process. Any count still open is closed here,
        // since other tests expect it to reach 0.
        while (BusyCursorCount() > 0)
            EndWaitCursor();
        CreateConfig(); // for cleanup()
    }

    // A start that fails writes no settings, shows one box and never one beneath the splash. A system database
    // that is missing, empty or not one of ours is named with its folder under "Ошибка запуска".
    void failedStart_data()
    {
        // The second column tells what to put into the folder: "-" makes no file, an empty array
        // an empty file, text starting with CREATE is run as a script in a real database, and
        // other bytes are written as they are.
        QTest::addColumn<QString>("systemFolder");
        QTest::addColumn<QByteArray>("systemFile"); // "-" for none
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("beginning");
        const QString notFound = QStringLiteral("Не найдена системная база данных.");
        QTest::newRow("Windows folders of a settings export")
            << QStringLiteral("C:\\Program Files\\Velmarod\\SystemDB") << QByteArray("-")
            << QStringLiteral("Ошибка запуска") << notFound;
        QTest::newRow("folder without the file")
            << QStringLiteral("SystemDB") << QByteArray("-") << QStringLiteral("Ошибка запуска") << notFound;
        QTest::newRow("empty file") << QStringLiteral("SystemDB") << QByteArray() << QStringLiteral("Ошибка запуска")
                                    << notFound;
        QTest::newRow("not a database") << QStringLiteral("SystemDB") << QByteArray(4096, 'x')
                                        << QStringLiteral("Ошибка запуска") << notFound;
        // This file opens as a database, so the start gets past that check and fails later, under
        // another caption. The empty beginning tells the test to check the end of the message
        // instead.
        QTest::newRow("a database of other tables: the window fails")
            << QStringLiteral("SystemDB") << QByteArray("CREATE TABLE Powers (Pow_No INTEGER);")
            << QStringLiteral("Ошибка") << QString();
    }
    void failedStart()
    {
        QFETCH(QString, systemFolder);
        QFETCH(QByteArray, systemFile);
        QFETCH(QString, caption);
        QFETCH(QString, beginning);
        // The settings object made by init() belongs to the old folder. It is freed before the
        // variable changes, so that the run under test begins without one.
        FreeConfig();
        // The settings get a folder apart from the databases, so that the comparison at the end
        // covers nothing but settings files.
        const QString settings = m_home->filePath(QStringLiteral("settings"));
        QVERIFY(QDir().mkpath(settings));
        qputenv("VELMAROD_HOME", QFile::encodeName(settings));
        ResetRegistryCache();
        const QString formFolder = m_home->filePath(QStringLiteral("FormDB"));
        QVERIFY(QDir().mkpath(formFolder));
        // A colon marks the Windows path, which is used as it stands and not created. The other
        // names are placed under the test's home folder.
        if (!systemFolder.contains(u':')) {
            systemFolder = m_home->filePath(systemFolder);
            QVERIFY(QDir().mkpath(systemFolder));
            const QString path = systemFolder + QStringLiteral("/system.sqlite");
            if (systemFile.startsWith("CREATE")) {
                // The database object ends with this block, before the program is started on the
                // same file.
                TDatabase db(QStringLiteral("Maker"), QStringLiteral("system.sqlite"));
                db.Open(systemFolder, true);
                db.ExecScript(QString::fromUtf8(systemFile));
            } else if (systemFile != "-") {
                QFile file(path);
                // Opening for writing already creates the file, so the row with no bytes ends up
                // with an empty file and not a missing one.
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(systemFile);
            }
        }
        QFile exported(settings + QStringLiteral("/HKEY_CURRENT_USER.reg"));
        QVERIFY(exported.open(QIODevice::WriteOnly));
        exported.write(WindowsSettingsExport(systemFolder, formFolder));
        // Closing flushes the bytes to disk, which both the snapshot on the next line and the
        // program's own reading need.
        exported.close();
        const QMap<QString, QByteArray> before = FolderContents(settings);

        QStringList shown;
        bool splashOverBox = false;
        SetMessageBoxAnswerer([&](const QString &text, const QString &caption, unsigned flags) {
            // One entry per box, with its parts joined by '|' and split again below; the flags are
            // written in hexadecimal, so the expected value has to be as well.
            shown << caption + u'|' + text + u'|' + QString::number(flags, 16);
            // Once true it stays true, so a splash seen over one box is not hidden by a later box
            // without it.
            splashOverBox = splashOverBox || SplashVisible();
            return IDOK;
        });
        bool started = true;
        {
            // The run is destroyed at the end of this block, before the checks, so whatever its
            // teardown shows or writes is counted too.
            TVelmarodRun run;
            started = run.Start();
        }
        // The answerer refers to locals of this function and cleanup() does not remove it. It is
        // taken away before the first check, because a failed QVERIFY leaves the function at once.
        SetMessageBoxAnswerer({});

        QVERIFY(!started);
        QCOMPARE(shown.size(), 1);
        QVERIFY(!splashOverBox);
        const QStringList parts = shown.first().split(u'|');
        QCOMPARE(parts.at(0), caption);
        if (beginning.isEmpty()) {
            // The beginning depends on the error met inside, so the fixed ending is checked.
            QVERIFY2(parts.at(1).endsWith(QStringLiteral("Невозможно запустить программу.\rОбратитесь к поставщику "
                                                         "программы.")),
                     qPrintable(parts.at(1)));
        } else {
            QVERIFY2(parts.at(1).startsWith(beginning), qPrintable(parts.at(1)));
            // The folder appears in the message with the platform's separators, so the expected
            // path is converted in the same way.
            QVERIFY2(parts.at(1).contains(QDir::toNativeSeparators(systemFolder)), qPrintable(parts.at(1)));
            QVERIFY(parts.at(1).endsWith(QStringLiteral("Повторите установку программы.")));
            QCOMPARE(parts.at(2), QString::number(MB_OK | MB_ICONERROR, 16));
        }
        // Equal maps mean that no file was added, removed or rewritten, the export itself
        // included.
        QCOMPARE(FolderContents(settings), before);
        CreateConfig(); // for cleanup()
    }

    // A question asked while the main window holds the splash takes it away first, with its wait cursor.
    void questionsOpenOverNoSplash_data()
    {
        QTest::addColumn<bool>("messageBox");
        QTest::newRow("message box") << true;
        QTest::newRow("modal dialog") << false;
    }
    void questionsOpenOverNoSplash()
    {
        QFETCH(bool, messageBox);
        // The main window is not shown here, so it is the question and not a first activation that
        // has to take the splash away.
        TFormMain main;
        auto owned = std::make_unique<TFormAbout>(nullptr, true);
        QPointer<TFormAbout> splash = owned.get();
        splash->show();
        BeginWaitCursor();
        main.SetSplash(std::move(owned));
        // Both start at values that fail the checks, so a question that does not reach the
        // answerer or runner fails the test.
        bool splashShown = true;
        int busy = -1;
        // Called from inside the answerer or runner, which is the moment the user would see the
        // question; looking after it had returned would be too late.
        const auto look = [&] {
            splashShown = splash && splash->isVisible();
            busy = BusyCursorCount();
        };
        if (messageBox) {
            SetMessageBoxAnswerer([&](const QString &, const QString &, unsigned) {
                look();
                return IDOK;
            });
            ShowMessageBox(QStringLiteral("Настройки"), QStringLiteral("Настройки Velmarod"), MB_OK);
            // Removed in the test itself because it refers to locals; the modal runner of the
            // other branch is removed by cleanup().
            SetMessageBoxAnswerer({});
        } else {
            SetModalRunner([&](QDialog *) {
                look();
                return int(mrOk);
            });
            QDialog dialog;
            ExecModal(&dialog);
        }
        QVERIFY(!splashShown);
        QCOMPARE(busy, 0);
        // At the time of the question it is enough that the splash is hidden. The object itself
        // may be deleted a little later.
        QTRY_VERIFY(!splash);
    }

    // The exit dialog's buttons keep their icon and whole caption, also in a large font; its frame has the
    // system menu and the close button only.
    void exitDialogFrame_data()
    {
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("the application's font") << 0;
        QTest::newRow("a large font") << 20;
    }
    void exitDialogFrame()
    {
        QFETCH(int, pixelSize);
        // The font belongs to the whole application, so the old one is kept to be put back for the
        // tests that follow.
        const QFont appFont = QApplication::font();
        if (pixelSize > 0) {
            QFont large = appFont;
            large.setPixelSize(pixelSize);
            QApplication::setFont(large);
        }
        auto dialog = std::make_unique<TFormStatistic>();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QApplication::setFont(appFont);
        for (QPushButton *button : {dialog->BtnEnd, dialog->BtnContinue}) {
            // The size hint covers the icon and the caption, so a narrower button would cut one of
            // them.
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
            // Mapped into the dialog's coordinates, because a button's own position is relative to
            // its parent, which need not be the dialog.
            const QRect inDialog(button->mapTo(dialog.get(), QPoint(0, 0)), button->size());
            QVERIFY(dialog->rect().contains(inDialog));
        }
        // The width has a lower bound alone, which leaves room for wide captions, while the height
        // must be 234 in both rows.
        QVERIFY(dialog->width() >= 342);
        QCOMPARE(dialog->height(), 234);
        const Qt::WindowFlags flags = dialog->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(flags, DialogWindowFlags());
    }

    void laterCopyAsksTheRunningOneToComeForward()
    {
        // The instance name is built from the class name and the title, so this title keeps the
        // two guards apart from the program's own instance.
        const QString title = QStringLiteral("Проверка одного экземпляра");
        TInstanceGuard first(QStringLiteral("TFormMain"), title);
        // Two steps are needed to be the running copy: the lock decides who is first, and
        // listening lets later copies reach it.
        QVERIFY(first.TryAcquire());
        QVERIFY(first.Listen());
        TInstanceGuard second(QStringLiteral("TFormMain"), title);
        QVERIFY(!second.TryAcquire());

        // Created before the client starts, so that a quick request is not missed.
        QSignalSpy spy(&first, &TInstanceGuard::ActivateRequested);
        bool answered = false;
        // The call blocks until it is answered, up to 5 seconds, and the answer comes from the
        // event loop of this thread. Made here directly it would wait for itself, so it runs in a
        // second thread.
        std::thread client([&] { answered = ActivateAppWindow(QStringLiteral("TFormMain"), title, 5000); });
        QVERIFY(spy.wait(5000));
        // The result is read after join(), which orders the other thread's write before this read.
        client.join();
        QVERIFY(answered);
        // Nobody listens under this title, so the call has to give up after 200 ms and return
        // false.
        QVERIFY(!ActivateAppWindow(QStringLiteral("TFormMain"), QStringLiteral("Другое окно"), 200));
    }

    // The real program as the later copy: one number on its command line is sent as the bridge to open.
    void laterCopySendsItsBridge_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("bridge"); // -1: only asked to come forward
        QTest::newRow("one number") << QStringList{QStringLiteral("5")} << 5;
        QTest::newRow("not a number") << QStringList{QStringLiteral("x")} << -1;
        // Two numbers are not taken as a bridge followed by something else; the copy just asks the
        // running one to come forward.
        QTest::newRow("two arguments") << QStringList{QStringLiteral("5"), QStringLiteral("6")} << -1;
        QTest::newRow("none") << QStringList() << -1;
    }
    void laterCopySendsItsBridge()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, bridge);
        // The running copy is this test; lock and socket live in the test's folder.
        const QString temp = m_home->filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(temp));
        const QByteArray savedTemp = qgetenv("TMPDIR");
        // The guard also restores the variable when a check fails and leaves the function early.
        // An unset variable reads as empty and is unset again.
        const auto restoreTemp = qScopeGuard([savedTemp] {
            if (savedTemp.isEmpty())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", savedTemp);
        });
        // Must come before the guard below is made, so that its lock and socket land in this
        // folder. The child inherits the value, as its environment is copied later.
        qputenv("TMPDIR", QFile::encodeName(temp));
        // Class name and title are those of the real program, so the process started below finds
        // an instance already running.
        TInstanceGuard running(QStringLiteral("TFormMain"), SApplicationTitle());
        QVERIFY(running.TryAcquire());
        QVERIFY(running.Listen());
        QSignalSpy activated(&running, &TInstanceGuard::ActivateRequested);
        QSignalSpy asked(&running, &TInstanceGuard::GotoBridgeRequested);

        QProcess later;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        later.setProcessEnvironment(env);
        later.start(QStringLiteral(VELMAROD_EXE), arguments);
        QVERIFY(later.waitForStarted(5000));
        // This macro keeps the event loop turning, which the guard needs to answer the child. A
        // blocking wait for the process would leave the request unanswered.
        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(later.state(), QProcess::NotRunning, 10000);
        QCOMPARE(later.exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.exitCode(), 0);
        // Coming forward is requested once in each row; the bridge signal is expected only where a
        // valid number was the single argument.
        QCOMPARE(asked.count(), bridge < 0 ? 0 : 1);
        if (bridge >= 0)
            QCOMPARE(asked.at(0).at(0).toInt(), bridge);
    }

    // The real program: a second start ends at once while the first runs on.
    void secondStartEndsAtOnce()
    {
        // Its system and buffer databases live in the test's own folder.
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("SystemDB")));
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("FormDB")));
        // The program needs a real system database to get through its start; without one it would
        // end with the error shown in failedStart().
        QVERIFY(QFile::copy(QStringLiteral(VELMAROD_SYSTEM_DB),
                            m_home->filePath(QStringLiteral("SystemDB/system.sqlite"))));
        // The folders are set in this process and saved to disk, because the copies are separate
        // processes and read them from the home folder.
        GetConfig()->SetFolderSystemDB(m_home->filePath(QStringLiteral("SystemDB")));
        GetConfig()->SetFolderFormDB(m_home->filePath(QStringLiteral("FormDB")));
        GetConfig()->Save();
        // The copies keep their lock, socket and run-time files in the test's folder too: the first one is
        // killed, and nothing it leaves may stay behind the test.
        const QString realTemp = QDir::tempPath();
        // The usual temp folder is read before TMPDIR changes, since tempPath() follows that
        // variable. The last two checks look there for leftovers under this name.
        const QString instanceName = InstanceServerName(QStringLiteral("TFormMain"), SApplicationTitle());
        const QString temp = m_home->filePath(QStringLiteral("tmp"));
        const QString runtime = m_home->filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(temp));
        QVERIFY(QDir().mkpath(runtime));
        // Qt expects the runtime directory to be accessible to its owner alone and complains about
        // wider permissions.
        QVERIFY(
            QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const QByteArray savedTemp = qgetenv("TMPDIR");
        const auto restoreTemp = qScopeGuard([savedTemp] {
            if (savedTemp.isEmpty())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", savedTemp);
        });
        // Set for this process as well as for the copies, because the ActivateAppWindow() call
        // below has to look for the socket in the same place.
        qputenv("TMPDIR", QFile::encodeName(temp));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMAROD_HOME"), m_home->path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TMPDIR"), temp);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(VELMAROD_EXE), {});
        QVERIFY(first.waitForStarted(5000));
        // Wait until the first copy answers on its socket.
        QTRY_VERIFY_WITH_TIMEOUT(ActivateAppWindow(QStringLiteral("TFormMain"), SApplicationTitle(), 500), 10000);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(VELMAROD_EXE), {});
        // A blocking wait will do here: the first copy is a process of its own and answers without
        // this one's event loop.
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);
        // The lock file in the test's folder shows that the copies did use it, without which the
        // two checks at the end would prove nothing.
        QVERIFY(QFileInfo::exists(temp + u'/' + instanceName + QStringLiteral(".lock")));
        // A killed process cannot tidy up. Its lock and socket stay in the test's folder and go
        // with it in cleanup().
        first.kill();
        first.waitForFinished(5000);
        QVERIFY(!QFileInfo::exists(realTemp + u'/' + instanceName));
        QVERIFY(!QFileInfo::exists(realTemp + u'/' + instanceName + QStringLiteral(".lock")));
    }
};

// The application object has to exist before widgets are made, so it is created before the tests
// run and outlives the test object. The result of qExec() becomes the exit code, which is zero
// when nothing failed.
int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    SetApplicationTitle(SApplicationTitle());
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_startup.moc"
