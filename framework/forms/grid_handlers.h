#pragma once

// The rules behind the shared grid handlers of TFormAny (declared there,
// defined in grid_handlers.cpp): the bridge-state colours of grid cells.

#include <QString>
#include <QVariant>

#include <optional>

class TField;

// The bridge-state colour of a grid cell ($00BBGGRR): by the first character
// of an "Estimation" column's value, by the thresholds of a "Damage" column's
// number (never a "DamageScore" column); none otherwise.
std::optional<quint32> BridgeStateCellColor(const QString &fieldName, const TField *field);
// The same for a value read from a row.
std::optional<quint32> BridgeStateCellColor(const QString &fieldName, const QVariant &value);
