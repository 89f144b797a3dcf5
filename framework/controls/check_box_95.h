/*
 * Declares the two buttons and the geometry function behind them. Both classes hold the same five
 * look properties, with setters that store a changed value and then call StyleChanged for relayout
 * and repaint. The size functions and paintEvent read those values, and painting passes them on to
 * Button95::Layout. As Q_OBJECT classes cannot be templates, the two declarations are written out
 * side by side and have to be kept alike.
 */
#pragma once

// A check box and a radio button that draw their text and button the way the
// old button styles did.

#include <QCheckBox>
#include <QRadioButton>
#include <QRect>
#include <QSize>

namespace Button95 {
// Gives the namespace its own meta-object, which the Q_ENUM_NS lines need; through it the enum
// values below are known by name to the property system.
Q_NAMESPACE

enum TAlignment
{
    taLeftJustify,
    taRightJustify,
    taCenter,
};
Q_ENUM_NS(TAlignment)

enum TVerticalAlignment
{
    vaTop,
    vaBottom,
    vaCenter,
};
Q_ENUM_NS(TVerticalAlignment)

// Where the button and the text go in the client rectangle.
struct TLayout
{
    QRect Indicator; // empty for the push-button look
    // Its width is 0 when the client has no room beside the indicator.
    QRect Text;
    int TextFlags = 0; // Qt::AlignmentFlag | Qt::TextFlag
};

// `alignmentBtn`: the button's side (taCenter counts as left).
TLayout Layout(const QRect &client, const QSize &indicator, int spacing, TAlignment alignment, TAlignment alignmentBtn,
               TVerticalAlignment verticalAlignment, bool wordWrap, bool likePushButton);

} // namespace Button95

// Text alignment (left, right, centre), the button's side, the push-button
// look, vertical alignment and multi-line text. The whole client area takes
// the clicks.
class TCheckBox95 : public QCheckBox
{
    Q_OBJECT
    Q_PROPERTY(Button95::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(Button95::TAlignment AlignmentBtn READ AlignmentBtn WRITE SetAlignmentBtn)
    Q_PROPERTY(bool LikePushButton READ LikePushButton WRITE SetLikePushButton)
    Q_PROPERTY(Button95::TVerticalAlignment VerticalAlignment READ VerticalAlignment WRITE SetVerticalAlignment)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
public:
    explicit TCheckBox95(QWidget *parent = nullptr);
    explicit TCheckBox95(const QString &text, QWidget *parent = nullptr);

    Button95::TAlignment Alignment() const noexcept { return m_alignment; }
    void SetAlignment(Button95::TAlignment value);
    Button95::TAlignment AlignmentBtn() const noexcept { return m_alignmentBtn; }
    void SetAlignmentBtn(Button95::TAlignment value);
    bool LikePushButton() const noexcept { return m_likePushButton; }
    // Changes the look and the size alone; checking, signals and grouping remain those of the base
    // class.
    void SetLikePushButton(bool on);
    Button95::TVerticalAlignment VerticalAlignment() const noexcept { return m_verticalAlignment; }
    void SetVerticalAlignment(Button95::TVerticalAlignment value);
    bool WordWrap() const noexcept { return m_wordWrap; }
    // Also switches hasHeightForWidth(), so a layout starts or stops asking for heightForWidth().
    void SetWordWrap(bool on);

    // Takes the push-button size from the style in that look, and the base class hint otherwise.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    // Answers from the wrapped text with word wrap on, and from the base class otherwise.
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    // To be called after the member is set, because the new hints are computed from it.
    void StyleChanged();
    // The defaults give the usual look: indicator at the left, text beside it, both centred
    // vertically.
    Button95::TAlignment m_alignment = Button95::taLeftJustify;
    Button95::TAlignment m_alignmentBtn = Button95::taLeftJustify;
    Button95::TVerticalAlignment m_verticalAlignment = Button95::vaCenter;
    bool m_likePushButton = false;
    bool m_wordWrap = false;
};

// Same members and meanings as TCheckBox95; the indicator's size, spacing and shape are those of a
// radio button.
class TRadioButton95 : public QRadioButton
{
    Q_OBJECT
    Q_PROPERTY(Button95::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(Button95::TAlignment AlignmentBtn READ AlignmentBtn WRITE SetAlignmentBtn)
    Q_PROPERTY(bool LikePushButton READ LikePushButton WRITE SetLikePushButton)
    Q_PROPERTY(Button95::TVerticalAlignment VerticalAlignment READ VerticalAlignment WRITE SetVerticalAlignment)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
public:
    explicit TRadioButton95(QWidget *parent = nullptr);
    explicit TRadioButton95(const QString &text, QWidget *parent = nullptr);

    Button95::TAlignment Alignment() const noexcept { return m_alignment; }
    void SetAlignment(Button95::TAlignment value);
    Button95::TAlignment AlignmentBtn() const noexcept { return m_alignmentBtn; }
    void SetAlignmentBtn(Button95::TAlignment value);
    bool LikePushButton() const noexcept { return m_likePushButton; }
    void SetLikePushButton(bool on);
    Button95::TVerticalAlignment VerticalAlignment() const noexcept { return m_verticalAlignment; }
    void SetVerticalAlignment(Button95::TVerticalAlignment value);
    bool WordWrap() const noexcept { return m_wordWrap; }
    void SetWordWrap(bool on);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void StyleChanged();
    Button95::TAlignment m_alignment = Button95::taLeftJustify;
    Button95::TAlignment m_alignmentBtn = Button95::taLeftJustify;
    Button95::TVerticalAlignment m_verticalAlignment = Button95::vaCenter;
    bool m_likePushButton = false;
    bool m_wordWrap = false;
};
