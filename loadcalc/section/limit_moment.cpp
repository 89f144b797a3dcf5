/*
 * Finds the limit moment by balancing the reinforcement force against the compressed concrete and
 * taking the lever arm between them. Run limits the flange width, cuts the section into four
 * stacked trapezoid zones, caps the compressed area, finds the zone where its boundary falls and
 * gets the moment from the centroid. Each step appends its line to the optional protocol as it
 * goes, so a failed calculation leaves the lines up to the failure. The outer functions close the
 * HTML, write it to the file and open it.
 */
#include "loadcalc/section/limit_moment.h"

#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "loadcalc/section/polygon.h"
#include "platform/base/exceptions.h"
#include "platform/office/private_output.h"
#include "platform/shell/shell_open.h"
#include "platform/text/format.h"

#include <QDir>

#include <cmath>
#include <vector>

namespace {

double R6(double x)
{
    return RoundToDecimals(6, x);
}

// The numbers as Format writes them, each escaped for HTML; the markup of `fmt` is the program's own.
QString Html(QString fmt, std::initializer_list<double> values)
{
    // Every %g becomes %s because the numbers go in as text already formatted and escaped; the
    // values must stand in the order of the placeholders.
    fmt.replace(QStringLiteral("%g"), QStringLiteral("%s"));
    QVariantList args;
    for (double value : values)
        args.append(Format(QStringLiteral("%g"), {value}).toHtmlEscaped());
    return Format(fmt, args);
}

[[noreturn]] void ZeroDivisor(const QString &what)
{
    throw Exception(QStringLiteral("Расчет предельного момента невозможен: %1 (деление на ноль).").arg(what));
}

// Depth within a zone of height h whose width goes linearly from w1 to w2, holding the area a.
double ZoneDepth(double h, double w1, double w2, double a)
{
    // With equal widths the quadratic below would divide by zero, so a rectangle's depth is simply
    // area over width.
    if (w2 == w1) {
        if (w1 == 0)
            ZeroDivisor(QStringLiteral("ширина сжатой зоны равна нулю"));
        return R6(a / w1);
    }
    // Positive root of w1*y + (w2 - w1)*y*y/(2h) = a, the inverse of ZoneArea. With h = 0.1, w1 =
    // 1, w2 = 0.6 and a = 0.08 it is (0.06 - 0.1) / -0.4 = 0.1, the full height.
    return R6((std::sqrt(h * (h * w1 * w1 + 2 * a * (w2 - w1))) - w1 * h) / (w2 - w1));
}

// Area of a zone above depth y.
double ZoneArea(double h, double w1, double w2, double y)
{
    // A zone of no height holds nothing, and the test also keeps h out of the divisor.
    return h > 0 ? w1 * y + (w2 - w1) * y * y / (2 * h) : 0;
}

// A horizontal slice of the section: Top is measured down from the beam's top, W1 is the width at
// its upper edge and W2 at its lower one, linear in between.
struct TZone
{
    double Top = 0;
    double Height = 0;
    double W1 = 0;
    double W2 = 0;
    double Area = 0;
};

class TLimitMomentCalc
{
public:
    TLimitMomentCalc(const TLimitMomentSection &s, QStringList *protocol)
        : m_s(s)
        , m_out(protocol)
    {}

    // Works in the order header, flange, zones, cap, moment; each step reads values the earlier
    // ones may have changed in m_s.
    double Run();

private:
    void Out(const QString &line)
    {
        if (m_out)
            m_out->append(line);
    }
    void OutBr(const QString &line) { Out(line + QStringLiteral("<br>")); }
    void WriteHeader();
    double AreaAbove(double depth) const;
    double CentroidDepth(int zoneCount, double y, double area) const;

    // A copy, since Run overwrites B, TEnd and As with the values the calculation really uses.
    TLimitMomentSection m_s;
    QStringList *m_out;
    TZone m_zones[4];
};

// Must run before anything in m_s is adjusted, so that the protocol shows the input as given. The
// last list is left open for the calculation lines; CloseProtocol ends it.
void TLimitMomentCalc::WriteHeader()
{
    const TLimitMomentSection &s = m_s;
    for (const char *line :
         {"<html>", "<head>", "<meta name=\"generator\" content=\"Velmarod\">", "<meta charset=\"utf-8\">",
          "<title>Протокол расчета предельного момента</title>", "</head>", "<body lang=RU>",
          "<font size=4 face=Arial><p align=center>Расчет предельного момента</font><font size=4></p>"
          "<u>Исходные данные:</u></font>",
          "<ul>"})
        Out(QString::fromUtf8(line));
    OutBr(Html(QStringLiteral("R<sub>b</sub> = %gМПа, R<sub>s</sub> = %gМПа, A<sub>s</sub> = %gм<sup>2</sup>, "
                              "a<sub>s</sub> = %gм"),
               {s.Rb, s.Rs, s.As, s.AsDistance}));
    OutBr(QStringLiteral("Размеры балки:"));
    Out(QStringLiteral("<ul>"));
    OutBr(Html(QStringLiteral("высота: h = %gм"), {s.H}));
    if (s.BwTop > s.BwBot)
        OutBr(Html(QStringLiteral("толщина ребра: вверху %gм, внизу %gм"), {s.BwTop, s.BwBot}));
    else
        OutBr(Html(QStringLiteral("толщина ребра: %gм"), {s.BwTop}));
    OutBr(Html(QStringLiteral("ширина полки: b = %gм"), {s.B}));
    if (s.TRoot > s.TEnd)
        OutBr(Html(QStringLiteral("толщина полки: в корне консоли %gм, на конце консоли %gм"), {s.TRoot, s.TEnd}));
    else
        OutBr(Html(QStringLiteral("толщина полки: %gм"), {s.TEnd}));
    if (s.Hs != 0)
        OutBr(Html(QStringLiteral("утолщение вверху ребра: толщина %gм, ширина %gм"), {s.S, s.Hs}));
    Out(QStringLiteral("</ul>"));
    Out(QStringLiteral("</ul>"));
    Out(QStringLiteral("<font size=4><u>Расчет по прочности нормального сечения (СНиП 2.05.03-84):</u></font>"));
    Out(QStringLiteral("<ul>"));
}

double TLimitMomentCalc::AreaAbove(double depth) const
{
    double area = 0;
    for (const TZone &zone : m_zones) {
        // The zones follow one another downwards without gaps, so the first one starting at or
        // below the depth ends the sum. A depth under the last zone gives the total area, without
        // the bottom bracket.
        if (depth <= zone.Top)
            break;
        if (depth >= zone.Top + zone.Height)
            area += zone.Area;
        else
            area += ZoneArea(zone.Height, zone.W1, zone.W2, depth - zone.Top);
    }
    return area;
}

// Depth of the centroid of the zones before `zoneCount` and of the top y of that zone, whose width at y
// is taken so that this last part holds `area` exactly.
double TLimitMomentCalc::CentroidDepth(int zoneCount, double y, double area) const
{
    std::vector<std::pair<double, double>> profile; // depth, width
    for (int i = 0; i < zoneCount; ++i) {
        profile.emplace_back(m_zones[i].Top, m_zones[i].W1);
        profile.emplace_back(m_zones[i].Top + m_zones[i].Height, m_zones[i].W2);
    }
    const TZone &last = m_zones[zoneCount];
    // Solves (W1 + width) / 2 * y = area for the lower width, which absorbs the rounding of y: W1
    // = 0.2, y = 0.1 and area = 0.025 give 0.3. At y = 0 the part is empty and the division is
    // avoided.
    const double width = y > 0 ? 2 * area / y - last.W1 : last.W1;
    profile.emplace_back(last.Top, last.W1);
    profile.emplace_back(last.Top + y, width);
    std::vector<double> vertices;
    // The outline is symmetric about x = 0: down the right side at half the width, then back up
    // the left. Depths are entered as negative y, hence the minus on the result; the clockwise
    // direction does not affect the centroid.
    for (auto it = profile.begin(); it != profile.end(); ++it) {
        vertices.push_back(it->second / 2);
        vertices.push_back(-it->first);
    }
    for (auto it = profile.rbegin(); it != profile.rend(); ++it) {
        vertices.push_back(-it->second / 2);
        vertices.push_back(-it->first);
    }
    return -PolygonProperties(vertices).Y;
}

double TLimitMomentCalc::Run()
{
    TLimitMomentSection &s = m_s;
    WriteHeader();
    const double h0 = s.H - s.AsDistance;
    OutBr(Html(QStringLiteral("Рабочая высота сечения: h<sub>o</sub> = h - a<sub>s</sub> = %gм"), {h0}));

    const bool swell = s.S != 0 || s.Hs != 0;
    double e = 0, g = 0, j = 0;
    if (swell) {
        if (s.B == s.BwTop)
            ZeroDivisor(QStringLiteral("ширина полки b равна толщине ребра вверху"));
        if (s.H - s.Hb - s.TRoot == 0)
            ZeroDivisor(QStringLiteral("высота ребра под полкой h - hb - t равна нулю"));
        // The flange tapers over (B - BwTop) / 2, so e is how much thinner it is at the outer edge
        // of the swell than at the rib. In the same way g is the growth of the rib's half-width
        // over the height Hs.
        e = 2 * s.S * (s.TRoot - s.TEnd) / (s.B - s.BwTop);
        g = s.Hs * (s.BwBot - s.BwTop) / 2 / (s.H - s.Hb - s.TRoot);
        if (s.S - g == 0)
            ZeroDivisor(QStringLiteral("ширина утолщения вверху ребра равна изменению толщины ребра"));
        // Height to width of the swell, which decides below whether it counts as part of the rib.
        j = (e + s.Hs) / (s.S - g);
    }

    // hf is the mean thickness of the flange overhang, and bf the greatest flange width the
    // calculation may use, six hf on each side. Without a swell, TRoot = 0.2, TEnd = 0.15 and
    // BwTop = 0.2 give hf = 0.175 and bf = 2.3.
    double hf, bf;
    if (!swell) {
        hf = (s.TRoot + s.TEnd) / 2;
        bf = s.BwTop + 12 * hf;
    } else if (j >= 3) {
        // A steep swell widens the rib by S on each side, so the mean thickness is taken only from
        // its outer edge, TRoot - e, to the flange end.
        hf = (s.TRoot + s.TEnd - e) / 2;
        bf = s.BwTop + 2 * s.S + 12 * hf;
    } else {
        // One half of the flange outside the rib, the swell included.
        const std::vector<double> half{s.BwTop / 2,       0,
                                       s.B / 2,           0,
                                       s.B / 2,           -s.TEnd,
                                       s.BwTop / 2 + s.S, -(s.TRoot - e),
                                       s.BwTop / 2 + g,   -(s.TRoot + s.Hs),
                                       s.BwTop / 2,       -s.TRoot};
        // A flatter swell is spread over the overhang: half the flange's area divided by (B -
        // BwTop) / 2. The vertices run clockwise and give a negative area, hence the abs.
        hf = 2 * std::abs(PolygonArea(half)) / (s.B - s.BwTop);
        bf = s.BwTop + 12 * hf;
    }
    bf = R6(bf);
    if (s.B > bf) {
        OutBr(Html(QStringLiteral("Ширина полки балки, вводимая в расчет: b = %gм"), {bf}));
        if (s.TRoot > s.TEnd) {
            // Thickness where the flange is cut off, by the old slope: B = 2.6, bf = 2.3, BwTop =
            // 0.2, TEnd = 0.15 and TRoot = 0.2 give 0.15625. It needs the old B, so B is replaced
            // afterwards; the slope stays the same, so e remains valid.
            s.TEnd = RoundToDecimals(5, s.TEnd + (s.TRoot - s.TEnd) * (s.B - bf) / (s.B - s.BwTop));
            OutBr(Html(QStringLiteral("Толщина полки балки на конце консоли: %gм"), {s.TEnd}));
        }
        s.B = bf;
    }

    if (s.Rb == 0)
        ZeroDivisor(QStringLiteral("расчетное сопротивление бетона Rb равно нулю"));
    // Concrete area whose force Rb * ab equals the reinforcement's Rs * As.
    double ab = s.Rs * s.As / s.Rb;

    // From the top: the flange down to its end thickness, its taper, the swell, and the rib down
    // to the bottom bracket. Without a swell e and g are 0 and the third zone has neither height
    // nor area.
    m_zones[0] = {0, s.TEnd, s.B, s.B, s.B * s.TEnd};
    m_zones[1] = {s.TEnd, s.TRoot - s.TEnd - e, s.B, s.BwTop + 2 * s.S,
                  (s.B + s.BwTop + 2 * s.S) / 2 * (s.TRoot - s.TEnd - e)};
    m_zones[2] = {s.TRoot - e, s.Hs + e, s.BwTop + 2 * s.S, s.BwTop + 2 * g,
                  s.Hs > 0 ? (s.BwTop + s.S + g) * (e + s.Hs) : 0};
    m_zones[3] = {s.TRoot + s.Hs, s.H - s.TRoot - s.Hs - s.Hb, s.BwTop + 2 * g, s.BwBot, 0};
    m_zones[3].Area = ZoneArea(m_zones[3].Height, m_zones[3].W1, m_zones[3].W2, m_zones[3].Height);

    const double omega = 0.85 - 0.008 * s.Rb;
    // The greatest relative depth of the compressed zone, as a share of h0. Rb = 20 and Rs = 300
    // give omega = 0.69 and xiY of about 0.564.
    const double xiY = omega / (1 + (s.Rs / 500) * (1 - omega / 1.1));
    const double aLim = AreaAbove(xiY * h0);
    if (ab > aLim) {
        ab = R6(aLim);
        // Reinforcement beyond the cap is left out so that the forces still balance: with Rb = 20
        // and Rs = 300, a cap of 0.12 leaves As = 0.12 * 20 / 300 = 0.008.
        s.As = R6(ab * s.Rb / s.Rs);
        OutBr(Html(QStringLiteral("Высота сжатой зоны бетона превосходит допустимую.<br>Используемая в расчете "
                                  "площадь арматуры: A<sub>s</sub> = %gм<sup>2</sup>"),
                   {s.As}));
    }
    ab = R6(ab);
    OutBr(Html(QStringLiteral("Площадь сжатой зоны бетона: A<sub>b</sub> = R<sub>s</sub>*A<sub>s</sub>/R<sub>b</sub> = "
                              "%gм<sup>2</sup>"),
               {ab}));

    const double af = m_zones[0].Area, at = m_zones[1].Area, asw = m_zones[2].Area;
    double m;
    if (ab <= af) {
        if (s.B == 0)
            ZeroDivisor(QStringLiteral("ширина полки b равна нулю"));
        const double x = R6(ab / s.B);
        OutBr(Html(QStringLiteral("Сжатая зона в пределах полки: x = A<sub>b</sub>/b = %gм"), {x}));
        // The compressed part is a rectangle, so its centroid lies at x / 2. Rb in MPa and sizes
        // in metres give MN·m; the protocol multiplies by 1000 for kN·m. Rb = 20, ab = 0.15, h0 =
        // 0.9 and x = 0.075 give 2.5875.
        m = RoundToDecimals(4, s.Rb * ab * (h0 - 0.5 * x));
        Out(Html(QStringLiteral("Предельный момент: M = R<sub>b</sub>*A<sub>b</sub>*(h<sub>o</sub> - 0.5*x) = "
                                "%g*%g*(%g - 0.5*%g) = %gкНм"),
                 {s.Rb * 1000, ab, h0, x, m * 1000}));
    } else {
        // The zone holding the boundary, and the area left for it once the zones above are full. A
        // zone without area is not chosen, as its test then repeats the one that has just failed.
        int zone;
        double rest, x;
        if (ab <= af + at) {
            zone = 1;
            rest = ab - af;
        } else if (ab <= af + at + asw) {
            zone = 2;
            rest = ab - af - at;
        } else {
            zone = 3;
            rest = ab - af - at - asw;
            if (m_zones[3].Height == 0)
                ZeroDivisor(QStringLiteral("высота ребра h - t - hs - hb равна нулю"));
        }
        const TZone &z = m_zones[zone];
        const double y = ZoneDepth(z.Height, z.W1, z.W2, rest);
        if (zone == 1) {
            x = s.TEnd + y;
            OutBr(Html(QStringLiteral("Граница сжатой зоны бетона пересекает полку ниже ее толщины на конце консоли: "
                                      "x = %gм"),
                       {x}));
        } else if (zone == 2) {
            x = R6(s.TRoot - e + y);
            OutBr(Html(QStringLiteral("Граница сжатой зоны бетона пересекает ребро балки по верхнему утолщению: "
                                      "x = %gм"),
                       {x}));
        } else {
            x = s.TRoot + s.Hs + y;
            QString fmt = QStringLiteral("Граница сжатой зоны бетона пересекает ребро балки%1: x = %gм");
            fmt = fmt.arg(asw > 0 ? QStringLiteral(" ниже верхнего утолщения") : QString());
            OutBr(Html(fmt, {x}));
        }
        // Takes the full zones above and the partial one together; rest is passed along with y so
        // that the area stays exact although y is rounded.
        const double hbc = R6(CentroidDepth(zone, y, rest));
        OutBr(Html(QStringLiteral("Расстояние от верха балки до центра тяжести сжатой зоны бетона: "
                                  "h<sub>bc</sub> = %gм"),
                   {hbc}));
        m = RoundToDecimals(4, s.Rb * ab * (h0 - hbc));
        Out(Html(QStringLiteral("Предельный момент: M = R<sub>b</sub>*A<sub>b</sub>*(h<sub>o</sub> - h<sub>bc</sub>) "
                                "= %g*%g*(%g - %g) = %gкНм"),
                 {s.Rb * 1000, ab, h0, hbc, m * 1000}));
    }
    // Sizes that contradict each other can put a negative number under the root in ZoneDepth; the
    // resulting NaN is turned into an error here instead of being returned.
    if (!std::isfinite(m))
        throw Exception(QStringLiteral("Расчет предельного момента невозможен: размеры сечения не согласованы."));
    return m;
}

// Ends the list WriteHeader left open, then the document; without a protocol it does nothing.
void CloseProtocol(QStringList *protocol)
{
    if (protocol)
        *protocol << QStringLiteral("</ul>") << QStringLiteral("</body>") << QStringLiteral("</html>");
}

} // namespace

double CalcLimitMoment(const TLimitMomentSection &section, QStringList *protocol)
{
    double m;
    try {
        m = TLimitMomentCalc(section, protocol).Run();
    } catch (...) {
        // The closing lines are added before the error goes on, so a protocol cut short is still a
        // complete document.
        CloseProtocol(protocol);
        throw;
    }
    CloseProtocol(protocol);
    return m;
}

double CalcLimitMoment(bool writeProtocol, const TLimitMomentSection &section)
{
    if (!writeProtocol)
        return CalcLimitMoment(section, nullptr);
    // Resolved first, so a folder that cannot be made ready raises before any calculation.
    const QString folder = LimitMomentProtocolFolder();
    QStringList lines;
    std::exception_ptr error;
    double m = 0;
    try {
        m = CalcLimitMoment(section, &lines);
    } catch (...) {
        // Held back until the file is written, as the protocol shows how far the calculation got.
        // If the writing itself raises, that error is the one the caller sees.
        error = std::current_exception();
    }
    WritePrivateFile(folder, QStringLiteral("Protocol.htm"), (lines.join(u'\n') + u'\n').toUtf8());
    if (error)
        std::rethrow_exception(error);
    return m;
}

QString LimitMomentProtocolFolder()
{
    const TVelmarodConfig *config = GetConfig();
    // Falls back to the default folder both when there is no configuration and when its folder is
    // empty.
    const QString folder = config && !config->FolderHtml().isEmpty() ? config->FolderHtml() : DefaultHtmlFolder();
    EnsureHtmlFolder(folder);
    return QDir::cleanPath(folder);
}

QString LimitMomentProtocolFile()
{
    return LimitMomentProtocolFolder() + QStringLiteral("/Protocol.htm");
}

bool ShowLimitMomentProtocol()
{
    return ShellOpenFile(LimitMomentProtocolFile());
}
