/*
 * Stands in for the word processor and for the passport's data source, so that dialogs can run
 * with no office program or database. Each word-processor call is turned into text and appended to
 * a log outside the object, both overall and under the active document, which NewDocument and
 * FindDocument choose and CloseDocument clears. The data half hands out whatever rows a test put
 * into its public fields. Both halves are plain state: fill the fields before a run, read the log
 * and the counters after it.
 */
#pragma once

// A word processor that records what the dialogs ask of it, and passport data from fixtures.

#include "documents/print/passport_print_data.h"
#include "documents/print/word_operations.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>

// Every call as text ("NextCell", "InsertText(x)"), overall and by the document it went to (its file name).
class TRecordingWord : public TPrintWord
{
public:
    // Owned by the test and only pointed to by the double, so the log can still be read after the
    // dialog has freed its word processor. It must outlive every TRecordingWord made on it.
    struct TShared
    {
        QStringList Calls;
        QHash<QString, QStringList> ByDocument;
        // Page counts by document file name; -1 for any other.
        QHash<QString, int> Pages;
        QSet<QString> MissingBookmarks;
        QStringList Missed;
        // Called before each call is recorded.
        std::function<void(const QString &call)> OnCall;
        // Raised by the constructor and not lowered on destruction, so 0 means that no word
        // processor was ever asked for.
        int Instances = 0;
    };
    explicit TRecordingWord(TShared *shared)
        : m_shared(shared)
    {
        ++m_shared->Instances;
    }

    // On success the document becomes active before the call is recorded, so the call is logged
    // under the document found. On failure the active document stays, and the "=false" entry goes
    // under that one.
    bool FindDocument(const QString &name) override
    {
        for (const QString &file : m_open)
            if (QFileInfo(file).fileName() == name) {
                m_active = file;
                Record(QStringLiteral("FindDocument(%1)").arg(name));
                return true;
            }
        Record(QStringLiteral("FindDocument(%1)=false").arg(name));
        return false;
    }
    void CloseDocument(const QString &name) override
    {
        for (qsizetype i = 0; i < m_open.size(); ++i)
            if (QFileInfo(m_open.at(i)).fileName() == name) {
                // Recorded before m_active is cleared, otherwise the entry would be missing from
                // ByDocument. A name that is not open leaves no entry.
                Record(QStringLiteral("CloseDocument(%1)").arg(name));
                m_open.removeAt(i);
                m_active.clear();
                return;
            }
    }
    void NewDocument(const QString &templatePath, const QString &fileName) override
    {
        m_active = fileName;
        m_open.append(fileName);
        // Creates a real, empty file on disk, because tests also look at what happens to the
        // document's file after the run.
        QFile file(fileName);
        file.open(QIODevice::WriteOnly);
        Record(QStringLiteral("NewDocument(%1)").arg(QFileInfo(templatePath).fileName()));
    }
    void PrintDocument() override { Record(QStringLiteral("PrintDocument")); }
    void PreviewDocument() override { Record(QStringLiteral("PreviewDocument")); }
    int GetPageCount() override
    {
        Record(QStringLiteral("GetPageCount"));
        return m_shared->Pages.value(QFileInfo(m_active).fileName(), -1);
    }
    void SetFirstPageNumber(int number) override { Record(QStringLiteral("SetFirstPageNumber(%1)").arg(number)); }
    bool GoToBookmark(const QString &name) override
    {
        if (m_shared->MissingBookmarks.contains(name)) {
            Record(QStringLiteral("GoToBookmark(%1)=false").arg(name));
            m_shared->Missed.append(name);
            return false;
        }
        Record(QStringLiteral("GoToBookmark(%1)").arg(name));
        return true;
    }
    void InsertText(const QString &text) override { Record(QStringLiteral("InsertText(%1)").arg(text)); }
    void DeleteSelection() override { Record(QStringLiteral("DeleteSelection")); }
    void NextCell() override { Record(QStringLiteral("NextCell")); }
    void PrevCell() override { Record(QStringLiteral("PrevCell")); }
    void MoveLeftChar() override { Record(QStringLiteral("MoveLeftChar")); }
    void GoToStart() override { Record(QStringLiteral("GoToStart")); }
    void GoToEnd() override { Record(QStringLiteral("GoToEnd")); }
    void SelectRow() override { Record(QStringLiteral("SelectRow")); }
    void MergeCells() override { Record(QStringLiteral("MergeCells")); }
    void CenterParagraphs() override { Record(QStringLiteral("CenterParagraphs")); }
    void ToggleKeepWithNext() override { Record(QStringLiteral("ToggleKeepWithNext")); }
    void OpenPageHeader() override { Record(QStringLiteral("OpenPageHeader")); }
    void ClosePageHeader() override { Record(QStringLiteral("ClosePageHeader")); }
    void InsertPageNumber() override { Record(QStringLiteral("InsertPageNumber")); }
    QString CurrentFileName() const override { return m_active; }
    // Taking the text empties the list, so a second call returns an empty string. A bookmark
    // missed in two documents is named twice.
    QString TakeMissingBookmarksText() override
    {
        if (m_shared->Missed.isEmpty())
            return QString();
        const QString text =
            QStringLiteral("Восстановите в шаблоне документа закладку: ") + m_shared->Missed.join(u',');
        m_shared->Missed.clear();
        return text;
    }

private:
    void Record(const QString &call)
    {
        // The hook runs before the append, so calls it triggers itself land in the log ahead of
        // the one that set it off.
        if (m_shared->OnCall)
            m_shared->OnCall(call);
        m_shared->Calls.append(call);
        if (!m_active.isEmpty())
            m_shared->ByDocument[QFileInfo(m_active).fileName()].append(call);
    }

    TShared *m_shared;
    QStringList m_open;
    QString m_active;
};

class TFakePrintData : public IPassportPrintData
{
public:
    QSet<int> Empty;
    QHash<int, QList<TPrintLine>> Lines;
    QString Code = QStringLiteral("K-17");
    QList<TPrintDocumentRow> Documents;
    QList<TPrintDefectRow> Defects;
    QList<TPrintObjectRow> Objects;
    QList<TPrintSection> SectionRows;
    int Visits = 0;

    bool FormHasData(int form) override
    {
        if (Empty.contains(form))
            return false;
        // Only the three table forms depend on their rows; any other form has data unless a test
        // lists it in Empty.
        switch (form) {
        case 4:
            return !Documents.isEmpty();
        case 5:
            return !Defects.isEmpty();
        case 7:
            return !Objects.isEmpty();
        default:
            return true;
        }
    }
    QString BridgeCode() override { return Code; }
    QList<TPrintLine> EditorLines(int form) override { return Lines.value(form); }
    int DocumentCount() override { return int(Documents.size()); }
    int DefectCount() override { return int(Defects.size()); }
    int ObjectCount() override { return int(Objects.size()); }
    void VisitDocuments(const std::function<void(const TPrintDocumentRow &)> &visit) override
    {
        ++Visits;
        for (const auto &row : Documents)
            visit(row);
    }
    void VisitDefects(int limit, const std::function<void(const TPrintDefectRow &)> &visit) override
    {
        ++Visits;
        // Stops at the limit while DefectCount still gives the full number: with 20 defects and a
        // limit of 15, 15 are visited and the caller can work out that 5 were left out.
        for (qsizetype i = 0; i < Defects.size() && i < limit; ++i)
            visit(Defects.at(i));
    }
    void VisitObjects(const std::function<void(const TPrintObjectRow &)> &visit) override
    {
        ++Visits;
        for (const auto &row : Objects)
            visit(row);
    }
    QList<TPrintSection> Sections() override { return SectionRows; }
};
