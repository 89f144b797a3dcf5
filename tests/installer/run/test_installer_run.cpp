// Run end to end in a fresh home with its XDG folders: the start window installs every component from the
// distribution folder; the installed Velmarod starts from its entry's Exec line and opens the demonstration
// database without a warning; Run /d refuses while it runs, then removes everything, klistrap last; a damaged
// archive leaves nothing behind.
#include "installer_fixture.h"
#include "test_support.h"

#include "installer/run/form_main.h"
#include "installer/run/form_setup.h"
#include "installer/setup/install.h"
#include "installer/setup/record.h"
#include "platform/registry/registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

namespace {

// The slots install from this folder and copy from it but must leave it unchanged; two of them
// compare it with the listing taken at the start.
const QString Dist = QStringLiteral(VELMAROD_TEST_DIST);
const QString MainTitle = QStringLiteral("Velmarod - Сооружения на автомобильных дорогах");

// The first line that begins with the key and "=" wins, whatever group it stands in. A missing key
// and an empty value both give an empty string.
QString DesktopValue(const QString &entry, const QString &key)
{
    for (const QString &line : QString::fromUtf8(ReadBytes(entry)).split(u'\n'))
        if (line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    return {};
}

// The arguments of an Exec line as the desktop entry rules quote them.
QStringList ExecArguments(const QString &exec)
{
    // An example: "/a b/Velmarod" in quotes, followed by a space and x, gives the two arguments /a
    // b/Velmarod and x.
    QStringList arguments;
    QString current;
    // Set by a quote, so that a quoted empty argument is kept although nothing was collected for
    // it.
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        // A backslash escapes only inside quotes. The next character is taken here as it is, so an
        // escaped quote does not end the quoted part; a backslash at the very end stays a plain
        // character.
        if (quoted && c == u'\\' && i + 1 < exec.size()) {
            current += exec.at(++i);
        } else if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (c == u' ' && !quoted) {
            // Several spaces in a row add no empty arguments.
            if (any || !current.isEmpty())
                arguments.append(current);
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    // The last argument has no space after it to close it.
    if (any || !current.isEmpty())
        arguments.append(current);
    return arguments;
}

QString XWinInfo(const QStringList &arguments)
{
    QProcess info;
    // Window names are UTF-8; the C locale of the tests would print them as conversion failures.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    info.setProcessEnvironment(environment);
    info.start(QStringLiteral("xwininfo"), arguments);
    // A program that does not start and one that takes over 10 s both give an empty answer, which
    // the callers read as no windows.
    if (!info.waitForFinished(10000))
        return {};
    return QString::fromUtf8(info.readAllStandardOutput());
}

// The names of the windows shown on the display (hidden ones left out).
QStringList WindowNames()
{
    QStringList names;
    for (const QString &line : XWinInfo({QStringLiteral("-root"), QStringLiteral("-tree")}).split(u'\n')) {
        const QString trimmed = line.trimmed();
        const qsizetype open = trimmed.indexOf(QLatin1String(" \""));
        const qsizetype close = open < 0 ? -1 : trimmed.indexOf(QLatin1String("\": "), open);
        if (close <= open || !trimmed.startsWith(QLatin1String("0x")))
            continue;
        const QString id = trimmed.left(open);
        // The tree also lists unmapped windows, so each named one is asked for its own state.
        // IsViewable requires its ancestors to be mapped too.
        if (XWinInfo({QStringLiteral("-id"), id}).contains(QLatin1String("Map State: IsViewable")))
            names.append(trimmed.mid(open + 2, close - open - 2));
    }
    return names;
}

// One such letter is enough; a name of Latin letters, digits and signs alone gives false.
bool HasCyrillic(const QString &text)
{
    for (const QChar c : text)
        if (c.script() == QChar::Script_Cyrillic)
            return true;
    return false;
}

} // namespace

class TestInstallerRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void setupDialogFollowsItsBoxes();
    void startWindowColoursStayItsOwn_data();
    void startWindowColoursStayItsOwn();
    void startWindowHintsAreAtMost300Wide();
    // Qt Test runs the slots in the order of declaration, and from here on that order matters:
    // this one installs, the next starts the installed program, the third needs it running and
    // ends it, and the fourth removes the installation. The last two need the home empty again.
    void startWindowInstallsEveryComponent();
    void installedVelmarodStartsFromItsEntry();
    void uninstallWhileVelmarodRunsNamesTheFile();
    void uninstallFromTheInstalledCopyLeavesTheHomeAsBefore();
    void uninstallFromTheDistributionLeavesItWhole();
    void damagedArchiveLeavesNothingInTheHome();

private:
    QProcessEnvironment ChildEnvironment() const;
    // Runs Run with its arguments and the answers; its exit code, its standard error in `log`.
    int RunRun(const QString &run, const QString &answers, QString &log);
    bool InstallThroughTheWindow(const QString &runFile, QStringList &asked);

    // Holds the fresh home and the damaged copy of the distribution, and removes both with the
    // test object.
    QTemporaryDir m_temp;
    QString m_home;
    QString m_target;
    QStringList m_homeBefore;
    QStringList m_distBefore;
    // A member because the program outlives the slot that starts it: the next slot tries to
    // uninstall under it and then ends it.
    QProcess m_velmarod;
    // Whether the start window offered both BtnRun and BtnDelete after the last installation.
    bool m_runShown = false;
    // The installation dialog as seen while it installed.
    struct TSample
    {
        bool Visible = false;
        QString Label;
        int Value = 0;
        int Maximum = 0;
    };
    // Cleared at the start of each installation, so it describes the latest one only.
    QList<TSample> m_samples;
};

void TestInstallerRun::initTestCase()
{
    // A failure here keeps Qt Test from running any of the other slots.
    QVERIFY2(QFileInfo(Dist + QStringLiteral("/Run")).isExecutable(), "the installer_dist fixture did not run");
    m_home = m_temp.filePath(QStringLiteral("home"));
    for (const char *folder : {".config", ".local/share", ".cache", "Desktop"})
        QVERIFY(QDir().mkpath(m_home + u'/' + QString::fromLatin1(folder)));
    // Set in this process, so the installer code called directly sees the fresh home, and the
    // child processes get the same values through systemEnvironment().
    qputenv("HOME", m_home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (m_home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (m_home + QStringLiteral("/.cache")).toUtf8());
    qunsetenv("VELMAROD_HOME");
    ResetRegistryCache();
    m_target = m_home + QStringLiteral("/Velmarod.Test");
    // Taken after the folders were made: they count as part of the home, and an uninstallation
    // that removed one of them would fail the comparison.
    m_homeBefore = Listing(m_home);
    m_distBefore = Listing(Dist, true);
}

void TestInstallerRun::cleanupTestCase()
{
    // Reached also when a slot failed halfway, so that no Velmarod stays behind on the display.
    if (m_velmarod.state() != QProcess::NotRunning) {
        m_velmarod.kill();
        m_velmarod.waitForFinished();
    }
}

QProcessEnvironment TestInstallerRun::ChildEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The rest of the environment passes on, including HOME and the XDG folders set in
    // initTestCase.
    environment.remove(QStringLiteral("VELMAROD_HOME"));
    return environment;
}

int TestInstallerRun::RunRun(const QString &run, const QString &answers, QString &log)
{
    QProcess process;
    QProcessEnvironment environment = ChildEnvironment();
    environment.insert(QStringLiteral("VELMAROD_ANSWERS"), answers);
    // The child shows its windows on no real display; its questions are answered from the variable
    // above.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_home);
    process.start(run, {QStringLiteral("/d")});
    // -1 stands for a start that failed or a run over 60 s, and leaves the log untouched; -2
    // stands for a crash. Neither can be mistaken for the exit codes 0, 1 and 3 the slots expect.
    if (!process.waitForFinished(60000))
        return -1;
    log = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

// Clicks "Установить...", then the dialog's "Установка" on the home as the place.
bool TestInstallerRun::InstallThroughTheWindow(const QString &runFile, QStringList &asked)
{
    // Must exist before the first click and until the last message is closed, since its list of
    // messages is read only after the click returns.
    TAnswerer answerer;
    TFormMain window(runFile);
    window.show();
    auto *setupButton = window.findChild<QPushButton *>(QStringLiteral("BtnSetup"));
    if (!setupButton || setupButton->isHidden())
        return false;
    bool clicked = false;
    // Queued before the click on BtnSetup, because that click returns only when the dialog has
    // closed. The timer fires in the event loop running meanwhile, when the dialog can already be
    // found as a child of the window.
    QTimer::singleShot(0, &window, [&window, &clicked, this] {
        auto *setup = window.findChild<TFormSetup *>();
        if (!setup)
            return;
        // The home is the only place offered, so nothing can be installed outside the temporary
        // folder.
        setup->SetPlaces({{m_home, -1}});
        const bool everything = setup->CheckVelmarod()->isChecked() && setup->CheckManual()->isChecked()
                                && setup->CheckDatabase()->isChecked() && setup->CheckBDE()->isChecked();
        if (!everything) {
            // Closes the dialog, so that the click waiting on it returns and the caller gets false
            // instead of hanging.
            setup->reject();
            return;
        }
        clicked = true;
        // Looks at the dialog whenever the installation lets events through.
        m_samples.clear();
        // An interval of 0 fires each time events are processed. The dialog is both parent and
        // context, so the timer and its callback end with it.
        auto *watch = new QTimer(setup);
        watch->setInterval(0);
        QObject::connect(watch, &QTimer::timeout, setup, [this, setup] {
            const auto *label = setup->findChild<QLabel *>(QStringLiteral("LblDrives"));
            const auto *bar = setup->findChild<QProgressBar *>(QStringLiteral("ProgressBar"));
            // Until the dialog has its result (and is closed).
            if (!label || !bar || !bar->isVisibleTo(setup) || setup->result() != 0)
                return;
            // The native window exists only once the dialog has been shown, hence the check of the
            // handle before it is asked.
            m_samples.append({setup->isVisible() && setup->windowHandle() && setup->windowHandle()->isVisible(),
                              label->text(), bar->value(), bar->maximum()});
        });
        watch->start();
        // The watch has to run already, because the installation starts from this click.
        setup->findChild<QPushButton *>(QStringLiteral("BtnOK"))->click();
    });
    setupButton->click();
    asked = answerer.Asked;
    m_runShown = !window.findChild<QPushButton *>(QStringLiteral("BtnRun"))->isHidden()
                 && !window.findChild<QPushButton *>(QStringLiteral("BtnDelete"))->isHidden();
    // True means only that the installation was started. How it ended stands in the messages: a
    // damaged archive gives true as well.
    return clicked;
}

void TestInstallerRun::setupDialogFollowsItsBoxes()
{
    TFormSetup setup(Dist + QStringLiteral("/Run"), QString());
    // 2 to the power of 40 bytes, which the list must show as 1,00 TB with a decimal comma.
    setup.SetPlaces({{m_home, qint64(1) << 40}});
    setup.show();
    auto *ok = setup.findChild<QPushButton *>(QStringLiteral("BtnOK"));
    auto *places = setup.findChild<QComboBox *>(QStringLiteral("ComboDrives"));
    auto *sum = setup.findChild<QLabel *>(QStringLiteral("LblSum"));
    QVERIFY(ok && places && sum);
    QVERIFY(setup.CheckBDE()->isChecked());
    // Only the first three words are compared; what follows them in the caption is left open.
    QCOMPARE(setup.CheckBDE()->text().section(u' ', 0, 2), QStringLiteral("Системная база данных"));
    QVERIFY(ok->isEnabled());
    QCOMPARE(places->currentText(), m_home + QStringLiteral(" 1,00 TB"));
    QVERIFY(sum->text().startsWith(QStringLiteral("Требуется для установки: ")));
    // The system database box follows the program box; a click on it changes nothing.
    setup.CheckBDE()->click();
    QVERIFY(setup.CheckBDE()->isChecked());
    // Clearing the program box clears the system database box with it, and the click that follows
    // cannot set it again.
    setup.CheckVelmarod()->click();
    QVERIFY(!setup.CheckBDE()->isChecked());
    setup.CheckBDE()->click();
    QVERIFY(!setup.CheckBDE()->isChecked());
    // The database alone is not enough to start.
    setup.CheckManual()->click();
    QVERIFY(setup.CheckDatabase()->isChecked());
    QVERIFY(!ok->isEnabled());
    // With one box still set the place list goes but the sum stays; the sum disappears only when
    // the last box is cleared.
    QVERIFY(places->isHidden());
    QVERIFY(!sum->isHidden());
    setup.CheckDatabase()->click();
    QVERIFY(sum->isHidden());
    setup.reject();
}

void TestInstallerRun::startWindowColoursStayItsOwn_data()
{
    QTest::addColumn<QString>("widget");
    // True where the text must be white. The other rows ask only that it is not white, without
    // naming a colour.
    QTest::addColumn<bool>("white");
    QTest::newRow("the window's own label") << QStringLiteral("window label") << true;
    QTest::newRow("the window's own button") << QStringLiteral("window button") << true;
    QTest::newRow("a label of the installation dialog") << QStringLiteral("setup label") << false;
    QTest::newRow("a button of the installation dialog") << QStringLiteral("setup button") << false;
    QTest::newRow("the text of a message box") << QStringLiteral("box label") << false;
    QTest::newRow("a button of a message box") << QStringLiteral("box button") << false;
}

void TestInstallerRun::startWindowColoursStayItsOwn()
{
    QFETCH(QString, widget);
    QFETCH(bool, white);
    TFormMain window(Dist + QStringLiteral("/Run"));
    // The dialog and the message box are children of the start window on purpose: a style sheet
    // set on a widget reaches its children as well, separate windows included. The window also
    // deletes them.
    auto *setup = new TFormSetup(Dist + QStringLiteral("/Run"), QString(), &window);
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Удаление Velmarod"),
                                QStringLiteral("Удалить с жесткого диска все установленные компоненты Velmarod?"),
                                QMessageBox::Yes | QMessageBox::No, &window);
    QWidget *shown = nullptr;
    if (widget == u"window label")
        shown = window.findChild<QLabel *>(QStringLiteral("LabelTitle"));
    else if (widget == u"window button")
        shown = window.findChild<QPushButton *>(QStringLiteral("BtnExit"));
    else if (widget == u"setup label")
        shown = setup->findChild<QLabel *>(QStringLiteral("LblDrives"));
    else if (widget == u"setup button")
        shown = setup->findChild<QPushButton *>(QStringLiteral("BtnOK"));
    else if (widget == u"box label")
        shown = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    else
        shown = box->button(QMessageBox::Yes);
    QVERIFY(shown);
    // These widgets are never shown, and a style sheet takes effect on the palette only when the
    // widget is polished.
    shown->ensurePolished();
    // Buttons and labels draw their text with different palette roles, so the role follows the
    // type of the widget.
    const QPalette::ColorRole role = qobject_cast<QPushButton *>(shown) ? QPalette::ButtonText : QPalette::WindowText;
    QCOMPARE(shown->palette().color(role) == QColor(Qt::white), white);
}

void TestInstallerRun::startWindowHintsAreAtMost300Wide()
{
    TFormMain window(Dist + QStringLiteral("/Run"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *exit = window.findChild<QPushButton *>(QStringLiteral("BtnExit"));
    QVERIFY(exit);
    // A long hint as well as the window's own.
    for (const QString &hint : {exit->toolTip(), QStringLiteral("Выход из программы установки Velmarod, после "
                                                                "которой ничего не остается открытым и записанным")}) {
        exit->setToolTip(hint);
        // Sent directly, so the test depends neither on a real pointer nor on the delay before a
        // hint.
        QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), exit->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(exit, &help);
        QLabel *tip = window.HintWindow();
        QVERIFY(tip && tip->isVisible());
        QCOMPARE(tip->text(), hint);
        QVERIFY2(tip->width() <= 300, qPrintable(QString::number(tip->width())));
        // Nothing of it is cut off.
        QVERIFY(tip->heightForWidth(tip->width()) <= tip->height());
        // The hint must not take over the white text of the start window.
        QCOMPARE(tip->palette().color(QPalette::WindowText), QColor(Qt::black));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(exit, &leave);
        QVERIFY(!tip->isVisible());
    }
}

void TestInstallerRun::startWindowInstallsEveryComponent()
{
    QStringList asked;
    QVERIFY(InstallThroughTheWindow(Dist + QStringLiteral("/Run"), asked));
    // Exactly one message: a question or an error on the way would make the list longer.
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked.first().contains(QStringLiteral("|Установка успешно завершена|")), qPrintable(asked.first()));
    QVERIFY(m_runShown);
    // The dialog stayed in sight while it copied, its progress moving to the end: the program counts twice.
    QVERIFY(!m_samples.isEmpty());
    // Each label is added once, when first seen, so the comparison below also checks their order
    // and that no third one appeared.
    QStringList labels;
    for (const TSample &sample : std::as_const(m_samples)) {
        QVERIFY2(sample.Visible, qPrintable(sample.Label));
        QCOMPARE(sample.Maximum, 7);
        if (!labels.contains(sample.Label))
            labels.append(sample.Label);
    }
    QCOMPARE(labels,
             (QStringList{QStringLiteral("Копирование файлов на диск..."), QStringLiteral("Создание ярлыков...")}));
    QCOMPARE(m_samples.last().Value, 7);

    // Folders stand in the listing with a slash at the end. The list below is a minimum: further
    // files in the target do not fail the test.
    const QStringList tree = Listing(m_target);
    for (const char *path :
         {"Bin/Velmarod", "Bin/tolvarn", "Bin/velmarod.svg", "help/main/contents.html", "Template/Word/Form0.dotx",
          "Template/Excel/Документ Velmarod.xltx", "Template/Excel/График долговечности.xltx", "DmgFiles/SafeSpeed.Dat",
          "DmgFiles/checksums.txt", "SystemDB/system.sqlite", "DemoDB/velmarod.sqlite", "DemoDB/DATABASE.ID",
          "Doc/Manual.pdf", "Doc/ManualDmg.pdf", "Run", "FormDB/", "Document/", "Reports/", ".velmarod-installation"})
        QVERIFY2(tree.contains(QString::fromUtf8(path)), path);

    // The settings the installed program reads, and the record.
    const QString t = m_target;
    const QString state = QStringLiteral("\\Software\\Velmarod\\2.0\\State");
    QMap<QString, QString> checksums;
    // A line such as "SafeSpeed.Dat 0a1b2c3d" gives the key SafeSpeed, cut at the first dot, and
    // the value 0A1B2C3D. The upper case matches the form the stored numbers are turned into
    // below.
    for (const QString &line : QString::fromUtf8(ReadBytes(t + QStringLiteral("/DmgFiles/checksums.txt"))).split(u'\n'))
        if (!line.isEmpty())
            checksums.insert(line.section(u' ', 0, 0).section(u'.', 0, 0), line.section(u' ', 1).toUpper());
    const std::tuple<QString, QString, QString> values[] = {
        {state, QStringLiteral("FolderDoc"), t + QStringLiteral("/Document")},
        {state, QStringLiteral("FolderDot"), t + QStringLiteral("/Template/Word")},
        {state, QStringLiteral("FolderFormDB"), t + QStringLiteral("/FormDB")},
        {state, QStringLiteral("FolderHtml"), t + QStringLiteral("/Document")},
        {state, QStringLiteral("FolderReports"), t + QStringLiteral("/Reports")},
        {state, QStringLiteral("FolderSystemDB"), t + QStringLiteral("/SystemDB")},
        {state, QStringLiteral("FolderDatabase"), t + QStringLiteral("/DemoDB")},
        {state + QStringLiteral("\\DamageConfig"), QStringLiteral("FolderDmgFile"), t + QStringLiteral("/DmgFiles")},
        {state + QStringLiteral("\\DamageConfig"), QStringLiteral("DmgDiagramTemplate"),
         t + QStringLiteral("/Template/Excel/График долговечности.xltx")},
        {state + QStringLiteral("\\ExcelProperty"), QStringLiteral("Template"),
         t + QStringLiteral("/Template/Excel/Документ Velmarod.xltx")},
        {state + QStringLiteral("\\DamageConfig"), QStringLiteral("SafeSpeed_DatCRC"),
         checksums.value(QStringLiteral("SafeSpeed"))},
        {state + QStringLiteral("\\DamageConfig"), QStringLiteral("ReqGabarit_DatCRC"),
         checksums.value(QStringLiteral("ReqGabarit"))},
        {state + QStringLiteral("\\DamageConfig"), QStringLiteral("Scores_DatCRC"),
         checksums.value(QStringLiteral("Scores"))},
    };
    for (const auto &[key, name, value] : values) {
        TRegistry registry(HKEY_CURRENT_USER);
        QVERIFY2(registry.OpenKeyReadOnly(key), qPrintable(key));
        // Numbers are compared as eight upper-case hexadecimal digits: 0xA1B2C becomes 000A1B2C.
        // The cast to quint32 keeps a value with its top bit set at eight digits, so -1 reads as
        // FFFFFFFF.
        const QString stored =
            registry.GetDataType(name) == TRegDataType::rdInteger
                ? QString::number(quint32(registry.ReadInteger(name)), 16).toUpper().rightJustified(8, u'0')
                : registry.ReadString(name);
        QCOMPARE(stored, value);
    }
    const TInstallRecord record = ReadInstallRecord();
    QVERIFY(record.Exists);
    QCOMPARE(record.VelmarodDir, t + QStringLiteral("/Bin"));
    QCOMPARE(record.ManualDir, t + QStringLiteral("/Doc"));
    QCOMPARE(record.RunDir, t);
    QVERIFY(record.InstalledBDE);
    // The path is cleaned before comparing, because the one built into the test may hold parts
    // such as ".." that the record does not keep.
    QCOMPARE(record.InstallDirs[0], QDir::cleanPath(Dist));

    // Every entry passes desktop-file-validate without a word.
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // A missing validator fails the test rather than skipping the check.
    QVERIFY2(!validator.isEmpty(), "desktop-file-validate is missing: scripts/install-deps installs it");
    int validated = 0;
    for (const QString &entry : record.Entries) {
        if (!entry.endsWith(QLatin1String(".desktop")) && !entry.endsWith(QLatin1String(".directory")))
            continue;
        QProcess validate;
        validate.start(validator, {entry});
        QVERIFY(validate.waitForFinished(10000));
        // Both streams must be empty, so a mere warning fails even when the exit code is 0.
        QCOMPARE(QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError()), QString());
        QCOMPARE(validate.exitCode(), 0);
        ++validated;
    }
    // The count keeps the loop from passing on a record that lists no entries or too few.
    QCOMPARE(validated, 7); // five applications, the menu folder and the desktop copy
}

void TestInstallerRun::installedVelmarodStartsFromItsEntry()
{
    // When this slot is skipped the program never starts, and the next slot skips itself for that
    // reason.
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xwd")).isEmpty())
        QSKIP("no X display (the test runs under xvfb-run), or no xwininfo or xwd");
    const QString entry = m_home + QStringLiteral("/.local/share/applications/velmarod.desktop");
    const QStringList exec = ExecArguments(DesktopValue(entry, QStringLiteral("Exec")));
    // Quoting must have left exactly one argument, the full path of the program.
    QCOMPARE(exec, QStringList{m_target + QStringLiteral("/Bin/Velmarod")});
    QProcessEnvironment environment = ChildEnvironment();
    // The windows must stand on the X display, or xwininfo would not find them.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_velmarod.setProcessEnvironment(environment);
    m_velmarod.setWorkingDirectory(DesktopValue(entry, QStringLiteral("Path")));
    m_velmarod.start(exec.first(), exec.mid(1));
    QVERIFY(m_velmarod.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    // Ends early when the program exits, so a crash at the start does not cost the full 30 s.
    while (!WindowNames().contains(MainTitle) && waited.elapsed() < 30000 && m_velmarod.state() == QProcess::Running)
        QThread::msleep(200);
    QVERIFY2(WindowNames().contains(MainTitle), qPrintable(WindowNames().join(u'|')));
    // Without a window manager nothing activates the main window, so the splash ("О программе") stays for its
    // fallback time; warnings come after the window stands. Any other window of Russian name is a warning.
    const auto otherWindows = [] {
        // Told apart by script alone: windows with purely Latin names are ignored.
        QStringList others;
        for (const QString &name : WindowNames())
            if (HasCyrillic(name) && name != MainTitle)
                others.append(name);
        return others;
    };
    waited.restart();
    while (!otherWindows().isEmpty() && waited.elapsed() < 10000)
        QThread::msleep(200);
    // A warning may appear only after the splash has gone, so it gets one more second before the
    // windows are looked at.
    QThread::msleep(1000);
    QCOMPARE(m_velmarod.state(), QProcess::Running);
    // The screen as the test saw it, beside the test (xwd format).
    const QString shot = QStringLiteral(VELMAROD_TEST_OUTPUT "/installed_velmarod.xwd");
    // The picture is taken before the check for other windows, so it is there to look at when that
    // check fails.
    QProcess xwd;
    xwd.setStandardOutputFile(shot);
    xwd.start(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent")});
    QVERIFY(xwd.waitForFinished(20000));
    const QStringList others = otherWindows();
    QVERIFY2(others.isEmpty(), qPrintable(others.join(u'|')));
    // The earlier checks would also accept two main windows; this one asks for exactly one.
    QCOMPARE(WindowNames().count(MainTitle), 1);
}

void TestInstallerRun::uninstallWhileVelmarodRunsNamesTheFile()
{
    if (m_velmarod.state() != QProcess::Running)
        QSKIP("Velmarod was not started");
    // Listed while Velmarod runs, so files it wrote at its start belong to the state that must be
    // kept.
    const QStringList before = Listing(m_home, true);
    QString log;
    // A question without an answer prints its text and ends Run; "No" ends the uninstallation; neither removes.
    QCOMPARE(RunRun(m_target + QStringLiteral("/Run"), QString(), log), 3);
    QVERIFY2(log.contains(
                 QStringLiteral("[Удаление Velmarod] Удалить с жесткого диска все установленные компоненты Velmarod?")),
             qPrintable(log));
    // The answers are used in order: here the second one ends the run with exit code 0. In the
    // third run both questions are passed and the last number answers the error message, with exit
    // code 1.
    QCOMPARE(RunRun(m_target + QStringLiteral("/Run"), QStringLiteral("6 7"), log), 0);
    QCOMPARE(Listing(m_home, true), before);
    QCOMPARE(RunRun(m_target + QStringLiteral("/Run"), QStringLiteral("6 6 1"), log), 1);
    QVERIFY2(log.contains(QStringLiteral("[Ошибка удаления] Не могу удалить файл ") + m_target
                          + QStringLiteral("/Bin/Velmarod.")),
             qPrintable(log));
    // The home is unchanged after the refusal, so the file in use must be noticed before anything
    // is removed.
    QCOMPARE(Listing(m_home, true), before);
    // The next slot can uninstall only when the program has ended. It is asked to close first and
    // killed after 10 s.
    m_velmarod.terminate();
    if (!m_velmarod.waitForFinished(10000)) {
        m_velmarod.kill();
        m_velmarod.waitForFinished();
    }
}

void TestInstallerRun::uninstallFromTheInstalledCopyLeavesTheHomeAsBefore()
{
    QString log;
    QCOMPARE(RunRun(m_target + QStringLiteral("/Run"), QStringLiteral("6 6"), log), 0);
    QElapsedTimer waited;
    waited.start();
    // Run has exited by now, but klistrap removes Run and itself only afterwards, so the folder
    // may stay for a moment.
    while (QFileInfo::exists(m_target) && waited.elapsed() < 20000)
        QThread::msleep(100);
    QVERIFY2(!QFileInfo::exists(m_target), qPrintable(Listing(m_target).join(u' ')));
    ResetRegistryCache();
    // The whole home is compared, not just the target folder, so a leftover menu entry or settings
    // file fails as well.
    QCOMPARE(Listing(m_home), m_homeBefore);
    QCOMPARE(Listing(Dist, true), m_distBefore);
}

void TestInstallerRun::uninstallFromTheDistributionLeavesItWhole()
{
    QStringList asked;
    // Installs again, because the slot before removed everything.
    QVERIFY(InstallThroughTheWindow(Dist + QStringLiteral("/Run"), asked));
    QVERIFY(QFileInfo::exists(m_target + QStringLiteral("/Bin/Velmarod")));
    QString log;
    QCOMPARE(RunRun(Dist + QStringLiteral("/Run"), QStringLiteral("6 6"), log), 0);
    ResetRegistryCache();
    // Compared without a wait, unlike in the slot before: here Run lies outside the target and
    // must have removed all of it by the time it exits.
    QCOMPARE(Listing(m_home), m_homeBefore);
    QCOMPARE(Listing(Dist, true), m_distBefore);
}

void TestInstallerRun::damagedArchiveLeavesNothingInTheHome()
{
    // A copy of the distribution whose program archive lost its second half.
    const QString copy = m_temp.filePath(QStringLiteral("damaged"));
    QVERIFY(QDir().mkpath(copy + QStringLiteral("/Install")));
    QVERIFY(QDir().mkpath(copy + QStringLiteral("/DOC")));
    // Everything but the program archive is copied whole, so the damage below is the only
    // difference that can stop the installation.
    for (const char *file : {"Run", "Index.htm", "Install/systemdb.tar.xz", "Install/demodb.tar.xz",
                             "Install/manifest.txt", "DOC/Manual.pdf", "DOC/ManualDmg.pdf"})
        QVERIFY(QFile::copy(Dist + u'/' + QString::fromLatin1(file), copy + u'/' + QString::fromLatin1(file)));
    QByteArray program = ReadBytes(Dist + QStringLiteral("/Install/velmarod.tar.xz"));
    // Whole-number division: an archive of 1001 bytes keeps its first 500.
    program.truncate(program.size() / 2);
    QVERIFY(WriteBytes(copy + QStringLiteral("/Install/velmarod.tar.xz"), program));

    QStringList asked;
    QVERIFY(InstallThroughTheWindow(copy + QStringLiteral("/Run"), asked));
    QCOMPARE(asked.size(), 1);
    // The message must name the archive in the copy by its full path, which also shows that the
    // files came from beside the Run given to the window.
    QVERIFY2(asked.first().startsWith(QStringLiteral("Не удалось распаковать архив ") + copy
                                      + QStringLiteral("/Install/velmarod.tar.xz")),
             qPrintable(asked.first()));
    QVERIFY(asked.first().contains(QStringLiteral("|Ошибка установки|")));
    ResetRegistryCache();
    // Nothing may remain of a failed installation, not even the empty target folder.
    QCOMPARE(Listing(m_home), m_homeBefore);
}

// Creates a QApplication, which the windows opened inside this process need.
QTEST_MAIN(TestInstallerRun)
#include "test_installer_run.moc"
