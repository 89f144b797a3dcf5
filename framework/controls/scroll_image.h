#pragma once

// The picture viewer of the bridge objects: shows a linked picture file zoomed,
// scrolled by keys, bars or dragging, and takes one dropped file as the new link.
// The table keeps only the file's name; the viewer reads the file itself.

#include "platform/base/event.h"

#include <QComboBox>
#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QSize>
#include <QString>
#include <QStringList>

class QLabel;
class TInpStatusPanels;

enum TScale
{
    sc200,
    sc150,
    sc100,
    sc75,
    sc50,
    sc25,
    sc10,
    scWidth,
    scHeight,
    scAll,
};
constexpr int ScaleCount = 10;

// The text of the zoom in the scale combo ("200%", "По ширине", ...).
QString ScaleText(TScale scale);

// The room a picture may take: W0/H0 while the other direction shows no scroll
// bar, W1/H1 once it shows one.
struct TPictureRoom
{
    int W0 = 0;
    int W1 = 0;
    int H0 = 0;
    int H1 = 0;
    bool operator==(const TPictureRoom &other) const = default;
};

// The room from the viewer's measures: `inner` is its size less the border,
// `client` the visible area (smaller than `inner` where a scroll bar shows),
// `vBarWidth`/`hBarHeight` the system's scroll-bar sizes.
TPictureRoom PictureRoom(QSize inner, QSize client, int vBarWidth, int hBarHeight);

// The size the picture is shown at for the zoom (integer arithmetic; the fits
// take the scroll bar they cause into account). An empty picture gives (0, 0).
QSize PictureLayoutSize(QSize picture, TScale scale, const TPictureRoom &room);

// The zoom shown in the status bar: shown width / picture width, in whole per cent.
int ZoomPercent(int shownWidth, int pictureWidth);

class TMyImage;
class TImageFocusFrame;

// The viewer. FileName is the link as stored; SoftFileName the file actually
// shown (found on another drive, perhaps), empty when nothing is shown. The
// scale combo and the status bar are borrowed: the viewer forgets them when
// they are destroyed. The status bar's panels 1 and 2 show the picture size
// and the zoom while the viewer has the focus.
class TScrollImage : public QScrollArea
{
    Q_OBJECT
public:
    explicit TScrollImage(QWidget *parent = nullptr);
    ~TScrollImage() override;

    QComboBox *ScaleComboBox() const { return m_scaleCombo; }
    void SetScaleComboBox(QComboBox *combo);
    // A widget that implements TInpStatusPanels; another widget is ignored.
    QWidget *PropertyStatusBar() const { return m_statusBar; }
    void SetPropertyStatusBar(QWidget *statusBar);

    const QString &FileName() const noexcept { return m_fileName; }
    // Setting the name already shown does nothing; a name given again while
    // nothing is shown is tried again. A missing or unreadable file is reported
    // in a message box and the link kept. An exception of OnDataSetEdit passes
    // to the caller with the picture cleared.
    void SetFileName(const QString &fileName);
    const QString &SoftFileName() const noexcept { return m_softFileName; }
    // The folder a relative FileName is found under (the working database's); set
    // before the name, it takes effect with the next one.
    const QString &BaseFolder() const noexcept { return m_baseFolder; }
    void SetBaseFolder(const QString &folder) { m_baseFolder = folder; }
    TScale Scale() const noexcept { return m_scale; }
    void SetScale(TScale scale);

    // Reads the linked file again (it was edited outside).
    void ReloadPicture();
    // Asks before the link is removed; Yes clears FileName.
    void AskDeleteLink();
    // Files dropped on the viewer: exactly one becomes the link.
    void DropFiles(const QStringList &files);

    // The picture read and the size it is shown at.
    const QImage &Picture() const noexcept { return m_picture; }
    QSize ShownSize() const;
    // True when the last failure was a read error (false: a missing file).
    bool ReadError() const noexcept { return m_readError; }

    // Called after every FileName change.
    TEvent<void(TScrollImage *)> OnFileNameChange;
    // Before the viewer's own key handling; a handler sets `key` to 0 to keep it.
    TEvent<void(TScrollImage *, int &key, Qt::KeyboardModifiers modifiers)> OnKeyDown;
    // The link label was clicked.
    TEvent<void(TScrollImage *)> OnLinked;
    // Asked first for a new name (a link, a drop); false leaves everything as it
    // was (the owner refuses a path its field cannot hold and says so).
    TEvent<bool(TScrollImage *, const QString &fileName)> OnCanLink;
    // Before the file name changes, with the new name: the owner puts its dataset in edit.
    TEvent<void(TScrollImage *, const QString &fileName)> OnDataSetEdit;
    // A double click on the picture.
    TEvent<void(TScrollImage *)> OnDblClick;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TMyImage;
    void NotifyFileNameChange();
    void NotifyLinked();
    void ChangeFileName(const QString &fileName);
    void ReadPicture();
    void ClearPicture();
    void LayoutPicture();
    void UpdateLabels();
    void UpdateScaleCombo();
    void UpdateStatusBar();
    void ClearStatusBar();
    void UpdateFocusFrame();
    TInpStatusPanels *StatusPanels() const;
    void ScrollByKey(int key, Qt::KeyboardModifiers modifiers);
    void StartPan(const QPoint &globalPos);
    void Pan(const QPoint &globalPos);

    TMyImage *m_image;
    TImageFocusFrame *m_focusFrame;
    QLabel *m_messageLabel;
    QLabel *m_hintLabel;
    QLabel *m_linkLabel;
    QPointer<QComboBox> m_scaleCombo;
    QPointer<QWidget> m_statusBar;
    QString m_fileName;
    QString m_softFileName;
    QString m_baseFolder;
    QImage m_picture;
    TScale m_scale = sc100;
    int m_updateCount = 0; // nested suspensions of redraws
    bool m_readError = false;
    bool m_layingOut = false;
    QPoint m_panPoint;
    QPoint m_panOffset;
};
