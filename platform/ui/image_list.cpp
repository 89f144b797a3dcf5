/*
 * Keeps pictures and their pending draw functions in two lists that grow together, so one index
 * serves both. Image() runs a draw function on first request, and Icon() and Draw() get their
 * pictures through it.
 */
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

QPixmap TImageList::Fit(const QPixmap &image) const
{
    if (image.isNull() || (image.width() == m_width && image.height() == m_height))
        return image;
    // The aspect ratio is kept, so a picture may fill only part of the cell: 32x16 in a 16x16 list
    // becomes 16x8.
    return image.scaled(m_width, m_height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

int TImageList::Add(const QPixmap &image)
{
    m_images.append(Fit(image));
    m_draw.append(std::function<QPixmap()>());
    return int(m_images.size()) - 1;
}

int TImageList::AddLazy(std::function<QPixmap()> draw)
{
    m_images.append(QPixmap());
    m_draw.append(std::move(draw));
    return int(m_images.size()) - 1;
}

QPixmap TImageList::Image(int index) const
{
    if (index < 0 || index >= m_images.size())
        return {};
    if (m_images.at(index).isNull() && m_draw.at(index)) {
        m_images[index] = Fit(m_draw.at(index)());
        // The function is dropped after one call, which frees what it captured; if it returned a
        // null pixmap, the index stays empty.
        m_draw[index] = {};
    }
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
