#pragma once

// The base of the dialogs that make word-processor documents: a run goes idle (0) -> running (1) -> done (2);
// a run holds one TPrintObj from its start until the dialog is idle again. When done, the made documents are
// printed or shown from the end panel. Close during a run asks whether to stop; the first Close when done
// returns to the start panel, the second closes. Main thread only.

#include "documents/print/any_print.h"
#include "documents/print/word_operations.h"

#include <functional>
#include <memory>

class QButtonGroup;
class QGroupBox;

// One word-processor connection for one run.
class TPrintObj
{
public:
    TPrintObj();
    ~TPrintObj();
    TPrintObj(const TPrintObj &) = delete;
    TPrintObj &operator=(const TPrintObj &) = delete;

    // None when no connection could be made.
    TPrintWord *Word() const noexcept { return m_word.get(); }

    // Test seam: what a new print object connects to (default: a TMSWordPrint). An empty function restores it.
    using TWordFactory = std::function<std::unique_ptr<TPrintWord>()>;
    static void SetWordFactory(TWordFactory factory);

private:
    std::unique_ptr<TPrintWord> m_word;
};

class TFormWordPrint : public TFormAnyPrint
{
    Q_OBJECT
public:
    explicit TFormWordPrint(QWidget *parent = nullptr);
    ~TFormWordPrint() override;

    enum TRunState : quint8
    {
        rsIdle = 0,
        rsRunning = 1,
        rsDone = 2,
        rsCreated = 255,
    };
    quint8 RunState() const noexcept { return m_runState; }
    TPrintObj *PrintObj() const noexcept { return m_printObj.get(); }
    // The run's word processor; none outside a run.
    TPrintWord *Word() const;

    QWidget *PanelBeginPrint = nullptr;
    QWidget *PanelEndPrint = nullptr;
    QGroupBox *RadioPrintMode = nullptr;
    // 0 print, 1 view.
    int PrintModeIndex() const;
    void SetPrintModeIndex(int index);

    virtual void RadioPrintModeClick();
    virtual void SetStartEnabled(bool enabled);
    void AdvanceProgress() override;

    bool GoToBookmark(const QString &name);
    // Writes the text at the bookmark when the text is not empty and the bookmark exists; one progress step
    // in every case.
    void FillBookmark(const QString &name, const QString &text);

    void BtnStartClick();
    void BtnOptionsClick();
    void ShowDocument();

protected:
    // Makes the documents of a run; the descendant calls this first and builds when a print object exists.
    virtual void MakeDocuments();
    void SetRunState(quint8 state);
    bool FormCloseQuery() override;
    void FormClose() override;
    void showEvent(QShowEvent *event) override;

private:
    void ResetToIdle();
    void FreePrintObj();
    void ReportMissingBookmarks();
    void ShowSelectedDocument();

    QButtonGroup *m_printModes = nullptr;
    quint8 m_runState = rsCreated;
    std::unique_ptr<TPrintObj> m_printObj;
    bool m_showing = false;
};
