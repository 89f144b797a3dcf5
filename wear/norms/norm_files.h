#pragma once

// The checked normative data files of the damage-files folder: "SafeSpeed.Dat", "ReqGabarit.Dat" and
// "Scores.Dat". Before every use a file is read once and its checksum compared with the value the installation
// stored in the damage settings; the tables are parsed from those same bytes and kept with the checksum they
// came from, so a replaced file that passes its check is read again. GUI thread only.

#include "platform/base/exceptions.h"
#include "wear/numeric/dat_reader.h"

#include <QByteArray>
#include <QString>

#include <memory>

enum class TNormFile
{
    SafeSpeed,
    ReqGabarit,
    Scores,
};

QString NormFileName(TNormFile file);
// FolderDmgFile + "/" + the file's name.
QString NormFilePath(TNormFile file);
// The expected checksum of the damage settings (0: never installed).
quint32 ExpectedNormChecksum(TNormFile file);

// Each remembers the path and answers true only when the whole file was read and its checksum equals Expected.
// An expected 0 (settings never installed) never passes.
bool CheckSafeSpeedFile(quint32 expected, const QString &fileName);
bool CheckReqGabaritFile(quint32 expected, const QString &fileName);
bool CheckScoresFile(quint32 expected, const QString &fileName);
// The paths the checks remembered; empty before the first.
QString SafeSpeedFilePath();
QString ReqGabaritFilePath();
QString ScoresFilePath();

// The check of the file at its settings path with its expected checksum; on failure, with ShowMessage, the
// warning that the file must be restored.
bool CheckNormFileOfSettings(TNormFile file, bool showMessage);

// A file that passed its check but whose tables cannot be made: not checked at all, or spoiled at a line.
class ENormFileError : public Exception
{
public:
    ENormFileError(TNormFile file, const QString &message);
    TNormFile File() const noexcept { return m_file; }

private:
    TNormFile m_file;
};

// Shows the error of a spoiled file once per batch (always outside one): the caption of its calculation and the
// message naming the file and the line.
void ReportNormFileError(const ENormFileError &error);

// The message of an input of an evaluation that is no number (empty, infinite): names the input.
QString SpoiledInputText(const QString &input);

// While one lives, a spoiled file is reported once, however many evaluations meet it (the change of the current
// year over every bridge). Batches nest; the outermost one decides.
class TNormBatch
{
public:
    TNormBatch();
    ~TNormBatch();
    TNormBatch(const TNormBatch &) = delete;
    TNormBatch &operator=(const TNormBatch &) = delete;
};

// Who evaluates, and which warnings it shows.
enum class TNormCaller
{
    StatePost,         // posting a state record of a bridge
    WearPage,          // the wear page
    CurrentYearChange, // the change of the current year
    RepairPlan,        // the repair-plan evaluation
};

struct TNormMessages
{
    bool Speed;
    bool Gabarit;
    bool Scores;
};

TNormMessages NormMessagesOf(TNormCaller caller) noexcept;

namespace NormFilesDetail {

struct TChecked
{
    bool Passed = false;
    quint32 Checksum = 0;
    // The bytes of a passed check.
    QByteArray Bytes;
    QString Path;
};

TChecked &LastCheck(TNormFile file);

} // namespace NormFilesDetail

// The tables of one file, made from the bytes of its last passed check and kept with their checksum.
template<class TTables>
class TNormTables
{
public:
    explicit TNormTables(TNormFile file)
        : m_file(file)
    {}

    // ENormFileError when the last check did not pass or the bytes do not parse.
    std::shared_ptr<TTables> Get()
    {
        NormFilesDetail::TChecked &checked = NormFilesDetail::LastCheck(m_file);
        if (!checked.Passed)
            throw ENormFileError(m_file,
                                 QStringLiteral("Необходимо восстановить файл \"%1\".").arg(NormFileName(m_file)));
        if (!m_tables || m_checksum != checked.Checksum) {
            try {
                m_tables = std::make_shared<TTables>(checked.Bytes);
            } catch (const EDatFormatError &e) {
                m_tables.reset();
                throw ENormFileError(m_file,
                                     QStringLiteral("Файл \"%1\" испорчен, %2.").arg(checked.Path, e.Message()));
            }
            m_checksum = checked.Checksum;
        }
        return m_tables;
    }

    void Release() noexcept { m_tables.reset(); }

private:
    TNormFile m_file;
    std::shared_ptr<TTables> m_tables;
    quint32 m_checksum = 0;
};
