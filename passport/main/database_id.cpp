/*
 * Makes and reads the small file that gives a database folder its number. Writing turns the moment
 * into text, takes a checksum over the folder and that text, and stores the number with the same
 * text behind it. Reading takes the number from the start of the file and does not compute it
 * again.
 */
#include "passport/main/database_id.h"

#include "framework/routines/utils.h"
#include "platform/base/exceptions.h"
#include "platform/text/cp1251.h"
#include "platform/text/crc32.h"
#include "platform/text/format.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

QString DatabaseIdFilePath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("DATABASE.ID"));
}

QString DatabaseIdDateTimeText(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
}

quint32 DatabaseNumberOf(const QString &folder, const QString &dateTimeText)
{
    // The checksum runs over Windows-1251 bytes of the folder exactly as spelled, so another
    // spelling of the same folder gives another number.
    const QByteArray path = Cp1251Encode(folder);
    const QByteArray when = Cp1251Encode(dateTimeText);
    TCRC32 crc;
    crc.Init();
    crc.Update(path.constData(), std::size_t(path.size()));
    crc.Update(when.constData(), std::size_t(when.size()));
    crc.Final();
    return crc.Value;
}

QByteArray DatabaseIdContent(quint32 number, const QString &dateTimeText)
{
    // Padded with zeros to the fixed width the reader relies on: 0x1A2B becomes "00001A2B".
    const QString digits = QStringLiteral("%1").arg(number, 8, 16, QLatin1Char('0')).toUpper();
    return Cp1251Encode(digits + QStringLiteral(" - номер базы данных для импорта ") + dateTimeText);
}

std::optional<quint32> ReadDatabaseId(const QString &folder)
{
    QFile file(DatabaseIdFilePath(folder));
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(Format(QStringLiteral("Не удается прочитать файл %s.\n%s"),
                               {QDir::toNativeSeparators(file.fileName()), file.errorString()}));
    const QByteArray line = file.readLine(9);
    // A line end cuts a short first line, and left(8) drops whatever follows the digits.
    const QString digits = Cp1251Decode(line).section(u'\n', 0, 0).section(u'\r', 0, 0).left(8);
    return quint32(HexToInt(digits));
}

quint32 WriteDatabaseId(const QString &folder, const QDateTime &moment)
{
    // Formatted once, so the text in the file is the very text that went into the number.
    const QString when = DatabaseIdDateTimeText(moment);
    const quint32 number = DatabaseNumberOf(folder, when);
    QSaveFile file(DatabaseIdFilePath(folder));
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failure at
    // any of the three steps leaves no half-written file under the final name.
    if (!file.open(QIODevice::WriteOnly) || file.write(DatabaseIdContent(number, when)) < 0 || !file.commit())
        throw Exception(Format(QStringLiteral("Не удается создать файл %s.\n%s"),
                               {QDir::toNativeSeparators(DatabaseIdFilePath(folder)), file.errorString()}));
    return number;
}
