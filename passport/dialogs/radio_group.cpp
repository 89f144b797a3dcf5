/*
 * Builds a framed column of radio buttons that are chosen and read by position. The position
 * doubles as the button's id in the group, so reading the choice needs no search.
 */
#include "passport/dialogs/radio_group.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(const QString &caption, const QStringList &items, QWidget *parent)
    : QGroupBox(caption, parent)
{
    m_group = new QButtonGroup(this);
    auto *layout = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items.at(i), this);
        button->setObjectName(QStringLiteral("Item%1").arg(i));
        // Without an explicit id Qt hands out negative ones, and ItemIndex could not return a
        // position.
        m_group->addButton(button, i);
        layout->addWidget(button);
        m_buttons.append(button);
    }
    layout->addStretch();
}

int TRadioGroup::ItemIndex() const
{
    return m_group->checkedId();
}

void TRadioGroup::SetItemIndex(int index)
{
    if (index >= 0 && index < m_buttons.size()) {
        m_buttons.at(index)->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; lift that for the clearing.
    m_group->setExclusive(false);
    for (QRadioButton *button : std::as_const(m_buttons))
        button->setChecked(false);
    // Exclusive again, so that the next click unchecks the other buttons.
    m_group->setExclusive(true);
}
