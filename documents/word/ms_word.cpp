#include "documents/word/ms_word.h"

#include <QTemporaryDir>

TMSWord::TMSWord() = default;
TMSWord::~TMSWord() = default;
void TMSWord::SetDocumentOpener(TDocumentOpener) {}
int TMSWord::GetWindowCount() const
{
    return int(m_documents.size());
}
bool TMSWord::FindDocument(const QString &)
{
    return false;
}
void TMSWord::CloseDocument(const QString &) {}
void TMSWord::NewDocument(const QString &, const QString &) {}
void TMSWord::SaveDocumentAs(const QString &) {}
void TMSWord::PrintDocument() {}
void TMSWord::PreviewDocument() {}
int TMSWord::GetPageCount()
{
    return -1;
}
void TMSWord::SetFirstPageNumber(int) {}
bool TMSWord::GoToBookmark(const QString &)
{
    return false;
}
void TMSWord::InsertText(const QString &) {}
void TMSWord::DeleteSelection() {}
void TMSWord::NextCell() {}
void TMSWord::PrevCell() {}
void TMSWord::MoveLeftChar() {}
void TMSWord::GoToStart() {}
void TMSWord::GoToEnd() {}
void TMSWord::SelectRow() {}
void TMSWord::MergeCells() {}
void TMSWord::CenterParagraphs() {}
void TMSWord::ToggleKeepWithNext() {}
void TMSWord::OpenPageHeader() {}
void TMSWord::ClosePageHeader() {}
void TMSWord::InsertPageNumber() {}
TDocxDocument *TMSWord::ActiveDocument() const
{
    return nullptr;
}
QString TMSWord::ActiveFileName() const
{
    return {};
}
QStringList TMSWord::DocumentFileNames() const
{
    return {};
}
QString TMSWord::MissingBookmarksText() const
{
    return {};
}
TOfficeRenderer &TMSWord::Renderer()
{
    if (!m_renderer)
        m_renderer = std::make_unique<TOfficeRenderer>();
    return *m_renderer;
}
int TMSWord::IndexOf(const QString &) const
{
    return -1;
}
TMSWord::TDocument &TMSWord::Active()
{
    return m_documents.at(size_t(m_active));
}
void TMSWord::RenderStale(bool) {}
