/*
 * Drives a document run from the start panel to the end panel through SetRunState, which does the
 * work of each state on entering it. BtnStartClick enters rsRunning, where MakeDocuments connects
 * to the word processor and a descendant builds the documents; success leads to rsDone, a failure
 * back to rsIdle. The one Start button serves both ends: in idle it starts a run, afterwards it
 * prints or shows the document chosen. m_printObj lives from MakeDocuments until ResetToIdle frees
 * it, so Word() has to be tested wherever no run is certain. Cancelling is passed as a modal
 * result of mrCancel, which AdvanceProgress and ShowDocument pick up.
 */
#include "documents/print/word_document_dialog.h"

#include "documents/print/print_images.h"
#include "framework/dialogs/form_options.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "platform/office/office_error.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// A function-local static is built on first use, so a factory can be set before anything else here
// has run. An empty function selects TMSWordPrint.
TPrintObj::TWordFactory &WordFactory()
{
    static TPrintObj::TWordFactory factory;
    return factory;
}

QString RunErrorCaption()
{
    return QStringLiteral("Ошибка создания документов");
}

} // namespace

// ---- TPrintObj

TPrintObj::TPrintObj()
    : m_word(WordFactory() ? WordFactory()() : std::make_unique<TMSWordPrint>())
{}

TPrintObj::~TPrintObj() = default;

// Affects print objects made from now on; one that already exists keeps its connection.
void TPrintObj::SetWordFactory(TWordFactory factory)
{
    WordFactory() = std::move(factory);
}

// ---- TFormWordPrint

TFormWordPrint::TFormWordPrint(QWidget *parent)
    : TFormAnyPrint(parent)
{
    PanelBeginPrint = new QWidget(WorkArea());
    PanelBeginPrint->setObjectName(QStringLiteral("PanelBeginPrint"));
    new QVBoxLayout(PanelBeginPrint);
    PanelBeginPrint->layout()->setContentsMargins(0, 0, 0, 0);
    PanelEndPrint = new QWidget(WorkArea());
    PanelEndPrint->setObjectName(QStringLiteral("PanelEndPrint"));
    auto *endLayout = new QVBoxLayout(PanelEndPrint);
    endLayout->setContentsMargins(0, 0, 0, 0);
    RadioPrintMode = new QGroupBox(QStringLiteral("Вид печати"), PanelEndPrint);
    RadioPrintMode->setObjectName(QStringLiteral("RadioPrintMode"));
    auto *modeLayout = new QVBoxLayout(RadioPrintMode);
    // The ids given to the group are the mode indexes, 0 print and 1 view, and PrintModeIndex
    // returns the checked id directly.
    m_printModes = new QButtonGroup(this);
    const QString items[] = {QStringLiteral("Стандартный (печать на принтере)"), QStringLiteral("Просмотр документа")};
    for (int i = 0; i < 2; ++i) {
        auto *button = new QRadioButton(items[i], RadioPrintMode);
        button->setObjectName(QStringLiteral("RadioPrintMode%1").arg(i));
        m_printModes->addButton(button, i);
        modeLayout->addWidget(button);
    }
    m_printModes->button(0)->setChecked(true);
    endLayout->addStretch(1);
    endLayout->addWidget(RadioPrintMode);
    PanelEndPrint->hide();
    WorkArea()->layout()->addWidget(PanelBeginPrint);
    WorkArea()->layout()->addWidget(PanelEndPrint);

    ConnectGuarded(m_printModes, &QButtonGroup::idClicked, this, &TFormWordPrint::RadioPrintModeClick);
    connect(BtnStart, &QPushButton::clicked, this, [this] { BtnStartClick(); });
    ConnectGuarded(BtnOptions, &QPushButton::clicked, this, &TFormWordPrint::BtnOptionsClick);

    const TVelmarodConfig *config = GetConfig();
    // Checking a button in code emits no idClicked, so RadioPrintModeClick does not run here; the
    // captions for the mode are set when the run is done.
    if (!config || !config->PrintStandard())
        SetPrintModeIndex(1);
    // m_runState starts as rsCreated, so this call is a real change and ResetToIdle sets up the
    // start panel. Were it rsIdle from the start, SetRunState would return at once. Virtual calls
    // made on this path do not reach a descendant, which is not built yet.
    SetRunState(rsIdle);
}

// After a normal close nothing is held any more, since FormCloseQuery lets the dialog go only in
// rsIdle. A print object still held is freed without closing its documents.
TFormWordPrint::~TFormWordPrint()
{
    FreePrintObj();
}

TPrintWord *TFormWordPrint::Word() const
{
    return m_printObj ? m_printObj->Word() : nullptr;
}

int TFormWordPrint::PrintModeIndex() const
{
    return m_printModes->checkedId();
}

void TFormWordPrint::SetPrintModeIndex(int index)
{
    if (QAbstractButton *button = m_printModes->button(index))
        button->setChecked(true);
}

void TFormWordPrint::showEvent(QShowEvent *event)
{
    SetDocumentKind(1);
    if (m_runState == rsIdle)
        BtnStart->setIcon(PrintResourcePicture(QStringLiteral("RUN")));
    TFormAnyPrint::showEvent(event);
}

// Stores the choice of mode that the constructor preselects in the next dialog.
void TFormWordPrint::FormClose()
{
    if (TVelmarodConfig *config = GetConfig())
        config->SetPrintStandard(PrintModeIndex() == 0);
}

// Outside idle a close is refused and spent on returning to the start panel; the next one finds
// rsIdle and passes.
bool TFormWordPrint::FormCloseQuery()
{
    if (m_runState == rsIdle)
        return true;
    SetRunState(rsIdle);
    return false;
}

void TFormWordPrint::FreePrintObj()
{
    // The documents are files already saved; a failure to let go of them loses nothing.
    try {
        m_printObj.reset();
    } catch (...) {
    }
}

// Called by a click and by SetRunState on entering rsDone, which turns the Start caption into that
// of the chosen mode.
void TFormWordPrint::RadioPrintModeClick()
{
    if (PrintModeIndex() == 0) {
        SetActionText(QStringLiteral("Для печати вставьте в принтер бумагу и нажмите кнопку \"Печать\""));
        BtnStart->setText(QStringLiteral("&Печать"));
        BtnStart->setIcon(PrintResourcePicture(QStringLiteral("PRINT")));
        BtnStart->setToolTip(QStringLiteral("Начать процесс печати"));
    } else {
        SetActionText(QStringLiteral("Для просмотра документа нажмите кнопку \"Просмотр\""));
        BtnStart->setText(QStringLiteral("&Просмотр"));
        BtnStart->setIcon(PrintResourcePicture(QStringLiteral("VIEW")));
        BtnStart->setToolTip(QStringLiteral("Перейти к просмотру созданного документа"));
    }
}

void TFormWordPrint::SetStartEnabled(bool enabled)
{
    PanelBeginPrint->setEnabled(enabled);
}

void TFormWordPrint::AdvanceProgress()
{
    TFormAnyPrint::AdvanceProgress();
    if (ModalResult() != mrCancel)
        return;
    // The request is cleared before asking, so after any answer but Yes the next step does not ask
    // again. On Yes the exception leaves through the step that was building the documents.
    SetModalResult(mrNone);
    if (ShowMessageBox(QStringLiteral("Отменить создание документов?"), QStringLiteral("Остановка создания документов"),
                       MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
        == IDYES)
        throw EStopPrinting();
}

bool TFormWordPrint::GoToBookmark(const QString &name)
{
    TPrintWord *word = Word();
    return word && word->GoToBookmark(name);
}

void TFormWordPrint::FillBookmark(const QString &name, const QString &text)
{
    // An empty text skips the search too, so its bookmark is not looked for. A true GoToBookmark
    // implies that Word() is not null.
    if (!text.isEmpty() && GoToBookmark(name))
        Word()->InsertText(text);
    AdvanceProgress();
}

void TFormWordPrint::MakeDocuments()
{
    SetStartEnabled(false);
    BtnStart->setEnabled(false);
    BtnOptions->setEnabled(false);
    BtnClose->setText(QStringLiteral("Отмена"));
    BtnClose->setToolTip(QStringLiteral("Прекратить процесс печати"));
    ProgressPrint->setMaximum(GetStepCount());
    SetActionText(QStringLiteral("Подготовка документов..."));
    m_printObj = std::make_unique<TPrintObj>();
    if (m_printObj->Word()) {
        ProgressPrint->setValue(1);
        ProgressPrint->show();
    } else {
        // Without a connection the state falls back to idle while SetRunState(rsRunning) is still
        // on the stack. BtnStartClick sees that afterwards and skips the step to rsDone.
        FreePrintObj();
        SetRunState(rsIdle);
    }
}

void TFormWordPrint::SetRunState(quint8 state)
{
    if (state == m_runState)
        return;
    // Set before the work, because MakeDocuments may itself change the state; setting it
    // afterwards would overwrite that change.
    m_runState = state;
    switch (state) {
    case rsIdle:
        ResetToIdle();
        setProperty("HelpContext", 10490);
        break;
    case rsRunning:
        MakeDocuments();
        break;
    case rsDone:
        RadioPrintModeClick();
        PanelEndPrint->show();
        PanelBeginPrint->hide();
        setProperty("HelpContext", 10491);
        // MakeDocuments disabled the button, and a disabled widget cannot take the focus, so
        // enabling comes first.
        BtnStart->setEnabled(true);
        BtnStart->setFocus();
        break;
    default:
        break;
    }
}

void TFormWordPrint::ResetToIdle()
{
    const TVelmarodConfig *config = GetConfig();
    // Closing comes before FreePrintObj, while the connection still exists. With CloseDocument off
    // in the settings the documents are not closed here and only the print object goes; without
    // settings they are closed.
    if (m_printObj && (!config || config->CloseDocument())) {
        // Closing saves the files; whatever fails here, the start panel must come back.
        try {
            CloseDocuments();
        } catch (...) {
        }
    }
    FreePrintObj();
    ProgressPrint->setValue(0);
    ProgressPrint->hide();
    BtnStart->setEnabled(true);
    BtnStart->setText(QStringLiteral("З&апуск"));
    BtnStart->setIcon(PrintResourcePicture(QStringLiteral("RUN")));
    BtnStart->setToolTip(QStringLiteral("Начать процесс печати"));
    BtnOptions->setEnabled(true);
    SetStartEnabled(true);
    BtnClose->setText(QStringLiteral("Закрыть"));
    BtnClose->setToolTip(QStringLiteral("Закрыть окно печати документов"));
    SetActionText(GetStartHint());
    PanelBeginPrint->show();
    PanelEndPrint->hide();
    // Skipped when called from the constructor, where the dialog is not shown yet.
    if (isVisible())
        BtnStart->setFocus();
}

void TFormWordPrint::ReportMissingBookmarks()
{
    TPrintWord *word = Word();
    if (!word)
        return;
    // Taking the text also empties the list, so a second call, as after a failure late in
    // BtnStartClick, does not repeat the warning.
    const QString text = word->TakeMissingBookmarksText();
    if (!text.isEmpty())
        ShowMessageBox(text, QStringLiteral("Создание документов"), MB_OK | MB_ICONWARNING);
}

void TFormWordPrint::BtnStartClick()
{
    if (m_runState != rsIdle) {
        ShowDocument();
        return;
    }
    // The focus moves to Close before MakeDocuments disables the Start button that was pressed.
    BtnClose->setFocus();
    SetRunning(true);
    // A cancel left from earlier would be taken by the first AdvanceProgress as a request to stop.
    SetModalResult(mrNone);
    try {
        SetRunState(rsRunning);
        SetRunning(false);
        if (m_runState == rsRunning) {
            ReportMissingBookmarks();
            SetRunState(rsDone);
        }
    } catch (const std::exception &error) {
        SetRunning(false);
        SetModalResult(mrNone);
        // The run failed already; closing what it made is all that is left to try.
        try {
            ReportMissingBookmarks();
            CloseDocuments();
        } catch (...) {
        }
        // An EAbort ends the run without an error message; other exceptions are shown.
        const QString message = dynamic_cast<const EAbort *>(&error) ? QString() : ExceptionMessage(error);
        if (!message.isEmpty())
            ShowMessageBox(message, RunErrorCaption(), MB_OK | MB_ICONWARNING);
        SetRunState(rsIdle);
    }
}

void TFormWordPrint::BtnOptionsClick()
{
    ShowOptionsPage(this, opPassport);
}

void TFormWordPrint::ShowDocument()
{
    if (!Word() || m_showing)
        return;
    // Converting for the printer waits in an event loop: a Close or Start pressed meanwhile must not free or
    // re-enter the word processor under it. A Close is carried out once the document is out.
    m_showing = true;
    SetRunning(true);
    SetModalResult(mrNone);
    // Remembered because disabling a focused button makes it lose the focus.
    const bool focused = BtnStart->hasFocus();
    BtnStart->setEnabled(false);
    ShowSelectedDocument();
    BtnStart->setEnabled(true);
    if (focused)
        BtnStart->setFocus();
    SetRunning(false);
    m_showing = false;
    if (ModalResult() == mrCancel) {
        SetModalResult(mrNone);
        // A failure has returned to idle already; the Close is done then.
        if (m_runState != rsIdle)
            reject();
    }
}

void TFormWordPrint::ShowSelectedDocument()
{
    TPrintWord *word = Word();
    const bool view = PrintModeIndex() == 1;
    const QString caption = view ? QStringLiteral("Просмотр документа") : QStringLiteral("Печать документа");
    QString file;
    try {
        const QString name = GetDocumentName();
        const bool found = word->FindDocument(name);
        // When found, the message below names the document's real file, otherwise the name asked
        // for. A document that is found but whose file is gone from the disk gets the same
        // message.
        file = found ? word->CurrentFileName() : name;
        if (!found || !QFileInfo::exists(file)) {
            ShowMessageBox(QStringLiteral("Файл документа \"%1\" не найден: его удалили или переместили.").arg(file),
                           caption, MB_OK | MB_ICONWARNING);
            return;
        }
        if (view) {
            word->PreviewDocument();
        } else {
            word->PrintDocument();
            SetActionText(QStringLiteral("Документ \"%1\" передан на печать").arg(QFileInfo(file).fileName()));
        }
    } catch (const EOfficeUnavailable &error) {
        // The documents are still there to be viewed; only printing is out of reach. The message already says
        // where they are.
        ShowMessageBox(error.Message(), caption, MB_OK | MB_ICONWARNING);
    } catch (const std::exception &error) {
        ShowMessageBox(ExceptionMessage(error), caption, MB_OK | MB_ICONWARNING);
        // This frees the object that word points to, so nothing may use word after it.
        SetRunState(rsIdle);
    }
}
