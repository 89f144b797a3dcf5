#pragma once

// The checks a span structure passes before its additional calculation data
// open: the general data of the bridge, then the span data. Each looks at a
// row through a getter, so it needs no dataset; a null or invalid value (and
// an empty text) counts as not given.

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// The value of a field of the row by its name.
using TRowValue = std::function<QVariant(const QString &fieldName)>;

// The first check that fails: the field whose editor line is to be focused and the message to show.
struct TSpanCheckFailure
{
    QString Field;
    QString Message;
};
using TSpanCheckResult = std::optional<TSpanCheckFailure>;

// The road category and the number of lanes of the general data.
TSpanCheckResult CheckCommonForCalc(const TRowValue &common);
// The span data of a Building row, in order: beams, carriageway, longitudinal scheme, beam height and
// web, cross scheme, slab, pavement, union method, diaphragms (required when the union method's name
// speaks of them; all three given or none).
TSpanCheckResult CheckSpanData(const TRowValue &building);
