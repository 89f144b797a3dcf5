#pragma once

// Stored colours ($00BBGGRR, or $80000000 + a system colour index) as Qt colours.

#include "framework/settings/font_props.h"

#include <QColor>

// System colours take the application palette's matching role; an unknown
// system index gives black.
QColor TColorToQColor(TColor color);
