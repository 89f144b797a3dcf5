#pragma once

// The program's style: the platform's own, except that the extension buttons of
// menu bars and tool bars get an arrow drawn here. The stock arrow is an image
// file, and reading the first image file makes Qt load every image format plugin,
// which the start of the program would otherwise wait for.

#include <QProxyStyle>

class TAppStyle : public QProxyStyle
{
    Q_OBJECT
public:
    TAppStyle();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};

// The arrow of an extension button: right (or left) for a horizontal bar, down for a vertical one.
QIcon ExtensionArrowIcon(bool vertical, Qt::LayoutDirection direction, const QColor &color);
