#pragma once

// The defect classifier of the system database ("$Section": sections, elements,
// defect types and descriptions, linked upwards by Sect_Owner) held in memory,
// with the texts the defect register builds from it, and the small rules of the
// defect parameters and of the section filter. The classifier is read-only and
// a few hundred rows, so it is read once and walked in memory.
// Main thread only.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TDatabase;

// One classifier row.
struct TSectionRow
{
    QString Code;
    QString Name;
    QString Owner;
    QString Level;
    // "S" section, "E" element, "T" defect type, "D" description, other letters the levels between.
    QString Type;
    // The parameter letters of a description and their default dimensions; empty when unused.
    QString Par[3];
    QString Dim[3];
};

// The classifier codes are at most this long.
inline constexpr int SectionCodeSize = 10;

class TDefectClassifier
{
public:
    // Every "$Section" row of the database (the system database, or one that attaches it as PSystemDB).
    void Load(TDatabase *database, const QString &schema = {});
    void SetRows(const QList<TSectionRow> &rows);
    bool IsEmpty() const noexcept { return m_rows.isEmpty(); }

    const TSectionRow *Find(const QString &code) const;
    // The five sections (level "1") in code order.
    QList<const TSectionRow *> Sections() const;
    // The children of `owner` of the type (all children with an empty type), in code order.
    QList<const TSectionRow *> Children(const QString &owner, const QString &type = {}) const;
    // The code and its owners upward, the code first; it stops on a code it met already, on an owner that
    // is not in the classifier and after ten steps, so a damaged classifier cannot hang the walk.
    QStringList OwnerChain(const QString &code) const;

    // "Раздел 1. ..." / "1.1. ..." / ...: one line per row of the chain but a description, the topmost first,
    // joined by CR LF, with `indent` blanks in front; empty unless the code has 1 to 10 characters and is known.
    QString SectionPathText(const QString &code, int indent = 0) const;

    // The grid texts of a code: each row of its chain written by its kind, a higher row of a kind winning.
    struct TGridTexts
    {
        QString Section;
        QString Element;
        QString Type;
    };
    TGridTexts GridTexts(const QString &code) const;

private:
    QList<TSectionRow> m_rows;
    QHash<QString, int> m_byCode;
};

// One parameter of a defect as DefParam keeps it.
struct TDefectParamValue
{
    QString Param;
    QVariant Value;
    QString Dim;
};

// "A=12 кв.м" lines joined by CR LF: a missing value gives "=0"; "м2" is written "кв.м", "м3" "куб.м"; a number
// is shown with the program's decimal separator.
QString DefectParamsText(const QList<TDefectParamValue> &params);
// A parameter value as it is stored: trimmed, a number with a point whichever separator it was typed with; any
// other text as typed.
QString StoredParamValue(const QString &typed);
// A stored parameter value as it is shown: a number (with a point, or with a comma as older rows hold it) with
// the program's decimal separator; any other text as stored.
QString ShownParamValue(const QString &stored);
// The dimension as the parameter text writes it.
QString DefectDimText(const QString &dim);

// The parameter letters of `all` that `used` does not hold, in the order of `all` (case counts).
QStringList UnusedParamLetters(const QStringList &all, const QStringList &used);

// The section filter: bit i for checked item i of the five sections.
uint SectionMaskOf(const QList<bool> &checked);
