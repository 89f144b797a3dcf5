#include "platform/ui/image_list.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

TImageList::TImageList(int width, int height, QObject *parent)
    : QObject(parent)
    , m_width(width)
    , m_height(height)
{}

int TImageList::Add(const QPixmap &image)
{
    if (image.width() == m_width && image.height() == m_height)
        m_images.append(image);
    else
        m_images.append(image.scaled(m_width, m_height, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return int(m_images.size()) - 1;
}

QPixmap TImageList::Image(int index) const
{
    if (index < 0 || index >= m_images.size())
        return {};
    return m_images.at(index);
}

QIcon TImageList::Icon(int index) const
{
    const QPixmap image = Image(index);
    return image.isNull() ? QIcon() : QIcon(image);
}

void TImageList::Draw(QPainter *painter, int x, int y, int index, bool enabled) const
{
    const QPixmap image = Image(index);
    if (image.isNull())
        return;
    if (enabled) {
        painter->drawPixmap(x, y, image);
        return;
    }
    QStyleOption option;
    option.palette = QApplication::palette();
    painter->drawPixmap(x, y, QApplication::style()->generatedIconPixmap(QIcon::Disabled, image, &option));
}
