/*
 * Fills the demonstration database with sample pictures and documents for a fixed table of
 * bridges. AddDemoObjects walks that table: it reads a bridge's facts from the database, turns
 * them into captions and names, then draws a picture or composes a document from the same facts.
 * Pictures go to files in a folder beside the database and their rows hold a relative path, while
 * documents go into the database as encoded blobs. The drawing and text helpers share no state
 * beyond the facts passed to them, and the output has no random part that changes between runs.
 * Picture names are checked before the first file is written, so the naming step has to work
 * without facts.
 */
#include "demo_objects.h"

#include "platform/shell/document_blob.h"

#include "platform/base/exceptions.h"
#include "platform/db/database.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace {

// Obj_Source is VARCHAR(128).
constexpr int SourceSize = 128;

// The letter is what AddDemoObjects stores in Obj_TypeID. A "G" object gets a file and a path in
// Obj_Source; an "O" object gets a null path and a BrdOle row with its content. A new kind needs a
// case in RowOf and a branch in AddDemoObjects, and a picture kind must be added to IsPicture too.
enum class TObjectKind
{
    Elevation,  // "G": the side view drawn to the bridge's span scheme
    Plan,       // "G": the view from above with the carriageway
    View,       // "G": a photograph-like general view
    Note,       // "O": the inspection note as plain text
    DefectList, // "O": the defects of the bridge as an HTML page
    SpanTable   // "O": the spans of the bridge as CSV
};

// Entries of one bridge must stand together in the table below, because AddDemoObjects restarts
// the picture numbers whenever the bridge changes. The position in the table also decides Obj_No.
// A kind may appear once per bridge: the picture file name is made of the bridge and the kind, so
// a second one would overwrite the first.
struct TDemoObject
{
    // Brd_No of a bridge that must exist, or ReadBridgeFacts throws.
    int Bridge;
    TObjectKind Kind;
};

// A few objects on bridges of every road; the bridges between them have none.
const TDemoObject DemoObjects[] = {
    {1, TObjectKind::Elevation},   {1, TObjectKind::Plan},       {1, TObjectKind::View},
    {1, TObjectKind::Note},        {3, TObjectKind::Elevation},  {3, TObjectKind::View},
    {3, TObjectKind::DefectList},  {3, TObjectKind::SpanTable},  {8, TObjectKind::Plan},
    {8, TObjectKind::DefectList},  {18, TObjectKind::Elevation}, {18, TObjectKind::View},
    {18, TObjectKind::Note},       {31, TObjectKind::Elevation}, {31, TObjectKind::Plan},
    {31, TObjectKind::SpanTable},  {38, TObjectKind::View},      {38, TObjectKind::Elevation},
    {38, TObjectKind::DefectList}, {38, TObjectKind::Note},      {50, TObjectKind::Elevation},
    {61, TObjectKind::View},       {61, TObjectKind::SpanTable},
};

// Decides both which names are checked beforehand and which branch stores the object, so the two
// passes of AddDemoObjects agree on what a picture is.
bool IsPicture(TObjectKind kind)
{
    return kind == TObjectKind::Elevation || kind == TObjectKind::Plan || kind == TObjectKind::View;
}

// What the object rows need of a bridge.
struct TBridgeFacts
{
    QString Title;
    QString Code;
    QString Obstacle;
    // The span scheme as written, in metres, such as "24+42x3+24". It is printed unchanged in
    // captions and documents, while Spans holds the same scheme read into numbers.
    QString Circuit;
    // Not empty after ReadBridgeFacts, since SpansOfCircuit gives at least one span. The drawings
    // rely on this for having two ends.
    QList<double> Spans; // metres, in order along the bridge
    // The stored bridge length, which need not equal the sum of Spans. The drawings scale by the
    // sum and print this value.
    double Length = 0;
    double Width = 0; // carriageway, both directions
    int BuildingYear = 0;
    // Invalid when the database has no readable date; DateText and AddDemoObjects both handle that
    // case.
    QDate InspectionDate;
    // Recommendations in one string, separated by semicolons; MakeNote splits them into lines.
    QString Advice;
    QString Inspector;
};

// "24+42x3+24" as 24, 42, 42, 42, 24; a scheme that does not read gives one span of the whole length.
QList<double> SpansOfCircuit(const QString &circuit, double length)
{
    QList<double> spans;
    // Accepts a number with a point or a comma, then optionally a repeat count after a Latin x, a
    // Cyrillic х, × or *. "42x3" gives 42 and 3, "31,5" gives 31,5 with an empty count. Being
    // static, the expression is built once.
    static const QRegularExpression group(QStringLiteral("^\\s*(\\d+(?:[.,]\\d+)?)\\s*(?:[xх×*]\\s*(\\d+))?\\s*$"));
    for (const QString &part : circuit.split(u'+')) {
        const QRegularExpressionMatch match = group.match(part);
        // One unreadable part discards the spans already collected, so a half-read scheme is not
        // drawn. An empty scheme ends here too, because splitting it yields one empty part, and so
        // does "24+" with its empty tail. Without a positive length the single span is 10 m, which
        // keeps the drawings from having nothing to scale.
        if (!match.hasMatch())
            return {length > 0 ? length : 10.0};
        // The conversion takes a point as the decimal sign, so a comma is replaced first.
        const double span = match.captured(1).replace(u',', u'.').toDouble();
        const int count = match.captured(2).isEmpty() ? 1 : match.captured(2).toInt();
        // The clamp keeps a mistyped count from flooding the list: "24x0" gives one span and
        // "24x900" gives fifty.
        for (int i = 0; i < std::clamp(count, 1, 50); ++i)
            spans.append(span);
    }
    return spans;
}

TBridgeFacts ReadBridgeFacts(TDatabase &database, int bridge)
{
    // The left joins keep a bridge that has no Common or State row: its missing columns come as
    // nulls and turn into empty text and zeros. No row at all therefore means that the bridge
    // itself is absent. The columns are read below by position, so their order here must match the
    // indexes.
    const auto rows = database.SelectRows(
        QStringLiteral("SELECT Brd_Title, Brd_Code, Cm_Obstacle, Cm_BridgeCircuit, Cm_BridgeLength, Cm_Width_G,"
                       " Cm_Width_G2, Cm_BuildingYear, Cm_InspectionDate, St_Advice, St_Answerable"
                       " FROM Bridge LEFT JOIN Common ON Cm_Bridge = Brd_No LEFT JOIN State ON St_Bridge = Brd_No"
                       " WHERE Brd_No = ?"),
        {bridge});
    if (rows.isEmpty())
        throw Exception(
            QStringLiteral("в демонстрационной базе нет моста %1 для его рисунков и документов").arg(bridge));
    const QVariantList &row = rows.first();
    TBridgeFacts facts;
    facts.Title = row[0].toString();
    facts.Code = row[1].toString();
    facts.Obstacle = row[2].toString();
    facts.Circuit = row[3].toString();
    facts.Length = row[4].toDouble();
    // The widths of the two directions are added; a null second width counts as zero.
    facts.Width = row[5].toDouble() + row[6].toDouble();
    facts.BuildingYear = row[7].toInt();
    // The first ten characters are the date in ISO form, so a value with a time, such as
    // "2023-06-15T00:00:00", still reads. Anything else leaves the date invalid.
    facts.InspectionDate = QDate::fromString(row[8].toString().left(10), Qt::ISODate);
    facts.Advice = row[9].toString();
    facts.Inspector = row[10].toString();
    facts.Spans = SpansOfCircuit(facts.Circuit, facts.Length);
    return facts;
}

// Numbers as a Russian reader writes them, whatever the process locale.
QString Metres(double value)
{
    // QString::number formats in the C locale, so the point is certain to be there to replace: 24
    // becomes "24,0" and 31.55 keeps one decimal.
    return QString::number(value, 'f', 1).replace(u'.', u',');
}

QString DateText(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("не указана");
}

enum class TObstacle
{
    Water,
    Ravine,
    Railway,
    Road
};

// Sorts the free text of the obstacle into the four cases the pictures can draw. The comparisons
// are case-sensitive.
TObstacle ObstacleOf(const QString &obstacle)
{
    // Rivers and streams are known by the abbreviation at the start, so the name that follows
    // cannot send them to another case.
    if (obstacle.startsWith(QStringLiteral("р.")) || obstacle.startsWith(QStringLiteral("руч.")))
        return TObstacle::Water;
    // Must come before the road test: "железная дорога" contains both "железн" and "дорог" and
    // would otherwise be drawn as a road.
    if (obstacle.contains(QStringLiteral("железн")))
        return TObstacle::Railway;
    if (obstacle.contains(QStringLiteral("дорог")))
        return TObstacle::Road;
    // The fallback as well: an empty or unknown obstacle is drawn as a ravine.
    return TObstacle::Ravine;
}

// --- Pictures ----------------------------------------------------------------------------------------

constexpr int PictureWidth = 960;
// With the caption strip taken off, 600 - 56 leaves 544 pixels of height for the drawing itself.
constexpr int PictureHeight = 600;
constexpr int CaptionHeight = 56;

// Sizes are in pixels rather than points, so the text fits the fixed pixel layout whatever
// resolution the image reports.
QFont DrawingFont(int pixelSize, bool bold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The caption strip under the drawing, its text cut with an ellipsis when too wide.
void DrawCaption(QPainter &painter, const QString &caption)
{
    // Fills the strip opaquely, so it has to be drawn last: it covers whatever the drawing left
    // below y = 544.
    const QRect strip(0, PictureHeight - CaptionHeight, PictureWidth, CaptionHeight);
    painter.fillRect(strip, QColor(238, 238, 232));
    painter.setPen(QColor(120, 120, 110));
    painter.drawLine(strip.topLeft(), strip.topRight());
    painter.setPen(Qt::black);
    painter.setFont(DrawingFont(17));
    // The same 16-pixel margins limit the text and the ellipsis, leaving 928 pixels for the
    // caption.
    const QRect text = strip.adjusted(16, 0, -16, 0);
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(caption, Qt::ElideRight, text.width()));
}

// Positions of the supports along the drawing: the ends and every joint between spans.
QList<double> SupportPositions(const QList<double> &spans, double left, double scale)
{
    // N spans give N + 1 positions, and span i lies between positions i and i + 1; the loops of
    // the drawings depend on that. For 24+42x3+24 drawn from 70 to 890, the scale is 820 / 174,
    // about 4.71, so the second support stands near 183.
    QList<double> positions{left};
    double x = left;
    for (double span : spans) {
        x += span * scale;
        positions.append(x);
    }
    return positions;
}

// Painted from back to front: ground, obstacle, supports, spans, railing, dimensions. Vertical
// positions are fixed in pixels and only the horizontal ones follow the span scheme, so the view
// is not to scale in height.
QImage DrawElevation(const TBridgeFacts &facts, const QString &caption)
{
    QImage image(PictureWidth, PictureHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    double total = 0;
    for (double span : facts.Spans)
        total += span;
    const double left = 70, right = PictureWidth - 70;
    // The lower bound of 1 prevents a division by zero when the scheme reads as zero-length spans.
    const double scale = (right - left) / std::max(total, 1.0);
    const double deckY = 200;
    const double groundY = 420;
    const QList<double> supports = SupportPositions(facts.Spans, left, scale);

    painter.setFont(DrawingFont(20, true));
    painter.drawText(QRectF(0, 16, PictureWidth, 30), Qt::AlignHCenter, QStringLiteral("Фасад ") + facts.Code);

    // The ground under the bridge, the obstacle in its middle.
    QPainterPath ground;
    ground.moveTo(0, deckY + 30);
    ground.lineTo(left, deckY + 30);
    const TObstacle obstacle = ObstacleOf(facts.Obstacle);
    // Water and a ravine get a bed 40 pixels deeper (460); under a road or a railway the ground
    // levels out at 420, where the roadway line is drawn.
    const double low = obstacle == TObstacle::Water || obstacle == TObstacle::Ravine ? groundY + 40 : groundY;
    // The two curves meet at the middle of the picture at height low, with level control points on
    // both sides, so the bed has no kink there.
    ground.cubicTo(left + (right - left) * 0.2, groundY, left + (right - left) * 0.3, low, PictureWidth / 2.0, low);
    ground.cubicTo(left + (right - left) * 0.7, low, left + (right - left) * 0.8, groundY, right, deckY + 30);
    ground.lineTo(PictureWidth, deckY + 30);
    ground.lineTo(PictureWidth, PictureHeight - CaptionHeight);
    ground.lineTo(0, PictureHeight - CaptionHeight);
    ground.closeSubpath();
    painter.setPen(QPen(QColor(110, 90, 60), 2));
    painter.setBrush(QColor(222, 208, 178));
    painter.drawPath(ground);
    if (obstacle == TObstacle::Water) {
        // The surface lies 10 pixels above groundY, and the rectangle reaches 2 pixels below the
        // bed, so no strip of ground shows between water and bottom.
        const double waterY = groundY - 10;
        const double from = left + (right - left) * 0.22, to = left + (right - left) * 0.78;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(150, 190, 230));
        painter.drawRect(QRectF(from, waterY, to - from, low - waterY + 2));
        painter.setPen(QPen(QColor(40, 90, 160), 2));
        painter.drawLine(QPointF(from, waterY), QPointF(to, waterY));
        // Ripples as upper half circles; Qt counts arc angles in sixteenths of a degree, hence 180
        // * 16. Stopping 30 short of the edge keeps the 24-pixel arcs inside the water.
        for (double x = from + 20; x < to - 30; x += 60)
            painter.drawArc(QRectF(x, waterY + 10, 24, 10), 0, 180 * 16);
    } else if (obstacle == TObstacle::Railway || obstacle == TObstacle::Road) {
        const double middle = PictureWidth / 2.0;
        painter.setPen(QPen(QColor(60, 60, 60), 3));
        painter.drawLine(QPointF(middle - 160, groundY), QPointF(middle + 160, groundY));
        if (obstacle == TObstacle::Railway) {
            painter.setPen(QPen(QColor(60, 60, 60), 2));
            for (double x = middle - 150; x <= middle + 150; x += 20)
                painter.drawLine(QPointF(x, groundY), QPointF(x, groundY + 6));
        }
    }

    // Supports: abutments at the ends, piers between the spans.
    painter.setPen(QPen(QColor(70, 70, 70), 1.5));
    painter.setBrush(QColor(190, 190, 185));
    for (int i = 0; i < supports.size(); ++i) {
        const double x = supports[i];
        const double t = (x - left) / std::max(right - left, 1.0);
        // The foot follows the bed: the sine is 0 at the banks and 1 in the middle. Over water a
        // middle pier has its foot at 420 + 40 + 30 = 490, one close to a bank near 450.
        const double foot = groundY + (low - groundY) * std::sin(t * M_PI) + 30;
        if (i == 0 || i == supports.size() - 1) {
            // The sign mirrors one set of offsets for both ends, so the abutment spreads away from
            // the bridge: at x = 70 its top runs from 74 to 44.
            const double outward = i == 0 ? -1 : 1;
            QPolygonF abutment;
            abutment << QPointF(x - outward * 4, deckY + 24) << QPointF(x + outward * 26, deckY + 24)
                     << QPointF(x + outward * 40, deckY + 110) << QPointF(x - outward * 10, deckY + 110);
            painter.drawPolygon(abutment);
        } else {
            // The shaft ends at foot - 10 and the footing starts at foot - 12, so the two overlap
            // and show no gap.
            painter.drawRect(QRectF(x - 7, deckY + 24, 14, foot - deckY - 34));
            painter.drawRect(QRectF(x - 18, foot - 12, 36, 12));
        }
    }

    // Span structures with their depth by span length, the railing above them.
    painter.setBrush(QColor(150, 160, 170));
    for (int i = 0; i + 1 < supports.size(); ++i) {
        // Ten pixels of depth per 18 m of span: 24 m gives about 13, 42 m about 23. The upper
        // bound of 24 is where the supports begin, so a long span does not run down into them; the
        // lower one keeps a short span visible.
        const double depth = std::clamp(facts.Spans[i] / 18.0 * 10.0, 8.0, 24.0);
        // One pixel is left free at either end, which shows the joint between neighbouring spans.
        painter.drawRect(QRectF(supports[i] + 1, deckY, supports[i + 1] - supports[i] - 2, depth));
    }
    painter.setPen(QPen(QColor(70, 70, 70), 1));
    painter.drawLine(QPointF(left, deckY - 14), QPointF(right, deckY - 14));
    for (double x = left; x <= right; x += 12)
        painter.drawLine(QPointF(x, deckY - 14), QPointF(x, deckY));

    // Dimension line of the spans.
    const double dimY = deckY - 48;
    painter.setFont(DrawingFont(14));
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(QPointF(left, dimY), QPointF(right, dimY));
    for (int i = 0; i < supports.size(); ++i) {
        painter.drawLine(QPointF(supports[i], dimY - 6), QPointF(supports[i], dimY + 6));
        // There is one support more than there are spans, so the last tick has no label. The 'g'
        // format drops trailing zeros: "24" and "31,5", unlike Metres.
        if (i + 1 < supports.size())
            painter.drawText(QRectF(supports[i], dimY - 24, supports[i + 1] - supports[i], 18), Qt::AlignCenter,
                             QString::number(facts.Spans[i], 'g', 4).replace(u'.', u','));
    }
    painter.drawText(QRectF(left, dimY - 52, right - left, 20), Qt::AlignCenter,
                     QStringLiteral("Длина моста %1 м").arg(Metres(facts.Length)));

    DrawCaption(painter, caption);
    return image;
}

QImage DrawPlan(const TBridgeFacts &facts, const QString &caption)
{
    QImage image(PictureWidth, PictureHeight, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 246));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    double total = 0;
    for (double span : facts.Spans)
        total += span;
    const double left = 90, right = PictureWidth - 90;
    // As in the elevation, the scale fills the width with the sum of the spans and is guarded
    // against a zero sum.
    const double scale = (right - left) / std::max(total, 1.0);
    // The width is drawn larger than to scale, or a long bridge would be a line.
    const double deckWidth = std::clamp((facts.Width + 3.0) * 9.0, 80.0, 200.0);
    const double middleY = (PictureHeight - CaptionHeight) / 2.0 + 10;
    // The deck is drawn at 9 pixels per metre of the carriageway plus 3 m: a carriageway of 8 m
    // gives 99 pixels. The limits 80 and 200 take over below about 5.9 m and above about 19.2 m,
    // so the width in the picture is not to be measured.
    const QRectF deck(left, middleY - deckWidth / 2, right - left, deckWidth);
    const QList<double> supports = SupportPositions(facts.Spans, left, scale);

    painter.setFont(DrawingFont(20, true));
    painter.drawText(QRectF(0, 16, PictureWidth, 30), Qt::AlignHCenter, QStringLiteral("План ") + facts.Code);

    // What the bridge crosses, across the picture under it.
    const double middleX = PictureWidth / 2.0;
    // Drawn before the approaches and the deck, which are opaque and so hide the part that passes
    // under the bridge.
    switch (ObstacleOf(facts.Obstacle)) {
    case TObstacle::Water: {
        QPainterPath river;
        const double half = std::min((right - left) * 0.25, 220.0);
        river.moveTo(middleX - half, 60);
        // The left bank is drawn downwards and the right one back upwards. Both bend left near y =
        // 200 and right near y = 380, so the river winds and keeps roughly its width.
        river.cubicTo(middleX - half - 40, 200, middleX - half + 50, 380, middleX - half,
                      PictureHeight - CaptionHeight);
        river.lineTo(middleX + half, PictureHeight - CaptionHeight);
        river.cubicTo(middleX + half + 40, 380, middleX + half - 50, 200, middleX + half, 60);
        river.closeSubpath();
        painter.setPen(QPen(QColor(40, 90, 160), 2));
        painter.setBrush(QColor(170, 205, 235));
        painter.drawPath(river);
        painter.setFont(DrawingFont(15));
        painter.drawText(QRectF(middleX - half, 70, 2 * half, 24), Qt::AlignCenter, facts.Obstacle);
        break;
    }
    case TObstacle::Railway:
        painter.setPen(QPen(QColor(60, 60, 60), 2));
        // Two tracks, the rails of one at -30 and -18 from the middle, of the other at 18 and 30.
        for (double offset : {-30.0, -18.0, 18.0, 30.0})
            painter.drawLine(QPointF(middleX + offset, 60), QPointF(middleX + offset, PictureHeight - CaptionHeight));
        break;
    case TObstacle::Road:
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 200, 200));
        painter.drawRect(QRectF(middleX - 50, 60, 100, PictureHeight - CaptionHeight - 60));
        break;
    case TObstacle::Ravine:
        painter.setPen(QPen(QColor(110, 90, 60), 1, Qt::DashLine));
        for (double offset : {-140.0, -90.0, 90.0, 140.0})
            painter.drawLine(QPointF(middleX + offset, 60), QPointF(middleX + offset, PictureHeight - CaptionHeight));
        break;
    }

    // Approaches, the deck and the supports under it (dashed).
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(215, 215, 210));
    painter.drawRect(QRectF(0, middleY - deckWidth / 2 + 10, left, deckWidth - 20));
    painter.drawRect(QRectF(right, middleY - deckWidth / 2 + 10, PictureWidth - right, deckWidth - 20));
    painter.setPen(QPen(QColor(50, 50, 50), 2));
    painter.setBrush(QColor(185, 185, 180));
    painter.drawRect(deck);
    painter.setPen(QPen(QColor(80, 80, 80), 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    // Drawn over the deck without a fill, so the dashes show the supports as hidden lines; they
    // stick out 14 pixels on both sides.
    for (double x : supports)
        painter.drawRect(QRectF(x - 6, deck.top() - 14, 12, deck.height() + 28));
    painter.setPen(QPen(Qt::white, 3, Qt::DashLine));
    // The centre line runs across the whole picture, approaches included, so it must follow their
    // fill and the deck's.
    painter.drawLine(QPointF(0, middleY), QPointF(PictureWidth, middleY));
    painter.setPen(QPen(QColor(50, 50, 50), 1));
    painter.drawLine(deck.topLeft() + QPointF(0, 8), deck.topRight() + QPointF(0, 8));
    painter.drawLine(deck.bottomLeft() - QPointF(0, 8), deck.bottomRight() - QPointF(0, 8));

    // Sizes and the north arrow.
    painter.setFont(DrawingFont(14));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(left, deck.bottom() + 20, right - left, 20), Qt::AlignCenter,
                     QStringLiteral("L = %1 м, схема %2 м").arg(Metres(facts.Length), facts.Circuit));
    painter.drawText(QRectF(right - 220, deck.top() - 40, 220, 20), Qt::AlignRight,
                     QStringLiteral("Г = %1 м").arg(Metres(facts.Width)));
    // The tip of the north arrow is 30 pixels above this point and its tail 20 below. Place and
    // direction are fixed, as the facts hold no orientation.
    const QPointF arrow(PictureWidth - 50, 90);
    QPolygonF head;
    head << arrow + QPointF(0, -30) << arrow + QPointF(10, 0) << arrow + QPointF(-10, 0);
    painter.setBrush(Qt::black);
    painter.drawPolygon(head);
    painter.drawLine(arrow, arrow + QPointF(0, 20));
    painter.drawText(QRectF(arrow.x() - 20, arrow.y() + 20, 40, 20), Qt::AlignCenter, QStringLiteral("С"));

    DrawCaption(painter, caption);
    return image;
}

// A general view with the softness of a photograph: gradients, a silhouette and a little grain. The
// grain comes from a generator seeded by the bridge, so a rebuild draws the same picture.
QImage DrawView(int bridge, const TBridgeFacts &facts, const QString &caption)
{
    // A new QImage has undefined pixels and this one is not filled as a whole. The layers must
    // cover it between them: sky to 300, hills down to 320, the lower ground to 544 and the
    // caption strip below. Moving one edge means moving its neighbour.
    QImage image(PictureWidth, PictureHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double horizon = 300;
    const double bottom = PictureHeight - CaptionHeight;

    QLinearGradient sky(0, 0, 0, horizon);
    sky.setColorAt(0, QColor(92, 140, 205));
    sky.setColorAt(0.7, QColor(182, 208, 232));
    sky.setColorAt(1, QColor(232, 226, 210));
    painter.fillRect(QRectF(0, 0, PictureWidth, horizon), sky);

    QLinearGradient hills(0, 200, 0, horizon + 20);
    hills.setColorAt(0, QColor(96, 128, 96));
    hills.setColorAt(1, QColor(58, 84, 58));
    QPainterPath far;
    far.moveTo(0, horizon);
    far.cubicTo(200, 200, 380, 260, 520, 235);
    far.cubicTo(700, 205, 820, 270, PictureWidth, 230);
    far.lineTo(PictureWidth, horizon + 20);
    far.lineTo(0, horizon + 20);
    far.closeSubpath();
    painter.fillPath(far, hills);

    // Only water changes the foreground; the other obstacles share the green one.
    const bool water = ObstacleOf(facts.Obstacle) == TObstacle::Water;
    QLinearGradient low(0, horizon, 0, bottom);
    low.setColorAt(0, water ? QColor(120, 150, 170) : QColor(120, 130, 90));
    low.setColorAt(1, water ? QColor(50, 80, 105) : QColor(80, 92, 55));
    painter.fillRect(QRectF(0, horizon + 20, PictureWidth, bottom - horizon - 20), low);

    // The bridge against the light: deck, railing and piers, in perspective towards the right.
    const QList<double> spans = facts.Spans;
    const double from = 40, to = PictureWidth - 40;
    const double nearY = 330, farY = 280;
    // Height of the deck line at x, falling evenly from 330 at the near end to 280 at the far one,
    // so 305 in the middle. Deck, railing and piers all take their height from it and stay in
    // line.
    auto deckAt = [&](double x) {
        return nearY + (farY - nearY) * (x - from) / (to - from);
    };
    QLinearGradient steel(0, farY, 0, nearY + 30);
    steel.setColorAt(0, QColor(72, 74, 80));
    steel.setColorAt(1, QColor(40, 42, 46));
    QPainterPath deck;
    deck.moveTo(from, deckAt(from) - 4);
    deck.lineTo(to, deckAt(to) - 3);
    deck.lineTo(to, deckAt(to) + 10);
    deck.lineTo(from, deckAt(from) + 26);
    deck.closeSubpath();
    painter.fillPath(deck, steel);
    // The railing, its posts shorter with the distance.
    painter.setPen(QPen(QColor(30, 30, 34), 1.5));
    // The railing is 14 pixels high at the near end and 8 at the far one.
    auto railAt = [&](double x) {
        return 14 - 6 * (x - from) / (to - from);
    };
    painter.drawLine(QPointF(from, deckAt(from) - 4 - railAt(from)), QPointF(to, deckAt(to) - 3 - railAt(to)));
    for (double x = from; x <= to; x += 22)
        painter.drawLine(QPointF(x, deckAt(x) - 4), QPointF(x, deckAt(x) - 4 - railAt(x)));
    double total = 0;
    for (double span : spans)
        total += span;
    double x = from;
    // Stops before the last span, so piers stand at the inner joints only and a bridge of one span
    // gets none.
    for (int i = 0; i + 1 < spans.size(); ++i) {
        x += spans[i] / std::max(total, 1.0) * (to - from);
        // Share of the way to the far end, which shrinks the pier with distance: from near to far
        // its width goes from 18 towards 10 and its height from 170 towards 80.
        const double t = (x - from) / (to - from);
        const double top = deckAt(x) + 24 - 12 * t;
        const double width = 18 - 8 * t;
        painter.fillRect(QRectF(x - width / 2, top, width, 170 - 90 * t), QColor(52, 54, 58));
    }
    if (water) {
        // A soft reflection under the deck.
        painter.setOpacity(0.25);
        painter.fillRect(QRectF(from, nearY + 120, to - from, 16), QColor(30, 40, 50));
        painter.setOpacity(1);
    }
    // The painter must let go of the image before its pixels are changed directly and before a
    // second painter opens on it, since an image takes one painter at a time.
    painter.end();

    QRandomGenerator grain(quint32(20240 + bridge));
    // Stops at the caption strip; the caption is drawn afterwards, so its text gets neither grain
    // nor shading.
    for (int y = 0; y < int(bottom); ++y) {
        // Format_RGB32 stores a pixel as one 32-bit QRgb, which is what makes this cast valid.
        // Another image format would need other code here.
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int px = 0; px < PictureWidth; ++px) {
            // From -8 to 8. The same value goes to all three channels, so the grain changes
            // brightness and not colour. One number is taken per pixel in row order; another order
            // would give a different picture for the same seed.
            const int noise = int(grain.bounded(17)) - 8;
            // A darker frame, as a lens gives.
            const double dx = (px - PictureWidth / 2.0) / (PictureWidth / 2.0);
            const double dy = (y - bottom / 2) / (bottom / 2);
            // 1 in the middle, 0.82 at the middle of an edge and 0.64 in a corner, where a channel
            // of 200 drops to about 128 before the grain.
            const double shade = 1.0 - 0.18 * (dx * dx + dy * dy);
            auto channel = [&](int value) {
                // Without the clamp, grain on a very dark or very bright pixel would leave 0..255
                // and wrap around in qRgb.
                return std::clamp(int(value * shade) + noise, 0, 255);
            };
            const QRgb c = line[px];
            line[px] = qRgb(channel(qRed(c)), channel(qGreen(c)), channel(qBlue(c)));
        }
    }

    QPainter captionPainter(&image);
    captionPainter.setRenderHint(QPainter::Antialiasing);
    DrawCaption(captionPainter, caption);
    return image;
}

// --- Documents ---------------------------------------------------------------------------------------

QByteArray MakeNote(const TBridgeFacts &facts)
{
    // An unknown year leaves its line blank, while an unknown date is written out by DateText. The
    // three values of the scheme line are passed in a single arg call, so a percent sign in the
    // scheme text is not taken for a place marker.
    QStringList lines{
        QStringLiteral("АКТ ПЕРИОДИЧЕСКОГО ОСМОТРА"),
        QString(),
        QStringLiteral("Сооружение: ") + facts.Title,
        QStringLiteral("Код сооружения: ") + facts.Code,
        QStringLiteral("Дата осмотра: ") + DateText(facts.InspectionDate),
        QStringLiteral("Год постройки: ") + (facts.BuildingYear > 0 ? QString::number(facts.BuildingYear) : QString()),
        QStringLiteral("Схема: %1 м, длина %2 м, ширина проезжей части %3 м")
            .arg(facts.Circuit, Metres(facts.Length), Metres(facts.Width)),
        QString(),
        QStringLiteral("Рекомендации:"),
    };
    // Empty parts are skipped, so "a; b;" gives two lines and no bare dash at the end.
    for (const QString &advice : facts.Advice.split(u';', Qt::SkipEmptyParts))
        lines << QStringLiteral("  - ") + advice.trimmed();
    // The closing empty string makes the join end the last line with a line break too.
    lines << QString() << QStringLiteral("Осмотр выполнил: ") + facts.Inspector << QString();
    // Text documents of this kind come from Windows machines: CR LF.
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

QByteArray MakeDefectList(TDatabase &database, int bridge, const TBridgeFacts &facts)
{
    // The five columns come in the order of the table header after "№"; the cell loop below copies
    // them by position.
    const auto rows = database.SelectRows(
        QStringLiteral("SELECT Def_Element, Def_Localization, Def_Description, Def_CategSafety, Def_CategTimeFailure"
                       " FROM Defect WHERE Def_BrdNo = ? ORDER BY Def_No"),
        {bridge});
    // Text from the database is escaped before it enters the markup, here and in the cells, so a
    // "<" or "&" in a description shows as written.
    QString html =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<title>"
                       "Ведомость дефектов</title>\n</head>\n<body>\n<h1>Ведомость дефектов</h1>\n<p>")
        + facts.Title.toHtmlEscaped() + QStringLiteral("<br>Дата осмотра: ") + DateText(facts.InspectionDate)
        + QStringLiteral("</p>\n<table border=\"1\">\n<tr><th>№</th><th>Элемент</th>"
                         "<th>Место</th><th>Описание</th><th>Кат. безопасности</th><th>Кат. долговечности</th></tr>\n");
    // A running number for the reader, counted from 1; it is not Def_No, which only sets the
    // order.
    int number = 0;
    for (const QVariantList &row : rows) {
        html += QStringLiteral("<tr><td>%1</td>").arg(++number);
        for (int i = 0; i < 5; ++i)
            html += QStringLiteral("<td>") + row[i].toString().toHtmlEscaped() + QStringLiteral("</td>");
        html += QStringLiteral("</tr>\n");
    }
    // The colspan covers the number column and the five data columns, so it has to change together
    // with them.
    if (rows.isEmpty())
        html += QStringLiteral("<tr><td colspan=\"6\">Дефектов не обнаружено</td></tr>\n");
    html += QStringLiteral("</table>\n</body>\n</html>\n");
    return html.toUtf8();
}

QByteArray MakeSpanTable(const TBridgeFacts &facts)
{
    // With the byte-order mark spreadsheet programs read the Cyrillic header as UTF-8.
    QByteArray csv("\xEF\xBB\xBF");
    // Fields are separated by semicolons because the comma is the decimal sign in Metres.
    csv += QStringLiteral("№ ПС;Длина пролета, м;От начала моста, м\r\n").toUtf8();
    // Sum of the spans before the current one, raised after its row is written. For 24+42x3+24 the
    // rows start at 0,0, then 24,0, 66,0, 108,0 and 150,0. The exact values are summed and rounded
    // only for display.
    double start = 0;
    for (int i = 0; i < facts.Spans.size(); ++i) {
        csv += QStringLiteral("%1;%2;%3\r\n").arg(i + 1).arg(Metres(facts.Spans[i]), Metres(start)).toUtf8();
        start += facts.Spans[i];
    }
    return csv;
}

// --- Rows --------------------------------------------------------------------------------------------

struct TObjectRow
{
    QString Name;
    // Shown as the type of the object and, for pictures, also handed to Qt as the name of the
    // image format. It must therefore stay a name QImage can write, such as PNG or JPEG.
    QString Type;
    QString Caption;
    QString FileName; // a picture's file in the folder, a document's name inside its blob
    // Goes into the blob of a document together with its file name.
    QByteArray MimeType;
};

// FileName must depend on the bridge and the kind alone: AddDemoObjects first calls this with
// empty facts to check the names and later with the real ones, and both calls must give the same
// name. The other fields may use the facts.
TObjectRow RowOf(int bridge, TObjectKind kind, const TBridgeFacts &facts)
{
    // Pictures of all bridges share one folder, so the name carries the bridge padded to three
    // digits: 8 gives "b008_". Documents need no prefix, as they are stored in blobs of their own.
    const QString prefix = QStringLiteral("b%1_").arg(bridge, 3, 10, QLatin1Char('0'));
    switch (kind) {
    case TObjectKind::Elevation:
        return {QStringLiteral("Фасад"), QStringLiteral("PNG"),
                QStringLiteral("Фасад моста по схеме %1 м, длина %2 м").arg(facts.Circuit, Metres(facts.Length)),
                prefix + QStringLiteral("facade.png"), "image/png"};
    case TObjectKind::Plan:
        return {
            QStringLiteral("План моста"), QStringLiteral("PNG"),
            QStringLiteral("План моста, проезжая часть %1 м, препятствие: %2").arg(Metres(facts.Width), facts.Obstacle),
            prefix + QStringLiteral("plan.png"), "image/png"};
    case TObjectKind::View:
        return {QStringLiteral("Общий вид"), QStringLiteral("JPEG"),
                QStringLiteral("Общий вид сооружения, съемка %1").arg(DateText(facts.InspectionDate)),
                prefix + QStringLiteral("view.jpg"), "image/jpeg"};
    case TObjectKind::Note:
        return {QStringLiteral("Акт осмотра"), QStringLiteral("Текстовый документ"),
                QStringLiteral("Акт периодического осмотра"), QStringLiteral("Акт осмотра.txt"), "text/plain"};
    case TObjectKind::DefectList:
        return {QStringLiteral("Ведомость дефектов"), QStringLiteral("Документ HTML"),
                QStringLiteral("Ведомость дефектов по результатам осмотра"), QStringLiteral("Ведомость дефектов.html"),
                "text/html"};
    case TObjectKind::SpanTable:
        return {QStringLiteral("Пролетные строения"), QStringLiteral("Таблица CSV"),
                QStringLiteral("Длины пролетов по схеме %1 м").arg(facts.Circuit),
                QStringLiteral("Пролетные строения.csv"), "text/csv"};
    }
    return {};
}

void WritePicture(const QImage &image, const QString &path, const char *format)
{
    // QSaveFile writes to a temporary file and puts it in place on commit. If opening, encoding or
    // committing fails, an earlier picture of that name stays as it was and the exception ends the
    // build of the objects.
    QSaveFile file(path);
    // The format is compared through QByteArray because comparing two char pointers would compare
    // addresses. JPEG gets quality 88; -1 leaves the setting to Qt.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, format, format == QByteArray("JPEG") ? 88 : -1)
        || !file.commit())
        throw Exception(QStringLiteral("не удалось записать рисунок %1: %2").arg(path, file.errorString()));
}

} // namespace

QString DemoPictureFolder(const QString &databaseFolder)
{
    // Made absolute first, so the result does not change with the current directory.
    // AddDemoObjects takes its folder from here as well, so the two cannot differ.
    return QDir(QFileInfo(databaseFolder).absoluteFilePath()).filePath(QStringLiteral("Pictures"));
}

// Needs the demonstration bridges, their state and their defects to be in the database already,
// since the contents are read from them. It opens no transaction itself, and files written before
// an exception stay on disk.
void AddDemoObjects(TDatabase &database, const QString &databaseFolder)
{
    const QDir base(QFileInfo(databaseFolder).absoluteFilePath());
    const QDir folder(DemoPictureFolder(databaseFolder));
    // Every stored name first, so that a refusal leaves no picture behind.
    for (const TDemoObject &object : DemoObjects) {
        if (!IsPicture(object.Kind))
            continue;
        // The same relative path that is later stored in Obj_Source, so what is measured here is
        // what the column must hold.
        const QString source = base.relativeFilePath(folder.filePath(RowOf(object.Bridge, object.Kind, {}).FileName));
        if (source.size() > SourceSize)
            throw Exception(QStringLiteral("путь к рисунку %1 длиннее %2 знаков, допустимых для файла рисунка")
                                .arg(source)
                                .arg(SourceSize));
    }
    // mkpath also succeeds when the folder is already there, so a rebuild into the same place goes
    // on and replaces the pictures.
    if (!QDir().mkpath(folder.path()))
        throw Exception(QStringLiteral("не удалось создать папку %1").arg(folder.path()));

    // Counts pictures and documents together from 1 without looking at rows already in BrdObj, so
    // the numbers from 1 up must be free there.
    int objectNo = 0;
    int lastBridge = 0, pictureNumber = 0;
    for (const TDemoObject &object : DemoObjects) {
        const TBridgeFacts facts = ReadBridgeFacts(database, object.Bridge);
        const TObjectRow row = RowOf(object.Bridge, object.Kind, facts);
        // Picture numbers start again at 1 for the next bridge. Bridge 1 has objects 1 to 4, of
        // which three are pictures 1 to 3 and the note has no picture number; bridge 3 goes on
        // with object 5 as its picture 1.
        if (object.Bridge != lastBridge) {
            lastBridge = object.Bridge;
            pictureNumber = 0;
        }
        ++objectNo;
        // Without an inspection date the creation date falls back to a fixed day, not today's, so
        // a rebuild gives the same rows. The date column below stays null in that case.
        const QString created =
            (facts.InspectionDate.isValid() ? facts.InspectionDate : QDate(2024, 1, 15)).toString(Qt::ISODate);
        const QVariant date = facts.InspectionDate.isValid() ? QVariant(facts.InspectionDate) : QVariant();
        // Shared by both branches: eleven values in the order of the columns, with Obj_Disk fixed
        // to NULL. A column added here needs a value in both calls.
        const QString insert = QStringLiteral(
            "INSERT INTO BrdObj (Obj_No, Obj_Bridge, Obj_PictureNumber, Obj_Name, Obj_Text, Obj_Note, Obj_ControlData,"
            " Obj_TypeID, Obj_Type, Obj_Disk, Obj_Source, CreateDate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?)");
        if (IsPicture(object.Kind)) {
            const QString path = folder.filePath(row.FileName);
            QImage image;
            if (object.Kind == TObjectKind::Elevation)
                image = DrawElevation(facts, row.Caption);
            else if (object.Kind == TObjectKind::Plan)
                image = DrawPlan(facts, row.Caption);
            else
                image = DrawView(object.Bridge, facts, row.Caption);
            // The file is written before its row, so a failed write throws before a row can point
            // to a missing picture.
            WritePicture(image, path, row.Type.toLatin1().constData());
            // Relative to the database, so that a copy of its folder shows its own pictures.
            database.ExecSQL(insert, {objectNo, object.Bridge, ++pictureNumber, row.Name, row.Caption,
                                      QStringLiteral("Рисунок демонстрационной базы"), date, QStringLiteral("G"),
                                      row.Type, base.relativeFilePath(path), created + QStringLiteral(" 10:00:00")});
        } else {
            QByteArray content;
            if (object.Kind == TObjectKind::Note)
                content = MakeNote(facts);
            else if (object.Kind == TObjectKind::DefectList)
                content = MakeDefectList(database, object.Bridge, facts);
            else
                content = MakeSpanTable(facts);
            // A document has neither a picture number nor a source file; both columns are null.
            database.ExecSQL(insert, {objectNo, object.Bridge, QVariant(), row.Name, row.Caption,
                                      QStringLiteral("Документ хранится в базе данных"), date, QStringLiteral("O"),
                                      row.Type, QVariant(), created + QStringLiteral(" 10:00:00")});
            // Ole_No repeats the Obj_No of the row just added, which is what ties the content to
            // its object.
            database.ExecSQL(QStringLiteral("INSERT INTO BrdOle (Ole_No, Ole_Data) VALUES (?, ?)"),
                             {objectNo, EncodeDocumentBlob(row.FileName, QString::fromLatin1(row.MimeType), content)});
        }
    }
}
