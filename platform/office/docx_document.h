#pragma once

// A WordprocessingML document (.docx) held in memory and edited through a Word-like selection: bookmarks in the
// body and the page headers, a table cursor that grows the table past its last cell, row merge, paragraph
// alignment and keep-with-next, the PAGE field and the first section's starting page number. Every other part
// of the package is kept byte for byte. Not thread-safe; one owner (the word-processor wrapper of a run).

#include "platform/office/office_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class TDocxDocument
{
public:
    // The character that InsertText turns into a manual line break.
    static constexpr char16_t LineBreak = u'\x0B';

    // A new document made from a template package (.dotx, or a .docx used as one): the main part's content type
    // becomes that of a document. Throws EOfficeError naming the path when the file is missing, is no zip
    // package or has no readable main part.
    static std::unique_ptr<TDocxDocument> FromTemplate(const QString &templatePath);
    // An existing document, for reading back.
    static std::unique_ptr<TDocxDocument> Open(const QString &fileName);

    ~TDocxDocument();
    TDocxDocument(const TDocxDocument &) = delete;
    TDocxDocument &operator=(const TDocxDocument &) = delete;

    // Where the document was last saved or opened; empty for a new one.
    QString FileName() const;
    // Writes the package to a temporary file beside fileName and renames it over fileName, so a failure never
    // leaves half a file. A link in the place of the document or of its folder is refused, never followed. Throws
    // EOfficeError naming fileName (or the folder).
    void SaveAs(const QString &fileName);
    void Save();
    // Changed since it was last saved.
    bool IsModified() const;

    // Selects the bookmark's text, in whichever story holds it (the body first, then the page headers and
    // footers). False when there is no bookmark of that name; the selection stays.
    bool GoToBookmark(const QString &name);
    QStringList BookmarkNames() const;
    // Replaces the selection with text in the format of the selection's first run; LineBreak and CR LF, CR, LF
    // become line breaks, tabs stay, other control characters are dropped. An empty text changes nothing. A
    // selected bookmark keeps its name around the new text.
    void InsertText(const QString &text);
    // Removes the selected text (a bookmark stays, empty).
    void DeleteSelection();

    // The table cursor: the next (previous) cell of the table the selection stands in, the whole cell selected.
    // Past the last cell a row like the last one is added: the same cell, paragraph (numbering included) and run
    // properties, without text or bookmarks. Throws EOfficeError outside a table.
    void NextCell();
    void PrevCell();
    // One character to the left; from the empty paragraph after a table into that table's last cell.
    void MoveLeftChar();
    // Start and end of the current story (the body, or the page header while it is open).
    void GoToStart();
    void GoToEnd();
    // Selects the row of the cell the selection stands in.
    void SelectRow();
    // Merges the cells of the selected row into the first one, which then spans them, holds the paragraphs that
    // had text, and is no longer part of a numbered list.
    void MergeCells();
    // Centres the selected paragraphs.
    void CenterParagraphs();
    // Keep-with-next of the selected paragraphs: on for all unless all have it already, then off for all.
    void ToggleKeepWithNext();

    // The current story becomes the page header of the first page, or the body again.
    void OpenPageHeader();
    void ClosePageHeader();
    // Replaces the selection with a PAGE field.
    void InsertPageNumber();
    // Page numbering of the first section starts at number (w:pgNumType/@w:start); 0 when it continues.
    void SetFirstPageNumber(int number);
    int FirstPageNumber() const;

    // The XML of a part ("word/document.xml") as it would be saved; empty when there is no such part. For
    // tests and diagnostics.
    QByteArray PartXml(const QString &partName) const;
    // Names of the package's parts, in their order.
    QStringList PartNames() const;
    // Plain text of the selection (paragraphs joined by "\n", breaks as LineBreak).
    QString SelectionText() const;

private:
    struct TData;
    explicit TDocxDocument(std::unique_ptr<TData> data);
    std::unique_ptr<TData> d;
};
