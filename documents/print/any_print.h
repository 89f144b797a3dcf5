#pragma once

// The base of every dialog that makes a document: a framed picture of the document kind, an action line, a
// progress bar and the Start, Close and Options buttons. A run of the descendant steps the progress bar; each
// step processes pending events, so Close pressed during a run only marks the modal result, which the next
// step turns into a stop question.

#include "framework/forms/form_frames.h"
#include "platform/base/exceptions.h"

#include <functional>

class QFrame;
class QLabel;
class QProgressBar;

// Ends a document run on the user's request; its message is empty, so nothing is shown.
class EStopPrinting : public Exception
{
public:
    EStopPrinting()
        : Exception(QString())
    {}
};

class TFormAnyPrint : public TFormAnyAction
{
    Q_OBJECT
public:
    explicit TFormAnyPrint(QWidget *parent = nullptr);

    // 0 HTML, 1 word-processor document, anything else spreadsheet.
    void SetDocumentKind(int kind);
    void SetActionText(const QString &text);
    virtual QString GetStartHint();
    // One step of the bar, then pending events.
    virtual void AdvanceProgress();
    // One step with an optional action text; Close pressed meanwhile asks whether to stop (Yes aborts
    // silently).
    void StepProgress(const QString &text = QString());
    virtual void CloseDocuments() = 0;
    virtual QString GetDocumentName() = 0;
    virtual int GetStepCount() = 0;

    // The result Close left while a run was going; mrNone otherwise.
    int ModalResult() const noexcept { return m_modalResult; }
    void SetModalResult(int result) noexcept { m_modalResult = result; }

    QFrame *Shape = nullptr;
    QLabel *Image = nullptr;
    QLabel *LabelAction = nullptr;
    QProgressBar *ProgressPrint = nullptr;

    void done(int result) override;
    void reject() override;

protected:
    // Whether the window may close now; the descendant may do something else instead.
    virtual bool FormCloseQuery() { return true; }
    // The window closes: the descendant stores its settings.
    virtual void FormClose() {}
    // While set, Close only marks the modal result for the run's next step.
    void SetRunning(bool running) noexcept { m_running = running; }
    bool Running() const noexcept { return m_running; }
    void BtnCloseClick();
    void closeEvent(QCloseEvent *event) override;
    // The area between the picture and the buttons where the descendant puts its panels.
    QWidget *WorkArea() const noexcept { return m_work; }

    // ---- A dialog that makes one spreadsheet document from a title ----
    // "Label1" with `label` over the title's editor (named "EditDocumentCaption") in the work area, the start hint
    // on an action line of `lines` lines, the progress bar hidden until a run, Start's tool tip, and Options
    // showing that page of the options dialog. Returns the label.
    QLabel *AddCaptionArea(const QString &label, QWidget *editor, int lines, int optionsPage);
    // The title's editor, Start and Options.
    void SetCaptionControlsEnabled(bool enabled);
    // The spreadsheet's picture and Start's.
    void ShowSpreadsheetKind();
    // Runs `make` with the progress bar from 0, Close marking the stop question for its next step. False when the
    // user stopped it (the dialog is then closed with Cancel); a failure puts `failure` in the action line, enables
    // the controls again and propagates.
    bool RunDocument(const std::function<void()> &make, const QString &failure);
    // The document in the desktop's program; without one, a message where it is saved.
    void ShowDocumentFile(const QString &path);

private:
    QWidget *m_work = nullptr;
    QWidget *m_captionEditor = nullptr;
    int m_modalResult = 0;
    bool m_running = false;
    bool m_closing = false;
};
