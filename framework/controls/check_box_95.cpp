/*
 * Draws a check box and a radio button in two looks, an indicator beside text or a push button
 * that stays down while checked, with adjustable alignment and word wrap. Button95::Layout does
 * the geometry from plain rectangles and sizes; the helpers after it read the metrics from the
 * widget's style and paint with the result. A macro then gives both classes the same member
 * bodies, differing in base class and a radio flag. The setters pass a change on to StyleChanged,
 * which asks for a new layout and a repaint.
 */
#include "framework/controls/check_box_95.h"

#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <algorithm>

// Computes positions from its arguments alone, with no widget or style, so it can be called for a
// hypothetical rectangle. Coordinates come back in the system of `client`, which need not start at
// (0, 0).
Button95::TLayout Button95::Layout(const QRect &client, const QSize &indicator, int spacing, TAlignment alignment,
                                   TAlignment alignmentBtn, TVerticalAlignment verticalAlignment, bool wordWrap,
                                   bool likePushButton)
{
    TLayout layout;
    const int horizontal = alignment == taRightJustify ? Qt::AlignRight
                           : alignment == taCenter     ? Qt::AlignHCenter
                                                       : Qt::AlignLeft;
    const int vertical = verticalAlignment == vaTop      ? Qt::AlignTop
                         : verticalAlignment == vaBottom ? Qt::AlignBottom
                                                         : Qt::AlignVCenter;
    // The same flags serve for drawing the text and for measuring its focus frame, so the two
    // agree on wrapping and on the & of a mnemonic. Without word wrap the text is forced to one
    // line and line breaks count as spaces.
    layout.TextFlags =
        horizontal | vertical | Qt::TextShowMnemonic | (wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
    // The push-button look has no indicator: its rectangle stays empty and the text gets the whole
    // client area. The button's side, the spacing and the indicator size play no part.
    if (likePushButton) {
        layout.Text = client;
        return layout;
    }
    // QRect::bottom() is top + height - 1, hence the + 1 for the lower edge. In a client 20 high
    // starting at 0, an indicator 13 high goes to 19 - 13 + 1 = 7 at the bottom and to (20 - 13) /
    // 2 = 3 in the centre, integer division dropping the half.
    const int y = verticalAlignment == vaTop      ? client.top()
                  : verticalAlignment == vaBottom ? client.bottom() - indicator.height() + 1
                                                  : client.top() + (client.height() - indicator.height()) / 2;
    // A client 100 wide with an indicator of 13 and spacing 6 leaves 100 - 13 - 6 = 81 for the
    // text. In a client narrower than 19 the width stops at 0 instead of turning negative.
    const int textWidth = std::max(client.width() - indicator.width() - spacing, 0);
    if (alignmentBtn == taRightJustify) {
        // With those numbers and a left edge of 0, the indicator starts at 99 - 13 + 1 = 87 and
        // the text covers 0 to 80, leaving 81 to 86 as the gap.
        layout.Indicator = QRect(QPoint(client.right() - indicator.width() + 1, y), indicator);
        layout.Text = QRect(client.left(), client.top(), textWidth, client.height());
    } else {
        layout.Indicator = QRect(QPoint(client.left(), y), indicator);
        // Mirrored, the text starts at 0 + 13 + 6 = 19 and ends at 99.
        layout.Text = QRect(client.left() + indicator.width() + spacing, client.top(), textWidth, client.height());
    }
    return layout;
}

namespace {

// Carries the look properties from either class into the shared helpers. The macro fills it by
// position, so the field order must match the lists there; swapping the two bools would still
// compile and mix up the push look with word wrap.
struct TButton95Style
{
    Button95::TAlignment Alignment;
    Button95::TAlignment AlignmentBtn;
    Button95::TVerticalAlignment VerticalAlignment;
    bool LikePushButton;
    bool WordWrap;
};

// Asks the widget's current style, so the size follows a style change; check box and radio
// indicators have separate metrics.
QSize IndicatorSize(const QWidget *button, bool radio)
{
    const QStyle *style = button->style();
    if (radio)
        return QSize(style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, button),
                     style->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, button));
    return QSize(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button),
                 style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, button));
}

int LabelSpacing(const QWidget *button, bool radio)
{
    return button->style()->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing,
                                        nullptr, button);
}

Button95::TLayout LayoutOf(const QWidget *button, const QRect &client, bool radio, const TButton95Style &s)
{
    return Button95::Layout(client, IndicatorSize(button, radio), LabelSpacing(button, radio), s.Alignment,
                            s.AlignmentBtn, s.VerticalAlignment, s.WordWrap, s.LikePushButton);
}

// Both looks start from the option that the widget's initStyleOption() filled, so the enabled,
// focus and check states come from Qt. The push look returns early; the code after it paints the
// indicator look.
void PaintButton95(QWidget *button, const QStyleOptionButton &option, bool radio, const TButton95Style &s)
{
    QStylePainter painter(button);
    QStyle *style = button->style();
    if (s.LikePushButton) {
        QStyleOptionButton bevel = option;
        bevel.features = QStyleOptionButton::None;
        // A button that is on is drawn sunken, which is how this look shows the checked state,
        // since no indicator is painted.
        if (option.state & QStyle::State_On)
            bevel.state |= QStyle::State_Sunken;
        painter.drawControl(QStyle::CE_PushButtonBevel, bevel);
        // The text is laid out inside the contents rectangle the style reports for the bevel,
        // which keeps it off the border.
        const QRect contents = style->subElementRect(QStyle::SE_PushButtonContents, &bevel, button);
        const Button95::TLayout layout = LayoutOf(button, contents, radio, s);
        painter.drawItemText(layout.Text, layout.TextFlags, option.palette, button->isEnabled(), option.text,
                             QPalette::ButtonText);
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect frame;
            frame.initFrom(button);
            frame.rect = style->subElementRect(QStyle::SE_PushButtonFocusRect, &bevel, button);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, frame);
        }
        return;
    }
    const Button95::TLayout layout = LayoutOf(button, button->rect(), radio, s);
    // The style draws the indicator in the option's rectangle, so a copy is narrowed to the
    // indicator's place; with the widget's full rectangle it would come out in the wrong place or
    // size. The state flags stay, which is how checked, unchecked and partly checked reach the
    // style.
    QStyleOptionButton indicator = option;
    indicator.rect = layout.Indicator;
    painter.drawPrimitive(radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, indicator);
    painter.drawItemText(layout.Text, layout.TextFlags, option.palette, button->isEnabled(), option.text,
                         QPalette::WindowText);
    // The frame surrounds the text, so a button without text shows none. A text box at (19, 4)
    // sized 50 by 12 grows by one pixel on each side to (18, 3) sized 52 by 14, and is then cut to
    // the widget so that no edge of the frame falls outside.
    if ((option.state & QStyle::State_HasFocus) && !option.text.isEmpty()) {
        QStyleOptionFocusRect frame;
        frame.initFrom(button);
        frame.rect = painter.fontMetrics()
                         .boundingRect(layout.Text, layout.TextFlags, option.text)
                         .adjusted(-1, -1, 1, 1)
                         .intersected(button->rect());
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, frame);
    }
}

// Lets the style add its push-button frame and padding to the text size. The base class hint would
// count room for an indicator that this look does not paint.
QSize PushLikeSize(const QWidget *button, const QString &text)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    const QSize textSize = button->fontMetrics().size(Qt::TextShowMnemonic, text);
    return button->style()->sizeFromContents(QStyle::CT_PushButton, &option, textSize, button);
}

// Gives the height the text needs when wrapped in `width`. With an indicator of 13 and spacing 6,
// a width of 119 leaves 100 for wrapping; three lines of 16 then give 48. The push look takes 12
// off the width instead and adds 8 to the height, so three such lines give 56.
int WrappedHeight(const QWidget *button, const QString &text, int width, bool radio, const TButton95Style &s)
{
    const int margin = s.LikePushButton ? 12 : IndicatorSize(button, radio).width() + LabelSpacing(button, radio);
    // The wrapping width is held at 1 or more, so a very narrow widget still gives a usable
    // rectangle; the height of 100000 leaves the lines room to run on downwards.
    const QRect bound = button->fontMetrics().boundingRect(QRect(0, 0, std::max(width - margin, 1), 100000),
                                                           Qt::TextWordWrap | Qt::TextShowMnemonic, text);
    const int height = s.LikePushButton ? bound.height() + 8 : bound.height();
    // Short or empty text still leaves room for the indicator: a text height of 0 becomes 13 when
    // that is the indicator's height. The minimum holds in the push look too.
    return std::max(height, IndicatorSize(button, radio).height());
}

} // namespace

// Bodies shared by both classes. A setter does nothing on an unchanged value; otherwise
// StyleChanged calls updateGeometry(), because the size hint and height-for-width depend on the
// properties, and update() for the repaint. Height follows width while word wrap is on, and the
// size hint switches to PushLikeSize for the push look. Radio selects the metrics and the
// primitive drawn. Inside the macro a // comment would swallow the lines joined after it by the
// backslashes.
#define VELMAROD_BUTTON95_MEMBERS(Class, Base, Radio)                                                                  \
    Class::Class(QWidget *parent)                                                                                      \
        : Base(parent)                                                                                                 \
    {                                                                                                                  \
        setObjectName(QStringLiteral(#Class));                                                                         \
    }                                                                                                                  \
    Class::Class(const QString &text, QWidget *parent)                                                                 \
        : Base(text, parent)                                                                                           \
    {                                                                                                                  \
        setObjectName(QStringLiteral(#Class));                                                                         \
    }                                                                                                                  \
    void Class::StyleChanged()                                                                                         \
    {                                                                                                                  \
        updateGeometry();                                                                                              \
        update();                                                                                                      \
    }                                                                                                                  \
    void Class::SetAlignment(Button95::TAlignment value)                                                               \
    {                                                                                                                  \
        if (m_alignment != value) {                                                                                    \
            m_alignment = value;                                                                                       \
            StyleChanged();                                                                                            \
        }                                                                                                              \
    }                                                                                                                  \
    void Class::SetAlignmentBtn(Button95::TAlignment value)                                                            \
    {                                                                                                                  \
        if (m_alignmentBtn != value) {                                                                                 \
            m_alignmentBtn = value;                                                                                    \
            StyleChanged();                                                                                            \
        }                                                                                                              \
    }                                                                                                                  \
    void Class::SetLikePushButton(bool on)                                                                             \
    {                                                                                                                  \
        if (m_likePushButton != on) {                                                                                  \
            m_likePushButton = on;                                                                                     \
            StyleChanged();                                                                                            \
        }                                                                                                              \
    }                                                                                                                  \
    void Class::SetVerticalAlignment(Button95::TVerticalAlignment value)                                               \
    {                                                                                                                  \
        if (m_verticalAlignment != value) {                                                                            \
            m_verticalAlignment = value;                                                                               \
            StyleChanged();                                                                                            \
        }                                                                                                              \
    }                                                                                                                  \
    void Class::SetWordWrap(bool on)                                                                                   \
    {                                                                                                                  \
        if (m_wordWrap != on) {                                                                                        \
            m_wordWrap = on;                                                                                           \
            StyleChanged();                                                                                            \
        }                                                                                                              \
    }                                                                                                                  \
    QSize Class::sizeHint() const                                                                                      \
    {                                                                                                                  \
        return m_likePushButton ? PushLikeSize(this, text()) : Base::sizeHint();                                       \
    }                                                                                                                  \
    bool Class::hasHeightForWidth() const                                                                              \
    {                                                                                                                  \
        return m_wordWrap;                                                                                             \
    }                                                                                                                  \
    int Class::heightForWidth(int width) const                                                                         \
    {                                                                                                                  \
        if (!m_wordWrap)                                                                                               \
            return Base::heightForWidth(width);                                                                        \
        return WrappedHeight(this, text(), width, Radio,                                                               \
                             {m_alignment, m_alignmentBtn, m_verticalAlignment, m_likePushButton, m_wordWrap});        \
    }                                                                                                                  \
    void Class::paintEvent(QPaintEvent *)                                                                              \
    {                                                                                                                  \
        QStyleOptionButton option;                                                                                     \
        initStyleOption(&option);                                                                                      \
        PaintButton95(this, option, Radio,                                                                             \
                      {m_alignment, m_alignmentBtn, m_verticalAlignment, m_likePushButton, m_wordWrap});               \
    }                                                                                                                  \
    bool Class::hitButton(const QPoint &pos) const                                                                     \
    {                                                                                                                  \
        return rect().contains(pos);                                                                                   \
    }

// Both expansions must match the class declarations in the header, so a member added to the macro
// has to be declared in both classes. The last argument is the radio flag.
VELMAROD_BUTTON95_MEMBERS(TCheckBox95, QCheckBox, false)
VELMAROD_BUTTON95_MEMBERS(TRadioButton95, QRadioButton, true)
#undef VELMAROD_BUTTON95_MEMBERS
