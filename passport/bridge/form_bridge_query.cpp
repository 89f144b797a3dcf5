/*
 * Runs the saved queries and bridge lists of the bridge form: it builds their popup commands,
 * edits and deletes their records, keeps a query and the list it owns in step, and moves bridges
 * in and out of lists. Commands take the current row from the browse queries, such as QueryBrdQry
 * and QueryBrdLst, while changes go through TblBrdQry and TblBrdList or direct SQL. Direct SQL
 * updates nothing on screen, so tree nodes, open tables and views are then brought up to date one
 * by one. CreateQueryListItems creates the actions and tables that the other methods use, so it
 * has to run first.
 */
#include "passport/bridge/form_bridge.h"

#include "framework/controls/my_tree_view.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/fields/fixed2_field.h"
#include "framework/forms/editor_forms.h"
#include "framework/grid_tools/grid_utils.h"
#include "framework/routines/data_utils.h"
#include "framework/routines/required_seams.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "framework/settings/reopen_string_list.h"
#include "passport/bridge/bridge_cascade.h"
#include "passport/database/form_list_export.h"
#include "passport/main/list_members.h"
#include "passport/main/module_database.h"
#include "passport/navigator/levels.h"
#include "passport/navigator/module_tree.h"
#include "passport/navigator/obj_any.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/shell/bridge_clipboard.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "platform/ui/wait_cursor.h"

#include <QAction>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QSet>

#include <map>
#include <tuple>

namespace {

// Stops in mid-sentence with a trailing blank; each message appends the object and the question
// mark.
const QString DeleteWarning = QStringLiteral("Внимание! Восстановить данные будет невозможно.\r\rУдалить ");
// Name openings reserved for lists that belong to an object. The first one has to stay equal to
// the text OwnedListName puts in front, or user lists could take the names of query lists.
const QStringList OwnedPrefixes = {QStringLiteral("К запросу "), QStringLiteral("К расчету "),
                                   QStringLiteral("К плану ")};

// Looks the database up by its alias at each call. Code that runs several statements in a
// transaction takes the pointer once and uses it for the transaction and its statements alike.
TDatabase *WorkDb()
{
    return OpenDatabaseByAlias(MainDatabaseName());
}

// Tells a name clash from other failures. The pointer form of dynamic_cast gives null for a
// foreign exception instead of throwing, so such errors yield false and the callers rethrow them.
bool IsTakenName(const std::exception &error)
{
    const auto *db = dynamic_cast<const EDatabaseError *>(&error);
    return db && db->Kind() == TDbErrorKind::UniqueIndex;
}

// Gives -1 for a closed or empty dataset and for a null field. Callers test for a negative number
// and not for zero, because 0 is a real key: that of the list holding every bridge.
qint32 KeyOf(const TDataSet *dataSet, const QString &field)
{
    if (!dataSet->Active() || dataSet->IsEmpty() || dataSet->FieldByName(field)->IsNull())
        return -1;
    return dataSet->FieldByName(field)->AsInteger();
}

// The text counterpart of KeyOf: a closed or empty dataset gives an empty string, so the field is
// not read without a current row.
QString TextOf(const TDataSet *dataSet, const QString &field)
{
    return dataSet->Active() && !dataSet->IsEmpty() ? dataSet->FieldByName(field)->AsString() : QString();
}

// The key of the row after the current one, else before it; -1 when it is alone.
qint32 NeighbourKey(TDataSet *dataSet, const QString &field)
{
    // With keys 5, 8, 9 and the cursor on 8 the result is 9; with the cursor on 9 there is no next
    // row and the result is 8. It has to be asked before the current row is deleted.
    const int row = dataSet->DisplayRow();
    const TField *key = dataSet->FieldByName(field);
    if (row + 1 < dataSet->DisplayRowCount())
        return dataSet->RowValue(row + 1, key).toInt();
    if (row > 0)
        return dataSet->RowValue(row - 1, key).toInt();
    return -1;
}

// The owner kind and object of the list; a user list's object is -1.
std::pair<int, qint32> ListOwner(qint32 listNo)
{
    // A list that is no longer there gives -1 for both parts. For an existing list the two columns
    // are tested separately, so a null in one does not hide the other.
    const QList<QVariantList> rows = WorkDb()->SelectRows(
        QStringLiteral("SELECT Lst_ObjectType, Lst_Object FROM BrdList WHERE Lst_No = ?"), {listNo});
    if (rows.isEmpty())
        return {-1, -1};
    const QVariantList &row = rows.constFirst();
    return {row.value(0).isNull() ? -1 : row.value(0).toInt(), row.value(1).isNull() ? -1 : row.value(1).toInt()};
}

// Those of the bridges still in the database, in the order given; the numbers go as one bound JSON list.
QList<qint32> ExistingBridges(const QList<qint32> &ids)
{
    // For 7, 3, 9 the bound text is "[7,3,9]". The statement thus keeps a single parameter however
    // many bridges are asked for.
    QStringList numbers;
    for (qint32 id : ids)
        numbers << QString::number(id);
    QSet<qint32> found;
    for (const QVariantList &row : WorkDb()->SelectRows(
             QStringLiteral("SELECT Brd_No FROM Bridge WHERE Brd_No IN (SELECT value FROM json_each(?))"),
             {u'[' + numbers.join(u',') + u']'}))
        found.insert(row.value(0).toInt());
    QList<qint32> existing;
    // The database may return its rows in any order, so the result is built by walking the input
    // again. With 7, 3, 9 asked for and 3 deleted it is 7, 9.
    for (qint32 id : ids)
        if (found.contains(id))
            existing << id;
    return existing;
}

// Gives null both for a missing level and for a level of another class, so callers have one
// pointer to test before they use it.
TPass_Any *LevelAt(QTreeWidgetItem *node)
{
    return qobject_cast<TPass_Any *>(LevelOfNode(node));
}

// A count or length that list 0 does not have: it holds every bridge.
template<class Base>
class TListTotalField : public Base
{
public:
    using Base::Base;
    // Replaces the text alone and leaves the field's value as it is. The row's Lst_No decides;
    // when the dataset has no such field or it is null, the base text is shown.
    QString GetText(bool displayText) const override
    {
        // Inside a template the inherited member depends on Base, so it has to be named through
        // this->.
        const TDataSet *rows = this->DataSet();
        const TField *list = rows ? rows->FindField(QStringLiteral("Lst_No")) : nullptr;
        if (list && !list->IsNull() && list->AsInteger() == 0)
            return QStringLiteral("***");
        return Base::GetText(displayText);
    }
};

} // namespace

std::unique_ptr<TField> TFormBridge::MakeListTotalField(const QString &name, bool length)
{
    // A length is shown through TFixed2Field and a count through the integer field. Both are
    // wrapped, so either one shows asterisks for list 0. The caller owns the result.
    if (length)
        return std::make_unique<TListTotalField<TFixed2Field>>(name);
    return std::make_unique<TListTotalField<TIntegerField>>(name);
}

// ---- The commands ----

void TFormBridge::CreateQueryListItems()
{
    TblBrdQry = new TTable(this);
    TblBrdQry->setObjectName(QStringLiteral("TblBrdQry"));
    TblBrdQry->SetDatabaseName(MainDatabaseName());
    TblBrdQry->SetTableName(QStringLiteral("BrdQry"));
    TblBrdQry->SetIndexFieldNames(QStringLiteral("Qry_No"));
    // Runs for each post of the table, not just for those of the record dialog: putting a name
    // back in PopItemQueryEditClick passes through it too.
    TblBrdQry->BeforePost.Set(this, &TFormBridge::QueryBeforePost);
    SourceBrdQry = new TDataSource(this);
    SourceBrdQry->setObjectName(QStringLiteral("SourceBrdQry"));
    SourceBrdQry->SetDataSet(TblBrdQry);
    TblBrdList->BeforePost.Set(this, &TFormBridge::ListBeforePost);

    // The inner lambda copies the handler, because the click comes long after this method has
    // returned and its locals are gone.
    const auto item = [this](QMenu *menu, const char *name, const QString &caption, auto handler) {
        auto *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        ConnectGuarded(action, &QAction::triggered, this, [handler] { handler(); });
        return action;
    };
    PopupDBGridQuery->addSeparator();
    PopItemQueryInsert = item(PopupDBGridQuery, "PopItemQueryInsert", QStringLiteral("Созд&ать..."),
                              [this] { PopItemQueryInsertClick(); });
    PopItemQueryEdit = item(PopupDBGridQuery, "PopItemQueryEdit", QStringLiteral("&Редактировать..."),
                            [this] { PopItemQueryEditClick(); });
    PopItemQueryDelete = item(PopupDBGridQuery, "PopItemQueryDelete", QStringLiteral("У&далить..."),
                              [this] { PopItemQueryDeleteClick(); });
    PopItemQueryRun =
        item(PopupDBGridQuery, "PopItemQueryRun", QStringLiteral("&Выполнить..."), [this] { RunQuery(); });

    PopupDBGridList->addSeparator();
    PopItemListInsert =
        item(PopupDBGridList, "PopItemListInsert", QStringLiteral("Созд&ать..."), [this] { PopItemListInsertClick(); });
    PopItemListEdit = item(PopupDBGridList, "PopItemListEdit", QStringLiteral("&Редактировать..."),
                           [this] { PopItemListEditClick(); });
    PopItemListDelete =
        item(PopupDBGridList, "PopItemListDelete", QStringLiteral("У&далить..."), [this] { PopItemListDeleteClick(); });
    // The same action is added to the popup of the list's bridges further down, so one call of
    // UpdateGotoOwnerItem sets text and state for both menus. The caption here stands until that
    // first call.
    PopItemListBridgesGotoQuery = item(PopupDBGridList, "PopItemListBridgesGotoQuery", QStringLiteral("Нельзя перейти"),
                                       [this] { PopItemGotoOwnerClick(); });

    QMenu *bridges = PopupDBGridListBridges;
    bridges->addSeparator();
    PopItemListBridgesAdd = item(bridges, "PopItemListBridgesAdd", QStringLiteral("До&бавить..."), [this] {
        if (Browser())
            Browser()->AddBridgesToList();
    });
    // The target is asked for at the click, so the command applies to the list shown then and not
    // to the one shown when the menu was built.
    PopItemListBridgesDelete = item(bridges, "PopItemListBridgesDelete", QStringLiteral("Уда&лить..."), [this] {
        int kind = 0;
        qint32 id = 0;
        GetAddToListTarget(kind, id);
        DeleteMarkedBridges(DBGridListBridges, kind, id);
    });
    // Without a current row both keys are -1, and GotoWayBridge breaks the command off.
    PopItemGotoWay = item(bridges, "PopItemGotoWay", QStringLiteral("Перейти к &Дороге"), [this] {
        GotoWayBridge(KeyOf(QueryListBridges, QStringLiteral("Way_No")),
                      KeyOf(QueryListBridges, QStringLiteral("Brd_No")));
    });
    bridges->addAction(PopItemListBridgesGotoQuery);
    MenuExport = bridges->addMenu(QStringLiteral("&Экспорт"));
    MenuExport->setObjectName(QStringLiteral("MenuExport"));
    // The submenu is filled anew at each opening, so it follows the folder list in the settings as
    // it stands then.
    ConnectGuarded(MenuExport, &QMenu::aboutToShow, this, [this] { BuildExportMenu(MenuExport); });
    // Created on the form instead of through a menu, because the result grid also triggers it on a
    // double click and on Enter.
    PopItemGotoList = new QAction(QStringLiteral("Перейти на &Список"), this);
    PopItemGotoList->setObjectName(QStringLiteral("PopItemGotoList"));
    ConnectGuarded(PopItemGotoList, &QAction::triggered, this, [this] {
        // LocateBridgeList takes its arguments by reference and turns the query's key into the
        // number of its list. If the number stays at -1, GotoListBridge breaks off.
        int kind = ListOfQuery;
        qint32 id = KeyOf(QueryBrdQry, QStringLiteral("Qry_No"));
        QString name;
        qint32 listNo = -1;
        LocateBridgeList(kind, id, name, listNo);
        GotoListBridge(listNo, KeyOf(QueryQryBridgesList, QStringLiteral("Bridge")));
    });
    // The query's result grid has its own commands; elsewhere in the view the levels popup stands.
    QMenu *result = PopupDBGridRunQuery = NewObjectPopup(QStringLiteral("PopupDBGridRunQuery"), {}, false);
    result->addSeparator();
    QAction *resultAdd = item(result, "PopItemQueryBridgesAdd", QStringLiteral("До&бавить..."), [this] {
        if (Browser())
            Browser()->AddBridgesToList();
    });
    QAction *resultDelete = item(result, "PopItemQueryBridgesDelete", QStringLiteral("Уда&лить..."), [this] {
        DeleteMarkedBridges(DBGridRunQuery, ListOfQuery, KeyOf(QueryBrdQry, QStringLiteral("Qry_No")));
    });
    QAction *resultWay = item(result, "PopItemQueryGotoWay", QStringLiteral("Перейти к &Дороге"), [this] {
        GotoWayBridge(KeyOf(QueryQryBridgesList, QStringLiteral("Way_No")),
                      KeyOf(QueryQryBridgesList, QStringLiteral("Bridge")));
    });
    result->addAction(PopItemGotoList);
    // This popup sets its own states, since UpdateQueryListItems does not touch its three local
    // actions or PopItemGotoList.
    connect(result, &QMenu::aboutToShow, this, [this, resultAdd, resultDelete, resultWay] {
        const bool bridge = QueryQryBridgesList->Active() && !QueryQryBridgesList->IsEmpty();
        resultAdd->setEnabled(!ReadOnly());
        resultDelete->setEnabled(bridge && !ReadOnly());
        resultWay->setEnabled(bridge);
        PopItemGotoList->setEnabled(bridge);
    });

    // One update serves the three menus: whichever opens, the items of all of them are set, which
    // the owner item shared by two of them relies on.
    for (QMenu *menu : {PopupDBGridQuery, PopupDBGridList, PopupDBGridListBridges})
        ConnectGuarded(menu, &QMenu::aboutToShow, this, [this] { UpdateQueryListItems(); });
}

void TFormBridge::WireRunQueryGrid()
{
    // The null slot removes every connection of this signal to the form. Without that a right
    // click would also reach the handler connected earlier, and a second call of this method would
    // open the popup twice.
    disconnect(DBGridRunQuery, &QWidget::customContextMenuRequested, this, nullptr);
    connect(DBGridRunQuery, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupDBGridRunQuery->popup(DBGridRunQuery->viewport()->mapToGlobal(pos)); });
    // A double click or Enter goes to the bridge in the query's list; Backspace one level up.
    DBGridRunQuery->OnDblClick.Set(this, [this](TDBGridEh *) { PopItemGotoList->trigger(); });
    // Enter is reported as handled so that the grid does not act on it as well. For other keys the
    // answer comes from KeyDownPrevLevel, and the grid keeps those it did not use.
    DBGridRunQuery->OnKeyDown.Set(this, [this](TDBGridEh *, QKeyEvent *event, bool &handled) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            PopItemGotoList->trigger();
            handled = true;
            return;
        }
        handled = KeyDownPrevLevel(event->key());
    });
}

void TFormBridge::UpdateQueryListItems()
{
    const bool query = QueryBrdQry->Active() && !QueryBrdQry->IsEmpty();
    PopItemQueryInsert->setEnabled(!ReadOnly());
    // Stays enabled on an empty grid while writing is allowed, because PopItemQueryEditClick then
    // creates a query. In read-only mode there has to be a query to look at.
    PopItemQueryEdit->setEnabled(!ReadOnly() || query);
    PopItemQueryDelete->setEnabled(query && !ReadOnly());
    PopItemQueryRun->setEnabled(query);
    const qint32 list = KeyOf(QueryBrdLst, QStringLiteral("Lst_No"));
    PopItemListInsert->setEnabled(!ReadOnly());
    // List 0 can be opened, though its record is shown read-only, while deleting needs a number
    // above 0.
    PopItemListEdit->setEnabled(list >= 0);
    // Lists owned by an object pass this test as well; PopItemListDeleteClick then explains that
    // the owner has to be deleted instead.
    PopItemListDelete->setEnabled(list > 0 && !ReadOnly());
    // Outside the list view the number is -1, which turns off adding, removing and exporting
    // together. List 0 turns them off too, since they ask for a number above 0.
    const qint32 shown = GetViewKind() == lcList ? ShownList() : -1;
    const bool bridge = QueryListBridges->Active() && !QueryListBridges->IsEmpty();
    PopItemListBridgesAdd->setEnabled(shown > 0 && !ReadOnly());
    PopItemListBridgesDelete->setEnabled(PopItemListBridgesAdd->isEnabled() && bridge);
    PopItemGotoWay->setEnabled(bridge);
    // BuildExportMenu skips the first folder, so a single entry would open an empty submenu. Two
    // entries are the least that give one command.
    MenuExport->menuAction()->setEnabled(bridge && shown > 0 && GetConfig() && GetConfig()->Reopen()->Count() > 1);
    UpdateGotoOwnerItem();
}

// ---- The name rules ----

QString TFormBridge::OwnedListName(const QString &queryName)
{
    // A query name may run over several lines, while the list name is to be one line. A query
    // "Мосты" owns the list "К запросу Мосты".
    return QStringLiteral("К запросу ") + LineBreaksToBlanks(queryName);
}

bool TFormBridge::HasOwnedListPrefix(const QString &name)
{
    // The match is case-sensitive and includes the blank that ends each prefix: "К запросу 5"
    // counts as reserved, "К запросу" alone does not.
    for (const QString &prefix : OwnedPrefixes)
        if (name.startsWith(prefix))
            return true;
    return false;
}

void TFormBridge::QueryBeforePost(TDataSet *dataSet)
{
    StampEditDate(dataSet);
    TField *name = dataSet->FieldByName(QStringLiteral("Name"));
    // A name of blanks counts as missing and is filled in instead of refused. Code that reads the
    // name after the post, as PopItemQueryInsertClick does for the owned list, gets this text.
    if (name->AsString().trimmed().isEmpty())
        name->SetAsString(QStringLiteral("Без названия"));
}

void TFormBridge::ListBeforePost(TDataSet *dataSet)
{
    StampEditDate(dataSet);
    // The kind is settled before the name check below, which depends on it: a new list without a
    // kind becomes a user list and so falls under the prefix rule.
    TField *kind = dataSet->FieldByName(QStringLiteral("Lst_ObjectType"));
    if (kind->IsNull())
        kind->SetAsInteger(ListOfUser);
    TField *name = dataSet->FieldByName(QStringLiteral("Lst_Name"));
    if (name->AsString().trimmed().isEmpty())
        name->SetAsString(QStringLiteral("Список без имени"));
    // Holds user lists alone to the rule: a user list "К плану 5" is refused. Names of owned lists
    // are written by SQL in CreateOwnedList and RenameOwnedList and do not pass through this
    // handler.
    if (kind->AsInteger() == ListOfUser && HasOwnedListPrefix(name->AsString())) {
        // The record dialog of the list shows the name to change.
        for (TFormDlgInput *dialog : findChildren<TFormDlgInput *>())
            if (dialog->EditDataSet == dataSet && dialog->isVisible()) {
                dialog->DBInpListBox->SetCurrentLine(0);
                dialog->DBInpListBox->setFocus();
            }
        // Throwing from the handler stops the post, so the refused name does not reach the
        // database and the user can correct it in the dialog.
        throw Exception(QStringLiteral("Измените название списка"));
    }
}

// ---- Owned lists ----

bool TFormBridge::CreateOwnedList(qint32 objectId, int kind, const QString &name)
{
    // Returns false for a taken name, after telling the user; other failures are thrown on. The
    // caller has to undo the owner's own record in both cases, as PopItemQueryInsertClick does.
    qint32 listNo = -1;
    try {
        TDatabase *db = WorkDb();
        TTransaction transaction(db);
        // Both dates are written by hand because a direct INSERT does not run ListBeforePost,
        // which stamps records posted through the table.
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        db->ExecSQL(QStringLiteral("INSERT INTO BrdList (Lst_ObjectType, Lst_Object, Lst_Name, CreateDate, EditDate) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    {kind, objectId, name, stamp, stamp});
        // The function gives the key of the latest insert on this connection, so no other insert
        // may come between the two statements.
        listNo = db->SelectValue(QStringLiteral("SELECT last_insert_rowid()")).toInt();
        transaction.Commit();
    } catch (const std::exception &error) {
        if (!IsTakenName(error))
            throw;
        ShowMessageBox(
            Format(QStringLiteral("Нельзя создать принадлежащий объекту список.\nСписок \"%s\" уже существует."),
                   {name}),
            QStringLiteral("Ошибка создания объекта"), MB_OK | MB_ICONERROR);
        return false;
    }
    // Reached after the commit, so the screen does not show a list that was not stored. The list
    // view is just marked here and the tree gets its node at once.
    MarkStale(lcLists);
    if (TPass_Any *folder = LevelAt(FindSubNode(GetTreeView(), 2, 2)))
        folder->AddListNode(listNo, name);
    if (TblBrdList->Active())
        TblBrdList->Refresh();
    return true;
}

bool TFormBridge::RenameOwnedList(qint32 objectId, int kind, const QString &name)
{
    // The list is found by its owner and not by its old name, so it does not matter what it is
    // called now.
    const QVariant listNo = WorkDb()->SelectValue(
        QStringLiteral("SELECT Lst_No FROM BrdList WHERE Lst_ObjectType = ? AND Lst_Object = ?"), {kind, objectId});
    // False without a message: the owner has no list. PopItemQueryEditClick treats this like a
    // refused name and puts the query's old name back.
    if (listNo.isNull())
        return false;
    try {
        WorkDb()->ExecSQL(QStringLiteral("UPDATE BrdList SET Lst_Name = ?, EditDate = ? WHERE Lst_No = ?"),
                          {name, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), listNo});
    } catch (const std::exception &error) {
        if (!IsTakenName(error))
            throw;
        ShowMessageBox(
            Format(QStringLiteral("Нельзя изменить имя принадлежащего объекту списка.\nСписок \"%s\" уже существует."),
                   {name}),
            QStringLiteral("Ошибка изменения имени объекта"), MB_OK | MB_ICONERROR);
        return false;
    }
    // The tree is renamed after the UPDATE has gone through, so a taken name leaves the node as it
    // was.
    RenameListNode(GetTreeView(), listNo.toInt(), name);
    MarkStale(lcLists);
    if (TblBrdList->Active())
        TblBrdList->Refresh();
    return true;
}

void TFormBridge::SetOwnedListFilter(int kind, TOwnedListFilter filter, const QDate &from, const QDate &to)
{
    // Only calculations and repair plans have a date to filter by; for other kinds the call
    // changes nothing.
    if (kind != ListOfLoadPassage && kind != ListOfRepairPlan)
        return;
    // The index of the line in the text of QueryBrdLst that holds this kind's condition. The text
    // and these two numbers have to change together, or another part of the statement is
    // overwritten.
    const int line = kind == ListOfLoadPassage ? 5 : 6;
    const QString table = kind == ListOfLoadPassage ? QStringLiteral("PassLoad") : QStringLiteral("RepPlan");
    const QString key = kind == ListOfLoadPassage ? QStringLiteral("Pld_No") : QStringLiteral("RP_No");
    const QString date = kind == ListOfLoadPassage ? QStringLiteral("Pld_Date") : QStringLiteral("RP_Date");
    // Starts the parameter names, so the ranges of the two kinds can stand in one statement
    // without sharing values.
    const QString prefix = kind == ListOfLoadPassage ? QStringLiteral("Pld") : QStringLiteral("RP");
    // Stays empty for other filters, so every owner counts. For a repair plan a range gives "
    // WHERE RP_Date BETWEEN :RPFrom AND :RPTo"; the leading blank parts it from the table name.
    QString condition;
    if (filter == TOwnedListFilter::NoDate)
        condition = u' ' + QStringLiteral("WHERE %1 IS NULL").arg(date);
    else if (filter == TOwnedListFilter::Range)
        condition = u' ' + QStringLiteral("WHERE %1 BETWEEN :%2From AND :%2To").arg(date, prefix);
    QStringList sql = QueryBrdLst->SQL();
    sql[line] = QStringLiteral("OR (Lst_ObjectType = %1) AND (Lst_Object IN (SELECT %2 FROM %3%4))")
                    .arg(QString::number(kind), key, table, condition);
    // The other kind's range keeps its dates across the new text.
    QMap<QString, QVariant> kept;
    // Values are copied out before the text is replaced. Unbound parameters are passed over, so
    // they are not given a value by the restore below.
    for (const QString &name : QueryBrdLst->ParamNames())
        if (QueryBrdLst->ParamByName(name)->Bound())
            kept.insert(name, QueryBrdLst->ParamByName(name)->Value());
    QueryBrdLst->Close();
    QueryBrdLst->SetSQL(sql);
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        if (QueryBrdLst->ParamNames().contains(it.key()))
            QueryBrdLst->ParamByName(it.key())->SetValue(it.value());
    // Set after the restore, because the kept values can include the previous range of this same
    // kind, which would otherwise win over the new dates.
    if (filter == TOwnedListFilter::Range) {
        QueryBrdLst->ParamByName(prefix + QStringLiteral("From"))->SetValue(from);
        QueryBrdLst->ParamByName(prefix + QStringLiteral("To"))->SetValue(to);
    }
    MarkStale(lcLists);
    // While the database is closed the new text and dates just wait in the query, which stays
    // marked as stale.
    if (m_databaseOpen)
        Reopen(lcLists);
}

void TFormBridge::DeleteList(qint32 listNo)
{
    // List 0 holds every bridge and is not to be deleted, and a negative number stands for no
    // list.
    if (listNo <= 0)
        return;
    {
        // Both statements share one transaction, so a list cannot lose its items and stay behind
        // itself. The block ends the transaction before the table is refreshed.
        TDatabase *db = WorkDb();
        TTransaction transaction(db);
        db->ExecSQL(QStringLiteral("DELETE FROM BrdLItem WHERE List = ?"), {listNo});
        db->ExecSQL(QStringLiteral("DELETE FROM BrdList WHERE Lst_No = ?"), {listNo});
        transaction.Commit();
    }
    if (TblBrdList->Active())
        TblBrdList->Refresh();
    DeleteListNode(GetTreeView(), listNo);
}

void TFormBridge::ListsChanged()
{
    MarkStale(lcLists);
    // -1 names the folder of lists itself and not a single list.
    RefreshListNode(-1);
}

void TFormBridge::RefreshListNode(qint32 listNo)
{
    // The folder is reached by its position in the tree and a single list by its number. If no
    // level is found, the method leaves quietly.
    QTreeWidgetItem *node =
        listNo == -1 ? FindSubNode(GetTreeView(), 2, 2) : FindListNode(GetTreeView(), listNo, false);
    TPass_Any *level = LevelAt(node);
    if (!level)
        return;
    // The children have not been built yet, so there is nothing to rebuild and the level's own
    // data is enough.
    if (level->HasOnlyPlaceholder()) {
        level->RefreshLevelData();
        return;
    }
    // A node without children counts as expanded, so a list that was empty opens once it has
    // received bridges.
    const bool expanded = node->isExpanded() || node->childCount() == 0;
    TMyTreeView *tree = GetTreeView();
    tree->setUpdatesEnabled(false);
    // Painting is switched back on when the method is left, also by an exception from the rebuild;
    // otherwise the tree would stay frozen.
    const auto paint = qScopeGuard([tree] { tree->setUpdatesEnabled(true); });
    level->RebuildChildren();
    if (expanded)
        level->ExpandNode();
    // Rebuilding can shift the rows, so the selected node is brought back into sight.
    if (tree->currentItem())
        tree->scrollToItem(tree->currentItem());
}

// ---- Record dialogs ----

bool TFormBridge::EditRecord(TTable *table, const QString &tableName, const QString &caption, bool readOnly)
{
    // The caller puts the table into insert or edit state first. On a false result it also has to
    // cancel what is still pending, since nothing here does so.
    TFormDlgInput *dialog = CreateRecordDialog(tableName, table);
    // The guard deletes the dialog on each way out, including an exception thrown while it is
    // shown.
    const auto free = qScopeGuard([dialog] { delete dialog; });
    dialog->setWindowTitle(caption);
    if (readOnly)
        dialog->DBInpListBox->SetReadOnly(true);
    return dialog->ShowModal() == mrOk;
}

void TFormBridge::OpenQueryTable()
{
    if (m_databaseOpen && !TblBrdQry->Active())
        TblBrdQry->Open();
}

// ---- Saved queries ----

void TFormBridge::PopItemQueryInsertClick()
{
    OpenQueryTable();
    TblBrdQry->Append();
    if (!EditRecord(TblBrdQry, QStringLiteral("BrdQry"), QStringLiteral("Создание нового запроса"), false)) {
        // The dialog may already have ended the edit itself, so the cancel is limited to a table
        // still in insert state.
        if (TblBrdQry->State() != dsBrowse)
            TblBrdQry->Cancel();
        return;
    }
    // Read after the dialog has been accepted, so the key and a name filled in by QueryBeforePost
    // are both there.
    const qint32 qryNo = TblBrdQry->FieldByName(QStringLiteral("Qry_No"))->AsInteger();
    const QString name = TblBrdQry->FieldByName(QStringLiteral("Name"))->AsString();
    bool created = false;
    try {
        created = CreateOwnedList(qryNo, ListOfQuery, OwnedListName(name));
    } catch (...) {
        // The query is already stored in its own right, so the failed list does not take it along.
        // It is deleted by hand before the error goes on to the user.
        WorkDb()->ExecSQL(QStringLiteral("DELETE FROM BrdQry WHERE Qry_No = ?"), {qryNo});
        TblBrdQry->Refresh();
        throw;
    }
    if (!created) {
        // A query without its list cannot keep the bridges it finds.
        WorkDb()->ExecSQL(QStringLiteral("DELETE FROM BrdQry WHERE Qry_No = ?"), {qryNo});
        TblBrdQry->Refresh();
        Reopen(lcQueries);
        return;
    }
    // The view is reopened on the new key, so the cursor stands on the query just created.
    Reopen(lcQueries, qryNo);
    // The node goes under the level selected in the tree. Without one the step is skipped and the
    // query appears in the view alone.
    if (TPass_Any *level = LevelAt(GetTreeView() ? GetTreeView()->Selected() : nullptr))
        level->AddQueryNode(qryNo, name);
}

void TFormBridge::PopItemQueryEditClick()
{
    const qint32 qryNo = KeyOf(QueryBrdQry, QStringLiteral("Qry_No"));
    // On an empty grid the edit command creates a query instead, which is why the menu leaves it
    // enabled there.
    if (qryNo < 0) {
        PopItemQueryInsertClick();
        return;
    }
    OpenQueryTable();
    // The grid's row can be older than the database. After the refresh a failed Locate means the
    // query has gone, and the view is reopened to show that.
    TblBrdQry->Refresh();
    if (!TblBrdQry->Locate(QStringLiteral("Qry_No"), qryNo)) {
        Reopen(lcQueries);
        return;
    }
    // Kept both to notice a new name and to restore it if the list cannot follow.
    const QString oldName = TblBrdQry->FieldByName(QStringLiteral("Name"))->AsString();
    TblBrdQry->Edit();
    if (!EditRecord(TblBrdQry, QStringLiteral("BrdQry"), QStringLiteral("Редактирование запроса"), ReadOnly())) {
        if (TblBrdQry->State() != dsBrowse)
            TblBrdQry->Cancel();
        return;
    }
    const QString name = TblBrdQry->FieldByName(QStringLiteral("Name"))->AsString();
    if (name != oldName) {
        // The query is already posted under its new name here. If the list refuses, the name alone
        // is put back by a second post; the other changes of the dialog stay.
        if (!RenameOwnedList(qryNo, ListOfQuery, OwnedListName(name))) {
            TblBrdQry->Edit();
            TblBrdQry->FieldByName(QStringLiteral("Name"))->SetAsString(oldName);
            TblBrdQry->Post();
        } else {
            RenameQueryNode(GetTreeView(), qryNo, name);
        }
    }
    Reopen(lcQueries, qryNo);
}

void TFormBridge::PopItemQueryDeleteClick()
{
    const qint32 qryNo = KeyOf(QueryBrdQry, QStringLiteral("Qry_No"));
    if (qryNo < 0)
        return;
    // Line breaks are taken out so that a name of several lines stays one quoted phrase in the
    // question.
    const QString name = LineBreaksToBlanks(TextOf(QueryBrdQry, QStringLiteral("Name")));
    if (ShowMessageBox(DeleteWarning + Format(QStringLiteral("запрос \"%s\" и принадлежащий ему список?"), {name}),
                       QStringLiteral("Удаление запроса"), MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    TWaitCursor wait;
    // Taken while the row is still there; after the delete its place in the grid could not be
    // told. It gives the cursor its new row at the end.
    const qint32 neighbour = NeighbourKey(QueryBrdQry, QStringLiteral("Qry_No"));
    // A query whose list went is still deleted.
    const QVariant listNo = WorkDb()->SelectValue(
        QStringLiteral("SELECT Lst_No FROM BrdList WHERE Lst_ObjectType = ? AND Lst_Object = ?"), {ListOfQuery, qryNo});
    {
        // Query, list items and list go in one transaction, so a failure in between cannot leave a
        // list whose owner is gone.
        TDatabase *db = WorkDb();
        TTransaction transaction(db);
        db->ExecSQL(QStringLiteral("DELETE FROM BrdQry WHERE Qry_No = ?"), {qryNo});
        if (!listNo.isNull()) {
            db->ExecSQL(QStringLiteral("DELETE FROM BrdLItem WHERE List = ?"), {listNo});
            db->ExecSQL(QStringLiteral("DELETE FROM BrdList WHERE Lst_No = ?"), {listNo});
        }
        transaction.Commit();
    }
    // Nodes are removed after the commit. Had a statement failed, the exception would have left
    // the method with the tree untouched.
    DeleteQueryNode(GetTreeView(), qryNo);
    if (!listNo.isNull())
        DeleteListNode(GetTreeView(), listNo.toInt());
    for (TTable *table : {TblBrdQry, TblBrdList})
        if (table->Active())
            table->Refresh();
    MarkStale(lcLists);
    // The single-list view is marked as well, because it may be showing the list that has just
    // gone.
    MarkStale(lcList);
    Reopen(lcQueries, neighbour);
}

// ---- Bridge lists ----

void TFormBridge::PopItemListInsertClick()
{
    OpenListTables();
    TblBrdList->Append();
    if (!EditRecord(TblBrdList, QStringLiteral("BrdList"), QStringLiteral("Создание списка"), false)) {
        if (TblBrdList->State() != dsBrowse)
            TblBrdList->Cancel();
        return;
    }
    // The record needs no owner set here: ListBeforePost has made it a user list when the kind was
    // left empty.
    const qint32 listNo = TblBrdList->FieldByName(QStringLiteral("Lst_No"))->AsInteger();
    Reopen(lcLists, listNo);
    if (TPass_Any *level = LevelAt(GetTreeView() ? GetTreeView()->Selected() : nullptr))
        level->AddListNode(listNo, TblBrdList->FieldByName(QStringLiteral("Lst_Name"))->AsString());
}

void TFormBridge::PopItemListEditClick()
{
    const qint32 listNo = KeyOf(QueryBrdLst, QStringLiteral("Lst_No"));
    if (listNo < 0)
        return;
    OpenListTables();
    TblBrdList->Refresh();
    // The list may have been deleted since the grid was read; then the view is reopened and no
    // dialog comes up.
    if (!TblBrdList->Locate(QStringLiteral("Lst_No"), listNo)) {
        Reopen(lcLists);
        return;
    }
    const int kind = TblBrdList->FieldByName(QStringLiteral("Lst_ObjectType"))->AsInteger();
    // The dialog still opens for these lists, but for reading. The name of an owned list follows
    // its owner through RenameOwnedList and is not edited here; a kind of 0 is treated like a user
    // list.
    const bool fixed = listNo == 0 || (kind != ListOfUser && kind != 0) || ReadOnly();
    const QString oldName = TblBrdList->FieldByName(QStringLiteral("Lst_Name"))->AsString();
    TblBrdList->Edit();
    if (!EditRecord(TblBrdList, QStringLiteral("BrdList"), QStringLiteral("Редактирование списка"), fixed)) {
        if (TblBrdList->State() != dsBrowse)
            TblBrdList->Cancel();
        return;
    }
    // Compared after the post, so a default name put in by ListBeforePost reaches the tree too.
    const QString name = TblBrdList->FieldByName(QStringLiteral("Lst_Name"))->AsString();
    if (name != oldName)
        RenameListNode(GetTreeView(), listNo, name);
    Reopen(lcLists, listNo);
}

void TFormBridge::PopItemListDeleteClick()
{
    const qint32 listNo = KeyOf(QueryBrdLst, QStringLiteral("Lst_No"));
    if (listNo < 0)
        return;
    const QString name = TextOf(QueryBrdLst, QStringLiteral("Lst_Name"));
    const QString caption = QStringLiteral("Удаление списка");
    if (listNo == 0) {
        ShowMessageBox(Format(QStringLiteral("Список %s нельзя удалить!"), {name}), caption,
                       MB_OK | MB_ICONINFORMATION);
        return;
    }
    // A null kind comes back as -1, so the test below, which asks for a kind above 0, lets such a
    // list be deleted like a user list.
    const int kind = KeyOf(QueryBrdLst, QStringLiteral("Lst_ObjectType"));
    if (kind != ListOfUser && kind > 0) {
        ShowMessageBox(Format(QStringLiteral("Для удаления списка \"%s\" необходимо удалить объект, которому он "
                                             "принадлежит."),
                              {name}),
                       caption, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (ShowMessageBox(DeleteWarning + Format(QStringLiteral("список %s?"), {name}), caption,
                       MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    TWaitCursor wait;
    // Read before DeleteList, while the current row still has its neighbours.
    const qint32 neighbour = NeighbourKey(QueryBrdLst, QStringLiteral("Lst_No"));
    DeleteList(listNo);
    Reopen(lcLists, neighbour);
}

// ---- The list's owner ----

void TFormBridge::UpdateGotoOwnerItem()
{
    const TDataSet *lists = QueryBrdLst;
    const int kind = KeyOf(lists, QStringLiteral("Lst_ObjectType"));
    static const QString captions[] = {QStringLiteral("Перейти к &Запросу"), QStringLiteral("Перейти к &Расчету"),
                                       QStringLiteral("Перейти к &Плану ремонта")};
    // KeyOf gives -1 for a null kind or an empty grid, so user lists and a missing row both fall
    // outside the range and disable the item.
    const bool owned = kind >= ListOfQuery && kind <= ListOfRepairPlan;
    // The kind less one is the index into the captions and the images: kind 2, a calculation,
    // takes index 1, "Перейти к &Расчету" with image 38. A new owner kind needs an entry in both
    // tables and a wider range.
    PopItemListBridgesGotoQuery->setText(owned ? captions[kind - 1] : QStringLiteral("Нельзя перейти"));
    PopItemListBridgesGotoQuery->setEnabled(owned);
    PopItemListBridgesGotoQuery->setProperty("ImageIndex",
                                             owned ? QVariant(QList<int>{25, 38, 48}.at(kind - 1)) : QVariant());
}

namespace {

std::map<int, TFormBridge::TListOwnerGoto> &ListOwnerGotos()
{
    // A local static is built at its first use, so a handler can be registered from another file's
    // static initialization whatever the order.
    static std::map<int, TFormBridge::TListOwnerGoto> gotos;
    return gotos;
}

// Reports whether a handler for calculations is installed and not empty. It uses find, because
// operator[] would add an empty entry merely by asking.
const TRequiredSeam LoadPassageOwnerSeam("TFormBridge::SetListOwnerGoto(ListOfLoadPassage)", [] {
    const auto found = ListOwnerGotos().find(TFormBridge::ListOfLoadPassage);
    return found != ListOwnerGotos().end() && bool(found->second);
});

} // namespace

void IBridgeServices::SetListOwnerGoto(int kind, TListOwnerGoto gotoOwner)
{
    // A second call for the same kind replaces the earlier handler.
    ListOwnerGotos()[kind] = std::move(gotoOwner);
}

void TFormBridge::PopItemGotoOwnerClick()
{
    const int kind = KeyOf(QueryBrdLst, QStringLiteral("Lst_ObjectType"));
    const qint32 owner = KeyOf(QueryBrdLst, QStringLiteral("Lst_Object"));
    if (kind == ListOfRepairPlan) {
        // The plan under "Задачи" / "Планирование ремонта", on the bridge when its list is shown.
        const qint32 planBridge = GetViewKind() == lcList ? KeyOf(QueryListBridges, QStringLiteral("Brd_No")) : -1;
        // The plan's level may not exist in the tree yet, so its folder is asked to find or build
        // it by the plan's key.
        TPass_Any *plans = LevelAt(FindSubNode(GetTreeView(), 3, 3));
        TPass_Any *plan = plans ? LevelAt(plans->FindOrBuildChild(owner)) : nullptr;
        if (!plan)
            Abort();
        plan->MakeCurrent();
        // Going to the bridge is an extra: with no grid or a closed dataset the plan is still
        // shown.
        TDBGridEh *grid = plan->Form()->GetBridgeGrid();
        if (planBridge >= 0 && grid && grid->DataSet() && grid->DataSet()->Active())
            grid->DataSet()->Locate(QStringLiteral("Bridge"), planBridge);
        return;
    }
    // Read before MakeCurrent, since switching the level may change both the view kind and the
    // rows of QueryListBridges.
    const qint32 bridge = GetViewKind() == lcList ? KeyOf(QueryListBridges, QStringLiteral("Brd_No")) : -1;
    if (kind != ListOfQuery) {
        // A calculation is reached through its own form, which app/ installs.
        ListOwnerGotos().at(kind)(this, owner, bridge);
        return;
    }
    TPass_Any *level = LevelAt(FindQueryNode(GetTreeView(), owner, true));
    if (!level)
        Abort();
    level->MakeCurrent();
    if (bridge >= 0 && QueryQryBridgesList->Active())
        QueryQryBridgesList->Locate(QStringLiteral("Bridge"), bridge);
}

// ---- List members ----

qint32 TFormBridge::ShownList()
{
    // Gives -1 when the view shows no list, and may give 0 for the list of every bridge, so
    // callers that change a list ask for more than 0.
    const quint8 view = GetViewKind();
    if (view == lcList) {
        // The bound parameter says which list the bridges on screen were read for; the cursor in
        // the grid of lists may stand elsewhere.
        TQuery::TParam *list = QueryListBridges->ParamByName(QStringLiteral("List"));
        return list->Bound() && !list->IsNull() ? list->Value().toInt() : -1;
    }
    if (view != lcQuery)
        return -1;
    TQuery::TParam *query = QueryQryBridgesList->ParamByName(QStringLiteral("Query"));
    if (!query->Bound() || query->IsNull())
        return -1;
    // In the query view the parameter holds the query, so its list is looked up by owner. The
    // result is -1 when the query has none.
    const QVariant list =
        WorkDb()->SelectValue(QStringLiteral("SELECT Lst_No FROM BrdList WHERE Lst_ObjectType = ? AND Lst_Object = ?"),
                              {ListOfQuery, query->Value()});
    return list.isNull() ? -1 : list.toInt();
}

bool TFormBridge::DeleteMarkedBridges(TDBGridEh *grid, int kind, qint32 id)
{
    // Returns true once bridges were removed and false when the user said no; having nothing to
    // work on breaks off through Abort.
    RequireMarkedRows(grid, 2);
    const QList<qint32> ids = GetMarkedIds(grid);
    // Marks of rows that have gone since leave nothing to remove.
    if (ids.isEmpty())
        Abort();
    const int count = int(ids.size());
    const QString noun = PluralNoun(QStringLiteral("мост"), count);
    // A calculation's or a plan's list is found by its owner; the lists and queries of this form are shown here.
    const bool owned = kind == 2 || kind == 3;
    // Called after the questions have been answered, so a refusal costs no lookup.
    const auto listNumber = [&] {
        if (!owned)
            return ShownList();
        // Copies, because LocateBridgeList may change what it is given, while kind and id are
        // still needed as passed for RemoveBridgesFromList.
        int ownerKind = kind;
        qint32 owner = id;
        QString name;
        qint32 listNo = -1;
        LocateBridgeList(ownerKind, owner, name, listNo);
        return listNo;
    };
    // Ctrl and Shift held together turn the command from taking bridges off a list into deleting
    // them from the database.
    const Qt::KeyboardModifiers keys = QGuiApplication::keyboardModifiers();
    if ((keys & Qt::ShiftModifier) && (keys & Qt::ControlModifier)) {
        const QString caption = QStringLiteral("Удаление мостов из базы данных");
        // The second question, which states the number, is put only after a yes to the first. Both
        // have "No" as the default button.
        if (ShowMessageBox(DeleteWarning + QStringLiteral("из базы данных отмеченные в списке мосты?"), caption,
                           MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2)
                != IDYES
            || ShowMessageBox(DeleteWarning + Format(QStringLiteral("из базы данных %d %s?"), {count, noun}), caption,
                              MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2)
                   != IDYES)
            return false;
        // Found before the bridges are deleted and the view is reopened, so it still names the
        // list the command was given for.
        const qint32 listNo = listNumber();
        {
            TWaitCursor wait;
            DeleteBridges(ids);
        }
        // The clipboard may name bridges that were just deleted, so its block is dropped.
        if (ClipboardBridge()->GetBridges())
            ClipboardBridge()->ClearBridges();
        MarkBridgeViewsStale();
        if (TQuery *query = qobject_cast<TQuery *>(grid->DataSet())) {
            StepOffCurrentRecord(query);
            // The grid of a calculation or a plan belongs to another form, so reopening a view of
            // this one would not help it.
            if (!owned)
                Reopen(TLevelCode(GetViewKind()));
        }
        // If no list was found the number is -1, and the whole folder of lists is refreshed
        // instead.
        RefreshListNode(listNo);
        return true;
    }
    if (ShowMessageBox(Format(QStringLiteral("Удалить из текущего списка %d %s?"), {count, noun}),
                       QStringLiteral("Удаление мостов из списка"), MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return false;
    const qint32 listNo = listNumber();
    // List 0 stops here: a bridge cannot be taken off the list of every bridge, just deleted from
    // the database.
    if (listNo <= 0 || !Browser())
        Abort();
    if (owned)
        if (TQuery *query = qobject_cast<TQuery *>(grid->DataSet()))
            StepOffCurrentRecord(query);
    // Gets kind and id as they were passed in, next to the list number worked out above.
    Browser()->RemoveBridgesFromList(listNo, kind, ids, id);
    return true;
}

void TFormBridge::GotoWayBridge(qint32 wayNo, qint32 brdNo)
{
    // KeyOf yields -1 when there is no row or the bridge has no road, and then there is nowhere to
    // go.
    if (wayNo < 0)
        Abort();
    TPass_Any *level = LevelAt(FindWayBridgesNode(FindWayNode(GetTreeView(), wayNo, true)));
    if (!level)
        Abort();
    level->MakeCurrent();
    // Done after MakeCurrent, so that the search runs in the road's own bridges. A bridge of -1
    // leaves the cursor where it is.
    if (brdNo >= 0 && QueryBridge->Active())
        QueryBridge->Locate(QStringLiteral("Brd_No"), brdNo);
}

void TFormBridge::GotoListBridge(qint32 listNo, qint32 brdNo)
{
    // Unlike the commands that change a list, this one accepts 0.
    if (listNo < 0)
        Abort();
    // A list created or renamed since the view was read would be missing from it, so a stale view
    // is read again before the switch.
    ReopenIfStale(lcLists);
    TPass_Any *level = LevelAt(FindListNode(GetTreeView(), listNo, true));
    if (!level)
        Abort();
    level->MakeCurrent();
    if (brdNo >= 0 && QueryListBridges->Active())
        QueryListBridges->Locate(QStringLiteral("Brd_No"), brdNo);
}

void TFormBridge::PasteBridgesToList(qint32 listNo, TQuery *query)
{
    // The refusals come first, the lookup of deleted bridges next, then the question, and the
    // write last, so no question is asked for a paste already ruled out.
    const std::optional<TBridgeClipRec> clip = ClipboardBridge()->GetBridges();
    if (!clip || listNo <= 0 || !Browser())
        return;
    const QString text = ClipboardBridge()->Text();
    // A refusal or a failure leaves the clipboard as it was: the user pastes again without copying again.
    if (clip->SourceList == listNo) {
        ShowMessageBox(Format(QStringLiteral("Нельзя вставить %s.\r\nИсходный и конечный списки совпадают."), {text}),
                       QStringLiteral("Добавление мостов в список"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    const QString failed = QStringLiteral("Вставка не выполнена");
    // This form's bridge lists name the bridge Brd_No; the query's list and the tasks' pages name it Bridge.
    const TField *key = nullptr;
    if (query && query->Active())
        key = query->FindField(query == QueryQryBridgesList || !query->FindField(QStringLiteral("Brd_No"))
                                   ? QStringLiteral("Bridge")
                                   : QStringLiteral("Brd_No"));
    // A single bridge is looked for in the rows on screen, to say at once that it is there. For
    // several, duplicates show up afterwards in the number added.
    if (clip->Single >= 0 && key) {
        for (int row = 0; row < query->DisplayRowCount(); ++row)
            if (query->RowValue(row, key).toInt() == clip->Single) {
                ShowMessageBox(Format(QStringLiteral("%s уже есть в текущем списке."), {text}), failed,
                               MB_OK | MB_ICONINFORMATION);
                return;
            }
    }
    // A cut without a source list comes from a road. Moving means taking the bridges off a source
    // list, and here there is none.
    if (clip->IsCut() && clip->SourceList < 0) {
        ShowMessageBox(QStringLiteral("Нельзя переместить мосты из дороги в список.\r\nМожно только скопировать."),
                       failed, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (clip->TooLarge()) {
        ShowMessageBox(Format(QStringLiteral("В буфере обмена слишком много мостов (%d).\r\n\r\nЗа один раз можно "
                                             "вставить не более 100 000 мостов."),
                              {clip->Count}),
                       QStringLiteral("Вставка мостов"), MB_OK | MB_ICONWARNING);
        return;
    }
    // A bridge deleted since it was cut or copied gets no list row; when all are gone the block names nothing.
    const QList<qint32> existing = ExistingBridges(clip->Bridges);
    if (existing.isEmpty()) {
        const bool one = clip->Bridges.size() == 1;
        ShowMessageBox((one ? QStringLiteral("Скопированный в буфер ") : QStringLiteral("Скопированные в буфер "))
                           + text + (one ? QStringLiteral(" был удален.") : QStringLiteral(" были удалены.")),
                       QStringLiteral("Вставка мостов"), MB_OK | MB_ICONWARNING);
        // Nothing in the block can be pasted any more, so unlike the refusals above this one
        // empties the clipboard.
        ClipboardBridge()->ClearBridges();
        return;
    }
    if (ShowMessageBox(Format(QStringLiteral("%s %s в текущий список?"),
                              {clip->IsCut() ? QStringLiteral("Переместить") : QStringLiteral("Добавить"), text}),
                       QStringLiteral("Вставка в список"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    TListPaste paste;
    paste.List = listNo;
    std::tie(paste.OwnerKind, paste.Owner) = ListOwner(listNo);
    paste.Bridges = existing;
    // The source is filled in for a move alone; a copy leaves it unset, so its source list stays
    // as it is.
    if (clip->IsCut()) {
        paste.SourceList = clip->SourceList;
        std::tie(paste.SourceKind, paste.SourceOwner) = ListOwner(clip->SourceList);
    }
    QList<qint32> added;
    {
        TWaitCursor wait;
        added = PasteBridgesIntoList(WorkDb(), paste);
    }
    // Counts what was on the clipboard, including bridges deleted since. With 5 copied, 1 deleted
    // and 1 already in the list, the message reports 3 of 5.
    const int total = int(clip->Bridges.size());
    const QString caption = QStringLiteral("Вставка мостов");
    // Leaves before the clipboard is cleared, so a cut that added nothing can still be pasted
    // elsewhere.
    if (added.isEmpty()) {
        ShowMessageBox(QStringLiteral("Все добавляемые мосты уже есть в текущем списке."), caption,
                       MB_OK | MB_ICONINFORMATION);
        return;
    }
    // A cut is used up by one paste, since its source has changed. A copy stays and can go into
    // further lists.
    if (clip->IsCut())
        ClipboardBridge()->ClearBridges();
    if (added.size() < total)
        ShowMessageBox(Format(QStringLiteral("Удалось добавить %d %s из %d."),
                              {int(added.size()), PluralNoun(QStringLiteral("мост"), int(added.size())), total}),
                       caption, MB_OK | MB_ICONINFORMATION);
    MarkBridgeViewsStale();
    // The list the cut emptied is shown anew where it stands (a calculation's list by its own form).
    if (clip->IsCut())
        Browser()->RefreshListViews(paste.SourceList, false);
    const quint8 view = GetViewKind();
    // The view is reopened on the first bridge added; the early return above guarantees there is
    // one.
    if (view == lcQuery || view == lcList)
        Reopen(TLevelCode(view), added.constFirst());
    RefreshListNode(listNo);
    // A task's page of bridges belongs to its own form, which hears of the change from the browser.
    if (paste.OwnerKind == ListOfLoadPassage || paste.OwnerKind == ListOfRepairPlan)
        Browser()->RefreshListViews(listNo, false);
}

// ---- Export ----

void TFormBridge::BuildExportMenu(QMenu *menu)
{
    // The entries of the previous opening go first, otherwise the folders would pile up.
    menu->clear();
    const TVelmarodConfig *config = GetConfig();
    if (!config)
        return;
    const QStringList folders = config->Reopen()->Strings();
    // The first folder is left out: A, B, C give "&1 B" and "&2 C". The enabling test in
    // UpdateQueryListItems relies on this start.
    for (int i = 1; i < folders.size(); ++i) {
        // The folder is put in last, so a percent sign inside a path is not taken for a
        // placeholder.
        QAction *item = menu->addAction(QStringLiteral("&%1 %2").arg(i).arg(folders.at(i)));
        item->setData(i);
        item->setStatusTip(QStringLiteral("Экспорт текущего списка в базу данных \"%1\"").arg(folders.at(i)));
        item->setProperty("HelpContext", 5526);
        // A copy for the handler, since the string list is gone by the time the item is clicked.
        const QString folder = folders.at(i);
        ConnectGuarded(item, &QAction::triggered, this, [this, folder] {
            // Asked at the click and checked again, so the export takes the list on screen at that
            // moment and does not run for list 0.
            const qint32 listNo = ShownList();
            if (listNo <= 0)
                return;
            const QString name =
                WorkDb()
                    ->SelectValue(QStringLiteral("SELECT Lst_Name FROM BrdList WHERE Lst_No = ?"), {listNo})
                    .toString();
            TFormListExport::Execute(GetBrowser(), name, GetDatabaseNumber(), listNo, folder);
        });
    }
}

// ---- The run ----

void TFormBridge::RunQuery()
{
    const qint32 qryNo = KeyOf(QueryBrdQry, QStringLiteral("Qry_No"));
    if (qryNo < 0)
        return;
    // Passed by reference, so they are kept apart from qryNo, which has to reach RunQueryPages
    // unchanged together with the number of the query's list.
    int kind = ListOfQuery;
    qint32 id = qryNo;
    QString name;
    qint32 listNo = -1;
    LocateBridgeList(kind, id, name, listNo);
    RunQueryPages(qryNo, listNo);
}
