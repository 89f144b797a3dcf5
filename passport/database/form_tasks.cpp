/*
 * Presents the folders of one tree level as a two-column grid, a picture and a name, from which
 * the user moves a level down or up. The rows live in an in-memory table that is filled through
 * the folder-row methods, and the grid reads it through a data source. The constructor makes the
 * table and the popup; BuildViews makes the grid and its tool panel on top of them, so it has to
 * run after the constructor's work.
 */
#include "passport/database/form_tasks.h"

#include "framework/forms/menu_utils.h"
#include "framework/forms/module_images.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

TFormTasks::TFormTasks(IObjectBrowser *browser)
    : TFormAnyObj(browser)
{
    setObjectName(QStringLiteral("FormTasks"));
    MemTableTasks = new TMemTable(this);
    MemTableTasks->setObjectName(QStringLiteral("MemTableTasks"));
    MemTableTasksNo = MemTableTasks->AddField(std::make_unique<TIntegerField>(QStringLiteral("No")));
    MemTableTasksName = MemTableTasks->AddField(std::make_unique<TStringField>(QStringLiteral("Name"), 40));
    MemTableTasks->Open();
    SourceTasks = new TDataSource(this);
    SourceTasks->setObjectName(QStringLiteral("SourceTasks"));
    SourceTasks->SetDataSet(MemTableTasks);

    PopupDBGridTasks = new QMenu(this);
    PopupDBGridTasks->setObjectName(QStringLiteral("PopupDBGridTasks"));
    // These are the base form's own actions under a second name, not new ones, so the popup and
    // the tool buttons share one state and one handler.
    PopItemBridgesPrevLevel = ActObjectPrevLevel;
    PopItemBridgesPrevLevel->setStatusTip(QStringLiteral("Переход к просмотру содержимого базы данных"));
    PopItemBridgesNextLevel = ActObjectNextLevel;
    PopupDBGridTasks->addAction(PopItemBridgesPrevLevel);
    PopupDBGridTasks->addAction(PopItemBridgesNextLevel);
    PopupDBGridTasks->setDefaultAction(PopItemBridgesNextLevel);
}

void TFormTasks::BuildViews()
{
    DBGridTasks = new TDBGridEh(this);
    DBGridTasks->setObjectName(QStringLiteral("DBGridTasks"));
    DBGridTasks->setProperty("HelpContext", 5022);
    DBGridTasks->SetReadOnly(true);
    DBGridTasks->SetRowSelect(true);
    DBGridTasks->SetShowTitles(false);
    DBGridTasks->SetDataSource(SourceTasks);
    // The number itself is not meant to be read: the narrow column has an image list, and
    // GetPictureIndex turns a No into a picture.
    DBGridTasks->AddColumn(QStringLiteral("No"), QString(), 28)->ImageList = ModuleImages()->ImageList1;
    DBGridTasks->AddColumn(QStringLiteral("Name"));
    BindGrid(DBGridTasks, gbPictures);
    DBGridTasks->hide();
    DBGridTasks->OnDblClick.Set(this, [this](TDBGridEh *) { NextLevel(); });
    // The result goes back through handled, telling the grid whether the key was used to change
    // level.
    DBGridTasks->OnKeyDown.Set(
        this, [this](TDBGridEh *, QKeyEvent *event, bool &handled) { handled = KeyDownNextPrevLevel(event->key()); });
    DBGridTasks->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridTasks, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupDBGridTasks->popup(DBGridTasks->viewport()->mapToGlobal(pos)); });

    PanelDBGridTasks = new QWidget(ContainerForPanels);
    PanelDBGridTasks->setObjectName(QStringLiteral("PanelDBGridTasks"));
    auto *layout = new QHBoxLayout(PanelDBGridTasks);
    layout->setContentsMargins(2, 2, 2, 2);
    for (QAction *action : {PopItemBridgesPrevLevel, PopItemBridgesNextLevel}) {
        auto *button = new QToolButton(PanelDBGridTasks);
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        layout->addWidget(button);
    }
    layout->addStretch();
    PanelDBGridTasks->hide();
    DeclareViews({DBGridTasks});
    DeclareToolPanels({PanelDBGridTasks});
    RegisterGrid(DBGridTasks);
}

// Left to its parent, the grid would be deleted in the QWidget destructor, after the TFormAnyObj
// part is already gone.
TFormTasks::~TFormTasks()
{
    // The grid goes while the base still keeps its registration.
    delete DBGridTasks;
}

// The selected picture sits right after the plain one: No 3 gives 28, or 29 when selected. A No
// without a picture, such as 2, gives -1.
int TFormTasks::GetPictureIndex(bool selected, int no)
{
    int picture;
    switch (no) {
    case 1:
        picture = 22;
        break;
    case 3:
        picture = 28;
        break;
    default:
        return -1;
    }
    return selected ? picture + 1 : picture;
}

void TFormTasks::GetBridgesText(int, QString &text)
{
    text.clear();
}

void TFormTasks::ActivateView(quint8 viewKind)
{
    TFormAnyObj::ActivateView(viewKind);
    // Position 0 puts the popup's items above whatever the object menu already holds.
    CopyPopupItems(PopupDBGridTasks, GetObjectMenu(), 0);
}

void TFormTasks::ApplySettings()
{
    TFormAnyObj::ApplySettings();
    SetupGrid(DBGridTasks);
}

void TFormTasks::ClearFolderRows()
{
    MemTableTasks->EmptyTable();
}

void TFormTasks::AddFolderRow(qint32 no, const QString &name)
{
    MemTableTasks->Append();
    MemTableTasksNo->SetAsInteger(no);
    MemTableTasksName->SetAsString(name);
    MemTableTasks->Post();
}

bool TFormTasks::LocateFolderRow(qint32 no)
{
    // A match also becomes the current row, which is what CurrentFolderRow then reports.
    return MemTableTasks->Locate(QStringLiteral("No"), no);
}

qint32 TFormTasks::CurrentFolderRow() const
{
    // An empty table has no current record to read a number from, so -1 stands for "no row".
    return MemTableTasks->IsEmpty() ? -1 : MemTableTasksNo->AsInteger();
}
