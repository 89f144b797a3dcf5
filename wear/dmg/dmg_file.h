#pragma once

// The damage description files (".dmg") of the classification dialogs, read from their bytes (Windows-1251, lines
// ended by CR LF or LF). A file has no header: its layout is the one its dialog expects, so each layout has a
// reader of its own. Reading never passes the end of the text and allocates nothing for a count the rest of the
// file cannot hold; every fault raises EDmgReadError with the line it is on, so a spoiled file gives no table at all.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <vector>

// Why a file does not read. Malformed covers every fault of the text (early end, a wrong number or count); the two
// others are the layouts' own refusals with their fixed texts.
enum class TDmgReadErrorKind
{
    Malformed,
    TooManyAreaKinds,
    NoSpanType,
};

class EDmgReadError : public std::exception
{
public:
    // Line: 1-based; the line after the last one for a file that ends too early; 0 when no line is concerned.
    EDmgReadError(TDmgReadErrorKind kind, std::int32_t line, QString reason);

    TDmgReadErrorKind Kind() const noexcept { return m_kind; }
    std::int32_t Line() const noexcept { return m_line; }
    const QString &Reason() const noexcept { return m_reason; }
    // "строка N: reason", or the reason alone for the layouts' own refusals.
    QString Message() const;
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    TDmgReadErrorKind m_kind;
    std::int32_t m_line;
    QString m_reason;
    QByteArray m_utf8;
};

// The table that maps an integer parameter (a share of the element, a size) to a wear percentage: rows of
// X1 X2 Y1 Y2 with the wear running linearly over X1..X2, or a constant when there are no rows.
class TParam2Damage
{
public:
    struct TRow
    {
        std::int32_t X1 = 0;
        std::int32_t X2 = 0;
        double Y1 = 0;
        double Y2 = 0;
    };

    std::vector<TRow> Rows;
    double Constant = 0;

    // 0 for P of 0 or below; the constant without rows; else the first row whose X2 reaches P, rounded to 2
    // decimals above 1 and to 4 below; 0 beyond the last row.
    double GetDamage(std::int32_t p) const;
};

// The sag table of the span dialog: row 1 the wear of a beam that keeps its camber, row 2 that of a sag of 0 and
// the start of the first interval, rows 2..N in ascending order of their sag limit (mm).
class TSpecialParam2Damage
{
public:
    struct TRow
    {
        double Limit = 0;
        double Damage = 0;
    };

    std::vector<TRow> Rows;

    double GetDamage(double sag) const;
};

// One damage degree. Num is right-trimmed, so that numbers from different tables compare equal.
struct TDmgDegree
{
    QString Num;
    QString Name;
    TParam2Damage Table;
    // The name of its parameter (at most 36 characters); "Наличие" makes it a yes/no mark.
    QString ParamName;
    // ExtentLight: the group of the degree and its wear.
    std::int32_t Group = 0;
    double Damage = 0;
    // FootPath, area-measured degrees: Num without its points as a number, the key of the stored sizes.
    std::int16_t AreaNo = 0;

    bool IsPresenceMark() const;
};

struct TDmgKind
{
    QString Num;
    QString Name;
    // TypeExtent: the most wear the kind can give.
    double MaxDamage = 0;
    std::vector<TDmgDegree> Degrees;
};

// Extent and Protect; ExtentLight (degrees with a group and a wear instead of a table).
struct TDmgExtentFile
{
    QString Caption;
    QString DegreeHeading;
    std::vector<TDmgDegree> Degrees;
};

struct TDmgTypeExtentFile
{
    QString Caption;
    std::vector<TDmgKind> Kinds;
};

struct TDmgFootPathFile
{
    // At most this many kinds are measured by the size of the defective area.
    static constexpr int MaxAreaKinds = 9;

    QString Caption;
    QString KindHeading;
    std::vector<TDmgKind> AreaKinds;
    std::vector<TDmgKind> ParamKinds;
};

struct TDmgBuildSagFile
{
    // The 1-based position of the span type's column.
    std::int32_t Column = 0;
    TSpecialParam2Damage Table;
};

TDmgExtentFile ReadDmgExtent(const QByteArray &bytes);
TDmgExtentFile ReadDmgExtentLight(const QByteArray &bytes);
TDmgTypeExtentFile ReadDmgTypeExtent(const QByteArray &bytes);
TDmgFootPathFile ReadDmgFootPath(const QByteArray &bytes);
// SpanLength in metres; the column is that of SpanType.
TDmgBuildSagFile ReadDmgBuildSag(const QByteArray &bytes, double spanLength, std::int32_t spanType);

// The layouts by the dialog names that read them ("Extent", "Protect", "ExtentLight", "TypeExtent", "FootPath",
// "BuildSag"); the railing dialogs read no file. Reads the file in its layout (BuildSag for every listed span type
// is left to its dialog: here with a length of 10 m and the first type); false for a name that reads no file.
bool ReadDmgFileAs(const QString &dialogName, const QByteArray &bytes);
