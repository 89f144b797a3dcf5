#pragma once

// The about box, also shown as the start-up splash: a borderless window that
// stays on top, sized to its picture, dragged by the mouse anywhere on it.
// As the splash it has no OK button.

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QString>

class QPushButton;

// The contact label: underlined and red under the mouse; a click writes a
// message to the support address.
class TAboutContactLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TAboutContactLabel(QWidget *parent = nullptr);

Q_SIGNALS:
    void Clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void SetHover(bool hover);
};

class TFormAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TFormAbout(QWidget *parent = nullptr, bool asSplash = false);

    static QString SupportAddress();
    // The picture of the box, drawn by the program.
    static QImage AboutPicture();

    QLabel *ImageAbout = nullptr;
    QLabel *LabelCaption = nullptr;
    QLabel *LabelTitle = nullptr;
    TAboutContactLabel *LabelAbout = nullptr;
    QPushButton *BtnOK = nullptr;

    void FormShow();
    void LabelAboutClick();

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
