// One object of a bridge shown (view 5): moving among the objects, the picture's link to its file and the
// stored document's commands. The document lives whole in BrdOle; a "link" keeps the source file's path in
// Obj_Source beside a copy of its contents, and opening a linked document opens that file.

#include "framework/controls/db_document_container.h"
#include "framework/controls/scroll_image.h"
#include "framework/forms/menu_utils.h"
#include "framework/routines/data_utils.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "framework/settings/without_prompt.h"
#include "passport/bridge/form_bridge.h"
#include "passport/bridge/levels_bridge.h"
#include "passport/bridge/module_bridge.h"
#include "passport/main/form_any_open.h"
#include "passport/main/module_database.h"
#include "passport/navigator/levels.h"
#include "passport/navigator/obj_any.h"
#include "platform/base/exceptions.h"
#include "platform/db/dataset.h"
#include "platform/shell/shell_open.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QScopeGuard>
#include <QToolButton>

namespace {

// The width of BrdObj.Obj_Source: a longer path is refused, never cut.
constexpr int SourceSize = 128;

// Put in front of the question that the property and verb commands ask when the container is
// read-only. It ends in an empty line, so the question follows as a paragraph of its own.
const QString ReadOnlyWarning = QStringLiteral("Установлен режим запрещения изменения OLE-объекта.\nВнесенные в "
                                               "OLE-объект изменения не будут сохранены в базе данных.\n\n");

// A null dataset counts as one that is not being edited, so callers need no test of their own.
bool Editing(const TDataSet *dataSet)
{
    return dataSet && dataSet->Editing();
}

// Only an explicit Yes gives true. No is the default button, so a careless Enter leaves things as
// they are.
bool Asked(const QString &text, const QString &caption)
{
    return ShowMessageBox(text, caption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// A deletion question offers Cancel too; No is the default.
bool AskedDelete(const QString &text, const QString &caption)
{
    // Cancel and No both come back as false; a caller can't tell them apart and simply stops.
    return ShowMessageBox(text, caption, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// Base folder for resolving stored links. With no database module it is empty, and
// ResolveStoredPath is then given an empty folder.
QString DataFolder()
{
    return ModuleDatabase() ? ModuleDatabase()->GetDataPath() : QString();
}

// Two names of one file: compared as found on disk when both exist.
bool SameFile(const QString &a, const QString &b)
{
    // An empty name equals nothing, not even another empty one. LinkPictureTo relies on this, as
    // the viewer's SoftFileName may be empty.
    if (a.isEmpty() || b.isEmpty())
        return false;
    // canonicalFilePath follows symbolic links but returns an empty string for a missing file.
    // Without the test that both exist, two different missing files would compare as equal.
    const QFileInfo left(a), right(b);
    if (left.exists() && right.exists())
        return left.canonicalFilePath() == right.canonicalFilePath();
    // With at least one file missing only the text can be compared, after "." and ".." are folded:
    // /a/b/../c.png and /a/c.png count as the same file.
    return QDir::cleanPath(left.absoluteFilePath()) == QDir::cleanPath(right.absoluteFilePath());
}

// Tells the user about the refusal itself, so callers just stop on false. It is also handed to
// PasteSpecial as the check of a path, so its signature has to suit that call.
bool FitsSource(const QString &fileName)
{
    // The limit is inclusive and counts QString characters, not bytes: a path of 128 passes, one
    // of 129 is refused.
    if (fileName.size() <= SourceSize)
        return true;
    ShowMessageBox(QStringLiteral("Путь к файлу \"%1\" длиннее %2 знаков и не может быть сохранен. Ссылка не "
                                  "изменена.")
                       .arg(QDir::toNativeSeparators(fileName))
                       .arg(SourceSize),
                   QStringLiteral("Вставка связи с файлом"), MB_OK | MB_ICONERROR);
    return false;
}

} // namespace

// Builds both context menus, the viewer's and container's handlers and the panel buttons, once per
// form. UpdateObjectViewItems, UpdatePasteOleButton and MergeOleEditMenu test m_objectViewBuilt
// and do nothing until this has run, because the actions they touch don't exist before.
void TFormBridge::BuildObjectView()
{
    if (m_objectViewBuilt)
        return;
    // The flag is set only after EnsureViews returns, so an exception there leaves the view
    // unbuilt and the next call tries again.
    EnsureViews();
    m_objectViewBuilt = true;
    // Each action belongs to its menu and gets an object name. UpdateObjectViewItems finds many of
    // them by that name with findChild, and the panel loop below picks the Prior and Next ones by
    // it, so a rename here must be made there too.
    const auto item = [this](QMenu *menu, const QString &text, const char *name, auto handler) {
        QAction *action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        ConnectGuarded(action, &QAction::triggered, this, handler);
        return action;
    };
    PopupImage = new QMenu(this);
    PopupImage->setObjectName(QStringLiteral("PopupImage"));
    item(PopupImage, QStringLiteral("&Назад"), "PopItemImagePrior", [this] { MoveObject(false); });
    item(PopupImage, QStringLiteral("&Далее"), "PopItemImageNext", [this] { MoveObject(true); });
    PopupImage->addSeparator();
    QAction *link =
        item(PopupImage, QStringLiteral("Связать с &файлом..."), "PopItemImageLink", [this] { BtnLinkImageClick(); });
    PopItemImageDelete = item(PopupImage, QStringLiteral("Удалить ссылку..."), "PopItemImageDelete",
                              [this] { PopItemImageDeleteClick(); });
    PopItemImageGotoEditor = item(PopupImage, QStringLiteral("Открыть в редакторе"), "PopItemImageGotoEditor",
                                  [this] { PopItemImageGotoEditorClick(); });
    PopupImage->addSeparator();
    QAction *post =
        item(PopupImage, QStringLiteral("Сохранить"), "PopItemImagePost", [this] { PopItemImageOLEPostClick(); });
    QAction *cancel =
        item(PopupImage, QStringLiteral("Отменить"), "PopItemImageCancel", [this] { PopItemImageOLECancelClick(); });
    ScrollImage->setContextMenuPolicy(Qt::CustomContextMenu);
    ConnectGuarded(ScrollImage, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The pending edits, the link and the clipboard may all have changed since the last
        // refresh, so the items are brought up to date just before the menu opens.
        UpdateObjectViewItems();
        PopupImage->popup(ScrollImage->mapToGlobal(pos));
    });
    ScrollImage->OnFileNameChange.Set(this, [this](TScrollImage *) { ScrollImageFileNameChange(); });
    ScrollImage->OnCanLink.Set(this, [this](TScrollImage *, const QString &fileName) {
        // Showing the stored link changes nothing, also in read-only mode; a new link needs a writable picture.
        TTable *objects = Module->TblBrdObj;
        if (objects->Active() && !objects->IsEmpty()
            && objects->FieldByName(QStringLiteral("Obj_Source"))->AsString() == fileName)
            return true;
        // FitsSource stands last because it shows a message: the user hears about a long path only
        // when the link would otherwise be accepted.
        return GetObjectKind() == 1 && !ReadOnly() && FitsSource(fileName);
    });
    // ScrollImageFileNameChange writes Obj_Source without calling Edit itself; the row is put into
    // edit mode here. A name equal to the stored one is skipped, so merely showing a picture
    // doesn't leave its row pending.
    ScrollImage->OnDataSetEdit.Set(this, [this](TScrollImage *, const QString &fileName) {
        TTable *objects = Module->TblBrdObj;
        if (GetObjectKind() == 1 && !ReadOnly() && objects->Active() && !objects->IsEmpty() && !Editing(objects)
            && objects->FieldByName(QStringLiteral("Obj_Source"))->AsString() != fileName)
            objects->Edit();
    });
    ScrollImage->OnLinked.Set(this, [this](TScrollImage *) { BtnLinkImageClick(); });
    ScrollImage->OnDblClick.Set(this, [this](TScrollImage *) { PopItemImageGotoEditorClick(); });

    PopupOLE = new QMenu(this);
    PopupOLE->setObjectName(QStringLiteral("PopupOLE"));
    QAction *open = item(PopupOLE, QStringLiteral("Открыть"), "PopItemOLEVerb0", [this] { RunOleVerb(0); });
    open->setData(1000);
    item(PopupOLE, QStringLiteral("Сохранить как..."), "PopItemOLEVerb1", [this] { RunOleVerb(1); })->setData(1001);
    PopupOLE->addSeparator();
    item(PopupOLE, QStringLiteral("&Вставить OLE-объект..."), "PopItemOLEInsert", [this] { PopItemOLEInsertClick(); });
    PopItemOLEProperty =
        item(PopupOLE, QStringLiteral("&Свойства..."), "ItemEditOleProperty", [this] { ItemEditOlePropertyClick(); });
    QAction *linkOle =
        item(PopupOLE, QStringLiteral("Связать с &файлом..."), "ToolBtnLinkOLE", [this] { BtnLinkOLEClick(); });
    QAction *clearOle =
        item(PopupOLE, QStringLiteral("О&чистить..."), "ItemDeleteOLEObject", [this] { DeleteOLEObject(); });
    PopupOLE->addSeparator();
    ItemEditOleUndo =
        item(PopupOLE, QStringLiteral("&Отменить"), "ItemEditOleUndo", [this] { ItemEditOleUndoClick(); });
    ItemEditOlePaste =
        item(PopupOLE, QStringLiteral("Вст&авить"), "ItemEditOlePaste", [this] { ItemEditOlePasteClick(); });
    ItemEditOleSpecialPaste = item(PopupOLE, QStringLiteral("Сп&ециальная вставка..."), "ItemEditOleSpecialPaste",
                                   [this] { ItemEditOleSpecialPasteClick(); });
    PopupOLE->addSeparator();
    QAction *postOle =
        item(PopupOLE, QStringLiteral("Сохранить"), "PopItemOLEPost", [this] { PopItemImageOLEPostClick(); });
    QAction *cancelOle =
        item(PopupOLE, QStringLiteral("Отменить"), "PopItemOLECancel", [this] { PopItemImageOLECancelClick(); });
    PopupOLE->addSeparator();
    item(PopupOLE, QStringLiteral("&Назад"), "PopItemOLEPrior", [this] { MoveObject(false); });
    item(PopupOLE, QStringLiteral("&Далее"), "PopItemOLENext", [this] { MoveObject(true); });
    // The browser's Edit menu in the document's view lends the same commands.
    PopupEditOle = new QMenu(this);
    PopupEditOle->setObjectName(QStringLiteral("PopupEditOle"));
    // These are the same QAction objects as in PopupOLE, not copies, so enabling or disabling one
    // of them shows in both menus.
    PopupEditOle->addAction(ItemEditOleUndo);
    PopupEditOle->addSeparator();
    PopupEditOle->addActions({ItemEditOlePaste, ItemEditOleSpecialPaste, clearOle});
    PopupEditOle->addSeparator();
    PopupEditOle->addAction(PopItemOLEProperty);
    OleContainer->setContextMenuPolicy(Qt::CustomContextMenu);
    ConnectGuarded(OleContainer, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        UpdateObjectViewItems();
        PopupOLE->popup(OleContainer->mapToGlobal(pos));
    });
    // A linked document opens its own file; the container's opening of its copy is kept for the others.
    OleContainer->OnDblClick.Set(this, [this](TDBDocumentContainer *) {
        RunOleVerb(0);
        // RunOleVerb has by now opened the linked file, activated the container or shown its
        // message. Abort leaves by exception, so that the container doesn't go on to open its own
        // copy as well.
        Abort();
    });
    ConnectGuarded(ComboOleSizeMode, &QComboBox::currentIndexChanged, this,
                   [this](int index) { ComboOleSizeModeChange(index); });

    // The tool panels: the neighbours, the link, save and cancel.
    for (auto [panel, actions] :
         {std::pair{PanelImage, QList<QAction *>{link, post, cancel}},
          std::pair{PanelOleContainer, QList<QAction *>{linkOle, ItemEditOlePaste, postOle, cancelOle}}}) {
        // The cast is unchecked: both panels must have been given a QHBoxLayout.
        auto *layout = static_cast<QHBoxLayout *>(panel->layout());
        QMenu *menu = panel == PanelImage ? PopupImage : PopupOLE;
        QList<QAction *> all;
        // The neighbour buttons are chosen by the ending of the object name, in menu order. Any
        // action added to these menus with a name ending in Prior or Next would get a button too.
        for (QAction *action : menu->actions())
            if (action->objectName().endsWith(QLatin1String("Prior"))
                || action->objectName().endsWith(QLatin1String("Next")))
                all << action;
        all << actions;
        // Buttons go in before the layout's last item, which stays at the end. With two items
        // already there, the first button takes index 1, the next index 2, and the old last item
        // moves right. The layout must hold at least one item for this order to work.
        int at = layout->count() - 1;
        for (QAction *action : std::as_const(all)) {
            auto *button = new QToolButton(panel);
            // A button with a default action follows that action's text and enabled state, so
            // UpdateObjectViewItems has to deal with the actions only.
            button->setDefaultAction(action);
            button->setAutoRaise(true);
            layout->insertWidget(at++, button);
            if (action == ItemEditOlePaste) {
                button->setObjectName(QStringLiteral("ToolBtnPasteOLE"));
                ToolBtnPasteOLE = button;
            }
        }
    }
}

// Derives the state of all the commands afresh from the tables, the viewer and the container.
// Commands call it after a change, and the menus before they open; it changes no data.
void TFormBridge::UpdateObjectViewItems()
{
    if (!m_objectViewBuilt)
        return;
    const bool writable = !ReadOnly();
    const bool linked = !ScrollImage->FileName().isEmpty();
    PopItemImageDelete->setEnabled(writable && linked);
    // The editor command opens SoftFileName, not the stored link, so it is that name which enables
    // it. A link whose SoftFileName is empty can still be deleted, but not opened.
    PopItemImageGotoEditor->setEnabled(!ScrollImage->SoftFileName().isEmpty());
    PopupImage->setDefaultAction(PopItemImageGotoEditor->isEnabled() ? PopItemImageGotoEditor : nullptr);
    const bool picturePending = Editing(Module->TblBrdObj);
    for (const char *name : {"PopItemImagePost", "PopItemImageCancel"})
        PopupImage->findChild<QAction *>(QLatin1String(name))->setEnabled(picturePending);
    PopupImage->findChild<QAction *>(QStringLiteral("PopItemImageLink"))->setEnabled(writable);
    const bool document = OleContainer->HasObject();
    // The picture's link is pending in TblBrdObj and the document in TblBrdOLE. The two edit
    // states are independent, so each menu's save and cancel items follow their own table.
    const bool documentPending = Editing(TblBrdOLE);
    for (const char *name : {"PopItemOLEPost", "PopItemOLECancel"})
        PopupOLE->findChild<QAction *>(QLatin1String(name))->setEnabled(documentPending);
    ItemEditOleUndo->setEnabled(documentPending);
    UpdatePasteOleButton();
    for (const char *name : {"PopItemOLEVerb0", "PopItemOLEVerb1"})
        PopupOLE->findChild<QAction *>(QLatin1String(name))->setVisible(document);
    PopItemOLEProperty->setEnabled(document);
    for (const char *name : {"PopItemOLEInsert", "ToolBtnLinkOLE", "ItemDeleteOLEObject"})
        PopupOLE->findChild<QAction *>(QLatin1String(name))->setEnabled(writable);
    // The default item is opening when there is a document and inserting when there is none, since
    // the open command is hidden in that case.
    PopupOLE->setDefaultAction(document ? PopupOLE->findChild<QAction *>(QStringLiteral("PopItemOLEVerb0"))
                                        : PopupOLE->findChild<QAction *>(QStringLiteral("PopItemOLEInsert")));
    ComboOleSizeMode->setVisible(document);
}

// Returns an empty string when the dialog is cancelled, which callers take as "do nothing". The
// picture filter is only a help: its second entry lets any file be chosen.
QString TFormBridge::ChooseObjectFile(const QString &caption, bool pictures)
{
    QFileDialog dialog(this, caption);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (pictures)
        dialog.setNameFilters(
            {QStringLiteral("Рисунки (*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff)"), QStringLiteral("Все файлы (*)")});
    if (ExecModal(&dialog) != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

// ---- Moving among the objects ----

void TFormBridge::ShowCurrentObject()
{
    // Opens the object on which the navigation query stands, then moves the navigator to the
    // matching level. The second part is optional: each early return below leaves the object shown
    // and the navigator where it was.
    TQuery *navigation = QueryNavBrdObj;
    if (!navigation->Active() || navigation->IsEmpty())
        return;
    const qint32 objNo = navigation->FieldByName(QStringLiteral("Obj_No"))->AsInteger();
    // Type "O" is a document, kind 2; any other value, an empty one included, is treated as a
    // picture, kind 1.
    const int kind = navigation->FieldByName(QStringLiteral("Obj_TypeID"))->AsString() == QLatin1String("O") ? 2 : 1;
    // While PostOleRow is at work only the kind is set. Opening the object again at that point
    // would reload it in the middle of its own save.
    if (kind == 2 && m_savingOle)
        SetObjectKind(kind);
    else
        OpenBridgeObject(objNo, kind);
    // The object's node among its bridge's children becomes the navigator's level.
    const auto *browser = dynamic_cast<const ILevelBrowser *>(Browser());
    // The cast gives null when there is no browser or it has no levels; the nulls then pass down
    // to the test of bridge, which ends the method.
    TLevels *navigator = browser ? browser->Navigator() : nullptr;
    TPass_Any *current = navigator ? navigator->Current() : nullptr;
    // The navigator may stand on an object, whose parent is the bridge, or on the bridge itself.
    // Any other level fails the lcBridge test and is left alone.
    TPass_Any *bridge = current && current->LevelCode() == lcBridgeObject ? current->ParentPass() : current;
    if (!bridge || bridge->LevelCode() != lcBridge)
        return;
    QTreeWidgetItem *node = bridge->FindOrBuildChild(objNo);
    auto *level = node ? qobject_cast<TPass__Bridge_Object *>(LevelOfNode(node)) : nullptr;
    if (!level)
        return;
    // The kind is set before the level becomes current, so that whatever reacts to the change
    // already finds the right one.
    level->SetObjectKind(kind);
    navigator->SetCurrent(level, true);
}

// Saves what is pending before leaving the row. An exception from either save, including the Abort
// in PostOleRow when the user doesn't answer Yes, ends the method before the query moves, so the
// form stays on the unsaved object.
void TFormBridge::MoveObject(bool next)
{
    TQuery *navigation = QueryNavBrdObj;
    if (!navigation->Active() || navigation->IsEmpty())
        return;
    if (GetObjectKind() == 1 && Editing(Module->TblBrdObj))
        Module->TblBrdObj->Post();
    if (Editing(TblBrdOLE))
        PostOleRow();
    // At either end Next or Prior leaves the row where it was. On row 5 of 5, Next keeps RecNo at
    // 5, and the object isn't opened again for nothing.
    const int before = navigation->RecNo();
    next ? navigation->Next() : navigation->Prior();
    if (navigation->RecNo() != before)
        ShowCurrentObject();
}

// ---- The picture ----

void TFormBridge::ScrollImageFileNameChange()
{
    TTable *objects = Module->TblBrdObj;
    if (GetObjectKind() == 1 && !ReadOnly() && objects->Active() && !objects->IsEmpty()) {
        // Obj_Source is closed to typing: only the viewer's link changes it.
        AssignFieldValue(objects->FieldByName(QStringLiteral("Obj_Source")), ScrollImage->FileName());
    }
    // Runs even when the field wasn't written, because the delete and open commands depend on the
    // viewer's names, which have just changed.
    UpdateObjectViewItems();
}

void TFormBridge::BtnLinkImageClick()
{
    if (GetObjectKind() != 1 || ReadOnly())
        return;
    // This question comes before the file dialog. LinkPictureTo asks again afterwards, then naming
    // both the old and the new file.
    if (!ScrollImage->FileName().isEmpty()
        && !Asked(QStringLiteral("Заменить существующую ссылку на графический файл?"),
                  QStringLiteral("Вставка связи с графическим файлом")))
        return;
    const QString fileName = ChooseObjectFile(QStringLiteral("Связать рисунок с графическим файлом"), true);
    if (!fileName.isEmpty())
        LinkPictureTo(fileName);
}

// True means that the new name was handed to the viewer, not that the row is saved. The table
// isn't touched here: putting the row into edit mode and writing Obj_Source are left to the
// viewer's handlers set in BuildObjectView.
bool TFormBridge::LinkPictureTo(const QString &fileName)
{
    if (GetObjectKind() != 1 || ReadOnly() || fileName.isEmpty())
        return false;
    const QString stored = ScrollImage->FileName();
    if (!stored.isEmpty()) {
        // The chosen file is compared both with the stored path, resolved against the data folder,
        // and with the viewer's SoftFileName. A match with either means there is nothing to
        // replace, so no question is asked.
        if (SameFile(fileName, ResolveStoredPath(stored, DataFolder()))
            || SameFile(fileName, ScrollImage->SoftFileName()))
            return false;
        if (ShowMessageBox(QStringLiteral("Ссылка на файл \"%1\" будет заменена на \"%2\".\n\nЗаменить ссылку на "
                                          "файл с рисунком?")
                               .arg(QDir::toNativeSeparators(stored), QDir::toNativeSeparators(fileName)),
                           QStringLiteral("Вставка связи с графическим файлом"),
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
            != IDYES)
            return false;
    }
    if (!FitsSource(fileName))
        return false;
    ScrollImage->SetFileName(fileName);
    return true;
}

void TFormBridge::PopItemImageDeleteClick()
{
    if (GetObjectKind() == 1 && !ReadOnly() && !ScrollImage->FileName().isEmpty())
        ScrollImage->AskDeleteLink();
}

void TFormBridge::PopItemImageGotoEditorClick()
{
    // There is no ReadOnly test: the file is only handed to the system to open, and the row isn't
    // changed.
    const QString found = ScrollImage->SoftFileName();
    if (GetObjectKind() != 1 || found.isEmpty())
        return;
    if (!ShellOpenFile(found))
        ShowMessageBox(QStringLiteral("Не могу открыть файл \"%1\".").arg(QDir::toNativeSeparators(found)),
                       QStringLiteral("Открытие рисунка"), MB_OK | MB_ICONERROR);
}

void TFormBridge::PopItemImageOLEPostClick()
{
    if (GetObjectKind() == 2) {
        // CheckModified has to come first, since PostOleRow returns at once when TblBrdOLE isn't
        // in edit mode.
        OleContainer->CheckModified();
        PostOleRow();
    } else if (Editing(Module->TblBrdObj)) {
        Module->TblBrdObj->Post();
    }
    UpdateObjectViewItems();
}

void TFormBridge::PopItemImageOLECancelClick()
{
    // A picture's change is dropped without a question; only the document's cancel below may ask,
    // depending on ConfirmCancel.
    if (GetObjectKind() != 2) {
        if (Editing(Module->TblBrdObj))
            Module->TblBrdObj->Cancel();
        UpdateObjectViewItems();
        return;
    }
    if (!Editing(TblBrdOLE))
        return;
    if (GetConfig()->ConfirmCancel()
        && !Asked(QStringLiteral("Вернуть старое содержимое OLE-объекта?"), QStringLiteral("Отмена изменений")))
        return;
    // The container's edit is ended before the row is cancelled. CancelWithoutPrompt is used
    // because the user has already been asked here, or has switched the question off.
    OleContainer->EndEdit();
    CancelWithoutPrompt(TblBrdOLE);
    TTable *objects = Module->TblBrdObj;
    // The document's link lives in m_oleLink until it is saved, and cancelling TblBrdOLE doesn't
    // restore it. It is read again from the object's row, or emptied when there is none; otherwise
    // the next save would write the abandoned link.
    m_oleLink = objects->Active() && !objects->IsEmpty()
                    ? objects->FieldByName(QStringLiteral("Obj_Source"))->AsString()
                    : QString();
    UpdateObjectViewItems();
}

// ---- The stored document ----

QString TFormBridge::OleTypeName() const
{
    if (OleContainer->Kind() != TDocumentKind::Document)
        return QStringLiteral("OLE-объект");
    // Only the last extension counts: "report.docx" gives "Документ DOCX", "a.tar.gz" gives
    // "Документ GZ". It is cut to 40 characters, so the whole name has at most 49.
    const QString suffix = QFileInfo(OleContainer->DocumentName()).suffix().toUpper();
    return suffix.isEmpty() ? QStringLiteral("Документ") : QStringLiteral("Документ ") + suffix.left(40);
}

// Saves the document's row first, then describes it in the object's row: Obj_Type from
// OleTypeName, Obj_Source from m_oleLink. The m_savingOle flag stops the method from entering
// itself and keeps ShowCurrentObject from reopening the object meanwhile.
void TFormBridge::PostOleRow()
{
    if (m_savingOle || !Editing(TblBrdOLE))
        return;
    // Without AutoPost anything but Yes raises Abort. The row stays in edit mode, and the caller's
    // remaining steps, such as a move to the next object, don't happen.
    if (!GetConfig()->AutoPost()
        && ShowMessageBox(QStringLiteral("Сохранить сделанные в OLE-объекте изменения?"),
                          QStringLiteral("Сохранение изменений"), MB_YESNOCANCEL | MB_ICONQUESTION)
               != IDYES)
        Abort();
    m_savingOle = true;
    // The flag is reset on every way out, an exception from Post included; left set, it would
    // block all later saves.
    const auto saved = qScopeGuard([this] { m_savingOle = false; });
    const qint32 objNo = TblBrdOLE->FieldByName(QStringLiteral("Ole_No"))->AsInteger();
    TTable *objects = Module->TblBrdObj;
    // Locate is tried only when the table isn't already on this object, so its cursor isn't moved
    // without need.
    const bool standsOn = objects->Active() && !objects->IsEmpty()
                          && objects->FieldByName(QStringLiteral("Obj_No"))->AsInteger() == objNo;
    const bool describe = (standsOn || (objects->Active() && objects->Locate(QStringLiteral("Obj_No"), objNo)))
                          && objects->FieldByName(QStringLiteral("Obj_TypeID"))->AsString() == QLatin1String("O");
    // The document is stored even when no object row of type "O" was found to describe it; only
    // the description is then skipped.
    TblBrdOLE->Post();
    if (!describe)
        return;
    // The object's row names what it now holds and is stamped as changed.
    TCancelUnposted dropUnposted(objects);
    if (!Editing(objects))
        objects->Edit();
    const QString type = OleTypeName();
    if (!(type.isEmpty() && m_oleLink.isEmpty())) {
        // Obj_Type is the program's own, closed to typing.
        AssignFieldValue(objects->FieldByName(QStringLiteral("Obj_Type")), type);
        AssignFieldValue(objects->FieldByName(QStringLiteral("Obj_Source")), m_oleLink);
    }
    Module->PostWithoutPrompt(objects);
}

void TFormBridge::PopItemOLEInsertClick()
{
    if (GetObjectKind() != 2 || ReadOnly())
        return;
    if (OleContainer->HasObject()
        && !AskedDelete(QStringLiteral("Удалить текущий OLE-объект?"), QStringLiteral("Вставка OLE-объекта")))
        return;
    // Whether anything was inserted is judged by comparing the bytes before and after. If the user
    // backs out they are equal, and the link stays with the old document.
    const QByteArray before = OleContainer->FieldData();
    OleContainer->InsertNewObject();
    if (OleContainer->FieldData() != before) {
        // One earlier link is remembered, for ItemEditOleUndoClick. A newly inserted object comes
        // from no linked file, so the current link is emptied.
        m_oleLinkBefore = m_oleLink;
        m_oleLink.clear();
    }
    UpdateObjectViewItems();
}

void TFormBridge::ItemEditOlePropertyClick()
{
    if (GetObjectKind() != 2 || !OleContainer->HasObject())
        return;
    if (OleContainer->ReadOnly()
        && !Asked(ReadOnlyWarning + QStringLiteral("Показать свойства?"), QStringLiteral("Свойства OLE-объекта")))
        return;
    const bool document = OleContainer->Kind() == TDocumentKind::Document;
    // For a document the size is that of its own contents; for other kinds it is that of the
    // stored data as a whole.
    const qsizetype size = document ? OleContainer->DocumentBytes().size() : OleContainer->StoredData().size();
    ShowMessageBox(QStringLiteral("Имя: %1\nТип: %2\nРазмер: %3 байт\nСвязь: %4")
                       .arg(document ? OleContainer->DocumentName() : QStringLiteral("—"), OleTypeName())
                       .arg(size)
                       .arg(m_oleLink.isEmpty() ? QStringLiteral("нет") : QDir::toNativeSeparators(m_oleLink)),
                   QStringLiteral("Свойства OLE-объекта"), MB_OK | MB_ICONINFORMATION);
}

// Verb 0 opens, any other value saves a copy. With a link the file must be found first, whichever
// verb is asked for; opening then goes to that file, while saving still takes the copy held in the
// container.
void TFormBridge::RunOleVerb(int verb)
{
    if (GetObjectKind() != 2 || !OleContainer->HasObject())
        return;
    if (OleContainer->ReadOnly()
        && !Asked(ReadOnlyWarning + QStringLiteral("Запустить команду?"), QStringLiteral("Запуск OLE-приложения")))
        return;
    if (!m_oleLink.isEmpty()) {
        const QString stored = ResolveStoredPath(m_oleLink, DataFolder());
        const QString found = FindFileOnDrives(stored);
        if (found.isEmpty()) {
            ShowMessageBox(QStringLiteral("Не могу найти файл \"%1\" со связанным OLE-объектом \"%2\".")
                               .arg(QDir::toNativeSeparators(m_oleLink), OleTypeName()),
                           QStringLiteral("Неверная операция с OLE-объектом"), MB_OK | MB_ICONERROR);
            return;
        }
        // Found elsewhere: the link follows the file.
        if (!SameFile(found, stored) && !OleContainer->ReadOnly() && found.size() <= SourceSize) {
            // The new path is kept in memory and marked as modified, so it reaches Obj_Source only
            // with the next save. In read-only mode, or with a path over 128 characters, the old
            // link stays without a message and the found file is still used.
            m_oleLink = found;
            OleContainer->SetObjectModified(true);
        }
        if (verb == 0) {
            if (!ShellOpenFile(found))
                ShowMessageBox(QStringLiteral("Не могу открыть файл \"%1\".").arg(QDir::toNativeSeparators(found)),
                               QStringLiteral("Запуск OLE-приложения"), MB_OK | MB_ICONERROR);
            // Returns even if opening failed, so a linked document isn't replaced by its stored
            // copy without the user knowing.
            return;
        }
    }
    if (verb == 0)
        OleContainer->Activate();
    else
        OleContainer->SaveOut();
    UpdateObjectViewItems();
}

void TFormBridge::DeleteOLEObject()
{
    if (GetObjectKind() != 2 || ReadOnly() || !OleContainer->HasObject())
        return;
    if (AskedDelete(QStringLiteral("Удалить текущий OLE-объект?"), QStringLiteral("Удаление объекта"))) {
        OleContainer->DeleteObject();
        // The link goes together with the contents, otherwise opening would still look for the old
        // file. It is remembered so that an undo can bring both back.
        m_oleLinkBefore = m_oleLink;
        m_oleLink.clear();
    }
    OleChanged();
}

void TFormBridge::BtnLinkOLEClick()
{
    if (GetObjectKind() != 2 || ReadOnly())
        return;
    if (OleContainer->HasObject()
        && !Asked(QStringLiteral("Заменить существующий OLE-объект?"), QStringLiteral("Вставка связи с файлом")))
        return;
    const QString fileName = ChooseObjectFile(QStringLiteral("Связать OLE-объект с файлом"), false);
    if (!fileName.isEmpty())
        LinkOleTo(fileName);
}

// Puts the file's contents into the container and remembers its path as the link. Nothing is
// posted here: both reach the database through PostOleRow.
bool TFormBridge::LinkOleTo(const QString &fileName)
{
    if (GetObjectKind() != 2 || ReadOnly() || !FitsSource(fileName))
        return false;
    // Remembers who began the edit. On failure only an edit started here is cancelled; one already
    // open holds the user's earlier changes and must survive. Both paste commands follow the same
    // rule.
    const bool started = !Editing(TblBrdOLE);
    if (started)
        TblBrdOLE->Edit();
    if (!OleContainer->InsertFromFile(fileName)) {
        if (started)
            CancelWithoutPrompt(TblBrdOLE);
        return false;
    }
    // The links change only after the insertion has succeeded, so a failure leaves both m_oleLink
    // and the undo value untouched.
    m_oleLinkBefore = m_oleLink;
    m_oleLink = fileName;
    OleContainer->SetObjectModified(true);
    OleChanged();
    return true;
}

void TFormBridge::MergeOleEditMenu(quint8 viewKind)
{
    if (!m_objectViewBuilt || viewKind != lcBridgeObject || GetObjectKind() != 2)
        return;
    QMenu *edit = GetEditMenu();
    if (!edit)
        return;
    // The commands are refreshed before they are copied, so that the Edit menu doesn't take over
    // stale states.
    UpdateObjectViewItems();
    CopyPopupItems(PopupEditOle, edit, 0);
    edit->menuAction()->setEnabled(true);
    edit->menuAction()->setProperty("HelpContext", 1013);
}

void TFormBridge::OleChanged()
{
    UpdateObjectViewItems();
    TFormAnyOpen::UpdatePasteOleButtons();
}

void TFormBridge::UpdatePasteOleButton()
{
    if (!m_objectViewBuilt)
        return;
    // Only the document's view asks the clipboard; the view change brings the buttons up to date.
    if (GetViewKind() != lcBridgeObject || GetObjectKind() != 2)
        return;
    // ReadOnly is tested first, so the clipboard isn't asked when pasting is forbidden anyway.
    const bool on = !ReadOnly() && OleContainer->CanPaste();
    ItemEditOlePaste->setEnabled(on);
    ItemEditOleSpecialPaste->setEnabled(on);
}

void TFormBridge::ItemEditOlePasteClick()
{
    // CanPaste is asked again, as the clipboard may have changed since the command was enabled.
    if (GetObjectKind() != 2 || ReadOnly() || !OleContainer->CanPaste())
        return;
    if (OleContainer->HasObject()
        && !Asked(QStringLiteral("Заменить существующий OLE-объект?"), QStringLiteral("Вставка OLE-объекта")))
        return;
    const bool started = !Editing(TblBrdOLE);
    if (started)
        TblBrdOLE->Edit();
    if (!OleContainer->Paste()) {
        if (started)
            CancelWithoutPrompt(TblBrdOLE);
        UpdateObjectViewItems();
        return;
    }
    m_oleLinkBefore = m_oleLink;
    // Pasted contents have no source file, so the old link must not stay with them.
    m_oleLink.clear();
    OleContainer->SetObjectModified(true);
    OleChanged();
}

void TFormBridge::ItemEditOleSpecialPasteClick()
{
    if (GetObjectKind() != 2 || ReadOnly() || !OleContainer->CanPaste())
        return;
    if (OleContainer->HasObject()
        && !Asked(QStringLiteral("Заменить существующий OLE-объект?"), QStringLiteral("Вставка OLE-объекта")))
        return;
    const bool started = !Editing(TblBrdOLE);
    if (started)
        TblBrdOLE->Edit();
    // FitsSource goes along as the check of a file's path, so one too long for Obj_Source can be
    // refused during the paste, before the link is taken over.
    const TPasteResult pasted = OleContainer->PasteSpecial(FitsSource);
    if (pasted.Mode == TPasteMode::None) {
        if (started)
            CancelWithoutPrompt(TblBrdOLE);
        UpdateObjectViewItems();
        return;
    }
    m_oleLinkBefore = m_oleLink;
    // The result's FileName becomes the link as it is; an empty one leaves the document without a
    // link.
    m_oleLink = pasted.FileName;
    OleContainer->SetObjectModified(true);
    OleChanged();
}

void TFormBridge::ItemEditOleUndoClick()
{
    if (GetObjectKind() != 2 || !Editing(TblBrdOLE))
        return;
    if (!OleContainer->CanUndo()) {
        // No step of this program's to take back (a change made in the document's program): the edit goes.
        PopItemImageOLECancelClick();
        return;
    }
    OleContainer->Undo();
    // Contents and link go back together. Only the link before the latest change is kept, not a
    // whole history.
    m_oleLink = m_oleLinkBefore;
    // Back where the row stands: nothing is left to save.
    TField *data = TblBrdOLE->FieldByName(QStringLiteral("Ole_Data"));
    // A null field is read as empty bytes, so that it can match a container that holds nothing.
    const QByteArray stored = data->IsNull() ? QByteArray() : data->AsBytes();
    TTable *objects = Module->TblBrdObj;
    const QString source = objects->Active() && !objects->IsEmpty()
                               ? objects->FieldByName(QStringLiteral("Obj_Source"))->AsString()
                               : QString();
    // Both parts must match the database before the edit is dropped. Say a.doc is stored and b.doc
    // was linked: undo brings back the bytes and the path of a.doc, and the row leaves edit mode
    // without a question. If either differs, the edit stays open for saving.
    if (OleContainer->FieldData() == stored && m_oleLink == source) {
        OleContainer->EndEdit();
        CancelWithoutPrompt(TblBrdOLE);
    }
    UpdateObjectViewItems();
}

// The chosen index has no effect on the display; the keyboard focus just goes back to the
// document.
void TFormBridge::ComboOleSizeModeChange(int)
{
    // The container shows a document's name and kind, not its pages: clipping and scaling look alike.
    OleContainer->setFocus();
}
