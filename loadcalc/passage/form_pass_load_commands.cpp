// The commands of the load-passage form: the calculations' record dialog, deletion and filter, the vehicle's
// checks, and the calculation of one bridge or of the list.

#include "loadcalc/passage/form_pass_load.h"

#include "framework/controls/my_page_control.h"
#include "framework/controls/my_tree_view.h"
#include "framework/grid_tools/grid_utils.h"
#include "framework/routines/data_utils.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "framework/settings/without_prompt.h"
#include "loadcalc/loads/float_list.h"
#include "loadcalc/loads/load.h"
#include "loadcalc/loads/load_record.h"
#include "loadcalc/passage/form_calc_bridges.h"
#include "loadcalc/passage/form_pass_load_filter.h"
#include "loadcalc/passage/passage_data.h"
#include "loadcalc/passage/passage_rules.h"
#include "loadcalc/span/bridge_passage.h"
#include "loadcalc/span/calc_log.h"
#include "passport/bridge/bridge_services.h"
#include "passport/bridge/module_bridge.h"
#include "passport/navigator/module_tree.h"
#include "passport/navigator/obj_any.h"
#include "passport/navigator/record_nodes.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/shell/shell_open.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/wait_cursor.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTreeWidgetItem>

#include <optional>

namespace {

// The owner type under which a calculation's bridge list is kept: EditCalculation matches it
// against Lst_ObjectType together with the calculation's number, and the bridge services get the
// same value when bridges are deleted or the owned lists are filtered.
constexpr int ListKind = 2;
// During a batch the results are committed at least this often (ms): a kill loses no more, and the run does not
// wait for a disk write per bridge.
constexpr int CommitInterval = 1000;

// Another copy holds what the calculation reads or writes (after the busy timeout).
bool OtherCopyHolds(const std::exception &error)
{
    // The cast gives null for exceptions that are not database errors, so those never count as
    // busy. CalcCurrentBridge and CalcAndStoreCurrent turn a true answer into psBusy, which leaves
    // the stored result of the bridge untouched.
    const auto *db = dynamic_cast<const EDatabaseError *>(&error);
    return db
           && (db->Kind() == TDbErrorKind::TableBusy || db->Kind() == TDbErrorKind::RecordLocked
               || db->Kind() == TDbErrorKind::FileLocked);
}

TDatabase *WorkDb()
{
    return OpenDatabaseByAlias(MainDatabaseName());
}

// A null field becomes an empty string, which EditValues turns back into a null date. A set field
// loses its time part, because only the ISO date is kept.
QString IsoDateOf(const TField *field)
{
    return field->IsNull() ? QString() : DateTimeToQDateTime(field->AsDateTime()).date().toString(Qt::ISODate);
}

TDateTime DateTimeOfIso(const QString &text)
{
    // Only the first ten characters are read, so "2024-03-05 10:15" gives 5 March 2024 at
    // midnight. Text that is not an ISO date gives 0 instead of an error.
    const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    return date.isValid() ? QDateTimeToDateTime(QDateTime(date, QTime())) : 0;
}

// The unique violation of the dialog's name, or of the owned list's.
bool TakenName(const std::exception &error, QString *table)
{
    // Beside the yes or no, the caller gets the name of the table that refused the row, since one
    // save can collide either on the calculation or on its owned bridge list. The output is
    // written only when the answer is true.
    const auto *db = dynamic_cast<const EDatabaseError *>(&error);
    if (!db || (db->Kind() != TDbErrorKind::UniqueIndex && db->Kind() != TDbErrorKind::KeyViolation))
        return false;
    *table = db->TableName();
    return true;
}

} // namespace

// The replaceable calculation behind SetBridgeCalculation. CalcCurrentBridge asks for it at each
// bridge and falls back to CalcBridgePassage while it is empty.
TFormPassLoad::TBridgeCalculation &PassLoadCalculation();

// ---- The record dialog ----

bool TFormPassLoad::EditValues(const QString &caption, TPassLoadValues &values, bool isNew)
{
    // The dialog edits a copy in memory: the rows are written afterwards, in one transaction.
    TMemTable copy;
    // The field pointers stay owned by the table and are used both by the handler below and after
    // the dialog closes, so they must not outlive the copy. The sizes limit the name to 50 and the
    // note to 100 characters.
    TField *name = copy.AddField(std::make_unique<TStringField>(QStringLiteral("Pld_Name"), 50));
    TField *date = copy.AddField(std::make_unique<TDateField>(QStringLiteral("Pld_Date")));
    TField *note = copy.AddField(std::make_unique<TStringField>(QStringLiteral("Pld_Note"), 100));
    copy.Open();
    copy.Append();
    name->SetAsString(values.Name);
    if (!values.Date.isNull())
        date->SetAsDateTime(DateTimeOfIso(values.Date.toString()));
    note->SetAsString(values.Note);
    // The defaults are filled in on posting, so the user can leave the fields empty. A blank name
    // is replaced for new and existing calculations alike, while today's date is given only to a
    // new one: an existing calculation may have its date cleared on purpose.
    copy.BeforePost.Set(this, [isNew, name, date](TDataSet *) {
        if (name->AsString().trimmed().isEmpty())
            name->SetAsString(QStringLiteral("Расчет без имени"));
        if (isNew && date->IsNull())
            date->SetAsDateTime(Date());
    });
    copy.AfterPost.Set(this, [](TDataSet *) {});
    TFormDlgInput *dialog = CreateRecordDialog(QStringLiteral("PassLoad"));
    // The guard is declared after the copy and therefore runs before the copy is destroyed, so the
    // dialog never points at a dead data set, whichever way the function is left.
    const auto free = qScopeGuard([dialog] { delete dialog; });
    dialog->EditDataSet = &copy;
    dialog->setWindowTitle(caption);
    if (ReadOnly())
        dialog->DBInpListBox->SetReadOnly(true);
    // In read-only mode the dialog still opens for viewing, but even OK counts as a refusal, so
    // the callers' write loops end without touching the database.
    if (dialog->ShowModal() != mrOk || ReadOnly())
        return false;
    values.Name = name->AsString();
    const QString iso = IsoDateOf(date);
    values.Date = iso.isEmpty() ? QVariant() : QVariant(iso);
    values.Note = note->AsString();
    return true;
}

// True means that the calculation can be seen: no filter is on, the row is found under it, or the
// user agreed to drop the filter. False means it stays hidden, and EditCalculation then takes its
// node out of the tree.
bool TFormPassLoad::ShowHiddenByFilter(qint32 key, const QString &caption, const QString &question)
{
    if (!FilterOn() || (QueryPassLoad->Active() && QueryPassLoad->Locate(QStringLiteral("Pld_No"), key)))
        return true;
    if (ShowMessageBox(question, caption, MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
        return false;
    // The setting must be changed before ApplyDateFilter, which builds its condition from the
    // settings; in the other order the old filter would simply be applied again. The list is then
    // reopened on the key so that the revealed calculation becomes current.
    if (TVelmarodConfig *config = GetConfig())
        config->SetPassLoadDateFilter(dfNone);
    ApplyDateFilter();
    ReopenPassLoads(key);
    RefreshSelectedNode(GetTreeView());
    return true;
}

void TFormPassLoad::TellTakenName(const QString &table, const QString &name)
{
    // A calculation's name also gives the name of its owned bridge list, so a free calculation
    // name can still fail on BrdList. The message then shows the derived list name, which the user
    // would not recognise from what was typed.
    if (table.compare(QStringLiteral("BrdList"), Qt::CaseInsensitive) == 0)
        ShowMessageBox(Format(QStringLiteral("Нельзя создать принадлежащий объекту список.\nСписок \"%s\" уже "
                                             "существует."),
                              {PassLoadListName(name)}),
                       QStringLiteral("Ошибка создания объекта"), MB_OK | MB_ICONERROR);
    else
        ShowMessageBox(GetUniqueNameMessage(), QStringLiteral("Ошибка"), MB_OK | MB_ICONERROR);
}

void TFormPassLoad::AfterListsChanged()
{
    if (IBridgeServices *bridges = BridgeServices())
        bridges->ListsChanged();
}

void TFormPassLoad::CreateCalculation()
{
    if (ReadOnly() || !m_databaseOpen)
        return;
    const QString caption = QStringLiteral("Создание нового расчета");
    TPassLoadValues values;
    qint32 pldNo = -1;
    // The loop keeps the typed values between attempts: a taken name is reported and the dialog
    // opens again with the same entries. It ends on a successful insert, on a cancelled dialog, or
    // by letting any other error through.
    for (;;) {
        if (!EditValues(caption, values, true))
            return;
        try {
            pldNo = InsertPassLoad(WorkDb(), values);
            break;
        } catch (const std::exception &error) {
            QString table;
            if (!TakenName(error, &table))
                throw;
            TellTakenName(table, values.Name);
        }
    }
    AfterListsChanged();
    ReopenPassLoads(pldNo);
    // A tree node is added only when the new row is visible in the list, and only if the selected
    // node is a folder of records. A row hidden by the filter goes to the question below, and
    // agreeing there refreshes the selected node instead.
    if (!FilterOn() || QueryPassLoad->Locate(QStringLiteral("Pld_No"), pldNo)) {
        if (auto *folder =
                dynamic_cast<IRecordFolder *>(LevelOfNode(GetTreeView() ? GetTreeView()->Selected() : nullptr)))
            folder->AddRecordNode(pldNo, values.Name);
        return;
    }
    ShowHiddenByFilter(pldNo, caption,
                       QStringLiteral("Созданный расчет не удовлетворяет текущим условиям фильтрации.\nЧтобы его "
                                      "увидеть необходимо убрать фильтр.\nУбрать фильтрацию сейчас?"));
}

void TFormPassLoad::EditCalculation()
{
    // On the calculation's own page the shown calculation is edited, elsewhere the current row of
    // the list. With neither, the command turns into creating a new calculation.
    const qint32 pldNo = GetViewKind() == lcPassLoad ? m_shown : CurrentPassLoad();
    if (pldNo < 0) {
        CreateCalculation();
        return;
    }
    TDatabase *db = WorkDb();
    // The row is read afresh from the database rather than from the open list, which may be out of
    // date. The three columns travel as one value split at character 31; without COALESCE an empty
    // date or note would make the whole value NULL and look like a deleted row.
    const QVariant stored = db->SelectValue(
        QStringLiteral("SELECT Pld_Name || char(31) || COALESCE(Pld_Date, '') || char(31) || COALESCE(Pld_Note, '') "
                       "FROM PassLoad WHERE Pld_No = ?"),
        {pldNo});
    if (stored.isNull()) {
        ReopenPassLoads(-1);
        DatabaseError(TDbErrorKind::RecordDeleted, {}, QStringLiteral("PassLoad"));
    }
    const QStringList parts = stored.toString().split(QChar(31));
    TPassLoadValues values{parts.value(0), parts.value(1).isEmpty() ? QVariant() : QVariant(parts.value(1)),
                           parts.value(2)};
    // Kept from before the dialog, because EditValues overwrites the values. Only a real change of
    // name touches the tree nodes and the lists view.
    const QString oldName = values.Name;
    const QString caption = QStringLiteral("Редактирование расчета");
    for (;;) {
        if (!EditValues(caption, values, false))
            return;
        try {
            UpdatePassLoad(db, pldNo, values);
            break;
        } catch (const std::exception &error) {
            QString table;
            if (!TakenName(error, &table))
                throw;
            TellTakenName(table, values.Name);
        }
    }
    if (values.Name != oldName) {
        RenamePassLoadNode(GetTreeView(), pldNo, LineBreaksToBlanks(values.Name));
        // The owned list is named after the calculation, so its node has to follow the new name.
        // No such list simply means there is no node to rename.
        if (const QVariant list = db->SelectValue(
                QStringLiteral("SELECT Lst_No FROM BrdList WHERE Lst_ObjectType = ? AND Lst_Object = ?"),
                {ListKind, pldNo});
            !list.isNull())
            RenameListNode(GetTreeView(), list.toInt(), PassLoadListName(values.Name));
        AfterListsChanged();
    }
    ReopenPassLoads(pldNo);
    if (GetBrowser())
        if (auto *browser = Browser())
            browser->RefreshCaption();
    if (!ShowHiddenByFilter(pldNo, caption,
                            QStringLiteral("Измененный расчет не удовлетворяет текущим условиям фильтрации.\nЧтобы его "
                                           "увидеть, необходимо убрать фильтр.\n\nУбрать фильтрацию сейчас?")))
        DeletePassLoadNode(GetTreeView(), pldNo);
}

void TFormPassLoad::DeleteCalculations()
{
    if (ReadOnly() || CurrentPassLoad() < 0)
        return;
    const int count = RequireMarkedRows(DBGridPassLoad, 3);
    // The numbers are collected before anything is deleted, since the tree clean-up and the search
    // for a neighbour below both need them after the rows are gone from the database.
    const QList<qint32> numbers = GetMarkedIds(DBGridPassLoad);
    const QString question =
        QStringLiteral("Внимание! Восстановить данные будет невозможно.\r\rУдалить ")
        + Format(QStringLiteral("из базы данных %d %s?"), {count, PluralNoun(QStringLiteral("расчет"), count)});
    // The second button, No, is the default, so a hasty Enter does not delete anything.
    if (ShowMessageBox(question, QStringLiteral("Удаление расчетов"), MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    {
        TWaitCursor wait;
        DeletePassLoads(WorkDb(), numbers);
    }
    for (qint32 number : std::as_const(numbers))
        DeletePassLoadNode(GetTreeView(), number);
    AfterListsChanged();
    // The list has not been reopened yet and still shows the deleted rows, so the row to stand on
    // next is searched in it: the first surviving one at or below the current position. With rows
    // 5, 6, 7, 8, the cursor on 6 and 6 and 7 deleted, this gives 8. If nothing survives below, -1
    // is passed on.
    qint32 neighbour = -1;
    if (QueryPassLoad->Active())
        for (int row = 0; row < QueryPassLoad->DisplayRowCount() && neighbour < 0; ++row) {
            const qint32 key =
                QueryPassLoad->RowValue(row, QueryPassLoad->FieldByName(QStringLiteral("Pld_No"))).toInt();
            if (!numbers.contains(key) && row >= QueryPassLoad->DisplayRow())
                neighbour = key;
        }
    ReopenPassLoads(neighbour);
    if (Browser())
        Browser()->RefreshCaption();
}

void TFormPassLoad::DeleteMarkedBridges()
{
    if (ReadOnly() || m_shown < 0 || !IsBridgeListView())
        return;
    IBridgeServices *bridges = BridgeServices();
    if (!bridges || !Browser())
        Abort();
    // The current bridge and the marked ones are read before the deletion, because afterwards the
    // grid can no longer tell them. The list returns to the same bridge unless it was among the
    // deleted.
    const qint32 stay = CurrentBridge();
    const QList<qint32> ids = GetMarkedIds(DBGridBridges);
    if (!bridges->DeleteMarkedBridges(DBGridBridges, ListKind, m_shown))
        return;
    // The list of calculations shows bridge counts, so it has to be read again as well.
    m_listChanged = true;
    ReopenBridges(ids.contains(stay) ? -1 : stay);
}

// ---- The date filter ----

void TFormPassLoad::FilterCalculations()
{
    // Clicking a checkable menu item flips its mark by itself. This puts the mark back to the real
    // state, which also holds if the dialog is cancelled.
    PopItemFilter->setChecked(FilterOn());
    const TVelmarodConfig *config = GetConfig();
    // The settings are remembered before the dialog and compared after it, so that OK without a
    // change does not reopen the list. The two dates matter only for a range: with another kind of
    // filter a difference in them is ignored.
    const int filter = config ? config->PassLoadDateFilter() : 0;
    const TDateTime from = config ? config->PassLoadDateFrom() : 0;
    const TDateTime to = config ? config->PassLoadDateTo() : 0;
    TFormPassLoadFilter dialog(this);
    if (ExecModal(&dialog) != mrOk)
        return;
    if (config && config->PassLoadDateFilter() == filter
        && (filter != dfRange || (config->PassLoadDateFrom() == from && config->PassLoadDateTo() == to)))
        return;
    ApplyDateFilter();
    if (Browser())
        RefreshSelectedNode(GetTreeView());
}

void TFormPassLoad::ApplyDateFilter()
{
    const TVelmarodConfig *config = GetConfig();
    const int filter = config ? config->PassLoadDateFilter() : dfNone;
    m_filterFrom = {};
    m_filterTo = {};
    if (filter == dfRange && config) {
        m_filterFrom = DateTimeToQDateTime(config->PassLoadDateFrom()).date();
        m_filterTo = DateTimeToQDateTime(config->PassLoadDateTo()).date();
        OrderDateRange(m_filterFrom, m_filterTo);
    }
    // A range needs both dates. If either is invalid the condition stays empty, which means no
    // filter at all rather than an empty list.
    m_filterWhere = filter == dfRange && !(m_filterFrom.isValid() && m_filterTo.isValid())
                        ? QString()
                        : DateFilterWhere(filter, QStringLiteral("Pld_Date"));
    QStringList sql = QueryPassLoad->SQL();
    // The condition occupies a fixed line of the query text, replaced whole each time; an empty
    // string removes the filter. Any change to the layout of that SQL must keep PassLoadFilterLine
    // pointing at this line.
    sql[PassLoadFilterLine] = m_filterWhere;
    QueryPassLoad->Close();
    QueryPassLoad->SetSQL(sql);
    PopItemFilter->setChecked(FilterOn());
    if (IBridgeServices *bridges = BridgeServices()) {
        // The kind is derived from the finished condition, not from the setting, so a range with a
        // missing date is passed on as no filter, exactly as the list of calculations treats it.
        const auto kind = m_filterWhere.isEmpty()              ? IBridgeServices::TOwnedListFilter::None
                          : m_filterWhere.contains(u"IS NULL") ? IBridgeServices::TOwnedListFilter::NoDate
                                                               : IBridgeServices::TOwnedListFilter::Range;
        // The lists view is told only of a change: it reads its lists when first needed, not with the database.
        const QString applied = m_filterWhere + m_filterFrom.toString(Qt::ISODate) + m_filterTo.toString(Qt::ISODate);
        if (applied != m_ownedListFilter) {
            bridges->SetOwnedListFilter(ListKind, kind, m_filterFrom, m_filterTo);
            m_ownedListFilter = applied;
        }
    }
    m_listChanged = true;
    // Before the views are built nothing shows the list: the tree reads it when it first needs it.
    if (m_databaseOpen && ViewsBuilt() && GetBrowser() && GetBrowser()->isVisible())
        ReopenPassLoads();
}

// ---- The vehicle ----

void TFormPassLoad::LoadBeforePost(TDataSet *dataSet)
{
    if (dataSet->State() == dsInsert && DBInpLoad)
        DBInpLoad->ReloadEditor();
    StampEditDate(dataSet);
    // The fields are copied into a plain structure, checked and completed there, and written back.
    // An empty length or width is passed as a null value so that it is not taken for zero.
    TVehicleFields fields;
    const auto field = [dataSet](const char *name) {
        return dataSet->FieldByName(QLatin1String(name));
    };
    fields.LoadOfAxes = field("Load_LoadOfAxes")->AsString();
    fields.DistanceOfAxes = field("Load_DistanceOfAxes")->AsString();
    fields.WheelsTrack = field("Load_WheelsTrack")->AsString();
    fields.Length = field("Load_Length")->IsNull() ? QVariant() : QVariant(field("Load_Length")->AsFloat());
    fields.Width = field("Load_Width")->IsNull() ? QVariant() : QVariant(field("Load_Width")->AsFloat());
    const auto write = [&] {
        // A field is assigned only when its value really differs, so unchanged fields are left
        // alone. A null value clears the field instead of storing a zero.
        const auto set = [](TField *target, const QVariant &value) {
            if (value.isNull()) {
                if (!target->IsNull())
                    target->Clear();
            } else if (target->IsNull() || target->Value() != value) {
                target->SetValue(value);
            }
        };
        const auto setText = [](TField *target, const QString &text) {
            if (target->AsString() != text)
                target->SetAsString(text);
        };
        setText(field("Load_LoadOfAxes"), fields.LoadOfAxes);
        setText(field("Load_DistanceOfAxes"), fields.DistanceOfAxes);
        setText(field("Load_WheelsTrack"), fields.WheelsTrack);
        set(field("Load_NumberAxes"), fields.NumberAxes);
        set(field("Load_FullMass"), fields.FullMass);
        set(field("Load_Length"), fields.Length);
        set(field("Load_Width"), fields.Width);
    };
    try {
        CheckVehicleFields(fields, DBInpLoad);
    } catch (const EBadFloatList &) {
        // A bad number list stops the post, but whatever the check had already put into the fields
        // is written to the record first, so the user continues from it. The exception goes on so
        // that the record is not posted.
        write();
        throw;
    }
    write();
}

void TFormPassLoad::LoadAfterPost(TDataSet *dataSet)
{
    AnyTableCommit(dataSet);
    const QString name = dataSet->FieldByName(QStringLiteral("Load_Name"))->AsString();
    const QVariant mass = dataSet->FieldByName(QStringLiteral("Load_FullMass"))->Value();
    // The list of calculations is marked for rereading only when the vehicle's name or full mass
    // differs from the last one seen; edits of other fields do not cost a reread.
    if (name != m_listedName || mass != m_listedMass) {
        m_listChanged = true;
        m_listedName = name;
        m_listedMass = mass;
    }
}

// ---- Calculations ----

QString TFormPassLoad::BridgeHeading() const
{
    // The text comes from the current row of the bridge list, so it must be built before the list
    // moves on. It is requested only when the log is being written.
    const auto text = [this](const char *field) {
        return QueryBridges->FieldByName(QLatin1String(field))->AsString();
    };
    return QStringLiteral("\tРАСЧЕТ НА ПРОПУСК НАГРУЗКИ\r\n\t") + text("Cm_Name") + QStringLiteral(" на км ")
           + text("Cm_Kilometer") + QStringLiteral(" а/д ") + text("Way_Name") + QStringLiteral("\r\n");
}

bool TFormPassLoad::PrepareCalculation()
{
    // Unsaved edits are posted first, because the vehicle is built from the table's record and not
    // from the editor.
    if (TblLoad->Editing())
        PostWithoutPrompt(TblLoad);
    if (!QueryBridges->Active() || QueryBridges->IsEmpty())
        return false;
    TModuleBridge *module = BridgeModule();
    m_spanTable = module && module->TablesOpen() ? module->TblBuilding : nullptr;
    // The passport's span table is shared with the bridge pages. Its current span is remembered
    // and its controls are frozen, and FinishCalculation undoes both; every successful call must
    // therefore be paired with it.
    if (m_spanTable) {
        m_keptBuilding = m_spanTable->Active() && !m_spanTable->IsEmpty()
                             ? m_spanTable->FieldByName(QStringLiteral("Bld_No"))->Value()
                             : QVariant();
        m_spanTable->DisableControls();
    }
    TLoadRecordLines lines{DBInpLoad, DistanceOfAxesLine, LoadOfAxesLine, WheelsTrackLine};
    try {
        m_vehicle = CreateMovingLoad(
            TblLoad->Active() && !TblLoad->IsEmpty() ? ReadLoadRecord(*TblLoad) : TLoadRecord{}, lines);
    } catch (...) {
        // The callers set up their clean-up guard only after this function has succeeded, so a
        // failure in here must release the span table itself.
        FinishCalculation();
        throw;
    }
    if (m_vehicle->Count() == 0) {
        // The clean-up comes before the message, so the span table is not left frozen while the
        // box waits. The user is then taken to the vehicle's page, and Abort ends the command
        // without a further message.
        FinishCalculation();
        ShowMessageBox(QStringLiteral("Необходимо ввести нагрузку."), QStringLiteral("Расчет не выполнен"),
                       MB_OK | MB_ICONWARNING);
        PagesPassLoad->setCurrentWidget(TabLoad);
        Abort();
    }
    return true;
}

void TFormPassLoad::FinishCalculation()
{
    m_withLog = false;
    m_vehicle.reset();
    // Clearing the pointer below makes a second call harmless: the controls are enabled once for
    // each time they were disabled. The position is restored before that, so the views do not show
    // the jump.
    if (m_spanTable) {
        if (m_spanTable->Active() && !m_keptBuilding.isNull())
            m_spanTable->Locate(QStringLiteral("Bld_No"), m_keptBuilding);
        m_spanTable->EnableControls();
    }
    m_spanTable = nullptr;
    m_keptBuilding.clear();
}

TPassageResult TFormPassLoad::CalcCurrentBridge()
{
    const int bridge = CurrentBridge();
    TBridgePassageForm form;
    // The passport's span table is ranged on the passport's bridge and would find no span of another: the
    // calculation reads its own.
    form.Building = nullptr;
    form.Vehicle = m_vehicle.get();
    form.Reads = m_reads.get();
    // In a batch the factors come through the shared prepared reads; a single bridge has none and
    // uses the free function.
    form.StateFactors = m_reads ? m_reads->ReadStateFactors(bridge) : ReadStateFactors(bridge);
    form.CalcWithLog = m_withLog;
    if (m_withLog)
        form.BridgeHeading = BridgeHeading();
    try {
        const TBridgeCalculation &calculation = PassLoadCalculation();
        return calculation ? calculation(bridge, form) : CalcBridgePassage(bridge, form);
    } catch (const EAbort &) {
        // The crowd check told the user already.
    } catch (const std::exception &error) {
        if (OtherCopyHolds(error))
            return TPassageResult{psBusy, 0.0, 0.0};
    } catch (...) {
    }
    // Reached after an abort or any error other than a busy table: the bridge counts as not
    // calculated with zero factors, so one failing calculation does not stop a batch.
    return TPassageResult{psNotCalculated, 0.0, 0.0};
}

int TFormPassLoad::CalcAndStoreCurrent()
{
    const TPassageResult result = CalcCurrentBridge();
    // What another copy held is not a result: the bridge keeps the one it had.
    if (result.State == psBusy)
        return psBusy;
    // Storing can also meet a row held by another copy. That becomes psBusy as well, while other
    // storage errors go to the caller.
    try {
        return StoreCalcResult(result.State, false, result.RiskyFactor, result.AxisFactor);
    } catch (const std::exception &error) {
        if (!OtherCopyHolds(error))
            throw;
    }
    return psBusy;
}

int TFormPassLoad::StoreCalcResult(int state, bool moveNext, double risky, double axis)
{
    const qint32 bridge = CurrentBridge();
    if (m_shown < 0 || bridge < 0)
        return psNotCalculated;
    TDatabase *db = WorkDb();
    // A batch keeps its statements prepared; a single bridge prepares its own.
    std::optional<TPassProtocol> single;
    // The batch's protocol is taken only if it belongs to this database and to the shown
    // calculation. Otherwise a temporary one is made, held by the optional until the function
    // ends.
    TPassProtocol *protocol = m_protocol && m_protocol->Database() == db && m_protocol->PassLoad() == m_shown
                                  ? m_protocol.get()
                                  : &single.emplace(db, m_shown);
    QVariant storedState;
    QVariant storedRisky;
    QVariant storedAxis;
    const bool found = protocol->Read(bridge, storedState, storedRisky, storedAxis);
    const TStoredResult result = StoredCalcResult(state, risky, axis);
    // Without a protocol row for the bridge nothing is written and the list does not move, though
    // the state is still returned for display.
    if (!found)
        return result.State;
    qint32 next = -1;
    // The bridge number was taken above, so moving the list first does not change whose result is
    // written. The next bridge is remembered because the list is reopened on it at the end.
    if (moveNext) {
        QueryBridges->Next();
        next = CurrentBridge();
    }
    // An unchanged result is not written, so repeating a run over bridges with the same outcome
    // costs no writes and no rereads of the lists.
    if (!SameStoredResult(result, storedState, storedRisky, storedAxis)) {
        m_listChanged = true;
        protocol->Write(bridge, result);
        m_bridgesChanged = true;
    }
    if (moveNext)
        ReopenBridges(next);
    return result.State;
}

void TFormPassLoad::CalcOneBridge(bool withLog)
{
    const Qt::KeyboardModifiers keys = QGuiApplication::keyboardModifiers();
    m_withLog = withLog || ((keys & Qt::ShiftModifier) && (keys & Qt::ControlModifier));
    const bool log = m_withLog;
    if (!PrepareCalculation()) {
        // PrepareCalculation returns false before taking anything, so there is nothing to finish;
        // only the log flag has to be reset, or the next calculation would write a log unasked.
        m_withLog = false;
        return;
    }
    const auto finish = qScopeGuard([this] { FinishCalculation(); });
    const TPassageResult result = CalcCurrentBridge();
    // A busy bridge is neither stored nor left: the list stays on it, so the user can simply try
    // again.
    const int state =
        result.State == psBusy ? psBusy : StoreCalcResult(result.State, true, result.RiskyFactor, result.AxisFactor);
    QString text =
        Format(QStringLiteral("Результат расчета: %s."), {state == psBusy ? PassBusyText() : PassStateText(state)});
    // Load factors are shown only for the three states that come from a completed calculation. The
    // offer to open the log depends on the same condition.
    const bool factors = state == psForbidden || state == psAxisOnly || state == psAllowed;
    if (factors)
        text += QStringLiteral("\r\n")
                + Format(QStringLiteral("Коэффициенты загружения: %4.3f / %4.3f\r\n"),
                         {result.AxisFactor, result.RiskyFactor});
    const QString caption = QStringLiteral("Расчет моста на пропуск нагрузки");
    if (log && factors) {
        text += QStringLiteral("\r\n") + QStringLiteral("Показать протокол расчета?");
        if (ShowMessageBox(text, caption, MB_YESNOCANCEL | MB_ICONQUESTION) == IDYES)
            ShellOpenFile(TCalcLog::CalcLogPath());
        return;
    }
    ShowMessageBox(text, caption, MB_OK | MB_ICONINFORMATION);
}

void TFormPassLoad::CalcAllBridges()
{
    if (!PrepareCalculation())
        return;
    const auto finish = qScopeGuard([this] { FinishCalculation(); });
    // Remembered as the place to return to if the list has no current bridge after the run.
    const qint32 start = CurrentBridge();
    TDatabase *db = WorkDb();
    // The vehicle stays as it is while the batch runs: its row is held as being edited.
    TblLoad->Edit();
    // The edit only holds the row, so it is cancelled and not posted. The guard also covers an
    // exception during the run.
    const auto release = qScopeGuard([this] {
        if (TblLoad->Editing())
            TblLoad->Cancel();
    });
    TFormCalcBridges dialog(this);
    // The current bridge counts too: with 10 bridges and the fourth one current, 10 - 4 + 1 = 7
    // are calculated.
    dialog.Total = QueryBridges->RecordCount() - QueryBridges->RecNo() + 1;
    // No transaction stands while the dialog waits for the user: the results go in short groups during the run
    // and the last of them when the run ends; the bridges' reads share short read transactions.
    m_protocol = std::make_unique<TPassProtocol>(db, m_shown);
    m_protocol->SetGrouped(true);
    m_reads = std::make_unique<TBridgePassageReads>();
    // This guard runs before the ones declared above it, so the reads and the protocol are gone
    // before the vehicle is released. Later single calculations then find no batch protocol and
    // make their own.
    const auto dropProtocol = qScopeGuard([this] {
        m_reads.reset();
        m_protocol.reset();
    });
    dialog.CalcCurrent = [this] {
        m_protocol->HoldReads();
        return CalcAndStoreCurrent();
    };
    dialog.MoveNext = [this] {
        QueryBridges->Next();
    };
    dialog.AfterBridge = [this](int) {
        m_protocol->FlushIfOlder(CommitInterval);
    };
    // Results younger than the commit interval are still waiting when the run ends; this stores
    // them.
    dialog.AfterRun = [this] {
        m_protocol->Flush();
    };
    // The grid under the dialog follows the run when it ends: the list is read again then.
    QueryBridges->DisableControls();
    {
        // The controls are enabled again before the list is reopened below, and also if the dialog
        // ends with an exception.
        const auto enable = qScopeGuard([this] { QueryBridges->EnableControls(); });
        ExecModal(&dialog);
    }
    ReopenBridges(CurrentBridge() >= 0 ? CurrentBridge() : start);
    m_listChanged = true;
}
