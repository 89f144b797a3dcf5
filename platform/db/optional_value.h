#pragma once

// A value that may be empty, as a field or a query column holds it and as the computations take it: Null, and a
// value that is no number, read as none.

#include <QVariant>

#include <optional>

class TField;

using TOptDouble = std::optional<double>;
using TOptInt = std::optional<qint32>;

TOptInt OptInt(const QVariant &value);
TOptDouble OptDouble(const QVariant &value);
// A field as AsInteger and AsFloat read it; none when it is Null.
TOptInt OptInt(const TField *field);
TOptDouble OptDouble(const TField *field);

// Null for none.
QVariant VariantOf(const TOptInt &value);
QVariant VariantOf(const TOptDouble &value);
