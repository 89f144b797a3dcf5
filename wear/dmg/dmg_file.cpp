#include "wear/dmg/dmg_file.h"

#include "framework/routines/utils.h"
#include "platform/text/cp1251.h"
#include "wear/numeric/number_tokens.h"

#include <QList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

EDmgReadError::EDmgReadError(TDmgReadErrorKind kind, std::int32_t line, QString reason)
    : m_kind(kind)
    , m_line(line)
    , m_reason(std::move(reason))
    , m_utf8(Message().toUtf8())
{}

QString EDmgReadError::Message() const
{
    if (m_kind != TDmgReadErrorKind::Malformed || m_line <= 0)
        return m_reason;
    return QStringLiteral("строка %1: %2").arg(m_line).arg(m_reason);
}

double TParam2Damage::GetDamage(std::int32_t p) const
{
    if (p <= 0)
        return 0;
    if (Rows.empty())
        return Constant;
    for (const TRow &row : Rows) {
        if (row.X2 < p)
            continue;
        // The reader keeps X1 < X2, so the division is defined.
        const double w = row.Y1 + (row.Y2 - row.Y1) * double(p - row.X1) / double(row.X2 - row.X1);
        return RoundToDecimals(w > 1 ? 2 : 4, w);
    }
    return 0;
}

double TSpecialParam2Damage::GetDamage(double sag) const
{
    if (Rows.empty())
        return 0;
    if (sag < 0)
        return Rows.front().Damage;
    if (sag == 0)
        return Rows.size() > 1 ? Rows[1].Damage : Rows.back().Damage;
    for (std::size_t k = 2; k < Rows.size(); ++k) {
        if (Rows[k].Limit >= sag) {
            const TRow &a = Rows[k - 1];
            const TRow &b = Rows[k];
            // The reader keeps the limits of rows 2..N ascending, so b.Limit > a.Limit.
            return a.Damage + (sag - a.Limit) * (b.Damage - a.Damage) / (b.Limit - a.Limit);
        }
    }
    return Rows.back().Damage;
}

bool TDmgDegree::IsPresenceMark() const
{
    return ParamName.trimmed() == QStringLiteral("Наличие");
}

namespace {

QString Shown(QByteArrayView token)
{
    return Cp1251Decode(token.first(std::min<qsizetype>(token.size(), 40)));
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The lines of a file and the reading position in them.
class TDmgText
{
public:
    explicit TDmgText(const QByteArray &bytes)
    {
        const QByteArrayView all(bytes);
        qsizetype start = 0;
        while (start < all.size()) {
            qsizetype end = all.indexOf('\n', start);
            if (end < 0)
                end = all.size();
            QByteArrayView line = all.sliced(start, end - start);
            if (line.endsWith('\r'))
                line.chop(1);
            m_lines.append(line);
            start = end + 1;
        }
    }

    std::int32_t LineNo() const { return std::int32_t(m_next) + 1; }
    std::int32_t Remaining() const { return std::int32_t(m_lines.size() - m_next); }

    [[noreturn]] void Fail(const QString &reason, std::int32_t line = 0) const
    {
        throw EDmgReadError(TDmgReadErrorKind::Malformed, line > 0 ? line : LineNo(), reason);
    }

    QByteArrayView Line()
    {
        if (Remaining() <= 0)
            Fail(QStringLiteral("файл кончился раньше, чем ожидалось"));
        return m_lines[m_next++];
    }

    QString Text() { return Cp1251Decode(Line()); }

    // A line thrown away; at the end of the file there is nothing to throw away.
    void Ignore()
    {
        if (Remaining() > 0)
            ++m_next;
    }

    // The numbers of a number line: blank lines before it are skipped, the rest of its line is thrown away.
    QList<QByteArrayView> Tokens(int count, std::int32_t &line)
    {
        while (Remaining() > 0 && IsBlankLine(m_lines[m_next]))
            ++m_next;
        line = LineNo();
        const QByteArrayView text = Line();
        QList<QByteArrayView> tokens;
        qsizetype i = 0;
        while (tokens.size() < count) {
            while (i < text.size() && IsBlank(text[i]))
                ++i;
            const qsizetype start = i;
            while (i < text.size() && !IsBlank(text[i]))
                ++i;
            if (start == i)
                Fail(QStringLiteral("ожидалось чисел: %1, найдено: %2").arg(count).arg(tokens.size()), line);
            tokens.append(text.sliced(start, i - start));
        }
        return tokens;
    }

    std::int32_t Int(std::int32_t *at = nullptr)
    {
        std::int32_t line = 0;
        const QByteArrayView token = Tokens(1, line).front();
        if (at)
            *at = line;
        return ToInt(token, line);
    }

    double Real()
    {
        std::int32_t line = 0;
        const QByteArrayView token = Tokens(1, line).front();
        return ToReal(token, line);
    }

    std::int32_t ToInt(QByteArrayView token, std::int32_t line) const
    {
        std::int32_t value = 0;
        if (!ParseTokenInt(token, value))
            Fail(QStringLiteral("\"%1\" не целое число").arg(Shown(token)), line);
        return value;
    }

    double ToReal(QByteArrayView token, std::int32_t line) const
    {
        double value = 0;
        if (!ParseTokenReal(token, value))
            Fail(QStringLiteral("\"%1\" не число").arg(Shown(token)), line);
        return value;
    }

    // A count of items of at least LinesPerItem lines each, checked against the lines left before anything is
    // allocated for them.
    std::int32_t Count(const QString &what, std::int32_t linesPerItem)
    {
        std::int32_t line = 0;
        const std::int32_t count = Int(&line);
        CheckCount(what, count, linesPerItem, line);
        return count;
    }

    void CheckCount(const QString &what, std::int32_t count, std::int32_t linesPerItem, std::int32_t line) const
    {
        if (count < 0)
            Fail(QStringLiteral("%1 не может быть отрицательным (%2)").arg(what).arg(count), line);
        if (std::int64_t(count) * linesPerItem > Remaining())
            Fail(QStringLiteral("%1 = %2, но в файле осталось строк: %3").arg(what).arg(count).arg(Remaining()), line);
    }

private:
    static bool IsBlankLine(QByteArrayView line) { return std::all_of(line.begin(), line.end(), IsBlank); }

    QList<QByteArrayView> m_lines;
    qsizetype m_next = 0;
};

QByteArrayView Columns(QByteArrayView line, qsizetype from, qsizetype count = -1)
{
    if (from >= line.size())
        return {};
    return count < 0 ? line.sliced(from) : line.sliced(from, std::min(count, line.size() - from));
}

QByteArrayView RightTrimmed(QByteArrayView text)
{
    while (!text.isEmpty() && IsBlank(text.back()))
        text.chop(1);
    return text;
}

QString Limited(const QString &text, qsizetype size)
{
    return text.left(size);
}

// Kinds and degrees of two characters: the first alone when the second is a blank.
struct TItem
{
    QString Num;
    QString Name;
};

TItem ShortItem(QByteArrayView line, qsizetype nameSize)
{
    return {Cp1251Decode(RightTrimmed(Columns(line, 0, 2))), Limited(Cp1251Decode(Columns(line, 3)), nameSize)};
}

// Degrees of four characters as they stand; compared right-trimmed.
TItem LongItem(QByteArrayView line)
{
    return {Cp1251Decode(RightTrimmed(Columns(line, 0, 4))), Limited(Cp1251Decode(Columns(line, 5)), 200)};
}

constexpr qsizetype DegreeNameSize = 200;
constexpr qsizetype ParamNameSize = 36;

// Item, count, one row or the constant, and the parameter's name.
constexpr std::int32_t DegreeLines = 4;

TParam2Damage ReadTable(TDmgText &text)
{
    TParam2Damage table;
    const std::int32_t count = text.Count(QStringLiteral("число строк таблицы"), 1);
    if (count == 0) {
        table.Constant = text.Real();
        return table;
    }
    table.Rows.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t line = 0;
        const QList<QByteArrayView> tokens = text.Tokens(4, line);
        TParam2Damage::TRow row;
        row.X1 = text.ToInt(tokens[0], line);
        row.X2 = text.ToInt(tokens[1], line);
        row.Y1 = text.ToReal(tokens[2], line);
        row.Y2 = text.ToReal(tokens[3], line);
        if (row.X1 >= row.X2)
            text.Fail(QStringLiteral("начало интервала (%1) должно быть меньше его конца (%2)").arg(row.X1).arg(row.X2),
                      line);
        table.Rows.push_back(row);
    }
    return table;
}

QString ReadParamName(TDmgText &text)
{
    return Limited(text.Text(), ParamNameSize);
}

// Lines 1-5 of the Extent and ExtentLight layouts; the count of degrees.
std::int32_t ReadExtentHead(TDmgText &text, TDmgExtentFile &file, std::int32_t linesPerDegree)
{
    file.Caption = text.Text();
    text.Ignore();
    file.DegreeHeading = text.Text();
    const std::int32_t count = text.Count(QStringLiteral("число степеней повреждения"), linesPerDegree);
    text.Ignore();
    return count;
}

// K degrees of a kind; with the parameter's name or, for area-measured kinds, without it.
void ReadKindDegrees(TDmgText &text, TDmgKind &kind, bool withParamName, std::int32_t count)
{
    kind.Degrees.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        TDmgDegree degree;
        const TItem item = LongItem(text.Line());
        degree.Num = item.Num;
        degree.Name = item.Name;
        degree.Table = ReadTable(text);
        if (withParamName)
            degree.ParamName = ReadParamName(text);
        kind.Degrees.push_back(std::move(degree));
    }
}

void ReadFootPathKinds(TDmgText &text, std::vector<TDmgKind> &kinds, std::int32_t count, bool area)
{
    kinds.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        text.Ignore();
        text.Ignore();
        text.Ignore();
        TDmgKind kind;
        const TItem item = ShortItem(text.Line(), 60);
        kind.Num = item.Num;
        kind.Name = item.Name;
        const std::int32_t degrees =
            text.Count(QStringLiteral("число степеней повреждения"), area ? DegreeLines - 1 : DegreeLines);
        text.Ignore();
        ReadKindDegrees(text, kind, !area, degrees);
        kinds.push_back(std::move(kind));
    }
}

// The stored sizes of an area degree are keyed by its number without points: the keys must differ and fit the
// 16-bit column, and the length is kept under the negative key.
void CheckAreaNumbers(TDmgFootPathFile &file)
{
    std::vector<std::int16_t> seen;
    for (TDmgKind &kind : file.AreaKinds) {
        for (TDmgDegree &degree : kind.Degrees) {
            QString digits = degree.Num;
            digits.remove(u'.');
            bool ok = false;
            const int k = digits.toInt(&ok);
            const auto fail = [&](const QString &reason) {
                throw EDmgReadError(TDmgReadErrorKind::Malformed, 0,
                                    QStringLiteral("степень \"%1\": %2").arg(degree.Num, reason));
            };
            if (!ok || k <= 0 || k > std::numeric_limits<std::int16_t>::max())
                fail(QStringLiteral("номер без точек должен быть целым числом от 1 до 32767"));
            if (std::find(seen.begin(), seen.end(), std::int16_t(k)) != seen.end())
                fail(QStringLiteral("номер без точек совпадает с номером другой степени"));
            seen.push_back(std::int16_t(k));
            degree.AreaNo = std::int16_t(k);
        }
    }
}

TDmgBuildSagFile ReadBuildSag(const QByteArray &bytes, double spanLength, std::optional<std::int32_t> spanType)
{
    TDmgText text(bytes);
    TDmgBuildSagFile file;
    text.Ignore();
    const std::int32_t codesLine = text.LineNo();
    const QByteArrayView codes = Columns(text.Line(), 3);
    qsizetype i = 0;
    std::int32_t position = 0;
    while (file.Column == 0) {
        while (i < codes.size() && IsBlank(codes[i]))
            ++i;
        const qsizetype start = i;
        while (i < codes.size() && !IsBlank(codes[i]))
            ++i;
        if (start == i)
            break;
        ++position;
        const std::int32_t code = text.ToInt(codes.sliced(start, i - start), codesLine);
        if (!spanType || code == *spanType)
            file.Column = position;
    }
    if (file.Column == 0)
        throw EDmgReadError(TDmgReadErrorKind::NoSpanType, codesLine,
                            QStringLiteral("Нет данных для такого типа пролетных строений"));
    const std::int32_t count = text.Count(QStringLiteral("число строк прогибов"), 1);
    file.Table.Rows.reserve(std::size_t(count));
    for (std::int32_t r = 0; r < count; ++r) {
        std::int32_t line = 0;
        const QList<QByteArrayView> tokens = text.Tokens(1 + file.Column, line);
        const double ratio = text.ToReal(tokens[0], line);
        TSpecialParam2Damage::TRow row;
        row.Limit = ratio > 0 ? spanLength * 1000 / ratio : ratio;
        row.Damage = text.ToReal(tokens[file.Column], line);
        // Rows 2..N bound the intervals that are interpolated over.
        if (r >= 2 && !(row.Limit > file.Table.Rows.back().Limit))
            text.Fail(QStringLiteral("предел прогиба (%1 мм) должен быть больше предела строки выше (%2 мм)")
                          .arg(row.Limit)
                          .arg(file.Table.Rows.back().Limit),
                      line);
        file.Table.Rows.push_back(row);
    }
    return file;
}

} // namespace

TDmgExtentFile ReadDmgExtent(const QByteArray &bytes)
{
    TDmgText text(bytes);
    TDmgExtentFile file;
    const std::int32_t count = ReadExtentHead(text, file, DegreeLines);
    file.Degrees.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        TDmgDegree degree;
        const QByteArrayView line = text.Line();
        degree.Num = Cp1251Decode(RightTrimmed(Columns(line, 0, 2)));
        degree.Name = Limited(Cp1251Decode(Columns(line, 3)), DegreeNameSize);
        degree.Table = ReadTable(text);
        degree.ParamName = ReadParamName(text);
        text.Ignore();
        file.Degrees.push_back(std::move(degree));
    }
    return file;
}

TDmgExtentFile ReadDmgExtentLight(const QByteArray &bytes)
{
    TDmgText text(bytes);
    TDmgExtentFile file;
    // Item, group and wear.
    const std::int32_t count = ReadExtentHead(text, file, 3);
    file.Degrees.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t at = text.LineNo();
        const QByteArrayView line = text.Line();
        if (line.size() < 2)
            text.Fail(QStringLiteral("строка степени повреждения короче двух знаков"), at);
        TDmgDegree degree;
        const TItem item = ShortItem(line, DegreeNameSize);
        degree.Num = item.Num;
        degree.Name = item.Name;
        degree.Group = text.Int();
        degree.Damage = text.Real();
        text.Ignore();
        file.Degrees.push_back(std::move(degree));
    }
    return file;
}

TDmgTypeExtentFile ReadDmgTypeExtent(const QByteArray &bytes)
{
    TDmgText text(bytes);
    TDmgTypeExtentFile file;
    text.Ignore();
    file.Caption = text.Text();
    // Three ignored lines, the item, the maximum and the count of degrees.
    const std::int32_t count = text.Count(QStringLiteral("число видов повреждений"), 6);
    file.Kinds.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        text.Ignore();
        text.Ignore();
        text.Ignore();
        TDmgKind kind;
        const TItem item = ShortItem(text.Line(), 70);
        kind.Num = item.Num;
        kind.Name = item.Name;
        kind.MaxDamage = text.Real();
        ReadKindDegrees(text, kind, true, text.Count(QStringLiteral("число степеней повреждения"), DegreeLines));
        file.Kinds.push_back(std::move(kind));
    }
    return file;
}

TDmgFootPathFile ReadDmgFootPath(const QByteArray &bytes)
{
    TDmgText text(bytes);
    TDmgFootPathFile file;
    file.Caption = text.Text();
    text.Ignore();
    file.KindHeading = text.Text();
    // Three ignored lines, the item, the count of degrees and an ignored line.
    constexpr std::int32_t KindLines = 6;
    std::int32_t areaLine = 0;
    const std::int32_t areaKinds = text.Int(&areaLine);
    if (areaKinds > TDmgFootPathFile::MaxAreaKinds)
        throw EDmgReadError(TDmgReadErrorKind::TooManyAreaKinds, 0,
                            QStringLiteral("Таблица содержит больше 9 видов повреждений"));
    text.CheckCount(QStringLiteral("число видов повреждений по площади"), areaKinds, KindLines, areaLine);
    const std::int32_t paramKinds = text.Count(QStringLiteral("число видов повреждений по параметру"), KindLines);
    ReadFootPathKinds(text, file.AreaKinds, areaKinds, true);
    ReadFootPathKinds(text, file.ParamKinds, paramKinds, false);
    CheckAreaNumbers(file);
    return file;
}

TDmgBuildSagFile ReadDmgBuildSag(const QByteArray &bytes, double spanLength, std::int32_t spanType)
{
    return ReadBuildSag(bytes, spanLength, spanType);
}

bool ReadDmgFileAs(const QString &dialogName, const QByteArray &bytes)
{
    if (dialogName == QLatin1String("Extent") || dialogName == QLatin1String("Protect"))
        ReadDmgExtent(bytes);
    else if (dialogName == QLatin1String("ExtentLight"))
        ReadDmgExtentLight(bytes);
    else if (dialogName == QLatin1String("TypeExtent"))
        ReadDmgTypeExtent(bytes);
    else if (dialogName == QLatin1String("FootPath"))
        ReadDmgFootPath(bytes);
    else if (dialogName == QLatin1String("BuildSag"))
        ReadBuildSag(bytes, 10, std::nullopt);
    else
        return false;
    return true;
}
