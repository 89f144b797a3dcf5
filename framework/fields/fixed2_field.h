#pragma once

#include "platform/db/dataset.h"
#include "platform/text/format.h"

// A number shown with two decimals (lengths in metres, wear in per cent); editing keeps the plain text.
class TFixed2Field : public TFloatField
{
public:
    using TFloatField::TFloatField;
    QString GetText(bool displayText) const override
    {
        if (!displayText || IsNull())
            return TFloatField::GetText(displayText);
        return FloatToStrFixed(AsFloat(), 2);
    }
    QString DisplayFormat() const override { return QStringLiteral("0.00"); }
};
