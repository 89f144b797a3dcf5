#pragma once

// Where an installation may go: the home first, then every other writable local volume, each with its free
// space (-1 when the system does not tell).

#include <QList>
#include <QString>

struct TInstallPlace
{
    QString Path;
    qint64 FreeBytes = -1;
};

QList<TInstallPlace> InstallPlaces();
