/*
 * Lets the user choose components and a place, then installs them while showing progress. The
 * constructor builds the controls and reads the component sizes; FormShow adds captions and places
 * at the first show and triggers the first calculation. After that, clicks turn the boxes into a
 * TSetupChoice, from which the shared setup functions derive the start button, the required size
 * and the system database box. accept() checks the free space and calls Install(), which reports
 * each step through StepProgress. While m_installing is set, reject() and closeEvent() keep the
 * dialog open.
 */
#include "installer/run/form_setup.h"

#include "installer/setup/install.h"
#include "installer/setup/manifest.h"
#include "installer/setup/record.h"
#include "platform/ui/message_box.h"
#include "platform/ui/slot_guard.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Positions in m_sizes, used by the constructor to fill it and by FormShow and Choice to read it.
enum TComponent
{
    cProgram,
    cManual,
    cDatabase,
    cSystemDb,
};

} // namespace

// Captions, places and the start button's state are left to FormShow, so a caller can still untick
// boxes or call SetPlaces between construction and the first show.
TFormSetup::TFormSetup(const QString &runFile, const QString &systemDbFolder, QWidget *parent)
    : QDialog(parent)
    , m_runFile(runFile)
    , m_systemDbFolder(systemDbFolder)
{
    setObjectName(QStringLiteral("FormSetup"));
    setWindowTitle(QStringLiteral("Установка Velmarod"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Выберите устанавливаемые компоненты:"), this));
    const auto box = [this, layout](const char *name, const QString &hint) {
        auto *check = new QCheckBox(this);
        check->setObjectName(QString::fromLatin1(name));
        check->setToolTip(hint);
        check->setChecked(true);
        layout->addWidget(check);
        return check;
    };
    m_checkVelmarod = box("CheckVelmarod", QStringLiteral("Запись на жесткий диск программы Velmarod, шаблонов "
                                                          "создаваемых документов и справочной системы"));
    // The manuals ship as PDF files, shown by the desktop's document viewer.
    m_checkManual = box("CheckManual", QStringLiteral("Запись на жесткий диск руководства пользователя и руководства "
                                                      "по вводу износа в формате PDF"));
    m_checkDatabase = box("CheckDatabase", QStringLiteral("Запись на жесткий диск демонстрационной базы данных"));
    m_checkBDE = box("CheckBDE", QStringLiteral("Установка необходимой для работы Velmarod системной базы данных"));
    m_lblDrives = new QLabel(QStringLiteral("Выберите диск для установки:"), this);
    m_lblDrives->setObjectName(QStringLiteral("LblDrives"));
    layout->addWidget(m_lblDrives);
    m_comboDrives = new QComboBox(this);
    m_comboDrives->setObjectName(QStringLiteral("ComboDrives"));
    m_comboDrives->setToolTip(QStringLiteral("Выбор диска для установки\nвсех отмеченных компонентов"));
    layout->addWidget(m_comboDrives);
    m_lblSum = new QLabel(this);
    m_lblSum->setObjectName(QStringLiteral("LblSum"));
    layout->addWidget(m_lblSum);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar"));
    m_progress->setRange(0, 1);
    m_progress->hide();
    layout->addWidget(m_progress);
    auto *buttons = new QHBoxLayout;
    m_btnOK = new QPushButton(QStringLiteral("&Установка"), this);
    m_btnOK->setObjectName(QStringLiteral("BtnOK"));
    m_btnOK->setToolTip(QStringLiteral("Выполняет установку отмеченных\nкомпонентов на жесткий диск"));
    m_btnOK->setDefault(true);
    m_btnCancel = new QPushButton(QStringLiteral("&Отмена"), this);
    m_btnCancel->setObjectName(QStringLiteral("BtnCancel"));
    m_btnCancel->setToolTip(QStringLiteral("Закрывает диалог без\nвыполнения установки"));
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);
    layout->addLayout(buttons);

    const QString dist = QFileInfo(m_runFile).absolutePath();
    try {
        const TManifest manifest = ReadManifest(ManifestFile(dist));
        m_sizes[cProgram] = manifest.Size(QStringLiteral("program"));
        m_sizes[cManual] = manifest.Size(QStringLiteral("manual"));
        m_sizes[cDatabase] = manifest.Size(QStringLiteral("demodb"));
        m_sizes[cSystemDb] = manifest.Size(QStringLiteral("systemdb"));
    } catch (const EInstallError &) {
        // Without a manifest the sizes are unknown; the installation itself reports the missing file.
    }
    m_hasDemoArchive = QFileInfo(DemoDbArchive(dist)).isFile();
    // Unticking is needed besides disabling, because Choice and Install look only at the tick.
    if (!m_hasDemoArchive) {
        m_checkDatabase->setChecked(false);
        m_checkDatabase->setEnabled(false);
    }

    for (QCheckBox *check : {m_checkVelmarod, m_checkManual, m_checkDatabase})
        ConnectGuarded(check, &QCheckBox::clicked, this, &TFormSetup::CheckVelmarodClick);
    // The clicked signal comes from the user's action and not from setChecked(), so CheckBDEClick
    // can set its own box without being called again.
    ConnectGuarded(m_checkBDE, &QCheckBox::clicked, this, &TFormSetup::CheckBDEClick);
    ConnectGuarded(m_btnOK, &QPushButton::clicked, this, &TFormSetup::accept);
    ConnectGuarded(m_btnCancel, &QPushButton::clicked, this, &TFormSetup::reject);
}

// m_placesSet makes FormShow keep this list instead of asking InstallPlaces(), even when the list
// is empty; an empty one leaves the start button disabled. Once the dialog has been shown, the new
// list is applied at once.
void TFormSetup::SetPlaces(const QList<TInstallPlace> &places)
{
    m_places = places;
    m_placesSet = true;
    if (m_shown)
        FormShow();
}

void TFormSetup::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog gets a show event each time it appears. Running FormShow again would refill the
    // list of places and throw away the user's selection.
    if (!m_shown) {
        m_shown = true;
        Guard(this, &TFormSetup::FormShow);
    }
}

void TFormSetup::SetSizeCaption(QCheckBox *box, const QString &caption, qint64 size)
{
    box->setText(QStringLiteral("%1 (%2)").arg(caption, FormatSize(size)));
}

void TFormSetup::FormShow()
{
    SetSizeCaption(m_checkVelmarod, QStringLiteral("Velmarod"), m_sizes[cProgram]);
    SetSizeCaption(m_checkManual, QStringLiteral("Руководство пользователя"), m_sizes[cManual]);
    SetSizeCaption(m_checkDatabase, QStringLiteral("База данных"), m_sizes[cDatabase]);
    SetSizeCaption(m_checkBDE, QStringLiteral("Системная база данных"), m_sizes[cSystemDb]);
    const QString runName = QFileInfo(m_runFile).fileName();
    // Kept in a member because the size calculation in Choice and the plan in Install must rest on
    // the same answer.
    m_copyInstaller = NeedCopyInstaller(ReadInstallRecord().Dirs(), runName,
                                        [](const QString &path) { return QFileInfo(path).isFile(); });
    if (!m_placesSet)
        m_places = InstallPlaces();
    m_comboDrives->clear();
    // The entries follow the order of m_places, so the index in the box is also the index in the
    // list. A negative FreeBytes is not a size to print, and such a place is shown by its path
    // alone.
    for (const TInstallPlace &place : std::as_const(m_places))
        m_comboDrives->addItem(place.FreeBytes < 0 ? place.Path : place.Path + u' ' + FormatSize(place.FreeBytes));
    m_comboDrives->setCurrentIndex(m_places.isEmpty() ? -1 : 0);
    // Has to come after the places are filled, since an empty list prevents the start.
    CheckVelmarodClick();
}

// The box of the system database is deliberately absent: its tick is computed from this choice, so
// reading it here would make the result depend on itself. What goes in is whether that database is
// already installed.
TSetupChoice TFormSetup::Choice() const
{
    TSetupChoice choice;
    choice.Program = m_checkVelmarod->isChecked();
    choice.Manual = m_checkManual->isChecked();
    choice.Database = m_checkDatabase->isChecked();
    choice.SystemDbInstalled = !m_systemDbFolder.isEmpty();
    choice.CopyInstaller = m_copyInstaller;
    choice.ProgramSize = m_sizes[cProgram];
    choice.ManualSize = m_sizes[cManual];
    choice.DatabaseSize = m_sizes[cDatabase];
    choice.SystemDbSize = m_sizes[cSystemDb];
    choice.RunFileSize = QFileInfo(m_runFile).size();
    return choice;
}

qint64 TFormSetup::RequiredSize() const
{
    return SetupRequiredSize(Choice());
}

void TFormSetup::CheckVelmarodClick()
{
    // One snapshot serves the whole method. CheckBDEClick may change its box in between, but that
    // box is no part of the choice, so the sum is not affected.
    const TSetupChoice choice = Choice();
    const bool canStart = SetupCanStart(choice) && !m_places.isEmpty();
    m_btnOK->setEnabled(canStart);
    m_comboDrives->setVisible(canStart);
    m_lblDrives->setVisible(canStart);
    CheckBDEClick();
    const qint64 size = SetupRequiredSize(choice);
    m_lblSum->setText(QStringLiteral("Требуется для установки: %1").arg(FormatSize(size)));
    m_lblSum->setVisible(size > 0);
}

// Qt has already toggled the box when a click arrives; this sets it back to the computed state, so
// the user cannot change it on its own.
void TFormSetup::CheckBDEClick()
{
    m_checkBDE->setChecked(SetupSystemDbChecked(Choice()));
}

QString TFormSetup::TargetFolder() const
{
    const int index = m_comboDrives->currentIndex();
    // The index is -1 when there are no places, and the target is then an empty string.
    if (index < 0 || index >= m_places.size())
        return {};
    // The leading :: selects the free function; without it the name would find this method, which
    // takes no argument.
    return ::TargetFolder(m_places.at(index).Path);
}

void TFormSetup::accept()
{
    // accept() can be reached by other ways than the button. The button is disabled when nothing
    // can be installed and again during Install, so this test also stops a second installation
    // from starting.
    if (!m_btnOK->isEnabled())
        return;
    const int index = m_comboDrives->currentIndex();
    if (index < 0 || index >= m_places.size())
        return;
    const TInstallPlace &place = m_places.at(index);
    const QString refusal = SetupSpaceRefusal(place.Path, place.FreeBytes, RequiredSize());
    // A refusal leaves the dialog open, so the user can untick a component or pick another place.
    if (!refusal.isEmpty()) {
        ShowMessageBox(refusal, QStringLiteral("Нельзя провести установку"), MB_OK | MB_ICONERROR);
        return;
    }
    try {
        Install();
    } catch (const EInstallError &e) {
        m_installing = false;
        // The message says what was taken back.
        ShowMessageBox(e.Message(), QStringLiteral("Ошибка установки"), MB_OK | MB_ICONERROR);
        // Install has disabled the controls and nothing enables them again, so after a failure the
        // dialog ends as not accepted instead of offering another try.
        QDialog::reject();
        return;
    }
    m_installing = false;
    QDialog::accept();
}

// Escape arrives here as well as the cancel button, and disabling the button alone would not stop
// that key.
void TFormSetup::reject()
{
    if (!m_installing)
        QDialog::reject();
}

// A window manager can ask for closing without the close button, so hiding that button in Install
// is not enough.
void TFormSetup::closeEvent(QCloseEvent *event)
{
    if (m_installing)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TFormSetup::StepProgress(const QString &label)
{
    // The comparison needs the exact text passed by the installation; any other label only
    // advances the bar.
    if (label == u"Создание ярлыков...")
        m_lblDrives->setText(label);
    m_progress->setValue(m_progress->value() + 1);
    // Install() has not returned yet, so pending repaints are handled here to make the new value
    // visible. User input is held back, which keeps clicks and keys from acting in the middle of
    // the installation.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFormSetup::Install()
{
    TInstallPlan plan;
    plan.RunFile = m_runFile;
    plan.Target = TargetFolder();
    plan.Program = m_checkVelmarod->isChecked();
    plan.Manual = m_checkManual->isChecked();
    plan.Database = m_checkDatabase->isChecked();
    // The box can be read directly, since CheckBDEClick keeps it at the computed state for the
    // current choice.
    plan.SystemDb = m_checkBDE->isChecked();
    plan.CopyInstaller = m_copyInstaller;
    plan.SystemDbFolder = m_systemDbFolder;
    plan.Places = CurrentEntryPlaces();

    // The close button goes on the native window only: QWidget::setWindowFlag would hide the shown dialog.
    m_installing = true;
    if (QWindow *window = windowHandle())
        window->setFlags((window->flags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
                         & ~Qt::WindowCloseButtonHint);
    for (QWidget *control : std::initializer_list<QWidget *>{m_checkVelmarod, m_checkManual, m_checkDatabase,
                                                             m_checkBDE, m_btnOK, m_btnCancel})
        control->setEnabled(false);
    m_lblDrives->setText(QStringLiteral("Копирование файлов на диск..."));
    m_comboDrives->hide();
    // The program counts twice: its files and its settings.
    m_progress->setRange(0, 1 + (plan.SystemDb ? 1 : 0) + (plan.Program ? 2 : 0) + (plan.Manual ? 1 : 0)
                                + (plan.Database ? 1 : 0) + (plan.CopyInstaller ? 1 : 0));
    // With the program, the manual and the installer copy chosen, the range above ends at 1 + 2 +
    // 1 + 1 = 5. It is set first because a progress bar ignores values outside its range.
    m_progress->setValue(0);
    m_progress->show();
    // An EInstallError passes through to accept(), which clears m_installing and shows the
    // message.
    RunInstallation(plan, [this](const QString &label) { StepProgress(label); });
}
