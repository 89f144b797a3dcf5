#pragma once

// Controls that work with the context help: a tool button and a bare panel.

#include <QFrame>
#include <QToolButton>

// In the context-help mode a press shows the help of the button's Tag (when
// not 0) instead of clicking it.
class TToolButtonHelp : public QToolButton
{
    Q_OBJECT
public:
    explicit TToolButtonHelp(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

// A bare panel whose help context (2000000000 by default) tells the form's
// help to take the control under the pointer. It is meant to hold no
// controls and shows no caption.
class TPanelHelp : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(int HelpContext READ HelpContext WRITE SetHelpContext)
public:
    explicit TPanelHelp(QWidget *parent = nullptr);
    int HelpContext() const noexcept { return m_helpContext; }
    void SetHelpContext(int context) noexcept { m_helpContext = context; }

private:
    int m_helpContext;
};
