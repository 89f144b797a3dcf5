#pragma once

// The text of "DATABASE.ID", the number file of a working database, shared by
// the program and the database builder: Windows-1251 without a line end, the
// number as 8 capital hexadecimal digits, " - номер базы данных для импорта "
// and the date and time the file was made ("dd.MM.yyyy H:mm:ss"). The number
// is the CRC-32 of the folder name (as given) and then of the date text.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The date and time text of the file and of the number.
QString DatabaseIdDateText(const QDateTime &moment);
// The CRC-32 of the folder name and then the date text, both in Windows-1251.
quint32 DatabaseNumberOf(const QString &folder, const QString &dateText);
// The file's bytes for the number and date text.
QByteArray DatabaseIdContent(quint32 number, const QString &dateText);

// The file's name in the database's folder.
inline const QString &DatabaseIdFileName()
{
    static const QString name = QStringLiteral("DATABASE.ID");
    return name;
}
// Writes a new number file into the folder, whole or not at all (a half-written
// number would be read back for good), and returns its number. Raises Exception
// naming the file when it cannot be written.
quint32 WriteNewDatabaseId(const QString &folder);
