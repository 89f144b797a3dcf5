/*
 * Converts variants and fields to optionals and back; null, invalid and unconvertible variants
 * become nullopt, and nullopt becomes an invalid QVariant.
 */
#include "platform/db/optional_value.h"

#include "platform/db/dataset.h"

TOptInt OptInt(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    bool ok = false;
    // Text such as "abc" clears ok, so it gives none and not the 0 that toInt returns for it.
    const qint32 i = value.toInt(&ok);
    return ok ? TOptInt(i) : std::nullopt;
}

TOptDouble OptDouble(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    bool ok = false;
    const double d = value.toDouble(&ok);
    return ok ? TOptDouble(d) : std::nullopt;
}

TOptInt OptInt(const TField *field)
{
    return field->IsNull() ? std::nullopt : TOptInt(field->AsInteger());
}

TOptDouble OptDouble(const TField *field)
{
    return field->IsNull() ? std::nullopt : TOptDouble(field->AsFloat());
}

QVariant VariantOf(const TOptInt &value)
{
    return value ? QVariant(*value) : QVariant();
}

QVariant VariantOf(const TOptDouble &value)
{
    return value ? QVariant(*value) : QVariant();
}
