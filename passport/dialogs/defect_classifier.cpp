/*
 * Keeps a classifier of coded rows, each naming its owner's code, and answers questions about that
 * tree. Load reads and normalises the rows, and SetRows sorts them and indexes them by code; the
 * lookups and the path texts built on OwnerChain rest on that index. Row pointers handed out point
 * into the stored list, so they must not be kept across another Load or SetRows. The free
 * functions convert parameter values between stored and shown form and build small texts and masks
 * from them.
 */
#include "passport/dialogs/defect_classifier.h"

#include "platform/db/database.h"
#include "platform/text/format.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// Upper bound on the length of an owner chain, whatever the data holds.
constexpr int MaxChainSteps = 10;

QString Trimmed(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString().trimmed();
}

} // namespace

void TDefectClassifier::Load(TDatabase *database, const QString &schema)
{
    // "$Section" is always quoted: bare, SQLite would read it as a parameter.
    const QString table = schema.isEmpty() ? QStringLiteral("\"$Section\"") : schema + QStringLiteral(".\"$Section\"");
    QList<TSectionRow> rows;
    const QList<QVariantList> read = database->SelectRows(
        QStringLiteral("SELECT Sect_Code, Sect_Name, Sect_Owner, Sect_level, Sect_Type, Sect_Par1, Sect_Par2, "
                       "Sect_Par3, Sect_Dim1, Sect_Dim2, Sect_Dim3 FROM %1 ORDER BY Sect_Code")
            .arg(table));
    rows.reserve(read.size());
    for (const QVariantList &r : read) {
        TSectionRow row;
        // Codes and owners are trimmed because Find compares them exactly; a stray blank would cut
        // a row off from its owner. The type is also raised to upper case, since it is compared
        // with "S", "E" and "D".
        row.Code = Trimmed(r[0]);
        row.Name = r[1].toString();
        row.Owner = Trimmed(r[2]);
        row.Level = Trimmed(r[3]);
        row.Type = Trimmed(r[4]).toUpper();
        for (int i = 0; i < 3; ++i) {
            // Follows the column order of the SELECT: for i = 0 these are columns 5 and 8,
            // Sect_Par1 and Sect_Dim1.
            row.Par[i] = Trimmed(r[5 + i]);
            row.Dim[i] = Trimmed(r[8 + i]);
        }
        rows << row;
    }
    SetRows(rows);
}

void TDefectClassifier::SetRows(const QList<TSectionRow> &rows)
{
    m_rows = rows;
    // Codes sort as texts, which keeps "1.10." after "1.1." within one owner.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [](const TSectionRow &a, const TSectionRow &b) { return a.Code < b.Code; });
    // The index holds positions, so it is built after the sort. With a duplicate code both rows
    // stay in the list, and Find returns the later one.
    m_byCode.clear();
    for (int i = 0; i < m_rows.size(); ++i)
        m_byCode.insert(m_rows[i].Code, i);
}

const TSectionRow *TDefectClassifier::Find(const QString &code) const
{
    const auto it = m_byCode.constFind(code);
    return it == m_byCode.cend() ? nullptr : &m_rows[*it];
}

QList<const TSectionRow *> TDefectClassifier::Sections() const
{
    QList<const TSectionRow *> sections;
    for (const TSectionRow &row : m_rows)
        if (row.Level == QLatin1String("1"))
            sections << &row;
    return sections;
}

QList<const TSectionRow *> TDefectClassifier::Children(const QString &owner, const QString &type) const
{
    QList<const TSectionRow *> children;
    // Without this, an empty owner would match all rows that have no owner.
    if (owner.isEmpty())
        return children;
    // A row that names itself as owner is not its own child. An empty type accepts all types.
    for (const TSectionRow &row : m_rows)
        if (row.Owner == owner && row.Code != owner && (type.isEmpty() || row.Type == type))
            children << &row;
    return children;
}

// Lists codes from the given one up to the root. An unknown code gives an empty list and an
// unknown owner ends the chain; if A belongs to B and B to A, the result is A, B.
QStringList TDefectClassifier::OwnerChain(const QString &code) const
{
    QStringList chain;
    QSet<QString> seen;
    const TSectionRow *row = Find(code);
    while (row && !seen.contains(row->Code) && chain.size() < MaxChainSteps) {
        chain << row->Code;
        seen.insert(row->Code);
        row = row->Owner.isEmpty() ? nullptr : Find(row->Owner);
    }
    return chain;
}

QString TDefectClassifier::SectionPathText(const QString &code, int indent) const
{
    if (code.isEmpty() || code.size() > SectionCodeSize || !Find(code))
        return {};
    QStringList lines;
    for (const QString &link : OwnerChain(code)) {
        const TSectionRow *row = Find(link);
        if (row->Type == QLatin1String("D"))
            continue;
        QString line = row->Code + u' ' + row->Name;
        if (row->Type == QLatin1String("S"))
            line.prepend(QStringLiteral("Раздел "));
        // The chain runs upwards, so prepending puts the root first. A chain of 1.2.3 (D), 1.2
        // (E), 1 (S) gives "Раздел 1 ..." and then "1.2 ...", without the D row.
        lines.prepend(line);
    }
    // The indent goes before the first line only.
    return QString(qMax(0, indent), u' ') + lines.join(QStringLiteral("\r\n"));
}

// Sorts the chain's rows into three texts by type; a type other than S or E lands in Type. If a
// type occurs twice, the row nearer the root wins, as it is visited later.
TDefectClassifier::TGridTexts TDefectClassifier::GridTexts(const QString &code) const
{
    TGridTexts texts;
    for (const QString &link : OwnerChain(code)) {
        const TSectionRow *row = Find(link);
        const QString text = row->Code + u' ' + row->Name;
        if (row->Type == QLatin1String("S"))
            texts.Section = text;
        else if (row->Type == QLatin1String("E"))
            texts.Element = text;
        else
            texts.Type = text;
    }
    return texts;
}

QString DefectDimText(const QString &dim)
{
    if (dim == QStringLiteral("м2"))
        return QStringLiteral("кв.м");
    if (dim == QStringLiteral("м3"))
        return QStringLiteral("куб.м");
    return dim;
}

namespace {

// A plain decimal number with at most one separator, either one.
bool IsDecimalText(const QString &text)
{
    // Accepts "12", "12.", ",5" and "-3,5"; refuses "1.2.3", "1 000" and "1e3".
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+[.,]?\\d*|[.,]\\d+)$"));
    return number.match(text).hasMatch();
}

QString WithSeparator(QString text, QChar separator)
{
    for (QChar &c : text)
        if (c == u'.' || c == u',')
            c = separator;
    return text;
}

} // namespace

// Numbers are kept with a point whichever separator was typed: "3,5" becomes "3.5". Other text,
// such as "1.2.3", is only trimmed.
QString StoredParamValue(const QString &typed)
{
    const QString text = typed.trimmed();
    return IsDecimalText(text) ? WithSeparator(text, u'.') : text;
}

// The reverse of StoredParamValue, with the separator in current use; text that is not a number
// comes back untouched, blanks included.
QString ShownParamValue(const QString &stored)
{
    return IsDecimalText(stored.trimmed()) ? WithSeparator(stored.trimmed(), DecimalSeparator()) : stored;
}

QString DefectParamsText(const QList<TDefectParamValue> &params)
{
    QStringList lines;
    for (const TDefectParamValue &param : params) {
        QString line = param.Param + u'=';
        // A missing value shows as 0 without a unit.
        if (param.Value.isNull() || param.Value.toString().isEmpty())
            line += u'0';
        else
            line += ShownParamValue(param.Value.toString()) + u' ' + DefectDimText(param.Dim);
        lines << line;
    }
    return lines.join(QStringLiteral("\r\n"));
}

QStringList UnusedParamLetters(const QStringList &all, const QStringList &used)
{
    QStringList unused;
    // Case matters: "b" in use does not take "B" off the list.
    for (const QString &letter : all)
        if (!used.contains(letter, Qt::CaseSensitive))
            unused << letter;
    return unused;
}

uint SectionMaskOf(const QList<bool> &checked)
{
    uint mask = 0;
    // Bit i stands for position i, so true, false, true gives 1 + 4 = 5. Positions from 32 on are
    // ignored, as shifting a 32-bit value that far is undefined.
    for (int i = 0; i < checked.size() && i < 32; ++i)
        if (checked[i])
            mask |= 1u << i;
    return mask;
}
