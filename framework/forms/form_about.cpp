/*
 * Paints and assembles the borderless about window: a drawn bridge picture as background, two
 * white captions, a contact label and, outside splash mode, an OK button. The constructor creates
 * the children and fixes the window to the picture's size; places that depend on the final size of
 * the label and the button are worked out at every show. With no title bar to drag, a left press
 * on the window, the picture or a caption starts a move by the window system. The contact label
 * reports a left release inside it as a click, which opens a mail to the support address.
 */
#include "framework/forms/form_about.h"

#include "platform/shell/shell_open.h"
#include "platform/ui/slot_guard.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QWindow>

namespace {

const QColor ContactColor(0xFF, 0xFF, 0xE1); // $E1FFFF as the settings write colours (blue, green, red)
const QColor ContactShadowColor(0, 0, 0x80);
// The picture size is the window size too, through the pixmap of ImageAbout, and PictureWidth also
// centres both captions. The deck and water heights in AboutPicture are fixed numbers and do not
// follow PictureHeight.
constexpr int PictureWidth = 520;
constexpr int PictureHeight = 320;

// Sizes are in pixels, not points, so the text keeps step with the pixel geometry of the labels
// whatever the screen's logical DPI.
QFont ArialPixels(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

TAboutContactLabel::TAboutContactLabel(QWidget *parent)
    : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    setWordWrap(true);
    setFont(ArialPixels(15));
    // Comes after setFont, because SetHover starts from the label's current font and changes only
    // the underline.
    SetHover(false);
    // Room for the shadow below and to the right of the text.
    setContentsMargins(0, 0, 1, 1);
}

void TAboutContactLabel::SetHover(bool hover)
{
    QFont f = font();
    f.setUnderline(hover);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, hover ? QColor(Qt::red) : ContactColor);
    setPalette(p);
}

// Replaces the drawing of QLabel altogether: only plain text appears, so a pixmap or rich text set
// on this label would not show.
void TAboutContactLabel::paintEvent(QPaintEvent *)
{
    // The shadow is the text again, one pixel down and right: a graphics effect would
    // render the label through an offscreen pixmap for the same picture.
    QPainter painter(this);
    painter.setFont(font());
    const QRect area = contentsRect();
    // The painter knows nothing of the label's word wrap, so the flag is added to the alignment by
    // hand.
    const int flags = int(alignment()) | Qt::TextWordWrap;
    painter.setPen(ContactShadowColor);
    // Drawn first so that the text covers it. The one-pixel right and bottom margins leave room:
    // in a label 260 wide the text area is 259, and shifted by 1 it ends exactly at the edge.
    painter.drawText(area.translated(1, 1), flags, text());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area, flags, text());
}

void TAboutContactLabel::enterEvent(QEnterEvent *event)
{
    SetHover(true);
    QLabel::enterEvent(event);
}

void TAboutContactLabel::leaveEvent(QEvent *event)
{
    SetHover(false);
    QLabel::leaveEvent(event);
}

void TAboutContactLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // The label still gets the release after the pointer was dragged off it; the position test
    // lets the user cancel a click that way.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT Clicked();
    QLabel::mouseReleaseEvent(event);
}

TFormAbout::TFormAbout(QWidget *parent, bool asSplash)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormAbout"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("О программе"));

    // Created before the captions, the contact label and the button: later siblings are stacked
    // above earlier ones, so the picture stays behind them.
    ImageAbout = new QLabel(this);
    ImageAbout->setObjectName(QStringLiteral("ImageAbout"));
    ImageAbout->setPixmap(QPixmap::fromImage(AboutPicture()));
    ImageAbout->adjustSize();

    LabelCaption =
        new QLabel(QStringLiteral("СИСТЕМА ВЕДЕНИЯ БАЗЫ ДАННЫХ МОСТОВЫХ\nСООРУЖЕНИЙ НА АВТОМОБИЛЬНЫХ ДОРОГАХ"), this);
    LabelCaption->setObjectName(QStringLiteral("LabelCaption"));
    LabelCaption->setAlignment(Qt::AlignCenter);
    LabelCaption->setFont(ArialPixels(16, true));
    QPalette white = LabelCaption->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    LabelCaption->setPalette(white);
    LabelCaption->setGeometry(0, 18, PictureWidth, 48);

    LabelTitle = new QLabel(QStringLiteral("Velmarod 2.0"), this);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    LabelTitle->setAlignment(Qt::AlignCenter);
    LabelTitle->setFont(ArialPixels(34, true));
    LabelTitle->setPalette(white);
    LabelTitle->setGeometry(0, 70, PictureWidth, 44);

    LabelAbout = new TAboutContactLabel(this);
    LabelAbout->setObjectName(QStringLiteral("LabelAbout"));
    LabelAbout->setText(QStringLiteral("Служба поддержки:\n") + SupportAddress());
    LabelAbout->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    // The width is fixed before adjustSize, so the height is computed for text wrapped at 260
    // pixels.
    LabelAbout->setFixedWidth(260);
    LabelAbout->adjustSize();
    ConnectGuarded(LabelAbout, &TAboutContactLabel::Clicked, this, &TFormAbout::LabelAboutClick);

    if (!asSplash) {
        BtnOK = new QPushButton(QStringLiteral("OK"), this);
        BtnOK->setObjectName(QStringLiteral("BtnOK"));
        BtnOK->setDefault(true);
        connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    }

    // Pressing anywhere on the picture or a label moves the window.
    for (QWidget *w :
         {static_cast<QWidget *>(ImageAbout), static_cast<QWidget *>(LabelCaption), static_cast<QWidget *>(LabelTitle)})
        w->installEventFilter(this);

    setFixedSize(ImageAbout->size());
}

QString TFormAbout::SupportAddress()
{
    return QStringLiteral("support@velmarod.example");
}

// Paints from back to front, each layer covering the one before. The sky comes first and fills the
// whole image, whose pixels start out undefined.
QImage TFormAbout::AboutPicture()
{
    QImage image(PictureWidth, PictureHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, PictureHeight);
    sky.setColorAt(0.0, QColor(0x0B, 0x23, 0x4A));
    sky.setColorAt(0.62, QColor(0x2E, 0x5C, 0x8A));
    sky.setColorAt(1.0, QColor(0x1A, 0x3A, 0x55));
    p.fillRect(image.rect(), sky);

    // River below the bridge.
    const int waterTop = 262;
    p.fillRect(QRect(0, waterTop, PictureWidth, PictureHeight - waterTop), QColor(0x14, 0x2E, 0x45));

    // An arch bridge: deck, three arches and their spandrel posts.
    const QColor steel(0xC8, 0xD2, 0xDC);
    const int deckY = 200;
    p.setPen(Qt::NoPen);
    p.setBrush(steel);
    p.drawRect(QRectF(20, deckY, PictureWidth - 40, 9));
    QPen archPen(steel, 5);
    const int spans = 3;
    // With a width of 520 this is 480 / 3 = 160, so the arches start at x = 20, 180 and 340 and
    // the last one ends at 500.
    const double spanWidth = (PictureWidth - 40) / double(spans);
    for (int i = 0; i < spans; ++i) {
        const double x0 = 20 + i * spanWidth;
        QPainterPath arch;
        arch.moveTo(x0, waterTop);
        // A quadratic curve rises only halfway to its control point: with the ends at 262 and the
        // control at 168 the crown lies at 215, 6 pixels below the deck's lower edge at 209.
        arch.quadTo(x0 + spanWidth / 2, deckY - 32, x0 + spanWidth, waterTop);
        p.setPen(archPen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(arch);
        p.setPen(QPen(steel, 2));
        // Posts 1 to 7 only, as the ends of the span belong to the piers. The control point is at
        // mid-span, so x grows evenly with t.
        for (int k = 1; k < 8; ++k) {
            const double t = k / 8.0;
            const double x = x0 + spanWidth * t;
            // y of the quadratic arch at parameter t
            const double y = (1 - t) * (1 - t) * waterTop + 2 * (1 - t) * t * (deckY - 32) + t * t * waterTop;
            p.drawLine(QPointF(x, deckY + 9), QPointF(x, y));
        }
    }
    // Piers standing in the water.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x8A, 0x96, 0xA2));
    // One pier more than spans, since neighbouring arches share one.
    for (int i = 0; i <= spans; ++i)
        p.drawRect(QRectF(20 + i * spanWidth - 7, waterTop - 6, 14, 30));
    // Lane marks on the deck.
    p.setPen(QPen(QColor(0xF2, 0xC9, 0x4C), 2, Qt::DashLine));
    p.drawLine(QPointF(20, deckY - 1), QPointF(PictureWidth - 20, deckY - 1));
    return image;
}

void TFormAbout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFormAbout::FormShow()
{
    setFixedSize(ImageAbout->size());
    // Centred in the area the desktop leaves free on the primary screen; without a screen the
    // window stays where it is.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    LabelAbout->move(width() - LabelAbout->width() - 10, height() - LabelAbout->height() - 10);
    // Null in splash mode.
    if (BtnOK) {
        BtnOK->adjustSize();
        BtnOK->move(10, height() - BtnOK->height() - 10);
    }
}

void TFormAbout::LabelAboutClick()
{
    ShellOpenUrl(QUrl(QStringLiteral("mailto:") + SupportAddress()));
}

void TFormAbout::mousePressEvent(QMouseEvent *event)
{
    // Moves only while the left button alone is held. The window handle is null until the native
    // window exists.
    if (event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
    QDialog::mousePressEvent(event);
}

bool TFormAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && mouse->buttons() == Qt::LeftButton && windowHandle()) {
            windowHandle()->startSystemMove();
            // Consumed here, or the press could travel up to mousePressEvent and start the move a
            // second time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
