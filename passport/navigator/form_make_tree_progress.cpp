/*
 * Shows the progress of a tree build in a small window and keeps a record of the last one.
 * TTreeProgress makes the window only when the count exceeds the threshold and deletes it at the
 * end of its scope; without a window its steps do nothing.
 */
#include "passport/navigator/form_make_tree_progress.h"

#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

TFormMakeTreeProgress::TRecord &Record()
{
    // One record for the whole run, so it can still be read after the window is gone.
    static TFormMakeTreeProgress::TRecord record;
    return record;
}

} // namespace

TFormMakeTreeProgress::TFormMakeTreeProgress(QWidget *owner, int count)
    : TFormAny(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("FormMakeTreeProgress"));
    setWindowTitle(QStringLiteral("Построение дерева объектов - %1").arg(count));
    setModal(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setMinimum(0);
    ProgressBar->setMaximum(count);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    layout->addWidget(ProgressBar);
    setFixedSize(360, 23);
    // Needs the fixed width set above. With 3600 nodes on 360 pixels the bar moves every 10 steps;
    // below 360 the division gives 0, which max raises to 1 because Step divides by it.
    m_stride = std::max(1, count / width());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    ++Record().Made;
    show();
    // Paints at once, without waiting for the event loop.
    repaint();
    if (m_owner)
        m_owner->repaint();
}

TFormMakeTreeProgress::~TFormMakeTreeProgress()
{
    // Brings the bar up to the steps Step held back, before its value is recorded.
    ProgressBar->setValue(m_steps);
    Record().Caption = windowTitle();
    Record().Maximum = ProgressBar->maximum();
    Record().Value = ProgressBar->value();
    if (m_owner)
        m_owner->repaint();
}

void TFormMakeTreeProgress::Step(TFormMakeTreeProgress *form)
{
    if (!form)
        return;
    ++form->m_steps;
    if (form->m_steps % form->m_stride == 0 || form->m_steps >= form->ProgressBar->maximum())
        form->ProgressBar->setValue(form->m_steps);
}

const TFormMakeTreeProgress::TRecord &TFormMakeTreeProgress::LastRecord()
{
    return Record();
}

TTreeProgress::TTreeProgress(QWidget *owner, int count, int threshold)
{
    if (count > threshold)
        m_form = new TFormMakeTreeProgress(owner, count);
}

TTreeProgress::~TTreeProgress()
{
    delete m_form;
}
