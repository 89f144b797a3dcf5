/*
 * Installs a shared-mime-info package that gives *.rep files their own type. The start-up function
 * gathers the program folder, the installation record, the data folder and the desktop's current
 * type into a target, and the decision to write is made from that target alone. The MIME database
 * is rebuilt only after a write, so a start that finds the entry in place launches no process.
 */
#include "documents/reports/report_file_type.h"

#include "platform/registry/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const char InstallationKey[] = "\\Software\\Velmarod\\2.0\\Test\\Installation";

// Resolves symbolic links, so a program reached through a link still matches its recorded folder.
// The canonical path is empty for a path that does not exist, and then only the spelling is
// tidied.
QString SamePathForm(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// The result is compared byte for byte with the file on disk, so a change to this text rewrites
// the entry at the next permitted start.
QByteArray EntryText()
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                          "  <mime-type type=\"%1\">\n"
                          "    <comment>Отчет Velmarod</comment>\n"
                          "    <glob pattern=\"*.rep\"/>\n"
                          "    <magic priority=\"50\">\n"
                          "      <match type=\"string\" offset=\"0\" value=\"Velmarod Report\"/>\n"
                          "    </magic>\n"
                          "  </mime-type>\n"
                          "</mime-info>\n")
        .arg(QLatin1String(ReportMimeType))
        .toUtf8();
}

} // namespace

QString ReportMimeEntryPath(const QString &dataHome)
{
    // The package the installation writes, so that an uninstallation removes it with the installation's own.
    return QDir(dataHome).filePath(QStringLiteral("mime/packages/velmarod.xml"));
}

bool RegisterReportFileTypeIn(const TReportFileTypeTarget &target)
{
    if (target.RecordDir.isEmpty() || target.ProgramDir.isEmpty() || target.DataHome.isEmpty())
        return false;
    if (SamePathForm(target.RecordDir) != SamePathForm(target.ProgramDir))
        return false;
    // Our own type passes, so that an outdated entry can still be replaced.
    if (!target.ExistingType.isEmpty() && target.ExistingType != QLatin1String(ReportMimeType))
        return false;
    const QString path = ReportMimeEntryPath(target.DataHome);
    const QByteArray text = EntryText();
    QFile current(path);
    // An identical entry counts as nothing written, which spares the caller the database update.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == text)
        return false;
    current.close();
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

void RegisterReportFileType()
{
    TReportFileTypeTarget target;
    target.ProgramDir = QCoreApplication::applicationDirPath();
    // A registry exception ends the registration quietly. A missing key or a value that is not a
    // string leaves RecordDir empty, which RegisterReportFileTypeIn refuses.
    try {
        TRegistry registry(HKEY_LOCAL_MACHINE);
        if (registry.OpenKeyReadOnly(QString::fromLatin1(InstallationKey))
            && registry.GetDataType(QStringLiteral("VelmarodDir")) == TRegDataType::rdString)
            target.RecordDir = registry.ReadString(QStringLiteral("VelmarodDir"));
    } catch (...) {
        return;
    }
    target.DataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Matching by extension looks at the name alone, so "x.rep" need not exist. For an unknown
    // extension Qt answers with its default type, which is left out so that ExistingType stays
    // empty.
    const QMimeType existing = QMimeDatabase().mimeTypeForFile(QStringLiteral("x.rep"), QMimeDatabase::MatchExtension);
    if (!existing.isDefault())
        target.ExistingType = existing.name();
    // Runs detached so that start-up does not wait for it; the tool takes the "mime" folder, not
    // the "packages" folder inside it.
    if (RegisterReportFileTypeIn(target))
        QProcess::startDetached(QStringLiteral("update-mime-database"),
                                {QDir(target.DataHome).filePath(QStringLiteral("mime"))});
}
