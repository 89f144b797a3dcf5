#include "passport/query/compares.h"

class TExpression
{
};

struct TConditionParser::TContext
{
    QString FieldText;
    bool CaseSensitive = false;
    int ErrorCode = 0;
    QString ErrorDetail;
};

QString ConditionErrorText(int code, const QString &detail)
{
    Q_UNUSED(code);
    Q_UNUSED(detail);
    return QStringLiteral("Ошибка при составлении условия");
}

TConditionParser::TConditionParser()
    : m_context(std::make_unique<TContext>())
{}

TConditionParser::~TConditionParser() = default;

void TConditionParser::SetCaseSensitive(bool on)
{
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
    Q_UNUSED(kind);
    Q_UNUSED(text);
    return false;
}

bool TConditionParser::ValidateCondition()
{
    return false;
}

QString TConditionParser::GetConditionSql(const QString &fieldText)
{
    SetConditionField(fieldText);
    return {};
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
