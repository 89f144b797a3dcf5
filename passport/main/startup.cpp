#include "passport/main/startup.h"

#include "framework/forms/add_popup_list.h"
#include "framework/dialogs/field_tools.h"
#include "framework/forms/form_any.h"
#include "framework/dialogs/form_edit_lookup_field.h"
#include "framework/dialogs/form_set_field_value.h"
#include "framework/forms/module_images.h"

#include "framework/settings/config.h"
#include "framework/forms/form_about.h"
#include "passport/main/form_main.h"
#include "passport/main/form_statistic.h"
#include "passport/main/module_database.h"
#include "platform/registry/registry.h"
#include "platform/shell/single_instance.h"
#include "platform/text/format.h"
#include "platform/base/app_title.h"
#include "platform/ui/application.h"
#include "platform/base/exceptions.h"
#include "platform/ui/message_box.h"
#include "platform/ui/slot_guard.h"
#include "platform/ui/wait_cursor.h"

#include <QElapsedTimer>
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
    // Exactly one argument is a bridge to go to; going there comes with the
    // navigation tree.
    if (arguments.size() != 2)
        return;
    int bridgeNo = 0;
    if (!ParseStartBridgeArgument(arguments.at(1), bridgeNo))
        ShowMessageBox(QStringLiteral("Ошибка в параметрах запуска."), QStringLiteral("Запуск Velmarod"), MB_OK);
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
    QString text;
    if (!fileProblems.isEmpty())
        text += QStringLiteral("Файл настроек повреждён. Неразобранные строки пропущены, "
                               "остальные настройки прочитаны:\n")
                + fileProblems.join(u'\n');
    if (!skippedValues.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += QStringLiteral("Значения настроек неверного типа не прочитаны; для них взяты значения "
                               "по умолчанию:\n")
                + skippedValues.join(u'\n');
    }
    return text;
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

    // The database module lives until the end of the run; its creation connects
    // the system and the buffer database.
    std::unique_ptr<TModuleDatabase> moduleDatabase;
    TFormAbout *splash = nullptr;
    try {
        moduleDatabase = std::make_unique<TModuleDatabase>();
        splash = new TFormAbout(nullptr, true);
        splash->show();
        splash->repaint();
        QCoreApplication::processEvents();
        BeginWaitCursor();
        try {
            ModuleImages();
            InstallAddPopupList();
            InstallContextHelp();
            auto *main = new TFormMain();
            main->SetSplash(splash);
            splash = nullptr;
            if (main->StartFailed)
                throw Exception(QString());
            // The one standard-values picker of the field tools, and the lookup picker.
            auto *picker = new TFormSetFieldValue(main);
            SetFormSetFieldValue(picker);
            picker->LoadFromDatabase(QStringLiteral("PSystemDB"));
            InstallLookupPicker();
            InstallFieldTools();
        } catch (...) {
            if (FormMain())
                FormMain()->SetSplash(nullptr);
            delete splash;
            splash = nullptr;
            EndWaitCursor();
            throw;
        }
    } catch (const std::exception &e) {
        ShowStartError(e);
        delete FormMain();
        FreeConfig();
        return 1;
    }

    TFormMain *main = FormMain();
    QObject::connect(&instance, &TInstanceGuard::ActivateRequested, main, [main] { main->BringToFront(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, main,
                     [main](QSessionManager &manager) { main->SetSessionEnding(!manager.allowsInteraction()); });

    main->show();
    const QStringList problems = RegistryLoadProblems();
    QTimer::singleShot(0, main, [main, skippedValues, problems] {
        Guard(main, [&] {
            HandleCommandLine(QCoreApplication::arguments());
            const QString text = SettingsProblemsText(skippedValues, problems);
            if (!text.isEmpty())
                ShowMessageBox(text, QStringLiteral("Настройки Velmarod"), MB_OK | MB_ICONWARNING);
        });
    });

    const int result = app.exec();

    // The end: placement and settings are stored by the main window's destruction.
    try {
        main->FormDestroy();
    } catch (const std::exception &e) {
        ShowMessageBox(ExceptionMessage(e), ApplicationTitle(), MB_OK | MB_ICONSTOP);
    }
    delete main;
    FreeConfig();
    return result;
}
