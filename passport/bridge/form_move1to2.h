#pragma once

// The question of the copy of identical data: whether one field of the general
// data goes into the span structure being posted (Yes), not (No), or this and
// every following one without asking (All). Closing the dialog ends with
// mrCancel: the copy stops there.

#include "framework/forms/form_any.h"

class QLabel;
class QPushButton;

class TFormMove1To2 : public TFormAny
{
    Q_OBJECT
public:
    explicit TFormMove1To2(QWidget *parent = nullptr);

    QLabel *LabelFieldName = nullptr;
    QPushButton *BtnYes = nullptr;
    QPushButton *BtnNo = nullptr;
    QPushButton *BtnAll = nullptr;
};

// Shows the dialog for the field caption and returns mrYes, mrNo, mrAll or mrCancel.
int AskMoveField(QWidget *parent, const QString &fieldCaption);
