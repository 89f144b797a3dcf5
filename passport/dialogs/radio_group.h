#pragma once

// A framed group of radio buttons chosen by index, as the small dialogs ask
// their question: ItemIndex -1 while none is chosen.

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

class TRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    TRadioGroup(const QString &caption, const QStringList &items, QWidget *parent = nullptr);

    int ItemIndex() const;
    // An index outside the items clears the choice.
    void SetItemIndex(int index);
    int Count() const { return int(m_buttons.size()); }
    QRadioButton *Button(int index) const { return m_buttons.at(index); }

private:
    QButtonGroup *m_group = nullptr;
    QList<QRadioButton *> m_buttons;
};
