#include "passport/main/form_main.h"

#include "framework/forms/form_about.h"
#include "framework/settings/config.h"
#include "passport/main/form_statistic.h"
#include "platform/base/app_title.h"
#include "platform/ui/child.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "platform/ui/wait_cursor.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
TFormMain *g_formMain = nullptr;
// Some window systems never activate a window; the splash must not stay on top for ever.
constexpr int SplashFallbackMs = 5000;
} // namespace

TFormMain *FormMain()
{
    return g_formMain;
}

TWindowPlacement PlacementFromSettings(int top, int left, int width, int height, bool maximized, const QRect &screen,
                                       const QSize &frameExtra)
{
    TWindowPlacement result;
    if (maximized) {
        result.Maximized = true;
        result.Geometry = screen;
        return result;
    }
    const int w = std::max(1, std::min(width + frameExtra.width(), screen.width()) - frameExtra.width());
    const int h = std::max(1, std::min(height + frameExtra.height(), screen.height()) - frameExtra.height());
    result.Geometry = QRect(left, top, w, h);
    return result;
}

TStoredPlacement PlacementToSettings(const QRect &frame, const QSize &client, bool maximized, const QSize &screen)
{
    TStoredPlacement stored;
    stored.Top = frame.top();
    stored.Left = frame.left();
    stored.Width = client.width();
    stored.Height = client.height();
    stored.Maximized = maximized || (frame.height() >= screen.height() && frame.width() >= screen.width());
    return stored;
}

TFormMain::TFormMain(QWidget *parent)
    : QMainWindow(parent)
{
    // Set before anything can fail, so the exception handler sees the window.
    g_formMain = this;
    setObjectName(QStringLiteral("FormMain"));
    setAttribute(Qt::WA_QuitOnClose, true);
    try {
        FormCreate();
    } catch (...) {
        // The window is gone: FormMain() must not point at it.
        g_formMain = nullptr;
        throw;
    }
}

TFormMain::~TFormMain()
{
    // No FormDestroy here: settings are written only at the end of a run, never after a failed start.
    m_splash.reset();
    if (g_formMain == this)
        g_formMain = nullptr;
}

void TFormMain::FormCreate()
{
    setWindowTitle(ApplicationTitle());

    auto *menuObject = menuBar()->addMenu(QStringLiteral("&Объект"));
    menuObject->setObjectName(QStringLiteral("MenuObject"));
    ActExit = NewChild<QAction>(this, "ActExit", QStringLiteral("В&ыход"));
    ActExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    ActExit->setStatusTip(QStringLiteral("Конец работы с Velmarod"));
    connect(ActExit, &QAction::triggered, this, [this] { close(); });
    menuObject->addAction(ActExit);

    auto *central = NewChild<QWidget>(this, "PanelRight");
    auto *layout = new QVBoxLayout(central);
    auto *label = new QLabel(ApplicationTitle(), central);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    setCentralWidget(central);
    statusBar()->setObjectName(QStringLiteral("StatusBar"));

    ApplyPlacement();
}

void TFormMain::ApplyPlacement()
{
    const TVelmarodConfig *config = GetConfig();
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The frame is not known before the window is shown; allow for a usual one.
    const TWindowPlacement placement =
        PlacementFromSettings(config->TopPosition(), config->LeftPosition(), config->Width(), config->Height(),
                              config->Maximized(), available, QSize(8, 30));
    if (placement.Maximized) {
        // The full screen first, for window systems that do not maximize.
        setGeometry(placement.Geometry);
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        move(placement.Geometry.topLeft());
        resize(placement.Geometry.size());
    }
}

void TFormMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_splash)
        QTimer::singleShot(SplashFallbackMs, this, [this] { FreeSplash(); });
    if (StartFailed)
        QTimer::singleShot(0, this, [this] { AppOnIdle(); });
}

void TFormMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Guard(this, [this] { FormActivate(); });
}

void TFormMain::FormActivate()
{
    FreeSplash();
}

void TFormMain::SetSplash(std::unique_ptr<TFormAbout> splash)
{
    m_splash = std::move(splash);
    if (m_splash)
        BeforeModal().Set(this, [this] { FreeSplash(); });
}

void TFormMain::FreeSplash()
{
    if (!m_splash)
        return;
    if (BeforeModal().Owner() == this)
        BeforeModal().Clear();
    // Deleted from the event loop, not here: the window system may still be
    // delivering the splash's own deactivation while the main window handles
    // its activation.
    m_splash->hide();
    m_splash.release()->deleteLater();
    EndWaitCursor();
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    // Only the exit dialog can refuse the close; no open form is asked.
    if (m_sessionEnding) {
        // No questions while the session ends: keep the working time and go.
        try {
            TFormStatistic dialog(this);
            dialog.FormShow();
            dialog.SaveWorkTime();
        } catch (...) {
        }
        event->accept();
        return;
    }
    try {
        TFormStatistic dialog(this);
        dialog.BtnContinue->setEnabled(false);
        const int result = ExecModal(&dialog);
        if (result != QDialog::Accepted && dialog.BtnContinue->isEnabled()) {
            event->ignore();
            return;
        }
        dialog.SaveWorkTime();
    } catch (...) {
        // A failure of the dialog must not keep the program from ending.
    }
    event->accept();
}

void TFormMain::ForceClose()
{
    if (m_closing)
        return;
    m_closing = true;
    SetCanContinue(false);
    try {
        close();
    } catch (...) {
        m_closing = false;
        throw;
    }
    m_closing = false;
}

void TFormMain::ReportStartFailure()
{
    StartFailed = true;
    QTimer::singleShot(0, this, [this] { Guard(this, [this] { AppOnIdle(); }); });
}

void TFormMain::AppOnIdle()
{
    if (isVisible() && StartFailed) {
        StartFailed = false;
        SetCanContinue(false);
        close();
    }
}

void TFormMain::BringToFront()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    // A question open in this copy stays in front of its window.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
    QApplication::alert(this);
}

void TFormMain::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    if (TVelmarodConfig *config = GetConfig()) {
        const QScreen *screen = this->screen();
        const QSize screenSize = screen ? screen->size() : QSize(1024, 768);
        const bool maximized = isMaximized();
        const QRect frame = maximized ? QRect(QPoint(0, 0), screenSize) : frameGeometry();
        const TStoredPlacement stored =
            PlacementToSettings(frame, maximized ? normalGeometry().size() : size(), maximized, screenSize);
        config->SetTopPosition(stored.Top);
        config->SetLeftPosition(stored.Left);
        config->SetWidth(stored.Width);
        config->SetHeight(stored.Height);
        config->SetMaximized(stored.Maximized);
        // Only the placement: the window keeps no other state of its own.
    }
    DestroyConfig();
}
