#pragma once

// A font as the settings keep it: the registry sub-key of a font holds
// "Charset", "Color", "Height", "Name", "Pitch", "Size" and the set "Style".
// Height is in pixels (negative: character height without leading), Size in
// points; both describe the same font at 96 pixels per inch, so setting one
// sets the other.

#include <QFont>
#include <QObject>
#include <QString>

// Colours as stored values: $00BBGGRR, or $80000000 + index for a system colour.
using TColor = quint32;

class TFont : public QObject
{
    Q_OBJECT
public:
    enum TFontPitch
    {
        fpDefault,
        fpVariable,
        fpFixed,
    };
    Q_ENUM(TFontPitch)

    enum TFontStyle
    {
        fsBold = 0x1,
        fsItalic = 0x2,
        fsUnderline = 0x4,
        fsStrikeOut = 0x8,
    };
    Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
    Q_FLAG(TFontStyles)

    Q_PROPERTY(int Charset READ Charset WRITE SetCharset)
    Q_PROPERTY(uint Color READ Color WRITE SetColor)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(TFontPitch Pitch READ Pitch WRITE SetPitch)
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_PROPERTY(TFontStyles Style READ Style WRITE SetStyle)

    static constexpr int PixelsPerInch = 96;

    explicit TFont(QObject *parent = nullptr);

    int Charset() const { return m_charset; }
    void SetCharset(int value) { m_charset = value & 0xFF; }
    TColor Color() const { return m_color; }
    void SetColor(TColor value) { m_color = value; }
    int Height() const { return m_height; }
    void SetHeight(int value) { m_height = value; }
    QString Name() const { return m_name; }
    void SetName(const QString &value) { m_name = value; }
    TFontPitch Pitch() const { return m_pitch; }
    void SetPitch(TFontPitch value) { m_pitch = value; }
    int Size() const;
    void SetSize(int points);
    TFontStyles Style() const { return m_style; }
    void SetStyle(TFontStyles value) { m_style = value; }

    void Assign(const TFont &other);
    bool operator==(const TFont &other) const;

    QFont ToQFont() const;
    void AssignQFont(const QFont &font);

private:
    int m_charset = 1;           // default character set
    TColor m_color = 0x80000008; // window text
    int m_height = -11;
    QString m_name = QStringLiteral("MS Sans Serif");
    TFontPitch m_pitch = fpDefault;
    TFontStyles m_style;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TFont::TFontStyles)
