#pragma once

// Another running copy of the program for the lock tests: the test program started again with
// VELMAROD_TEST_OTHER_COPY naming its task, on a settings home of its own over the same working database, as
// another user at a shared database. The copy writes "locked" to its standard output once it holds what its task
// takes, and holds it until it is killed. The test that includes it defines VELMAROD_DEMO_DIR and
// VELMAROD_SYSTEM_DB (demo_home.h).

#include "app/object_forms_list.h"
#include "demo_home.h"
#include "passport/main/form_main.h"
#include "passport/main/startup.h"
#include "platform/db/database.h"
#include "platform/ui/message_box.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <iostream>
#include <optional>
#include <string>

inline constexpr char OtherCopyTask[] = "VELMAROD_TEST_OTHER_COPY";
inline constexpr char OtherCopyHome[] = "VELMAROD_TEST_OTHER_HOME";
inline constexpr char OtherCopyData[] = "VELMAROD_TEST_OTHER_DATA";

// The copy's process, killed when the test leaves it, however the test ends.
class TOtherCopyProcess : public QProcess
{
public:
    ~TOtherCopyProcess() override
    {
        if (state() != QProcess::NotRunning) {
            kill();
            waitForFinished(60000);
        }
    }
};

// Starts the copy with its task over the database folder `data`, its home in `home` (inside the test's own
// temporary folder, so that a killed copy leaves nothing behind); false when it did not report its hold.
inline bool StartOtherCopy(QProcess &process, const QString &task, const QString &home, const QString &data)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(OtherCopyTask), task);
    environment.insert(QLatin1String(OtherCopyHome), home);
    environment.insert(QLatin1String(OtherCopyData), data);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {});
    if (!process.waitForReadyRead(60000))
        return false;
    return process.readLine().trimmed() == QByteArray("locked");
}

// The copy's task, empty in the test itself.
inline QString OtherCopyTaskOfThisRun()
{
    return qEnvironmentVariable(OtherCopyTask);
}

// In a test program's main: when this run is the other copy, its task's exit code (a failure printed, 1);
// nothing in the test itself, which goes on with its tests.
template<class Task>
std::optional<int> RunAsOtherCopy(Task &&runTask)
{
    const QString task = OtherCopyTaskOfThisRun();
    if (task.isEmpty())
        return std::nullopt;
    try {
        return runTask(task);
    } catch (const std::exception &e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
}

// In the copy: its own settings home (system and buffer databases of its own) over the test's database folder.
inline bool MakeOtherCopyHome()
{
    const QString homePath = qEnvironmentVariable(OtherCopyHome);
    QDir home(homePath);
    qputenv("VELMAROD_HOME", QFile::encodeName(homePath));
    ResetRegistryCache();
    if (!home.mkpath(QStringLiteral("SystemDB")) || !home.mkpath(QStringLiteral("FormDB")))
        return false;
    if (!QFile::copy(QStringLiteral(VELMAROD_SYSTEM_DB), home.filePath(QStringLiteral("SystemDB/system.sqlite"))))
        return false;
    TVelmarodConfig *config = CreateConfig();
    config->SetFolderSystemDB(home.filePath(QStringLiteral("SystemDB")));
    config->SetFolderFormDB(home.filePath(QStringLiteral("FormDB")));
    config->SetFolderDatabase(qEnvironmentVariable(OtherCopyData));
    StoreBuiltNormChecksums(config->DamageConfig());
    config->Save();
    FreeConfig();
    ResetRegistryCache();
    return true;
}

// In the copy: the program started in its own home over the test's database, every question answered yes (and
// printed), its main window standing on its tree; then `task` runs and its result is the copy's exit code.
// Codes 2 to 4 say where the start failed.
template<typename Task>
int RunOtherCopyProgram(Task task)
{
    if (!MakeOtherCopyHome())
        return 2;
    RegisterVelmarodObjectForms();
    SetMessageBoxAnswerer([](const QString &text, const QString &, unsigned) {
        std::cerr << text.toStdString() << std::endl;
        return int(IDYES);
    });
    TVelmarodRun run;
    if (!run.Start())
        return 3;
    TFormMain *main = run.Main();
    if (!QTest::qWaitFor([main] { return main->Tree->currentItem() != nullptr; }, 30000))
        return 4;
    return task(main);
}

// In the copy: reports the hold and waits for the end (the test kills it, or closes its input).
inline int HoldUntilKilled()
{
    std::cout << "locked" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    return 0;
}

// In the copy: a bare connection to the test's database that, told "go", saves a State row as another copy's
// passport would, answers "written" or what failed, and ends when its input does.
inline int SaveStateWhenTold()
{
    TDatabase db(QStringLiteral("VelmarodOther"), QStringLiteral("velmarod.sqlite"));
    db.Open(qEnvironmentVariable(OtherCopyData));
    std::cout << "locked" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    try {
        TTransaction transaction(&db);
        db.ExecSQL(QStringLiteral("UPDATE State SET St_Estimation = '3' WHERE St_Bridge = "
                                  "(SELECT MIN(S.St_Bridge) FROM State S JOIN Bridge B ON (B.Brd_No = S.St_Bridge))"));
        transaction.Commit();
        std::cout << "written" << std::endl;
    } catch (const std::exception &e) {
        std::cout << "failed " << e.what() << std::endl;
    }
    std::getline(std::cin, line);
    return 0;
}
