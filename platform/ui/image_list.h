#pragma once

// A numbered list of pictures of one size, shared by grids, menus, tool bars
// and trees that refer to pictures by index.

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>

#include <functional>

class QPainter;

class TImageList : public QObject
{
    Q_OBJECT
public:
    TImageList(int width, int height, QObject *parent = nullptr);

    int Width() const noexcept { return m_width; }
    int Height() const noexcept { return m_height; }
    int Count() const { return int(m_images.size()); }
    // Scaled to the list's size; returns the new index.
    int Add(const QPixmap &image);
    // An image drawn the first time it is asked for (most pictures of a run are never shown).
    int AddLazy(std::function<QPixmap()> draw);
    void Clear()
    {
        m_images.clear();
        m_draw.clear();
    }
    // A null pixmap for an index outside the list.
    QPixmap Image(int index) const;
    QIcon Icon(int index) const;
    // Draws image `index` with its top left at (x, y); nothing for a bad index.
    void Draw(QPainter *painter, int x, int y, int index, bool enabled = true) const;

private:
    int m_width;
    int m_height;
    QPixmap Fit(const QPixmap &image) const;

    mutable QList<QPixmap> m_images;
    mutable QList<std::function<QPixmap()>> m_draw;
};
