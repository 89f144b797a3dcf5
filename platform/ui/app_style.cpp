/*
 * Draws the toolbar extension arrows in code and leaves other standard icons to the proxied style.
 * standardIcon gathers colour and layout direction, and ExtensionArrowIcon paints them into a
 * fresh icon on each call, so a palette change shows only once the icon is requested again.
 */
#include "platform/ui/app_style.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyleOption>
#include <QWidget>

TAppStyle::TAppStyle() = default;

QIcon TAppStyle::standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const
{
    if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton) {
        const QPalette palette = widget ? widget->palette() : QApplication::palette();
        // The option's direction wins over the widget's; the application's serves when both are
        // null.
        const Qt::LayoutDirection direction =
            option ? option->direction : (widget ? widget->layoutDirection() : QApplication::layoutDirection());
        return ExtensionArrowIcon(icon == SP_ToolBarVerticalExtensionButton, direction,
                                  palette.color(QPalette::ButtonText));
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

QIcon ExtensionArrowIcon(bool vertical, Qt::LayoutDirection direction, const QColor &color)
{
    QIcon icon;
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color, size / 8.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        // Two chevrons pointing along the bar, as ">>" for a left-to-right horizontal bar.
        const double unit = size / 16.0;
        QPainterPath path;
        // Tips lie 3.5 units right of the start: at size 32 the second chevron runs from x 16 to
        // 23.
        for (const double start : {4.0, 8.0}) {
            path.moveTo(start * unit, 4 * unit);
            path.lineTo((start + 3.5) * unit, 8 * unit);
            path.lineTo(start * unit, 12 * unit);
        }
        // Vertical is tested first, so direction has no effect there. Right-to-left maps x to size
        // - x: at 16, a tip at 11.5 lands on 4.5.
        QTransform turn;
        if (vertical)
            turn = QTransform(0, 1, 1, 0, 0, 0); // mirrored across the diagonal: the chevrons point down
        else if (direction == Qt::RightToLeft)
            turn = QTransform(-1, 0, 0, 1, size, 0);
        painter.drawPath(turn.map(path));
        // Painting must finish before the pixmap is copied into the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
