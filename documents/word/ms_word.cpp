/*
 * Keeps the .docx documents of a run in a list and passes editing calls to the active one.
 * Creating or finding a document makes it active, and edits then mark its PDF as out of date.
 * Printing and page counting work from PDFs that the office renderer makes from the saved files,
 * converting several documents in one batch. Previewing hands the saved file itself to the
 * desktop. Bookmarks that are not found are collected along the way, to be reported together.
 */
#include "documents/word/ms_word.h"

#include "platform/shell/shell_open.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

TMSWord::TMSWord() = default;

TMSWord::~TMSWord()
{
    for (TDocument &document : m_documents) {
        // The try stands inside the loop so that one failed save does not keep the others from
        // being saved, and no office error leaves the destructor.
        try {
            if (document.Document->IsModified() && !document.FileName.isEmpty())
                document.Document->Save();
        } catch (const EOfficeError &) {
            // The run has ended and reported its errors; a file that cannot be written now keeps its last save.
        }
    }
}

int TMSWord::GetWindowCount() const
{
    return int(m_documents.size());
}

// A document saved as "act.docx" answers to "act", "act.doc", "act.docx" and its full path, with
// case significant. The first match in list order wins, and the disk is not looked at.
int TMSWord::IndexOf(const QString &name) const
{
    if (name.isEmpty())
        return -1;
    for (size_t i = 0; i < m_documents.size(); ++i) {
        const QFileInfo info(m_documents[i].FileName);
        const QString base = info.completeBaseName();
        if (name == info.fileName() || name == base || name == base + QStringLiteral(".doc")
            || name == info.absoluteFilePath())
            return int(i);
    }
    return -1;
}

bool TMSWord::FindDocument(const QString &name)
{
    const int index = IndexOf(name);
    // A document whose file was deleted meanwhile is no longer open for the caller.
    if (index < 0 || !QFileInfo::exists(m_documents[size_t(index)].FileName))
        return false;
    // Both indexes move only after a successful search; a failed one leaves the active document as
    // it was.
    m_active = index;
    m_current = index;
    return true;
}

QString TMSWord::FileNameOf(const QString &name) const
{
    const int index = IndexOf(name);
    return index < 0 ? QString() : m_documents[size_t(index)].FileName;
}

void TMSWord::CloseDocument(const QString &name)
{
    // An empty name means the active document. A name that is not found, or whose file is gone,
    // closes nothing.
    if (!name.isEmpty() && !FindDocument(name))
        return;
    if (m_active < 0)
        return;
    TDocument &document = Active();
    // Saving precedes the removal, so a save that throws leaves the document in the list.
    if (document.Document->IsModified() && !document.FileName.isEmpty())
        document.Document->Save();
    m_documents.erase(m_documents.begin() + m_active);
    // The last document in the list becomes active, not the one used before: closing index 0 of
    // three leaves two, with index 1 active. The current index is dropped because the erase shifts
    // positions.
    m_active = m_documents.empty() ? -1 : int(m_documents.size()) - 1;
    m_current = -1;
}

void TMSWord::NewDocument(const QString &templatePath, const QString &fileName)
{
    // The template is loaded before the list is touched, so a failure here leaves the open
    // documents alone.
    std::unique_ptr<TDocxDocument> made = TDocxDocument::FromTemplate(templatePath);
    // A document made again under the same name replaces the earlier one of this run.
    if (!fileName.isEmpty()) {
        const QString path = QFileInfo(fileName).absoluteFilePath();
        for (size_t i = 0; i < m_documents.size(); ++i) {
            if (m_documents[i].FileName == path) {
                // The earlier document is dropped without a save, since the new one is about to be
                // written to the same path.
                m_documents.erase(m_documents.begin() + qsizetype(i));
                break;
            }
        }
    }
    // The document must be in the list and active before the save below, which works on the active
    // document.
    m_documents.push_back(TDocument{std::move(made), QString(), QString()});
    m_active = int(m_documents.size()) - 1;
    m_current = -1;
    if (!fileName.isEmpty())
        SaveDocumentAs(fileName);
}

void TMSWord::SaveDocumentAs(const QString &fileName)
{
    TDocument &document = Active();
    document.Document->SaveAs(fileName);
    // The name is read back from the document after the save, so it is the one the document itself
    // keeps.
    document.FileName = document.Document->FileName();
    document.PdfCurrent = false;
}

QString TMSWord::FolderText() const
{
    const QString file = m_active >= 0 ? m_documents[size_t(m_active)].FileName : QString();
    return file.isEmpty() ? QString()
                          : QStringLiteral("\nДокументы сохранены в папке %1.")
                                .arg(QDir::toNativeSeparators(QFileInfo(file).absolutePath()));
}

// Converts every saved document that needs it in one batch. With uncountedOnly these are the
// documents whose pages were never counted, otherwise those whose PDF is out of date. A document
// counted once and edited since is thus skipped for a page count but converted for printing.
void TMSWord::RenderStale(bool uncountedOnly)
{
    if (!m_pdfFolder) {
        m_pdfFolder = std::make_unique<QTemporaryDir>();
        if (!m_pdfFolder->isValid())
            throw EOfficeError(QStringLiteral("Не могу создать временную папку для PDF."));
    }
    QStringList files;
    std::vector<TDocument *> converted;
    for (TDocument &document : m_documents) {
        if (document.FileName.isEmpty() || (uncountedOnly ? document.Counted : document.PdfCurrent))
            continue;
        // The converter reads the file on disk, so changes held in memory have to be written
        // first.
        if (document.Document->IsModified())
            document.Document->Save();
        files.append(document.FileName);
        // These pointers stay valid because nothing adds or removes documents before they are
        // used.
        converted.push_back(&document);
    }
    // The PDFs are matched to the documents by position. If the conversion throws, the flags stay
    // as they were and the next call tries again.
    const QStringList pdfs = Renderer().ConvertToPdf(files, m_pdfFolder->path());
    for (size_t i = 0; i < converted.size(); ++i) {
        TDocument &document = *converted[i];
        document.PdfFileName = pdfs.at(qsizetype(i));
        document.PageCount = TOfficeRenderer::PdfPageCount(document.PdfFileName);
        document.Counted = true;
        document.PdfCurrent = true;
    }
}

void TMSWord::PrintDocument()
{
    TDocument &document = Active();
    // Both refusals add the folder of the saved documents, so the user can still find them without
    // printing.
    if (!Renderer().IsAvailable())
        throw EOfficeUnavailable(TOfficeRenderer::OfficeMissingText() + FolderText());
    if (!Renderer().CanPrint())
        throw EOfficeUnavailable(TOfficeRenderer::PrintMissingText() + FolderText());
    if (!document.PdfCurrent)
        RenderStale(false);
    // The reference taken at the top still holds, because rendering updates the list's entries in
    // place.
    Renderer().Print(document.PdfFileName);
}

void TMSWord::PreviewDocument()
{
    // m_current is set only by a successful FindDocument; after a new or closed document it is -1
    // and the active one is shown.
    const int index = m_current >= 0 ? m_current : m_active;
    if (index < 0)
        throw EOfficeError(QStringLiteral("Нет открытого документа."));
    TDocument &document = m_documents[size_t(index)];
    if (!QFileInfo::exists(document.FileName))
        throw EOfficeError(
            QStringLiteral("Файл документа %1 удалён или перемещён.").arg(QDir::toNativeSeparators(document.FileName)));
    // The outside program opens the file, so it would miss changes that are still in memory.
    if (document.Document->IsModified())
        document.Document->Save();
    const bool opened = ShellOpenFile(document.FileName);
    if (!opened)
        throw EOfficeError(
            QStringLiteral("Не могу открыть документ %1: на рабочем столе нет программы для файлов .docx.")
                .arg(QDir::toNativeSeparators(document.FileName)));
}

int TMSWord::GetPageCount()
{
    TDocument &document = Active();
    // -1 tells the caller that the pages cannot be counted without the office program; no
    // exception is raised.
    if (!Renderer().IsAvailable())
        return -1;
    // Edits do not clear Counted, so the number stays that of the last conversion until printing
    // renders the document again.
    if (!document.Counted)
        RenderStale(true);
    return document.PageCount;
}

void TMSWord::Changed()
{
    Active().PdfCurrent = false;
}

void TMSWord::SetFirstPageNumber(int number)
{
    Active().Document->SetFirstPageNumber(number);
    Changed();
}

bool TMSWord::GoToBookmark(const QString &name)
{
    TDocument &document = Active();
    if (document.Document->GoToBookmark(name))
        return true;
    const QString file = QFileInfo(document.FileName).fileName();
    // Each pair of file name and bookmark is kept once, so a bookmark asked for repeatedly gives a
    // single line in the report.
    for (const TMissingBookmark &missing : m_missing) {
        if (missing.FileName == file && missing.Name == name)
            return false;
    }
    m_missing.push_back(TMissingBookmark{file, name});
    return false;
}

QString TMSWord::MissingBookmarksText() const
{
    QStringList lines;
    for (const TMissingBookmark &missing : m_missing) {
        lines.append(QStringLiteral("Восстановите в шаблоне документа закладку \"%1\"%2.")
                         .arg(missing.Name, missing.FileName.isEmpty()
                                                ? QString()
                                                : QStringLiteral(" (документ %1)").arg(missing.FileName)));
    }
    return lines.join(u'\n');
}

void TMSWord::InsertText(const QString &text)
{
    Active().Document->InsertText(text);
    // An empty text changes nothing, so the PDF made earlier remains usable.
    if (!text.isEmpty())
        Changed();
}

void TMSWord::DeleteSelection()
{
    Active().Document->DeleteSelection();
    Changed();
}

void TMSWord::NextCell()
{
    Active().Document->NextCell();
    // Counted as a change, unlike PrevCell: in Word, going on from the last cell of a table adds a
    // row.
    Changed();
}

void TMSWord::PrevCell()
{
    Active().Document->PrevCell();
}

void TMSWord::MoveLeftChar()
{
    Active().Document->MoveLeftChar();
}

void TMSWord::GoToStart()
{
    Active().Document->GoToStart();
}

void TMSWord::GoToEnd()
{
    Active().Document->GoToEnd();
}

void TMSWord::SelectRow()
{
    Active().Document->SelectRow();
}

void TMSWord::MergeCells()
{
    Active().Document->MergeCells();
    Changed();
}

void TMSWord::CenterParagraphs()
{
    Active().Document->CenterParagraphs();
    Changed();
}

void TMSWord::ToggleKeepWithNext()
{
    Active().Document->ToggleKeepWithNext();
    Changed();
}

void TMSWord::OpenPageHeader()
{
    Active().Document->OpenPageHeader();
}

void TMSWord::ClosePageHeader()
{
    Active().Document->ClosePageHeader();
}

void TMSWord::InsertPageNumber()
{
    try {
        Active().Document->InsertPageNumber();
        // Inside the try, so a number that could not be placed does not make the PDF stale. With
        // no open document Active() throws the same exception type, and the call does nothing.
        Changed();
    } catch (const EOfficeError &) {
        // As specified: a page number that cannot be placed leaves the document without one.
    }
}

// The list keeps ownership; the pointer is good only until that document is closed or replaced.
// Unlike Active(), this gives null when nothing is open.
TDocxDocument *TMSWord::ActiveDocument() const
{
    return m_active < 0 ? nullptr : m_documents[size_t(m_active)].Document.get();
}

QString TMSWord::ActiveFileName() const
{
    return m_active < 0 ? QString() : m_documents[size_t(m_active)].FileName;
}

QStringList TMSWord::DocumentFileNames() const
{
    QStringList names;
    // A document not yet saved adds an empty name, so positions match the list.
    for (const TDocument &document : m_documents)
        names.append(document.FileName);
    return names;
}

TOfficeRenderer &TMSWord::Renderer()
{
    // Made on first use, so a run that neither prints nor counts pages never creates one.
    if (!m_renderer)
        m_renderer = std::make_unique<TOfficeRenderer>();
    return *m_renderer;
}

// The common gate of the editing calls: with nothing open they end here in an exception. The
// reference must not be kept across a call that adds or removes documents.
TMSWord::TDocument &TMSWord::Active()
{
    if (m_active < 0)
        throw EOfficeError(QStringLiteral("Нет открытого документа."));
    return m_documents[size_t(m_active)];
}
