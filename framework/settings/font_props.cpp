/*
 * Converts a stored font to and from QFont, keeping m_height as the one stored size from which
 * points are computed. Charset and colour take part in copying and comparing, but QFont has no
 * place for them, so both conversions leave them out.
 */
#include "framework/settings/font_props.h"

#include <cmath>

TFont::TFont(QObject *parent)
    : QObject(parent)
{}

int TFont::Size() const
{
    // Height is negative for a character height; the point size follows from it.
    return -static_cast<int>(std::lround(m_height * 72.0 / PixelsPerInch));
}

void TFont::SetSize(int points)
{
    // Rounds to whole pixels: 8 points give 10.67, stored as -11, and Size() turns -11 (8.25
    // points) back into 8.
    m_height = -static_cast<int>(std::lround(points * double(PixelsPerInch) / 72.0));
}

void TFont::Assign(const TFont &other)
{
    m_charset = other.m_charset;
    m_color = other.m_color;
    m_height = other.m_height;
    m_name = other.m_name;
    m_pitch = other.m_pitch;
    m_style = other.m_style;
}

bool TFont::operator==(const TFont &other) const
{
    return m_charset == other.m_charset && m_color == other.m_color && m_height == other.m_height
           && m_name == other.m_name && m_pitch == other.m_pitch && m_style == other.m_style;
}

QFont TFont::ToQFont() const
{
    QFont font(m_name);
    // Qt refuses a pixel size of zero or less, so height 0 becomes 1.
    font.setPixelSize(std::max(1, std::abs(m_height)));
    font.setBold(m_style.testFlag(fsBold));
    font.setItalic(m_style.testFlag(fsItalic));
    font.setUnderline(m_style.testFlag(fsUnderline));
    font.setStrikeOut(m_style.testFlag(fsStrikeOut));
    if (m_pitch == fpFixed)
        font.setFixedPitch(true);
    return font;
}

void TFont::AssignQFont(const QFont &font)
{
    m_name = font.family();
    // pixelSize() is -1 when the font was set in points.
    if (font.pixelSize() > 0)
        m_height = -font.pixelSize();
    else
        SetSize(static_cast<int>(std::lround(font.pointSizeF())));
    TFontStyles style;
    style.setFlag(fsBold, font.bold());
    style.setFlag(fsItalic, font.italic());
    style.setFlag(fsUnderline, font.underline());
    style.setFlag(fsStrikeOut, font.strikeOut());
    m_style = style;
    m_pitch = font.fixedPitch() ? fpFixed : fpDefault;
}
