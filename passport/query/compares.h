#pragma once

// The conditions of a query by form: one condition text typed on a line of a passport page ("> 100",
// "BLANK", "Моск..", "NOT (< 5 OR > 10)"), for one field of a known kind, becomes a tree of comparisons that
// is checked against the field's kind and written as an SQLite condition on that field.
//
// A TConditionParser is one parser context; it holds no global state, so any number may live side by side,
// each used by one thread at a time. The caller's order for one line: SetConditionField, ParseCondition,
// ValidateCondition, then GetConditionSql. On a false answer ErrorCode() and ErrorDetail() name the fault and
// ConditionErrorText turns them into the message the user sees.
//
// Every typed value reaches the SQL only as a checked number or a single-quoted literal, so no condition text
// can change the structure of the statement around it.

#include <QString>

#include <memory>

// The field kinds the parser checks, the codes of the field descriptions (FieldTypeCode).
namespace ConditionKind {
constexpr quint8 Text = 1;
constexpr quint8 SmallInt = 2;
constexpr quint8 Integer = 3;
constexpr quint8 Word = 4;
constexpr quint8 Float = 6;
constexpr quint8 Date = 9;
constexpr quint8 DateTime = 11;
constexpr quint8 Memo = 16;
} // namespace ConditionKind

// The error codes; 0 with a failed parse or check is the general error.
namespace ConditionError {
constexpr int None = 0;
constexpr int NoCloseBracket = -1;
constexpr int BadChar = -3;
constexpr int NoCloseQuote = -4;
constexpr int BlankNotEqual = -7;
constexpr int PatternNotEqual = -8;
constexpr int NoLogicBeforeNot = -33;
constexpr int NoOpenBracket = -44;
constexpr int NoLogicBeforeBlank = -45;
constexpr int BadDate = -46;
constexpr int EmptyValue = -47;
constexpr int BadLogic = -48;
constexpr int BadFloat = -49;
constexpr int WordRange = -50;
constexpr int SmallIntRange = -51;
constexpr int BadSmallInt = -52;
constexpr int BadWord = -53;
constexpr int BadInteger = -54;
constexpr int PatternKind = -55;
} // namespace ConditionError

// The message of an error code; "%s" in it is replaced by detail. Unknown codes and 0 give the general one.
QString ConditionErrorText(int code, const QString &detail);

class TExpression;
struct TConditionContext;

class TConditionParser
{
public:
    // Longer condition texts are parsed from their first this many characters.
    static constexpr int MaxInputLength = 255;

    TConditionParser();
    ~TConditionParser();
    TConditionParser(const TConditionParser &) = delete;
    TConditionParser &operator=(const TConditionParser &) = delete;

    // A copy of the setting CaseSensitive: when off (the default), text fields compare through lower().
    void SetCaseSensitive(bool on);
    bool CaseSensitive() const;

    // The SQL name of the compared column: "Common.Cm_Kilometer" or a lookup alias and field.
    void SetConditionField(const QString &fieldText);
    QString ConditionField() const;

    // Parses text (cut to MaxInputLength) for a field of the given kind; the previous tree is dropped.
    // True when the whole text is one well-formed condition.
    bool ParseCondition(quint8 kind, const QString &text);
    // Checks the values of the tree parsed last against the field's kind and keeps them in the form the SQL
    // takes (kilometres, decimal point, ISO dates); the typed values stay, so a second check answers the same.
    // False with ErrorCode() 0 for a fault that has no message of its own.
    bool ValidateCondition();
    // Sets the field text and returns the condition of the tree parsed last, in brackets; empty when nothing
    // was parsed. Call after a successful ValidateCondition: an unchecked value is written as a quoted text.
    QString GetConditionSql(const QString &fieldText);

    int ErrorCode() const;
    QString ErrorDetail() const;
    // ConditionErrorText(ErrorCode(), ErrorDetail()).
    QString ErrorText() const;

private:
    std::unique_ptr<TConditionContext> m_context;
    std::unique_ptr<TExpression> m_expression;
};
