/*
 * Turns text such as "12+3,5*4" into a flat list of numbers: groups joined by "+", each a number
 * with an optional repeat count. Constructing a TFloatList runs a one-pass parser that appends the
 * expanded values straight into the list, so the sum, maximum and indexed reads need no knowledge
 * of repeats. Malformed text ends parsing with EBadFloatList, which carries the place of the
 * error; ParseFloatListField adds the editor and line before passing it on.
 */
#include "loadcalc/loads/float_list.h"

#include "platform/text/format.h"

#include <algorithm>

namespace {

// Limits one group, not the whole list: 100 repeats pass, 101 are refused.
constexpr int MaxRepeatCount = 100;

bool IsRepeatSign(QChar c)
{
    // The two code points are the Cyrillic capital and small letters that look like a Latin X, so
    // either keyboard layout works.
    return c == u'*' || c == u'X' || c == u'x' || c == QChar(0x0425) || c == QChar(0x0445);
}

bool IsDigit(QChar c)
{
    // ASCII digits only; QChar::isDigit would also accept the digits of other scripts.
    return c >= u'0' && c <= u'9';
}

// Reads the text with 0-based indices; positions in errors are 1-based.
class TListParser
{
public:
    explicit TListParser(const QString &text)
        : m_text(text)
    {}

    // Blank text adds no values. After the first group a "+" is required, so "1 2" fails at the 2,
    // while a trailing "+" fails in ParseGroup, which finds no number.
    void Parse(std::vector<double> &values)
    {
        bool first = true;
        for (;;) {
            SkipBlanks();
            if (AtEnd())
                return;
            if (!first) {
                if (m_text[m_pos] != u'+')
                    throw EBadFloatList(Format(QStringLiteral("Найден недопустимый символ \"%s\".\rДля разделения "
                                                              "чисел используется символ \"+\"."),
                                               {QString(m_text[m_pos])}),
                                        m_pos + 1, 1);
                ++m_pos;
                SkipBlanks();
            }
            first = false;
            ParseGroup(values);
        }
    }

private:
    bool AtEnd() const { return m_pos >= m_text.size(); }

    // A line break counts as blank only as the pair CR LF; a lone CR or LF stops the skipping.
    void SkipBlanks()
    {
        while (!AtEnd()) {
            const QChar c = m_text[m_pos];
            if (c == u' ' || c == u'\t')
                ++m_pos;
            else if (c == u'\r' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'\n')
                m_pos += 2;
            else
                return;
        }
    }

    void ParseGroup(std::vector<double> &values)
    {
        const qsizetype start = m_pos;
        bool separator = false;
        bool digits = false;
        // A second separator ends the number: "1.2.3" stops after 1.2, and Parse then rejects the
        // next point.
        while (!AtEnd()) {
            const QChar c = m_text[m_pos];
            if (IsDigit(c))
                digits = true;
            else if ((c == u',' || c == u'.') && !separator)
                separator = true;
            else
                break;
            ++m_pos;
        }
        if (!digits) {
            // A lone separator is no number: the error points at it.
            m_pos = start;
            if (AtEnd())
                throw EBadFloatList(QStringLiteral("Отсутствует число после знака \"+\"."), int(m_text.size()) + 1, 0);
            throw EBadFloatList(
                Format(QStringLiteral("Недопустимый символ \"%s\" вместо числа."), {QString(m_text[m_pos])}), m_pos + 1,
                1);
        }
        const QString numberText = m_text.mid(start, m_pos - start);
        QString plain = numberText;
        plain.replace(u',', u'.');
        if (plain.startsWith(u'.'))
            plain.prepend(u'0');
        if (plain.endsWith(u'.'))
            plain.append(u'0');
        const double value = plain.toDouble();

        qint64 count = 1;
        SkipBlanks();
        if (!AtEnd() && IsRepeatSign(m_text[m_pos])) {
            ++m_pos;
            SkipBlanks();
            const qsizetype countStart = m_pos;
            while (!AtEnd() && IsDigit(m_text[m_pos]))
                ++m_pos;
            if (m_pos == countStart)
                throw EBadFloatList(
                    Format(QStringLiteral("После знака повтора отсутствует количество повторов числа %s."),
                           {numberText}),
                    m_pos + 1, 0);
            // Leading zeros go first so that the length test measures magnitude: "007" is 7. That
            // test is needed because toInt returns 0 on overflow, which would pass the limit.
            QString countText = m_text.mid(countStart, m_pos - countStart);
            while (countText.size() > 1 && countText.startsWith(u'0'))
                countText.remove(0, 1);
            // A count too long for a number is still too large; its digits make the message.
            if (countText.size() > 3 || countText.toInt() > MaxRepeatCount)
                throw EBadFloatList(Format(QStringLiteral("%s - недопустимое количество осей."), {countText}),
                                    start + 1, m_pos - start);
            count = countText.toInt();
        }
        // "2,5*3" appends 2.5 three times; a count of 0 appends nothing.
        values.insert(values.end(), std::size_t(count), value);
    }

    // Only a reference, so the text must outlive the parser.
    const QString &m_text;
    qsizetype m_pos = 0;
};

} // namespace

// The position is 1-based; a length of 0 marks a point where something is missing rather than a
// wrong stretch of text.
EBadFloatList::EBadFloatList(const QString &message, int errorPos, int errorLength)
    : Exception(message)
    , ErrorPos(errorPos)
    , ErrorLength(errorLength)
{}

TFloatList::TFloatList(const QString &text)
{
    // An exception here leaves the constructor, so no half-filled list reaches the caller.
    TListParser(text).Parse(m_values);
}

double TFloatList::Sum() const noexcept
{
    double sum = 0;
    for (double value : m_values)
        sum += value;
    return sum;
}

double TFloatList::MaxValue() const noexcept
{
    // The parser accepts no minus sign, so starting from 0 cannot hide a parsed maximum; an empty
    // list gives 0.
    double result = 0;
    for (double value : m_values)
        result = std::max(result, value);
    return result;
}

double TFloatList::GetValue(int index) const noexcept
{
    // An index outside the list reads as 0 instead of failing.
    return index >= 0 && index < Count() ? m_values[std::size_t(index)] : 0.0;
}

TFloatList ParseFloatListField(TInpListBox *editor, int lineIndex, const QString &text)
{
    try {
        return TFloatList(text);
    } catch (EBadFloatList &e) {
        // Caught by reference and rethrown with a bare throw, so the caller receives this same
        // object with its position intact.
        e.Editor = editor;
        e.LineIndex = lineIndex;
        e.SetMessage(e.Message()
                     + QStringLiteral("\r\rДля сохранения данных необходимо исправить или удалить неверные данные"));
        throw;
    }
}
