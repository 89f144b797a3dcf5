/*
 * Lets the user choose which sections go into the defect list and keeps the choice in the settings
 * as a bit mask. Execute loads the mask into the check boxes, runs the dialog and stores the new
 * mask if it differs. Each change of a check box leads to UpdateOkButton, which allows OK only
 * while every list has something checked.
 */
#include "passport/dialogs/filter_defect.h"

#include "framework/settings/config.h"
#include "passport/dialogs/defect_classifier.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The position of a section is its bit in the mask, so reordering these texts would change the
// meaning of masks already stored.
const char *const SectionItems[] = {"1. МОСТОВОЕ ПОЛОТНО", "2. ПРОЛЕТНЫЕ СТРОЕНИЯ", "3. ОПОРЫ И ФУНДАМЕНТЫ",
                                    "4. ПОДХОДЫ, КОНУСА, РЕГУЛЯЦИОННЫЕ СООРУЖЕНИЯ", "5. ПОДМОСТОВОЕ ПРОСТРАНСТВО"};
const char *const CategoryItems[] = {"любое значение", "без категории", "1", "2", "3"};

bool AnyChecked(const QListWidget *list)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            return true;
    return false;
}

QListWidget *CheckList(QWidget *parent, const char *name)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    return list;
}

void AddCheckItem(QListWidget *list, const QString &text, bool checked)
{
    auto *item = new QListWidgetItem(text, list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

} // namespace

TFormFilterDefect::TFormFilterDefect(QWidget *parent)
    : TFormAnyDialog(parent)
{
    setObjectName(QStringLiteral("FormFilterDefect"));
    setWindowTitle(QStringLiteral("Фильтр ведомости дефектов"));
    auto *layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl = new QTabWidget(ClientArea());
    layout->addWidget(PageControl);

    auto *sections = new QWidget;
    auto *sectionsLayout = new QVBoxLayout(sections);
    LabelSections =
        new QLabel(QStringLiteral("Отметьте разделы, которые будут включены в ведомость дефектов"), sections);
    LabelSections->setWordWrap(true);
    CheckFilter = CheckList(sections, "CheckFilter");
    for (const char *text : SectionItems)
        AddCheckItem(CheckFilter, QString::fromUtf8(text), true);
    sectionsLayout->addWidget(LabelSections);
    sectionsLayout->addWidget(CheckFilter);
    PageControl->addTab(sections, QStringLiteral("Разделы"));

    auto *categories = new QWidget;
    auto *categoriesLayout = new QVBoxLayout(categories);
    categoriesLayout->addWidget(new QLabel(QStringLiteral("П о   б е з о п а с н о с т и"), categories));
    CheckSafety = CheckList(categories, "CheckSafety");
    categoriesLayout->addWidget(CheckSafety);
    categoriesLayout->addWidget(new QLabel(QStringLiteral("П о   д о л г о в е ч н о с т и"), categories));
    CheckLongevity = CheckList(categories, "CheckLongevity");
    categoriesLayout->addWidget(CheckLongevity);
    // The longevity list offers what the safety list does.
    for (const char *text : CategoryItems) {
        // Both category lists start fully checked, and this matters although their tab is hidden
        // below: UpdateOkButton needs a check in each list, so an empty one would keep OK disabled
        // with no visible cause.
        AddCheckItem(CheckSafety, QString::fromUtf8(text), true);
        AddCheckItem(CheckLongevity, QString::fromUtf8(text), true);
    }
    PageControl->addTab(categories, QStringLiteral("Категории дефектов"));
    PageControl->setTabVisible(1, false);

    // Enter toggles the focused item, so OK is not the default button.
    BtnOK->setDefault(false);
    BtnOK->setAutoDefault(false);
    BtnCancel->setAutoDefault(false);
    for (QListWidget *list : {CheckFilter, CheckSafety, CheckLongevity}) {
        list->installEventFilter(this);
        ConnectGuarded(list, &QListWidget::itemChanged, this, &TFormFilterDefect::UpdateOkButton);
    }
    setMinimumWidth(420);
    UpdateOkButton();
}

// Bit i sets item i: a mask of 5 checks the first and third sections and clears the rest. The call
// at the end refreshes OK even when no item changed and so no signal came.
void TFormFilterDefect::SetMask(uint mask)
{
    for (int i = 0; i < CheckFilter->count(); ++i)
        CheckFilter->item(i)->setCheckState(mask & (1u << i) ? Qt::Checked : Qt::Unchecked);
    UpdateOkButton();
}

uint TFormFilterDefect::Mask() const
{
    QList<bool> checked;
    for (int i = 0; i < CheckFilter->count(); ++i)
        checked << (CheckFilter->item(i)->checkState() == Qt::Checked);
    return SectionMaskOf(checked);
}

void TFormFilterDefect::UpdateOkButton()
{
    BtnOK->setEnabled(AnyChecked(CheckFilter) && AnyChecked(CheckSafety) && AnyChecked(CheckLongevity));
}

// Serves all three lists, hence the cast instead of a comparison with one widget. Enter is
// consumed even without a current item, so it does not travel on to the dialog. Toggling emits
// itemChanged, which updates the OK button.
bool TFormFilterDefect::eventFilter(QObject *watched, QEvent *event)
{
    auto *list = qobject_cast<QListWidget *>(watched);
    if (list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (QListWidgetItem *item = list->currentItem())
                item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            return true;
        }
    }
    // Drops the current item when the list loses focus, so there is no item left for Enter to
    // toggle until one becomes current again. The event still goes to the base class.
    if (list && event->type() == QEvent::FocusOut)
        list->setCurrentItem(nullptr);
    return TFormAnyDialog::eventFilter(watched, event);
}

// Returns true only when a different mask was stored. Missing settings, Cancel and an unchanged
// choice all give false.
bool TFormFilterDefect::Execute(QWidget *parent)
{
    TVelmarodConfig *config = GetConfig();
    if (!config)
        return false;
    TFormFilterDefect dialog(parent);
    dialog.SetMask(config->DefectSectionMask());
    // The button state is checked as well as the result, so an mrOk that arrives while OK is
    // disabled cannot store a mask with no sections.
    if (ExecModal(&dialog) != mrOk || !dialog.BtnOK->isEnabled())
        return false;
    const uint mask = dialog.Mask();
    if (mask == config->DefectSectionMask())
        return false;
    config->SetDefectSectionMask(mask);
    return true;
}
