/*
 * Composes the desktop entries, the menu and the MIME package of an installation, and refreshes
 * the user's MIME database. InstallationEntries writes nothing: it looks at which files the target
 * holds and returns paths with their contents, so it must be called after the files are in place
 * and its caller does the writing. Names put in the applications folder are collected on the way
 * and become the contents of the menu file. UpdateUserMimeDatabase works on the disk and is to be
 * called once the package has been written or deleted.
 */
#include "installer/setup/entries.h"

#include "installer/setup/removal.h"
#include "platform/shell/process.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Stands both in the program's entry and in the MIME package; the two must agree, or report files
// would not be tied to the program.
const QString ReportMimeType = QStringLiteral("application/x-velmarod-report");

// A value of a desktop entry key: "\" doubled, no line breaks.
QString EntryValue(const QString &value)
{
    // A line break inside a value would begin a new line of the entry, and a single backslash
    // would be read as the start of an escape.
    QString text = value;
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text;
}

// The keys come out in the order given. Values are written as they are, so a path has to pass
// through EntryValue or Exec first.
QByteArray EntryText(const QList<std::pair<const char *, QString>> &keys)
{
    QString text = QStringLiteral("[Desktop Entry]\n");
    for (const auto &[key, value] : keys)
        text += QString::fromLatin1(key) + u'=' + value + u'\n';
    return text.toUtf8();
}

QString Exec(const QStringList &arguments)
{
    QStringList quoted;
    for (const QString &argument : arguments)
        quoted.append(DesktopExecArgument(argument));
    // Two layers of escaping are needed: the quoting of the argument, then that of the value. The
    // argument a$b becomes "a\$b" in the first and "a\\$b" in the second.
    return EntryValue(quoted.join(u' '));
}

} // namespace

TEntryPlaces CurrentEntryPlaces()
{
    TEntryPlaces places;
    places.DataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    places.ConfigHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // A desktop folder that is the home folder itself counts as none, so no shortcut lands among
    // the user's own files there.
    if (QFileInfo(desktop).isDir() && QDir::cleanPath(desktop) != QDir::cleanPath(QDir::homePath()))
        places.Desktop = desktop;
    return places;
}

QString DesktopExecArgument(const QString &argument)
{
    QString text;
    for (const QChar c : argument) {
        // Inside double quotes these four characters keep a special meaning and need a backslash.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            text += u'\\';
        text += c;
    }
    // A percent sign begins a field code such as %f, so it is doubled to stand for itself: 50%
    // becomes "50%%".
    text.replace(u'%', QStringLiteral("%%"));
    return u'"' + text + u'"';
}

QList<TEntryFile> InstallationEntries(const QString &target, const TEntryPlaces &places)
{
    QList<TEntryFile> files;
    const QString applications = places.DataHome + QStringLiteral("/applications/");
    const QString program = target + QStringLiteral("/Bin/Velmarod");
    const QString icon = target + QStringLiteral("/Bin/velmarod.svg");
    QStringList menu;
    // Keeps the two lists in step: a file added here is also named in the menu. The menu,
    // directory, MIME and desktop files below go to `files` directly and so stay out of it.
    const auto add = [&](const QString &name, const QByteArray &text) {
        files.append({applications + name, text, false});
        menu.append(name);
    };
    // Makes an entry for a document, opened by the user's own program for its type through
    // xdg-open. A document that was not installed gets no entry.
    const auto opener = [&](const char *name, const QString &file, const QString &title) {
        if (QFileInfo(file).isFile())
            add(QString::fromLatin1(name), EntryText({{"Type", QStringLiteral("Application")},
                                                      {"Name", title},
                                                      {"Exec", Exec({QStringLiteral("xdg-open"), file})},
                                                      {"Icon", EntryValue(icon)},
                                                      {"Terminal", QStringLiteral("false")},
                                                      {"Categories", QStringLiteral("Office;")},
                                                      {"NoDisplay", QStringLiteral("true")}}));
    };
    // Serves as a flag as well: while it is empty the program is absent, and neither the MIME
    // package nor the desktop copy is produced.
    QByteArray programEntry;
    if (QFileInfo(program).isFile()) {
        programEntry = EntryText({{"Type", QStringLiteral("Application")},
                                  {"Name", QStringLiteral("Velmarod")},
                                  {"Comment", QStringLiteral("Сооружения на автомобильных дорогах")},
                                  {"Exec", Exec({program})},
                                  {"Path", EntryValue(target + QStringLiteral("/Bin"))},
                                  {"Icon", EntryValue(icon)},
                                  {"Terminal", QStringLiteral("false")},
                                  {"Categories", QStringLiteral("Office;Database;")},
                                  {"MimeType", ReportMimeType + u';'}});
        add(QStringLiteral("velmarod.desktop"), programEntry);
    }
    opener("velmarod-help.desktop", target + QStringLiteral("/help/main/contents.html"),
           QStringLiteral("Справка Velmarod"));
    opener("velmarod-manual.desktop", target + QStringLiteral("/Doc/Manual.pdf"),
           QStringLiteral("Руководство пользователя"));
    opener("velmarod-manual-dmg.desktop", target + QStringLiteral("/Doc/ManualDmg.pdf"), QStringLiteral("Ввод износа"));
    // The installer has to lie in the target under exactly this name for the uninstallation entry
    // to appear.
    if (QFileInfo(target + QStringLiteral("/Run")).isFile())
        add(QStringLiteral("velmarod-uninstall.desktop"),
            EntryText({{"Type", QStringLiteral("Application")},
                       {"Name", QStringLiteral("Удаление")},
                       {"Exec", Exec({target + QStringLiteral("/Run"), QStringLiteral("/d")})},
                       {"Path", EntryValue(target)},
                       {"Icon", EntryValue(icon)},
                       {"Terminal", QStringLiteral("false")},
                       {"Categories", QStringLiteral("Office;")},
                       {"NoDisplay", QStringLiteral("true")}}));
    // With nothing to list, the menu folder and its directory file are left out too.
    if (menu.isEmpty())
        return files;

    // The menu folder gathers every entry, those hidden from the general menu included.
    QString layout;
    // The names are the fixed ones given above, so they need no XML escaping.
    for (const QString &name : std::as_const(menu))
        layout += QStringLiteral("      <Filename>%1</Filename>\n").arg(name);
    files.append(
        {places.DataHome + QStringLiteral("/desktop-directories/velmarod.directory"),
         EntryText(
             {{"Type", QStringLiteral("Directory")}, {"Name", QStringLiteral("Velmarod")}, {"Icon", EntryValue(icon)}}),
         false});
    // Menu files in applications-merged are merged into the desktop's main menu, so the system's
    // own menu file stays unchanged.
    files.append({places.ConfigHome + QStringLiteral("/menus/applications-merged/velmarod.menu"),
                  QStringLiteral("<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
                                 "<Menu>\n  <Name>Applications</Name>\n  <Menu>\n    <Name>Velmarod</Name>\n"
                                 "    <Directory>velmarod.directory</Directory>\n    <Include>\n%1    </Include>\n"
                                 "  </Menu>\n</Menu>\n")
                      .arg(layout)
                      .toUtf8(),
                  false});
    if (!programEntry.isEmpty()) {
        files.append({MimePackagePath(places),
                      QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                     "  <mime-type type=\"%1\">\n    <comment>Отчет Velmarod</comment>\n"
                                     "    <glob pattern=\"*.rep\"/>\n  </mime-type>\n</mime-info>\n")
                          .arg(ReportMimeType)
                          .toUtf8(),
                      false});
        // Only this copy is marked executable, since many file managers start an entry from the
        // desktop only with that permission. Its text is the same as in the applications folder.
        if (!places.Desktop.isEmpty())
            files.append({places.Desktop + QStringLiteral("/Velmarod.desktop"), programEntry, true});
    }
    return files;
}

QString MimeFolder(const TEntryPlaces &places)
{
    return places.DataHome + QStringLiteral("/mime");
}

QString MimePackagePath(const TEntryPlaces &places)
{
    return MimeFolder(places) + QStringLiteral("/packages/velmarod.xml");
}

void UpdateUserMimeDatabase(const TEntryPlaces &places)
{
    const QString folder = MimeFolder(places);
    if (!QFileInfo(folder).isDir())
        return;
    const QDir packages(folder + QStringLiteral("/packages"));
    // The folder has to exist and be empty; when it is missing altogether the tree stays. The
    // uninstallation therefore calls this before it clears away empty folders.
    if (packages.exists() && packages.isEmpty()) {
        // Only the database built from our package is left.
        RemoveTree(folder);
        return;
    }
    // A system without the tool is no error, and the result of the run is not looked at either:
    // the installation does not depend on it.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (!tool.isEmpty())
        RunAndWait(tool, {folder}, 30000, false);
}
