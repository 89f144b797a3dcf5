#include "passport/main/startup.h"

#include "passport/main/app_exceptions.h"

#include "framework/dialogs/field_tools.h"
#include "framework/dialogs/form_edit_lookup_field.h"
#include "framework/dialogs/form_set_field_value.h"
#include "framework/forms/add_popup_list.h"
#include "framework/forms/form_any.h"
#include "framework/forms/module_images.h"
#include "framework/forms/popup_menus.h"
#include "framework/routines/utils.h"

#include "framework/forms/form_about.h"
#include "framework/settings/config.h"
#include "framework/settings/settings_problems.h"
#include "passport/main/form_main.h"
#include "passport/main/form_statistic.h"
#include "passport/main/module_database.h"
#include "passport/navigator/module_tree.h"
#include "platform/base/app_title.h"
#include "platform/base/exceptions.h"
#include "platform/db/page_cache.h"
#include "platform/registry/registry.h"
#include "platform/shell/single_instance.h"
#include "platform/text/format.h"
#include "platform/ui/application.h"
#include "platform/ui/help.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "platform/ui/wait_cursor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSessionManager>
#include <QThread>
#include <QTimer>

#include <malloc.h>
#include <memory>

namespace {

const QString MainWindowClass = QStringLiteral("TFormMain");
// How long a second copy waits for a first copy that is still starting.
constexpr int HandOverWaitMs = 10000;

void ShowStartError(const std::exception &e)
{
    const bool reported = FormMain() && FormMain()->StartFailed;
    const TStartErrorBox box = StartErrorBox(e, reported);
    if (!box.Text.isEmpty())
        ShowMessageBox(box.Text, box.Caption, box.Flags);
}

// The application's handling of a failure that reached an event handler is the
// main window's AppOnException; this is what it asks of the window (which exists
// whenever it is asked).
class TMainWindowExceptionHost : public IAppExceptionHost
{
public:
    bool MainWindowVisible() const override { return FormMain()->isVisible(); }
    void ReportStartFailure() override { FormMain()->ReportStartFailure(); }
    void ForceClose() override { FormMain()->ForceClose(); }
};

void BindApplicationExceptionHandler()
{
    SetApplicationExceptionHandler(AppExceptionHandler([]() -> IAppExceptionHost * {
        static TMainWindowExceptionHost host;
        return FormMain() ? &host : nullptr;
    }));
}

// The splash and the wait cursor of the start. Both go when the start fails or a
// message box or modal dialog opens before the main window stands; once it stands
// it takes the splash over and frees both itself.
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
        BeforeModal().Set(m_splash.get(), [this] { Free(); });
    }
    ~TStartSplash() { Free(); }
    Q_DISABLE_COPY_MOVE(TStartSplash)

    // The window's own handler replaces this one's.
    void HandOverTo(TFormMain &main) { main.SetSplash(std::move(m_splash)); }

private:
    void Free()
    {
        if (!m_splash)
            return;
        // Hidden first: a window only deleted may linger on the screen until the window system catches up.
        m_splash->hide();
        m_splash.reset();
        EndWaitCursor();
    }

    std::unique_ptr<TFormAbout> m_splash;
};

// Builds the main window into `main` under the splash. False when the window reported a
// start failure while it was built; other failures raise, with `main` kept for the report.
bool CreateMainWindow(std::unique_ptr<TFormMain> &main)
{
    TStartSplash splash;
    ModuleImages();
    // The tree queries live for the rest of the run, like the images.
    if (!ModuleTree())
        new TModuleTree(QCoreApplication::instance());
    ModuleNavMenu();
    InstallAddPopupList();
    // "Что это такое?" over a control shows its topic.
    SetControlHelpHandler([](int context, QWidget *) { ShowHelpPopup(context); });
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

ESystemDatabaseNotFound::ESystemDatabaseNotFound(const QString &folder, const QString &detail)
    : Exception(QStringLiteral("Не найдена системная база данных.\r\n\r\nПапка системной базы данных: ")
                + (folder.isEmpty() ? QStringLiteral("не указана") : QDir::toNativeSeparators(folder))
                + (detail.isEmpty() ? QString() : QStringLiteral("\r\n") + detail)
                + QStringLiteral("\r\n\r\nПовторите установку программы."))
{}

void CheckStartDatabases(const TModuleDatabase &module, const QString &systemFolder)
{
    const TDatabase *system = module.DbSystemTables();
    if (const std::exception_ptr failure = module.ConnectFailure()) {
        try {
            std::rethrow_exception(failure);
        } catch (const EDatabaseError &e) {
            // Missing, or not a database at all; any other failure (a lock, say) is shown as it is.
            if (!system->Connected() && e.Kind() == TDbErrorKind::NotADatabase)
                throw ESystemDatabaseNotFound(systemFolder, e.Message());
            throw;
        }
    }
    if (!system->Connected())
        throw ESystemDatabaseNotFound(systemFolder, QString());
    // SQLite takes an empty file for an empty database.
    if (system->TableNames().isEmpty())
        throw ESystemDatabaseNotFound(
            systemFolder, Format(QStringLiteral("В файле нет ни одной таблицы.\n%s"), {system->FilePath()}));
}

QString StartErrorText(const std::exception &e, bool alreadyReported)
{
    if (alreadyReported)
        return QString();
    const QString message = ExceptionMessage(e);
    if (message.isEmpty() || dynamic_cast<const EAbort *>(&e))
        return QString();
    return message + SCannotStartProgram();
}

TStartErrorBox StartErrorBox(const std::exception &e, bool alreadyReported)
{
    if (alreadyReported)
        return {};
    if (dynamic_cast<const ESystemDatabaseNotFound *>(&e))
        return {ExceptionMessage(e), QStringLiteral("Ошибка запуска"), MB_OK | MB_ICONERROR};
    return {StartErrorText(e, false), QStringLiteral("Ошибка"), MB_OK};
}

bool ParseStartBridgeArgument(const QString &argument, int &bridgeNo)
{
    qint32 value = 0;
    if (!TryStrToInt(argument, value))
        return false;
    bridgeNo = value;
    return true;
}

TVelmarodRun::~TVelmarodRun()
{
    m_main.reset();
    FreeConfig();
}

bool TVelmarodRun::Start(const QStringList &arguments)
{
    QStringList skippedValues;
    try {
        // Settings come first: every form is created with them loaded.
        TVelmarodConfig *config = CreateConfig();
        config->Load(&skippedValues);
        PageCache::SetMegabytes(config->DatabaseCacheMB());
        // The database module lives until the end of the run; its creation connects
        // the system and the buffer database.
        m_moduleDatabase = std::make_unique<TModuleDatabase>();
        CheckStartDatabases(*m_moduleDatabase, config->FolderSystemDB());
        if (!CreateMainWindow(m_main))
            return false;
    } catch (const std::exception &e) {
        // The splash is gone by now; the window, if any, still tells whether it reported the error.
        ShowStartError(e);
        return false;
    }

    TFormMain *window = m_main.get();
    window->show();
    const QStringList problems = RegistryLoadProblems();
    QTimer::singleShot(0, window, [window, arguments, skippedValues, problems] {
        Guard(window, [&] {
            window->FormShow(arguments);
            const QString text = SettingsProblemsMessage(skippedValues, problems);
            if (!text.isEmpty())
                ShowMessageBox(text, QStringLiteral("Настройки Velmarod"), MB_OK | MB_ICONWARNING);
        });
    });
    return true;
}

void TVelmarodRun::Finish()
{
    // Placement and settings are stored here rather than by the window's destructor,
    // which could not report a failure.
    try {
        if (m_main)
            m_main->FormDestroy();
    } catch (const std::exception &e) {
        ShowMessageBox(ExceptionMessage(e), ApplicationTitle(), MB_OK | MB_ICONSTOP);
    }
}

void ConfigureHeap()
{
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
}

void ReleaseFreedHeap()
{
    malloc_trim(0);
}

int RunVelmarod(int argc, char **argv)
{
    ConfigureHeap();
    TApplication app(argc, argv);
    BindApplicationExceptionHandler();
    QCoreApplication::setApplicationName(QStringLiteral("Velmarod"));
    QCoreApplication::setOrganizationName(QStringLiteral("Velmarod"));
    SetApplicationTitle(SApplicationTitle());

    // A copy already running is brought forward (given the bridge of a start with one number) and this one ends.
    TInstanceGuard instance(MainWindowClass, SApplicationTitle());
    if (!instance.TryAcquire()) {
        const QStringList arguments = QCoreApplication::arguments().mid(1);
        int bridgeNo = 0;
        const bool gotoBridge = arguments.size() == 1 && ParseStartBridgeArgument(arguments.at(0), bridgeNo);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < HandOverWaitMs) {
            if (gotoBridge ? SendGotoBridge(MainWindowClass, SApplicationTitle(), bridgeNo, 1000)
                           : ActivateAppWindow(MainWindowClass, SApplicationTitle(), 1000))
                break;
            QThread::msleep(100);
        }
        return 0;
    }
    instance.Listen();

    TVelmarodRun run;
    if (!run.Start(QCoreApplication::arguments().mid(1)))
        return 1;
    TFormMain *window = run.Main();
    QObject::connect(&instance, &TInstanceGuard::ActivateRequested, window, [window] { window->BringToFront(); });
    QObject::connect(&instance, &TInstanceGuard::GotoBridgeRequested, window, [window](int bridgeNo) {
        window->BringToFront();
        window->RequestGotoBridge(bridgeNo);
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, window,
                     [window](QSessionManager &manager) { window->SetSessionEnding(!manager.allowsInteraction()); });

    const int result = app.exec();
    run.Finish();
    return result;
}
