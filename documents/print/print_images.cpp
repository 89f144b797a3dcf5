/*
 * Paints the dialogs' pictures with QPainter onto transparent pixmaps, so no image files are
 * needed. PrintResourcePicture maps a name to a number and hands it to one of two painters,
 * KindPicture or Glyph, which use separate numberings. Both draw their last motif under default,
 * so an unknown name has to be turned away before it reaches them. Nothing is cached: each call
 * paints afresh.
 */
#include "documents/print/print_images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

// A sheet with a folded corner; the kind's motif is drawn on it.
void DrawSheet(QPainter &p, const QColor &accent)
{
    const QPolygonF sheet{{8, 2}, {32, 2}, {42, 12}, {42, 46}, {8, 46}};
    p.setPen(QPen(QColor(70, 70, 70), 1.5));
    p.setBrush(Qt::white);
    p.drawPolygon(sheet);
    // The fold fills the 10 x 10 corner cut from the outline, so it must be painted after the
    // white sheet.
    p.setBrush(QColor(220, 220, 220));
    p.drawPolygon(QPolygonF{{32, 2}, {32, 12}, {42, 12}});
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRect(QRectF(12, 38, 26, 4));
}

QPixmap KindPicture(int kind)
{
    QPixmap pixmap(48, 48);
    // A new QPixmap has undefined contents; without the fill, stray pixels would show around the
    // motif.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case 0: { // a page of the web: a globe
        DrawSheet(p, QColor(49, 156, 206));
        // DrawSheet leaves no pen and an accent brush, so each motif sets its own pen, and the
        // globe clears the brush to stay hollow.
        p.setPen(QPen(QColor(49, 156, 206), 1.6));
        p.setBrush(Qt::NoBrush);
        const QRectF globe(14, 12, 20, 20);
        p.drawEllipse(globe);
        p.drawEllipse(QRectF(20, 12, 8, 20));
        p.drawLine(QPointF(14, 22), QPointF(34, 22));
        break;
    }
    case 1: // a text document: lines of text
        DrawSheet(p, QColor(0, 0, 202));
        p.setPen(QPen(QColor(0, 0, 202), 2));
        // Lines at y = 14, 20, 26 and 32; the last stops at x = 28 like the end of a paragraph.
        for (int y = 14; y <= 32; y += 6)
            p.drawLine(QPointF(13, y), QPointF(y == 32 ? 28 : 37, y));
        break;
    default: // a spreadsheet: a grid of cells
        DrawSheet(p, QColor(0, 128, 0));
        p.setPen(QPen(QColor(0, 128, 0), 1.4));
        // Verticals at 13, 21, 29, 37 and horizontals at 13, 18, 23, 28, 33 make 3 columns by 4
        // rows.
        for (int x = 13; x <= 37; x += 8)
            p.drawLine(QPointF(x, 13), QPointF(x, 33));
        for (int y = 13; y <= 33; y += 5)
            p.drawLine(QPointF(13, y), QPointF(37, y));
        break;
    }
    return pixmap;
}

QPixmap Glyph(int kind)
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case 0: // start: a green arrow head
        p.setPen(QPen(QColor(0, 100, 0), 1));
        p.setBrush(QColor(40, 170, 40));
        p.drawPolygon(QPolygonF{{5, 3}, {16, 10}, {5, 17}});
        break;
    case 1: // print: a printer with a sheet
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6, 2, 8, 6));
        p.setBrush(QColor(150, 150, 150));
        p.drawRoundedRect(QRectF(2, 8, 16, 7), 1.5, 1.5);
        // Drawn after the grey body, so the printed sheet overlaps its lower edge.
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6, 12, 8, 6));
        break;
    default: { // view: a magnifying glass
        p.setPen(QPen(QColor(60, 60, 60), 2));
        p.setBrush(QColor(200, 225, 255));
        p.drawEllipse(QRectF(3, 3, 10, 10));
        p.setPen(QPen(QColor(120, 70, 20), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 12), QPointF(17, 17));
        break;
    }
    }
    return pixmap;
}

} // namespace

QPixmap PrintResourcePicture(const QString &name)
{
    if (name == u"PRNHTML")
        return KindPicture(0);
    if (name == u"PRNWORD")
        return KindPicture(1);
    if (name == u"PRNEXCEL")
        return KindPicture(2);
    if (name == u"RUN")
        return Glyph(0);
    if (name == u"PRINT")
        return Glyph(1);
    if (name == u"VIEW")
        return Glyph(2);
    return {};
}
