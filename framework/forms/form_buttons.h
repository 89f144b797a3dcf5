#pragma once

// Internal to the forms room: the bottom buttons shared by the dialog frames
// and the one-record dialog.

#include <QBoxLayout>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <initializer_list>

// Lays the buttons out in a row on the right of `panel`.
inline void AddButtons(QWidget *panel, std::initializer_list<QPushButton *> buttons)
{
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    for (QPushButton *button : buttons)
        layout->addWidget(button);
}

inline QPushButton *MakeButton(QWidget *parent, const QString &name, const QString &caption, int helpContext = 0)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    if (helpContext != 0)
        button->setProperty("HelpContext", helpContext);
    return button;
}
