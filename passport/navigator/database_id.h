#pragma once

// The identity of a working database: its folder, and the number in the file
// "DATABASE.ID" of that folder, which lists exported between databases carry.
// The file is Windows-1251 text without a line end: the number as 8 capital
// hexadecimal digits, " - номер базы данных для импорта " and the date and
// time it was made ("dd.MM.yyyy H:mm:ss"). Only its first 8 characters are
// read back. Once the file exists it is never written again.

#include "platform/text/database_number.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

// Two folder names are the same database when their cleaned absolute paths
// are equal, letter case counting.
QString CleanDatabaseFolder(const QString &folder);
bool SameDatabaseFolder(const QString &a, const QString &b);

// The number a file holds: its first 8 characters as hexadecimal, 0 for any other text.
// Raises Exception when the file cannot be read.
quint32 ReadDatabaseIdFile(const QString &path);

// What opening a working database does with its number: reads the folder's
// file; a number 0 is warned about (unless silent) and the file is left as it
// is. A missing file is warned about (unless silent) and made anew, the number
// taken from the folder and the current moment. Raises Exception when the file
// cannot be read or written.
quint32 ReadOrCreateDatabaseId(const QString &folder, bool silent);
