#pragma once

// What the plans' grids show beyond the plain values: the number masks of their columns and the pictures of the
// protocol states.

#include "platform/db/dataset.h"

#include <QPixmap>
#include <QString>

// A value by a grid's number mask ("0.#0", "#,##0.#0", "#,#"): '0' a digit always shown, '#' a digit shown only when
// it counts, ',' before the point groups the thousands with the settings' separator, '.' stands for the settings'
// decimal separator. The value is rounded to the mask's decimals; decimals past the last '0' are dropped while
// they are zero, and a mask without a '0' shows nothing for zero.
QString FormatFloatMask(double value, const QString &mask);
// The spreadsheet's number format that shows a value as the mask does ("#,##0.#0" -> "#,##0.00").
QString SheetNumberFormat(const QString &mask);

// A number column shown by its mask; editing keeps the plain text.
class TMaskFloatField : public TFloatField
{
public:
    TMaskFloatField(const QString &fieldName, QString mask)
        : TFloatField(fieldName)
        , m_mask(std::move(mask))
    {}
    QString GetText(bool displayText) const override;
    QString DisplayFormat() const override { return SheetNumberFormat(m_mask); }

private:
    QString m_mask;
};

// The pictures of the protocol states 1 to 5 (index state - 1), 18 pixels square.
inline constexpr int PlanStateImageSize = 18;
QPixmap PlanStatePicture(int index);
