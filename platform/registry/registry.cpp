#include "platform/registry/registry.h"

#include "platform/text/cp1251.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QtEndian>

#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A name as an index key: equal and hashed without regard to letter case, by the
// same case folding as SameName(), and without making a folded copy.
struct TNameKey
{
    QString Name;

    bool operator==(const TNameKey &other) const
    {
        return QString::compare(Name, other.Name, Qt::CaseInsensitive) == 0;
    }
};

size_t qHash(const TNameKey &key, size_t seed = 0) noexcept
{
    size_t hash = seed ^ 0x9e3779b97f4a7c15ULL;
    const QStringView name(key.Name);
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t code = name[i].unicode();
        if (code < 0x80) {
            if (code >= u'A' && code <= u'Z')
                code += u'a' - u'A';
        } else if (code >= 0x0400 && code <= 0x045F) {
            // Cyrillic, as QChar::toCaseFolded folds it, without the call per letter.
            if (code < 0x0410)
                code += 0x50;
            else if (code < 0x0430)
                code += 0x20;
        } else {
            if (QChar::isHighSurrogate(code) && i + 1 < name.size() && name[i + 1].isLowSurrogate())
                code = QChar::surrogateToUcs4(char16_t(code), name[++i].unicode());
            code = QChar::toCaseFolded(code);
        }
        hash = (hash ^ code) * 0x100000001b3ULL;
    }
    return hash;
}

// Children and values keep the order they were made in (the file's order); the
// indexes find them by name, since a settings export can hold hundreds of
// thousands of values and a search one by one made loading quadratic.
struct TRegKey
{
    QString Name;
    std::vector<std::pair<QString, TRegValue>> Values;
    std::vector<std::unique_ptr<TRegKey>> Keys;
    QHash<TNameKey, size_t> ValueIndex;
    QHash<TNameKey, size_t> KeyIndex;
};

struct TFileStamp
{
    bool Exists = false;
    qint64 Size = 0;
    QDateTime Modified;

    bool operator==(const TFileStamp &other) const
    {
        return Exists == other.Exists && Size == other.Size && Modified == other.Modified;
    }
};

struct THive
{
    std::unique_ptr<TRegKey> Root;
    QString File; // the file the tree was read from and is written to
    TFileStamp Stamp;
    bool Loaded = false;
    bool Dirty = false;
    bool Damaged = false; // lines were skipped: keep a copy before overwriting
};

THive g_hives[2];
QStringList g_loadProblems;

const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");
const QString kHeader4 = QStringLiteral("REGEDIT4");

QString HiveName(THKey hive)
{
    return hive == HKEY_LOCAL_MACHINE ? QStringLiteral("HKEY_LOCAL_MACHINE") : QStringLiteral("HKEY_CURRENT_USER");
}

bool SameName(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// After an erase at `from` the later entries moved up by one.
void Reindex(QHash<TNameKey, size_t> &index, const QString &removed, size_t from, size_t size,
             const std::function<const QString &(size_t)> &nameAt)
{
    index.remove(TNameKey{removed});
    for (size_t i = from; i < size; ++i)
        index.insert(TNameKey{nameAt(i)}, i);
}

TFileStamp StampOf(const QString &file)
{
    const QFileInfo info(file);
    TFileStamp stamp;
    stamp.Exists = info.exists();
    if (stamp.Exists) {
        stamp.Size = info.size();
        stamp.Modified = info.lastModified();
    }
    return stamp;
}

// Line breaks and other control characters cannot stand in the file's lines.
bool HasControl(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 && c != u'\t')
            return true;
    return false;
}

QStringView TrimBlanks(QStringView text)
{
    auto blank = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\r';
    };
    qsizetype begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// ---- the tree ----

TRegKey *FindKey(TRegKey &parent, const QString &name)
{
    const auto it = parent.KeyIndex.constFind(TNameKey{name});
    return it == parent.KeyIndex.cend() ? nullptr : parent.Keys[*it].get();
}

TRegKey *FindPath(TRegKey &root, const QStringList &parts)
{
    TRegKey *key = &root;
    for (const QString &part : parts)
        if (!(key = FindKey(*key, part)))
            return nullptr;
    return key;
}

TRegKey *CreatePath(TRegKey &root, const QStringList &parts, bool &created)
{
    TRegKey *key = &root;
    for (const QString &part : parts) {
        TRegKey *child = FindKey(*key, part);
        if (!child) {
            key->KeyIndex.insert(TNameKey{part}, key->Keys.size());
            key->Keys.push_back(std::make_unique<TRegKey>());
            child = key->Keys.back().get();
            child->Name = part;
            created = true;
        }
        key = child;
    }
    return key;
}

bool RemovePath(TRegKey &root, const QStringList &parts)
{
    if (parts.isEmpty())
        return false;
    TRegKey *parent = FindPath(root, parts.mid(0, parts.size() - 1));
    if (!parent)
        return false;
    const auto found = parent->KeyIndex.constFind(TNameKey{parts.last()});
    if (found == parent->KeyIndex.cend())
        return false;
    const size_t at = *found;
    const QString name = parent->Keys[at]->Name;
    parent->Keys.erase(parent->Keys.begin() + qsizetype(at));
    Reindex(parent->KeyIndex, name, at, parent->Keys.size(),
            [parent](size_t i) -> const QString & { return parent->Keys[i]->Name; });
    return true;
}

// The path of `parts` as the tree spells it.
QString StoredPath(TRegKey &root, const QStringList &parts)
{
    QStringList names;
    TRegKey *key = &root;
    for (const QString &part : parts) {
        key = FindKey(*key, part);
        names << key->Name;
    }
    return names.join(u'\\');
}

TRegValue *FindValue(TRegKey &key, const QString &name)
{
    const auto it = key.ValueIndex.constFind(TNameKey{name});
    return it == key.ValueIndex.cend() ? nullptr : &key.Values[*it].second;
}

// True when the key's values changed.
bool SetValue(TRegKey &key, const QString &name, const TRegValue &value)
{
    // One hash of the name: the slot is new exactly when the index grew.
    const qsizetype known = key.ValueIndex.size();
    size_t &slot = key.ValueIndex[TNameKey{name}];
    if (key.ValueIndex.size() == known) {
        TRegValue &old = key.Values[slot].second;
        if (old.Type == value.Type && old.Data == value.Data)
            return false;
        old = value;
        return true;
    }
    slot = key.Values.size();
    key.Values.emplace_back(name, value);
    return true;
}

bool RemoveValue(TRegKey &key, const QString &name)
{
    const auto found = key.ValueIndex.constFind(TNameKey{name});
    if (found == key.ValueIndex.cend())
        return false;
    const size_t at = *found;
    const QString stored = key.Values[at].first;
    key.Values.erase(key.Values.begin() + qsizetype(at));
    Reindex(key.ValueIndex, stored, at, key.Values.size(),
            [&key](size_t i) -> const QString & { return key.Values[i].first; });
    return true;
}

QByteArray StringData(QStringView text)
{
    QByteArray data(qsizetype(text.size() + 1) * 2, '\0');
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text[i].unicode(), data.data() + 2 * i);
    return data;
}

// The text up to the first zero, as the registry class reads a string.
QString StringFromData(const QByteArray &data)
{
    QString text;
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        const quint16 unit = qFromLittleEndian<quint16>(data.constData() + i);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

// The text of REG_SZ bytes that can be written between quotes and read back
// to the same bytes.
bool PlainString(const TRegValue &value, QString &text)
{
    const QByteArray &data = value.Data;
    if (value.Type != REG_SZ || data.size() < 2 || data.size() % 2 != 0 || !data.endsWith(QByteArrayView("\0\0", 2)))
        return false;
    text = StringFromData(data);
    return (text.size() + 1) * 2 == data.size() && !HasControl(text) && QStringView(text).isValidUtf16();
}

// ---- writing the file ----

QString Quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (QChar c : text) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

void AppendHex(QString &out, const QString &prefix, const QByteArray &data)
{
    static const char digits[] = "0123456789abcdef";
    out += prefix;
    qsizetype column = prefix.size();
    for (qsizetype i = 0; i < data.size(); ++i) {
        const bool last = i + 1 == data.size();
        // Wrapped as the Windows editor does: ",\" and a continuation indented by two blanks.
        if (i > 0 && column + 4 > 80) {
            out += QStringLiteral("\\\n  ");
            column = 2;
        }
        const auto byte = static_cast<unsigned char>(data[i]);
        out += QLatin1Char(digits[byte >> 4]);
        out += QLatin1Char(digits[byte & 15]);
        column += 2;
        if (!last) {
            out += u',';
            ++column;
        }
    }
    out += u'\n';
}

void AppendValue(QString &out, const QString &name, const TRegValue &value)
{
    const QString prefix = (name.isEmpty() ? QStringLiteral("@") : Quoted(name)) + u'=';
    QString text;
    if (PlainString(value, text)) {
        out += prefix + Quoted(text) + u'\n';
    } else if (value.Type == REG_DWORD && value.Data.size() == 4) {
        const quint32 number = qFromLittleEndian<quint32>(value.Data.constData());
        out += prefix + QStringLiteral("dword:") + QStringLiteral("%1").arg(number, 8, 16, QLatin1Char('0')) + u'\n';
    } else if (value.Type == REG_BINARY) {
        AppendHex(out, prefix + QStringLiteral("hex:"), value.Data);
    } else {
        AppendHex(out, prefix + QStringLiteral("hex(%1):").arg(value.Type, 0, 16), value.Data);
    }
}

void AppendKey(QString &out, const QString &path, const TRegKey &key, bool always)
{
    if (always || !key.Values.empty()) {
        out += u'[' + path + QStringLiteral("]\n");
        for (const auto &value : key.Values)
            AppendValue(out, value.first, value.second);
        out += u'\n';
    }
    for (const auto &child : key.Keys)
        AppendKey(out, path + u'\\' + child->Name, *child, true);
}

QByteArray FormatHive(THKey hive, const TRegKey &root)
{
    QString out = kHeader + QStringLiteral("\n\n");
    AppendKey(out, HiveName(hive), root, false);
    return out.toUtf8();
}

// ---- reading the file ----

struct TLine
{
    QStringView Text; // into the decoded text of the file
    bool Bad = false; // not valid UTF-8
};

// The lines of the file; `text` receives the decoded file and must outlive them.
std::vector<TLine> SplitLines(const QByteArray &bytes, QString &text)
{
    std::vector<TLine> lines;
    auto split = [&] {
        const QList<QStringView> parts = QStringView(text).split(u'\n');
        lines.reserve(size_t(parts.size()));
        for (QStringView line : parts)
            lines.push_back({line, false});
    };
    if (bytes.startsWith("\xFF\xFE")) {
        // Windows writes its exports in UTF-16LE with a byte-order mark.
        QStringDecoder decoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        text = decoder.decode(QByteArrayView(bytes).sliced(2));
        split();
        return lines;
    }
    QByteArrayView rest(bytes);
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = decoder.decode(rest);
        if (!decoder.hasError()) {
            split();
            return lines;
        }
    }
    // Old-style exports are in the Windows code page; for Cyrillic settings
    // that is Windows-1251. Taken only when the file is not valid UTF-8.
    if (rest.startsWith("REGEDIT4")) {
        text = Cp1251Decode(rest);
        split();
        return lines;
    }
    // Line by line, so that only the lines with bad bytes are lost.
    struct TSpan
    {
        qsizetype Begin, Size;
        bool Bad;
    };
    std::vector<TSpan> spans;
    text.clear();
    while (true) {
        const qsizetype end = rest.indexOf('\n');
        const QByteArrayView line = end < 0 ? rest : rest.first(end);
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString decoded = decoder.decode(line);
        spans.push_back({text.size(), decoded.size(), decoder.hasError()});
        text += decoded;
        if (end < 0)
            break;
        rest = rest.sliced(end + 1);
    }
    for (const TSpan &span : spans)
        lines.push_back({QStringView(text).mid(span.Begin, span.Size), span.Bad});
    return lines;
}

// A name or text in quotes from `pos` (at the opening quote); `pos` ends after the closing one.
bool ParseQuoted(QStringView text, qsizetype &pos, QString &out)
{
    if (pos >= text.size() || text[pos] != u'"')
        return false;
    // Most texts have no escapes: one copy then.
    const qsizetype start = pos + 1;
    for (qsizetype i = start; i < text.size() && text[i] != u'\\'; ++i) {
        if (text[i] == u'"') {
            out = text.mid(start, i - start).toString();
            pos = i + 1;
            return true;
        }
    }
    out.clear();
    for (++pos; pos < text.size(); ++pos) {
        const QChar c = text[pos];
        if (c == u'"') {
            ++pos;
            return true;
        }
        // Only \\ and \" are escapes; any other backslash is kept as written.
        if (c == u'\\' && pos + 1 < text.size() && (text[pos + 1] == u'\\' || text[pos + 1] == u'"'))
            ++pos;
        out += text[pos];
    }
    return false;
}

bool IsHexDigits(QStringView text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return false;
    }
    return !text.isEmpty();
}

bool ParseHexBytes(QStringView text, QByteArray &out)
{
    auto digit = [](char16_t u) {
        if (u >= u'0' && u <= u'9')
            return int(u - u'0');
        if (u >= u'a' && u <= u'f')
            return int(u - u'a' + 10);
        if (u >= u'A' && u <= u'F')
            return int(u - u'A' + 10);
        return -1;
    };
    auto blank = [](char16_t u) {
        return u == u' ' || u == u'\t' || u == u'\r';
    };
    out.clear();
    out.reserve(text.size() / 3 + 1);
    // One pass over "xx,xx,...": one or two digits per item, blanks around them, a trailing comma allowed.
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *const end = p + text.size();
    while (true) {
        while (p < end && blank(*p))
            ++p;
        if (p == end)
            return true; // "hex:" with no bytes, or a trailing comma
        int byte = digit(*p);
        if (byte < 0)
            return false;
        ++p;
        if (p < end && digit(*p) >= 0)
            byte = byte * 16 + digit(*p++);
        while (p < end && blank(*p))
            ++p;
        out.append(char(byte));
        if (p == end)
            return true;
        if (*p != u',')
            return false;
        ++p;
        // An empty item between two commas is refused.
        const char16_t *q = p;
        while (q < end && blank(*q))
            ++q;
        if (q < end && *q == u',')
            return false;
    }
}

// The registry's own UTF-16 form of text kept in the code page: each byte, its
// zeros included, becomes one unit, so terminators and list separators stay.
QByteArray WidenSingleByteText(const QByteArray &bytes)
{
    QByteArray data(bytes.size() * 2, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        qToLittleEndian<quint16>(Cp1251Char(static_cast<unsigned char>(bytes[i])).unicode(), data.data() + 2 * i);
    return data;
}

// The longest text value taken from a file, in bytes of UTF-16: 65 536 characters and the closing NUL.
constexpr qsizetype MaxTextValueBytes = 2 * (65536 + 1);

bool IsTextType(quint32 type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// `singleByteText`: the file is an old-style export, whose hex(1), hex(2) and
// hex(7) bytes are code page text rather than UTF-16.
bool ParseData(QStringView text, TRegValue &value, bool &remove, bool singleByteText)
{
    remove = false;
    if (text == u"-") {
        remove = true;
        return true;
    }
    if (text.startsWith(u'"')) {
        // A text without escapes that ends the line goes straight into the value's bytes.
        if (text.size() >= 2 && text.endsWith(u'"') && !text.mid(1, text.size() - 2).contains(u'\\')
            && !text.mid(1, text.size() - 2).contains(u'"')) {
            value = {REG_SZ, StringData(text.mid(1, text.size() - 2))};
            return true;
        }
        qsizetype pos = 0;
        QString str;
        if (!ParseQuoted(text, pos, str) || pos != text.size())
            return false;
        value = {REG_SZ, StringData(str)};
        return true;
    }
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return false;
    const QStringView tag = TrimBlanks(text.first(colon));
    const QStringView body = text.mid(colon + 1);
    if (tag.compare(u"dword", Qt::CaseInsensitive) == 0) {
        const QStringView digits = TrimBlanks(body);
        if (digits.size() > 8 || !IsHexDigits(digits))
            return false;
        value = {REG_DWORD, QByteArray(4, '\0')};
        qToLittleEndian<quint32>(digits.toUInt(nullptr, 16), value.Data.data());
        return true;
    }
    quint32 type = REG_BINARY;
    if (tag.compare(u"hex", Qt::CaseInsensitive) != 0) {
        if (!tag.startsWith(u"hex(", Qt::CaseInsensitive) || !tag.endsWith(u')'))
            return false;
        const QStringView number = tag.mid(4, tag.size() - 5);
        if (number.size() > 8 || !IsHexDigits(number))
            return false;
        type = number.toUInt(nullptr, 16);
    }
    value.Type = type;
    if (!ParseHexBytes(body, value.Data))
        return false;
    if (singleByteText && IsTextType(type))
        value.Data = WidenSingleByteText(value.Data);
    return true;
}

// A continuation line holds bytes only; anything else (a cut-off value
// followed by a section, say) is left to be read as a line of its own.
bool ContinuesHex(QStringView line)
{
    const QStringView text = TrimBlanks(line);
    return !text.isEmpty() && (IsHexDigits(text.first(1)) || text.startsWith(u','));
}

class THiveReader
{
public:
    THiveReader(THKey hive, const QString &file, TRegKey &root, QStringList &problems)
        : m_hive(hive)
        , m_file(file)
        , m_root(root)
        , m_problems(problems)
    {}

    // True when every line was understood.
    bool Read(const QByteArray &bytes)
    {
        QString text;
        const std::vector<TLine> lines = SplitLines(bytes, text);
        size_t n = 0;
        while (n < lines.size() && !lines[n].Bad && TrimBlanks(lines[n].Text).isEmpty())
            ++n;
        if (n == lines.size())
            return true; // an empty file is an empty hive
        const QStringView first = TrimBlanks(lines[n].Text);
        if (!lines[n].Bad && (first == kHeader || first == kHeader4)) {
            m_singleByteText = first == kHeader4;
            ++n;
        } else {
            // Reported once; the line itself is still read for what it may hold.
            Problem(n, QStringLiteral("неизвестный заголовок файла"));
            m_quiet = true;
        }
        for (; n < lines.size(); ++n) {
            ReadLine(lines, n);
            m_quiet = false;
        }
        return m_clean;
    }

private:
    void Problem(size_t index, const QString &what)
    {
        m_clean = false;
        if (!m_quiet)
            m_problems << QStringLiteral("%1, строка %2: %3").arg(m_file, QString::number(index + 1), what);
    }

    void ReadLine(const std::vector<TLine> &lines, size_t &n)
    {
        const size_t start = n;
        const QStringView text = TrimBlanks(lines[n].Text);
        if (text.isEmpty() && !lines[n].Bad)
            return;
        if (text.startsWith(u';') && !lines[n].Bad)
            return;
        if (text.startsWith(u'[')) {
            ReadSection(lines, text, lines[n].Bad, start);
            return;
        }
        if (!text.startsWith(u'"') && !text.startsWith(u'@')) {
            Problem(start, lines[n].Bad ? QStringLiteral("недопустимые символы в строке")
                                        : QStringLiteral("не удалось разобрать строку"));
            return;
        }

        bool bad = lines[n].Bad;
        QString name;
        qsizetype pos = 0;
        bool ok = true;
        if (text.startsWith(u'@'))
            pos = 1;
        else
            ok = ParseQuoted(text, pos, name);
        while (ok && pos < text.size() && (text[pos] == u' ' || text[pos] == u'\t'))
            ++pos;
        ok = ok && pos < text.size() && text[pos] == u'=';
        QStringView data = ok ? TrimBlanks(text.mid(pos + 1)) : QStringView();
        // Binary data goes on over the following lines after a closing backslash.
        QString joined;
        if (ok && data.startsWith(u"hex", Qt::CaseInsensitive) && data.endsWith(u'\\')) {
            joined = data.toString();
            while (joined.endsWith(u'\\') && n + 1 < lines.size() && ContinuesHex(lines[n + 1].Text)) {
                joined.chop(1);
                ++n;
                joined += TrimBlanks(lines[n].Text);
                bad = bad || lines[n].Bad;
            }
            data = joined;
        }
        if (m_skipping)
            return;
        if (!m_current) {
            Problem(start, QStringLiteral("значение вне раздела"));
            return;
        }
        TRegValue value;
        bool remove = false;
        if (bad || !ok || !ParseData(data, value, remove, m_singleByteText)) {
            Problem(start, QStringLiteral("не удалось разобрать значение"));
            return;
        }
        // No setting is a text that long: such a value is damage, and taking it would make every window that
        // shows it crawl.
        if (IsTextType(value.Type) && value.Data.size() > MaxTextValueBytes) {
            Problem(start, QStringLiteral("слишком длинное значение"));
            return;
        }
        if (remove)
            RemoveValue(*m_current, name);
        else
            SetValue(*m_current, name, value);
    }

    void ReadSection(const std::vector<TLine> &lines, QStringView text, bool bad, size_t index)
    {
        m_current = nullptr;
        m_skipping = true; // the values of a section that cannot be placed are dropped with it
        if (bad || !text.endsWith(u']')) {
            Problem(index, QStringLiteral("не удалось разобрать раздел, его значения пропущены"));
            return;
        }
        QStringView path = text.mid(1, text.size() - 2);
        const bool remove = path.startsWith(u'-');
        if (remove)
            path = path.mid(1);
        QStringList parts;
        for (QStringView part : path.split(u'\\'))
            if (!part.isEmpty())
                parts << part.toString();
        if (parts.isEmpty() || !SameName(parts.first(), HiveName(m_hive))) {
            const THKey other = m_hive == HKEY_CURRENT_USER ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
            Problem(index, !parts.isEmpty() && SameName(parts.first(), HiveName(other))
                               ? QStringLiteral("раздел другого куста реестра пропущен")
                               : QStringLiteral("не удалось разобрать раздел, его значения пропущены"));
            return;
        }
        parts.removeFirst();
        if (remove) {
            RemovePath(m_root, parts);
            return;
        }
        bool created = false;
        m_current = CreatePath(m_root, parts, created);
        m_skipping = false;
        // Room for the section's values at once: a key of tens of thousands of them would rehash many times.
        size_t following = 0;
        for (size_t i = index + 1; i < lines.size() && !TrimBlanks(lines[i].Text).startsWith(u'['); ++i)
            ++following;
        m_current->Values.reserve(m_current->Values.size() + following);
        m_current->ValueIndex.reserve(qsizetype(m_current->Values.size() + following));
    }

    THKey m_hive;
    QString m_file;
    TRegKey &m_root;
    QStringList &m_problems;
    TRegKey *m_current = nullptr;
    bool m_skipping = false;
    bool m_quiet = false;
    bool m_clean = true;
    bool m_singleByteText = false;
};

void LoadHive(THive &hive, THKey root, const QString &file)
{
    hive.Root = std::make_unique<TRegKey>();
    hive.File = file;
    hive.Stamp = StampOf(file);
    hive.Loaded = true;
    hive.Dirty = false;
    hive.Damaged = false;
    if (!hive.Stamp.Exists)
        return;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        g_loadProblems << QStringLiteral("%1: не удалось прочитать файл").arg(file);
        hive.Damaged = true; // saving must not replace what could not be read
        return;
    }
    THiveReader reader(root, file, *hive.Root, g_loadProblems);
    hive.Damaged = !reader.Read(in.readAll());
}

// The hive of `root`, read on first use and, when `checkDisk`, again when its
// file changed on disk, unless unsaved changes are held. Opening a key checks
// the disk; reading and writing values in an open key does not, since a stat
// per value made loading the settings slow.
THive &Hive(THKey root, bool checkDisk = false)
{
    THive &hive = g_hives[root == HKEY_LOCAL_MACHINE ? 1 : 0];
    if (hive.Loaded && (hive.Dirty || !checkDisk))
        return hive;
    const QString file = RegistryHiveFile(root);
    if (!hive.Loaded || hive.File != file || !(StampOf(file) == hive.Stamp))
        LoadHive(hive, root, file);
    return hive;
}

[[noreturn]] void RaiseWriteError(const QString &file)
{
    throw ERegistryException(
        QStringLiteral("Не удалось записать файл настроек \"%1\".").arg(QDir::toNativeSeparators(file)));
}

void SaveHive(THKey root, THive &hive)
{
    if (!hive.Loaded || !hive.Dirty)
        return;
    const QString &file = hive.File;
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        RaiseWriteError(file);
    if (hive.Damaged) {
        // The skipped lines live on only in this copy.
        const QString copy = file + QStringLiteral(".damaged");
        if (QFileInfo::exists(file)) {
            QFile::remove(copy);
            if (!QFile::copy(file, copy))
                RaiseWriteError(copy);
        }
        hive.Damaged = false;
    }
    const QByteArray bytes = FormatHive(root, *hive.Root);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        RaiseWriteError(file);
    hive.Dirty = false;
    hive.Stamp = StampOf(file);
}

QStringList SplitPath(const QString &path)
{
    QStringList parts;
    for (QStringView part : QStringView(path).split(u'\\'))
        if (!part.isEmpty())
            parts << part.toString();
    return parts;
}

// The parts of `key` from the root: absolute with a leading "\", else under
// the current key (the root when none is open). False for a name the file
// cannot hold.
bool ResolveKey(bool hasKey, const QString &current, const QString &key, QStringList &parts)
{
    parts = key.startsWith(u'\\') || !hasKey ? QStringList() : SplitPath(current);
    parts += SplitPath(key);
    for (const QString &part : std::as_const(parts))
        if (HasControl(part) || !QStringView(part).isValidUtf16())
            return false;
    return true;
}

TRegKey *CurrentKey(THKey root, bool hasKey, const QString &path)
{
    if (!hasKey)
        return nullptr;
    return FindPath(*Hive(root).Root, SplitPath(path));
}

QString DataError(const char *format, const QString &name)
{
    return QString::fromLatin1(format).arg(name);
}

} // namespace

QString RegistryFolder()
{
    const QString home = qEnvironmentVariable("VELMAROD_HOME");
    if (!home.isEmpty())
        return home;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Velmarod");
}

QString RegistryHiveFile(THKey hive)
{
    return RegistryFolder() + u'/' + HiveName(hive) + QStringLiteral(".reg");
}

QStringList RegistryLoadProblems()
{
    return g_loadProblems;
}

void ClearRegistryLoadProblems()
{
    g_loadProblems.clear();
}

void ResetRegistryCache()
{
    for (THive &hive : g_hives)
        hive = THive();
    g_loadProblems.clear();
}

TRegistry::TRegistry(THKey root)
    : m_root(root)
{}

TRegistry::~TRegistry()
{
    try {
        CloseKey();
    } catch (const std::exception &) {
        // A destructor cannot report; the hive keeps its unsaved changes, so
        // the next CloseKey() or Flush() writes them or raises the error.
    }
}

void TRegistry::SetRootKey(THKey root)
{
    if (root == m_root)
        return;
    CloseKey();
    m_root = root;
}

bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    QStringList parts;
    if (!ResolveKey(m_hasKey, m_path, key, parts))
        return false;
    THive &hive = Hive(m_root, true);
    bool created = false;
    TRegKey *node = canCreate ? CreatePath(*hive.Root, parts, created) : FindPath(*hive.Root, parts);
    if (!node)
        return false;
    if (created) {
        hive.Dirty = true;
        m_changed = true;
    }
    m_path = StoredPath(*hive.Root, parts);
    m_hasKey = true;
    m_readOnly = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString &key)
{
    if (!OpenKey(key, false))
        return false;
    m_readOnly = true;
    return true;
}

void TRegistry::CloseKey()
{
    m_hasKey = false;
    m_readOnly = false;
    m_path.clear();
    if (m_changed) {
        // Cleared first: on failure the hive stays dirty and the error is raised once.
        m_changed = false;
        SaveHive(m_root, Hive(m_root));
    }
}

bool TRegistry::KeyExists(const QString &key) const
{
    QStringList parts;
    return ResolveKey(m_hasKey, m_path, key, parts) && FindPath(*Hive(m_root, true).Root, parts);
}

bool TRegistry::CreateKey(const QString &key)
{
    QStringList parts;
    if (!ResolveKey(m_hasKey, m_path, key, parts))
        return false;
    THive &hive = Hive(m_root, true);
    bool created = false;
    CreatePath(*hive.Root, parts, created);
    if (created) {
        hive.Dirty = true;
        m_changed = true;
    }
    return true;
}

bool TRegistry::DeleteKey(const QString &key)
{
    QStringList parts;
    if (!ResolveKey(m_hasKey, m_path, key, parts))
        return false;
    THive &hive = Hive(m_root);
    if (!RemovePath(*hive.Root, parts))
        return false;
    hive.Dirty = true;
    m_changed = true;
    return true;
}

bool TRegistry::ValueExists(const QString &name) const
{
    TRegKey *key = CurrentKey(m_root, m_hasKey, m_path);
    return key && FindValue(*key, name);
}

bool TRegistry::DeleteValue(const QString &name)
{
    THive &hive = Hive(m_root);
    TRegKey *key = m_hasKey ? FindPath(*hive.Root, SplitPath(m_path)) : nullptr;
    if (!key || m_readOnly || !RemoveValue(*key, name))
        return false;
    hive.Dirty = true;
    m_changed = true;
    return true;
}

QStringList TRegistry::GetKeyNames() const
{
    QStringList names;
    if (TRegKey *key = CurrentKey(m_root, m_hasKey, m_path))
        for (const auto &child : key->Keys)
            names << child->Name;
    return names;
}

QStringList TRegistry::GetValueNames() const
{
    QStringList names;
    if (TRegKey *key = CurrentKey(m_root, m_hasKey, m_path))
        for (const auto &value : key->Values)
            names << value.first;
    return names;
}

TRegDataType TRegistry::GetDataType(const QString &name) const
{
    const std::optional<TRegValue> value = ReadValue(name);
    if (!value)
        return TRegDataType::rdUnknown;
    switch (value->Type) {
    case REG_SZ:
        return TRegDataType::rdString;
    case REG_EXPAND_SZ:
        return TRegDataType::rdExpandString;
    case REG_DWORD:
        return TRegDataType::rdInteger;
    case REG_BINARY:
        return TRegDataType::rdBinary;
    default:
        return TRegDataType::rdUnknown;
    }
}

int TRegistry::GetDataSize(const QString &name) const
{
    const std::optional<TRegValue> value = ReadValue(name);
    return value ? int(value->Data.size()) : -1;
}

qint32 TRegistry::ReadInteger(const QString &name) const
{
    const std::optional<TRegValue> value = ReadValue(name);
    if (!value)
        throw ERegistryException(DataError("Failed to get data for '%1'", name));
    if (value->Type != REG_DWORD || value->Data.size() != 4)
        throw ERegistryException(DataError("Invalid data type for '%1'", name));
    return qFromLittleEndian<qint32>(value->Data.constData());
}

QString TRegistry::ReadString(const QString &name) const
{
    const std::optional<TRegValue> value = ReadValue(name);
    if (!value)
        return QString();
    if (value->Type != REG_SZ && value->Type != REG_EXPAND_SZ)
        throw ERegistryException(DataError("Invalid data type for '%1'", name));
    return StringFromData(value->Data);
}

QByteArray TRegistry::ReadBinaryData(const QString &name) const
{
    const std::optional<TRegValue> value = ReadValue(name);
    if (!value)
        throw ERegistryException(DataError("Failed to get data for '%1'", name));
    if (value->Type != REG_BINARY)
        throw ERegistryException(DataError("Invalid data type for '%1'", name));
    return value->Data;
}

double TRegistry::ReadFloat(const QString &name) const
{
    const std::optional<TRegValue> value = ReadValue(name);
    if (!value)
        throw ERegistryException(DataError("Failed to get data for '%1'", name));
    if (value->Type != REG_BINARY || value->Data.size() != 8)
        throw ERegistryException(DataError("Invalid data type for '%1'", name));
    const quint64 bits = qFromLittleEndian<quint64>(value->Data.constData());
    double result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

void TRegistry::WriteInteger(const QString &name, qint32 value)
{
    QByteArray data(4, '\0');
    qToLittleEndian(value, data.data());
    WriteValue(name, {REG_DWORD, data});
}

void TRegistry::WriteString(const QString &name, const QString &value)
{
    WriteValue(name, {REG_SZ, StringData(value)});
}

void TRegistry::WriteExpandString(const QString &name, const QString &value)
{
    WriteValue(name, {REG_EXPAND_SZ, StringData(value)});
}

void TRegistry::WriteBinaryData(const QString &name, const QByteArray &value)
{
    WriteValue(name, {REG_BINARY, value});
}

void TRegistry::WriteFloat(const QString &name, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray data(8, '\0');
    qToLittleEndian(bits, data.data());
    WriteValue(name, {REG_BINARY, data});
}

std::optional<TRegValue> TRegistry::ReadValue(const QString &name) const
{
    TRegKey *key = CurrentKey(m_root, m_hasKey, m_path);
    if (!key)
        return std::nullopt;
    if (const TRegValue *value = FindValue(*key, name))
        return *value;
    return std::nullopt;
}

void TRegistry::WriteValue(const QString &name, const TRegValue &value)
{
    THive &hive = Hive(m_root);
    TRegKey *key = m_hasKey ? FindPath(*hive.Root, SplitPath(m_path)) : nullptr;
    // A value name with a line break could not be written back to the file.
    if (!key || m_readOnly || HasControl(name) || !QStringView(name).isValidUtf16())
        throw ERegistryException(DataError("Failed to set data for '%1'", name));
    if (SetValue(*key, name, value)) {
        hive.Dirty = true;
        m_changed = true;
    }
}

void TRegistry::Flush()
{
    m_changed = false;
    SaveHive(m_root, Hive(m_root));
}
