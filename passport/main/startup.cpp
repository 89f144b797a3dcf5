#include "passport/main/startup.h"

#include "framework/dialogs/field_tools.h"
#include "framework/dialogs/form_edit_lookup_field.h"
#include "framework/dialogs/form_set_field_value.h"
#include "framework/forms/add_popup_list.h"
#include "framework/forms/form_any.h"
#include "framework/forms/module_images.h"

#include "framework/forms/form_about.h"
#include "framework/settings/config.h"
#include "framework/settings/settings_problems.h"
#include "passport/main/form_main.h"
#include "passport/main/form_statistic.h"
#include "passport/main/module_database.h"
#include "platform/base/app_title.h"
#include "platform/base/exceptions.h"
#include "platform/registry/registry.h"
#include "platform/shell/single_instance.h"
#include "platform/text/format.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"
#include "platform/ui/slot_guard.h"
#include "platform/ui/wait_cursor.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSessionManager>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

const QString MainWindowClass = QStringLiteral("TFormMain");
// How long a second copy waits for a first copy that is still starting.
constexpr int HandOverWaitMs = 10000;

void ShowStartError(const std::exception &e)
{
    const bool reported = FormMain() && FormMain()->StartFailed;
    const QString text = StartErrorText(e, reported);
    if (!text.isEmpty())
        ShowMessageBox(text, QStringLiteral("Ошибка"), MB_OK);
}

void HandleCommandLine(const QStringList &arguments)
{
    // Exactly one argument is a bridge number. It is only checked (a bad one is
    // reported); nothing is opened for it.
    if (arguments.size() != 2)
        return;
    int bridgeNo = 0;
    if (!ParseStartBridgeArgument(arguments.at(1), bridgeNo))
        ShowMessageBox(QStringLiteral("Ошибка в параметрах запуска."), QStringLiteral("Запуск Velmarod"), MB_OK);
}

// The splash and the wait cursor of the start. Both are undone here when the start
// fails; once the main window stands it takes the splash over and frees both itself.
class TStartSplash
{
public:
    TStartSplash()
        : m_splash(std::make_unique<TFormAbout>(nullptr, true))
    {
        m_splash->show();
        m_splash->repaint();
        QCoreApplication::processEvents();
        BeginWaitCursor();
    }
    ~TStartSplash()
    {
        if (!m_splash)
            return;
        m_splash.reset();
        EndWaitCursor();
    }
    Q_DISABLE_COPY_MOVE(TStartSplash)

    void HandOverTo(TFormMain &main) { main.SetSplash(std::move(m_splash)); }

private:
    std::unique_ptr<TFormAbout> m_splash;
};

// Builds the main window into `main` under the splash. False when the window reported a
// start failure while it was built; other failures raise, with `main` kept for the report.
bool CreateMainWindow(std::unique_ptr<TFormMain> &main)
{
    TStartSplash splash;
    ModuleImages();
    InstallAddPopupList();
    InstallContextHelp();
    main = std::make_unique<TFormMain>();
    if (main->StartFailed)
        return false;
    // The one standard-values picker of the field tools (owned by the window), and the lookup picker.
    auto *picker = new TFormSetFieldValue(main.get());
    SetFormSetFieldValue(picker);
    picker->LoadFromDatabase(QStringLiteral("PSystemDB"));
    InstallLookupPicker();
    InstallFieldTools();
    splash.HandOverTo(*main);
    return true;
}

} // namespace

QString StartErrorText(const std::exception &e, bool alreadyReported)
{
    if (alreadyReported)
        return QString();
    const QString message = ExceptionMessage(e);
    if (message.isEmpty() || dynamic_cast<const EAbort *>(&e))
        return QString();
    return message + SCannotStartProgram();
}

QString SettingsProblemsText(const QStringList &skippedValues, const QStringList &fileProblems)
{
    return SettingsProblemsMessage(skippedValues, fileProblems);
}

bool ParseStartBridgeArgument(const QString &argument, int &bridgeNo)
{
    qint32 value = 0;
    if (!TryStrToInt(argument, value))
        return false;
    bridgeNo = value;
    return true;
}

int RunVelmarod(int argc, char **argv)
{
    TApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velmarod"));
    QCoreApplication::setOrganizationName(QStringLiteral("Velmarod"));
    SetApplicationTitle(SApplicationTitle());

    // A copy already running is brought forward and this one ends.
    TInstanceGuard instance(MainWindowClass, SApplicationTitle());
    if (!instance.TryAcquire()) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < HandOverWaitMs) {
            if (ActivateAppWindow(MainWindowClass, SApplicationTitle(), 1000))
                break;
            QThread::msleep(100);
        }
        return 0;
    }
    instance.Listen();

    // Settings come first: every form is created with them loaded.
    QStringList skippedValues;
    TVelmarodConfig *config = nullptr;
    try {
        config = CreateConfig();
        config->Load(&skippedValues);
    } catch (const std::exception &e) {
        ShowStartError(e);
        FreeConfig();
        return 1;
    }

    // Destroyed in reverse order at every return: the main window, then the settings (its
    // FormDestroy stores them first), then the database module.
    std::unique_ptr<TModuleDatabase> moduleDatabase;
    const auto freeConfig = qScopeGuard([] { FreeConfig(); });
    std::unique_ptr<TFormMain> main;
    bool started = false;
    try {
        // The database module lives until the end of the run; its creation connects
        // the system and the buffer database.
        moduleDatabase = std::make_unique<TModuleDatabase>();
        started = CreateMainWindow(main);
    } catch (const std::exception &e) {
        // The splash is gone by now; the window, if any, still tells whether it reported the error.
        ShowStartError(e);
    }
    if (!started)
        return 1;

    TFormMain *window = main.get();
    QObject::connect(&instance, &TInstanceGuard::ActivateRequested, window, [window] { window->BringToFront(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, window,
                     [window](QSessionManager &manager) { window->SetSessionEnding(!manager.allowsInteraction()); });

    window->show();
    const QStringList problems = RegistryLoadProblems();
    QTimer::singleShot(0, window, [window, skippedValues, problems] {
        Guard(window, [&] {
            HandleCommandLine(QCoreApplication::arguments());
            const QString text = SettingsProblemsText(skippedValues, problems);
            if (!text.isEmpty())
                ShowMessageBox(text, QStringLiteral("Настройки Velmarod"), MB_OK | MB_ICONWARNING);
        });
    });

    const int result = app.exec();

    // The end: placement and settings are stored here rather than by the window's
    // destructor, which could not report a failure.
    try {
        window->FormDestroy();
    } catch (const std::exception &e) {
        ShowMessageBox(ExceptionMessage(e), ApplicationTitle(), MB_OK | MB_ICONSTOP);
    }
    return result;
}
