// normfiles: the normative data files of the damage-files folder and their checksums.
//   normfiles write <source folder> <target folder>
//       Each of "SafeSpeed.Dat", "ReqGabarit.Dat" and "Scores.Dat" from UTF-8 text to the form it ships in
//       (Windows-1251, CR LF), read back with the program's readers, and "checksums.txt" beside them with one
//       "<file> <checksum in hex>" line each. A file that does not read, or whose checksum is 0 (the value of
//       settings never installed), fails the run.
//   normfiles dmg <system database> <source folder> <target folder>
//       Each damage description file (".dmg") that the element tree of the system database names, from UTF-8
//       text to Windows-1251 with CR LF, read back in the layout of the dialog that reads it, and "dmgfiles.txt"
//       beside them with one "<file> <dialog>" line each. A named file that is missing or does not read, a file
//       that two dialogs would read, or a source file no element names fails the run.
//   normfiles settings <folder>
//       Stores the checksums of the files in the folder as the expected values of the settings home
//       ($VELMAROD_HOME), as an installation does.
// Exit codes: 0 done; 2 wrong command line; 3 failed (the message names the file and, for a reader, the line).

#include "platform/registry/registry.h"
#include "platform/text/cp1251.h"
#include "platform/text/crc32.h"
#include "wear/dmg/dmg_file.h"
#include "wear/numeric/dat_reader.h"
#include "wear/numeric/req_gabarit.h"
#include "wear/numeric/safe_speed.h"
#include "wear/numeric/scores.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSaveFile>
#include <QScopeGuard>

#include <sqlite3.h>

#include <cstdio>
#include <functional>

namespace {

struct TNormFile
{
    const char *Name;
    // The settings value of its expected checksum (a property of the damage settings).
    const char *Setting;
    std::function<void(const QByteArray &)> Read;
};

const TNormFile NormFiles[] = {
    {"SafeSpeed.Dat", "SafeSpeed_DatCRC",
     [](const QByteArray &bytes) {
         TSafeSpeed tables(bytes);
     }},
    {"ReqGabarit.Dat", "ReqGabarit_DatCRC",
     [](const QByteArray &bytes) {
         TReqGabarit tables(bytes);
     }},
    {"Scores.Dat", "Scores_DatCRC",
     [](const QByteArray &bytes) {
         TScores tables(bytes);
     }},
};

// Where the program keeps its damage settings in the settings home.
const QString DamageConfigKey = QStringLiteral("\\Software\\Velmarod\\2.0\\State\\DamageConfig");

void Say(const QString &text)
{
    std::fputs((QStringLiteral("normfiles: ") + text + u'\n').toUtf8().constData(), stderr);
}

int Usage()
{
    Say(QStringLiteral(
        "вызов: normfiles write <исходная папка> <папка файлов> | normfiles dmg <системная база> <исходная папка> "
        "<папка файлов> | normfiles settings <папка файлов>"));
    return 2;
}

bool ReadAll(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Say(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return false;
    }
    bytes = file.readAll();
    return true;
}

// The shipped form of a UTF-8 text file, and the bytes read back from it; false with the message given.
bool WriteCp1251(const QString &source, const QString &target, QByteArray &written)
{
    QByteArray utf8;
    if (!ReadAll(source, utf8))
        return false;
    QString text = QString::fromUtf8(utf8);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\n', QStringLiteral("\r\n"));
    const QByteArray shipped = Cp1251Encode(text);
    if (Cp1251Decode(shipped) != text) {
        Say(QStringLiteral("%1: есть знаки вне кодовой страницы Windows-1251").arg(source));
        return false;
    }
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(shipped) != shipped.size() || !file.commit()) {
        Say(QStringLiteral("%1: %2").arg(target, file.errorString()));
        return false;
    }
    return ReadAll(target, written);
}

// The shipped form of one file; false with the message given.
bool WriteShipped(const QString &source, const QString &target, const TNormFile &norm, quint32 &checksum)
{
    QByteArray written;
    if (!WriteCp1251(source, target, written))
        return false;
    try {
        norm.Read(written);
    } catch (const EDatFormatError &e) {
        Say(QStringLiteral("%1, %2").arg(source, e.Message()));
        return false;
    }
    checksum = TCRC32().CalcBuffer(written.constData(), std::size_t(written.size()));
    if (checksum == 0) {
        Say(QStringLiteral("%1: контрольная сумма 0 совпала бы с неустановленным значением").arg(target));
        return false;
    }
    return true;
}

int Write(const QString &sourceFolder, const QString &targetFolder)
{
    if (!QDir().mkpath(targetFolder)) {
        Say(QStringLiteral("%1: не удалось создать папку").arg(targetFolder));
        return 3;
    }
    QByteArray listing;
    for (const TNormFile &norm : NormFiles) {
        const QString name = QString::fromLatin1(norm.Name);
        quint32 checksum = 0;
        if (!WriteShipped(QDir(sourceFolder).filePath(name), QDir(targetFolder).filePath(name), norm, checksum))
            return 3;
        listing += QStringLiteral("%1 %2\n")
                       .arg(name, QString::number(checksum, 16).rightJustified(8, u'0').toUpper())
                       .toLatin1();
    }
    QSaveFile file(QDir(targetFolder).filePath(QStringLiteral("checksums.txt")));
    if (!file.open(QIODevice::WriteOnly) || file.write(listing) != listing.size() || !file.commit()) {
        Say(QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
        return 3;
    }
    return 0;
}

// The damage description files that the system database's element tree names, each with the dialog that reads
// it; false with the message given.
bool NamedDmgFiles(const QString &systemDb, QMap<QString, QString> &files)
{
    sqlite3 *db = nullptr;
    const auto close = qScopeGuard([&db] { sqlite3_close(db); });
    if (sqlite3_open_v2(systemDb.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        Say(QStringLiteral("%1: %2").arg(systemDb, QString::fromUtf8(sqlite3_errmsg(db))));
        return false;
    }
    sqlite3_stmt *query = nullptr;
    const auto finish = qScopeGuard([&query] { sqlite3_finalize(query); });
    const char *sql = "SELECT DISTINCT TRIM(E.DmgFile), F.DF_Name FROM \"$DmgElem\" E "
                      "JOIN \"$DmgForm\" F ON F.DF_No = E.DmgForm WHERE TRIM(COALESCE(E.DmgFile, '')) <> ''";
    if (sqlite3_prepare_v2(db, sql, -1, &query, nullptr) != SQLITE_OK) {
        Say(QStringLiteral("%1: %2").arg(systemDb, QString::fromUtf8(sqlite3_errmsg(db))));
        return false;
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(query)) == SQLITE_ROW) {
        const QString file = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(query, 0)));
        const QString dialog = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(query, 1)));
        // One file has one layout, so the elements sharing it must share the dialog.
        if (files.contains(file) && files[file] != dialog) {
            Say(QStringLiteral("%1.dmg: читается и диалогом %2, и диалогом %3").arg(file, files[file], dialog));
            return false;
        }
        files[file] = dialog;
    }
    if (step != SQLITE_DONE) {
        Say(QStringLiteral("%1: %2").arg(systemDb, QString::fromUtf8(sqlite3_errmsg(db))));
        return false;
    }
    return true;
}

int WriteDmg(const QString &systemDb, const QString &sourceFolder, const QString &targetFolder)
{
    QMap<QString, QString> files;
    if (!NamedDmgFiles(systemDb, files))
        return 3;
    if (!QDir().mkpath(targetFolder)) {
        Say(QStringLiteral("%1: не удалось создать папку").arg(targetFolder));
        return 3;
    }
    const QString suffix = QStringLiteral(".dmg");
    for (const QString &name : QDir(sourceFolder).entryList({QStringLiteral("*.dmg")}, QDir::Files)) {
        if (!files.contains(name.chopped(suffix.size()))) {
            Say(QStringLiteral("%1: файл не назван ни одним элементом износа").arg(QDir(sourceFolder).filePath(name)));
            return 3;
        }
    }
    QByteArray listing;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString name = it.key() + suffix;
        const QString source = QDir(sourceFolder).filePath(name);
        QByteArray written;
        if (!WriteCp1251(source, QDir(targetFolder).filePath(name), written))
            return 3;
        try {
            ReadDmgFileAs(it.value(), written);
        } catch (const EDmgReadError &e) {
            Say(QStringLiteral("%1 (%2), %3").arg(source, it.value(), e.Message()));
            return 3;
        }
        listing += QStringLiteral("%1 %2\n").arg(name, it.value()).toUtf8();
    }
    QSaveFile file(QDir(targetFolder).filePath(QStringLiteral("dmgfiles.txt")));
    if (!file.open(QIODevice::WriteOnly) || file.write(listing) != listing.size() || !file.commit()) {
        Say(QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
        return 3;
    }
    return 0;
}

int Settings(const QString &folder)
{
    try {
        TRegistry registry;
        if (!registry.OpenKey(DamageConfigKey, true)) {
            Say(QStringLiteral("не удалось открыть раздел %1").arg(DamageConfigKey));
            return 3;
        }
        for (const TNormFile &norm : NormFiles) {
            TCRC32File crc;
            const QString path = QDir(folder).filePath(QString::fromLatin1(norm.Name));
            if (crc.CalcFile(path) != ioSuccess) {
                Say(QStringLiteral("%1: файл не прочитан").arg(path));
                return 3;
            }
            registry.WriteInteger(QString::fromLatin1(norm.Setting), static_cast<qint32>(crc.Value));
        }
        registry.CloseKey();
    } catch (const std::exception &e) {
        Say(QString::fromUtf8(e.what()));
        return 3;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() == 3 && arguments[0] == QLatin1String("write"))
        return Write(arguments[1], arguments[2]);
    if (arguments.size() == 4 && arguments[0] == QLatin1String("dmg"))
        return WriteDmg(arguments[1], arguments[2], arguments[3]);
    if (arguments.size() == 2 && arguments[0] == QLatin1String("settings"))
        return Settings(arguments[1]);
    return Usage();
}
