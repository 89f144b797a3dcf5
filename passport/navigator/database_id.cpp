/*
 * Finds the number of a working database when it is opened and tells whether two folder names mean
 * the same database. ReadOrCreateDatabaseId either reads the id file or hands over to
 * WriteNewDatabaseId and returns the number made there. A file that exists but cannot be opened
 * raises Exception and is not replaced.
 */
#include "passport/navigator/database_id.h"

#include "framework/routines/utils.h"
#include "platform/base/exceptions.h"
#include "platform/text/cp1251.h"
#include "platform/ui/message_box.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int NumberDigits = 8;

QString FileError(const QString &action, const QFileDevice &file)
{
    return QStringLiteral("Не могу %1 файл \"%2\": %3").arg(action, file.fileName(), file.errorString());
}

} // namespace

QString CleanDatabaseFolder(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    // Works on the text of the path alone: "C:/a/../b" and "C:/b" agree, but a symbolic link and
    // its target do not.
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

bool SameDatabaseFolder(const QString &a, const QString &b)
{
    return CleanDatabaseFolder(a) == CleanDatabaseFolder(b);
}

quint32 ReadDatabaseIdFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(FileError(QStringLiteral("прочитать"), file));
    QByteArray head = file.read(NumberDigits);
    // A short number may be followed by a line end within the 8 bytes: "1A2B\r\nxx" loses "\n" and
    // what follows here, then the "\r" below, leaving "1A2B".
    if (const qsizetype end = head.indexOf('\n'); end >= 0)
        head.truncate(end);
    if (const qsizetype end = head.indexOf('\r'); end >= 0)
        head.truncate(end);
    return quint32(HexToInt(Cp1251Decode(head)));
}

quint32 ReadOrCreateDatabaseId(const QString &folder, bool silent)
{
    const QString path = QDir(folder).filePath(DatabaseIdFileName());
    if (QFileInfo::exists(path)) {
        const quint32 number = ReadDatabaseIdFile(path);
        // A silent open (the database just made) takes the number as it reads, 0 included.
        if (number == 0 && !silent)
            ShowMessageBox(QStringLiteral("Файл \"DATABASE.ID\" в папке с базой данных не содержит номера базы "
                                          "данных.\nНомер базы данных будет равен 0."),
                           QStringLiteral("Предупреждение"), MB_OK | MB_ICONWARNING);
        return number;
    }
    if (!silent)
        ShowMessageBox(QStringLiteral("В папке с базой данных отсутствует файл \"DATABASE.ID\".\nОн будет создан "
                                      "повторно."),
                       QStringLiteral("Предупреждение"), MB_OK);
    return WriteNewDatabaseId(folder);
}
