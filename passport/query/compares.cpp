/*
 * Turns one typed condition into a tree of comparisons by recursive descent and writes that tree
 * as SQL. TConditionContext is shared by the whole run: NextToken cuts tokens off the front of its
 * Input, and the node constructors pull them, TExpression splitting at OR, TTerm at AND and
 * TCondition taking one comparison or a bracket. The first error stored there stops further
 * reading, and each constructor returns once it sees one. IsValid then walks the finished tree and
 * stores checked values in the conditions, which GetSQL reads, so the order is parse, validate,
 * write.
 */
#include "passport/query/compares.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTime>

#include <vector>

namespace {

// The order matters: TCondition tests for an operator with a range from Equal to OpenBracket and
// casts the token straight to a TConditionOperator. A new token belongs after OpenBracket, unless
// both enums and the operator table in GetSQL change together.
enum class TTokenKind
{
    Equal,
    LessEqual,
    Less,
    Greater,
    GreaterEqual,
    OpenBracket,
    CloseBracket,
    And,
    Or,
    Not,
    Blank,
    Value,
    None,
    End,
    Error,
};

// The operator byte of a condition; the first five follow the operator tokens.
enum TConditionOperator : quint8
{
    opEqual,
    opLessEqual,
    opLess,
    opGreater,
    opGreaterEqual,
    // Has to equal the position of TTokenKind::OpenBracket (5), since it is reached by the same
    // cast. It is no index into the SQL operator table, so GetSQL handles it before the lookup.
    opBracket
};

// The escape character of every LIKE pattern written here.
constexpr QChar LikeEscape = u'\\';

bool IsBlankChar(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool StartsWithCrLf(const QString &text, qsizetype pos)
{
    return pos + 1 < text.size() && text.at(pos) == u'\r' && text.at(pos + 1) == u'\n';
}

// Removes trailing tabs, blanks and CR LF pairs.
void TrimRight(QString &text)
{
    // Loops because removing one kind of ending can expose another: "a", CR LF, blank, tab shrinks
    // step by step to "a". A lone CR or LF at the end stays.
    for (;;) {
        if (!text.isEmpty() && IsBlankChar(text.back()))
            text.chop(1);
        else if (text.endsWith(QLatin1String("\r\n")))
            text.chop(2);
        else
            return;
    }
}

bool IsTextKind(quint8 kind)
{
    return kind == ConditionKind::Text || kind == ConditionKind::Memo;
}

// A single-quoted SQLite literal; the only way a typed value reaches the SQL text.
QString QuoteSqlText(const QString &value)
{
    // Doubling the quote is enough because SQLite gives the backslash no meaning inside a string
    // literal: O'Neil becomes 'O''Neil'.
    QString quoted = value;
    quoted.replace(u'\'', QLatin1String("''"));
    return u'\'' + quoted + u'\'';
}

// A literal text made safe inside a LIKE pattern with LikeEscape.
QString EscapeLike(const QString &literal)
{
    QString escaped;
    escaped.reserve(literal.size());
    for (QChar c : literal) {
        // The escape character needs escaping too, or a typed backslash would swallow the
        // character after it. For example 50%\a becomes 50\%\\a.
        if (c == u'%' || c == u'_' || c == LikeEscape)
            escaped += LikeEscape;
        escaped += c;
    }
    return escaped;
}

bool ToInt(const QString &value, qint64 &result, qint64 low, qint64 high)
{
    bool ok = false;
    // The result is written even when the answer is false, so callers may use it only after true.
    // Surrounding blanks are accepted.
    result = value.trimmed().toLongLong(&ok, 10);
    return ok && result >= low && result <= high;
}

// The short Russian date "dd.MM.yyyy" (a two-digit year is 1950..2049).
bool ParseShortDate(const QString &text, QDate &date)
{
    // Exactly three parts are needed. Only ASCII digits pass, so signs and inner blanks are
    // refused before toInt sees them.
    const QStringList parts = text.split(u'.');
    if (parts.size() != 3)
        return false;
    int numbers[3];
    for (int i = 0; i < 3; ++i) {
        const QString &part = parts.at(i);
        if (part.isEmpty() || part.size() > (i == 2 ? 4 : 2))
            return false;
        for (QChar c : part)
            if (!c.isDigit() || c.unicode() >= 128)
                return false;
        numbers[i] = part.toInt();
    }
    int year = numbers[2];
    // Two-digit years split at 50: 5.3.49 is 2049-03-05 and 5.3.50 is 1950-03-05. A three-digit
    // year is refused.
    if (parts.at(2).size() <= 2)
        year += year < 50 ? 2000 : 1900;
    else if (parts.at(2).size() != 4)
        return false;
    date = QDate(year, numbers[1], numbers[0]);
    // Rejects days the calendar lacks, such as 31.02.2021, which pass the digit checks above.
    return date.isValid();
}

// "dd.MM.yyyy[ hh:mm[:ss]]".
bool ParseShortDateTime(const QString &text, QDateTime &dateTime)
{
    const QString trimmed = text.trimmed();
    const qsizetype space = trimmed.indexOf(u' ');
    QDate date;
    if (!ParseShortDate(space < 0 ? trimmed : trimmed.left(space), date))
        return false;
    // A date alone means midnight. With a time, seconds are tried first and then hours and
    // minutes, so "05.03.2021 7:05" gives 07:05:00.
    QTime time(0, 0);
    if (space >= 0) {
        const QString timeText = trimmed.mid(space + 1).trimmed();
        time = QTime::fromString(timeText, QStringLiteral("h:mm:ss"));
        if (!time.isValid())
            time = QTime::fromString(timeText, QStringLiteral("h:mm"));
        if (!time.isValid())
            return false;
    }
    dateTime = QDateTime(date, time);
    return true;
}

// 234+56 -> 234.056, 12+5 -> 12.005, 7+1234 -> 7.123.
QString RewriteKilometre(const QString &value)
{
    // The caller makes sure there is a plus. The part after it is metres, padded or cut to three
    // digits, so "12+" gives 12.000. Anything after the leading digits stays in the tail, and the
    // number check in CheckValue then refuses it: "12+5a" becomes "12.005a".
    const qsizetype plus = value.indexOf(u'+');
    QString tail = value.mid(plus + 1);
    qsizetype digits = 0;
    while (digits < tail.size() && tail.at(digits).isDigit())
        ++digits;
    if (digits < 3)
        tail.insert(0, QString(3 - digits, u'0'));
    else if (digits > 3)
        tail.remove(3, digits - 3);
    return value.left(plus) + u'.' + tail;
}

} // namespace

// ---------------------------------------------------------------------------

struct TConditionContext
{
    // The text not yet read. NextToken removes what it consumes from the front and UngetToken puts
    // a token back there.
    QString Input;
    TTokenKind TokenKind = TTokenKind::None;
    TTokenKind PrevTokenKind = TTokenKind::None;
    QString TokenText;
    // Tokens read so far, to tell an empty bracket from a later missing value.
    int TokenCount = 0;
    // Once this is not 0, NextToken does nothing, so the first fault survives while the
    // constructors unwind. ParseCondition has to clear it before each new text.
    int ErrorCode = 0;
    QString ErrorDetail;
    // Kind, field text and case setting are not kept in the nodes. IsValid and GetSQL read them
    // from the context at the time of the call.
    quint8 FieldKind = 0;
    QString FieldText;
    bool CaseSensitive = false;

    void SetTokenKind(TTokenKind kind);
    void SetError(int code, const QString &detail = {});
    void NextToken();
    void UngetToken();
};

void TConditionContext::SetTokenKind(TTokenKind kind)
{
    PrevTokenKind = TokenKind;
    TokenKind = kind;
}

void TConditionContext::SetError(int code, const QString &detail)
{
    ErrorCode = code;
    ErrorDetail = detail;
}

void TConditionContext::NextToken()
{
    // After an error the token kind keeps its old value, so callers have to test ErrorCode before
    // trusting TokenKind.
    if (ErrorCode != 0)
        return;
    TokenText.clear();
    SetTokenKind(TTokenKind::None);
    ++TokenCount;
    bool started = false;
    qsizetype pos = 0;
    const qsizetype size = Input.size();
    // Cuts a fixed token out at pos, dropping the blanks skipped before it. The text is copied
    // before Input shrinks, because UngetToken may need it.
    auto finish = [&](TTokenKind kind, qsizetype length) {
        TokenText = Input.mid(pos, length);
        Input.remove(0, pos + length);
        SetTokenKind(kind);
    };
    auto fail = [&](int code, const QString &detail) {
        Input.remove(0, pos);
        SetError(code, detail);
        SetTokenKind(TTokenKind::Error);
    };
    auto matches = [&](const char *keyword) {
        const qsizetype length = qsizetype(qstrlen(keyword));
        return size - pos >= length
               && QStringView(Input).mid(pos, length).compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
    };
    while (pos < size) {
        const QChar c = Input.at(pos);
        if (IsBlankChar(c)) {
            // Blanks inside a value belong to it and are kept as typed. Those at its end are
            // trimmed once the token is complete.
            if (started)
                TokenText += c;
            ++pos;
            continue;
        }
        if (c == u'\r') {
            // CR LF before a token is skipped like a blank. Inside a value it is kept, the CR here
            // and the LF by the general branch below, and TrimRight drops the pair if it ends the
            // value.
            if (!started && StartsWithCrLf(Input, pos)) {
                pos += 2;
                continue;
            }
            TokenText += c;
            ++pos;
            if (!started) {
                // A lone CR before a token is no token at all.
                Input.remove(0, pos);
                return;
            }
            continue;
        }
        if (c == u'"') {
            const qsizetype close = Input.indexOf(u'"', pos + 1);
            if (close < 0) {
                fail(ConditionError::NoCloseQuote, {});
                return;
            }
            // The quote marks stay in the token so that ParseConditionValue can tell quoted text
            // from wildcards. They also shield blanks before the closing quote from TrimRight.
            // Operators and keywords inside quotes are jumped over.
            TokenText += QStringView(Input).mid(pos, close - pos + 1);
            pos = close + 1;
            started = true;
            continue;
        }
        if (c == u'(' || c == u')' || c == u'<' || c == u'=' || c == u'>') {
            if (started) {
                // A closing bracket ends a value and stays in Input for the next call, as in
                // "(5)". Any other of these characters inside a value is an error, so "5<3" gives
                // BadChar with "<" as detail.
                if (c == u')')
                    break;
                fail(ConditionError::BadChar, QString(c));
                return;
            }
            // Only "<=" and ">=" are read as pairs. "<>" comes out as Less followed by Greater,
            // which TCondition answers with BadLogic.
            const bool withEqual = pos + 1 < size && Input.at(pos + 1) == u'=';
            if (c == u'(')
                finish(TTokenKind::OpenBracket, 1);
            else if (c == u')')
                finish(TTokenKind::CloseBracket, 1);
            else if (c == u'=')
                finish(TTokenKind::Equal, 1);
            else if (c == u'<')
                finish(withEqual ? TTokenKind::LessEqual : TTokenKind::Less, withEqual ? 2 : 1);
            else
                finish(withEqual ? TTokenKind::GreaterEqual : TTokenKind::Greater, withEqual ? 2 : 1);
            return;
        }
        // Keywords are recognised wherever they begin; quotes are the way to compare with their letters.
        if (matches("AND") || matches("OR")) {
            // Leaves the keyword unread: "5 or 7" gives the value "5" now, then Or, then "7". NOT
            // and BLANK cannot follow a value directly, so they fail instead of ending it.
            if (started)
                break;
            const bool isAnd = matches("AND");
            finish(isAnd ? TTokenKind::And : TTokenKind::Or, isAnd ? 3 : 2);
            return;
        }
        if (matches("NOT")) {
            if (started) {
                fail(ConditionError::NoLogicBeforeNot, {});
                return;
            }
            finish(TTokenKind::Not, 3);
            return;
        }
        if (matches("BLANK")) {
            if (started) {
                fail(ConditionError::NoLogicBeforeBlank, {});
                return;
            }
            finish(TTokenKind::Blank, 5);
            return;
        }
        TokenText += c;
        ++pos;
        // Takes an escaped quote together with its backslash, so that the quote does not open a
        // quoted part on the next round.
        if (c == u'\\' && pos < size && Input.at(pos) == u'"') {
            TokenText += u'"';
            ++pos;
        }
        started = true;
    }
    Input.remove(0, pos);
    if (started) {
        TrimRight(TokenText);
        SetTokenKind(TTokenKind::Value);
    } else {
        // Input is empty from here on, so every further call gives End again. That is why the
        // constructors need not put End back.
        SetTokenKind(TTokenKind::End);
    }
}

void TConditionContext::UngetToken()
{
    // Gives a parent node the token its child could not use. The length limit cuts nothing here,
    // since the token came out of an Input already within it. TokenCount is not taken back, so a
    // token read again counts again.
    Input = (TokenText + Input).left(TConditionParser::MaxInputLength);
    SetTokenKind(TTokenKind::None);
    TokenText.clear();
}

// ---------------------------------------------------------------------------
// The condition tree. A node is built by its constructor from the context's input; the parent owns its
// children.

class TAnyFind
{
public:
    // Virtual because parents own their children through pointers to this base.
    virtual ~TAnyFind() = default;
    virtual QString GetSQL(const TConditionContext &context) const = 0;
    virtual bool IsValid(TConditionContext &context) = 0;
};

class TComposite : public TAnyFind
{
public:
    bool IsValid(TConditionContext &context) override
    {
        // Stops at the first child that fails, so the error code belongs to the leftmost fault and
        // later values remain unchecked.
        for (const auto &child : m_children)
            if (!child->IsValid(context))
                return false;
        return true;
    }

protected:
    QString JoinSql(const TConditionContext &context, const QString &separator) const
    {
        QStringList parts;
        // There is at least one child, because both derived constructors add one before they look
        // for errors, so the joined text is never empty.
        for (const auto &child : m_children)
            parts << child->GetSQL(context);
        return parts.join(separator);
    }

    std::vector<std::unique_ptr<TAnyFind>> m_children;
};

// Outside the unnamed namespace because the header declares it for TConditionParser's member. It
// is also the node of a bracketed part, which makes the grammar recursive; the input limit bounds
// the depth, as each level uses up a character.
class TExpression : public TComposite
{
public:
    explicit TExpression(TConditionContext &context);
    QString GetSQL(const TConditionContext &context) const override
    {
        // Each level writes its own brackets, so an OR keeps its grouping inside an AND: "(5 OR 7)
        // AND NOT BLANK" on an integer field f gives ((f = 5 OR f = 7) AND NOT f IS NULL).
        return u'(' + JoinSql(context, QStringLiteral(" OR ")) + u')';
    }
};

namespace {

class TTerm : public TComposite
{
public:
    explicit TTerm(TConditionContext &context);
    QString GetSQL(const TConditionContext &context) const override
    {
        return JoinSql(context, QStringLiteral(" AND "));
    }
};

struct TConditionRec
{
    // Applies to this one condition or bracket only, so in "NOT 5 AND 7" the second comparison is
    // not negated.
    bool Negation = false;
    bool Blank = false;
    quint8 Operator = opEqual;
    // The cleaned value; for a pattern the LIKE pattern with its literal parts escaped.
    QString Value;
    // The value as the checks of the field's kind leave it (a canonical number, an ISO date); empty until then.
    QString CheckedValue;
    bool Checked = false;
    bool Pattern = false;
    // Set whenever Operator is opBracket, even after a failed parse, so IsValid and GetSQL use it
    // without a null check.
    std::unique_ptr<TExpression> SubExpression; // with opBracket
};

class TCondition : public TAnyFind
{
public:
    explicit TCondition(TConditionContext &context);
    QString GetSQL(const TConditionContext &context) const override;
    bool IsValid(TConditionContext &context) override;

private:
    void ParseConditionValue(TConditionContext &context, const QString &text);
    // Checks the value of the field's kind and rewrites it into the form the SQL takes.
    static bool CheckValue(TConditionContext &context, QString &value);

    TConditionRec m_rec;
};

} // namespace

TExpression::TExpression(TConditionContext &context)
{
    for (;;) {
        m_children.push_back(std::make_unique<TTerm>(context));
        if (context.ErrorCode != 0)
            return;
        // The term has put back the token that ended it. An OR starts the next term; anything
        // else, such as a closing bracket, goes back once more for whoever opened this expression.
        context.NextToken();
        if (context.TokenKind == TTokenKind::Or)
            continue;
        if (context.ErrorCode == 0 && context.TokenKind != TTokenKind::End)
            context.UngetToken();
        return;
    }
}

TTerm::TTerm(TConditionContext &context)
{
    for (;;) {
        m_children.push_back(std::make_unique<TCondition>(context));
        if (context.ErrorCode != 0)
            return;
        context.NextToken();
        // Only AND continues the term. An OR is put back for TExpression, which makes AND bind
        // tighter than OR.
        if (context.TokenKind == TTokenKind::And)
            continue;
        if (context.ErrorCode == 0 && context.TokenKind != TTokenKind::End)
            context.UngetToken();
        return;
    }
}

TCondition::TCondition(TConditionContext &context)
{
    context.NextToken();
    if (context.TokenKind == TTokenKind::Not) {
        m_rec.Negation = true;
        context.NextToken();
    }
    // Without an operator the record keeps opEqual, so "5" and "= 5" mean the same. One NOT may
    // come before the operator; a second one, or one after it, ends in BadLogic below.
    const bool isOperator = context.TokenKind >= TTokenKind::Equal && context.TokenKind <= TTokenKind::OpenBracket;
    if (isOperator)
        m_rec.Operator = quint8(context.TokenKind);
    if (m_rec.Operator == opBracket) {
        const int bracketToken = context.TokenCount;
        m_rec.SubExpression = std::make_unique<TExpression>(context);
        // Exactly one token after the opening bracket means "()" was typed, which is reported as
        // an empty value. In "(5 AND )" more tokens were read, so NoOpenBracket stays.
        if (context.ErrorCode == ConditionError::NoOpenBracket && context.TokenCount == bracketToken + 1)
            context.SetError(ConditionError::EmptyValue);
        else if (context.ErrorCode == 0) {
            // The inner expression puts back the token it stopped at, so the closing bracket is
            // read here.
            context.NextToken();
            if (context.TokenKind != TTokenKind::CloseBracket)
                context.SetError(ConditionError::NoCloseBracket);
        }
        return;
    }
    if (isOperator)
        context.NextToken();
    switch (context.TokenKind) {
    case TTokenKind::Blank:
        m_rec.Blank = true;
        if (m_rec.Operator != opEqual)
            context.SetError(ConditionError::BlankNotEqual);
        break;
    case TTokenKind::CloseBracket:
        context.SetError(ConditionError::NoOpenBracket);
        break;
    case TTokenKind::Error:
        break;
    case TTokenKind::Value:
        ParseConditionValue(context, context.TokenText);
        break;
    default:
        // Reached when an operator, keyword or the end stands where a value is due: "5 AND", "> >
        // 5" and an empty text all give BadLogic.
        context.SetError(ConditionError::BadLogic);
        break;
    }
}

void TCondition::ParseConditionValue(TConditionContext &context, const QString &text)
{
    struct TPiece
    {
        QString Text; // literal text, or the LIKE wildcards
        bool Literal;
    };
    std::vector<TPiece> pieces;
    QString cleaned;
    const qsizetype size = text.size();
    qsizetype pos = 0;
    auto isWildcardAt = [&](qsizetype i) {
        const QChar c = text.at(i);
        return c == u'@' || c == u'_' || c == u'%' || (c == u'.' && i + 1 < size && text.at(i + 1) == u'.');
    };
    // ScanValuePiece: one piece after the blanks before it.
    for (;;) {
        // Blanks before a piece are dropped, so "a.. b" becomes the pattern a%b. Blanks inside a
        // literal piece stay.
        while (pos < size && (IsBlankChar(text.at(pos)) || StartsWithCrLf(text, pos)))
            pos += text.at(pos) == u'\r' ? 2 : 1;
        if (pos >= size)
            break;
        const QChar c = text.at(pos);
        if (c == u'@' || c == u'_') {
            QString run;
            // Each @ or _ stands for one character, so "@@" becomes two LIKE underscores.
            while (pos < size && (text.at(pos) == u'@' || text.at(pos) == u'_')) {
                run += u'_';
                ++pos;
            }
            pieces.push_back({run, false});
        } else if (c == u'%') {
            pieces.push_back({QStringLiteral("%"), false});
            ++pos;
        } else if (c == u'.' && isWildcardAt(pos)) {
            pieces.push_back({QStringLiteral("%"), false});
            pos += 2;
        } else {
            // A quoted part is literal whatever it holds, wildcards included.
            QString literal;
            // Takes at least one character, because the branches above handled every wildcard, so
            // the outer loop always advances. A single dot is literal, which keeps dates and
            // decimals such as 01.02.2021 in one piece.
            while (pos < size && !isWildcardAt(pos)) {
                const QChar ch = text.at(pos);
                if (ch == u'"') {
                    qsizetype close = text.indexOf(u'"', pos + 1);
                    if (close < 0)
                        close = size;
                    literal += QStringView(text).mid(pos + 1, close - pos - 1);
                    pos = close + 1;
                } else if (ch == u'\\' && pos + 1 < size && text.at(pos + 1) == u'"') {
                    literal += u'"';
                    pos += 2;
                } else {
                    literal += ch;
                    ++pos;
                }
            }
            pieces.push_back({literal, true});
        }
    }
    // The copy without quote marks and escaping backslashes.
    for (qsizetype i = 0; i < size; ++i) {
        const QChar ch = text.at(i);
        if (ch == u'"') {
            qsizetype close = text.indexOf(u'"', i + 1);
            if (close < 0)
                close = size;
            cleaned += QStringView(text).mid(i + 1, close - i - 1);
            i = close;
        } else if (ch == u'\\' && i + 1 < size && text.at(i + 1) == u'"') {
            cleaned += u'"';
            ++i;
        } else {
            cleaned += ch;
        }
    }
    // No wildcard outside quotes means a plain comparison: "50%" in quotes compares with the text
    // 50%, while the same text unquoted becomes a pattern. An empty pair of quotes ends in
    // EmptyValue.
    if (pieces.size() <= 1 && (pieces.empty() || pieces.front().Literal)) {
        if (cleaned.isEmpty()) {
            context.SetError(ConditionError::EmptyValue);
            return;
        }
        m_rec.Value = cleaned;
        return;
    }
    if (m_rec.Operator != opEqual) {
        context.SetError(ConditionError::PatternNotEqual);
        return;
    }
    m_rec.Pattern = true;
    for (size_t i = 0; i < pieces.size(); ++i) {
        QString piece = pieces[i].Text;
        // The first piece keeps its trailing blanks and later ones lose theirs: "ab .." gives "ab
        // %", "..ab .." gives "%ab%".
        if (i > 0)
            TrimRight(piece);
        // Only literal pieces are escaped; escaping the wildcards too would turn them into
        // ordinary characters. A quoted 50% followed by .. becomes 50\%%.
        m_rec.Value += pieces[i].Literal ? EscapeLike(piece) : piece;
    }
}

bool TCondition::IsValid(TConditionContext &context)
{
    if (m_rec.Operator == opBracket)
        return m_rec.SubExpression->IsValid(context);
    const quint8 kind = context.FieldKind;
    if (m_rec.Pattern && !IsTextKind(kind)) {
        context.SetError(ConditionError::PatternKind);
        return false;
    }
    // A memo field takes only equality, a pattern or BLANK. No code is set here, so the user sees
    // the general message.
    if (kind == ConditionKind::Memo && !m_rec.Pattern && m_rec.Operator != opEqual)
        return false;
    if (m_rec.Blank)
        return true;
    // The typed value stays, so a second check gives the same answer.
    QString value = m_rec.Value;
    m_rec.Checked = CheckValue(context, value);
    m_rec.CheckedValue = m_rec.Checked ? value : QString();
    return m_rec.Checked;
}

bool TCondition::CheckValue(TConditionContext &context, QString &value)
{
    qint64 number = 0;
    switch (context.FieldKind) {
    case ConditionKind::Text:
    case ConditionKind::Memo:
        return true;
    case ConditionKind::SmallInt:
        // The wider 32-bit bounds separate two messages: 40000 is a number out of range and gives
        // SmallIntRange, while 3000000000 or "abc" gives BadSmallInt with the text as detail. Word
        // works the same way.
        if (!ToInt(value, number, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max())) {
            context.SetError(ConditionError::BadSmallInt, value);
            return false;
        }
        if (number < -32768 || number > 32767) {
            context.SetError(ConditionError::SmallIntRange);
            return false;
        }
        // Writing the number back removes blanks and leading zeros, so "007" reaches the SQL as 7.
        // This rewritten form is what GetSQL may leave unquoted.
        value = QString::number(number);
        return true;
    case ConditionKind::Integer:
        if (!ToInt(value, number, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max())) {
            context.SetError(ConditionError::BadInteger, value);
            return false;
        }
        value = QString::number(number);
        return true;
    case ConditionKind::Word:
        if (!ToInt(value, number, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max())) {
            context.SetError(ConditionError::BadWord, value);
            return false;
        }
        if (number < 0 || number > 65535) {
            context.SetError(ConditionError::WordRange);
            return false;
        }
        value = QString::number(number);
        return true;
    case ConditionKind::Float: {
        // Depends on the field text set before validation; the one passed to GetConditionSql comes
        // too late for this rewrite.
        if (context.FieldText.contains(QLatin1String("Kilometer")) && value.contains(u'+'))
            value = RewriteKilometre(value);
        int separators = 0;
        bool digitsOnly = !value.isEmpty();
        for (QChar c : value) {
            if (c == u',' || c == u'.')
                ++separators;
            else if (!c.isDigit() || c.unicode() >= 128)
                digitsOnly = false;
        }
        // Signs, exponents and inner blanks are refused along with a second separator, so "-5" and
        // "1.234,5" both give BadFloat.
        if (!digitsOnly || separators > 1) {
            context.SetError(ConditionError::BadFloat, value);
            return false;
        }
        QString dotted = value;
        dotted.replace(u',', u'.');
        bool ok = false;
        const double x = QLocale::c().toDouble(dotted, &ok);
        // A lone separator passes the character check but is no number, and fails without a code
        // of its own.
        if (!ok)
            return false;
        // The shortest digits that read back as the same double, without an exponent: "1,50"
        // becomes 1.5.
        value = QString::number(x, 'f', QLocale::FloatingPointShortest);
        return true;
    }
    case ConditionKind::Date: {
        QDate date;
        if (!ParseShortDate(value.trimmed(), date)) {
            context.SetError(ConditionError::BadDate, value);
            return false;
        }
        // ISO order puts year, month and day in turn, so comparing such texts also compares the
        // dates.
        value = date.toString(Qt::ISODate);
        return true;
    }
    case ConditionKind::DateTime: {
        QDateTime dateTime;
        if (!ParseShortDateTime(value, dateTime))
            return false;
        value = dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        return true;
    }
    default:
        // A kind without a check of its own has no safe form for its value.
        return false;
    }
}

QString TCondition::GetSQL(const TConditionContext &context) const
{
    QString sql = m_rec.Negation ? QStringLiteral("NOT ") : QString();
    // NOT goes in front of the whole bracket. Before a single comparison it needs no brackets,
    // because SQL binds NOT looser than = or LIKE and tighter than AND.
    if (m_rec.Operator == opBracket)
        return sql + m_rec.SubExpression->GetSQL(context);
    const QString &field = context.FieldText;
    if (m_rec.Blank)
        return sql + field + QLatin1String(" IS NULL");
    const quint8 kind = context.FieldKind;
    // Equality on a memo field is written as LIKE too. Its value is escaped further down, so it
    // matches literally.
    const bool like = m_rec.Pattern || (kind == ConditionKind::Memo && m_rec.Operator == opEqual);
    // Indexed by the operator byte, so the order has to follow TConditionOperator. LIKE stands in
    // for " = " only, since patterns with another operator were refused while parsing.
    static const char *const operators[] = {" = ", " <= ", " < ", " > ", " >= "};
    const QString op = like ? QStringLiteral(" LIKE ") : QLatin1String(operators[m_rec.Operator]);
    const bool numeric = kind == ConditionKind::SmallInt || kind == ConditionKind::Integer
                         || kind == ConditionKind::Word || kind == ConditionKind::Float;
    // Only a checked number goes in unquoted; anything else, checked or not, only as a quoted literal.
    const QString &text = m_rec.Checked ? m_rec.CheckedValue : m_rec.Value;
    QString value;
    if (numeric && m_rec.Checked)
        value = text;
    else
        value = QuoteSqlText(like && !m_rec.Pattern ? EscapeLike(text) : text);
    // Both sides are lowered, or a capital in the typed value could never match. For a text field
    // T.Name, "Ab.." gives lower(T.Name) LIKE lower('Ab%') ESCAPE '\'.
    if (kind == ConditionKind::Text && !context.CaseSensitive)
        sql += QLatin1String("lower(") + field + QLatin1String(")") + op + QLatin1String("lower(") + value
               + QLatin1String(")");
    else
        sql += field + op + value;
    // SQLite's LIKE has no escape character by default, so without this clause the backslashes
    // from EscapeLike would be matched as text.
    if (like)
        sql += QLatin1String(" ESCAPE '\\'");
    return sql;
}

// ---------------------------------------------------------------------------

QString ConditionErrorText(int code, const QString &detail)
{
    const char *text = nullptr;
    switch (code) {
    case ConditionError::NoCloseBracket:
        text = "Отсутствует закрывающая скобка";
        break;
    case ConditionError::BadChar:
        text = "%s - недопустимый символ";
        break;
    case ConditionError::NoCloseQuote:
        text = "Отсутствует закрывающая кавычка";
        break;
    case ConditionError::BlankNotEqual:
        text = "Оператор \"BLANK\" может использоваться только с оператором \"равно\"";
        break;
    case ConditionError::PatternNotEqual:
        text = "Шаблоны могут использоваться только с оператором \"равно\"";
        break;
    case ConditionError::NoLogicBeforeNot:
        text = "Отсутствует логичекий оператор перед оператором \"NOT\"";
        break;
    case ConditionError::NoOpenBracket:
        text = "Отсутствует открывающая скобка";
        break;
    case ConditionError::NoLogicBeforeBlank:
        text = "Перед оператором BLANK необходим логический оператор";
        break;
    case ConditionError::BadDate:
        text = "%s - неверная дата";
        break;
    case ConditionError::EmptyValue:
        text = "Пустая строка для сравнения";
        break;
    case ConditionError::BadLogic:
        text = "Неправильное использование логического оператора";
        break;
    case ConditionError::BadFloat:
        text = "%s - неверное вещественное число";
        break;
    case ConditionError::WordRange:
        text = "Допустимые значения этого поля от 0 до 65535";
        break;
    case ConditionError::SmallIntRange:
        text = "Допустимые значения этого поля от -32768 до 32767";
        break;
    case ConditionError::BadSmallInt:
    case ConditionError::BadWord:
    case ConditionError::BadInteger:
        text = "%s - неверное целое число";
        break;
    case ConditionError::PatternKind:
        text = "Шаблоны допустимы только в алфавитно-цифровых (ALPHA) и текстовых (MEMO) полях";
        break;
    default:
        text = "Ошибка при составлении условия";
        break;
    }
    // The literals hold UTF-8 Cyrillic. A message without "%s" simply ignores the detail.
    QString message = QString::fromUtf8(text);
    message.replace(QLatin1String("%s"), detail);
    return message;
}

TConditionParser::TConditionParser()
    : m_context(std::make_unique<TConditionContext>())
{}

// Defined here, where both types held by unique_ptr are complete; the header only declares them.
TConditionParser::~TConditionParser() = default;

void TConditionParser::SetCaseSensitive(bool on)
{
    // Read only while the SQL is written, so it can change after parsing without a new parse.
    m_context->CaseSensitive = on;
}

bool TConditionParser::CaseSensitive() const
{
    return m_context->CaseSensitive;
}

void TConditionParser::SetConditionField(const QString &fieldText)
{
    m_context->FieldText = fieldText;
}

QString TConditionParser::ConditionField() const
{
    return m_context->FieldText;
}

bool TConditionParser::ParseCondition(quint8 kind, const QString &text)
{
    TConditionContext &context = *m_context;
    m_expression.reset();
    // Comes before any token is read, because NextToken returns at once while an old error stands.
    // The field text and the case setting carry over from earlier calls.
    context.SetError(ConditionError::None);
    context.Input = text.left(MaxInputLength);
    context.FieldKind = kind;
    context.TokenText.clear();
    context.TokenKind = context.PrevTokenKind = TTokenKind::None;
    context.TokenCount = 0;
    m_expression = std::make_unique<TExpression>(context);
    // Whatever the expression could not use is still in Input. "5)" leaves a closing bracket,
    // reported as NoOpenBracket; "(5) 6" leaves a value and fails with code 0. A failed parse
    // keeps its partial tree, so the caller has to check this answer before going on.
    context.NextToken();
    const bool ok = context.ErrorCode == 0 && context.TokenKind == TTokenKind::End;
    if (!ok && context.ErrorCode == 0 && context.TokenKind == TTokenKind::CloseBracket)
        context.SetError(ConditionError::NoOpenBracket);
    return ok;
}

bool TConditionParser::ValidateCondition()
{
    if (!m_expression)
        return false;
    return m_expression->IsValid(*m_context);
}

QString TConditionParser::GetConditionSql(const QString &fieldText)
{
    // The field text goes into the SQL as it stands, so it has to be a column name and not typed
    // text. The tree does not store it, so one tree can be written for several fields.
    SetConditionField(fieldText);
    if (!m_expression)
        return {};
    return m_expression->GetSQL(*m_context);
}

int TConditionParser::ErrorCode() const
{
    return m_context->ErrorCode;
}

QString TConditionParser::ErrorDetail() const
{
    return m_context->ErrorDetail;
}

QString TConditionParser::ErrorText() const
{
    return ConditionErrorText(ErrorCode(), ErrorDetail());
}
