#pragma once

// The small window shown while a large level of the tree is built: a bar of
// one step per node, drawn as often as it can move. The builders step it
// whether or not a window was made.

#include "framework/forms/form_any.h"

#include <QString>

class QProgressBar;

class TFormMakeTreeProgress : public TFormAny
{
    Q_OBJECT
public:
    // Owned by `owner` (the main window); caption "... - <count>"; shown at once.
    TFormMakeTreeProgress(QWidget *owner, int count);
    ~TFormMakeTreeProgress() override;

    // One step; nothing on no window.
    static void Step(TFormMakeTreeProgress *form);

    QProgressBar *ProgressBar = nullptr;

    // What the last window showed when it went (the caption, its maximum and
    // the bar's value), and how many windows were made in the run.
    struct TRecord
    {
        QString Caption;
        int Maximum = 0;
        int Value = 0;
        int Made = 0;
    };
    static const TRecord &LastRecord();

private:
    QWidget *m_owner;
    int m_steps = 0;
    // The steps between two values given to the bar: about one of its pixels (a value costs the bar a look at
    // its text and style, and a folder of thousands steps once per node).
    int m_stride = 1;
};

// The window while a rebuild of `count` rows runs above `threshold`, freed in every case.
class TTreeProgress
{
public:
    TTreeProgress(QWidget *owner, int count, int threshold);
    ~TTreeProgress();
    TTreeProgress(const TTreeProgress &) = delete;
    TTreeProgress &operator=(const TTreeProgress &) = delete;
    void Step() { TFormMakeTreeProgress::Step(m_form); }

private:
    TFormMakeTreeProgress *m_form = nullptr;
};
