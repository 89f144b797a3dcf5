/*
 * Turns a report definition into the bytes of a report file and back, and carries those bytes to
 * and from disk. Building and parsing go through the same sequence of fields, so a field added or
 * moved on one side must change on the other too. The total size stored behind the magic is
 * compared with the real length before any field is read. The report's name is not among the
 * bytes, so two helpers convert between it and a file name.
 */
#include "documents/reports/report_file.h"

#include "platform/base/exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Counts the letters of the magic without the terminating zero of the array, which is not written.
const qsizetype MagicSize = 15;
const qsizetype HeaderSize = MagicSize + 4;
const int ReportNameSize = 50;

} // namespace

QByteArray ReportFileBytes(const TReportFileData &data)
{
    TReportWriter writer;
    writer.Bytes().append(ReportFileMagic, MagicSize);
    // Holds the place of the file size, which is known only when everything after it has been
    // written.
    writer.WriteInt32(0);
    writer.WriteString1(data.Note, QStringLiteral("Примечание"));
    writer.WriteString4(data.Description, QStringLiteral("Описание"));
    writer.WriteInt16(data.AutoFitColWidths);
    writer.WriteInt16(data.ChangeOrder);
    writer.WriteInt16(data.IncludeRecNo);
    writer.WriteInt16(data.IncludeFooter);
    writer.WriteString4(data.Sql, QStringLiteral("SQL"));
    writer.WriteParamList(data.Params);
    writer.WriteColumnList(data.Columns);
    writer.WriteFieldList(data.Fields);

    // The size covers the whole file, header included, lowest byte first: 300 bytes are stored as
    // 2C 01 00 00.
    QByteArray &bytes = writer.Bytes();
    const quint32 size = quint32(bytes.size());
    for (int i = 0; i < 4; ++i)
        bytes[MagicSize + i] = char((size >> (8 * i)) & 0xFF);
    return bytes;
}

TReportFileData ParseReportFile(const QByteArray &bytes, const TParamTypeKnown &known)
{
    if (bytes.size() < MagicSize || !bytes.startsWith(QByteArrayView(ReportFileMagic, MagicSize)))
        throw Exception(QStringLiteral("Неверный тип файла"));
    if (bytes.size() < HeaderSize)
        throw Exception(QStringLiteral("Неверный размер файла"));
    // At least 19 bytes are certain here, so reading the size cannot run short and its empty label
    // never reaches a message.
    TReportReader reader(bytes, MagicSize);
    if (reader.ReadInt32(QString()) != bytes.size())
        throw Exception(QStringLiteral("Неверный размер файла"));

    TReportFileData data;
    data.Note = reader.ReadString1(QStringLiteral("примечание"));
    data.Description = reader.ReadString4(QStringLiteral("описание"));
    data.AutoFitColWidths = reader.ReadInt16(QStringLiteral("режимы отчета"));
    data.ChangeOrder = reader.ReadInt16(QStringLiteral("режимы отчета"));
    data.IncludeRecNo = reader.ReadInt16(QStringLiteral("режимы отчета"));
    data.IncludeFooter = reader.ReadInt16(QStringLiteral("режимы отчета"));
    data.Sql = reader.ReadString4(QStringLiteral("оператор SQL"));
    // A list may be missing only together with those after it: a file that ends after the
    // parameters gives empty columns and fields.
    if (!reader.AtEnd())
        data.Params = reader.ReadParamList(known);
    if (!reader.AtEnd())
        data.Columns = reader.ReadColumnList();
    if (!reader.AtEnd())
        data.Fields = reader.ReadFieldList(known);
    if (!reader.AtEnd())
        TReportReader::Fail(QStringLiteral("лишние байты в конце файла"));
    return data;
}

QString ReportNameFromFileName(const QString &fileName)
{
    QString name = QFileInfo(fileName).fileName();
    if (name.endsWith(QLatin1String(".rep"), Qt::CaseInsensitive))
        name.chop(4);
    // The cut comes after the suffix is removed, so a name of exactly 50 characters plus ".rep" is
    // kept whole.
    return name.left(ReportNameSize);
}

QString ReportFileBaseName(const QString &reportName)
{
    QString name = reportName.trimmed();
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || QStringView(u"/\\:*?\"<>|").contains(c))
            c = u'_';
    }
    // Leading dots would make a hidden file or a folder reference: "../a" has become ".._a" by now
    // and ends as "_a", while ".." ends empty and takes the default name.
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("Отчет") : name;
}

void WriteReportFile(const QString &path, const TReportFileData &data)
{
    // The bytes are built before the file is opened, so a text that cannot be encoded raises
    // before the disk is touched.
    const QByteArray bytes = ReportFileBytes(data);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Exception(QStringLiteral("Не могу записать файл \"%1\": %2").arg(path, file.errorString()));
}

TReportFileData ReadReportFile(const QString &path, const TParamTypeKnown &known)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не могу открыть файл \"%1\": %2").arg(path, file.errorString()));
    // A report file is small; anything this large is not one.
    if (file.size() > 64 * 1024 * 1024)
        throw Exception(QStringLiteral("Неверный размер файла"));
    // A read that is cut short yields fewer bytes than the stored size, and the parser refuses it.
    return ParseReportFile(file.readAll(), known);
}
