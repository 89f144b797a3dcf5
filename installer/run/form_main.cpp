/*
 * Builds a borderless start window whose buttons follow what is on disk. UpdateButtons gathers
 * facts from the installation record and the distribution folder, lets UpdateButtonsFor judge them
 * and shows or hides the buttons by its answer; it runs at the end of the constructor, after a
 * finished setup and after an uninstallation started from the button. It also stores the system
 * database folder and the two permissions that BtnSetupClick applies to the setup dialog.
 * BtnDeleteClick runs the uninstallation and can leave the last files to a helper that
 * RunSelfDeleter writes and starts. One event filter serves the hints, the contact label and the
 * dragging.
 */
#include "installer/run/form_main.h"

#include "framework/settings/config.h"
#include "installer/run/form_setup.h"
#include "installer/setup/install.h"
#include "installer/setup/record.h"
#include "installer/setup/system_db.h"
#include "platform/shell/process.h"
#include "platform/shell/shell_open.h"
#include "platform/shell/single_instance.h"
#include "platform/ui/message_box.h"
#include "platform/ui/slot_guard.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The main window of the installed program, as its single-instance lock names it.
const QString VelmarodWindowClass = QStringLiteral("TFormMain");

const QString DeleteCaption = QStringLiteral("Удаление Velmarod");

// A bridge over a river for the window's picture.
QPixmap BridgePicture()
{
    QPixmap pixmap(180, 150);
    pixmap.fill(QColor(0x1f, 0x3a, 0x5f));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(0, 110, 180, 40, QColor(0x2e, 0x6d, 0xa4));
    QPen deck(QColor(0xe1, 0xe1, 0xe1), 6);
    painter.setPen(deck);
    painter.drawLine(5, 70, 175, 70);
    painter.setPen(QPen(QColor(0xc8, 0xc8, 0xc8), 4));
    QPainterPath arch;
    arch.moveTo(20, 120);
    // The curve does not reach its control point: halfway it is at 120/4 + 20/2 + 120/4 = 70, so
    // the arch touches the deck line at x = 90.
    arch.quadTo(90, 20, 160, 120);
    painter.drawPath(arch);
    // Each vertical starts at the deck and gets one pixel longer for every two pixels of distance
    // from the middle at x = 90: at x = 40 it ends at 70 + 25 = 95, at x = 80 and x = 100 at 75.
    for (int x = 40; x <= 140; x += 20)
        painter.drawLine(x, 70, x, x < 90 ? 70 + (90 - x) / 2 : 70 + (x - 90) / 2);
    return pixmap;
}

// The hint is stored as the button's tool tip, but Qt does not show it: eventFilter takes the
// ToolTip event and ShowHint puts the text into the window's own label.
QPushButton *FlatButton(QWidget *parent, const char *name, const QString &caption, const QString &hint)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
    button->setToolTip(hint);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumWidth(150);
    return button;
}

} // namespace

QString ContactAddress()
{
    return QStringLiteral("support@velmarod.example");
}

// The path is made absolute at once, because BtnRunClick changes the current folder of the process
// and a relative path would then resolve elsewhere. UpdateButtons has to come last, as it works on
// the buttons created before it.
TFormMain::TFormMain(const QString &runFile, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_runFile(QFileInfo(runFile).absoluteFilePath())
{
    // Every selector of the style sheet below starts from this name; under another name none of
    // its rules would match.
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Установка Velmarod"));
    // A plain widget paints the background of its style sheet only when asked to.
    setAttribute(Qt::WA_StyledBackground, true);
    // The window's colours are its own: only its direct children match, not the dialogs and message boxes it
    // owns.
    setStyleSheet(
        QStringLiteral("#FormMain { background: #1f3a5f; } #FormMain > QLabel { color: white; }"
                       " #FormMain > QPushButton { color: white; font-weight: bold; padding: 6px;"
                       " text-align: left; }"
                       " #FormMain > QPushButton:hover { color: #ffffe1; }"
                       " #FormMain > QLabel#HintWindow { color: black; background: #ffffe1; border: 1px solid gray;"
                       " padding: 2px; }"));
    auto *layout = new QGridLayout(this);
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("Image1"));
    m_picture->setPixmap(BridgePicture());
    m_heading = new QLabel(SApplicationTitle(), this);
    m_heading->setObjectName(QStringLiteral("LabelHeading"));
    m_heading->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: bold;"));
    m_heading->setWordWrap(true);
    m_title = new QLabel(QStringLiteral("Velmarod для Linux"), this);
    m_title->setObjectName(QStringLiteral("LabelTitle"));
    m_title->setStyleSheet(QStringLiteral("font-size: 12pt;"));
    m_about = new QLabel(QStringLiteral("Связаться с разработчиками: ") + ContactAddress(), this);
    m_about->setObjectName(QStringLiteral("LabelAbout"));
    m_about->setCursor(Qt::PointingHandCursor);
    SetAboutHighlighted(false);

    m_btnRun = FlatButton(this, "BtnRun", QStringLiteral("&Запустить"),
                          QStringLiteral("Запускает программу\nVelmarod для Linux"));
    m_btnManual = FlatButton(this, "BtnManual", QStringLiteral("&Инструкция"),
                             QStringLiteral("Открывает руководство пользователя\nпрограммой Velmarod для Linux"));
    m_btnContents = FlatButton(this, "BtnContents", QStringLiteral("&Что на диске"),
                               QStringLiteral("Открывает окно с содержимым\nустановочного диска"));
    m_btnSetup = FlatButton(this, "BtnSetup", QStringLiteral("&Установить..."),
                            QStringLiteral("Устанавливает рабочую версию\nVelmarod на жесткий диск"));
    m_btnDelete = FlatButton(this, "BtnDelete", QStringLiteral("У&далить..."),
                             QStringLiteral("Удаляет рабочую версию\nVelmarod с жесткого диска"));
    m_btnExit =
        FlatButton(this, "BtnExit", QStringLiteral("В&ыход"), QStringLiteral("Выход из программы\nустановки Velmarod"));
    m_btnRun->hide();
    m_btnDelete->hide();

    auto *buttons = new QVBoxLayout;
    for (QPushButton *button : {m_btnRun, m_btnManual, m_btnContents, m_btnSetup, m_btnDelete, m_btnExit})
        buttons->addWidget(button);
    buttons->addStretch();
    layout->addWidget(m_heading, 0, 0, 1, 2);
    layout->addWidget(m_title, 1, 0, 1, 2);
    layout->addWidget(m_picture, 2, 0);
    layout->addLayout(buttons, 2, 1);
    layout->addWidget(m_about, 3, 0, 1, 2);

    for (QWidget *dragged : std::initializer_list<QWidget *>{m_picture, m_heading, m_title, m_about})
        dragged->installEventFilter(this);
    for (QPushButton *button : {m_btnRun, m_btnManual, m_btnContents, m_btnSetup, m_btnDelete, m_btnExit})
        button->installEventFilter(this);
    ConnectGuarded(m_btnRun, &QPushButton::clicked, this, &TFormMain::BtnRunClick);
    ConnectGuarded(m_btnManual, &QPushButton::clicked, this, &TFormMain::BtnManualClick);
    ConnectGuarded(m_btnContents, &QPushButton::clicked, this, &TFormMain::BtnContentsClick);
    ConnectGuarded(m_btnSetup, &QPushButton::clicked, this, &TFormMain::BtnSetupClick);
    ConnectGuarded(m_btnDelete, &QPushButton::clicked, this, [this] { BtnDeleteClick(true); });
    ConnectGuarded(m_btnExit, &QPushButton::clicked, this, &QWidget::close);
    UpdateButtons();
}

QString TFormMain::DistFolder() const
{
    return QFileInfo(m_runFile).absolutePath();
}

// Reads the record anew on each call and leaves the answer in m_programExe, which BtnRunClick
// uses. Clearing the member first keeps the path of a program removed since the last call from
// surviving.
QString TFormMain::FindProgramExe()
{
    m_programExe.clear();
    const TInstallRecord record = ReadInstallRecord();
    // The empty folder is ruled out first: the joined path would otherwise be "/Velmarod" in the
    // root of the file system.
    if (!record.VelmarodDir.isEmpty() && QFileInfo(record.VelmarodDir + QStringLiteral("/Velmarod")).isFile())
        m_programExe = record.VelmarodDir + QStringLiteral("/Velmarod");
    return m_programExe;
}

void TFormMain::UpdateButtons()
{
    const TInstallRecord record = ReadInstallRecord();
    // Must be stored before BdeInstalled() is asked below, since that method only tests whether
    // this member is empty.
    m_systemDbFolder = FindInstalledSystemDb(record);
    const QString dist = DistFolder();
    TRunFacts facts;
    facts.SystemDbInstalled = BdeInstalled();
    facts.ProgramFound = !FindProgramExe().isEmpty();
    facts.RecordExists = record.Exists;
    facts.VelmarodDir = record.VelmarodDir;
    facts.ManualDir = record.ManualDir;
    facts.InstalledBDE = record.InstalledBDE;
    facts.HasIndex = QFileInfo(IndexFile(dist)).isFile();
    facts.HasManual = QFileInfo(ManualFile(dist)).isFile();
    facts.HasProgramArchive = QFileInfo(ProgramArchive(dist)).isFile();
    facts.HasSystemDbArchive = QFileInfo(SystemDbArchive(dist)).isFile();
    // The exit button is left out of the decision, so it stays available in any state.
    const TRunButtons buttons = UpdateButtonsFor(facts);
    m_btnRun->setVisible(buttons.Run);
    m_btnContents->setVisible(buttons.Contents);
    m_btnManual->setVisible(buttons.Manual);
    m_btnSetup->setVisible(buttons.Setup);
    m_btnDelete->setVisible(buttons.Delete);
    // BtnSetupClick reads these two later, so the setup dialog follows the state of the last
    // update, not that of the moment of the click.
    m_canInstallProgram = buttons.CanInstallProgram;
    m_canInstallManual = buttons.CanInstallManual;
}

// Depends on the visibility that UpdateButtons gave the delete button. isHidden() tells whether
// the button itself was hidden, so the answer holds before the window is shown, when isVisible()
// would be false for every child. The list {"/D"} matches, {"/d", "x"} does not, and the size test
// keeps front() away from an empty list.
bool TFormMain::WantsUninstall(const QStringList &arguments) const
{
    return arguments.size() == 1 && arguments.front().compare(QLatin1String("/d"), Qt::CaseInsensitive) == 0
           && !m_btnDelete->isHidden();
}

void TFormMain::BtnRunClick()
{
    // Looked up again at the click, since the program may have gone after the last update; then
    // nothing happens and the window stays open.
    if (FindProgramExe().isEmpty())
        return;
    const QString folder = QFileInfo(m_programExe).absolutePath();
    QDir::setCurrent(folder);
    // The program keeps its own placement; a show command cannot be handed to another program here.
    RunWithShowCmd(m_programExe, {}, 0, 3, folder);
    close();
}

void TFormMain::BtnManualClick()
{
    ShellOpenFile(ManualFile(DistFolder()));
}

void TFormMain::BtnContentsClick()
{
    ShellOpenFile(IndexFile(DistFolder()));
}

void TFormMain::BtnSetupClick()
{
    TFormSetup setup(m_runFile, m_systemDbFolder, this);
    // The boxes start ticked, and the dialog reads isChecked() without regard to the enabled
    // state, so a forbidden component must be unticked as well as disabled. Doing this before
    // exec() lets the dialog's first calculation take it into account.
    if (!m_canInstallProgram) {
        setup.CheckVelmarod()->setChecked(false);
        setup.CheckVelmarod()->setEnabled(false);
    }
    if (!m_canInstallManual) {
        setup.CheckManual()->setChecked(false);
        setup.CheckManual()->setEnabled(false);
    }
    // A cancelled setup and a failed one both end here; the dialog has already reported a failure
    // itself.
    if (setup.exec() != QDialog::Accepted)
        return;
    // Comes before the message, because the message sends the user to the run button, which may be
    // hidden until this update.
    UpdateButtons();
    ShowMessageBox(QStringLiteral("Чтобы сразу запустить программу, нажмите кнопку [Запустить].\r\n"
                                  "В дальнейшем для запуска Velmarod используйте меню \"Пуск\" или ярлык на рабочем "
                                  "столе."),
                   QStringLiteral("Установка успешно завершена"), MB_OK | MB_ICONWARNING);
}

// Returns 1 only when the uninstallation names a locked file; a refusal at either question and a
// completed run both return 0.
int TFormMain::BtnDeleteClick(bool fromButton)
{
    // The second button, No, is the default, so a hasty Enter deletes nothing. Any answer other
    // than IDYES, Cancel included, stops before the plan is even built.
    const unsigned flags = MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2;
    if (ShowMessageBox(QStringLiteral("Удалить с жесткого диска все установленные компоненты Velmarod?"), DeleteCaption,
                       flags)
        != IDYES)
        return 0;
    if (ShowMessageBox(QStringLiteral("Внимание! Будут удалены все файлы папок Velmarod.Test, в которые "
                                      "проводилась установка, в том числе созданные Вами документы и базы данных "
                                      "в этих папках.\r\n\r\nВыполнить удаление?"),
                       DeleteCaption, flags)
        != IDYES)
        return 0;
    // repaint() draws immediately instead of waiting for the event loop, so the area the message
    // boxes covered is restored before the removal starts. After a "/d" start the window may not
    // be on screen at all.
    if (isVisible())
        repaint();

    TUninstallPlan plan;
    plan.RunFile = m_runFile;
    plan.Home = QDir::homePath();
    plan.Places = CurrentEntryPlaces();
    // This is the finding of the last UpdateButtons, not a new look at the disk.
    plan.SystemDbInstalled = BdeInstalled();
    // Passed as a function, so the lock is tested when the uninstallation calls it and not when
    // the plan is built.
    plan.VelmarodRuns = [] {
        return InstanceLockHeld(VelmarodWindowClass, SApplicationTitle());
    };
    const TUninstallResult result = RunUninstallation(plan);
    if (!result.LockedFile.isEmpty()) {
        ShowMessageBox(QStringLiteral("Не могу удалить файл ") + QDir::toNativeSeparators(result.LockedFile) + u'.',
                       QStringLiteral("Ошибка удаления"), MB_OK | MB_ICONERROR);
        return 1;
    }
    if (!result.LeftEntries.isEmpty())
        ShowMessageBox(QStringLiteral("Файлы, названные в записи об установке, но не созданные ею, оставлены на "
                                      "месте:\r\n")
                           + QDir::toNativeSeparators(result.LeftEntries.join(QStringLiteral("\r\n"))),
                       DeleteCaption, MB_OK | MB_ICONWARNING);
    // The window closes only when the helper was really started. The helper waits at most
    // KlistrapMaxWait for this process to end and removes nothing if it still runs then, so Run
    // has to finish promptly. When the helper could not be started, the code goes on as after an
    // ordinary uninstallation.
    if (result.SelfDelete && RunSelfDeleter()) {
        m_endRequested = true;
        close();
        return 0;
    }
    if (fromButton)
        UpdateButtons();
    return 0;
}

bool TFormMain::RunSelfDeleter()
{
    const QString folder = DistFolder();
    const QString helper = folder + QStringLiteral("/klistrap");
    QFile resource(QStringLiteral(":/installer/klistrap"));
    if (!resource.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = resource.readAll();
    // Linux refuses to open a running executable for writing but lets its name be removed, so an
    // earlier helper is unlinked first and the new one becomes a separate file.
    QFile::remove(helper);
    QFile file(helper);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    // Closing writes out the buffered bytes, and the system would refuse to execute a file that is
    // still open for writing.
    file.close();
    // A newly created file has no execute permission, and without it the start below would fail.
    QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The helper accepts just a name without a slash and looks for it in its current folder, so
    // the bare file name and `folder` belong together. Given a full path it would remove nothing
    // and still return 0.
    return RunWithShowCmd(helper, {QFileInfo(m_runFile).fileName()}, 0, 0, folder);
}

void TFormMain::LabelAboutClick()
{
    ShellOpenUrl(QUrl(QStringLiteral("mailto:%1?subject=Velmarod").arg(ContactAddress())));
}

// A style sheet set on the label itself outranks the window's white for its labels, so these
// colours take effect in both states.
void TFormMain::SetAboutHighlighted(bool on)
{
    m_about->setStyleSheet(on ? QStringLiteral("color: red; text-decoration: underline;")
                              : QStringLiteral("color: #ffffe1; text-decoration: none;"));
}

void TFormMain::ShowHint(QWidget *button, const QPoint &globalPos)
{
    // Created at the first hint and reused afterwards. Being a child of the window it is freed
    // with it and matches the HintWindow rule of the style sheet, while Qt::ToolTip makes it a
    // top-level window that can reach beyond the window's edge.
    if (!m_hint) {
        // A flat window on the information colour that wraps the hint within 300 pixels.
        m_hint = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
        m_hint->setObjectName(QStringLiteral("HintWindow"));
        m_hint->setWordWrap(true);
        m_hint->setMaximumWidth(300);
    }
    m_hint->setText(button->toolTip());
    // The size has to follow the new text. The label then goes 20 pixels below the pointer, from
    // (500, 300) to (500, 320), where it does not cover the spot pointed at.
    m_hint->adjustSize();
    m_hint->move(globalPos + QPoint(0, 20));
    m_hint->show();
}

QLabel *TFormMain::HintWindow() const
{
    return m_hint;
}

bool TFormMain::eventFilter(QObject *watched, QEvent *event)
{
    // Each path for a button returns inside this block, so a drag never starts from a button.
    if (auto *button = qobject_cast<QPushButton *>(watched)) {
        if (event->type() == QEvent::ToolTip) {
            if (!button->toolTip().isEmpty())
                ShowHint(button, static_cast<QHelpEvent *>(event)->globalPos());
            // Consumed even when there is no text, which keeps Qt's standard tool tip from
            // appearing beside the window's own.
            return true;
        }
        if (m_hint
            && (event->type() == QEvent::Leave || event->type() == QEvent::MouseButtonPress
                || event->type() == QEvent::Hide))
            m_hint->hide();
        return QWidget::eventFilter(watched, event);
    }
    // Entering and leaving only change the colour and go on to the base class; a left release
    // counts as a click and is consumed. Mouse moves fall through to the drag code, so this label
    // can move the window too.
    if (watched == m_about) {
        if (event->type() == QEvent::Enter)
            SetAboutHighlighted(true);
        else if (event->type() == QEvent::Leave)
            SetAboutHighlighted(false);
        else if (event->type() == QEvent::MouseButtonRelease
                 && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            Guard(this, &TFormMain::LabelAboutClick);
            return true;
        }
    }
    // The borderless window is dragged by its picture and labels.
    if (event->type() == QEvent::MouseMove && (static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton)
        && windowHandle()) {
        // The window system follows the pointer from here on, so no start position is kept. The
        // handle is null until the native window exists, hence the test above.
        windowHandle()->startSystemMove();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
