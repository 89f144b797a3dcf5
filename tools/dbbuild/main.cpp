// dbbuild: makes the system database or the demonstration working database from the text under data/.
//   dbbuild [--data <folder>] system <out.sqlite>   schema/system/*.sql, then system/*.sql
//   dbbuild [--data <folder>] demo <out.sqlite>     schema/working/*.sql, then demo/*.sql
//   dbbuild [--data <folder>] scale [--bridges N] <out.sqlite>
//                                                   the demonstration database with its bridges copied
//                                                   to 50 000 on 100 roads (one of 10 000), for the benchmarks;
//                                                   with --bridges, to N on a road per 500 bridges (one of N / 5)
// The output is replaced in one rename when everything succeeded and left as it was otherwise. The
// demonstration database also gets the number file "DATABASE.ID" beside it, unless it has one already, and
// its picture files in "Pictures" beside it, drawn anew before the rename.
// Exit codes: 0 built; 2 wrong command line; 3 failed (the message names the file and SQLite's text).

#include "demo_objects.h"
#include "platform/text/database_number.h"
#include "tools/common/new_database.h"
#include "tools/common/scale_database.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

void Say(const QString &text)
{
    std::fputs((QStringLiteral("dbbuild: ") + text + u'\n').toUtf8().constData(), stderr);
}

int Usage()
{
    Say(QStringLiteral("вызов: dbbuild [--data <папка>] system|demo|scale [--bridges N] <файл базы данных>"));
    return 2;
}

// The number file of a working database, as the program makes it when it opens a folder without one.
void WriteDatabaseId(const QString &folder)
{
    if (!QFileInfo::exists(QDir(folder).filePath(DatabaseIdFileName())))
        WriteNewDatabaseId(folder);
}

} // namespace

int main(int argc, char **argv)
{
    QString dataFolder = QStringLiteral(VELMAROD_DATA_DIR);
    QStringList positional;
    int bridges = 0; // 0: the shape of the benchmarks' 50 000-bridge database
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--data")) {
            if (++i == argc)
                return Usage();
            dataFolder = QString::fromLocal8Bit(argv[i]);
        } else if (argument == QLatin1String("--bridges")) {
            if (++i == argc)
                return Usage();
            bool ok = false;
            bridges = QString::fromLocal8Bit(argv[i]).toInt(&ok);
            if (!ok || bridges < 1)
                return Usage();
        } else {
            positional.append(argument);
        }
    }
    if (positional.size() != 2)
        return Usage();

    QString schemaFolder, seedFolder;
    if (positional[0] == QLatin1String("system")) {
        schemaFolder = QStringLiteral("schema/system");
        seedFolder = QStringLiteral("system");
    } else if (positional[0] == QLatin1String("demo") || positional[0] == QLatin1String("scale")) {
        schemaFolder = QStringLiteral("schema/working");
        seedFolder = QStringLiteral("demo");
    } else {
        return Usage();
    }
    const QString output = positional[1];
    const bool scale = positional[0] == QLatin1String("scale");
    if (bridges > 0 && !scale)
        return Usage();
    const bool demo = scale || positional[0] == QLatin1String("demo");
    // The demo's pictures have captions, and fonts need a GUI application; no screen is wanted for that.
    std::unique_ptr<QGuiApplication> application;
    if (demo) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    }

    try {
        const QDir data(dataFolder);
        QList<TSqlScript> scripts = ReadSqlFolder(data.filePath(schemaFolder));
        scripts += ReadSqlFolder(data.filePath(seedFolder));
        const QString outputFolder = QFileInfo(output).absolutePath();
        if (!QDir().mkpath(outputFolder))
            throw Exception(QStringLiteral("не удалось создать папку %1").arg(outputFolder));
        TDatabaseFinish finish;
        if (demo)
            finish = [&](TDatabase &database) {
                AddDemoObjects(database, outputFolder);
                if (scale && bridges == 0) {
                    AddScaleBridges(database, TScaleShape());
                } else if (scale) {
                    // The same rule at any size: 50 000 gives the default shape.
                    const int roads = database.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Way")).toInt();
                    AddScaleBridges(database, {bridges, qMax(roads + 1, bridges / 500), bridges / 5});
                }
            };
        CreateDatabaseFile(output, scripts, TExistingTarget::Replace, finish);
        if (demo)
            WriteDatabaseId(outputFolder);
    } catch (const Exception &e) {
        Say(e.Message());
        return 3;
    }
    return 0;
}
