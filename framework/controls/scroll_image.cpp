/*
 * Shows a linked picture file in a scroll area at a chosen scale, with panning, keys and file
 * drops. A new name passes from SetFileName, where a handler may refuse it, to ChangeFileName,
 * which finds the file, has ReadPicture decode it and LayoutPicture size the image widget; the
 * scroll area then works out its bars. The stored name, the path actually found and the decoded
 * picture are the shared state, and labels, scale combo and status panels are derived from it. An
 * empty found path means that there is no usable picture.
 */
#include "framework/controls/scroll_image.h"

#include "framework/field_editor/inp_list_box.h"
#include "framework/routines/utils.h"
#include "platform/ui/message_box.h"
#include "platform/ui/slot_guard.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QUrl>

// ---- Layout ----

QString ScaleText(TScale scale)
{
    switch (scale) {
    case sc200:
        return QStringLiteral("200%");
    case sc150:
        return QStringLiteral("150%");
    case sc100:
        return QStringLiteral("100%");
    case sc75:
        return QStringLiteral("75%");
    case sc50:
        return QStringLiteral("50%");
    case sc25:
        return QStringLiteral("25%");
    case sc10:
        return QStringLiteral("10%");
    case scWidth:
        return QStringLiteral("По ширине");
    case scHeight:
        return QStringLiteral("По высоте");
    case scAll:
        return QStringLiteral("Весь рисунок");
    }
    return {};
}

// Gives each axis its extent without a scroll bar (W0, H0) and with one (W1, H1), whichever is the
// case now. If client and inner are equal, no bar is shown and its width must be subtracted;
// otherwise the client already lacks it. With inner width 400 and a bar of 16, a client of 400 and
// one of 384 both give 400 and 384, so the layout does not depend on the bars of the moment.
TPictureRoom PictureRoom(QSize inner, QSize client, int vBarWidth, int hBarHeight)
{
    TPictureRoom room;
    if (inner.width() == client.width()) {
        room.W0 = client.width();
        room.W1 = client.width() - vBarWidth;
    } else {
        room.W0 = inner.width();
        room.W1 = client.width();
    }
    if (inner.height() == client.height()) {
        room.H0 = client.height();
        room.H1 = client.height() - hBarHeight;
    } else {
        room.H0 = inner.height();
        room.H1 = client.height();
    }
    return room;
}

namespace {

// a * b / c without overflow for the sizes of pictures.
int MulDiv(int a, int b, int c)
{
    return c == 0 ? 0 : int(qint64(a) * b / c);
}

} // namespace

// The percentage scales ignore the room and truncate, so a side of 9 pixels at 10% becomes 0. The
// three fitting scales keep the proportions and derive one side from the other.
QSize PictureLayoutSize(QSize picture, TScale scale, const TPictureRoom &room)
{
    const int pw = picture.width();
    const int ph = picture.height();
    if (pw <= 0 || ph <= 0)
        return {0, 0};
    int w = 0;
    int h = 0;
    switch (scale) {
    case sc200:
        return {pw * 2, ph * 2};
    case sc150:
        return {pw * 3 / 2, ph * 3 / 2};
    case sc100:
        return picture;
    case sc75:
        return {pw * 3 / 4, ph * 3 / 4};
    case sc50:
        return {pw / 2, ph / 2};
    case sc25:
        return {pw / 4, ph / 4};
    case sc10:
        return {pw / 10, ph / 10};
    case scWidth:
        // Tries the full width first. A 100x200 picture in a room of W0 400, W1 384 and H0 300
        // would be 800 high, so it needs the bar and becomes 384x768.
        h = MulDiv(room.W0, ph, pw);
        if (h > room.H0) {
            // The height needs a vertical bar, which takes width.
            w = room.W1;
            h = MulDiv(room.W1, ph, pw);
            // Between the two widths there is a gap: 400x300 with H0 295 is too high at width 400
            // (300) but needs no bar at 384 (288). The height is then set to 295 and the width
            // follows as 393, so no bar is needed.
            if (h < room.H0) {
                h = room.H0;
                w = MulDiv(room.H0, pw, ph);
            }
        } else {
            w = room.W0;
        }
        break;
    case scHeight:
        // The same steps as for the width with the axes exchanged: here a picture that is too wide
        // brings a horizontal bar, which takes height.
        w = MulDiv(room.H0, pw, ph);
        if (w > room.W0) {
            h = room.H1;
            w = MulDiv(room.H1, pw, ph);
            if (w < room.W0) {
                w = room.W0;
                h = MulDiv(room.W0, ph, pw);
            }
        } else {
            h = room.H0;
        }
        break;
    case scAll:
        // Fits the height and falls back to the width, so neither side exceeds the room. 800x200
        // in 400x300 would be 1200 wide, so it becomes 400x100.
        w = MulDiv(room.H0, pw, ph);
        if (w > room.W0) {
            w = room.W0;
            h = MulDiv(room.W0, ph, pw);
        } else {
            h = room.H0;
        }
        break;
    }
    return {std::max(w, 0), std::max(h, 0)};
}

int ZoomPercent(int shownWidth, int pictureWidth)
{
    return pictureWidth > 0 ? qRound(shownWidth * 100.0 / pictureWidth) : 0;
}

// ---- The picture control ----

// The picture stretched to the control's size; the viewer pans it with the left button.
class TMyImage : public QWidget
{
public:
    explicit TMyImage(TScrollImage *viewer)
        : QWidget(viewer)
        , m_viewer(viewer)
    {
        setObjectName(QStringLiteral("Image"));
    }
    QImage Picture;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (Picture.isNull())
            return;
        QPainter painter(this);
        // Smoothing is needed only when the picture is really scaled; at its own size the pixels
        // are copied one to one.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, size() != Picture.size());
        painter.drawImage(rect(), Picture);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) {
            QWidget::mousePressEvent(event);
            return;
        }
        m_panning = true;
        m_viewer->StartPan(event->globalPosition().toPoint());
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // The button state is tested too, because the flag alone would stay set if the release did
        // not arrive here.
        if (m_panning && (event->buttons() & Qt::LeftButton))
            m_viewer->Pan(event->globalPosition().toPoint());
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_panning = false;
        event->accept();
    }
    // Does not call the base, whose default treats a double click as another press; so holding the
    // second click does not start a pan.
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            Guard(m_viewer, [this] {
                if (m_viewer->OnDblClick)
                    m_viewer->OnDblClick(m_viewer);
            });
        event->accept();
    }

private:
    // Kept separately because setWidget makes the viewport the parent of this widget.
    TScrollImage *m_viewer;
    bool m_panning = false;
};

// The focus rectangle along the viewer's client edge, above the picture.
class TImageFocusFrame : public QWidget
{
public:
    explicit TImageFocusFrame(TScrollImage *viewer, QWidget *parent)
        : QWidget(parent)
        , m_viewer(viewer)
    {
        setObjectName(QStringLiteral("FocusFrame"));
        // The frame covers the whole viewport, so it must let the mouse through to the picture and
        // the link, and leave its background unpainted to keep them visible.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Focus is read while painting, so each change of focus has to be followed by an update of
        // this widget; UpdateFocusFrame does that.
        if (!m_viewer->hasFocus())
            return;
        QPainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect();
        option.backgroundColor = palette().color(QPalette::Window);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }

private:
    TScrollImage *m_viewer;
};

// ---- The viewer ----

namespace {

QString ReaderErrorText(QImageReader::ImageReaderError error)
{
    switch (error) {
    case QImageReader::FileNotFoundError:
        return QStringLiteral("Файл не найден");
    case QImageReader::DeviceError:
        return QStringLiteral("Ошибка чтения с диска");
    case QImageReader::UnsupportedFormatError:
        return QStringLiteral("Этот формат рисунков не поддерживается");
    case QImageReader::InvalidDataError:
        return QStringLiteral("Данные рисунка повреждены");
    case QImageReader::UnknownError:
        break;
    }
    return QStringLiteral("Рисунок не прочитан");
}

void SetLabelColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

TScrollImage::TScrollImage(QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("ScrollImage"));
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    // The image's size is set by LayoutPicture alone; a resizable widget would be stretched by the
    // scroll area.
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_image = new TMyImage(this);
    m_image->resize(0, 0);
    setWidget(m_image);
    m_image->hide();

    // The labels are children of the viewport, not of the image, so they can be seen while the
    // image is hidden.
    m_messageLabel = new QLabel(viewport());
    m_messageLabel->setObjectName(QStringLiteral("MessageLabel"));
    m_messageLabel->setWordWrap(true);
    m_hintLabel = new QLabel(QStringLiteral("Для создания связи с графическим файлом щелкните"), viewport());
    m_hintLabel->setObjectName(QStringLiteral("HintLabel"));
    m_hintLabel->setWordWrap(true);
    m_linkLabel = new QLabel(QStringLiteral("Связать с файлом."), viewport());
    m_linkLabel->setObjectName(QStringLiteral("LinkLabel"));
    QFont linkFont(QStringLiteral("Arial"), 11);
    linkFont.setBold(true);
    linkFont.setUnderline(true);
    m_linkLabel->setFont(linkFont);
    SetLabelColor(m_linkLabel, palette().color(QPalette::Highlight));
    m_linkLabel->setCursor(Qt::PointingHandCursor);
    // QLabel has no click signal for plain text, so the hover colour and the click are handled in
    // eventFilter.
    m_linkLabel->installEventFilter(this);

    m_focusFrame = new TImageFocusFrame(this, viewport());
    m_focusFrame->raise();
    UpdateLabels();
}

TScrollImage::~TScrollImage()
{
    // The borrowed combo outlives the viewer perhaps; it must not call back.
    if (m_scaleCombo)
        disconnect(m_scaleCombo, nullptr, this, nullptr);
}

void TScrollImage::SetScaleComboBox(QComboBox *combo)
{
    if (combo == m_scaleCombo)
        return;
    // The combo is borrowed: the former one is disabled and disconnected but not deleted, and it
    // keeps its items.
    if (m_scaleCombo) {
        m_scaleCombo->setEnabled(false);
        disconnect(m_scaleCombo, nullptr, this, nullptr);
    }
    m_scaleCombo = combo;
    if (!combo)
        return;
    combo->setEditable(false);
    combo->clear();
    // Filled before the signal is connected, since adding the first item makes it current and
    // would otherwise set the scale to the first one. The item's index is the TScale value, so the
    // order of the items must follow the enum.
    for (int i = 0; i < ScaleCount; ++i)
        combo->addItem(ScaleText(TScale(i)));
    combo->setMaxVisibleItems(10);
    combo->setToolTip(QStringLiteral("Масштаб"));
    combo->setStatusTip(QStringLiteral("Масштаб отображения графического файла"));
    ConnectGuarded(combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        // UpdateScaleCombo selects -1 when there is no picture; that must not change the scale,
        // which comes back with the next picture.
        if (index >= 0 && index < ScaleCount)
            SetScale(TScale(index));
    });
    UpdateScaleCombo();
}

void TScrollImage::SetPropertyStatusBar(QWidget *statusBar)
{
    m_statusBar = statusBar;
    UpdateStatusBar();
}

TInpStatusPanels *TScrollImage::StatusPanels() const
{
    // The status bar may be any widget, so the interface is looked up at run time. More than two
    // panels are required because numbers 1 and 2 are written.
    auto *panels = dynamic_cast<TInpStatusPanels *>(m_statusBar.data());
    return panels && panels->PanelCount() > 2 ? panels : nullptr;
}

void TScrollImage::SetFileName(const QString &fileName)
{
    // The same name is ignored only when it is empty or its file was found and read; after a
    // failure, setting it again makes another attempt.
    if (fileName == m_fileName && (fileName.isEmpty() || !m_softFileName.isEmpty()))
        return;
    // Permission is asked only for a real new link: not for clearing, for the current name or for
    // the full path already found for it.
    if (!fileName.isEmpty() && fileName != m_fileName && fileName != m_softFileName && OnCanLink
        && !OnCanLink(this, fileName))
        return;
    ChangeFileName(fileName);
}

void TScrollImage::ReloadPicture()
{
    // Goes past SetFileName, which would ignore an unchanged name whose picture is already loaded.
    if (!m_fileName.isEmpty())
        ChangeFileName(m_fileName);
}

void TScrollImage::ChangeFileName(const QString &fileName)
{
    // Calls may nest, for example when a handler sets another name. Only the outermost one
    // switches painting off and restores the state it found; an inner call sees painting already
    // disabled and must not take that as the state to restore.
    const bool wasUpdating = updatesEnabled();
    const auto done = qScopeGuard([this, wasUpdating] {
        if (--m_updateCount == 0)
            setUpdatesEnabled(wasUpdating);
        UpdateLabels();
        UpdateScaleCombo();
        // Runs on every exit, also while an exception is passing, after labels and combo match the
        // final state. The handler is wrapped because an exception leaving the scope guard would
        // end the program.
        Guard(this, &TScrollImage::NotifyFileNameChange);
    });
    if (m_updateCount++ == 0)
        setUpdatesEnabled(false);
    try {
        // Called before the name changes, so the handler still finds the old one in the viewer.
        if (fileName != m_fileName && fileName != m_softFileName && OnDataSetEdit)
            OnDataSetEdit(this, fileName);
        if (!fileName.isEmpty()) {
            // Back to the top left corner, or the new picture would open at the old one's offset.
            horizontalScrollBar()->setValue(0);
            verticalScrollBar()->setValue(0);
            m_fileName = fileName;
            // The name is kept as it was given, while the found path is held apart: the first is
            // shown in messages, the second is read.
            m_softFileName = FindFileOnDrives(ResolveStoredPath(fileName, m_baseFolder));
            ReadPicture();
        } else if (!m_fileName.isEmpty() || !m_picture.isNull()) {
            m_fileName.clear();
            m_softFileName.clear();
            ClearPicture();
        }
        LayoutPicture();
    } catch (...) {
        // The name stays as far as it had been set, but without a found path, so the labels report
        // the failure and the same name can be tried again.
        ClearPicture();
        m_softFileName.clear();
        throw;
    }
}

void TScrollImage::ReadPicture()
{
    // Cleared first, so a failed read does not leave the previous picture under the new name.
    ClearPicture();
    if (m_softFileName.isEmpty()) {
        m_readError = false;
        ShowMessageBox(QStringLiteral("Не могу найти файл с рисунком\n\"%1\".").arg(m_fileName),
                       QStringLiteral("Ошибка чтения графического файла"), MB_OK | MB_ICONERROR);
        return;
    }
    QImageReader reader(m_softFileName);
    // Applies the orientation stored in the file while reading, so the size used by the layout and
    // the status panel is that of the turned picture.
    reader.setAutoTransform(true);
    QImage picture = reader.read();
    if (picture.isNull()) {
        m_readError = true;
        // The path is copied for the message because it is cleared before the box appears. The
        // empty path is what marks the failure for the labels, the combo and SetFileName;
        // m_readError only chooses between the wordings "not read" and "not found".
        const QString shown = m_softFileName;
        m_softFileName.clear();
        ShowMessageBox(QStringLiteral("Не могу прочитать файл с рисунком\n\"%1\".\n\n%2.")
                           .arg(shown, ReaderErrorText(reader.error())),
                       QStringLiteral("Ошибка чтения графического файла"), MB_OK | MB_ICONERROR);
        return;
    }
    m_picture = std::move(picture);
    // QImage shares its data, so the second holder costs no copy of the pixels.
    m_image->Picture = m_picture;
    m_image->show();
}

// Drops only the picture and its widget's size and cursor; both names are left to the caller,
// which decides whether this is a failure or a removed link.
void TScrollImage::ClearPicture()
{
    m_picture = QImage();
    m_image->Picture = QImage();
    m_image->hide();
    m_image->resize(0, 0);
    m_image->unsetCursor();
    UpdateStatusBar();
}

void TScrollImage::SetScale(TScale scale)
{
    // Also ends the round trip with the combo: its signal leads here, and this method sets the
    // combo again.
    if (scale == m_scale)
        return;
    m_scale = scale;
    LayoutPicture();
    UpdateScaleCombo();
}

QSize TScrollImage::ShownSize() const
{
    return m_picture.isNull() ? QSize(0, 0) : m_image->size();
}

void TScrollImage::LayoutPicture()
{
    // Resizing the image can show or hide a scroll bar, which resizes the viewport and leads back
    // here through resizeEvent. The flag stops that recursion, and the scope guard clears it on
    // every exit.
    if (m_layingOut || m_picture.isNull())
        return;
    m_layingOut = true;
    const auto done = qScopeGuard([this] { m_layingOut = false; });
    const int border = frameWidth() * 2;
    // The control less its frame is what the viewport would be without any bars; PictureRoom
    // compares the two to see which bars are shown.
    const QSize inner = size() - QSize(border, border);
    const int barExtent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const TPictureRoom room = PictureRoom(inner, viewport()->size(), barExtent, barExtent);
    m_image->resize(PictureLayoutSize(m_picture.size(), m_scale, room));
    // Read again, since the resize above may have changed the bars. The open hand appears only if
    // some part of the picture is hidden and can be panned to.
    const QSize client = viewport()->size();
    if (m_image->width() > client.width() || m_image->height() > client.height())
        m_image->setCursor(Qt::OpenHandCursor);
    else
        m_image->unsetCursor();
    UpdateStatusBar();
}

void TScrollImage::UpdateLabels()
{
    const bool show = m_softFileName.isEmpty();
    if (show) {
        // Leaves 5 pixels on each side, so a viewport of 300 gives 290; the minimum keeps the
        // width positive in a very narrow control.
        const int width = std::max(viewport()->width() - 10, 10);
        if (m_fileName.isEmpty()) {
            m_messageLabel->setText(QStringLiteral("Нет рисунка для просмотра."));
            SetLabelColor(m_messageLabel, Qt::gray);
        } else {
            m_messageLabel->setText(
                QStringLiteral("Не могу %1 файл \"%2\".")
                    .arg(m_readError ? QStringLiteral("прочитать") : QStringLiteral("найти"), m_fileName));
            SetLabelColor(m_messageLabel, Qt::red);
        }
        m_messageLabel->setGeometry(5, 5, width, m_messageLabel->heightForWidth(width));
        // QRect::bottom() is the last row inside, hence the + 1, and 5 is the gap. A message 20
        // high at y 5 ends at 24, so the hint starts at 30.
        m_hintLabel->setGeometry(5, m_messageLabel->geometry().bottom() + 1 + 5, width,
                                 m_hintLabel->heightForWidth(width));
        m_linkLabel->adjustSize();
        m_linkLabel->move(5, m_hintLabel->geometry().bottom() + 1);
    }
    m_messageLabel->setVisible(show);
    m_hintLabel->setVisible(show);
    m_linkLabel->setVisible(show);
}

void TScrollImage::UpdateScaleCombo()
{
    if (!m_scaleCombo)
        return;
    const bool enabled = !m_softFileName.isEmpty();
    m_scaleCombo->setEnabled(enabled);
    // Index -1 leaves the disabled combo blank while m_scale keeps the user's choice.
    m_scaleCombo->setCurrentIndex(enabled ? int(m_scale) : -1);
}

void TScrollImage::UpdateStatusBar()
{
    // Only the viewer with the focus writes to the panels, so several viewers can share one status
    // bar without overwriting each other.
    if (!hasFocus())
        return;
    TInpStatusPanels *panels = StatusPanels();
    if (!panels)
        return;
    if (m_picture.isNull() || !isVisible()) {
        panels->SetPanelText(1, QString());
        panels->SetPanelText(2, QString());
        return;
    }
    panels->SetPanelText(1, QStringLiteral("%1x%2").arg(m_picture.width()).arg(m_picture.height()));
    // Measured from the width actually shown, so the fitting scales report their real percentage:
    // 393 of 400 pixels gives 98%.
    panels->SetPanelText(2, QStringLiteral("%1%").arg(ZoomPercent(m_image->width(), m_picture.width())));
}

// Does not test the focus, because focusOutEvent calls it when the focus has already gone and
// UpdateStatusBar would do nothing.
void TScrollImage::ClearStatusBar()
{
    if (TInpStatusPanels *panels = StatusPanels()) {
        panels->SetPanelText(1, QString());
        panels->SetPanelText(2, QString());
    }
}

void TScrollImage::UpdateFocusFrame()
{
    m_focusFrame->setGeometry(viewport()->rect());
    m_focusFrame->raise();
    m_focusFrame->update();
}

void TScrollImage::AskDeleteLink()
{
    if (m_fileName.isEmpty())
        return;
    // The second button, No, is the default, so a hasty Enter keeps the link; No and Cancel both
    // leave it unchanged.
    const int answer = ShowMessageBox(QStringLiteral("Удалить ссылку на файл \"%1\"?").arg(m_fileName),
                                      QStringLiteral("Удаление ссылки на графический файл"),
                                      MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION);
    if (answer == IDYES)
        SetFileName(QString());
}

void TScrollImage::DropFiles(const QStringList &files)
{
    // Several files are refused as a whole instead of taking the first; a single one goes through
    // SetFileName and can still be refused there.
    if (files.size() > 1) {
        ShowMessageBox(QStringLiteral("Можно выбрать только один файл"), QStringLiteral("Ошибка перетаскивания файла"),
                       MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (files.size() == 1)
        SetFileName(files.first());
}

// ---- Events ----

namespace {

// Web addresses are skipped, and missing or other data gives an empty list. The drag and drop
// handlers share this test, so what is accepted while dragging is also accepted on the drop.
QStringList LocalFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

} // namespace

void TScrollImage::keyPressEvent(QKeyEvent *event)
{
    int key = event->key();
    if (OnKeyDown)
        OnKeyDown(this, key, event->modifiers());
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        ScrollByKey(key, event->modifiers());
        event->accept();
        return;
    // A key of 0 is swallowed: nothing scrolls, and neither the base class nor the parent gets it.
    case 0:
        event->accept();
        return;
    default:
        QScrollArea::keyPressEvent(event);
    }
}

void TScrollImage::ScrollByKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Ctrl makes each movement larger: the page keys go to the top or bottom, the arrows move by a
    // page instead of a step, and Home and End, otherwise horizontal only, go to a corner.
    const bool ctrl = modifiers & Qt::ControlModifier;
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    // The bars stop at the picture's edges, so a key past an edge moves nothing.
    switch (key) {
    case Qt::Key_PageUp:
        ctrl ? v->setValue(v->minimum()) : v->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        ctrl ? v->setValue(v->maximum()) : v->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Home:
        h->setValue(h->minimum());
        if (ctrl)
            v->setValue(v->minimum());
        break;
    case Qt::Key_End:
        h->setValue(h->maximum());
        if (ctrl)
            v->setValue(v->maximum());
        break;
    case Qt::Key_Left:
        h->triggerAction(ctrl ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Right:
        h->triggerAction(ctrl ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_Up:
        v->triggerAction(ctrl ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        v->triggerAction(ctrl ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderSingleStepAdd);
        break;
    default:
        break;
    }
}

void TScrollImage::StartPan(const QPoint &globalPos)
{
    // The image accepts the left press, so it does not reach this viewer's mousePressEvent and the
    // focus has to be taken here.
    setFocus(Qt::MouseFocusReason);
    m_panPoint = globalPos;
    m_panOffset = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    m_image->setCursor(m_image->cursor().shape() == Qt::OpenHandCursor ? Qt::ClosedHandCursor
                                                                       : m_image->cursor().shape());
}

void TScrollImage::Pan(const QPoint &globalPos)
{
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    const QPoint before(h->value(), v->value());
    // Both bars may move; painting is held back so that the picture is not drawn between the two
    // movements.
    viewport()->setUpdatesEnabled(false);
    // Computed from the start of the pan, not from the last move, so no error adds up. With offset
    // 100, start 500 and mouse 470 the bar goes to 130. If it stops at 120, the start point
    // becomes 490, and turning back to 480 gives 110 at once.
    const QPoint wanted = m_panOffset + m_panPoint - globalPos;
    h->setValue(wanted.x());
    v->setValue(wanted.y());
    // At an edge the start point follows the mouse, so the picture moves as soon as the mouse turns back.
    if (h->value() != wanted.x())
        m_panPoint.setX(h->value() - m_panOffset.x() + globalPos.x());
    if (v->value() != wanted.y())
        m_panPoint.setY(v->value() - m_panOffset.y() + globalPos.y());
    viewport()->setUpdatesEnabled(true);
    // Painted immediately instead of queued, so the picture keeps up with the mouse; skipped if
    // neither bar moved.
    if (QPoint(h->value(), v->value()) != before)
        viewport()->repaint();
}

void TScrollImage::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        setFocus(Qt::MouseFocusReason);
    QScrollArea::mousePressEvent(event);
}

void TScrollImage::focusInEvent(QFocusEvent *event)
{
    QScrollArea::focusInEvent(event);
    UpdateFocusFrame();
    UpdateStatusBar();
}

void TScrollImage::focusOutEvent(QFocusEvent *event)
{
    QScrollArea::focusOutEvent(event);
    UpdateFocusFrame();
    ClearStatusBar();
}

void TScrollImage::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // Comes before the labels and the frame, because it can change the bars and thus the viewport
    // both of them measure.
    LayoutPicture();
    UpdateLabels();
    UpdateFocusFrame();
}

void TScrollImage::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    // The status panels stay blank while the viewer is hidden; the layout also fills them again if
    // it has the focus.
    LayoutPicture();
    UpdateFocusFrame();
}

void TScrollImage::hideEvent(QHideEvent *event)
{
    QScrollArea::hideEvent(event);
    // Without the focus the panels may hold another control's text, which must stay.
    if (hasFocus())
        ClearStatusBar();
}

void TScrollImage::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    // Puts the frame back over the viewport's edge and repaints it after the picture has moved
    // beneath it.
    UpdateFocusFrame();
}

void TScrollImage::dragEnterEvent(QDragEnterEvent *event)
{
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TScrollImage::dragMoveEvent(QDragMoveEvent *event)
{
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TScrollImage::dropEvent(QDropEvent *event)
{
    const QStringList files = LocalFiles(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The drop is accepted first, since this call may show a message box; errors are handled by
    // Guard so that they do not escape into Qt's event delivery.
    Guard(this, [this, &files] { DropFiles(files); });
}

bool TScrollImage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_linkLabel) {
        switch (event->type()) {
        case QEvent::Enter:
            SetLabelColor(m_linkLabel, Qt::red);
            break;
        case QEvent::Leave:
            SetLabelColor(m_linkLabel, palette().color(QPalette::Highlight));
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                Guard(this, &TScrollImage::NotifyLinked);
            // A release of any button ends here; Enter and Leave only recolour the link and go on
            // to the base class.
            return true;
        default:
            break;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void TScrollImage::NotifyFileNameChange()
{
    if (OnFileNameChange)
        OnFileNameChange(this);
}

// Only passes the click on: the file name does not change unless the handler sets it.
void TScrollImage::NotifyLinked()
{
    if (OnLinked)
        OnLinked(this);
}
