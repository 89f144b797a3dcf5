/*
 * Offers the roads that still have bridges outside one list, shows the chosen road's remaining
 * bridges in a grid, and passes the picked ones to the browser to be filed. The chosen road lives
 * in a one-row memory table, so it survives the refilling of the combo box. Choosing a road and
 * loading its bridges are separate steps: ChooseRoad records and displays it, then
 * DBLookupWayClick runs the bridge query. After each add both queries are opened again, because
 * each leaves out bridges already in the list. SetList has to run before the dialog is shown, as
 * it supplies the list parameter to both queries.
 */
#include "passport/dialogs/add_brd_to_list.h"

#include "framework/fields/fixed2_field.h"
#include "framework/fields/my_fields.h"
#include "framework/forms/editor_forms.h"
#include "framework/forms/form_any_obj.h"
#include "framework/forms/object_browser.h"
#include "framework/routines/utils.h"
#include "passport/navigator/bridge_list_sql.h"
#include "platform/base/exceptions.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The lookup box's rows when there are roads enough.
constexpr int RoadDropDownRows = 12;

} // namespace

TFormAddBrdToList::TFormAddBrdToList(IObjectBrowser *browser, QWidget *parent)
    : TFormAny(parent, DialogWindowFlags())
    , m_browser(browser)
{
    setObjectName(QStringLiteral("FormAddBrdToList"));
    setWindowTitle(QStringLiteral("Добавление мостов к списку"));

    QueryWay = new TQuery(this);
    QueryWay->setObjectName(QStringLiteral("QueryWay"));
    QueryWay->SetDatabaseName(MainDatabaseName());
    // The count covers only bridges outside the list. A road without bridges comes from the left
    // join with a null Brd_No: while the list is empty, NOT NULL IN (no rows) is true and the road
    // stays with a count of 0; once the list has rows the condition is null and the road drops
    // out.
    QueryWay->SetSQL({
        QStringLiteral("SELECT Way_No, Way_Code, Way_Name, COUNT(B.Brd_No) Brd_Count"),
        QStringLiteral("FROM Way W LEFT JOIN Bridge B ON (W.Way_No = B.Brd_WayNo)"),
        QStringLiteral("WHERE NOT B.Brd_No IN (SELECT Bridge FROM BrdLItem I WHERE I.List = :List_No)"),
        QStringLiteral("GROUP BY Way_No, Way_Code, Way_Name"),
        QStringLiteral("ORDER BY Way_Name, Way_Code"),
    });
    // Removes the roads with a count of 0 that the left join lets through while the list is empty.
    // SetList and BtnAddClick take an empty QueryWay to mean that nothing is left to add, which
    // holds only with this filter on.
    QueryWay->OnFilterRecord = [](TDataSet *dataSet) {
        return dataSet->FieldByName(QStringLiteral("Brd_Count"))->AsInteger() > 0;
    };
    QueryWay->SetFiltered(true);

    QueryBridge = new TQuery(this);
    QueryBridge->setObjectName(QStringLiteral("QueryBridge"));
    QueryBridge->SetDatabaseName(MainDatabaseName());
    // The sort clause stays the last two lines, where the title clicks replace it.
    QueryBridge->SetSQL({
        QStringLiteral("SELECT B.Brd_No, R.Reg_Name, ") + BridgeNameColumn() + QStringLiteral(", C.Cm_Kilometer,"),
        QStringLiteral("C.Cm_BridgeLength, S.St_Estimation"),
        QStringLiteral(
            "FROM Bridge B JOIN Common C ON (B.Brd_No = C.Cm_Bridge) "
            "LEFT JOIN Region R ON (C.Cm_Region = R.Reg_No) LEFT JOIN State S ON (S.St_Bridge = C.Cm_Bridge)"),
        QStringLiteral("WHERE B.Brd_WayNo = :Way_No AND"),
        QStringLiteral("NOT B.Brd_No IN (SELECT Bridge FROM BrdLItem I WHERE I.List = :List_No)"),
        QStringLiteral("ORDER BY"),
        QStringLiteral("R.Reg_Name, Cm_Name, Cm_Kilometer, B.Brd_No"),
    });
    // The fields are declared by hand so that kilometre and length get their own field classes.
    // The names must match the columns of the SELECT; RecNo is not among them and is filled by
    // QueryBridgeCalcFields.
    QueryBridge->AddField(std::make_unique<TIntegerField>(QStringLiteral("Brd_No")));
    QueryBridge->AddField(std::make_unique<TStringField>(QStringLiteral("Reg_Name"), 50));
    QueryBridge->AddField(std::make_unique<TStringField>(QStringLiteral("Cm_Name"), 105));
    QueryBridge->AddField(std::make_unique<TKmField>(QStringLiteral("Cm_Kilometer")));
    QueryBridge->AddField(std::make_unique<TFixed2Field>(QStringLiteral("Cm_BridgeLength")));
    QueryBridge->AddField(std::make_unique<TStringField>(QStringLiteral("St_Estimation"), 1));
    QueryBridge->AddField(std::make_unique<TIntegerField>(QStringLiteral("RecNo"), 0, fkCalculated));
    QueryBridge->AfterOpen.Set(this, &TFormAddBrdToList::QueryBridgeAfterOpen);
    QueryBridge->OnCalcFields.Set(this, &TFormAddBrdToList::QueryBridgeCalcFields);
    DataSourceBridge = new TDataSource(this);
    DataSourceBridge->setObjectName(QStringLiteral("DataSourceBridge"));
    DataSourceBridge->SetDataSet(QueryBridge);

    // Holds at most one row, the chosen road. ChooseRoad writes it and ChosenRoad reads it.
    MemTable = new TMemTable(this);
    MemTable->setObjectName(QStringLiteral("MemTable"));
    MemTable->AddField(std::make_unique<TIntegerField>(QStringLiteral("Way_No")));

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    LabelWay = new QLabel(QStringLiteral("Дорога"), this);
    LabelWay->setObjectName(QStringLiteral("LabelWay"));
    DBLookupWay = new QComboBox(this);
    DBLookupWay->setObjectName(QStringLiteral("DBLookupWay"));
    DBLookupWay->setMaxVisibleItems(RoadDropDownRows);
    DBLookupWay->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The list shows the count and code beside the name; the closed box shows the name.
    auto *roads = new QTableView(DBLookupWay);
    roads->horizontalHeader()->hide();
    roads->verticalHeader()->hide();
    roads->setSelectionBehavior(QAbstractItemView::SelectRows);
    roads->setShowGrid(false);
    roads->setMinimumWidth(420);
    // Columns are count, code and name, in the order FillRoadList appends its cells. The model
    // column set below is the name, and it is also the column where findData and itemData look for
    // the road's number.
    DBLookupWay->setModel(new QStandardItemModel(0, 3, DBLookupWay));
    DBLookupWay->setView(roads);
    DBLookupWay->setModelColumn(2);
    LabelWay->setBuddy(DBLookupWay);
    top->addWidget(LabelWay);
    top->addWidget(DBLookupWay, 1);
    layout->addLayout(top);

    DBGridBridge = new TDBGridEh(this);
    DBGridBridge->setObjectName(QStringLiteral("DBGridBridge"));
    DBGridBridge->SetDataSource(DataSourceBridge);
    DBGridBridge->SetReadOnly(true);
    DBGridBridge->SetRowSelect(true);
    // The footer cell of this column counts the rows; it appears in the single footer row switched
    // on below.
    TColumnEh *number = DBGridBridge->AddColumn(QStringLiteral("RecNo"), QStringLiteral("№ п/п"));
    number->Footer.ValueType = fvtCount;
    DBGridBridge->AddColumn(QStringLiteral("Reg_Name"), QStringLiteral("Район"));
    DBGridBridge->AddColumn(QStringLiteral("Cm_Name"), QStringLiteral("Сооружение"));
    DBGridBridge->AddColumn(QStringLiteral("Cm_Kilometer"), QStringLiteral("Километр"));
    DBGridBridge->AddColumn(QStringLiteral("Cm_BridgeLength"), QStringLiteral("Длина, м"))->Alignment = taRightJustify;
    DBGridBridge->AddColumn(QStringLiteral("St_Estimation"), QStringLiteral("Сост."))->Alignment = taCenter;
    DBGridBridge->SetFooterRowCount(1);
    BindGrid(DBGridBridge);
    // A double click does not depend on the button's state, so it relies on the check at the top
    // of BtnAddClick when the grid is empty.
    DBGridBridge->OnDblClick.Set(this, [this](TDBGridEh *) { BtnAddClick(0); });
    layout->addWidget(DBGridBridge, 1);

    auto *buttons = new QHBoxLayout;
    BtnAdd = new QPushButton(QStringLiteral("&Добавить к списку"), this);
    BtnAdd->setObjectName(QStringLiteral("BtnAdd"));
    // The tag is what BtnAddClick receives: 0 for the current bridge, 1 for all of them. The menu
    // items below carry the same values, so button and item share one path.
    BtnAdd->setProperty("Tag", 0);
    BtnAddAll = new QPushButton(QStringLiteral("Добавить &все"), this);
    BtnAddAll->setObjectName(QStringLiteral("BtnAddAll"));
    BtnAddAll->setProperty("Tag", 1);
    BtnClose = new QPushButton(QStringLiteral("&Закрыть"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    buttons->addStretch();
    buttons->addWidget(BtnAdd);
    buttons->addWidget(BtnAddAll);
    buttons->addWidget(BtnClose);
    layout->addLayout(buttons);

    PopupGrid = new QMenu(this);
    PopupGrid->setObjectName(QStringLiteral("PopupGrid"));
    PopItemAdd = PopupGrid->addAction(QStringLiteral("&Добавить к списку"));
    PopItemAdd->setObjectName(QStringLiteral("PopItemAdd"));
    PopItemAdd->setProperty("Tag", 0);
    PopItemAddAll = PopupGrid->addAction(QStringLiteral("Добавить &всё"));
    PopItemAddAll->setObjectName(QStringLiteral("PopItemAddAll"));
    PopItemAddAll->setProperty("Tag", 1);
    PopupGrid->addSeparator();
    PopItemClose = PopupGrid->addAction(QStringLiteral("&Закрыть"));
    PopItemClose->setObjectName(QStringLiteral("PopItemClose"));
    DBGridBridge->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the coordinates of the viewport, not of the whole grid, so the
    // viewport has to map it to the screen.
    connect(DBGridBridge, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupGrid->popup(DBGridBridge->viewport()->mapToGlobal(pos)); });

    for (QPushButton *button : {BtnAdd, BtnAddAll})
        ConnectGuarded(button, &QPushButton::clicked, this,
                       [this, button] { BtnAddClick(button->property("Tag").toInt()); });
    for (QAction *item : {PopItemAdd, PopItemAddAll})
        ConnectGuarded(item, &QAction::triggered, this, [this, item] { BtnAddClick(item->property("Tag").toInt()); });
    ConnectGuarded(PopItemClose, &QAction::triggered, this, [this] { PopItemCloseClick(); });
    ConnectGuarded(BtnClose, &QPushButton::clicked, this, [this] { PopItemCloseClick(); });
    // This signal comes only from a choice by the user. Code that sets the index itself must call
    // DBLookupWayClick to load the bridges.
    ConnectGuarded(DBLookupWay, &QComboBox::activated, this, [this](int index) { RoadPicked(index); });
    resize(640, 420);
}

TFormAddBrdToList::~TFormAddBrdToList() = default;

// The dialog lives on the stack, so an exception from SetList destroys it before it was ever
// shown. The modal result is ignored: closing with mrCancel after an add still returns true.
bool TFormAddBrdToList::Execute(IObjectBrowser *browser, QWidget *parent, qint32 listNo, int ownerKind, qint32 ownerId)
{
    TFormAddBrdToList dialog(browser, parent);
    dialog.SetList(listNo);
    dialog.SetListOwner(ownerKind, ownerId);
    ExecModal(&dialog);
    return dialog.BridgesAdded();
}

// With 12 rows, 5 roads give 5, 1 road gives 2, and 20 roads leave 12.
int TFormAddBrdToList::FitRoadDropDown(int roadCount, int rows)
{
    return roadCount < rows ? std::max(roadCount, 2) : rows;
}

void TFormAddBrdToList::SetListOwner(int kind, qint32 objectId)
{
    m_ownerKind = kind;
    m_ownerId = objectId;
}

void TFormAddBrdToList::SetList(qint32 listNo)
{
    m_listNo = listNo;
    TQuery::TParam *bridgeList = QueryBridge->ParamByName(QStringLiteral("List_No"));
    // Closing the query here matters when the new list starts with the same road as the old one:
    // DBLookupWayClick skips an open query whose road is unchanged, and would leave the old list's
    // bridges in the grid.
    if (!bridgeList->Bound() || bridgeList->Value().toInt() != listNo) {
        QueryBridge->Close();
        bridgeList->SetValue(listNo);
    }
    QueryWay->Close();
    QueryWay->ParamByName(QStringLiteral("List_No"))->SetValue(listNo);
    QueryWay->Open();
    if (QueryWay->IsEmpty())
        throw Exception(QStringLiteral("Все мосты уже находятся в этом списке"));
    // The rows must be in the box before ChooseRoad looks up the index of the first road among
    // them.
    FillRoadList();
    FitRoadDropDown();
    QueryWay->First();
    ChooseRoad(QueryWay->FieldByName(QStringLiteral("Way_No"))->AsInteger());
    DBLookupWayClick();
}

// Loads the bridges of the road kept in MemTable. It does nothing when the open query already
// shows that road, so picking the same road again keeps the current row.
void TFormAddBrdToList::DBLookupWayClick()
{
    const qint32 road = ChosenRoad();
    TQuery::TParam *param = QueryBridge->ParamByName(QStringLiteral("Way_No"));
    if (QueryBridge->Active() && param->Bound() && !param->IsNull() && param->Value().toInt() == road)
        return;
    update();
    QueryBridge->Close();
    param->SetValue(road);
    QueryBridge->Open();
}

// Runs at each opening of the bridge query, so the add commands follow what the grid holds.
// BtnAddClick reads the state of BtnAdd set here as its own permission to run.
void TFormAddBrdToList::QueryBridgeAfterOpen(TDataSet *dataSet)
{
    const bool offered = !dataSet->IsEmpty();
    BtnAdd->setEnabled(offered);
    BtnAddAll->setEnabled(offered);
    PopItemAdd->setEnabled(offered);
    PopItemAddAll->setEnabled(offered);
    PopupGrid->setDefaultAction(offered ? PopItemAdd : nullptr);
}

void TFormAddBrdToList::QueryBridgeCalcFields(TDataSet *dataSet)
{
    TFormWithEditForm::CalcRecNo(dataSet);
}

void TFormAddBrdToList::PopItemCloseClick()
{
    // Bridges added before stay added; callers learn of them from BridgesAdded, not from this
    // result.
    done(mrCancel);
}

void TFormAddBrdToList::BtnAddClick(int tag)
{
    // Guards the double click and direct calls, which can arrive with no bridge in the grid;
    // without it the current row would be read from an empty query.
    if (!BtnAdd->isEnabled())
        return;
    // Set before the first attempt, so it is true even when all the bridges fail; FailedCount
    // tells how many did.
    m_bridgesAdded = true;
    QList<qint32> bridges;
    const TField *number = QueryBridge->FieldByName(QStringLiteral("Brd_No"));
    // The numbers are collected before anything is added, so the loop below does not walk the
    // query while the list changes. Their count is also the total in the failure message.
    if (tag == 1) {
        for (int row = 0; row < QueryBridge->DisplayRowCount(); ++row)
            bridges << QueryBridge->RowValue(row, number).toInt();
    } else {
        bridges << number->AsInteger();
    }
    // The browser says nothing of a bridge it could not add, so they are counted and told at the end.
    int failed = 0;
    for (const qint32 bridge : std::as_const(bridges)) {
        // Without a browser each bridge counts as failed. One failure does not stop the rest.
        if (!m_browser || !m_browser->AddBridgeToList(m_listNo, bridge, m_ownerId, m_ownerKind))
            ++failed;
    }
    // Replaced by each command, not summed over the dialog's life.
    m_failedCount = failed;
    DBGridBridge->setFocus();
    {
        // Hides the steps in between while both queries and the box are rebuilt. The guard turns
        // painting on again even if a query raises, and the block ends before the message boxes,
        // so the dialog behind them is painted.
        setUpdatesEnabled(false);
        const auto restore = qScopeGuard([this] { setUpdatesEnabled(true); });
        ReopenQueryAtNeighbour(nullptr, QueryBridge);
        // Read before the roads are reloaded, to tell afterwards whether this road is still
        // offered.
        const qint32 road = ChosenRoad();
        ReopenQueryAndLocate(nullptr, QueryWay, road, QStringLiteral("Way_No"));
        FillRoadList();
        FitRoadDropDown();
        // A road with nothing left drops out of the box: go on with the first one offered.
        if (!QueryWay->IsEmpty() && QueryWay->FieldByName(QStringLiteral("Way_No"))->AsInteger() != road) {
            // Say road 7 has run out and road 3 now comes first: ChooseRoad stores 3,
            // DBLookupWayClick finds the bridge query still on 7 and opens it for 3.
            QueryWay->First();
            ChooseRoad(QueryWay->FieldByName(QStringLiteral("Way_No"))->AsInteger());
            DBLookupWayClick();
        }
    }
    if (failed > 0)
        ShowMessageBox(QStringLiteral("Не удалось поместить в список %1 %2 из %3.")
                           .arg(failed)
                           .arg(PluralNoun(QStringLiteral("мост"), failed))
                           .arg(bridges.size()),
                       windowTitle(), MB_OK | MB_ICONWARNING);
    if (QueryWay->IsEmpty()) {
        // After a failure the user has already been told, so the success message is left out, but
        // the dialog still closes because no road is left to offer.
        if (failed == 0)
            ShowMessageBox(QStringLiteral("Все мосты помещены в список."), windowTitle(), MB_OK | MB_ICONINFORMATION);
        done(mrOk);
    }
}

// The box's present row count is the upper bound passed in, so repeated calls can lower it but not
// raise it: once 5 roads have brought 12 down to 5, a later 8 roads leave it at 5.
void TFormAddBrdToList::FitRoadDropDown()
{
    DBLookupWay->setMaxVisibleItems(FitRoadDropDown(QueryWay->RecordCount(), DBLookupWay->maxVisibleItems()));
}

// Rebuilds the rows from scratch and selects the road in MemTable again. If that road is gone,
// findData gives -1 and the box stays blank until ChooseRoad is called.
void TFormAddBrdToList::FillRoadList()
{
    auto *model = static_cast<QStandardItemModel *>(DBLookupWay->model());
    // Emptying and refilling the model moves the current index; the blocker keeps the box from
    // announcing those passing values.
    const QSignalBlocker blocker(DBLookupWay);
    model->removeRows(0, model->rowCount());
    const TField *count = QueryWay->FieldByName(QStringLiteral("Brd_Count"));
    const TField *code = QueryWay->FieldByName(QStringLiteral("Way_Code"));
    const TField *name = QueryWay->FieldByName(QStringLiteral("Way_Name"));
    const TField *key = QueryWay->FieldByName(QStringLiteral("Way_No"));
    for (int row = 0; row < QueryWay->DisplayRowCount(); ++row) {
        QList<QStandardItem *> cells{new QStandardItem(QueryWay->RowDisplayText(row, count)),
                                     new QStandardItem(QueryWay->RowDisplayText(row, code)),
                                     new QStandardItem(QueryWay->RowDisplayText(row, name))};
        cells.at(0)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The lookup needs the number on the name cell only; storing it on each cell makes it
        // independent of the column shown.
        for (QStandardItem *cell : cells)
            cell->setData(QueryWay->RowValue(row, key), Qt::UserRole);
        model->appendRow(cells);
    }
    if (auto *view = qobject_cast<QTableView *>(DBLookupWay->view()))
        view->resizeColumnsToContents();
    const qint32 road = ChosenRoad();
    DBLookupWay->setCurrentIndex(road == -1 ? -1 : DBLookupWay->findData(road, Qt::UserRole));
}

qint32 TFormAddBrdToList::ChosenRoad() const
{
    // The table is closed until the first ChooseRoad, which is the normal state while SetList
    // first fills the box.
    if (!MemTable->Active() || MemTable->IsEmpty())
        return -1;
    const TField *road = MemTable->FieldByName(QStringLiteral("Way_No"));
    return road->IsNull() ? -1 : road->AsInteger();
}

// Records the road and shows it in the box without loading its bridges; callers follow with
// DBLookupWayClick.
void TFormAddBrdToList::ChooseRoad(qint32 wayNo)
{
    if (!MemTable->Active())
        MemTable->Open();
    // The first choice appends the row and later ones overwrite it, which keeps the table at one
    // row.
    if (MemTable->IsEmpty())
        MemTable->Append();
    else
        MemTable->Edit();
    MemTable->FieldByName(QStringLiteral("Way_No"))->SetAsInteger(wayNo);
    MemTable->Post();
    const QSignalBlocker blocker(DBLookupWay);
    DBLookupWay->setCurrentIndex(DBLookupWay->findData(wayNo, Qt::UserRole));
}

void TFormAddBrdToList::RoadPicked(int index)
{
    // An index without a row gives an invalid value, and the previous road stays chosen.
    const QVariant road = DBLookupWay->itemData(index, Qt::UserRole);
    if (!road.isValid())
        return;
    ChooseRoad(road.toInt());
    DBLookupWayClick();
}
