/*
 * Draws the SVG beam section scaled to the widget, and falls back to a fixed size hint and no
 * drawing when the resource cannot be read.
 */
#include "loadcalc/adddata_dialog/beam_picture.h"

#include <QPainter>
#include <QSvgRenderer>

TBeamPicture::TBeamPicture(QWidget *parent)
    : QWidget(parent)
    , m_renderer(new QSvgRenderer(QStringLiteral(":/loadcalc/SIZESWMF"), this))
{
    setMinimumSize(160, 145);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

bool TBeamPicture::Loaded() const
{
    return m_renderer->isValid();
}

QSize TBeamPicture::sizeHint() const
{
    return m_renderer->isValid() ? m_renderer->defaultSize() : QSize(160, 145);
}

void TBeamPicture::paintEvent(QPaintEvent *)
{
    if (!m_renderer->isValid())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF picture = m_renderer->defaultSize();
    const QSizeF fitted = picture.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    // Half of the space left over centres the picture: fitted to 160 in a widget 200 wide, it
    // starts at x = 20.
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    m_renderer->render(&painter, target);
}
