#pragma once

// The dialog frames: a form with its bottom buttons and an area above them
// where the derived form puts its controls.

#include "framework/forms/form_any.h"

class QPushButton;
class QWidget;

// A dialog frame with the OK and Cancel buttons at the bottom.
class TFormAnyDialog : public TFormAny
{
    Q_OBJECT
public:
    explicit TFormAnyDialog(QWidget *parent = nullptr);

    // The area above the bottom panel where the derived dialog puts its controls.
    QWidget *ClientArea() const noexcept { return m_client; }
    QWidget *PnlBottom = nullptr;
    QWidget *PnlButtons = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnCancel = nullptr;

private:
    QWidget *m_client = nullptr;
};

// The frame of the document and batch-calculation windows: Start, Close and
// Options at the bottom.
class TFormAnyAction : public TFormAny
{
    Q_OBJECT
public:
    explicit TFormAnyAction(QWidget *parent = nullptr);

    QWidget *ClientArea() const noexcept { return m_client; }
    QWidget *PnlActionButtons = nullptr;
    QPushButton *BtnStart = nullptr;
    QPushButton *BtnClose = nullptr;
    QPushButton *BtnOptions = nullptr;

private:
    QWidget *m_client = nullptr;
};
