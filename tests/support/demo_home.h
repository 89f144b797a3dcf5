#pragma once

// A settings home in a temporary folder that opens a copy of the built
// demonstration database (with its pictures) with the built system database. The test that
// includes it defines VELMAROD_DEMO_DIR and VELMAROD_SYSTEM_DB.

#include "framework/settings/config.h"
#include "platform/registry/registry.h"

#include <QDir>
#include <QFile>
#include <QString>

// Points VELMAROD_HOME at `homePath`, copies the databases there and stores
// the settings that open them; the copy's folder, empty when a copy failed.
inline QString MakeDemoHome(const QString &homePath)
{
    QDir home(homePath);
    qputenv("VELMAROD_HOME", QFile::encodeName(homePath));
    ResetRegistryCache();
    if (!home.mkpath(QStringLiteral("SystemDB")) || !home.mkpath(QStringLiteral("FormDB"))
        || !home.mkpath(QStringLiteral("Demo")))
        return QString();
    if (!QFile::copy(QStringLiteral(VELMAROD_SYSTEM_DB), home.filePath(QStringLiteral("SystemDB/system.sqlite"))))
        return QString();
    const QString demo = home.filePath(QStringLiteral("Demo"));
    for (const QString &name : QDir(QStringLiteral(VELMAROD_DEMO_DIR)).entryList(QDir::Files))
        if (!QFile::copy(QStringLiteral(VELMAROD_DEMO_DIR "/") + name, demo + u'/' + name))
            return QString();
    // The pictures too: the rows name them relative to the database's folder.
    const QDir pictures(QStringLiteral(VELMAROD_DEMO_DIR "/Pictures"));
    if (pictures.exists()) {
        if (!home.mkpath(QStringLiteral("Demo/Pictures")))
            return QString();
        for (const QString &name : pictures.entryList(QDir::Files))
            if (!QFile::copy(pictures.filePath(name), demo + QStringLiteral("/Pictures/") + name))
                return QString();
    }
    TVelmarodConfig *config = CreateConfig();
    config->SetFolderSystemDB(home.filePath(QStringLiteral("SystemDB")));
    config->SetFolderFormDB(home.filePath(QStringLiteral("FormDB")));
    config->SetFolderDatabase(demo);
    config->Save();
    FreeConfig();
    ResetRegistryCache();
    return demo;
}
