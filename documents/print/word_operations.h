#pragma once

// The word-processor operations the document dialogs use, as one interface: TMSWordPrint forwards them to the
// run's TMSWord, and the dialogs' tests put a recorder in its place (TPrintObj::SetWordFactory). Main thread
// only.

#include <QString>

#include <memory>

class TMSWord;

class TPrintWord
{
public:
    virtual ~TPrintWord() = default;

    virtual bool FindDocument(const QString &name) = 0;
    virtual void CloseDocument(const QString &name) = 0;
    virtual void NewDocument(const QString &templatePath, const QString &fileName) = 0;
    virtual void PrintDocument() = 0;
    virtual void PreviewDocument() = 0;
    // -1 when it cannot be counted.
    virtual int GetPageCount() = 0;
    virtual void SetFirstPageNumber(int number) = 0;

    virtual bool GoToBookmark(const QString &name) = 0;
    virtual void InsertText(const QString &text) = 0;
    virtual void DeleteSelection() = 0;
    virtual void NextCell() = 0;
    virtual void PrevCell() = 0;
    virtual void MoveLeftChar() = 0;
    virtual void GoToStart() = 0;
    virtual void GoToEnd() = 0;
    virtual void SelectRow() = 0;
    virtual void MergeCells() = 0;
    virtual void CenterParagraphs() = 0;
    virtual void ToggleKeepWithNext() = 0;
    virtual void OpenPageHeader() = 0;
    virtual void ClosePageHeader() = 0;
    virtual void InsertPageNumber() = 0;

    // The file of the document FindDocument made current; empty when none.
    virtual QString CurrentFileName() const = 0;
    // The bookmarks GoToBookmark missed since the last call, as one message; empty when none.
    virtual QString TakeMissingBookmarksText() = 0;
};

// Over a TMSWord of its own.
class TMSWordPrint : public TPrintWord
{
public:
    TMSWordPrint();
    ~TMSWordPrint() override;

    bool FindDocument(const QString &name) override;
    void CloseDocument(const QString &name) override;
    void NewDocument(const QString &templatePath, const QString &fileName) override;
    void PrintDocument() override;
    void PreviewDocument() override;
    int GetPageCount() override;
    void SetFirstPageNumber(int number) override;
    bool GoToBookmark(const QString &name) override;
    void InsertText(const QString &text) override;
    void DeleteSelection() override;
    void NextCell() override;
    void PrevCell() override;
    void MoveLeftChar() override;
    void GoToStart() override;
    void GoToEnd() override;
    void SelectRow() override;
    void MergeCells() override;
    void CenterParagraphs() override;
    void ToggleKeepWithNext() override;
    void OpenPageHeader() override;
    void ClosePageHeader() override;
    void InsertPageNumber() override;
    QString CurrentFileName() const override;
    QString TakeMissingBookmarksText() override;

    TMSWord &Word() const { return *m_word; }

private:
    std::unique_ptr<TMSWord> m_word;
};
