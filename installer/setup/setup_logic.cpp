/*
 * Turns facts that callers have gathered into the installer's answers, keeping no state between
 * calls. SetupRequiredSize asks SetupSystemDbChecked, so the size always agrees with the system
 * database box. NeedCopyInstaller gets its file test as a function and uses ParentDir to search
 * beside the recorded folders.
 */
#include "installer/setup/setup_logic.h"

#include "platform/text/format.h"

#include <QDir>

QString FormatSize(qint64 bytes)
{
    static const char Units[] = {' ', 'K', 'M', 'G', 'T'};
    double value = double(bytes);
    int unit = 0;
    // The limit is 999, not 1023, so the whole part never has more than three digits.
    while (value > 999) {
        value /= 1024;
        if (unit < 4)
            ++unit;
    }
    // Keeps about three significant digits: 1536 bytes become 1.5, which gets two decimals, "1,50
    // KB" with a comma separator.
    const int decimals = value >= 100 ? 0 : value >= 10 ? 1 : value >= 1 ? 2 : 3;
    QString number = QString::number(value, 'f', decimals);
    number.replace(u'.', DecimalSeparator());
    return number.rightJustified(3, u' ') + u' ' + QLatin1Char(Units[unit]) + u'B';
}

TRunButtons UpdateButtonsFor(const TRunFacts &facts)
{
    TRunButtons buttons;
    buttons.Run = facts.ProgramFound;
    buttons.Contents = facts.HasIndex;
    buttons.Manual = facts.HasManual;
    // Both archives are needed. The offer goes away only when the database, the record and the
    // program folder are all there, so losing one brings it back.
    buttons.CanInstallProgram = facts.HasSystemDbArchive && facts.HasProgramArchive
                                && !(facts.SystemDbInstalled && facts.RecordExists && !facts.VelmarodDir.isEmpty());
    buttons.CanInstallManual = facts.HasManual && !(facts.RecordExists && !facts.ManualDir.isEmpty());
    buttons.Setup = buttons.CanInstallProgram || buttons.CanInstallManual;
    buttons.Delete = buttons.Run
                     || (facts.RecordExists
                         && ((facts.SystemDbInstalled && facts.InstalledBDE) || !facts.VelmarodDir.isEmpty()
                             || !facts.ManualDir.isEmpty()));
    return buttons;
}

bool SetupCanStart(const TSetupChoice &choice)
{
    return choice.Program || choice.Manual;
}

bool SetupSystemDbChecked(const TSetupChoice &choice)
{
    return !choice.SystemDbInstalled && choice.Program;
}

qint64 SetupRequiredSize(const TSetupChoice &choice)
{
    qint64 size = (choice.Program ? choice.ProgramSize : 0) + (choice.Manual ? choice.ManualSize : 0)
                  + (choice.Database ? choice.DatabaseSize : 0)
                  + (SetupSystemDbChecked(choice) ? choice.SystemDbSize : 0);
    // The installer's copy alone never makes a nonzero size.
    if (size > 0 && choice.CopyInstaller)
        size += choice.RunFileSize;
    return size;
}

QString SetupSpaceRefusal(const QString &place, qint64 freeBytes, qint64 required)
{
    // Exactly twice the need passes.
    if (freeBytes < 0 || freeBytes >= 2 * required)
        return {};
    return Format(QStringLiteral("На выбранном для установки диске %s: может не хватить свободного пространства.\r\n"
                                 "Имеется %s, а требуется немного более %s."),
                  {QDir::toNativeSeparators(place), FormatSize(freeBytes), FormatSize(required)});
}

QString ParentDir(const QString &path)
{
    // "C:/A/B" gives "C:/A"; "C:/A" has its slash at 2 and gives nothing, as does a path without
    // "/".
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 3)
        return {};
    return path.left(slash);
}

bool NeedCopyInstaller(const TRecordDirs &record, const QString &runFileName,
                       const std::function<bool(const QString &)> &fileExists)
{
    if (!record.Exists)
        return true;
    for (const QString &folder : {record.RunDir, ParentDir(record.VelmarodDir), ParentDir(record.ManualDir)}) {
        // An empty folder would turn into a path from the root, so it is skipped.
        if (!folder.isEmpty() && fileExists(folder + u'/' + runFileName))
            return false;
    }
    return true;
}

void AddInstallDir(TInstallDirs &dirs, const QString &folder)
{
    for (int i = 0; i < 3; ++i) {
        if (dirs[i].isEmpty()) {
            dirs[i] = folder;
            return;
        }
        if (dirs[i] == folder)
            return;
    }
    // Each further new folder overwrites this slot; the first three stay.
    dirs[3] = folder;
}
