/*
 * Builds the wear page's element tree, the grids that list the children of the selected node, and
 * the commands and menus that act on both. Rows read into m_treeRows become nodes through
 * RefreshTree and BuildBelow, which match existing nodes by element and part before adding new
 * ones. When another node becomes current, the row in edit is posted first, then the node's query
 * is opened, its element shown and its grid chosen. m_batch, m_revertingSelection and
 * m_suppressGridSelect mute the handlers while the code itself moves the tree or the queries.
 * RefreshDamage drops a pending edit, reads the rows again and recomputes the tree inside a
 * transaction.
 */
#include "wear/page/form_damage.h"

#include "framework/controls/my_tree_view.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/forms/module_images.h"
#include "framework/forms/tree_nodes.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "framework/settings/damage_config.h"
#include "framework/settings/without_prompt.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/slot_guard.h"
#include "platform/ui/wait_cursor.h"
#include "wear/page/wear_loop_rows.h"
#include "wear/page/wear_services.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A number shown with two (or one) decimals in the grids.
class TFixedFloatField : public TField
{
public:
    TFixedFloatField(const QString &name, int decimals)
        : TField(name, ftFloat)
        , m_decimals(decimals)
    {}
    // The fixed decimals apply to the display text of a value that is not null. The edit text and
    // a null go to the base class, so an editor still gets the number without this rounding.
    QString GetText(bool displayText) const override
    {
        if (!displayText || IsNull())
            return TField::GetText(displayText);
        // The argument fills in the precision first: with m_decimals 2 the pattern becomes "%.2f",
        // with 1 it becomes "%.1f", and the value is formatted by that.
        return Format(QStringLiteral("%.%1f").arg(m_decimals), {AsFloat()});
    }
    // Gives the same precision as a mask: 2 decimals give "0.00", 1 gives "0.0", and 0 gives "0"
    // without a point.
    QString DisplayFormat() const override
    {
        return m_decimals > 0 ? QStringLiteral("0.") + QString(m_decimals, u'0') : QStringLiteral("0");
    }

private:
    int m_decimals;
};

// The elements whose wear is the largest of their children's.
bool TakesMaximum(int element)
{
    return element == 130 || element == 150 || element == 185 || element == 4001;
}

// The elements whose node text carries the part number.
bool ShowsPartNumber(int element)
{
    return element == 185 || element == 3001 || element == 3100 || element == 3200 || element == 4001;
}

// The elements whose nodes SortPartChildren orders by part number. 3100 and 3200 show a part
// number in ShowsPartNumber but are not sorted, so the two lists must not be merged.
bool SortsByPart(int element)
{
    return element == 185 || element == 3001 || element == 4001;
}

// Null when the node's object is not a TDamage_Any; callers test the result before they use it.
TDamage_Any *ObjectOf(const QTreeWidgetItem *item)
{
    return qobject_cast<TDamage_Any *>(NodeObject(item));
}

// UpdateToolButtons compares these with a node's SubElement(), not with its Element(), to decide
// whether the extra data command is enabled outside the span and support groups.
const QList<int> ExtraDataSubElements = {5047, 5048, 5057, 5058, 5107, 5108, 5115, 5116};

} // namespace

// ---- Grids ----

TDBGridEh *TFormDamage::MakeGrid(const char *name, TDataSource *source)
{
    // The shared set-up of the four grids: read-only, whole rows selected, one footer row for the
    // sums. A double click or Enter goes down a level and Backspace goes up. Only these keys are
    // marked as handled. The slots run through Guard because NextLevel and PrevLevel may post a
    // row and so may throw.
    auto *grid = new TDBGridEh(this);
    grid->setObjectName(QLatin1String(name));
    grid->SetReadOnly(true);
    grid->SetRowSelect(true);
    grid->SetFooterRowCount(1);
    grid->SetSumListActive(true);
    grid->SetDataSource(source);
    QFont title = grid->horizontalHeader()->font();
    title.setBold(true);
    grid->horizontalHeader()->setFont(title);
    // The titles are bold and the settings' font comes later: the columns follow whichever is set.
    grid->SetTitlesWhole(true);
    grid->OnDblClick.Set(this, [this](TDBGridEh *) { Guard(this, &TFormDamage::NextLevel); });
    grid->OnKeyDown.Set(this, [this](TDBGridEh *, QKeyEvent *event, bool &handled) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            handled = true;
            Guard(this, &TFormDamage::NextLevel);
        } else if (event->key() == Qt::Key_Backspace) {
            handled = true;
            Guard(this, &TFormDamage::PrevLevel);
        }
    });
    return grid;
}

// Declares the fields of each query, then its data source, its grid and the columns, in that
// order, since each step takes the object made before it. The handlers that reach across grids
// come last, when the four grids exist.
void TFormDamage::CreateGrids()
{
    const auto source = [this](const char *name, TQuery *query) {
        auto *s = new TDataSource(this);
        s->setObjectName(QLatin1String(name));
        s->SetDataSet(query);
        return s;
    };
    // Two decimals unless the caller says otherwise; PriceFactor of the supports is the one field
    // here that takes one.
    const auto fixed = [](TQuery *query, const char *name, int decimals = 2) {
        query->AddField(std::make_unique<TFixedFloatField>(QLatin1String(name), decimals));
    };
    // A summed column gets a footer total and right alignment. A numeric column that has no
    // meaningful total, such as the partial wear, is added with sum false and aligned by the
    // caller through the returned column.
    const auto column = [](TDBGridEh *grid, const char *field, const QString &caption, int width, bool sum) {
        TColumnEh *c = grid->AddColumn(QLatin1String(field), caption, width);
        if (sum) {
            c->Footer.ValueType = fvtSum;
            c->Footer.DisplayFormat = QStringLiteral("0.00");
            c->Alignment = taRightJustify;
        }
        return c;
    };

    QryDmgSubElement->AddField(std::make_unique<TStringField>(QStringLiteral("Name"), 50));
    QryDmgSubElement->AddField(std::make_unique<TSmallintField>(QStringLiteral("Element")));
    fixed(QryDmgSubElement, "DD_CalcDamage");
    fixed(QryDmgSubElement, "DD_Factor");
    fixed(QryDmgSubElement, "Damage");
    AddRecNoFields(QryDmgSubElement);
    SourceDmgSubElement = source("SourceDmgSubElement", QryDmgSubElement);
    DBGridSubElement = MakeGrid("DBGridSubElement", SourceDmgSubElement);
    column(DBGridSubElement, "Name", QStringLiteral("Элемент"), 260, false);
    column(DBGridSubElement, "DD_CalcDamage", QStringLiteral("Частный износ, %"), 90, false)->Alignment =
        taRightJustify;
    column(DBGridSubElement, "DD_Factor", QStringLiteral("Коэффиц. значимости"), 90, true);
    column(DBGridSubElement, "Damage", QStringLiteral("Износ, %"), 80, true);

    QryDmgBuild->AddField(std::make_unique<TSmallintField>(QStringLiteral("BldNo")));
    fixed(QryDmgBuild, "BldLength");
    QryDmgBuild->AddField(std::make_unique<TSmallintField>(QStringLiteral("BldType")));
    fixed(QryDmgBuild, "PrivateDamage");
    fixed(QryDmgBuild, "Factor");
    fixed(QryDmgBuild, "Damage");
    QryDmgBuild->AddField(std::make_unique<TSmallintField>(QStringLiteral("InputMethod")));
    auto *bldTypeName =
        QryDmgBuild->AddField(std::make_unique<TStringField>(QStringLiteral("BldTypeName"), 250, fkCalculated));
    // The type name is not in the query's result: it is worked out for each row from BldType, as a
    // sub-element of the span element 185. The lambda keeps the field's pointer, so the field must
    // live as long as the query's handler.
    QryDmgBuild->OnCalcFields.Set(this, [this, bldTypeName](TDataSet *ds) {
        bldTypeName->SetAsString(
            GetElementFullName(185, qint16(ds->FieldByName(QStringLiteral("BldType"))->AsInteger())));
    });
    SourceDmgBuild = source("SourceDmgBuild", QryDmgBuild);
    DBGridBuild = MakeGrid("DBGridBuild", SourceDmgBuild);
    column(DBGridBuild, "BldNo", QStringLiteral("№ ПС"), 50, false);
    column(DBGridBuild, "BldTypeName", QStringLiteral("Тип пролетного строения"), 220, false);
    column(DBGridBuild, "BldLength", QStringLiteral("Длина, м"), 70, true);
    column(DBGridBuild, "PrivateDamage", QStringLiteral("Частный износ, %"), 90, false)->Alignment = taRightJustify;
    column(DBGridBuild, "Factor", QStringLiteral("Коэффиц. значимости"), 90, true);
    column(DBGridBuild, "Damage", QStringLiteral("Износ, %"), 80, true);

    QryDmgSup->AddField(std::make_unique<TSmallintField>(QStringLiteral("SupNo")));
    fixed(QryDmgSup, "PriceFactor", 1);
    QryDmgSup->AddField(std::make_unique<TSmallintField>(QStringLiteral("SupType")));
    fixed(QryDmgSup, "PrivateDamage");
    fixed(QryDmgSup, "Factor");
    fixed(QryDmgSup, "Damage");
    QryDmgSup->AddField(std::make_unique<TSmallintField>(QStringLiteral("InputMethod")));
    auto *supTypeName =
        QryDmgSup->AddField(std::make_unique<TStringField>(QStringLiteral("SupTypeName"), 250, fkCalculated));
    // The same for supports: SupType is named as a sub-element of element 4001.
    QryDmgSup->OnCalcFields.Set(this, [this, supTypeName](TDataSet *ds) {
        supTypeName->SetAsString(
            GetElementFullName(4001, qint16(ds->FieldByName(QStringLiteral("SupType"))->AsInteger())));
    });
    SourceDmgSup = source("SourceDmgSup", QryDmgSup);
    DBGridSup = MakeGrid("DBGridSup", SourceDmgSup);
    column(DBGridSup, "SupNo", QStringLiteral("№ ОП"), 50, false);
    column(DBGridSup, "SupTypeName", QStringLiteral("Тип опоры"), 220, false);
    column(DBGridSup, "PriceFactor", QStringLiteral("Коэффиц. стоимости"), 90, false)->Alignment = taRightJustify;
    column(DBGridSup, "PrivateDamage", QStringLiteral("Частный износ, %"), 90, false)->Alignment = taRightJustify;
    column(DBGridSup, "Factor", QStringLiteral("Коэффиц. значимости"), 90, true);
    column(DBGridSup, "Damage", QStringLiteral("Износ, %"), 80, true);

    QryDmgSupportPart->AddField(std::make_unique<TSmallintField>(QStringLiteral("BldNo")));
    QryDmgSupportPart->AddField(std::make_unique<TStringField>(QStringLiteral("ElementName"), 60));
    fixed(QryDmgSupportPart, "PrivateDamage");
    fixed(QryDmgSupportPart, "Factor");
    fixed(QryDmgSupportPart, "Damage");
    SourceDmgSupportPart = source("SourceDmgSupportPart", QryDmgSupportPart);
    DBGridSupportPart = MakeGrid("DBGridSupportPart", SourceDmgSupportPart);
    column(DBGridSupportPart, "BldNo", QStringLiteral("№ ПС"), 50, false);
    column(DBGridSupportPart, "ElementName", QStringLiteral("Опорные части"), 220, false);
    column(DBGridSupportPart, "PrivateDamage", QStringLiteral("Частный износ, %"), 90, false)->Alignment =
        taRightJustify;
    column(DBGridSupportPart, "Factor", QStringLiteral("Коэффиц. значимости"), 90, true);
    column(DBGridSupportPart, "Damage", QStringLiteral("Износ, %"), 80, true);

    // The handler is bound to its own grid, because the four queries also scroll when they are
    // opened or located while another grid is on show; GridScrolled drops those by comparing the
    // grid with m_shownGrid.
    for (TDBGridEh *grid : {DBGridSubElement, DBGridBuild, DBGridSup, DBGridSupportPart}) {
        RegisterGrid(grid);
        grid->DataSource()->DataSet()->AfterScroll.Set(this, [this, grid](TDataSet *) { GridScrolled(grid); });
    }
    // The largest value in the footer is worked out by hand from the rows, so it has to be redone
    // after each opening; the sums of mode 1 are left to the grid.
    QryDmgSubElement->AfterOpen.Set(this, [this](TDataSet *) { UpdateSubElementFooter(); });
}

// Mode 1 lists parts whose wear adds up: partial wear and factor are visible and the footer sums.
// With another mode, 4 from ShowGrid, the rows are criteria of which the largest counts, so these
// two columns are hidden and column 0 is retitled.
void TFormDamage::SetSubElementGridMode(int mode)
{
    m_subElementGridMode = mode;
    const bool sum = mode == 1;
    DBGridSubElement->SetColumnTitle(0, sum ? QStringLiteral("Элемент") : QStringLiteral("Критерии оценки"));
    DBGridSubElement->FindColumn(QStringLiteral("DD_CalcDamage"))->SetVisible(sum);
    DBGridSubElement->FindColumn(QStringLiteral("DD_Factor"))->SetVisible(sum);
    UpdateSubElementFooter();
}

// Mode 1 leaves the total to the grid's sum. Otherwise the footer holds a text computed here, and
// it stays empty unless the selected node has InputKind 2, the query is open and at least one row
// has a value. It depends on the selection as well as on the rows, so it is called after a change
// of either.
void TFormDamage::UpdateSubElementFooter()
{
    TColumnEh *damage = DBGridSubElement->FindColumn(QStringLiteral("Damage"));
    if (m_subElementGridMode == 1) {
        damage->Footer.ValueType = fvtSum;
        damage->Footer.Value.clear();
    } else {
        damage->Footer.ValueType = fvtStaticText;
        damage->Footer.Value.clear();
        const TDamageCalculator *node = GetSelectedNode();
        if (node && node->InputKind == 2 && QryDmgSubElement->Active()) {
            const TField *field = QryDmgSubElement->FieldByName(QStringLiteral("Damage"));
            double largest = 0;
            bool any = false;
            for (int row = 0; row < QryDmgSubElement->DisplayRowCount(); ++row) {
                const QVariant value = QryDmgSubElement->RowValue(row, field);
                if (value.isNull())
                    continue;
                // The first value is taken as it is and later ones are compared with it: rows of
                // 12.5, null and 30 leave 30. The flag, not the number, tells that something was
                // found, so a largest wear of 0 is still shown while a list of nulls shows
                // nothing.
                largest = any ? std::max(largest, value.toDouble()) : value.toDouble();
                any = true;
            }
            if (any)
                damage->Footer.Value = Format(QStringLiteral("%3.2f"), {largest});
        }
    }
    DBGridSubElement->viewport()->update();
}

// ---- The page's commands ----

void TFormDamage::CreateCommands()
{
    // The handlers are connected through ConnectGuarded, since the commands reach the database and
    // may throw. The object name matters beyond lookup: the tool button's name is cut from it
    // below.
    const auto action = [this](const char *name, const QString &caption, auto handler) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        ConnectGuarded(a, &QAction::triggered, this, handler);
        return a;
    };
    ActSave = action("ActSave", QStringLiteral("Сохр&анить"), [this] { SaveClick(); });
    ActSave->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F2));
    ActCancel = action("ActCancel", QStringLiteral("&Отменить"), [this] { CancelClick(); });
    ActRefresh = action("ActRefresh", QStringLiteral("О&бновить"), [this] { RefreshDamage(true); });
    ActRefresh->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
    ActPrevElement = action("ActPrevElement", QStringLiteral("Предыдущий элемент"), [this] { PrevLevel(); });
    ActNextElement = action("ActNextElement", QStringLiteral("Следующий элемент"), [this] { NextLevel(); });
    ActExtraData = action("ActExtraData", QStringLiteral("Дополнительные данные..."),
                          [this] { WearServices()->EditExtraData(this); });
    ActCreate = action("ActCreate", QStringLiteral("Созд&ать..."), [this] { WearServices()->CreateWearData(this); });
    ActDelete = action("ActDelete", QStringLiteral("&Удалить..."), [this] { WearServices()->DeleteWearData(this); });
    ActChart = action("ActChart", QStringLiteral("&График долговечности..."),
                      [this] { WearServices()->ShowLongevityChart(this); });
    for (QAction *a : {ActSave, ActCancel})
        a->setEnabled(false);

    // The cast is unchecked: PanelBrdDmg must already have a QHBoxLayout when the commands are
    // created.
    auto *tools = static_cast<QHBoxLayout *>(PanelBrdDmg->layout());
    tools->setContentsMargins(2, 2, 2, 2);
    tools->setSpacing(2);
    // Pictures keep the panel as narrow as the passport pages' own; the captions are the hints. They are the
    // program's own: the style's standard icons would load the icon plugins at start-up.
    const std::pair<QAction *, TActionImage> buttons[] = {
        {ActSave, aiPost},      {ActCancel, aiCancel},    {ActRefresh, aiRefresh},
        {ActPrevElement, aiUp}, {ActNextElement, aiDown}, {ActExtraData, aiEdit},
        {ActCreate, aiNew},     {ActDelete, aiDelete},    {ActChart, aiChart},
    };
    // The page's commands that have a counterpart among the form's browser actions, own action
    // first. The counterpart may be null or have no icon yet; then the picture from the table
    // above stays.
    const std::pair<QAction *, QAction *> browserLike[] = {
        {ActSave, ActObjectPost},      {ActCancel, ActObjectCancel}, {ActPrevElement, DataSetPrior},
        {ActNextElement, DataSetNext}, {ActCreate, ActObjectInsert}, {ActDelete, ActObjectDelete},
        {ActExtraData, ActObjectEdit},
    };
    // The form's menus take their actions' pictures by "ImageIndex" and clear the others; these actions are in
    // the menus too, so they carry the index of their picture.
    for (const auto &[a, image] : buttons) {
        a->setProperty("ImageIndex", int(image));
        a->setIcon(ModuleImages()->ImageListAnyObj->Icon(image));
        // Icon and ImageIndex are replaced together. If just the icon were taken over, the menus,
        // which go by the index, would show a different picture from the tool button.
        for (const auto &[own, like] : browserLike)
            if (own == a && like && !like->icon().isNull()) {
                a->setIcon(like->icon());
                a->setProperty("ImageIndex", like->property("ImageIndex"));
            }
        auto *button = new QToolButton(PanelBrdDmg);
        // The three letters "Act" are cut off: "ActSave" gives the button "BtnSave".
        button->setObjectName(QStringLiteral("Btn") + a->objectName().mid(3));
        button->setDefaultAction(a);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        tools->addWidget(button);
    }
    tools->addStretch();
    PanelBrdDmg->hide();

    PopupGrid = new QMenu(this);
    PopupGrid->setObjectName(QStringLiteral("PopupGrid"));
    PopupGrid->addAction(ActExtraData);
    // The grid's own create and delete items hide for other elements than the groups; the tool buttons stay.
    PopGridCreate = PopupGrid->addAction(ActCreate->text());
    PopGridCreate->setObjectName(QStringLiteral("PopGridCreate"));
    // A menu action of its own that passes the click on to ActCreate. That way UpdateToolButtons
    // can hide the menu item without hiding the tool button, and a disabled ActCreate still
    // refuses, as QAction::trigger does nothing on a disabled action.
    connect(PopGridCreate, &QAction::triggered, ActCreate, &QAction::trigger);
    PopGridDelete = PopupGrid->addAction(ActDelete->text());
    PopGridDelete->setObjectName(QStringLiteral("PopGridDelete"));
    connect(PopGridDelete, &QAction::triggered, ActDelete, &QAction::trigger);
    PopupGrid->addSeparator();
    PopupGrid->addAction(ActPrevElement);
    PopupGrid->addAction(ActNextElement);
    for (TDBGridEh *grid : {DBGridSubElement, DBGridBuild, DBGridSup, DBGridSupportPart}) {
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        // The states are brought up to date before the menu opens, because they depend on the rows
        // and on the grid panel, which may have changed since the last selection. The position is
        // relative to the viewport, hence the mapping through it.
        connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint &pos) {
            UpdateToolButtons();
            PopupGrid->popup(grid->viewport()->mapToGlobal(pos));
        });
    }

    PopupTree = new QMenu(this);
    PopupTree->setObjectName(QStringLiteral("PopupTree"));
    PopTreePrev = PopupTree->addAction(QStringLiteral("&Предыдущий элемент"));
    PopTreePrev->setObjectName(QStringLiteral("PopTreePrev"));
    PopTreePrev->setShortcut(QKeySequence(Qt::Key_Backspace));
    ConnectGuarded(PopTreePrev, &QAction::triggered, this, &TFormDamage::PrevLevel);
    PopTreeExpand = PopupTree->addAction(QStringLiteral("Развернуть"));
    PopTreeExpand->setObjectName(QStringLiteral("PopTreeExpand"));
    ConnectGuarded(PopTreeExpand, &QAction::triggered, this, [this] {
        if (QTreeWidgetItem *item = TreeDmgElements->currentItem())
            item->setExpanded(!item->isExpanded());
    });
    PopupTree->addSeparator();
    PopTreeShowTree = PopupTree->addAction(QStringLiteral("&Дерево элементов"));
    PopTreeShowTree->setObjectName(QStringLiteral("PopTreeShowTree"));
    PopTreeShowTree->setCheckable(true);
    PopTreeShowTree->setChecked(true);
    // The wish is stored first and ShowTreeIfWanted is called after it. Without a configuration
    // nothing is stored. When the tree is switched off, the focus goes to the navigation tree, so
    // that it does not stay with a hidden control.
    ConnectGuarded(PopTreeShowTree, &QAction::triggered, this, [this](bool on) {
        if (TDamageConfig *damage = GetConfig() ? GetConfig()->DamageConfig() : nullptr)
            damage->SetShowDmgElemTree(on);
        ShowTreeIfWanted();
        if (!on)
            if (TMyTreeView *navigation = GetTreeView())
                navigation->setFocus();
    });
    PopTreeShowList = PopupTree->addAction(QStringLiteral("С&писок элементов"));
    PopTreeShowList->setObjectName(QStringLiteral("PopTreeShowList"));
    PopTreeShowList->setCheckable(true);
    PopTreeShowList->setChecked(true);
    ConnectGuarded(PopTreeShowList, &QAction::triggered, this, [this](bool on) {
        if (TDamageConfig *damage = GetConfig() ? GetConfig()->DamageConfig() : nullptr)
            damage->SetShowDmgElemList(on);
        // Asked before the panel is hidden, because a hidden widget loses the focus and the answer
        // would then be false.
        const bool hadFocus = m_shownGrid && m_shownGrid->hasFocus();
        // The list is shown only when the node has a grid: switching it on for a node with
        // m_shownGrid null leaves the panel hidden.
        PanelGrids->setVisible(on && m_shownGrid);
        if (!on && hadFocus)
            DBInpElementDamage->setFocus();
        // Several commands are enabled only while the grid panel is shown, so they change with
        // this switch.
        UpdateToolButtons();
    });
    PopupTree->addSeparator();
    PopTreeRefresh = PopupTree->addAction(QStringLiteral("&Обновить"));
    PopTreeRefresh->setObjectName(QStringLiteral("PopTreeRefresh"));
    PopTreeRefresh->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
    ConnectGuarded(PopTreeRefresh, &QAction::triggered, this, [this] { RefreshDamage(true); });
    PopTreePrint = PopupTree->addAction(QStringLiteral("&Печать..."));
    PopTreePrint->setObjectName(QStringLiteral("PopTreePrint"));
    PopTreePrint->setVisible(false);
    connect(PopupTree, &QMenu::aboutToShow, this, [this] { UpdateExpandItem(); });

    PopupInput = new QMenu(this);
    PopupInput->setObjectName(QStringLiteral("PopupInput"));
    PopupInput->addAction(ActSave);
    PopupInput->addAction(ActCancel);
    PopupInput->addSeparator();
    PopInputFieldTools = PopupInput->addAction(QStringLiteral("Изменить поле..."));
    PopInputFieldTools->setObjectName(QStringLiteral("PopInputFieldTools"));
    PopInputFieldTools->setShortcut(QKeySequence(Qt::Key_F4));
    // Limits F4 to the input list and its children. For such a context the action must belong to
    // the widget itself, which is why it is added to DBInpElementDamage as well as to the menu.
    PopInputFieldTools->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    DBInpElementDamage->addAction(PopInputFieldTools);
    ConnectGuarded(PopInputFieldTools, &QAction::triggered, this, [this] { DBInpElementDamage->CallFieldTools(); });
    PopInputProperties = PopupInput->addAction(QStringLiteral("Сво&йства..."));
    PopInputProperties->setObjectName(QStringLiteral("PopInputProperties"));
    ConnectGuarded(PopInputProperties, &QAction::triggered, this, [this] { ItemPopEditFormPropertyClick(); });
    PopInputHelpOnElement = PopupInput->addAction(QStringLiteral("Справка по &элементу..."));
    PopInputHelpOnElement->setObjectName(QStringLiteral("PopInputHelpOnElement"));
    ConnectGuarded(PopInputHelpOnElement, &QAction::triggered, this, [this] { PopFormDmgHelpOnElementClick(); });
    PopupInput->addSeparator();
    PopupInput->addAction(ActRefresh);
    DBInpElementDamage->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBInpElementDamage, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Sets up the field item for the current state before the menu appears, since it is shared
        // by the whole input list.
        UpdateFieldToolItem(DBInpElementDamage, PopInputFieldTools, PopupInput);
        PopupInput->popup(DBInpElementDamage->mapToGlobal(pos));
    });
    // Attached to the tab with a widget context, the save and refresh shortcuts work while the
    // focus is on the wear page and leave the same keys free on the form's other pages.
    TabDamage->addAction(ActSave);
    TabDamage->addAction(ActRefresh);
    for (QAction *a : {ActSave, ActRefresh})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
}

// Fits the expand item to the current node before the menu opens: its caption names the opposite
// of the present state, and a node holding just a placeholder counts as one that can be expanded.
// The item is the menu's default only when there is something to open. Without a current node both
// items are disabled.
void TFormDamage::UpdateExpandItem()
{
    QTreeWidgetItem *item = TreeDmgElements->currentItem();
    PopTreePrev->setEnabled(item && item->parent());
    const bool expanded = item && item->isExpanded();
    const bool hasChildren = item && (item->childCount() > 0 || HasOnlyPlaceholder(item));
    PopTreeExpand->setText(expanded ? QStringLiteral("Свернуть") : QStringLiteral("Развернуть"));
    PopTreeExpand->setEnabled(hasChildren);
    if (!hasChildren)
        PopTreeExpand->setStatusTip(QStringLiteral("Узел не содержит вложенных элементов"));
    else
        PopTreeExpand->setStatusTip(expanded ? QStringLiteral("Свертывание текущей ветви дерева элементов")
                                             : QStringLiteral("Развертывание текущей ветви дерева элементов"));
    PopTreeExpand->setProperty("HelpContext", expanded ? 55101 : 55100);
    PopupTree->setDefaultAction(hasChildren ? PopTreeExpand : nullptr);
}

// The one place that derives the commands' states from the selected element, the rows of its query
// and the visible panel. It keeps no state of its own, so it must be called again after a change
// of any of them. Element -1 stands for no usable wear data and leaves creation, with refresh for
// a chosen bridge, as the way on.
void TFormDamage::UpdateToolButtons()
{
    // A hint is "tool tip|status text". A null hint leaves both texts as they were; an empty first
    // part, as in the text for a forbidden command, changes the status text and keeps the tool
    // tip.
    const auto set = [](QAction *a, bool on, const QString &hint, int help) {
        a->setEnabled(on);
        a->setProperty("HelpContext", help);
        if (!hint.isNull())
            a->setStatusTip(hint.section(u'|', 1));
        if (!hint.isNull() && !hint.section(u'|', 0, 0).isEmpty())
            a->setToolTip(hint.section(u'|', 0, 0));
    };
    const QString forbidden = QStringLiteral("|Эта команда запрещена");
    // isHidden tells whether the panel itself was hidden. isVisible would also be false while the
    // page around it is not on show, and the commands would come out disabled.
    const bool panelVisible = !PanelGrids->isHidden() && m_shownGrid;
    const int element = GetSelectedElement();
    bool create = false;
    bool canDelete = false;
    bool extra = false;
    switch (element) {
    case -1:
        set(ActExtraData, false, forbidden, 0);
        set(ActCreate, true, QStringLiteral("Создать|Создание данных об износе текущего моста"), 55050);
        set(ActDelete, false, forbidden, 55060);
        create = true;
        break;
    // At the root, creation and deletion exclude each other: an open query with rows allows
    // deletion, a closed or empty one allows creation.
    case 1: {
        const TDamage_Any *node = SelectedObject();
        extra = node && ExtraDataSubElements.contains(node->SubElement());
        set(ActExtraData, extra, QStringLiteral("Дополнительные\r\nданные|Редактирование дополнительных данных"),
            55120);
        create = !QryDmgSubElement->Active() || QryDmgSubElement->IsEmpty();
        set(ActCreate, create, QStringLiteral("Создать|Создание данных об износе текущего моста"), 55050);
        canDelete = !create;
        set(ActDelete, canDelete, QStringLiteral("Удалить|Удаление всех данных об износе текущего моста"), 55060);
        break;
    }
    // For the span group, creation needs just the visible list, while extra data and deletion also
    // need a row to act on.
    case 180: {
        const bool row = QryDmgBuild->Active() && !QryDmgBuild->IsEmpty();
        set(ActExtraData, row && panelVisible, QString(), 55065);
        set(ActCreate, panelVisible, QStringLiteral("Создать|Создание данных об износе нового пролетного строения"),
            55061);
        set(ActDelete, row && panelVisible,
            QStringLiteral("Удалить|Удаление данных об износе текущего пролетного строения"), 55062);
        break;
    }
    case 4000: {
        const bool row = QryDmgSup->Active() && !QryDmgSup->IsEmpty();
        // A new support can be created only while the group is computed from its children,
        // InputKind 2; the other two commands need a row but not that kind.
        const TDamageCalculator *node = GetSelectedNode();
        set(ActExtraData, row && panelVisible, QString(), 55066);
        set(ActCreate, node && node->InputKind == 2 && panelVisible,
            QStringLiteral("Создать|Создание данных об износе новой опоры"), 55063);
        set(ActDelete, row && panelVisible, QStringLiteral("Удалить|Удаление данных об износе текущей опоры"), 55064);
        break;
    }
    default: {
        const TDamage_Any *node = SelectedObject();
        // For other elements, extra data depend on the kind of sub-element and on the visible
        // list; creation and deletion are refused.
        extra = node && ExtraDataSubElements.contains(node->SubElement()) && panelVisible;
        set(ActExtraData, extra, QStringLiteral("Дополнительные\r\nданные|Редактирование дополнительных данных"),
            55120);
        set(ActCreate, false, forbidden, 0);
        set(ActDelete, false, forbidden, 0);
        break;
    }
    }
    // The grid menu's own items are shown for the two groups alone and take their enabled state
    // from the actions, so this must come after the switch.
    const bool group = element == 180 || element == 4000;
    PopGridCreate->setVisible(group);
    PopGridCreate->setEnabled(ActCreate->isEnabled());
    PopGridDelete->setVisible(group);
    PopGridDelete->setEnabled(ActDelete->isEnabled());
    QTreeWidgetItem *item = TreeDmgElements->currentItem();
    const bool data = element != -1;
    ActPrevElement->setEnabled(data && item && item->parent());
    ActNextElement->setEnabled(data && item && item->childCount() > 0 && panelVisible);
    ActChart->setEnabled(data && CanShowLongevityCurve());
    ActRefresh->setEnabled(m_bridge > 0);
    UpdateSaveCancel();
}

// ---- The tree ----

void TFormDamage::CreateTree()
{
    // The splitter starts hidden. The handlers are connected once here and test m_batch
    // themselves, so code that fills the tree sets that flag instead of disconnecting them.
    SplitterTree = new QSplitter(Qt::Vertical, ContainerForPanels);
    SplitterTree->setObjectName(QStringLiteral("SplitterTree"));
    // The tree goes when the sheet does (eventFilter).
    TabDamage->installEventFilter(this);
    TreeDmgElements = new TMyTreeView(SplitterTree);
    TreeDmgElements->setObjectName(QStringLiteral("TreeDmgElements"));
    TreeDmgElements->setHeaderHidden(true);
    TreeDmgElements->setColumnCount(1);
    SplitterTree->addWidget(TreeDmgElements);
    SplitterTree->hide();
    ConnectGuarded(TreeDmgElements, &QTreeWidget::currentItemChanged, this, &TFormDamage::TreeSelectionChanging);
    // Opening or closing a branch other than the current one counts as leaving the edited row, so
    // it is posted. The current node is left out: unfolding it does not leave its data. Errors go
    // through the application's handler because there is no selection to turn back.
    const auto expandGuard = [this](QTreeWidgetItem *item) {
        if (m_batch || m_revertingSelection || item == TreeDmgElements->currentItem())
            return;
        PostBeforeLeaving(true);
    };
    ConnectGuarded(TreeDmgElements, &QTreeWidget::itemExpanded, this, expandGuard);
    ConnectGuarded(TreeDmgElements, &QTreeWidget::itemCollapsed, this, expandGuard);
    TreeDmgElements->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TreeDmgElements, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        UpdateExpandItem();
        PopupTree->popup(TreeDmgElements->viewport()->mapToGlobal(pos));
    });
}

// The class of the object decides how the node behaves, and the order of the tests matters. A node
// without a parent is always composite; 180, 3000 and 4000 get their group classes whatever
// dmgClass says; then composite or class 2 gives a node with children, and anything else becomes a
// TDmg_DmgFileElement, below which BuildBelow adds nothing. The tree node is in place before the
// object is created for it.
TDamage_Any *TFormDamage::AddElementNode(QTreeWidgetItem *parent, qint16 element, qint16 bldSup, qint16 subElement,
                                         const QString &name, int dmgClass, bool composite)
{
    auto *node = parent ? new TObjectNode(parent, name) : new TObjectNode(name);
    if (!parent)
        TreeDmgElements->addTopLevelItem(node);
    TDamage_Any *object = nullptr;
    if (!parent)
        object = TDamage_Any::Create<TDmg_SubElements>(this, node, element, bldSup, subElement, this);
    else if (element == 180)
        object = TDamage_Any::Create<TDmg_Buildings>(this, node, element, bldSup, subElement, this);
    else if (element == 3000)
        object = TDamage_Any::Create<TDmg_SupportParts>(this, node, element, bldSup, subElement, this);
    else if (element == 4000)
        object = TDamage_Any::Create<TDmg_Supports>(this, node, element, bldSup, subElement, this);
    else if (composite || dmgClass == 2)
        object = TDamage_Any::Create<TDmg_SubElements>(this, node, element, bldSup, subElement, this);
    else
        object = TDamage_Any::Create<TDmg_DmgFileElement>(this, node, element, bldSup, subElement, this);
    return object;
}

// Makes the fixed top of the tree: the first row of QryDmgTop becomes the root and the following
// rows its children, so the query's order matters. These nodes carry part -1, no particular part,
// and sub-element 0. An empty query leaves an empty tree. RefreshTree later fills in below them
// and never deletes them.
void TFormDamage::CreateElementTree()
{
    const QScopedValueRollback batch(m_batch, true);
    {
        // clear() may move the current item while nodes are being destroyed; with the signals
        // blocked no listener is handed one of them.
        const QSignalBlocker quiet(TreeDmgElements);
        TreeDmgElements->clear();
    }
    QryDmgTop->Close();
    QryDmgTop->Open();
    QTreeWidgetItem *root = nullptr;
    for (QryDmgTop->First(); !QryDmgTop->Eof(); QryDmgTop->Next()) {
        const qint16 id = qint16(QryDmgTop->FieldByName(QStringLiteral("ID"))->AsInteger());
        const QString name = QryDmgTop->FieldByName(QStringLiteral("Name"))->AsString();
        if (!root) {
            root = AddElementNode(nullptr, id, -1, 0, name, 2, true)->Node();
            continue;
        }
        AddElementNode(root, id, -1, 0, name, 2, true);
    }
    QryDmgTop->Close();
    if (root)
        root->setExpanded(true);
}

TDamage_Any *TFormDamage::RootObject() const
{
    return TreeDmgElements->topLevelItemCount() > 0 ? ObjectOf(TreeDmgElements->topLevelItem(0)) : nullptr;
}

TDamage_Any *TFormDamage::SelectedObject() const
{
    return ObjectOf(TreeDmgElements->currentItem());
}

TDamageCalculator *TFormDamage::GetSelectedNode() const
{
    return qobject_cast<TDamageCalculator *>(SelectedObject());
}

// Returns -1 when the bridge has no wear rows, when nothing is selected, and also when the
// sub-element query is still open for another bridge: with the query on bridge 7 and m_bridge 9,
// the node shown does not yet speak for bridge 9.
int TFormDamage::GetSelectedElement() const
{
    const TDamage_Any *node = SelectedObject();
    if (m_treeRowCount == 0 || !node)
        return -1;
    if (QryDmgSubElement->Active()
        && QryDmgSubElement->ParamByName(QStringLiteral("Bridge"))->Value().toInt() != m_bridge)
        return -1;
    return node->Element();
}

// Visits a node before its children and reads the children after the visit, so the callback must
// not delete the node it is given. Nodes without a damage object are passed over, but their
// children are still visited.
void TFormDamage::ForEachNode(const std::function<void(TDamage_Any *)> &visit)
{
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
        if (TDamage_Any *object = ObjectOf(item))
            visit(object);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < TreeDmgElements->topLevelItemCount(); ++i)
        walk(TreeDmgElements->topLevelItem(i));
}

// Takes the children out, reorders them in the list and puts them back. In between, the list alone
// holds them, so an early return added here would lose the nodes.
void TFormDamage::SortPartChildren(QTreeWidgetItem *node)
{
    // Only nodes of the same element trade places, by part number; the others keep theirs.
    QList<QTreeWidgetItem *> children = node->takeChildren();
    QList<int> elements;
    for (QTreeWidgetItem *child : children) {
        const TDamage_Any *object = ObjectOf(child);
        const int element = object ? object->Element() : 0;
        if (SortsByPart(element) && !elements.contains(element))
            elements << element;
    }
    // For each sorted element the places it occupies are kept and refilled in part order. Children
    // 185 part 3, another element, 185 part 1 have places 0 and 2 for element 185 and become 185
    // part 1, the other element, 185 part 3. The sort is stable, so equal part numbers keep their
    // order.
    for (int element : elements) {
        QList<int> places;
        QList<QTreeWidgetItem *> items;
        for (int i = 0; i < children.size(); ++i) {
            const TDamage_Any *object = ObjectOf(children[i]);
            if (object && object->Element() == element) {
                places << i;
                items << children[i];
            }
        }
        std::stable_sort(items.begin(), items.end(), [](QTreeWidgetItem *a, QTreeWidgetItem *b) {
            return ObjectOf(a)->BldSup() < ObjectOf(b)->BldSup();
        });
        for (int i = 0; i < places.size(); ++i)
            children[places[i]] = items[i];
    }
    node->addChildren(children);
}

// Looks for a sortable child first and calls SortPartChildren just for those nodes, so that the
// children of the others are not taken out and added again for nothing.
void TFormDamage::SortAllPartChildren()
{
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
        bool parts = false;
        for (int i = 0; i < item->childCount() && !parts; ++i)
            if (const TDamage_Any *object = ObjectOf(item->child(i)))
                parts = SortsByPart(object->Element());
        if (parts)
            SortPartChildren(item);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < TreeDmgElements->topLevelItemCount(); ++i)
        walk(TreeDmgElements->topLevelItem(i));
}

// Keeps the rows together with the bridge they were read for. BuildBelow works from this copy and
// not from the database, so after rows are added or removed this must run before nodes are built.
void TFormDamage::ReadTreeRows(qint32 bridge)
{
    m_treeBridge = bridge;
    m_treeRows = TWearLoopRows::TreeRowsOf(OpenDatabaseByAlias(MainDatabaseName()), bridge);
}

// Brings the existing tree into line with the stored rows instead of building it anew, so nodes
// that still have a row survive with their objects. A bridge without rows ends it early: the old
// nodes stay and callers must look at m_treeRowCount before using the tree.
void TFormDamage::RefreshTree()
{
    ReadTreeRows(m_bridge);
    m_treeRowCount = int(m_treeRows.size());
    if (m_treeRowCount == 0)
        return;
    // Element and part together identify a row; the value is its sub-element. Were a pair to occur
    // twice, the later row would win.
    QHash<QPair<int, int>, qint16> rows;
    for (const TDmgTreeRow &row : std::as_const(m_treeRows))
        rows.insert({row.Element, row.BldSup}, row.SubElement);

    QList<QTreeWidgetItem *> nodes;
    std::function<void(QTreeWidgetItem *)> collect = [&](QTreeWidgetItem *item) {
        nodes << item;
        for (int i = 0; i < item->childCount(); ++i)
            collect(item->child(i));
    };
    for (int i = 0; i < TreeDmgElements->topLevelItemCount(); ++i)
        collect(TreeDmgElements->topLevelItem(i));
    int withRows = 0;
    // The list has parents before children, so it is walked from the end. Deleting a node also
    // destroys its children; going forward, the list would still hold pointers to them when their
    // turn came.
    for (qsizetype i = nodes.size() - 1; i >= 0; --i) {
        QTreeWidgetItem *item = nodes[i];
        TDamage_Any *object = ObjectOf(item);
        if (!object)
            continue;
        const auto found = rows.constFind({object->Element(), object->BldSup()});
        if (found != rows.constEnd()) {
            ++withRows;
            const qint16 sub = found.value();
            if (sub != object->SubElement())
                object->SetSubElement(sub);
            continue;
        }
        // The root and its direct children come from CreateElementTree and stay even without a row
        // of their own.
        const bool fixed = !item->parent() || !item->parent()->parent();
        if (!fixed)
            delete item;
    }
    // Fewer matched nodes than rows, say 38 against 40, means that some rows have no node yet.
    // BuildBelow then adds the missing ones, and the sort puts new parts among the old, since they
    // are appended at the end.
    if (withRows < m_treeRowCount) {
        BuildBelow(TreeDmgElements->topLevelItem(0));
        SortAllPartChildren();
    }
    TreeDmgElements->setStatusTip(QStringLiteral("Элементов в дереве: ")
                                  + QString::number(TreeDmgElements->NodeCount()));
}

// Adds the nodes missing below this one from m_treeRows and then goes down into each child. Nodes
// that exist are reused, so a repeated call adds nothing twice. It does not delete nodes without a
// row: that is left to RefreshTree and RebuildNodeChildren.
void TFormDamage::BuildBelow(QTreeWidgetItem *node)
{
    TDamage_Any *object = ObjectOf(node);
    if (!object || qobject_cast<TDmg_DmgFileElement *>(object))
        return;
    const QScopedValueRollback batch(m_batch, true);
    const TBookmark mark = TblDmgData->GetBookmark();
    // The table's row is put back however the method ends, by an exception too. A closed table or
    // a bookmark that is no longer valid is left alone.
    const auto restore = qScopeGuard([this, mark] {
        if (TblDmgData->Active() && TblDmgData->BookmarkValid(mark))
            TblDmgData->GotoBookmark(mark);
    });
    // A row names its owner by sub-element if the owner has one, and by element otherwise: a node
    // of element 185 with sub-element 12 collects rows whose owner is 12, with sub-element 0 those
    // whose owner is 185. OpenElementGrid forms its key in the same way, so tree and grid must be
    // changed together.
    const int owner = object->SubElement() != 0 ? object->SubElement() : object->Element();
    // The rows come in the order of part and element, so the children of one owner are added in that order.
    for (const TDmgTreeRow &row : std::as_const(m_treeRows)) {
        if (row.Owner.value_or(0) != owner)
            continue;
        const qint16 part = row.BldSup;
        // A node of part 3 takes only rows of part 3, while a node with part -1 takes the rows of
        // its owner whatever their part. This is how a group gathers its spans or supports and
        // each of them keeps to its own elements.
        if (object->BldSup() != -1 && part != object->BldSup())
            continue;
        const qint16 element = row.Element;
        const qint16 sub = row.SubElement;
        TDamage_Any *existing = nullptr;
        for (int i = 0; i < node->childCount() && !existing; ++i) {
            TDamage_Any *child = ObjectOf(node->child(i));
            if (child && child->Element() == element && child->BldSup() == part)
                existing = child;
        }
        // A known child just takes over a changed sub-element. That has to happen before the
        // descent below, because the sub-element decides which rows the child owns.
        if (existing) {
            if (existing->SubElement() != sub)
                existing->SetSubElement(sub);
            continue;
        }
        QString text = row.Name;
        if (ShowsPartNumber(element))
            text += u' ' + QString::number(part);
        AddElementNode(node, element, part, sub, text, row.DmgClass, false);
    }
    for (int i = 0; i < node->childCount(); ++i)
        BuildBelow(node->child(i));
}

// Throws the children away and builds them again from the rows in memory. It does not read the
// database: after a stored change, ReadTreeRows has to come first. Objects of the old children are
// not to be used afterwards.
void TFormDamage::RebuildNodeChildren(QTreeWidgetItem *node)
{
    if (!node)
        return;
    {
        // Deleting nodes may move the current item; in batch mode the selection handlers ignore
        // that, so they do not post or show anything for a half-removed branch.
        const QScopedValueRollback batch(m_batch, true);
        DeleteChildNodes(node);
    }
    BuildBelow(node);
    SortAllPartChildren();
}

// Puts the page on the current bridge: tree, year, category, width and root wear are settled in
// batch mode, and the selected element is shown once at the end. The selection goes back to the
// root. It is also the fallback when showing a node fails in TreeSelectionChanged.
void TFormDamage::ReloadTree()
{
    if (!m_databaseOpen)
        return;
    // Still -1 when there are no rows, because the category is not read then; the message at the
    // end therefore tests the row count too.
    int categoryClass = -1;
    {
        const QScopedValueRollback batch(m_batch, true);
        TreeDmgElements->setUpdatesEnabled(false);
        // Painting is switched on again even if a step throws; otherwise the tree would stay
        // frozen on the screen.
        const auto updates = qScopeGuard([this] { TreeDmgElements->setUpdatesEnabled(true); });
        RefreshTree();
        QTreeWidgetItem *root = TreeDmgElements->topLevelItem(0);
        if (m_treeRowCount > 0 && root)
            OpenElementGrid(ObjectOf(root));
        m_calcYear = -1;
        UpdateCalcYear(false, false);
        if (m_treeRowCount == 0 || !root) {
            // Without wear data no grid belongs to the page, and the wear is passed on as -1,
            // which cannot be mistaken for a computed wear of 0.
            m_shownGrid = nullptr;
            UpdateToolButtons();
            SetStateDamage(-1);
        } else {
            {
                // The root is made current without the signal, since category and width are not
                // read yet; ShowSelectedElement below does the showing.
                const QSignalBlocker quiet(TreeDmgElements);
                TreeDmgElements->setCurrentItem(root);
            }
            QVariant category;
            double width = 0;
            ReadBridgeCommon(category, width);
            // The width is also what the significance factors are computed from, through
            // GetStoredWidth. Width and category class are set before RecalcSelected, so that
            // nothing there works with the previous bridge's values.
            m_storedWidth = width;
            categoryClass = RoadCategoryClassOf(category);
            SetRoadCategoryClass(categoryClass);
            RecalcSelected(root);
            if (auto *calculator = qobject_cast<TDamageCalculator *>(ObjectOf(root)))
                SetStateDamage(calculator->CurrentYearWear);
        }
        RefreshDmgDataWithoutPrompt();
    }
    StackDamage->setCurrentWidget(m_treeRowCount > 0 ? PanelDamage : static_cast<QWidget *>(LabelNoData));
    if (m_treeRowCount > 0)
        ShowSelectedElement();
    // The message about the category comes last, when the page already shows the new bridge, and
    // outside batch mode.
    ShowTreeIfWanted();
    if (categoryClass == -1 && m_treeRowCount > 0)
        ShowCategoryMessage();
}

// ---- Selection ----

bool TFormDamage::PostBeforeLeaving(bool reportThroughApplication)
{
    // True when the caller may go on: there was nothing in edit or the post succeeded. False means
    // the row is still the user's to correct, and the caller must leave the selection where it is.
    if (!TblDmgData->Active() || !TblDmgData->Editing())
        return true;
    try {
        DBInpElementDamage->PostData();
        return true;
    } catch (const EAbort &) {
        // An abort refuses the move without a message.
        return false;
    } catch (const std::exception &error) {
        // The advice on how to go on is appended to the error unless the text already ends with
        // it, so it does not appear twice. The other way of reporting hands over the exception now
        // being handled and therefore has to stay inside the catch block.
        const QString tail = QStringLiteral("\r\rДля продолжения работы необходимо исправить, отменить изменения "
                                            "или удалить неверные данные");
        const QString text = ExceptionMessage(error);
        if (reportThroughApplication)
            HandleCurrentException(this);
        else
            ShowMessageBox(text.endsWith(tail) ? text : text + tail, QStringLiteral("Ошибка"), MB_OK | MB_ICONERROR);
        return false;
    }
}

// Qt reports the change when the new node is already current, so a refused post is answered by
// setting the old node again. That raises the signal once more, and m_revertingSelection makes the
// nested call return at once. In batch mode the handler does nothing, and the code that set the
// flag must show the element itself.
void TFormDamage::TreeSelectionChanging(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    if (m_batch || m_revertingSelection)
        return;
    if (previous && current != previous && !PostBeforeLeaving(false)) {
        const QScopedValueRollback reverting(m_revertingSelection, true);
        TreeDmgElements->setCurrentItem(previous);
        return;
    }
    if (previous && previous != current)
        ClearTreeNodeBold(previous);
    TreeSelectionChanged();
}

// Shows the node that has become current: its ancestors are opened, it is scrolled into view and
// marked, and then its data are shown. If that fails, the tree is loaded again, which leads back
// to the root, and the error still goes to the caller.
void TFormDamage::TreeSelectionChanged()
{
    QTreeWidgetItem *item = TreeDmgElements->currentItem();
    if (!item)
        return;
    for (QTreeWidgetItem *parent = item->parent(); parent; parent = parent->parent())
        parent->setExpanded(true);
    TreeDmgElements->scrollToItem(item);
    MarkCurrentTreeNode(item);
    try {
        ShowSelectedElement();
    } catch (...) {
        ReloadTree();
        throw;
    }
    TDamage_Any *object = ObjectOf(item);
    // The parent remembers which of its grid rows leads here, so its list can stand on that row
    // again. Groups are keyed by part and others by element: choosing span 3 under element 180
    // stores 3, choosing element 150 under the root stores 150.
    if (auto *parent = object ? qobject_cast<TDmg_SubElements *>(object->ParentDamage()) : nullptr) {
        const int parentElement = parent->Element();
        parent->GridKey = parentElement == 180 || parentElement == 3000 || parentElement == 4000 ? object->BldSup()
                                                                                                 : object->Element();
    }
}

// Opens the query behind the node's grid with the node's keys. The groups need just the bridge;
// the other nodes share one query by bridge, part and owner. Opening moves the query's row, so
// GridKey is protected from GridScrolled meanwhile.
void TFormDamage::OpenElementGrid(TDamage_Any *node)
{
    if (!node)
        return;
    const QScopedValueRollback suppress(m_suppressGridSelect, true);
    const int key = node->SubElement() != 0 ? node->SubElement() : node->Element();
    const auto reopen = [this](TQuery *query) {
        query->Close();
        query->ParamByName(QStringLiteral("Bridge"))->SetAsInteger(m_bridge);
        query->Open();
    };
    switch (node->Element()) {
    case 180:
        reopen(QryDmgBuild);
        break;
    case 3000:
        reopen(QryDmgSupportPart);
        break;
    case 4000:
        reopen(QryDmgSup);
        break;
    default: {
        TQuery *q = QryDmgSubElement;
        // The shared query is left open when its three parameters already fit, which also keeps
        // its row. Key 1 is the exception and is read again on each call.
        const bool same = q->Active() && q->ParamByName(QStringLiteral("Bridge"))->Value().toInt() == m_bridge
                          && q->ParamByName(QStringLiteral("BldSup"))->Value().toInt() == node->BldSup()
                          && q->ParamByName(QStringLiteral("OwnerElement"))->Value().toInt() == key;
        if (same && key != 1)
            break;
        q->Close();
        q->ParamByName(QStringLiteral("Bridge"))->SetAsInteger(m_bridge);
        q->ParamByName(QStringLiteral("BldSup"))->SetAsInteger(node->BldSup());
        q->ParamByName(QStringLiteral("OwnerElement"))->SetAsInteger(key);
        q->Open();
        break;
    }
    }
}

// Null means the node has no list to show. It judges by data already loaded, so OpenElementGrid
// and ShowElement have to come before it, as in ShowSelectedElement.
TDBGridEh *TFormDamage::GetNodeGrid(TDamage_Any *node) const
{
    if (!node)
        return nullptr;
    switch (node->Element()) {
    case 180:
        return DBGridBuild;
    case 3000:
        return DBGridSupportPart;
    case 4000: {
        const auto *calculator = qobject_cast<const TDamageCalculator *>(node);
        // For the support group the input method of the row on which TblDmgData stands decides: 4
        // means computed from the supports, and only then is there a list. If the field is missing
        // or the table is empty, the node's InputKind 2 answers instead.
        const TField *method = TblDmgData->FindField(QStringLiteral("DD_InputMethod"));
        const bool fromChildren =
            method && !TblDmgData->IsEmpty() ? method->AsInteger() == 4 : calculator && calculator->InputKind == 2;
        return fromChildren ? DBGridSup : nullptr;
    }
    default:
        // A query that is not open yet does not rule the grid out; one that is open and empty
        // does.
        if (qobject_cast<const TDmg_SubElements *>(node))
            return !QryDmgSubElement->Active() || !QryDmgSubElement->IsEmpty() ? DBGridSubElement : nullptr;
        return nullptr;
    }
}

// m_shownGrid is set even when the user has switched the list off: it names the grid that belongs
// to the node, and the menu item uses it to bring the list back. Without a configuration the list
// is shown.
void TFormDamage::ShowGrid(TDBGridEh *grid)
{
    // Read before the switch: afterwards the old grid may be hidden and without focus. The focus
    // then follows to the new grid, or to the input list when there is none.
    const bool hadFocus = m_shownGrid && m_shownGrid->hasFocus();
    m_shownGrid = grid;
    const TDamageConfig *damage = GetConfig() ? GetConfig()->DamageConfig() : nullptr;
    const bool listWanted = !damage || damage->ShowDmgElemList();
    if (grid) {
        if (grid == DBGridSubElement) {
            const TDamage_Any *node = SelectedObject();
            SetSubElementGridMode(node && TakesMaximum(node->Element()) ? 4 : 1);
        }
        PanelGrids->setCurrentWidget(grid);
        PanelGrids->setVisible(listWanted);
        if (hadFocus)
            grid->setFocus();
    } else {
        PanelGrids->hide();
        if (hadFocus)
            DBInpElementDamage->setFocus();
    }
}

// The order matters: the query is opened first, then the node shows its element, and GetNodeGrid
// decides from both. The commands and input fields come last, since they depend on the grid
// chosen.
void TFormDamage::ShowSelectedElement()
{
    TDamage_Any *node = SelectedObject();
    if (!node)
        return;
    OpenElementGrid(node);
    {
        // Whatever ShowElement does to the grid's row must not be recorded as the user's choice in
        // GridKey.
        const QScopedValueRollback suppress(m_suppressGridSelect, true);
        node->ShowElement();
    }
    ShowGrid(GetNodeGrid(node));
    // The summary texts and recommendations are those of the selected node: computed again for it.
    if (!m_batch && TblDmgData->Active() && !TblDmgData->Editing())
        TblDmgData->Refresh();
    UpdateToolButtons();
    PrepareInputFields();
}

// Records the row the user moved to, so the node can return to it after a refresh. Scrolls caused
// by the code, those of grids not on show, and nodes without a list are ignored.
void TFormDamage::GridScrolled(TDBGridEh *grid)
{
    if (m_suppressGridSelect || m_batch || grid != m_shownGrid)
        return;
    auto *node = qobject_cast<TDmg_SubElements *>(SelectedObject());
    if (!node)
        return;
    if (grid == DBGridBuild)
        node->GridKey = GridRowKey(TDmgGrid::Buildings);
    else if (grid == DBGridSupportPart)
        node->GridKey = GridRowKey(TDmgGrid::SupportParts);
    else if (grid == DBGridSup)
        node->GridKey = GridRowKey(TDmgGrid::Supports);
    else
        node->GridKey = GridRowKey(TDmgGrid::SubElements);
}

// Reads the shown list again and keeps its row if that row still exists. The cast holds because
// CreateGrids puts a TQuery behind each of the four grids. The footer is renewed by hand, as its
// largest value is not the grid's own sum.
void TFormDamage::ReopenShownGrid()
{
    TDamage_Any *node = SelectedObject();
    if (!node || !m_shownGrid)
        return;
    TQuery *query = static_cast<TQuery *>(m_shownGrid->DataSource()->DataSet());
    const TBookmark mark = query->GetBookmark();
    const QScopedValueRollback suppress(m_suppressGridSelect, true);
    query->Refresh();
    if (query->BookmarkValid(mark))
        query->GotoBookmark(mark);
    if (m_shownGrid == DBGridSubElement)
        UpdateSubElementFooter();
    m_shownGrid->viewport()->update();
}

// Moves a list to a remembered key without writing GridKey. For the three part lists a key of 0 or
// less, or a closed query, leaves the row as it is; the sub-element list falls back to its first
// row when the key is missing or not found.
void TFormDamage::LocateGridRow(TDmgGrid grid, qint32 key)
{
    const QScopedValueRollback suppress(m_suppressGridSelect, true);
    switch (grid) {
    case TDmgGrid::Buildings:
        if (QryDmgBuild->Active() && key > 0)
            QryDmgBuild->Locate(QStringLiteral("BldNo"), key);
        break;
    case TDmgGrid::SupportParts:
        if (QryDmgSupportPart->Active() && key > 0)
            QryDmgSupportPart->Locate(QStringLiteral("BldNo"), key);
        break;
    case TDmgGrid::Supports:
        if (QryDmgSup->Active() && key > 0)
            QryDmgSup->Locate(QStringLiteral("SupNo"), key);
        break;
    case TDmgGrid::SubElements:
        if (!QryDmgSubElement->Active())
            break;
        if (key <= 0 || !QryDmgSubElement->Locate(QStringLiteral("Element"), key))
            QryDmgSubElement->First();
        break;
    }
}

// Picks the list by the selected node, with the same mapping of 180, 3000 and 4000 as
// OpenElementGrid and GetNodeGrid; a new group element has to be added in each of them.
void TFormDamage::LocateGridRow(qint32 key)
{
    const TDamage_Any *node = SelectedObject();
    if (!node)
        return;
    switch (node->Element()) {
    case 180:
        LocateGridRow(TDmgGrid::Buildings, key);
        break;
    case 3000:
        LocateGridRow(TDmgGrid::SupportParts, key);
        break;
    case 4000:
        LocateGridRow(TDmgGrid::Supports, key);
        break;
    default:
        LocateGridRow(TDmgGrid::SubElements, key);
        break;
    }
}

// The counterpart of LocateGridRow: the key is the part number for the three part lists and the
// element for the sub-elements. 0 stands for a closed or empty list, and LocateGridRow takes it as
// no key.
qint32 TFormDamage::GridRowKey(TDmgGrid grid)
{
    const auto key = [](TQuery *query, const char *field) -> qint32 {
        if (!query->Active() || query->IsEmpty())
            return 0;
        return query->FieldByName(QLatin1String(field))->AsInteger();
    };
    switch (grid) {
    case TDmgGrid::Buildings:
        return key(QryDmgBuild, "BldNo");
    case TDmgGrid::SupportParts:
        return key(QryDmgSupportPart, "BldNo");
    case TDmgGrid::Supports:
        return key(QryDmgSup, "SupNo");
    case TDmgGrid::SubElements:
        return key(QryDmgSubElement, "Element");
    }
    return 0;
}

// 0 when there is no row to ask.
qint16 TFormDamage::GetGridSubElement() const
{
    if (!QryDmgSubElement->Active() || QryDmgSubElement->IsEmpty())
        return 0;
    return qint16(QryDmgSubElement->FieldByName(QStringLiteral("Element"))->AsInteger());
}

// Posts before it moves, so a refused post leaves the selection untouched and the handler finds
// nothing left to post. At the root, which has no parent, nothing is posted and nothing happens.
void TFormDamage::PrevLevel()
{
    EnsureBuilt();
    QTreeWidgetItem *item = TreeDmgElements->currentItem();
    if (!item || !item->parent() || !PostBeforeLeaving(false))
        return;
    TreeDmgElements->setCurrentItem(item->parent());
}

// Goes to the child that the grid's current row stands for. Without a grid the node offers no next
// level. The post comes before the tree is touched, and the node is unfolded before its child is
// selected.
void TFormDamage::NextLevel()
{
    EnsureBuilt();
    TDamage_Any *node = SelectedObject();
    if (!node || !m_shownGrid || !PostBeforeLeaving(false))
        return;
    node->Node()->setExpanded(true);
    node->SelectGridRowNode();
}

// Tells the page that it is no longer active when its tab is hidden. m_tabActive keeps a hide of
// an inactive page from being reported, and the event still goes on to the base class.
bool TFormDamage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TabDamage && event->type() == QEvent::Hide && m_tabActive)
        Guard(this, &TFormDamage::WearPageActivated, false);
    return TFormAnyObj::eventFilter(watched, event);
}

// ---- Refresh ----

void TFormDamage::RefreshDamage(bool userCommand)
{
    if (m_bridge <= 0 || !m_databaseOpen)
        return;
    // The row in edit is dropped without the question: the data are read as they are stored.
    CancelWithoutPrompt([this, userCommand] {
        // The guards undo their steps in reverse order on each way out, the early return for an
        // empty tree included: the controls are released first, then the structure is unlocked.
        LockStructure();
        const auto unlock = qScopeGuard([this] { UnlockStructure(); });
        TblDmgData->DisableControls();
        const auto controls = qScopeGuard([this] { TblDmgData->EnableControls(); });
        TWaitCursor wait;
        {
            // Covers the reading and computing alone; the grids are brought back after the flag
            // has dropped.
            const QScopedValueRollback refreshing(m_refreshing, true);
            if (TblDmgData->Editing()) {
                TblDmgData->Cancel();
                // The cancelled row takes its pending method change with it.
                if (m_rememberedMethod == 4)
                    if (TDamage_Any *node = SelectedObject())
                        node->Node()->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
                // Nothing pending may outlive the cancelled row: a remembered method or wear would
                // otherwise be applied to data just read from the database.
                m_rememberedMethod = 0;
                m_rememberedWear = 0;
            }
            TblDmgData->Refresh();
            RefreshTree();
            if (m_treeRowCount == 0)
                return;
            // Runs after RefreshTree, so it reaches the nodes that were added and none that were
            // deleted. The objects must hold the stored values before factors and wear are
            // computed from them.
            ForEachNode([](TDamage_Any *node) {
                if (auto *calculator = qobject_cast<TDamageCalculator *>(node))
                    calculator->LoadData();
            });
            {
                // The factors stored and the results computed from them stand or fall together; after a failure
                // the tree takes the stored rows again.
                auto restore = qScopeGuard([this] {
                    // A second failure is swallowed here: this runs while the first exception is
                    // on its way out, and throwing another from the guard would end the program.
                    try {
                        TblDmgData->Refresh();
                        ForEachNode([](TDamage_Any *node) {
                            if (auto *calculator = qobject_cast<TDamageCalculator *>(node))
                                calculator->LoadData();
                        });
                    } catch (const std::exception &) {
                        // The failure that brought us here is the one to tell.
                    }
                });
                // Rolled back before the rows are read again.
                TTransaction transaction(OpenDatabaseByAlias(MainDatabaseName()));
                // The factors come before the recalculation, because the wear is computed from
                // them.
                UpdateNormFactors(TreeDmgElements->topLevelItem(0));
                // Another copy may have moved the calculation year: the tree is computed for the year the rows
                // give.
                UpdateCalcYear(false, false);
                RecalcSelected(TreeDmgElements->topLevelItem(0));
                UpdateCalcYear(false, true);
                // The guard is dismissed only after the commit, so a commit that fails also makes
                // the tree take the stored rows again.
                transaction.Commit();
                restore.dismiss();
            }
            LoadCurrentYearLimits();
        }
        if (userCommand) {
            try {
                // Without a selection the key falls back to part -1 and element 1.
                LocateDmgData(TDmgKey{m_bridge, SelectedObject() ? SelectedObject()->BldSup() : qint16(-1),
                                      SelectedObject() ? SelectedObject()->Element() : qint16(1)});
            } catch (const std::exception &) {
                // The row is only where the list stands; a failure to reach it changes nothing.
            }
        }
        RefreshDmgDataWithoutPrompt();
        if (TDamage_Any *node = SelectedObject()) {
            // A node without a list has no remembered row and gives 0. The key is applied after
            // the query is opened, since a reopened query no longer stands on the old row.
            const qint32 key =
                qobject_cast<TDmg_SubElements *>(node) ? static_cast<TDmg_SubElements *>(node)->GridKey : 0;
            OpenElementGrid(node);
            LocateGridRow(key);
            if (!m_shownGrid)
                ShowGrid(GetNodeGrid(node));
            // Comes after the row has been located, because the refresh inside keeps whatever row
            // the list stands on.
            ReopenShownGrid();
        }
    });
}
