// The objects page of the passport: making and deleting objects (a picture or a stored document) with their
// tree nodes, the object list above the editor, and the object list read again after a save.

#include "framework/controls/my_tree_view.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/forms/editor_forms.h"
#include "framework/settings/config.h"
#include "passport/bridge/form_bridge.h"
#include "passport/bridge/levels_bridge.h"
#include "passport/dialogs/defect_rows.h"
#include "passport/dialogs/object_type.h"
#include "passport/navigator/levels.h"
#include "passport/navigator/module_tree.h"
#include "passport/navigator/obj_any.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"

#include <QAction>
#include <QScopeGuard>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Pixels the object list takes from the splitter when the user turns it on; the editor gets what
// is left.
constexpr int ObjectGridHeight = 200;

bool Editing(const TDataSet *dataSet)
{
    return dataSet && dataSet->Editing();
}

// Gives -1 for a closed or empty query, so that a caller can tell "no object" by the negative
// number.
qint32 CurrentObjectNo(const TQuery *navigation)
{
    if (!navigation->Active() || navigation->IsEmpty())
        return -1;
    return navigation->FieldByName(QStringLiteral("Obj_No"))->AsInteger();
}

} // namespace

// CurrentObjectNo, GetObjectCaption and the object grid find these fields by name, so a field
// renamed here has to be renamed there too.
void TFormBridge::AddObjectNavigationFields()
{
    TQuery *query = QueryNavBrdObj;
    query->AddField(std::make_unique<TIntegerField>(QStringLiteral("Obj_No")))->SetVisible(false);
    TFormWithEditForm::AddRecNoFields(query);
    query->FieldByName(QStringLiteral("RecNoAndCount"))->SetVisible(false);
    query->AddField(std::make_unique<TStringField>(QStringLiteral("Obj_Name"), 250))
        ->SetDisplayLabel(QStringLiteral("Название объекта"));
    query->AddField(std::make_unique<TStringField>(QStringLiteral("Obj_Type"), 50))
        ->SetDisplayLabel(QStringLiteral("Тип объекта"));
    query->FieldByName(QStringLiteral("Obj_Type"))->SetVisible(false);
    query->AddField(std::make_unique<TStringField>(QStringLiteral("Obj_TypeID"), 1))->SetVisible(false);
}

// The caption comes from the row the navigation query stands on, so the query must be on the right
// object before the call. With no row, two empty strings are passed on instead of reading fields.
QString TFormBridge::GetObjectCaption()
{
    const TQuery *navigation = QueryNavBrdObj;
    if (!navigation->Active() || navigation->IsEmpty())
        return ObjectNodeCaption(QString(), QString(), TreeNodeSize());
    return ObjectNodeCaption(navigation->FieldByName(QStringLiteral("Obj_Name"))->AsString(),
                             navigation->FieldByName(QStringLiteral("Obj_Type"))->AsString(), TreeNodeSize());
}

void TFormBridge::BuildObjectPage(QWidget *sheet, TDBInpListBox *editor, TDataSource *navigation)
{
    // The cast holds because BuildPage gives each sheet a QVBoxLayout. BuildPageEditor has already
    // put the editor into it, so the editor is taken out here and then handed to the splitter,
    // which becomes its parent.
    auto *layout = static_cast<QVBoxLayout *>(sheet->layout());
    layout->removeWidget(editor);
    SplitterObjects = new QSplitter(Qt::Vertical, sheet);
    SplitterObjects->setObjectName(QStringLiteral("SplitterObjects"));
    SplitterObjects->setChildrenCollapsible(false);
    PnlObjectGrid = new QWidget(SplitterObjects);
    PnlObjectGrid->setObjectName(QStringLiteral("PnlObjectGrid"));
    auto *gridLayout = new QVBoxLayout(PnlObjectGrid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    DBGridObjects = new TDBGridEh(PnlObjectGrid);
    DBGridObjects->setObjectName(QStringLiteral("DBGridObjects"));
    DBGridObjects->SetReadOnly(true);
    DBGridObjects->SetRowSelect(true);
    DBGridObjects->SetDataSource(navigation);
    DBGridObjects->AddColumn(QStringLiteral("RecNo"), QStringLiteral("№ п/п"), 44);
    DBGridObjects->AddColumn(QStringLiteral("Obj_Name"), QStringLiteral("Название объекта"), 400);
    // Down into the object and back up to the bridge, as in the tree.
    DBGridObjects->OnDblClick.Set(this, [this](TDBGridEh *) { NextLevel(); });
    DBGridObjects->OnKeyDown.Set(
        this, [this](TDBGridEh *, QKeyEvent *event, bool &handled) { handled = KeyDownNextPrevLevel(event->key()); });
    gridLayout->addWidget(DBGridObjects);
    SplitterObjects->addWidget(PnlObjectGrid);
    SplitterObjects->addWidget(editor);
    SplitterObjects->setStretchFactor(1, 1);
    // Stays hidden until UpdateObjectPage finds both rows and a ticked menu item.
    PnlObjectGrid->hide();
    layout->addWidget(SplitterObjects, 1);
}

void TFormBridge::UpdateObjectPage()
{
    // The panel is null until the page's editor is built, and UpdateNavigationItems calls this
    // method earlier than that.
    if (!PnlObjectGrid)
        return;
    TDBInpListBox *editor = PageEditor(bpObject);
    const bool rows = QueryNavBrdObj->Active() && !QueryNavBrdObj->IsEmpty();
    PnlObjectGrid->setVisible(rows && editor && PopForm7ObjectList && PopForm7ObjectList->isChecked());
}

void TFormBridge::PopForm7ObjectListClick()
{
    // The list stands on the page, built with its editor.
    if (!PageEditor(bpObject))
        return;
    UpdateObjectPage();
    // isVisible also asks the parents, so the sizes are set only when the list is really on the
    // screen. A splitter 620 high is divided into 200 and 420; one of 150 asks for 200 and 0, not
    // a negative height.
    if (PnlObjectGrid->isVisible()) {
        const int total = SplitterObjects->height();
        SplitterObjects->setSizes({ObjectGridHeight, qMax(0, total - ObjectGridHeight)});
    }
}

TPass_Any *TFormBridge::SelectedLevel() const
{
    TMyTreeView *tree = GetTreeView();
    return tree ? qobject_cast<TPass_Any *>(LevelOfNode(tree->Selected())) : nullptr;
}

// Runs the object query again and puts it on objectNo. The value -1 means the object the query is
// on now, which must be read before the reopening loses the place.
void TFormBridge::RefreshObjects(qint32 objectNo, const QString &caption)
{
    Q_UNUSED(caption);
    if (objectNo == -1)
        objectNo = CurrentObjectNo(QueryNavBrdObj);
    bool stale = false;
    {
        // While the flag is up, the scroll handlers neither post the page nor move TblBrdObj. The
        // scope guard lowers it even when the reopening throws.
        m_locatingPage[bpObject] = true;
        const auto located = qScopeGuard([this] { m_locatingPage[bpObject] = false; });
        ReopenOn(QueryNavBrdObj, nullptr, QStringLiteral("Obj_No"), objectNo, stale);
    }
    MarkFresh(lcBridge);
    if (m_pagesBuilt)
        UpdateNavigationItems(bpObject);
    UpdateObjectPage();
    // The object's node, under the bridge or as the level shown, takes the caption.
    if (objectNo < 0 || CurrentObjectNo(QueryNavBrdObj) != objectNo)
        return;
    // The selected node may be the object itself, so the search climbs to the bridge that holds
    // it. The check above is needed because GetObjectCaption reads the current row: had the query
    // landed on another object, this node would get the wrong name.
    for (TPass_Any *level = SelectedLevel(); level; level = level->ParentPass())
        if (level->LevelCode() == lcBridge) {
            level->RenameChild(objectNo, GetObjectCaption());
            break;
        }
}

void TFormBridge::BtnInsertBrdObjClick()
{
    CheckCommonCurrent();
    {
        // The inner block destroys the dialog before the work on the records begins.
        TFormObjectType dialog(this);
        if (ExecModal(&dialog) != mrOk)
            return;
    }
    TTable *objects = Module->TblBrdObj;
    if (Editing(objects))
        Module->PostWithoutPrompt(objects);
    CreateFormRecord(bpObject, GetCurrentBridge());
    // The number is read from the table, so the table must still stand on the new record here,
    // before RefreshObjects is called.
    const qint32 objectNo = objects->FieldByName(QStringLiteral("Obj_No"))->AsInteger();
    // The type "O" gives the tree node kind 2; another value, an empty one included, gives kind 1.
    const int kind = objects->FieldByName(QStringLiteral("Obj_TypeID"))->AsString() == QLatin1String("O") ? 2 : 1;
    RefreshObjects(objectNo, QString());
    if (TPass_Any *level = SelectedLevel()) {
        level->AddObjectNode(objectNo, kind, GetObjectCaption());
        level->ExpandNode();
    }
    if (TDBInpListBox *editor = PageEditor(bpObject); editor && editor->isVisible())
        editor->setFocus();
}

void TFormBridge::BtnDeleteBrdObjClick()
{
    TDBInpListBox *editor = PageEditor(bpObject);
    if (!editor || editor->isHidden() || ReadOnly())
        return;
    const qint32 objectNo = CurrentObjectNo(QueryNavBrdObj);
    if (objectNo < 0)
        return;
    if (ShowMessageBox(QStringLiteral("Удалить текущий объект?"), QStringLiteral("Удаление объекта"),
                       MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    // The neighbour to stand on afterwards is chosen while the row still exists. With objects 4, 7
    // and 9, deleting 7 leads to 9 and deleting 9 leads back to 7; a single object leaves -1.
    qint32 next = -1;
    if (QueryNavBrdObj->RecordCount() > 1) {
        m_locatingPage[bpObject] = true;
        const auto located = qScopeGuard([this] { m_locatingPage[bpObject] = false; });
        if (QueryNavBrdObj->RecNo() < QueryNavBrdObj->RecordCount())
            QueryNavBrdObj->Next();
        else
            QueryNavBrdObj->Prior();
        next = CurrentObjectNo(QueryNavBrdObj);
        // Back to the object being deleted, since the look at its neighbour moved the query.
        QueryNavBrdObj->Locate(QStringLiteral("Obj_No"), objectNo);
    }
    // Open edits are dropped before the rows go, so that the refreshes below do not meet a deleted
    // row still in edit.
    for (TDataSet *dataSet : std::initializer_list<TDataSet *>{TblBrdOLE, Module->TblBrdObj})
        if (Editing(dataSet))
            Module->CancelWithoutPrompt(dataSet);
    TDatabase *database = Module->TblBrdObj->Database();
    if (!database || !database->Connected())
        RaiseNotOpen(QStringLiteral("BrdObj"));
    DeleteBridgeObject(database, objectNo);
    if (TblBrdOLE->Active())
        TblBrdOLE->Refresh();
    Module->TblBrdObj->Refresh();
    if (TPass_Any *level = SelectedLevel())
        level->DeleteChild(objectNo);
    // With next at -1, RefreshObjects takes the number of the deleted row the query still holds,
    // does not find it after reopening, and so renames no node.
    RefreshObjects(next, QString());
    // RefreshObjects moved only the query, with the scroll handlers held off; this brings
    // TblBrdObj to the same row.
    RefreshPage(bpObject);
}
