#pragma once

// What the passport printing reads of a bridge, as one interface (TBridgePrintData answers it over the bridge
// form; tests answer it with fixtures), and the printing's rules as plain functions.

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

// One line of a field-list editor: the description's field name and the value as shown, empty when the
// description is not printed.
struct TPrintLine
{
    QString FieldName;
    QString Value;
};

// A row of a navigation query; Found is false when its table no longer holds the key.
struct TPrintDocumentRow
{
    bool Found = false;
    QString Title;
    QString Producer;
    QString KeepPlace;
};

struct TPrintObjectRow
{
    bool Found = false;
    QString Name;
    QString Text;
    QVariant Type;
    QString Source;
};

struct TPrintDefectRow
{
    bool Found = false;
    QString Code;
    QString Position;
    QString Description;
    QString Params;
    QVariant CategSafety;
    QVariant CategTimeFailure;
    QString Comment;
};

// A row of the defect classifier "$Section".
struct TPrintSection
{
    QString Code;
    QString Owner;
    QString Name;
    QString Type;
};

class IPassportPrintData
{
public:
    virtual ~IPassportPrintData() = default;
    // Whether passport form 0..7 has anything to print.
    virtual bool FormHasData(int form) = 0;
    virtual QString BridgeCode() = 0;
    // The lines of the editor of form 0, 1, 2, 3 or 6, first to last.
    virtual QList<TPrintLine> EditorLines(int form) = 0;
    virtual int DocumentCount() = 0;
    virtual int DefectCount() = 0;
    virtual int ObjectCount() = 0;
    // The table fills: each row of the navigation query in its order, at most `limit` defects; the controls
    // stay detached meanwhile and the query is back on its row afterwards, also when `visit` throws.
    virtual void VisitDocuments(const std::function<void(const TPrintDocumentRow &)> &visit) = 0;
    virtual void VisitDefects(int limit, const std::function<void(const TPrintDefectRow &)> &visit) = 0;
    virtual void VisitObjects(const std::function<void(const TPrintObjectRow &)> &visit) = 0;
    virtual QList<TPrintSection> Sections() = 0;
};

// ---- The rules ----

constexpr int PassportFormCount = 8;
// The defect sheet holds at most this many defects.
constexpr int MaxPrintedDefects = 15;

// "Form<n>.dotx"; form 5 in landscape "Form5w.dotx".
QString PassportTemplateName(int form, bool wideDefectSheet);
// In the folder; the bare name for an empty folder.
QString PassportTemplatePath(const QString &folderDot, const QString &templateName);
// The document file of a BrdForm setting: a trailing ".doc" or ".docx" dropped, "/" and control characters
// made "_", ".docx" appended.
QString PassportDocumentName(const QString &setting);
// In the folder; an empty folder means the user's documents folder.
QString PassportDocumentPath(const QString &folderDoc, const QString &documentName);
// The value an estimation prints as: "1" .. "4" as words and points, anything else unchanged.
QString EstimationPrintText(const QString &value);
// A value as the documents take it: CR LF, CR and LF become the line break (character 11), other control
// characters but the tab are dropped.
QString PrintValueText(const QString &value);
// The highest form whose pages number on: the largest k with the list starting 0, 1, .., k; -1 without
// numbering or without the title page first.
int PassportNumberingLimit(const QList<int> &forms, bool numPages);
// The progress steps of a run over the listed forms.
int PassportStepCount(const QList<int> &forms, int documents, int defects, int objects);

// The section, element and type of the defect rows printed so far, with their names.
struct TDefectGroup
{
    QString Section, Element, Type;
    QString SectionName, ElementName, TypeName;
};
// The heading above the defect of `code` after the rows of `previous` (which becomes this row's group): the
// section, element and type lines that changed, joined by character 11; empty when nothing changed.
QString DefectHeading(const QHash<QString, TPrintSection> &sections, const QString &code, TDefectGroup &previous);
