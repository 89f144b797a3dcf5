#pragma once

// A settings home in a temporary folder that opens a copy of the built
// demonstration database (with its pictures) with the built system database, and finds the built
// normative data files with their checksums as an installation stores them. The test that
// includes it defines VELMAROD_DEMO_DIR and VELMAROD_SYSTEM_DB.

#include "framework/settings/config.h"
#include "framework/settings/damage_config.h"
#include "platform/registry/registry.h"

#include <QDir>
#include <QFile>
#include <QString>

// The checksums of the built normative data files (the folder beside the demonstration's) into the damage
// settings, with that folder; nothing when they were not built.
inline void StoreBuiltNormChecksums(TDamageConfig *damage)
{
    const QString folder = QDir::cleanPath(QStringLiteral(VELMAROD_DEMO_DIR "/../DmgFiles"));
    QFile listing(folder + QStringLiteral("/checksums.txt"));
    if (!listing.open(QIODevice::ReadOnly))
        return;
    damage->SetFolderDmgFile(folder);
    for (const QByteArray &line : listing.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            continue;
        bool ok = false;
        const uint value = parts[1].toUInt(&ok, 16);
        if (!ok)
            continue;
        if (parts[0] == "SafeSpeed.Dat")
            damage->SetSafeSpeed_DatCRC(value);
        else if (parts[0] == "ReqGabarit.Dat")
            damage->SetReqGabarit_DatCRC(value);
        else if (parts[0] == "Scores.Dat")
            damage->SetScores_DatCRC(value);
    }
}

// Points VELMAROD_HOME at `homePath`, copies the databases there (the working one from `demoFolder`) and stores
// the settings that open them; the copy's folder, empty when a copy failed.
inline QString MakeDemoHome(const QString &homePath, const QString &demoFolder = QStringLiteral(VELMAROD_DEMO_DIR))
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
    for (const QString &name : QDir(demoFolder).entryList(QDir::Files))
        if (!QFile::copy(demoFolder + u'/' + name, demo + u'/' + name))
            return QString();
    // The pictures too: the rows name them relative to the database's folder.
    const QDir pictures(demoFolder + QStringLiteral("/Pictures"));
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
    StoreBuiltNormChecksums(config->DamageConfig());
    config->Save();
    FreeConfig();
    ResetRegistryCache();
    return demo;
}
