#pragma once

// The traffic of a bridge in a year: the input traffic counted in its input year, grown by a yearly percentage.

#include <QtGlobal>

#include <optional>

// The current traffic of an input traffic counted in inputYear, grown by growth percent a year; none without an
// input, without an input year or for a year before it.
std::optional<qint32> CurrentTraffic(int currentYear, std::optional<qint32> inputTraffic, std::optional<double> growth,
                                     std::optional<qint32> inputYear);
