/*
 * Draws the program's icons from vector shapes and serves them as image lists, with no picture
 * files involved. ModuleImages() creates the shared object on demand, and its constructor
 * registers a small function per picture, each of which calls Picture(). Picture() prepares a
 * transparent square image, lays a background for some looks, and lets DrawShape paint the shape
 * in a 24 by 24 coordinate space scaled to the wanted size. A picture's index is its place in
 * TreeShapes or ActionShapes, so reordering those tables changes which icon an index shows.
 */
#include "framework/forms/module_images.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPolygonF>

#include <cmath>

namespace {

// Names what DrawShape can paint. The order here does not set picture indexes; the two tables
// further down do that. Database has the value 0, so it is also what a missing last entry of the
// fixed-size ActionShapes would become.
enum class TShape
{
    Database,
    Roads,
    Road,
    Bridge,
    Map,
    Building,
    Picture,
    Magnifier,
    List,
    Document,
    Clipboard,
    Truck,
    Chart,
    Flag,
    Wrench,
    Person,
    Report,
    Gear,
    Calculator,
    Folder,
    WordDoc,
    Sheet,
    Globe,
    Star,
    Key,
    ArrowLeft,
    ArrowRight,
    Plus,
    Pencil,
    Cross,
    Check,
    Undo,
    Refresh,
    Funnel,
    Sort,
    Printer,
    Question,
    Copy,
    Paste,
    Scissors,
    FolderOpen,
    Disk,
    ListOwner,
    Lock,
    Clock,
    ListPlus,
    ListMinus,
    ArrowUp,
    ArrowDown,
    House,
    Eye,
    Info,
    Warning,
    Door,
    Sigma,
};

const QColor Ink(40, 40, 40);
const QColor Blue(30, 90, 200);
const QColor Green(30, 150, 60);
const QColor Red(200, 40, 40);
const QColor Yellow(240, 200, 40);
const QColor Brown(150, 100, 50);
const QColor Grey(130, 130, 130);
const QColor Paper(250, 250, 245);
const QColor Orange(240, 140, 30);
const QColor Violet(130, 60, 170);
const QColor Teal(20, 140, 140);

// Sets only the pen; the brush stays as the caller left it. The width is in the 24-unit space, so
// in a 20-pixel picture 1.2 comes out as 1.2 * 20 / 24 = 1 pixel.
void Outline(QPainter &p, const QColor &color, qreal width = 1.2)
{
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// Draws a page with its top right corner cut off and two lines for the fold, meeting at (15, 6).
// It leaves its own pen and brush set, so callers choose theirs again before drawing on the page.
void Sheet(QPainter &p, const QColor &fill = Paper)
{
    Outline(p, Ink);
    p.setBrush(fill);
    QPolygonF page;
    page << QPointF(5, 2) << QPointF(15, 2) << QPointF(19, 6) << QPointF(19, 22) << QPointF(5, 22);
    p.drawPolygon(page);
    p.drawLine(QPointF(15, 2), QPointF(15, 6));
    p.drawLine(QPointF(15, 6), QPointF(19, 6));
}

void Lines(QPainter &p, qreal left, qreal top, qreal right, int count, qreal step, const QColor &color)
{
    Outline(p, color, 1.4);
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(left, top + i * step), QPointF(right, top + i * step));
}

// The arrow is defined around the origin pointing right, then turned about the centre (12, 12).
// The y axis points down, so positive angles turn clockwise: 90 points down, -90 up and 180 left.
// Saving and restoring the painter keeps the move, the turn and the colours from reaching what is
// drawn next.
void Arrow(QPainter &p, qreal angleDegrees, const QColor &color)
{
    p.save();
    p.translate(12, 12);
    p.rotate(angleDegrees);
    Outline(p, color.darker(140));
    p.setBrush(color);
    QPolygonF arrow;
    arrow << QPointF(9, 0) << QPointF(1, -8) << QPointF(1, -4) << QPointF(-9, -4) << QPointF(-9, 4) << QPointF(1, 4)
          << QPointF(1, 8);
    p.drawPolygon(arrow);
    p.restore();
}

void Letter(QPainter &p, const QString &text, const QColor &color, qreal size = 15)
{
    QFont font;
    // The size counts in the 24-unit space and is cut to a whole number.
    font.setPixelSize(int(size));
    font.setBold(true);
    p.setFont(font);
    p.setPen(color);
    // Centring in the full 24 by 24 square also centres the text on a Sheet, whose middle is (12,
    // 12) too.
    p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, text);
}

void FolderShape(QPainter &p, const QColor &fill)
{
    // The outline is derived from the fill, so a folder of another colour keeps a matching edge.
    Outline(p, fill.darker(160));
    p.setBrush(fill);
    QPolygonF folder;
    folder << QPointF(2, 6) << QPointF(9, 6) << QPointF(11, 8) << QPointF(22, 8) << QPointF(22, 20) << QPointF(2, 20);
    p.drawPolygon(folder);
}

void ListShape(QPainter &p)
{
    Sheet(p);
    p.setBrush(Blue);
    p.setPen(Qt::NoPen);
    // Each bullet is 2 high and starts at 8 + i * 3.5, so its middle lies at 9 + i * 3.5, level
    // with the text line of the same number. Change the top or step here and in the Lines call
    // together.
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(7, 8 + i * 3.5, 2, 2));
    Lines(p, 10.5, 9, 17, 4, 3.5, Blue);
}

void BridgeShape(QPainter &p)
{
    Outline(p, Ink, 1.4);
    p.setBrush(Grey.lighter(130));
    QPainterPath deck;
    deck.addRect(2, 8, 20, 3);
    p.drawPath(deck);
    p.setBrush(Grey);
    p.drawRect(QRectF(5, 11, 3, 8));
    p.drawRect(QRectF(16, 11, 3, 8));
    Outline(p, Blue, 1.6);
    p.drawLine(QPointF(1, 20), QPointF(23, 20));
    // Qt measures arcs in sixteenths of a degree, counterclockwise from three o'clock, so 0 to 180
    // * 16 is the upper half. The arch touches the deck's underside at y = 11 and ends at x = 8
    // and x = 16, the inner faces of the two piers.
    p.drawArc(QRectF(8, 11, 8, 10), 0, 180 * 16);
}

void RoadShape(QPainter &p)
{
    Outline(p, Ink);
    p.setBrush(Grey);
    QPolygonF road;
    road << QPointF(9, 2) << QPointF(15, 2) << QPointF(21, 22) << QPointF(3, 22);
    p.drawPolygon(road);
    Outline(p, Yellow, 1.6);
    p.drawLine(QPointF(12, 4), QPointF(12, 7));
    p.drawLine(QPointF(12, 10), QPointF(12, 14));
    p.drawLine(QPointF(12, 17), QPointF(12, 21));
}

// Paints one shape in 24 by 24 coordinates; the caller scales the painter beforehand. Parts drawn
// later cover earlier ones, so the order of calls within a case matters. Pen, brush and font may
// be left changed, but cases that move, turn or scale the painter restore it. There is no default
// case, which lets a compiler warn when a new TShape value is not handled.
void DrawShape(QPainter &p, TShape shape)
{
    switch (shape) {
    case TShape::Database:
        Outline(p, Ink);
        p.setBrush(Teal.lighter(140));
        p.drawRect(QRectF(4, 6, 16, 13));
        p.drawEllipse(QRectF(4, 15, 16, 6));
        // This borderless rectangle covers the upper half of the bottom ellipse, whose middle is
        // at y = 18, and leaves just its curved lower edge. It is inset by 0.6, half the pen
        // width, to spare the side lines.
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(4.6, 6, 14.8, 12));
        Outline(p, Ink);
        p.drawLine(QPointF(4, 6), QPointF(4, 18));
        p.drawLine(QPointF(20, 6), QPointF(20, 18));
        p.setBrush(Teal.lighter(170));
        // The lid comes last because it has to hide the body's straight top edge at y = 6.
        p.drawEllipse(QRectF(4, 3, 16, 6));
        break;
    case TShape::Roads:
        FolderShape(p, Yellow);
        Outline(p, Grey.darker(130), 3);
        p.drawLine(QPointF(6, 18), QPointF(18, 11));
        break;
    case TShape::Road:
        RoadShape(p);
        break;
    case TShape::Bridge:
        BridgeShape(p);
        break;
    case TShape::Map:
        Outline(p, Ink);
        p.setBrush(Green.lighter(160));
        {
            // The inner braces end the polygon's scope before the next case label; C++ does not
            // allow a jump past an initialised local variable that is still in scope.
            QPolygonF map;
            map << QPointF(2, 5) << QPointF(8, 3) << QPointF(16, 6) << QPointF(22, 4) << QPointF(22, 19)
                << QPointF(16, 21) << QPointF(8, 18) << QPointF(2, 20);
            p.drawPolygon(map);
        }
        // The fold lines join opposite corners of the outline, so they have to move along with the
        // polygon's points.
        p.drawLine(QPointF(8, 3), QPointF(8, 18));
        p.drawLine(QPointF(16, 6), QPointF(16, 21));
        break;
    case TShape::Building:
        Outline(p, Ink);
        p.setBrush(Brown.lighter(150));
        p.drawRect(QRectF(5, 4, 14, 18));
        p.setBrush(Blue.lighter(160));
        // The windows start at x = 7.5 and 13.5 and at y = 6.5, 11 and 15.5. The last row ends at
        // 18, exactly where the door begins.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 2; ++col)
                p.drawRect(QRectF(7.5 + col * 6, 6.5 + row * 4.5, 3, 2.5));
        p.setBrush(Brown);
        p.drawRect(QRectF(10.5, 18, 3, 4));
        break;
    case TShape::Picture:
        Outline(p, Ink);
        p.setBrush(QColor(170, 210, 250));
        p.drawRect(QRectF(2, 4, 20, 16));
        p.setBrush(Green);
        {
            QPolygonF hills;
            hills << QPointF(3, 19) << QPointF(9, 11) << QPointF(13, 15) << QPointF(16, 12) << QPointF(21, 19);
            p.drawPolygon(hills);
        }
        p.setBrush(Yellow);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(15, 6, 4, 4));
        break;
    case TShape::Magnifier:
        Outline(p, Ink, 2.5);
        // The handle is drawn before the lens, which covers its inner end: (14, 14) lies just
        // inside the circle.
        p.drawLine(QPointF(14, 14), QPointF(21, 21));
        Outline(p, Ink, 1.5);
        p.setBrush(QColor(200, 230, 255));
        p.drawEllipse(QRectF(3, 3, 13, 13));
        break;
    case TShape::List:
        ListShape(p);
        break;
    case TShape::Document:
        Sheet(p, QColor(235, 240, 255));
        Outline(p, Violet, 1.5);
        p.setBrush(Violet.lighter(150));
        p.drawEllipse(QRectF(8, 10, 8, 8));
        break;
    case TShape::Clipboard:
        Outline(p, Ink);
        p.setBrush(Brown.lighter(130));
        p.drawRoundedRect(QRectF(4, 3, 16, 19), 2, 2);
        p.setBrush(Paper);
        p.drawRect(QRectF(6, 6, 12, 14));
        // The clip is drawn after the board so that it overlaps the board's top edge.
        p.setBrush(Grey);
        p.drawRect(QRectF(9, 2, 6, 3));
        Outline(p, Green, 1.6);
        p.drawLine(QPointF(8, 10), QPointF(9.5, 11.5));
        p.drawLine(QPointF(9.5, 11.5), QPointF(12, 8.5));
        Lines(p, 8, 15, 16, 2, 3, Ink);
        break;
    case TShape::Truck:
        Outline(p, Ink);
        p.setBrush(Orange);
        p.drawRect(QRectF(2, 7, 13, 9));
        p.setBrush(Blue.lighter(140));
        {
            QPolygonF cab;
            cab << QPointF(15, 9) << QPointF(19, 9) << QPointF(22, 12) << QPointF(22, 16) << QPointF(15, 16);
            p.drawPolygon(cab);
        }
        // The wheels come last so that they overlap the lower edge of the body and cab at y = 16.
        p.setBrush(Ink);
        p.drawEllipse(QRectF(4, 15, 4, 4));
        p.drawEllipse(QRectF(16, 15, 4, 4));
        break;
    case TShape::Chart:
        Outline(p, Ink);
        p.drawLine(QPointF(3, 21), QPointF(21, 21));
        p.drawLine(QPointF(3, 21), QPointF(3, 3));
        // The bars stand on the axis at y = 21, so top plus height must stay 21: 13 + 8, 8 + 13
        // and 5 + 16.
        p.setBrush(Red);
        p.drawRect(QRectF(5, 13, 4, 8));
        p.setBrush(Green);
        p.drawRect(QRectF(10, 8, 4, 13));
        p.setBrush(Blue);
        p.drawRect(QRectF(15, 5, 4, 16));
        break;
    case TShape::Flag:
        Outline(p, Ink, 1.6);
        p.drawLine(QPointF(5, 2), QPointF(5, 22));
        Outline(p, Red.darker(130));
        p.setBrush(Red);
        {
            QPolygonF flag;
            flag << QPointF(6, 3) << QPointF(20, 3) << QPointF(16, 8) << QPointF(20, 13) << QPointF(6, 13);
            p.drawPolygon(flag);
        }
        break;
    case TShape::Wrench:
        p.save();
        // The wrench is built upright around the origin, and the 45-degree turn swings its head to
        // the upper right.
        p.translate(12, 12);
        p.rotate(45);
        Outline(p, Ink);
        p.setBrush(Grey.lighter(120));
        p.drawRoundedRect(QRectF(-2, -4, 4, 14), 1, 1);
        p.drawEllipse(QRectF(-5, -11, 10, 9));
        // The jaw opening is painted in the paper colour, not cut out, so it stays opaque over any
        // background.
        p.setBrush(Paper);
        p.drawRect(QRectF(-1.5, -12, 3, 5));
        p.restore();
        break;
    case TShape::Person:
        Outline(p, Ink);
        p.setBrush(QColor(250, 210, 170));
        p.drawEllipse(QRectF(8, 2, 8, 8));
        p.setBrush(Blue);
        p.drawRoundedRect(QRectF(5, 11, 14, 11), 4, 4);
        break;
    case TShape::Report:
        Sheet(p);
        Outline(p, Ink);
        p.setBrush(Orange);
        p.drawPie(QRectF(7, 8, 10, 10), 0, 120 * 16);
        p.setBrush(Green);
        // The second slice starts where the first ends, at 120 degrees, and spans the remaining
        // 240 to close the circle.
        p.drawPie(QRectF(7, 8, 10, 10), 120 * 16, 240 * 16);
        break;
    case TShape::Gear:
        p.save();
        p.translate(12, 12);
        Outline(p, Ink);
        p.setBrush(Grey);
        // Eight turns of 45 degrees bring the painter back to its starting angle. The teeth reach
        // in to a radius of 5, and the disc of radius 7 drawn afterwards hides their inner ends.
        for (int i = 0; i < 8; ++i) {
            p.drawRect(QRectF(-1.8, -10, 3.6, 5));
            p.rotate(45);
        }
        p.drawEllipse(QRectF(-7, -7, 14, 14));
        p.setBrush(Paper);
        p.drawEllipse(QRectF(-2.5, -2.5, 5, 5));
        p.restore();
        break;
    case TShape::Calculator:
        Outline(p, Ink);
        p.setBrush(Grey.lighter(140));
        p.drawRoundedRect(QRectF(5, 2, 14, 20), 2, 2);
        p.setBrush(QColor(190, 230, 190));
        p.drawRect(QRectF(7, 4, 10, 4));
        p.setBrush(Ink);
        p.setPen(Qt::NoPen);
        // The keys start at x = 7, 10.7 and 14.4 and at y = 10, 13.8 and 17.6, so the last one
        // ends at (16.8, 20), inside the case.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                p.drawRect(QRectF(7 + col * 3.7, 10 + row * 3.8, 2.4, 2.4));
        break;
    case TShape::Folder:
        FolderShape(p, Yellow);
        break;
    case TShape::WordDoc:
        Sheet(p, QColor(225, 235, 255));
        Letter(p, QStringLiteral("W"), Blue, 10);
        break;
    case TShape::Sheet:
        // This calls the function Sheet; the enumerator of the same name does not clash because
        // TShape is a scoped enum.
        Sheet(p, QColor(225, 245, 225));
        Outline(p, Green, 1);
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(7, 9 + i * 3), QPointF(17, 9 + i * 3));
        p.drawLine(QPointF(12, 8), QPointF(12, 19));
        break;
    case TShape::Globe:
        Outline(p, Blue.darker(130));
        p.setBrush(QColor(170, 210, 250));
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(8, 3, 8, 18));
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        p.drawLine(QPointF(12, 3), QPointF(12, 21));
        break;
    case TShape::Star: {
        Outline(p, Orange.darker(140));
        p.setBrush(Yellow);
        QPolygonF star;
        // Ten points, 36 degrees apart, alternate between the outer radius 10 and the inner radius
        // 4.2. The first angle is -90 degrees, straight up, which gives (12, 2.5); the next is an
        // inner point at about (14.5, 9.1).
        for (int i = 0; i < 10; ++i) {
            const qreal radius = i % 2 ? 4.2 : 10;
            const qreal angle = -M_PI / 2 + i * M_PI / 5;
            star << QPointF(12 + radius * std::cos(angle), 12.5 + radius * std::sin(angle));
        }
        p.drawPolygon(star);
        break;
    }
    case TShape::Key:
        Outline(p, Brown.darker(130), 1.4);
        p.setBrush(Yellow.darker(110));
        p.drawEllipse(QRectF(2, 7, 9, 9));
        p.drawRect(QRectF(10, 10, 11, 3));
        p.drawRect(QRectF(17, 13, 2, 3));
        p.drawRect(QRectF(13, 13, 2, 2.5));
        p.setBrush(Paper);
        p.drawEllipse(QRectF(4.5, 10, 3, 3));
        // Hmm
        break;
    case TShape::ArrowLeft:
        Arrow(p, 180, Green);
        break;
    case TShape::ArrowRight:
        Arrow(p, 0, Green);
        break;
    case TShape::Plus:
        Outline(p, Green.darker(140));
        p.setBrush(Green);
        p.drawRect(QRectF(9.5, 3, 5, 18));
        p.drawRect(QRectF(3, 9.5, 18, 5));
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(10, 10, 4, 4));
        break;
    case TShape::Pencil:
        p.save();
        p.translate(12, 12);
        // The pencil is laid out along the x axis with its tip at (10, 0). The counterclockwise
        // turn brings the tip to about (19, 5), at the upper right.
        p.rotate(-45);
        Outline(p, Ink);
        p.setBrush(Yellow);
        p.drawRect(QRectF(-8, -2.5, 13, 5));
        p.setBrush(QColor(250, 210, 170));
        {
            QPolygonF tip;
            tip << QPointF(5, -2.5) << QPointF(10, 0) << QPointF(5, 2.5);
            p.drawPolygon(tip);
        }
        p.setBrush(Red);
        p.drawRect(QRectF(-10, -2.5, 2, 5));
        p.restore();
        break;
    case TShape::Cross:
        Outline(p, Red, 3.5);
        p.drawLine(QPointF(5, 5), QPointF(19, 19));
        p.drawLine(QPointF(19, 5), QPointF(5, 19));
        break;
    case TShape::Check:
        Outline(p, Green, 3.5);
        p.drawLine(QPointF(4, 13), QPointF(10, 19));
        p.drawLine(QPointF(10, 19), QPointF(20, 5));
        break;
    case TShape::Undo: {
        Outline(p, Red, 2.5);
        p.setBrush(Qt::NoBrush);
        // The arc starts at the bottom and runs 270 degrees counterclockwise, past the right side
        // and the top, to the left side at (5, 13). The arrowhead's base is centred on that point,
        // so the two must be moved together.
        p.drawArc(QRectF(5, 6, 14, 14), -90 * 16, 270 * 16);
        p.setBrush(Red);
        Outline(p, Red, 1);
        QPolygonF head;
        head << QPointF(2, 13) << QPointF(8, 13) << QPointF(5, 18);
        p.drawPolygon(head);
        break;
    }
    case TShape::Refresh: {
        Outline(p, Green, 2.5);
        p.setBrush(Qt::NoBrush);
        // Two arcs of 140 degrees start half a turn apart, which leaves two gaps of 40 degrees for
        // the arrowheads.
        p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 140 * 16);
        p.drawArc(QRectF(4, 4, 16, 16), 210 * 16, 140 * 16);
        Outline(p, Green, 1);
        p.setBrush(Green);
        QPolygonF a, b;
        a << QPointF(16, 2) << QPointF(21, 7) << QPointF(15, 8);
        // This head is the other one turned half a circle about (12, 12): each coordinate is 24
        // minus its counterpart, as (16, 2) becomes (8, 22).
        b << QPointF(8, 22) << QPointF(3, 17) << QPointF(9, 16);
        p.drawPolygon(a);
        p.drawPolygon(b);
        break;
    }
    case TShape::Funnel: {
        Outline(p, Ink);
        p.setBrush(Blue.lighter(150));
        QPolygonF funnel;
        funnel << QPointF(3, 4) << QPointF(21, 4) << QPointF(14, 12) << QPointF(14, 20) << QPointF(10, 22)
               << QPointF(10, 12);
        p.drawPolygon(funnel);
        break;
    }
    case TShape::Sort:
        p.save();
        // Squeezing x to 0.55 makes room for two arrows. The up arrow then spans about 2.2 to 11
        // and the down arrow, shifted by 10, about 12.2 to 21.
        p.scale(0.55, 1);
        Arrow(p, -90, Blue);
        p.restore();
        p.save();
        p.translate(10, 0);
        p.scale(0.55, 1);
        Arrow(p, 90, Red);
        p.restore();
        break;
    case TShape::Printer:
        Outline(p, Ink);
        p.setBrush(Paper);
        p.drawRect(QRectF(6, 2, 12, 8));
        // The body covers the end of the upper sheet, and the lower sheet is drawn over the body,
        // so paper seems to pass through.
        p.setBrush(Grey.lighter(120));
        p.drawRoundedRect(QRectF(2, 9, 20, 9), 2, 2);
        p.setBrush(Paper);
        p.drawRect(QRectF(6, 15, 12, 7));
        p.setBrush(Green);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(17, 11, 2.5, 2.5));
        break;
    case TShape::Question:
        Outline(p, Blue.darker(130));
        p.setBrush(Blue);
        p.drawEllipse(QRectF(2, 2, 20, 20));
        Letter(p, QStringLiteral("?"), Qt::white);
        break;
    case TShape::Copy:
        p.save();
        p.translate(-2, -1);
        p.scale(0.85, 0.85);
        Sheet(p);
        p.restore();
        // The painter is restored between the two pages, so the second offset counts from the
        // picture's origin and does not add to the first. At 0.85 scale the front page ends near
        // (21.2, 22.7), still inside the square.
        p.save();
        p.translate(5, 4);
        p.scale(0.85, 0.85);
        Sheet(p, QColor(225, 235, 255));
        p.restore();
        break;
    case TShape::Paste:
        Outline(p, Ink);
        p.setBrush(Brown.lighter(130));
        p.drawRoundedRect(QRectF(3, 3, 14, 18), 2, 2);
        p.setBrush(Grey);
        p.drawRect(QRectF(7, 2, 6, 3));
        p.setBrush(Paper);
        p.drawRect(QRectF(10, 9, 11, 13));
        Lines(p, 12, 12, 19, 3, 3, Blue);
        break;
    case TShape::Scissors:
        Outline(p, Ink, 1.6);
        p.drawLine(QPointF(6, 2), QPointF(15, 15));
        p.drawLine(QPointF(18, 2), QPointF(9, 15));
        p.setBrush(Red);
        p.drawEllipse(QRectF(4, 14, 6, 6));
        p.drawEllipse(QRectF(14, 14, 6, 6));
        break;
    case TShape::FolderOpen: {
        FolderShape(p, Yellow.darker(115));
        Outline(p, Orange.darker(150));
        p.setBrush(Yellow.lighter(120));
        QPolygonF flap;
        flap << QPointF(5, 11) << QPointF(23, 11) << QPointF(20, 20) << QPointF(2, 20);
        p.drawPolygon(flap);
        break;
    }
    case TShape::Disk:
        Outline(p, Ink);
        p.setBrush(Blue);
        p.drawRect(QRectF(3, 3, 18, 18));
        p.setBrush(Paper);
        p.drawRect(QRectF(7, 3, 10, 7));
        p.setBrush(Grey.lighter(130));
        p.drawRect(QRectF(6, 13, 12, 8));
        break;
    case TShape::ListOwner:
        ListShape(p);
        p.save();
        // The smaller arrow is centred at 6 + 12 * 0.6 = 13.2 on both axes, over the list's lines.
        p.translate(6, 6);
        p.scale(0.6, 0.6);
        Arrow(p, 0, Orange);
        p.restore();
        break;
    case TShape::Lock:
        Outline(p, Ink, 2);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(7, 3, 10, 12), 0, 180 * 16);
        // The arc ends at y = 9, and these two lines carry it down to the lock's body at y = 11.
        // The body is drawn afterwards and covers their ends.
        p.drawLine(QPointF(7, 9), QPointF(7, 11));
        p.drawLine(QPointF(17, 9), QPointF(17, 11));
        Outline(p, Ink);
        p.setBrush(Yellow.darker(110));
        p.drawRect(QRectF(4, 11, 16, 11));
        break;
    case TShape::Clock:
        Outline(p, Ink);
        p.setBrush(Paper);
        p.drawEllipse(QRectF(2, 2, 20, 20));
        Outline(p, Red, 2);
        p.drawLine(QPointF(12, 12), QPointF(12, 5));
        p.drawLine(QPointF(12, 12), QPointF(17, 14));
        break;
    case TShape::ListPlus:
        ListShape(p);
        p.save();
        p.translate(10, 10);
        p.scale(0.55, 0.55);
        // Reuses the whole Plus drawing, shrunk towards the lower right corner, where it spans
        // about 11.7 to 21.6. The call goes only one level deep, since the Plus case does not call
        // DrawShape.
        DrawShape(p, TShape::Plus);
        p.restore();
        break;
    case TShape::ListMinus:
        ListShape(p);
        Outline(p, Red.darker(140));
        p.setBrush(Red);
        p.drawRect(QRectF(11, 16, 12, 5));
        break;
    case TShape::ArrowUp:
        Arrow(p, -90, Blue);
        break;
    case TShape::ArrowDown:
        Arrow(p, 90, Blue);
        break;
    case TShape::House: {
        Outline(p, Ink);
        p.setBrush(Red);
        QPolygonF roof;
        roof << QPointF(2, 12) << QPointF(12, 3) << QPointF(22, 12);
        p.drawPolygon(roof);
        p.setBrush(Paper);
        // The wall starts at y = 12, on the roof's lower edge.
        p.drawRect(QRectF(5, 12, 14, 10));
        p.setBrush(Brown);
        p.drawRect(QRectF(10, 15, 4, 7));
        break;
    }
    case TShape::Eye:
        Outline(p, Ink);
        p.setBrush(Paper);
        // The three ellipses share the centre (12, 12) and go from largest to smallest, since each
        // covers the middle of the one before.
        p.drawEllipse(QRectF(2, 7, 20, 10));
        p.setBrush(Teal);
        p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
        p.setBrush(Ink);
        p.drawEllipse(QRectF(10.5, 10.5, 3, 3));
        break;
    case TShape::Info:
        Outline(p, Teal.darker(130));
        p.setBrush(Teal);
        p.drawEllipse(QRectF(2, 2, 20, 20));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The dot and stem are plain shapes and not a Letter, so they look the same whatever font
        // is in use.
        p.drawEllipse(QRectF(10.5, 5, 3, 3));
        p.drawRect(QRectF(10.5, 10, 3, 8));
        break;
    case TShape::Warning: {
        Outline(p, Orange.darker(150));
        p.setBrush(Yellow);
        QPolygonF triangle;
        triangle << QPointF(12, 2) << QPointF(22, 21) << QPointF(2, 21);
        p.drawPolygon(triangle);
        p.setPen(Qt::NoPen);
        p.setBrush(Ink);
        p.drawRect(QRectF(11, 8, 2, 7));
        p.drawRect(QRectF(11, 17, 2, 2));
        break;
    }
    case TShape::Door:
        Outline(p, Ink);
        p.setBrush(Brown.lighter(120));
        p.drawRect(QRectF(5, 2, 11, 20));
        p.setBrush(Yellow);
        p.drawEllipse(QRectF(12, 11, 2, 2));
        p.save();
        // At 0.6 scale the arrow's tip lands at x = 8 + 21 * 0.6 = 20.6, beyond the door's right
        // edge at 16.
        p.translate(8, 4);
        p.scale(0.6, 0.6);
        Arrow(p, 0, Red);
        p.restore();
        break;
    case TShape::Sigma: {
        Outline(p, Violet, 2.5);
        p.setBrush(Qt::NoBrush);
        QPolygonF sigma;
        sigma << QPointF(18, 5) << QPointF(6, 5) << QPointF(12, 12) << QPointF(6, 19) << QPointF(18, 19);
        // A polyline stays open; a polygon would add a line closing the right side from (18, 19)
        // to (18, 5).
        p.drawPolyline(sigma);
        break;
    }
    }
}

// The ways a shape can be rendered: Selected and Hot put a background behind it, Disabled
// recolours the finished image, and Normal adds nothing.
enum class TLook
{
    Normal,
    Selected, // the tree's selected node
    Hot,
    Disabled,
};

// Renders one square picture of `size` pixels. The background, if the look has one, goes in before
// the shape, and the grey conversion for Disabled runs over the finished pixels. The result is a
// QPixmap, so the GUI application object must exist by the time this runs.
QPixmap Picture(TShape shape, int size, TLook look)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before anything is painted on it.
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the pixels are read or converted below.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Dividing by 24.0 keeps the fraction: 20 / 24.0 is about 0.83, while whole-number
        // division would give 0.
        painter.scale(size / 24.0, size / 24.0);
        if (look == TLook::Selected) {
            painter.setPen(QPen(QColor(40, 100, 210), 1));
            painter.setBrush(QColor(200, 225, 255));
            painter.drawRoundedRect(QRectF(0.5, 0.5, 23, 23), 4, 4);
        } else if (look == TLook::Hot) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 240, 170));
            painter.drawEllipse(QRectF(0, 0, 24, 24));
        }
        DrawShape(painter, shape);
    }
    if (look == TLook::Disabled) {
        for (int y = 0; y < image.height(); ++y) {
            // Reading a line as QRgb values relies on the 32-bit format chosen above.
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int alpha = qAlpha(line[x]);
                // Fully transparent pixels stay as they are, so the area around the shape remains
                // clear.
                if (alpha == 0)
                    continue;
                // Premultiplied: a light grey of the same coverage.
                const int grey = (qGray(line[x]) / 2 + 110) * alpha / 255;
                // Halving the brightness and adding 110 squeezes the range into light greys:
                // opaque black becomes 110 and opaque white 127 + 110 = 237. Scaling by alpha
                // keeps soft edges soft, so a pixel with grey 60 and alpha 128 gives 140 * 128 /
                // 255 = 70. In this format no colour channel may exceed alpha, which the std::min
                // calls ensure.
                line[x] = qRgba(std::min(grey, alpha), std::min(grey, alpha), std::min(grey, alpha), alpha);
            }
        }
    }
    return QPixmap::fromImage(image);
}

// The tree pictures in index order, each giving a normal and a selected picture.
constexpr TShape TreeShapes[] = {
    TShape::Database,  TShape::Roads,   TShape::Road,      TShape::Bridge,     TShape::Map,
    TShape::Building,  TShape::Picture, TShape::Magnifier, TShape::List,       TShape::Document,
    TShape::Clipboard, TShape::Truck,   TShape::Chart,     TShape::Flag,       TShape::Wrench,
    TShape::Person,    TShape::Report,  TShape::Gear,      TShape::Calculator, TShape::Folder,
    TShape::WordDoc,   TShape::Sheet,   TShape::Globe,     TShape::Star,       TShape::Key,
};

// The action pictures in TActionImage order.
constexpr TShape ActionShapes[aiActionImageCount] = {
    TShape::ArrowLeft, TShape::ArrowRight, TShape::Plus,      TShape::Pencil,    TShape::Cross,    TShape::Check,
    TShape::Undo,      TShape::Refresh,    TShape::Magnifier, TShape::Funnel,    TShape::Sort,     TShape::Printer,
    TShape::Gear,      TShape::Question,   TShape::Copy,      TShape::Paste,     TShape::Scissors, TShape::FolderOpen,
    TShape::Disk,      TShape::Globe,      TShape::Sheet,     TShape::WordDoc,   TShape::Picture,  TShape::Chart,
    TShape::List,      TShape::ListOwner,  TShape::Bridge,    TShape::Database,  TShape::Road,     TShape::Truck,
    TShape::Wrench,    TShape::Calculator, TShape::Lock,      TShape::Key,       TShape::Clock,    TShape::Person,
    TShape::Building,  TShape::Flag,       TShape::ListPlus,  TShape::ListMinus, TShape::ArrowUp,  TShape::ArrowDown,
    TShape::House,     TShape::Star,       TShape::Eye,       TShape::Info,      TShape::Warning,  TShape::Door,
    TShape::Clipboard, TShape::Sigma,
};

// Adds the action pictures in table order, so one index means the same action in each list filled
// here. The list's width serves as the size because the pictures are square. The lambda captures
// its values by copy and does not refer to the list.
void FillActions(TImageList *list, TLook look)
{
    const int size = list->Width();
    for (TShape shape : ActionShapes)
        list->AddLazy([shape, size, look] { return Picture(shape, size, look); });
}

} // namespace

// The lists are children of this object and are freed with it. The tree list is 24 pixels square
// and the action lists are 20.
TModuleImages::TModuleImages(QObject *parent)
    : QObject(parent)
    , ImageList1(new TImageList(24, 24, this))
    , ImageListAnyObj(new TImageList(20, 20, this))
    , ImageListAnyObjDisabled(new TImageList(20, 20, this))
    , ImageListBackForwardHot(new TImageList(20, 20, this))
    , ImageListBackForward(new TImageList(20, 20, this))
    , ImageListBackForwardDisabled(new TImageList(20, 20, this))
{
    setObjectName(QStringLiteral("ModuleImages"));
    ImageList1->setObjectName(QStringLiteral("ImageList1"));
    ImageListAnyObj->setObjectName(QStringLiteral("ImageListAnyObj"));
    ImageListAnyObjDisabled->setObjectName(QStringLiteral("ImageListAnyObjDisabled"));
    ImageListBackForwardHot->setObjectName(QStringLiteral("ImageListBackForwardHot"));
    ImageListBackForward->setObjectName(QStringLiteral("ImageListBackForward"));
    ImageListBackForwardDisabled->setObjectName(QStringLiteral("ImageListBackForwardDisabled"));

    // Each shape takes two neighbouring indexes, 2 * i for the normal picture and 2 * i + 1 for
    // the selected one. Bridge, at place 3 counting from 0, gets 6 and 7. A shape inserted in the
    // middle of the table shifts the indexes of those after it.
    for (TShape shape : TreeShapes) {
        ImageList1->AddLazy([shape] { return Picture(shape, 24, TLook::Normal); });
        ImageList1->AddLazy([shape] { return Picture(shape, 24, TLook::Selected); });
    }
    FillActions(ImageListAnyObj, TLook::Normal);
    FillActions(ImageListAnyObjDisabled, TLook::Disabled);
    FillActions(ImageListBackForwardHot, TLook::Hot);
    FillActions(ImageListBackForward, TLook::Normal);
    FillActions(ImageListBackForwardDisabled, TLook::Disabled);
}

// Returns the shared object, creating it on the first call. The application object is its parent
// and deletes it at the end; the QPointer then turns null, so a stale address is not returned.
TModuleImages *ModuleImages()
{
    static QPointer<TModuleImages> module;
    if (!module)
        module = new TModuleImages(QCoreApplication::instance());
    return module;
}
