// The grids of the plans' form: the plans (level 18) and the plan's bridges (level 19), their columns, number
// masks and the pictures of the protocol states.

#include "loadcalc/repair/form_repair_plan.h"

#include "framework/forms/form_any_obj.h"
#include "framework/grid_tools/grid_utils.h"
#include "loadcalc/repair/plan_columns.h"
#include "loadcalc/repair/plan_store.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/ui/image_list.h"
#include "platform/ui/slot_guard.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

namespace {

// A state column: 20 pixels for the 18-pixel pictures.
constexpr int StateColumnWidth = 20;

// The columns of the plan's bridges: the field, the title, the width, the footer sum and the number mask.
struct TCol
{
    const char *Field;
    const char *Title;
    // Width in pixels; 0 where the table sets none. Only the state column has a fixed width here.
    int Width;
    bool Sum;
    // Used twice: for the field's own text in SetBridgeListFieldClasses and for the column's
    // footer in CreateBridgeGrid, so cells and totals are formatted alike. Null leaves both alone,
    // and the column keeps its default alignment.
    const char *Mask;
};
// The order matters: CreateBridgeGrid takes the state column by its index 1, so RP_No must stay
// second. Only the length and the cost are summed; a sum of wear percentages or scores would mean
// nothing.
const TCol PlanBridgeGridColumns[] = {
    {"RecNo", "№ п/п", 0, false, nullptr},
    {"RP_No", " ", StateColumnWidth, false, nullptr},
    {"RP_Name", "Результат расчета", 0, false, nullptr},
    {"Way_Name", "Дорога", 0, false, nullptr},
    {"Cm_Kilometer", "Километр", 0, false, nullptr},
    {"Cm_Name", "Сооружение", 0, false, nullptr},
    {"Cm_BridgeLength", "Длина, м", 0, true, "0.#0"},
    {"St_Estimation", "Состояние", 0, false, nullptr},
    {"St_Damage", "Износ, %", 0, false, "#,##0.#0"},
    {"Pwr_Name", "Проектные нагрузки", 0, false, nullptr},
    {"RPP_Speed", "Данные на год планирования|V, км/час", 0, false, nullptr},
    {"RPP_VolumeOfTraffic", "Данные на год планирования|Интенсивность, а/с", 0, false, nullptr},
    {"RPP_Damage", "Данные на год планирования|Износ, %", 0, false, "#,##0.#0"},
    {"Ac_Name", "Данные на год планирования|Требуемая операция", 0, false, nullptr},
    {"RPP_Money", "Данные на год планирования|Стоимость, тыс.руб.", 0, true, "#,#"},
    {"RPP_TotalScore", "Баллы|Суммарный", 0, false, nullptr},
    {"RPP_TonnageScore", "Баллы|Грузоподъемность", 0, false, nullptr},
    {"RPP_AgeScore", "Баллы|Возраст", 0, false, nullptr},
    {"RPP_DamageScore", "Баллы|Износ", 0, false, nullptr},
    {"RPP_SpeedScore", "Баллы|Скорость", 0, false, nullptr},
};

} // namespace

// Registers on QueryList how its fields are to be created, from the same table that builds the
// grid, so a mask changed there reaches both the cells and the footer.
void TFormRepairPlan::SetBridgeListFieldClasses()
{
    // The position on the road as kilometre text (8+440), as in every bridge list; the masks come after.
    SetBridgeColumnClasses(QueryList, PlanBridgeColumns);
    for (const TCol &c : PlanBridgeGridColumns)
        if (c.Mask)
            QueryList->SetFieldClass(QLatin1String(c.Field), [mask = QString::fromLatin1(c.Mask)](const QString &name) {
                // The factory is kept by the query and runs later with the field's name, so the
                // lambda owns a copy of the mask rather than a reference to the loop variable.
                return std::make_unique<TMaskFloatField>(name, mask);
            });
}

// Must run before CreateBridgeGrid, which uses the picture list made here and attaches the drawing
// handler to this grid too. SourceRepairPlan has to exist already.
void TFormRepairPlan::CreatePlanGrid()
{
    ImageRepPlanState = new TImageList(PlanStateImageSize, PlanStateImageSize, this);
    ImageRepPlanState->setObjectName(QStringLiteral("ImageRepPlanState"));
    // Five pictures, one for each state from 1 to 5. The index is captured by value because the
    // picture is made on demand, after the loop variable is gone.
    for (int i = 0; i < 5; ++i)
        ImageRepPlanState->AddLazy([i] { return PlanStatePicture(i); });

    DBGridRepairPlan = new TDBGridEh(this);
    DBGridRepairPlan->setObjectName(QStringLiteral("DBGridRepairPlan"));
    DBGridRepairPlan->setProperty("HelpContext", 1020);
    // The grid only shows and selects plans; the plan record is edited on its own page. Several
    // rows can be marked at once.
    DBGridRepairPlan->SetReadOnly(true);
    DBGridRepairPlan->SetRowSelect(true);
    DBGridRepairPlan->SetMultiSelect(true);
    DBGridRepairPlan->SetRowLines(3);
    // The single footer row holds the totals of the bridge count and length set up below.
    DBGridRepairPlan->SetFooterRowCount(1);
    DBGridRepairPlan->SetDataSource(SourceRepairPlan);
    DBGridRepairPlan->AddColumn(QStringLiteral("RecNo"), QStringLiteral("№ п/п"));
    DBGridRepairPlan->AddColumn(QStringLiteral("RP_Name"), QStringLiteral("План|Название"));
    DBGridRepairPlan->AddColumn(QStringLiteral("RP_EvalYear"), QStringLiteral("План|Год"))->Alignment = taCenter;
    TColumnEh *state =
        DBGridRepairPlan->AddColumn(QStringLiteral("RP_State"), QStringLiteral("Расчет| "), StateColumnWidth);
    state->ImageList = ImageRepPlanState;
    state->ReadOnly = true;
    DBGridRepairPlan->AddColumn(QStringLiteral("RP_Result"), QStringLiteral("Расчет|Результат"));
    // A whole date, and the budget's title, at the font the settings give the grid (a stored layout, read
    // later, still wins).
    ApplyTreeFontToGrid(DBGridRepairPlan);
    // Measured on the cell font, so this has to follow the font change above. With a text 60
    // pixels wide the sum is 76 and the minimum of 80 applies; with 75 pixels the column gets 91.
    const int dateWidth = DBGridRepairPlan->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000")) + 16;
    DBGridRepairPlan->AddColumn(QStringLiteral("RP_Date"), QStringLiteral("Расчет|Дата"), std::max(dateWidth, 80))
        ->Alignment = taCenter;
    const QString money = QStringLiteral("Сумма, тыс.руб.");
    // Here the title is what has to fit, so the header's font is measured, not the cells' one. The
    // same 16 pixels of padding are added, with a minimum of 90.
    const int moneyWidth = DBGridRepairPlan->horizontalHeader()->fontMetrics().horizontalAdvance(money) + 16;
    DBGridRepairPlan->AddColumn(QStringLiteral("RP_Money"), money, std::max(moneyWidth, 90))->Alignment =
        taRightJustify;
    TColumnEh *count = DBGridRepairPlan->AddColumn(QStringLiteral("BrdCount"), QStringLiteral("Мосты|Кол-во"));
    count->Alignment = taRightJustify;
    count->Footer.ValueType = fvtSum;
    TColumnEh *length = DBGridRepairPlan->AddColumn(QStringLiteral("SumLength"), QStringLiteral("Мосты|Длина,м"));
    length->Alignment = taRightJustify;
    length->Footer.ValueType = fvtSum;
    length->Footer.DisplayFormat = QStringLiteral("#,##0.00");
    DBGridRepairPlan->AddColumn(QStringLiteral("RP_Note"), QStringLiteral("Примечание"));
    BindGrid(DBGridRepairPlan, gbSorting);
    // An explicitly hidden child stays hidden when its parent is shown, so the grid appears only
    // when a view shows it.
    DBGridRepairPlan->hide();
    DBGridRepairPlan->OnDblClick.Set(this, [this](TDBGridEh *) { NextLevel(); });
    // Reporting the result as handled keeps a key that moved between levels from also acting on
    // the grid; other keys go on to it as usual.
    DBGridRepairPlan->OnKeyDown.Set(
        this, [this](TDBGridEh *, QKeyEvent *event, bool &handled) { handled = KeyDownNextPrevLevel(event->key()); });
    DBGridRepairPlan->setContextMenuPolicy(Qt::CustomContextMenu);
    // The requested position of a scroll area is in viewport coordinates, so it is mapped through
    // the viewport, not the grid, or the menu would be off by the header. PopupRepairPlan is read
    // at the click, so it may be created after the grid.
    connect(DBGridRepairPlan, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupRepairPlan->popup(DBGridRepairPlan->viewport()->mapToGlobal(pos)); });
}

// Needs TabBridges, SourceList and everything CreatePlanGrid makes. The tab page is the grid's
// parent and so owns it.
void TFormRepairPlan::CreateBridgeGrid()
{
    DBGridListForRepPlan = new TDBGridEh(TabBridges);
    DBGridListForRepPlan->setObjectName(QStringLiteral("DBGridListForRepPlan"));
    DBGridListForRepPlan->setProperty("HelpContext", 1014);
    DBGridListForRepPlan->SetReadOnly(true);
    DBGridListForRepPlan->SetRowSelect(true);
    DBGridListForRepPlan->SetMultiSelect(true);
    DBGridListForRepPlan->SetRowLines(2);
    DBGridListForRepPlan->SetFooterRowCount(1);
    DBGridListForRepPlan->SetDataSource(SourceList);
    for (const TCol &c : PlanBridgeGridColumns) {
        // The titles are Cyrillic and are read as UTF-8, while the field names are plain Latin.
        // Titles with the same text before the bar stand under one common heading.
        TColumnEh *column =
            DBGridListForRepPlan->AddColumn(QLatin1String(c.Field), QString::fromUtf8(c.Title), c.Width);
        // A mask marks a numeric column, hence the right alignment. It does not create a total:
        // the wear columns have a footer format but no footer value.
        if (c.Mask) {
            column->Footer.DisplayFormat = QLatin1String(c.Mask);
            column->Alignment = taRightJustify;
        }
        if (c.Sum)
            column->Footer.ValueType = fvtSum;
    }
    // Index 1 is RP_No, the second row of the column table. Moving that row without changing this
    // index would give the pictures to another column.
    TColumnEh *state = DBGridListForRepPlan->Column(1);
    state->ImageList = ImageRepPlanState;
    state->ReadOnly = true;
    BindGrid(DBGridListForRepPlan, gbSorting | gbStateColors);
    // A double click runs the same command as the go-to-list action, while in the plans' grid it
    // opens the next level.
    DBGridListForRepPlan->OnDblClick.Set(this, [this](TDBGridEh *) { GotoListClick(); });
    DBGridListForRepPlan->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridListForRepPlan, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupTabBridges->popup(DBGridListForRepPlan->viewport()->mapToGlobal(pos)); });

    // One handler serves both grids, since they share the pictures and the numbering of states;
    // the grid being painted comes in as the argument. This is why both grids must exist by now.
    for (TDBGridEh *grid : {DBGridRepairPlan, DBGridListForRepPlan})
        grid->OnDrawColumnCell.Set(this, [this](TDBGridEh *g, QPainter *painter, const QRect &rect, int row, int,
                                                TColumnEh *column, TGridDrawState cellState) {
            // The states 1 to 5 are the pictures 0 to 4.
            return DrawStateCell(g, painter, rect, row, column, cellState, ImageRepPlanState,
                                 [](int value) { return value - 1; });
        });
}
