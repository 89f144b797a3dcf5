#pragma once

// "DATABASE.ID", the number of a working database, in the database's folder:
// 8 capital hexadecimal digits, " - номер базы данных для импорта " and the
// date and time the file was made, in Windows-1251 with no line end. The
// number is the CRC-32 of the folder text as it was given and of that date
// and time text. The file is made once and never rewritten.

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>

QString DatabaseIdFilePath(const QString &folder);
// The date and time as the file writes them: "dd.MM.yyyy H:mm:ss".
QString DatabaseIdDateTimeText(const QDateTime &moment);
quint32 DatabaseNumberOf(const QString &folder, const QString &dateTimeText);
QByteArray DatabaseIdContent(quint32 number, const QString &dateTimeText);

// The number the file holds: its first 8 characters as hexadecimal digits, 0
// when they are not. None when the folder has no file; a file that cannot be
// read raises.
std::optional<quint32> ReadDatabaseId(const QString &folder);
// Makes the file for `moment` and returns its number; raises when it cannot be written.
quint32 WriteDatabaseId(const QString &folder, const QDateTime &moment);
