/*
 * Runs the dialog that exports a list grid to an HTML file and then shows that file in a chosen
 * viewer. The Start button serves both phases: while m_documentFile is empty it settles a name and
 * exports, and once MakeDocument has set the field the same click opens the file. FormClose and
 * the destructor both release the document, which closes the own viewer window and, if the
 * settings ask for it, deletes the file. A file that an outside program has taken goes on a
 * process-wide list instead and is deleted when the application quits. The file chooser and the
 * program starter are process-wide hooks that, when set, replace the real dialog and process
 * start.
 */
#include "documents/html/html_print.h"

#include "documents/print/print_images.h"
#include "framework/dialogs/form_options.h"
#include "framework/grid_tools/grid_html.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "platform/base/exceptions.h"
#include "platform/office/private_output.h"
#include "platform/shell/process.h"
#include "platform/shell/shell_open.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

const QString OpenHint = QStringLiteral("Открыть созданный отчет в выбранном приложении");

// A static inside the function is built at first use, so it does not depend on the order in which
// globals are initialised. While it is empty, ChooseFile shows the real dialog.
TFormHtmlPrint::TFileChooser &FileChooser()
{
    static TFormHtmlPrint::TFileChooser chooser;
    return chooser;
}

TFormHtmlPrint::TProgramStarter &ProgramStarter()
{
    static TFormHtmlPrint::TProgramStarter starter;
    return starter;
}

// The result matters beyond the start: OpenInViewer records a true as the file being in use
// outside, which delays its deletion to the end of the application.
bool StartProgram(const QString &program, const QStringList &arguments)
{
    if (ProgramStarter())
        return ProgramStarter()(program, arguments);
    return RunWithShowCmd(program, arguments, 0);
}

// Returns an empty string when the user cancels, which ChooseFileAndMake takes as nothing to do.
QString ChooseFile(const QString &folder, const QString &name, bool confirmOverwrite)
{
    const QString title = QStringLiteral("Создание HTML файла");
    if (FileChooser())
        return FileChooser()(title, folder, name, confirmOverwrite);
    QFileDialog dialog(QApplication::activeWindow(), title, folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The option is worded as a negative, hence the inversion.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Added by the dialog to a name typed without a suffix, so "Report" comes back as
    // "Report.htm".
    dialog.setDefaultSuffix(QStringLiteral("htm"));
    const QStringList filters = {QStringLiteral("Все файлы (*)"), QStringLiteral("HTML файлы (*.htm *.html)"),
                                 QStringLiteral("Текстовые файлы (*.txt)")};
    dialog.setNameFilters(filters);
    // Picks the HTML entry by its position, so the index must follow any change in the order of
    // the list above.
    dialog.selectNameFilter(filters.at(1));
    dialog.selectFile(name);
    dialog.setProperty("HelpContext", 10442);
    if (ExecModal(&dialog) != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

// Searches the PATH at each call and is empty when the program is not found; the constructor then
// does not offer that viewer.
QString SpreadsheetProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

struct TPendingDeletion
{
    QString FileName;
    // The choice made when the file was registered, so a setting changed later does not affect it.
    bool UseRecycleBin;
};

std::vector<TPendingDeletion> &PendingDeletions()
{
    static std::vector<TPendingDeletion> files;
    return files;
}

} // namespace

// ---- THtmlViewer

THtmlViewer::THtmlViewer(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HtmlViewer"));
    // Closing the window also destroys it, so a pointer to it must not be used after close().
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    // A click on a link leaves the shown document in place instead of loading the target.
    Browser->setOpenLinks(false);
    layout->addWidget(Browser);
    resize(900, 600);
}

bool THtmlViewer::Open(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // The encoding is taken from a byte order mark or from the charset the page declares; when
    // that gives no usable decoder, the bytes are read as UTF-8.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    Browser->setHtml(decoder.decode(bytes));
    setWindowTitle(QStringLiteral("Документ ") + QDir::toNativeSeparators(fileName));
    return true;
}

// ---- Names and deletion

namespace {

// A title such as "Мосты через р. Волга" or "Мосты на км 12.5" has a point but no extension: an extension is a
// short run of Latin letters and digits with a letter in it (".htm", ".html", ".txt").
bool HasFileExtension(const QString &name)
{
    // The suffix is what follows the last point. "Мосты через р. Волга" gives " Волга", six
    // characters and so too long; "Мосты на км 12.5" gives "5", which passes the loop but has no
    // letter.
    const QString suffix = QFileInfo(name).suffix();
    if (suffix.isEmpty() || suffix.size() > 4)
        return false;
    bool letter = false;
    for (const QChar c : suffix) {
        // Catches short suffixes that are part of a title: "р. Ока" gives " Ока", which fits the
        // length but starts with a space.
        if (c.unicode() >= 128 || !c.isLetterOrNumber())
            return false;
        letter = letter || c.isLetter();
    }
    return letter;
}

} // namespace

// Existing files are not looked at, so the same name gives the same path again.
QString HtmlDocumentPath(const QString &folderHtml, const QString &name)
{
    const QString folder = folderHtml.isEmpty() ? DefaultHtmlFolder() : folderHtml;
    QString file = name;
    // A slash would otherwise be read as a folder: "A/B" becomes "A_B.htm" in the given folder.
    for (QChar &c : file)
        if (c == u'/' || c.unicode() < 32 || c.unicode() == 127)
            c = u'_';
    // "." and ".." name folders, so they are replaced just like a blank name.
    if (file.trimmed().isEmpty() || file == QStringLiteral(".") || file == QStringLiteral(".."))
        file = QStringLiteral("Документ");
    // "Report.2024" becomes "Report.2024.htm", because a suffix of digits alone is not taken for
    // an extension.
    if (!HasFileExtension(file))
        file += QStringLiteral(".htm");
    return QDir(folder).filePath(file);
}

void DeleteHtmlFileAtExit(const QString &fileName, bool useRecycleBin)
{
    // The initialiser of a static runs once, so the quit signal is connected at the first call and
    // not again for later files. The application object must exist by then.
    static const bool hooked = [] {
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { DeleteHtmlFilesShownOutside(); });
        return true;
    }();
    Q_UNUSED(hooked);
    // A file already listed keeps its first entry, including the recycle bin choice made at that
    // time.
    for (const TPendingDeletion &pending : PendingDeletions())
        if (pending.FileName == fileName)
            return;
    PendingDeletions().push_back({fileName, useRecycleBin});
}

void DeleteHtmlFilesShownOutside()
{
    std::vector<TPendingDeletion> files;
    // The list is emptied before the deleting starts, so a second call finds nothing to delete
    // twice.
    files.swap(PendingDeletions());
    for (const TPendingDeletion &pending : files)
        ShellDeleteFiles(pending.FileName, pending.UseRecycleBin);
}

// ---- TFormHtmlPrint

void TFormHtmlPrint::SetFileChooser(TFileChooser chooser)
{
    // Passing an empty function brings the real dialog back. The hook is shared by all dialogs of
    // the process, not held by one.
    FileChooser() = std::move(chooser);
}

void TFormHtmlPrint::SetProgramStarter(TProgramStarter starter)
{
    ProgramStarter() = std::move(starter);
}

TFormHtmlPrint::TFormHtmlPrint(QWidget *parent)
    : TFormAnyPrint(parent)
{
    setObjectName(QStringLiteral("FormHtmlPrint"));
    setWindowTitle(QStringLiteral("Создание документа HTML"));
    setProperty("HelpContext", 10440);
    Label1 = new QLabel(QStringLiteral("Заголовок создаваемого документа:"), WorkArea());
    Label1->setObjectName(QStringLiteral("Label1"));
    EditDocumentCaption = new QLineEdit(WorkArea());
    EditDocumentCaption->setObjectName(QStringLiteral("EditDocumentCaption"));
    EditDocumentCaption->setProperty("HelpContext", 10445);
    Label1->setBuddy(EditDocumentCaption);

    PnlExport = new QWidget(WorkArea());
    PnlExport->setObjectName(QStringLiteral("PnlExport"));
    auto *panel = new QVBoxLayout(PnlExport);
    panel->setContentsMargins(0, 0, 0, 0);
    Label2 = new QLabel(QStringLiteral("Выберите приложение для просмотра:"), PnlExport);
    Label2->setObjectName(QStringLiteral("Label2"));
    AppViewGrid = new QListWidget(PnlExport);
    AppViewGrid->setObjectName(QStringLiteral("AppViewGrid"));
    AppViewGrid->setProperty("HelpContext", 10443);
    AppViewGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    AppViewGrid->setToolTip(OpenHint);
    Label2->setBuddy(AppViewGrid);
    panel->addWidget(Label2);
    panel->addWidget(AppViewGrid, 1);
    // Stays hidden until MakeDocument swaps it in for the title and its label.
    PnlExport->hide();

    // The cast is unchecked: it relies on the base class giving the work area a QVBoxLayout.
    auto *work = static_cast<QVBoxLayout *>(WorkArea()->layout());
    work->addWidget(Label1);
    work->addWidget(EditDocumentCaption);
    work->addWidget(PnlExport, 1);
    SetActionText(QStringLiteral("Нажмите кнопку [Запуск] для формирования документа."));
    ProgressPrint->hide();
    BtnClose->setToolTip(QStringLiteral("Закрыть окно печати документа HTML"));
    BtnOptions->setProperty("HelpContext", 10444);

    // The viewers: ours always, the desktop's browser, the office's spreadsheet where it is installed.
    const auto addViewer = [this](TViewer viewer, const QString &name, const QString &picture) {
        // Naming the list as parent already adds the item to it. The viewer is stored as data, so
        // the code that opens or selects one does not depend on row numbers.
        auto *item = new QListWidgetItem(QIcon(PrintResourcePicture(picture)), name, AppViewGrid);
        item->setData(Qt::UserRole, int(viewer));
    };
    addViewer(vwOwnWindow, QStringLiteral("Окно просмотра Velmarod"), QStringLiteral("VIEW"));
    addViewer(vwBrowser, QStringLiteral("Браузер"), QStringLiteral("PRNHTML"));
    if (!SpreadsheetProgram().isEmpty())
        addViewer(vwSpreadsheet, QStringLiteral("LibreOffice Calc"), QStringLiteral("PRNEXCEL"));
    // Done before the signals are connected, so this first selection does not reach
    // UpdateStartGlyph.
    AppViewGrid->setCurrentRow(0);
    // Every viewer in sight, without scroll bars.
    AppViewGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AppViewGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Needs the rows to be in the list already. With three rows of 20 pixels and a frame of 1, the
    // height is 60 + 2 + 2 = 64.
    AppViewGrid->setMinimumHeight(AppViewGrid->sizeHintForRow(0) * AppViewGrid->count() + 2 * AppViewGrid->frameWidth()
                                  + 2);

    ConnectGuarded(BtnStart, &QPushButton::clicked, this, &TFormHtmlPrint::BtnStartClick);
    ConnectGuarded(BtnOptions, &QPushButton::clicked, this, &TFormHtmlPrint::BtnOptionsClick);
    ConnectGuarded(AppViewGrid, &QListWidget::currentRowChanged, this, [this](int) { UpdateStartGlyph(); });
    // The list is visible only once a document exists, so activating a row opens the file and does
    // not start an export.
    ConnectGuarded(AppViewGrid, &QListWidget::itemActivated, this, [this](QListWidgetItem *) { BtnStartClick(); });

    PopupViewer = new QMenu(this);
    PopupViewer->setObjectName(QStringLiteral("PopupViewer"));
    ItemViewerOpen = PopupViewer->addAction(QStringLiteral("&Открыть"));
    ItemViewerOpen->setObjectName(QStringLiteral("ItemViewerOpen"));
    ItemViewerOpen->setToolTip(OpenHint);
    ItemViewerOpen->setStatusTip(OpenHint);
    ItemViewerOpen->setProperty("HelpContext", 10441);
    PopupViewer->setToolTipsVisible(true);
    PopupViewer->setDefaultAction(ItemViewerOpen);
    ConnectGuarded(ItemViewerOpen, &QAction::triggered, this, [this] { BtnStartClick(); });
    AppViewGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    ConnectGuarded(AppViewGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The menu's command opens the current row, so the row under the pointer is made current
        // first. A click on empty space keeps the current one.
        if (QListWidgetItem *item = AppViewGrid->itemAt(pos))
            AppViewGrid->setCurrentItem(item);
        // A scroll area reports this position relative to its viewport, so the viewport has to do
        // the mapping.
        PopupViewer->popup(AppViewGrid->viewport()->mapToGlobal(pos));
    });
}

TFormHtmlPrint::~TFormHtmlPrint()
{
    // Whatever fails here, the window must go; the file is only a copy of the list.
    try {
        // An exception that left a destructor would end the program. After FormClose this call
        // finds the document released and leaves the file alone.
        ReleaseDocument();
    } catch (...) {
    }
}

void TFormHtmlPrint::SetDocumentCaption(const QString &caption)
{
    EditDocumentCaption->setText(caption);
    // Without this a title too long for the field would show its end instead of its beginning.
    EditDocumentCaption->setCursorPosition(0);
    // The whole title in sight where the screen has room for it (the picture and margins beside it).
    QStyleOptionFrame option;
    // The width is worked out as for a line edit's own size: the text, its inner margins and then
    // the frame that the current style adds.
    option.initFrom(EditDocumentCaption);
    option.lineWidth =
        EditDocumentCaption->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, EditDocumentCaption);
    const QMargins margins = EditDocumentCaption->textMargins();
    const int text =
        EditDocumentCaption->fontMetrics().horizontalAdvance(caption) + 2 * 2 + 1 + margins.left() + margins.right();
    int width = EditDocumentCaption->style()
                    ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text, EditDocumentCaption->height()),
                                       EditDocumentCaption)
                    .width();
    // On a screen 1920 pixels wide the field asks for at most 1720, so a long title cannot push
    // the dialog past the edge.
    if (const QScreen *screen = this->screen())
        width = std::min(width, screen->availableGeometry().width() - 200);
    EditDocumentCaption->setMinimumWidth(width);
    // A visible dialog may grow here but does not shrink. The local width hides the method of that
    // name, hence this->width().
    if (isVisible())
        resize(std::max(this->width(), sizeHint().width()), height());
}

// Returns false and keeps the selection when the viewer is not on offer, as with the spreadsheet
// where soffice is not found.
bool TFormHtmlPrint::SetCurrentViewer(TViewer viewer)
{
    for (int row = 0; row < AppViewGrid->count(); ++row)
        if (AppViewGrid->item(row)->data(Qt::UserRole).toInt() == viewer) {
            AppViewGrid->setCurrentRow(row);
            return true;
        }
    return false;
}

void TFormHtmlPrint::showEvent(QShowEvent *event)
{
    SetDocumentKind(0);
    // The dialog can be shown again with its document already made, and the button must then carry
    // the viewer's picture.
    if (m_documentFile.isEmpty())
        BtnStart->setIcon(PrintResourcePicture(QStringLiteral("RUN")));
    else
        UpdateStartGlyph();
    TFormAnyPrint::showEvent(event);
}

void TFormHtmlPrint::UpdateStartGlyph()
{
    // Until a document exists the button keeps its start picture, whichever row is selected.
    if (m_documentFile.isEmpty())
        return;
    if (const QListWidgetItem *item = AppViewGrid->currentItem())
        BtnStart->setIcon(item->icon());
}

void TFormHtmlPrint::BtnOptionsClick()
{
    ShowOptionsPage(this, opHtml);
}

void TFormHtmlPrint::BtnStartClick()
{
    if (m_documentFile.isEmpty())
        ChooseFileAndMake();
    else
        OpenInViewer();
}

void TFormHtmlPrint::ChooseFileAndMake()
{
    const TVelmarodConfig *config = GetConfig();
    const QString folder = config && !config->FolderHtml().isEmpty() ? config->FolderHtml() : DefaultHtmlFolder();
    const QString name = config ? config->GetListCaption(m_listKind) : QStringLiteral("Report");
    // MakeDocument sets m_askFileName after a failed export, so the next Start asks for a name
    // even if the settings do not.
    if (m_askFileName || (config && config->HtmlSetFileName())) {
        const QString file = ChooseFile(folder, name, config && config->HtmlOverwritePrompt());
        // A chosen path is used as it stands, without the character replacement of
        // HtmlDocumentPath. Cancelling leaves the dialog as it was, ready for another Start.
        if (!file.isEmpty())
            MakeDocument(file);
        return;
    }
    MakeDocument(HtmlDocumentPath(folder, name));
}

void TFormHtmlPrint::MakeDocument(const QString &fileName)
{
    if (fileName.isEmpty())
        return;
    // Without a grid nothing is written, and fileName is taken over as the document.
    if (m_grid) {
        const TVelmarodConfig *config = GetConfig();
        // The road list has no road rows, the region list no region rows.
        const bool byWay = (!config || config->HtmlGroupByWay()) && m_listKind != 1;
        const bool byRegion = (!config || config->HtmlGroupByRegion()) && m_listKind != 10;
        try {
            // Inside the try block, so a folder that cannot be made is reported in the same way as
            // a failed export.
            EnsureHtmlFolder(QFileInfo(fileName).absolutePath());
            ExportGridToHtml(m_grid, fileName, EditDocumentCaption->text(), byWay, byRegion);
        } catch (const EAbort &) {
            // An abort goes on to the caller without the message below and without forcing the
            // name question.
            throw;
        } catch (const std::exception &error) {
            // The dialog stays for another try under another name.
            m_askFileName = true;
            ShowMessageBox(QStringLiteral("Ошибка создания файла %1.\r\nВозможно этот файл используется другой "
                                          "программой.\r\nНажмите кнопку [Запуск] и выберите другое имя файла для "
                                          "отчета.")
                                   .arg(QDir::toNativeSeparators(fileName))
                               + QStringLiteral("\r\n\r\n") + ExceptionMessage(error),
                           windowTitle(), MB_OK | MB_ICONWARNING);
            return;
        }
    }
    // From here on the dialog is in its second phase. A failed export has returned above, so the
    // title can still be edited and Start still exports.
    m_documentFile = fileName;
    // Lets ReleaseDocument act on the new file even if an earlier one was already released.
    m_released = false;
    setWindowTitle(QStringLiteral("Документ ") + QDir::toNativeSeparators(fileName));
    BtnStart->setText(QStringLiteral("&Открыть"));
    BtnStart->setToolTip(OpenHint);
    Label1->hide();
    EditDocumentCaption->hide();
    PnlExport->show();
    BtnOptions->setEnabled(false);
    SetActionText(QStringLiteral("Документ HTML создан. Выберите приложение и нажмите кнопку [Открыть]."));
    // Has an effect only after m_documentFile is set, since it returns at once while that is
    // empty.
    UpdateStartGlyph();
    setProperty("HelpContext", 10441);
    m_askFileName = false;
    BtnStart->setFocus();
}

void TFormHtmlPrint::OpenInViewer()
{
    const QListWidgetItem *item = AppViewGrid->currentItem();
    if (!item)
        return;
    // Closes the own window from an earlier click first, whichever viewer is chosen now.
    CloseViewer();
    const int viewer = item->data(Qt::UserRole).toInt();
    // A viewer that cannot start or open the file is left without a word, as the desktop says why itself.
    switch (viewer) {
    case vwOwnWindow: {
        // The dialog is the parent, so the window is destroyed with it at the latest.
        auto *window = new THtmlViewer(this);
        if (!window->Open(m_documentFile)) {
            // The window was not shown and will get no close(), so it has to be deleted by hand.
            delete window;
            return;
        }
        m_viewer = window;
        window->showMaximized();
        break;
    }
    case vwBrowser:
        // The call stands on the left so that it runs each time, and the old value on the right
        // keeps an earlier true: a later start that fails does not mean the first program has let
        // go of the file.
        m_shownOutside = ShellOpenFile(m_documentFile) || m_shownOutside;
        break;
    case vwSpreadsheet:
        m_shownOutside =
            StartProgram(SpreadsheetProgram(), {QStringLiteral("--calc"), m_documentFile}) || m_shownOutside;
        break;
    default:
        break;
    }
}

void TFormHtmlPrint::CloseViewer()
{
    if (!m_viewer)
        return;
    THtmlViewer *window = m_viewer;
    // Cleared before close(), which destroys the window, so a call that arrives while it closes
    // finds no viewer.
    m_viewer = nullptr;
    window->close();
}

void TFormHtmlPrint::FormClose()
{
    ReleaseDocument();
}

void TFormHtmlPrint::ReleaseDocument()
{
    CloseViewer();
    if (m_released || m_documentFile.isEmpty())
        return;
    // Set before the settings are read and the file is deleted, so a deletion that throws is not
    // tried again by the destructor.
    m_released = true;
    const TVelmarodConfig *config = GetConfig();
    // Without a configuration, or with deletion switched off, the file stays on disk.
    if (!config || !config->HtmlDelete())
        return;
    // A program outside may still read the file: it goes when the program ends.
    if (m_shownOutside)
        DeleteHtmlFileAtExit(m_documentFile, config->HtmlUseRecycleBin());
    else
        ShellDeleteFiles(m_documentFile, config->HtmlUseRecycleBin());
}
