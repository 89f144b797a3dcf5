#pragma once

// The word-processor wrapper of the document runs: the operations the printing forms call, kept over our own
// .docx engine. The "open documents" are the files this run has made or opened; the "selection" is that of the
// active one. Page counts
// and printing go through the renderer (LibreOffice, when installed); showing a document opens its file in the
// desktop's program. One instance per run, main thread only.

#include "platform/office/docx_document.h"
#include "platform/office/office_renderer.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TMSWord
{
public:
    TMSWord();
    // Saves what is still open and changed (a document the user is shown holds every change).
    ~TMSWord();
    TMSWord(const TMSWord &) = delete;
    TMSWord &operator=(const TMSWord &) = delete;

    // Counting.
    int GetWindowCount() const;

    // Documents. A name matches a document's file name with or without its extension (exact case), or its path.
    bool FindDocument(const QString &name);
    // Saves and closes the named document, or the active one when name is empty; an unknown name closes nothing.
    void CloseDocument(const QString &name = QString());
    void CloseActiveDocument() { CloseDocument(QString()); }
    // A document from the template, saved at once under fileName unless that is empty; it becomes active.
    void NewDocument(const QString &templatePath, const QString &fileName);
    void SaveDocumentAs(const QString &fileName);
    // Prints the active document's PDF on the default printer. Throws EOfficeUnavailable without the office or
    // the spooler, EOfficeError when either fails.
    void PrintDocument();
    // Opens the current document's file in the desktop's program. Throws EOfficeError when the file is gone.
    void PreviewDocument();
    // Page count of the active document; -1 without the office. The first call converts every open document
    // in one start of the office, later calls read what it found.
    int GetPageCount();
    void SetFirstPageNumber(int number);

    // Bookmarks, selection and text. A missing bookmark gives False and is noted (MissingBookmarks).
    bool GoToBookmark(const QString &name);
    void InsertText(const QString &text);
    void DeleteSelection();
    void NextCell();
    void PrevCell();
    void MoveLeftChar();
    void GoToStart();
    void GoToEnd();
    void SelectRow();
    void MergeCells();
    void CenterParagraphs();
    void ToggleKeepWithNext();
    void OpenPageHeader();
    void ClosePageHeader();
    // Failures are ignored: a document without a page number field is still a document.
    void InsertPageNumber();

    // Our additions for the callers.
    // The active document (nullptr when none), and the path of each open document.
    TDocxDocument *ActiveDocument() const;
    QString ActiveFileName() const;
    QStringList DocumentFileNames() const;
    // The path of the run's document of that name, also when its file is gone; empty when there is none.
    QString FileNameOf(const QString &name) const;
    // Bookmarks that GoToBookmark did not find, as "name" with the document's file name, in order, each once.
    struct TMissingBookmark
    {
        QString FileName;
        QString Name;
    };
    const std::vector<TMissingBookmark> &MissingBookmarks() const { return m_missing; }
    // One message for them all, a line per bookmark asking to restore it in the template; empty when none.
    QString MissingBookmarksText() const;
    void ClearMissingBookmarks() { m_missing.clear(); }
    // The renderer of this run (made on first use).
    TOfficeRenderer &Renderer();

private:
    struct TDocument
    {
        std::unique_ptr<TDocxDocument> Document;
        QString FileName;
        QString PdfFileName;
        int PageCount = -1;
        bool Counted = false;
        bool PdfCurrent = false;
    };

    int IndexOf(const QString &name) const;
    TDocument &Active();
    // Converts, in one start of the office, every open document without a current PDF (or only the uncounted
    // ones), after saving them.
    void RenderStale(bool uncountedOnly);
    void Changed();
    QString FolderText() const;

    std::vector<TDocument> m_documents;
    int m_active = -1;
    int m_current = -1;
    std::vector<TMissingBookmark> m_missing;
    std::unique_ptr<TOfficeRenderer> m_renderer;
    std::unique_ptr<class QTemporaryDir> m_pdfFolder;
};
