/*
 * Makes the identifying number of a database folder and writes it to the folder's number file. The
 * date text is built once and goes both into the checksum and into the file, so the two agree.
 * Text is converted to Windows-1251 before it is hashed or stored.
 */
#include "platform/text/database_number.h"

#include "platform/base/exceptions.h"
#include "platform/text/cp1251.h"
#include "platform/text/crc32.h"

#include <QDir>
#include <QSaveFile>

QString DatabaseIdDateText(const QDateTime &moment)
{
    // A fixed form, whatever the locale: the text is part of the number.
    return moment.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
}

quint32 DatabaseNumberOf(const QString &folder, const QString &dateText)
{
    const QByteArray folderBytes = Cp1251Encode(folder);
    const QByteArray dateBytes = Cp1251Encode(dateText);
    TCRC32 crc;
    crc.Init();
    // The two updates act like one over the joined texts. The folder is hashed as given, so
    // another letter case or a trailing slash changes the number.
    crc.Update(folderBytes.constData(), std::size_t(folderBytes.size()));
    crc.Update(dateBytes.constData(), std::size_t(dateBytes.size()));
    crc.Final();
    return crc.Value;
}

QByteArray DatabaseIdContent(quint32 number, const QString &dateText)
{
    // Pads to eight digits: 0x1A2B becomes "00001A2B".
    const QString text = QStringLiteral("%1 - номер базы данных для импорта %2")
                             .arg(QString::number(number, 16).toUpper().rightJustified(8, u'0'), dateText);
    return Cp1251Encode(text);
}

quint32 WriteNewDatabaseId(const QString &folder)
{
    const QString dateText = DatabaseIdDateText(QDateTime::currentDateTime());
    const quint32 number = DatabaseNumberOf(folder, dateText);
    QSaveFile file(QDir(folder).filePath(DatabaseIdFileName()));
    const auto failure = [&file](const QString &action) {
        return Exception(QStringLiteral("Не могу %1 файл \"%2\": %3").arg(action, file.fileName(), file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        throw failure(QStringLiteral("создать"));
    // The result needs no check here: QSaveFile remembers a failed write, and commit() then
    // returns false.
    file.write(DatabaseIdContent(number, dateText));
    if (!file.commit())
        throw failure(QStringLiteral("записать"));
    return number;
}
