/*
 * Builds the common window of the document dialogs and governs how a run and the closing of the
 * window interact. RunDocument raises the running flag and calls the descendant's work, which
 * reports through StepProgress or AdvanceProgress; both process events, so clicks arrive in the
 * middle of the run. While the flag is up, the Close button, reject and closeEvent only store
 * mrCancel. StepProgress turns that into a question and, on Yes, into an abort that RunDocument
 * catches to close the dialog. Outside a run these paths ask FormCloseQuery first, and FormClose
 * gets its turn before the window goes.
 */
#include "documents/print/any_print.h"

#include "documents/print/print_images.h"
#include "framework/dialogs/form_options.h"
#include "platform/shell/shell_open.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TFormAnyPrint::TFormAnyPrint(QWidget *parent)
    : TFormAnyAction(parent)
{
    // Close is ours: during a run it only marks the result, and a form may refuse to close.
    disconnect(BtnClose, &QPushButton::clicked, this, nullptr);
    connect(BtnClose, &QPushButton::clicked, this, [this] { BtnCloseClick(); });
    // Keeps Enter, pressed in an editor of the dialog, from choosing Close as an automatic default
    // button.
    BtnClose->setAutoDefault(false);

    auto *layout = new QHBoxLayout(ClientArea());
    Shape = new QFrame(ClientArea());
    Shape->setObjectName(QStringLiteral("Shape"));
    Shape->setFixedSize(64, 64);
    auto *shapeLayout = new QVBoxLayout(Shape);
    shapeLayout->setContentsMargins(6, 6, 6, 6);
    Image = new QLabel(Shape);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setAlignment(Qt::AlignCenter);
    shapeLayout->addWidget(Image);
    layout->addWidget(Shape, 0, Qt::AlignTop);

    auto *right = new QVBoxLayout;
    LabelAction = new QLabel(ClientArea());
    LabelAction->setObjectName(QStringLiteral("LabelAction"));
    LabelAction->setWordWrap(true);
    LabelAction->setMinimumHeight(2 * LabelAction->fontMetrics().height());
    QPalette palette = LabelAction->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    LabelAction->setPalette(palette);
    right->addWidget(LabelAction);
    m_work = new QWidget(ClientArea());
    m_work->setObjectName(QStringLiteral("PanelWork"));
    // AddCaptionArea fetches this layout again through m_work and casts it to QVBoxLayout, so its
    // type must not change.
    new QVBoxLayout(m_work);
    m_work->layout()->setContentsMargins(0, 0, 0, 0);
    right->addWidget(m_work, 1);
    ProgressPrint = new QProgressBar(ClientArea());
    ProgressPrint->setObjectName(QStringLiteral("ProgressPrint"));
    ProgressPrint->setRange(0, 1000);
    ProgressPrint->setValue(0);
    ProgressPrint->setTextVisible(false);
    right->addWidget(ProgressPrint);
    layout->addLayout(right, 1);
}

void TFormAnyPrint::SetDocumentKind(int kind)
{
    QColor color;
    QString picture;
    switch (kind) {
    case 0:
        color = QColor(49, 156, 206);
        picture = QStringLiteral("PRNHTML");
        break;
    case 1:
        color = QColor(0, 0, 202);
        picture = QStringLiteral("PRNWORD");
        break;
    default:
        color = QColor(0, 128, 0);
        picture = QStringLiteral("PRNEXCEL");
        break;
    }
    // The object name in the selector keeps the style off the Image label inside: QLabel is itself
    // a QFrame and would otherwise get the border too. For kind 0 the color name is "#319cce".
    Shape->setStyleSheet(QStringLiteral("QFrame#Shape { background: %1; border: 2px solid black; }").arg(color.name()));
    Shape->setProperty("BrushColor", color);
    Image->setPixmap(PrintResourcePicture(picture));
    Image->setProperty("Picture", picture);
}

void TFormAnyPrint::SetActionText(const QString &text)
{
    LabelAction->setText(text);
    // Paints at once, since a run may keep the event loop waiting long after the text was set.
    LabelAction->repaint();
}

QString TFormAnyPrint::GetStartHint()
{
    return QStringLiteral("Нажмите кнопку \"Запуск\" для формирования документов");
}

// Does not look at the stored result: a Close pressed while these events are processed waits for
// the next StepProgress.
void TFormAnyPrint::AdvanceProgress()
{
    ProgressPrint->setValue(ProgressPrint->value() + 1);
    QCoreApplication::processEvents();
}

void TFormAnyPrint::StepProgress(const QString &text)
{
    ProgressPrint->setValue(ProgressPrint->value() + 1);
    if (!text.isEmpty())
        LabelAction->setText(text);
    QCoreApplication::processEvents();
    // The events processed just above are where Close may have stored mrCancel, so the test has to
    // follow them.
    if (m_modalResult != mrCancel)
        return;
    if (ShowMessageBox(QStringLiteral("Отменить создание документа?"), QStringLiteral("Остановка создания документа"),
                       MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
        == IDYES)
        Abort();
    // After No or Cancel the mark is cleared; otherwise every later step would ask again.
    m_modalResult = mrNone;
}

void TFormAnyPrint::BtnCloseClick()
{
    if (m_running) {
        m_modalResult = mrCancel;
        return;
    }
    reject();
}

// Esc arrives here too, so it obeys the same running check and the same FormCloseQuery as the
// button.
void TFormAnyPrint::reject()
{
    if (m_running) {
        m_modalResult = mrCancel;
        return;
    }
    if (FormCloseQuery())
        done(mrCancel);
}

void TFormAnyPrint::done(int result)
{
    // If FormClose itself ends in done, the inner call skips FormClose and goes on to the base
    // class instead of recursing.
    if (!m_closing) {
        m_closing = true;
        FormClose();
        m_closing = false;
    }
    TFormAnyAction::done(result);
}

void TFormAnyPrint::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        m_modalResult = mrCancel;
        event->ignore();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    TFormAnyAction::closeEvent(event);
}

QLabel *TFormAnyPrint::AddCaptionArea(const QString &label, QWidget *editor, int lines, int optionsPage)
{
    auto *caption = new QLabel(label, m_work);
    caption->setObjectName(QStringLiteral("Label1"));
    m_captionEditor = editor;
    editor->setObjectName(QStringLiteral("EditDocumentCaption"));
    caption->setBuddy(editor);
    m_work->layout()->addWidget(caption);
    m_work->layout()->addWidget(editor);
    static_cast<QVBoxLayout *>(m_work->layout())->addStretch(1);
    SetActionText(QStringLiteral("Нажмите кнопку [Запуск] для формирования документа."));
    LabelAction->setMinimumHeight(lines * LabelAction->fontMetrics().height());
    LabelAction->setMinimumWidth(360);
    ProgressPrint->hide();
    BtnStart->setToolTip(QStringLiteral("Начать процесс формирования документа"));
    ConnectGuarded(BtnOptions, &QPushButton::clicked, this,
                   [this, optionsPage] { ShowOptionsPage(this, optionsPage); });
    return caption;
}

void TFormAnyPrint::SetCaptionControlsEnabled(bool enabled)
{
    // Null until AddCaptionArea has run; a dialog without a caption editor still gets its buttons
    // switched.
    if (m_captionEditor)
        m_captionEditor->setEnabled(enabled);
    BtnStart->setEnabled(enabled);
    BtnOptions->setEnabled(enabled);
}

void TFormAnyPrint::ShowSpreadsheetKind()
{
    SetDocumentKind(2);
    BtnStart->setIcon(PrintResourcePicture(QStringLiteral("RUN")));
}

bool TFormAnyPrint::RunDocument(const std::function<void()> &make, const QString &failure)
{
    ProgressPrint->setValue(0);
    ProgressPrint->show();
    SetRunning(true);
    // Clears an mrCancel left from before, which the first StepProgress would take for a new
    // request to stop.
    SetModalResult(mrNone);
    try {
        make();
        SetRunning(false);
    } catch (const EAbort &) {
        // Stopped by the user.
        SetRunning(false);
        if (parentWidget())
            parentWidget()->activateWindow();
        // Goes to done directly, past FormCloseQuery, so the descendant cannot refuse this close.
        done(mrCancel);
        return false;
    } catch (...) {
        SetRunning(false);
        ProgressPrint->hide();
        SetActionText(failure);
        SetCaptionControlsEnabled(true);
        // The dialog stays open and ready for another try, while the caller still receives the
        // original exception. After a successful run the controls are left as they are, for the
        // caller to enable.
        throw;
    }
    ProgressPrint->setValue(0);
    ProgressPrint->hide();
    return true;
}

void TFormAnyPrint::ShowDocumentFile(const QString &path)
{
    if (!ShellOpenFile(path))
        ShowMessageBox(QStringLiteral("Документ сохранен в файле \"%1\".\n\nПрограмма для просмотра файлов .xlsx на "
                                      "компьютере не найдена.")
                           .arg(QDir::toNativeSeparators(path)),
                       windowTitle(), MB_OK | MB_ICONINFORMATION);
}
