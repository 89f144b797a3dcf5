/*
 * Turns the text of a manifest into a TManifest. ReadManifest loads the whole file and hands it to
 * ParseManifest, which goes line by line and throws EInstallError at the first entry it cannot
 * read, so a caller gets every entry or none.
 */
#include "installer/setup/manifest.h"

#include "installer/setup/archive.h"

#include <QDir>
#include <QFile>

TManifest ParseManifest(const QByteArray &text, const QString &path)
{
    TManifest manifest;
    int lineNo = 0;
    for (const QByteArray &raw : text.split('\n')) {
        // Blank and # lines are counted too, so the number in the message matches the one a text
        // editor shows.
        ++lineNo;
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> words = line.simplified().split(' ');
        bool ok = words.size() == 3;
        if (ok && words[0] == "size") {
            const qint64 size = words[2].toLongLong(&ok);
            ok = ok && size >= 0;
            if (ok)
                manifest.Sizes.insert(QString::fromUtf8(words[1]), size);
        } else if (ok && words[0] == "checksum") {
            // Base 16 into 32 bits: ffffffff reads, while 1ffffffff overflows, clears ok and is
            // refused. A repeated name keeps its last value.
            const quint32 checksum = words[2].toUInt(&ok, 16);
            if (ok)
                manifest.Checksums.insert(QString::fromUtf8(words[1]), checksum);
        } else {
            ok = false;
        }
        if (!ok)
            throw EInstallError(
                QStringLiteral("Файл %1, строка %2: неверная запись").arg(QDir::toNativeSeparators(path)).arg(lineNo));
    }
    return manifest;
}

TManifest ReadManifest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInstallError(QStringLiteral("Не удалось прочитать файл %1").arg(QDir::toNativeSeparators(path)));
    return ParseManifest(file.readAll(), path);
}
