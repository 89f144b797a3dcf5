#pragma once

// The distribution's manifest, "Install/manifest.txt": the unpacked size of each component and the checksums of
// the normative data files as shipped, one "size <component> <bytes>" or "checksum <file> <hex>" a line.

#include <QMap>
#include <QString>

struct TManifest
{
    // "program", "systemdb", "demodb", "manual".
    QMap<QString, qint64> Sizes;
    // "SafeSpeed.Dat", "ReqGabarit.Dat", "Scores.Dat".
    QMap<QString, quint32> Checksums;

    qint64 Size(const QString &component) const { return Sizes.value(component, 0); }
};

// Raises EInstallError naming the file and the line when the manifest is missing or a line does not read.
TManifest ReadManifest(const QString &path);
TManifest ParseManifest(const QByteArray &text, const QString &path);
