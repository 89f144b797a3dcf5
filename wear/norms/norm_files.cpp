/*
 * Checks the three norm files against the checksums of the settings, keeps the bytes of each file
 * that passed, and reports failures to the user. Each check replaces the stored result of its
 * file, so path, verdict and bytes belong to the latest one. While a TNormBatch lives,
 * ReportNormFileError shows one message per file at most. Results and batch state are plain
 * globals without a lock, so the calls belong on one thread.
 */
#include "wear/norms/norm_files.h"

#include "framework/settings/config.h"
#include "framework/settings/damage_config.h"
#include "platform/text/crc32.h"
#include "platform/ui/message_box.h"

#include <QDir>
#include <QFile>

#include <array>
#include <set>

namespace {

struct TNormFileInfo
{
    const char *Name;
    const char *Caption;
};

const TNormFileInfo &InfoOf(TNormFile file)
{
    // Indexed by the enum value: the entries must stand in the order of TNormFile, and a new file
    // also needs a larger array in LastCheck.
    static const std::array<TNormFileInfo, 3> infos = {{
        {"SafeSpeed.Dat", "Нельзя вычислить безопасную скорость"},
        {"ReqGabarit.Dat", "Нельзя вычислить требуемый габарит"},
        {"Scores.Dat", "Нельзя вычислить приоритетность ремонтных работ"},
    }};
    return infos[std::size_t(file)];
}

// The number of live batches, nested ones included; the set below is filled only while it is above
// 0.
int g_batchDepth = 0;
std::set<TNormFile> g_reportedInBatch;

bool CheckFile(TNormFile file, quint32 expected, const QString &fileName)
{
    NormFilesDetail::TChecked &checked = NormFilesDetail::LastCheck(file);
    // The old result goes before the file is opened, so a failed check cannot leave earlier bytes
    // marked as passed. The path stays even after a failure.
    checked.Path = fileName;
    checked.Passed = false;
    checked.Bytes.clear();
    QFile input(fileName);
    if (!input.open(QIODevice::ReadOnly))
        return false;
    // One read: the bytes checked are the bytes the tables are parsed from.
    const QByteArray bytes = input.readAll();
    // A read that ends early without an error is caught by the size comparison.
    if (input.error() != QFileDevice::NoError || bytes.size() != input.size())
        return false;
    const quint32 checksum = TCRC32().CalcBuffer(bytes.constData(), std::size_t(bytes.size()));
    // An expected value of 0 fails every file, even one whose checksum is 0. ExpectedNormChecksum
    // answers 0 for a value outside the enum.
    if (expected == 0 || checksum != expected)
        return false;
    checked.Passed = true;
    checked.Checksum = checksum;
    checked.Bytes = bytes;
    return true;
}

} // namespace

namespace NormFilesDetail {

TChecked &LastCheck(TNormFile file)
{
    // Handed out by reference, so the next check of the same file changes what a caller still
    // holds.
    static std::array<TChecked, 3> checks;
    return checks[std::size_t(file)];
}

} // namespace NormFilesDetail

QString NormFileName(TNormFile file)
{
    return QString::fromLatin1(InfoOf(file).Name);
}

QString NormFilePath(TNormFile file)
{
    return QDir(GetConfig()->DamageConfig()->FolderDmgFile()).filePath(NormFileName(file));
}

quint32 ExpectedNormChecksum(TNormFile file)
{
    const TDamageConfig *damage = GetConfig()->DamageConfig();
    switch (file) {
    case TNormFile::SafeSpeed:
        return damage->SafeSpeed_DatCRC();
    case TNormFile::ReqGabarit:
        return damage->ReqGabarit_DatCRC();
    case TNormFile::Scores:
        return damage->Scores_DatCRC();
    }
    return 0;
}

bool CheckSafeSpeedFile(quint32 expected, const QString &fileName)
{
    return CheckFile(TNormFile::SafeSpeed, expected, fileName);
}

bool CheckReqGabaritFile(quint32 expected, const QString &fileName)
{
    return CheckFile(TNormFile::ReqGabarit, expected, fileName);
}

bool CheckScoresFile(quint32 expected, const QString &fileName)
{
    return CheckFile(TNormFile::Scores, expected, fileName);
}

QString SafeSpeedFilePath()
{
    return NormFilesDetail::LastCheck(TNormFile::SafeSpeed).Path;
}

QString ReqGabaritFilePath()
{
    return NormFilesDetail::LastCheck(TNormFile::ReqGabarit).Path;
}

QString ScoresFilePath()
{
    return NormFilesDetail::LastCheck(TNormFile::Scores).Path;
}

bool CheckNormFileOfSettings(TNormFile file, bool showMessage)
{
    // Each call reads the file again and replaces the stored bytes, whether or not a message is
    // wanted.
    if (CheckFile(file, ExpectedNormChecksum(file), NormFilePath(file)))
        return true;
    if (showMessage)
        ShowMessageBox(QStringLiteral("Необходимо восстановить файл \"%1\".").arg(NormFileName(file)),
                       QString::fromUtf8(InfoOf(file).Caption), MB_OK | MB_ICONWARNING);
    return false;
}

ENormFileError::ENormFileError(TNormFile file, const QString &message)
    : Exception(message)
    , m_file(file)
{}

QString SpoiledInputText(const QString &input)
{
    return QStringLiteral("Значение \"%1\" не является числом.\r\nПроверьте исходные данные.").arg(input);
}

void ReportNormFileError(const ENormFileError &error)
{
    // insert yields false for a file already in the set, so within a batch a later error of that
    // file is dropped even if its text differs. Outside a batch the set is not touched and every
    // error is shown.
    if (g_batchDepth > 0 && !g_reportedInBatch.insert(error.File()).second)
        return;
    ShowMessageBox(error.Message(), QString::fromUtf8(InfoOf(error.File()).Caption), MB_OK | MB_ICONWARNING);
}

TNormBatch::TNormBatch()
{
    // Only the outermost batch empties the set; a nested one shares it, so a file reported outside
    // is not reported again inside.
    if (g_batchDepth++ == 0)
        g_reportedInBatch.clear();
}

TNormBatch::~TNormBatch()
{
    if (--g_batchDepth == 0)
        g_reportedInBatch.clear();
}

TNormMessages NormMessagesOf(TNormCaller caller) noexcept
{
    switch (caller) {
    case TNormCaller::StatePost:
    case TNormCaller::WearPage:
        return {true, true, true};
    case TNormCaller::CurrentYearChange:
        return {false, false, false};
    case TNormCaller::RepairPlan:
        return {false, true, true};
    }
    // Reached only by a value outside the enum, which gets no messages.
    return {false, false, false};
}
