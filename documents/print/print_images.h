#pragma once

// The pictures of the document dialogs, drawn in code and asked for by their resource names: the kind
// pictures "PRNHTML", "PRNWORD", "PRNEXCEL" (48 x 48) and the button glyphs "RUN", "PRINT", "VIEW" (20 x 20).
// An unknown name gives a null pixmap.

#include <QPixmap>
#include <QString>

QPixmap PrintResourcePicture(const QString &name);
