/*
 * Turns two lists of problems into a short message and a complete UTF-8 text file.
 * SettingsProblemsMessage puts the damaged file lines first and the skipped values second, each
 * through Section, which shortens long lines and long lists; WriteList then writes the same two
 * groups uncut. The write comes before the message's last sentence, because its result chooses the
 * wording.
 */
#include "framework/settings/settings_problems.h"

#include "platform/registry/registry.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString FileProblemsHeading()
{
    return QStringLiteral("Файл настроек повреждён. Неразобранные строки пропущены, остальные настройки прочитаны:");
}

QString SkippedValuesHeading()
{
    return QStringLiteral("Значения настроек неверного типа не прочитаны; для них взяты значения по умолчанию:");
}

// A line of a damaged file may be very long; the box must stay on the screen.
constexpr qsizetype MaxShownLine = 160;

QString Shown(const QString &line)
{
    if (line.size() <= MaxShownLine)
        return line;
    // Leaves room for the ellipsis: a line of 200 characters becomes 159 plus one, exactly
    // MaxShownLine, while a line of 160 stays whole.
    return line.left(MaxShownLine - 1) + QChar(0x2026);
}

// The heading, the first problems and how many more.
QString Section(const QString &heading, const QStringList &problems)
{
    QString text = heading;
    const qsizetype shown = qMin<qsizetype>(problems.size(), SettingsProblemsShown);
    for (qsizetype i = 0; i < shown; ++i)
        text += u'\n' + Shown(problems.at(i));
    // With 12 problems and a limit of 5, five are listed and the tail counts the other 7; exactly
    // 5 give no tail.
    if (problems.size() > shown)
        text += QStringLiteral("\n…и ещё %1").arg(problems.size() - shown);
    return text;
}

bool WriteList(const QString &file, const QStringList &skippedValues, const QStringList &fileProblems)
{
    QString text;
    if (!fileProblems.isEmpty())
        text += FileProblemsHeading() + u'\n' + fileProblems.join(u'\n') + u'\n';
    if (!skippedValues.isEmpty()) {
        if (!text.isEmpty())
            text += u'\n';
        text += SkippedValuesHeading() + u'\n' + skippedValues.join(u'\n') + u'\n';
    }
    const QByteArray bytes = text.toUtf8();
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    // QSaveFile replaces the target only at commit, so a failed write leaves an earlier list
    // intact. It does not create folders, hence mkpath first.
    QSaveFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

} // namespace

QString SettingsProblemsFile()
{
    return RegistryFolder() + QStringLiteral("/settings-problems.txt");
}

QString SettingsProblemsMessage(const QStringList &skippedValues, const QStringList &fileProblems)
{
    if (skippedValues.isEmpty() && fileProblems.isEmpty())
        return QString();
    QString text;
    if (!fileProblems.isEmpty())
        text += Section(FileProblemsHeading(), fileProblems);
    if (!skippedValues.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += Section(SkippedValuesHeading(), skippedValues);
    }
    const QString file = SettingsProblemsFile();
    const QString shownFile = QDir::toNativeSeparators(file);
    if (WriteList(file, skippedValues, fileProblems))
        text += QStringLiteral("\n\nПолный список записан в файл:\n") + shownFile;
    else
        text += QStringLiteral("\n\nНе удалось записать полный список в файл:\n") + shownFile;
    return text;
}
