#pragma once

// The picture of the beam's section on the sizes page, drawn from the resource "SIZESWMF" and fitted to the
// widget with its proportions kept.

#include <QWidget>

class QSvgRenderer;

class TBeamPicture : public QWidget
{
    Q_OBJECT
public:
    explicit TBeamPicture(QWidget *parent = nullptr);

    // False when the resource could not be read; the form hides the picture then.
    bool Loaded() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSvgRenderer *m_renderer;
};
