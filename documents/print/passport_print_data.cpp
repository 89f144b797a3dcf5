/*
 * Supplies the printing's rules as free functions that keep no state between calls: file names and
 * paths, text clean-up, page numbering, progress length and defect headings. Form numbers must
 * mean the same here as in the dialog that passes them in. DefectHeading alone depends on earlier
 * calls; its memory belongs to the caller, so it must be called in the order in which the rows are
 * printed.
 */
#include "documents/print/passport_print_data.h"

#include <QDir>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

QString PassportTemplateName(int form, bool wideDefectSheet)
{
    if (form == 5 && wideDefectSheet)
        return QStringLiteral("Form5w.dotx");
    return QStringLiteral("Form%1.dotx").arg(form);
}

QString PassportTemplatePath(const QString &folderDot, const QString &templateName)
{
    if (folderDot.isEmpty())
        return templateName;
    return QDir(folderDot).filePath(templateName);
}

// The suffix goes first, so a setting of just ".docx" becomes empty and takes the default name.
// "A/7.DOC" becomes "A_7.docx": with separators replaced, the result stays a plain file name
// inside the folder.
QString PassportDocumentName(const QString &setting)
{
    QString name = setting;
    for (const QString &suffix : {QStringLiteral(".docx"), QStringLiteral(".doc")})
        if (name.endsWith(suffix, Qt::CaseInsensitive)) {
            name.chop(suffix.size());
            break;
        }
    for (QChar &c : name)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            c = u'_';
    if (name.isEmpty() || name == u"." || name == u"..")
        name = QStringLiteral("Документ");
    return name + QStringLiteral(".docx");
}

QString PassportDocumentPath(const QString &folderDoc, const QString &documentName)
{
    QString folder = folderDoc;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // writableLocation returns an empty string when it cannot determine the location; the home
    // directory is the last resort.
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir(folder).filePath(documentName);
}

QString EstimationPrintText(const QString &value)
{
    if (value.isEmpty())
        return value;
    // Only the first character decides, so anything after a leading 1 to 4 is not printed.
    switch (value.at(0).unicode()) {
    case u'1':
        return QStringLiteral("аварийное");
    case u'2':
        return QStringLiteral("2 балла");
    case u'3':
        return QStringLiteral("3 балла");
    case u'4':
        return QStringLiteral("4 балла");
    default:
        return value;
    }
}

QString PrintValueText(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\r') {
            // Skipping the LF makes the pair one break: "A", CR, LF, "B" gives three characters,
            // not four.
            if (i + 1 < value.size() && value.at(i + 1) == u'\n')
                ++i;
            out += QChar(11);
        } else if (c == u'\n' || c == QChar(11)) {
            out += QChar(11);
        } else if (c == u'\t' || c.category() != QChar::Other_Control) {
            out += c;
        }
    }
    return out;
}

int PassportNumberingLimit(const QList<int> &forms, bool numPages)
{
    if (!numPages)
        return -1;
    int limit = -1;
    // The list 0, 1, 2, 5 gives 2, because position 3 holds form 5. The list 1, 2 stops at once
    // and gives -1.
    for (int i = 0; i < forms.size() && forms.at(i) == i; ++i)
        limit = i;
    return limit;
}

int PassportStepCount(const QList<int> &forms, int documents, int defects, int objects)
{
    // Forms 0 and 4 with 10 documents give 2 + 12 + 13 + 1 = 28; the last 1 is for form 4's page
    // count on the title page.
    int steps = 2;
    bool titleBefore = false;
    for (int form : forms) {
        switch (form) {
        case 0:
            steps += 12;
            break;
        case 1:
            steps += 73;
            break;
        case 2:
            steps += 46;
            break;
        case 3:
            steps += 18;
            break;
        case 4:
            steps += documents + 3;
            break;
        case 5:
            // Capped like the sheet itself: 20 defects count as 15 + 3 = 18 steps.
            steps += std::min(defects, MaxPrintedDefects) + 3;
            break;
        case 6:
            steps += 16;
            break;
        case 7:
            steps += std::min(objects, MaxPrintedDefects) + 3;
            break;
        default:
            break;
        }
        // The title page written earlier takes this form's page count.
        if (titleBefore && form >= 1 && form <= 6)
            ++steps;
        if (form == 0)
            titleBefore = true;
    }
    return steps;
}

QString DefectHeading(const QHash<QString, TPrintSection> &sections, const QString &code, TDefectGroup &previous)
{
    TDefectGroup current;
    // Names are carried over and replaced only where a code differs. The codes start empty, so a
    // level missing from this row's chain counts as changed if the previous row had it.
    current.SectionName = previous.SectionName;
    current.ElementName = previous.ElementName;
    current.TypeName = previous.TypeName;
    QSet<QString> visited;
    QString at = code;
    // A damaged classifier may loop; each row is visited once.
    while (!at.isEmpty() && !visited.contains(at)) {
        visited.insert(at);
        const auto it = sections.constFind(at);
        // An unknown code ends the climb, and the levels found so far stand.
        if (it == sections.constEnd())
            break;
        const TPrintSection &section = *it;
        // Levels are compared and printed by the first ten characters of their code.
        const QString sectionCode = section.Code.left(10);
        if (section.Type == u"S") {
            current.Section = sectionCode;
            if (sectionCode != previous.Section)
                current.SectionName = section.Name;
        } else if (section.Type == u"E") {
            current.Element = sectionCode;
            if (sectionCode != previous.Element)
                current.ElementName = section.Name;
        } else if (section.Type == u"T") {
            current.Type = sectionCode;
            if (sectionCode != previous.Type)
                current.TypeName = section.Name;
        }
        at = section.Owner;
    }
    const bool sectionChanged = current.Section != previous.Section;
    const bool elementChanged = current.Element != previous.Element;
    const bool typeChanged = current.Type != previous.Type;
    QString heading;
    if (sectionChanged || elementChanged || typeChanged) {
        const QChar lineBreak(11);
        // Built from the bottom up, each higher level going in front. A new type alone gives one
        // line; a new element in the same section gives the element line above the type line.
        if (!current.Type.isEmpty())
            heading = current.Type + u' ' + current.TypeName;
        if ((elementChanged || sectionChanged) && !current.Element.isEmpty())
            heading =
                current.Element + u' ' + current.ElementName + (heading.isEmpty() ? QString() : lineBreak + heading);
        if (sectionChanged && !current.Section.isEmpty())
            heading = QStringLiteral("Раздел ") + current.Section + u' ' + current.SectionName
                      + (heading.isEmpty() ? QString() : lineBreak + heading);
    }
    // Stored even when the heading is empty: a code missing from the classifier clears the group,
    // so the next known row gets its full heading again.
    previous = current;
    return heading;
}
