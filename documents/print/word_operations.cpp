/*
 * Hands the operations of TPrintWord one to one to a TMSWord that each object creates for itself
 * and destroys with itself, keeping no other state and leaving results and exceptions as they
 * come.
 */
#include "documents/print/word_operations.h"

#include "documents/word/ms_word.h"

TMSWordPrint::TMSWordPrint()
    : m_word(std::make_unique<TMSWord>())
{}

// Defaulted here and not in the header, where TMSWord is only declared: deleting it through the
// unique_ptr needs the complete type.
TMSWordPrint::~TMSWordPrint() = default;

bool TMSWordPrint::FindDocument(const QString &name)
{
    return m_word->FindDocument(name);
}
void TMSWordPrint::CloseDocument(const QString &name)
{
    m_word->CloseDocument(name);
}
void TMSWordPrint::NewDocument(const QString &templatePath, const QString &fileName)
{
    m_word->NewDocument(templatePath, fileName);
}
void TMSWordPrint::PrintDocument()
{
    m_word->PrintDocument();
}
void TMSWordPrint::PreviewDocument()
{
    m_word->PreviewDocument();
}
int TMSWordPrint::GetPageCount()
{
    return m_word->GetPageCount();
}
void TMSWordPrint::SetFirstPageNumber(int number)
{
    m_word->SetFirstPageNumber(number);
}
bool TMSWordPrint::GoToBookmark(const QString &name)
{
    return m_word->GoToBookmark(name);
}
void TMSWordPrint::InsertText(const QString &text)
{
    m_word->InsertText(text);
}
void TMSWordPrint::DeleteSelection()
{
    m_word->DeleteSelection();
}
void TMSWordPrint::NextCell()
{
    m_word->NextCell();
}
void TMSWordPrint::PrevCell()
{
    m_word->PrevCell();
}
void TMSWordPrint::MoveLeftChar()
{
    m_word->MoveLeftChar();
}
void TMSWordPrint::GoToStart()
{
    m_word->GoToStart();
}
void TMSWordPrint::GoToEnd()
{
    m_word->GoToEnd();
}
void TMSWordPrint::SelectRow()
{
    m_word->SelectRow();
}
void TMSWordPrint::MergeCells()
{
    m_word->MergeCells();
}
void TMSWordPrint::CenterParagraphs()
{
    m_word->CenterParagraphs();
}
void TMSWordPrint::ToggleKeepWithNext()
{
    m_word->ToggleKeepWithNext();
}
void TMSWordPrint::OpenPageHeader()
{
    m_word->OpenPageHeader();
}
void TMSWordPrint::ClosePageHeader()
{
    m_word->ClosePageHeader();
}
void TMSWordPrint::InsertPageNumber()
{
    m_word->InsertPageNumber();
}
// Answers with the active file, so the result depends on which document was made current last.
QString TMSWordPrint::CurrentFileName() const
{
    return m_word->ActiveFileName();
}

// Copies the text before clearing the list, so each missed bookmark is reported once; an immediate
// second call finds the list empty.
QString TMSWordPrint::TakeMissingBookmarksText()
{
    const QString text = m_word->MissingBookmarksText();
    m_word->ClearMissingBookmarks();
    return text;
}
