/*
 * Copies a bridge with its dependent rows to a given road, and shows the dialog that starts the
 * copy. DuplicateBridgeRows does the work in one transaction: the bridge row is copied first,
 * because its new number links all the other copies. Tables with children are copied row by row,
 * giving pairs of old and new numbers by which the children are attached to the right parents. The
 * dialog collects the optional forms, runs the copy when closed with OK and shows progress through
 * a callback. The result is the new bridge number, or -1 when nothing was copied.
 */
#include "passport/dialogs/double_bridge.h"

#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "framework/settings/damage_config.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "platform/ui/wait_cursor.h"

#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>
#include <utility>
#include <vector>

namespace {

// Columns a copy never takes over: the creator stamp, the export's scratch number, and the edit date
// (a copy is a new row, stamped as created now).
bool NeverCopied(const QString &column)
{
    // A column left out of the INSERT gets the default the table defines for it.
    return column == QLatin1String("CreatorBase") || column == QLatin1String("CreatorKey")
           || column == QLatin1String("DoubleMasterNo") || column == QLatin1String("EditDate");
}

using TKeyPairs = std::vector<std::pair<qint64, qint64>>;

// Builds the copying statements from the table's column names. One object serves one duplication:
// the time stamp is taken once, so all rows of a copy carry the same creation time.
class TBridgeCopier
{
public:
    explicit TBridgeCopier(TDatabase *database)
        : m_db(database)
        , m_now(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
    {}

    // Copies the rows of `table` whose `linkColumn` is `linkValue`, with the
    // columns of `set` given those values. With a `keyColumn` each row is copied
    // alone so that it gets a new number; the pairs (old, new) come in key order.
    TKeyPairs Copy(const QString &table, const QString &linkColumn, const QVariant &linkValue,
                   const std::map<QString, QVariant> &set, const QString &keyColumn = {})
    {
        // The two lists grow in step: names[i] receives values[i]. The parameters are added in the
        // order of their question marks.
        QStringList names;
        QStringList values;
        QVariantList params;
        for (const QString &column : Columns(table)) {
            // The key column is left out so that the database gives the copy a number of its own.
            if (NeverCopied(column) || column == keyColumn)
                continue;
            names << QuoteIdentifier(column);
            const auto given = set.find(column);
            // Checked before CreateDate, so a value given in `set` wins over the time stamp.
            if (given != set.end()) {
                values << QStringLiteral("?");
                params << given->second;
            } else if (column == QLatin1String("CreateDate")) {
                values << QStringLiteral("?");
                params << m_now;
            } else {
                values << QuoteIdentifier(column);
            }
        }
        const QString from = SqlTableName(table);
        // For Document with Doc_Bridge set and Doc_No as the key this gives INSERT INTO Document
        // (Doc_Bridge, other columns) SELECT ?, other columns FROM Document WHERE Doc_No = ?.
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE %4 = ?")
                                   .arg(from, names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")),
                                        QuoteIdentifier(keyColumn.isEmpty() ? linkColumn : keyColumn));
        TKeyPairs pairs;
        if (keyColumn.isEmpty()) {
            // Without a key one statement copies all the linked rows. The link value comes last
            // because its question mark stands in the WHERE, after those of the SELECT.
            m_db->ExecSQL(insert, params + QVariantList{linkValue});
            return pairs;
        }
        const QString keys = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %1")
                                 .arg(QuoteIdentifier(keyColumn), from, QuoteIdentifier(linkColumn));
        // The old keys are all read before the first insert, so rows added by the copy are not
        // copied again.
        for (const QVariantList &row : m_db->SelectRows(keys, {linkValue})) {
            const qint64 old = row.at(0).toLongLong();
            m_db->ExecSQL(insert, params + QVariantList{old});
            // Takes the last row id as the new key, so `keyColumn` must be the column that holds
            // the table's row id.
            pairs.emplace_back(old, m_db->LastInsertRowId());
        }
        return pairs;
    }

    // Copies the rows hanging on each copied parent by `linkColumn` over to the parent's new number.
    void CopyChildren(const QString &table, const QString &linkColumn, const TKeyPairs &parents,
                      const QString &keyColumn = {})
    {
        // With the pair (7, 21), the rows linked to 7 are copied with the link 21. An empty list
        // of parents copies nothing.
        for (const auto &[old, copy] : parents)
            Copy(table, linkColumn, old, {{linkColumn, copy}}, keyColumn);
    }

private:
    // The table's columns as the schema has them now, so that columns added later are copied too.
    const QStringList &Columns(const QString &table)
    {
        auto found = m_columns.find(table);
        // The names are read once per table and kept. The returned reference stays valid while
        // other tables are added, as a std::map does not move its entries.
        if (found != m_columns.end())
            return found->second;
        const QStringList names = m_db->ColumnNames(table);
        // No columns means there is no such table, which is raised here rather than left to a
        // malformed INSERT.
        if (names.isEmpty())
            DatabaseError(TDbErrorKind::TableMissing, {}, table);
        return m_columns.emplace(table, names).first->second;
    }

    TDatabase *m_db;
    QString m_now;
    std::map<QString, QStringList> m_columns;
};

} // namespace

// Throws when the road or the bridge is gone; any exception before Commit leaves the database as
// it was. `progress` may be empty.
qint32 DuplicateBridgeRows(TDatabase *database, qint32 sourceBridge, qint32 targetRoad, const TDuplicateForms &forms,
                           const TDuplicateProgress &progress)
{
    int step = 0;
    // Announces a step before its work starts. It is also called for forms that are not copied, so
    // the numbering is the same whatever the user checked.
    const auto stage = [&](const QString &text) {
        ++step;
        if (progress)
            progress(step, text);
    };
    TTransaction transaction(database);
    // Checked inside the transaction, so the bridge is not attached to a road that has been
    // deleted since the dialog opened.
    if (database->SelectValue(QStringLiteral("SELECT COUNT(*) FROM Way WHERE Way_No = ?"), {targetRoad}).toInt() == 0)
        throw Exception(QStringLiteral("Дорога, на которую дублируется мост, удалена из базы данных."));
    TBridgeCopier copier(database);

    stage(QStringLiteral("Титульный лист"));
    // The bridge's own number serves as link and key here, so the result holds the pair of this
    // bridge, or nothing if it no longer exists.
    const TKeyPairs bridge = copier.Copy(QStringLiteral("Bridge"), QStringLiteral("Brd_No"), sourceBridge,
                                         {{QStringLiteral("Brd_WayNo"), targetRoad}}, QStringLiteral("Brd_No"));
    if (bridge.empty())
        throw Exception(QStringLiteral("Дублируемый мост удален из базы данных."));
    const qint64 copy = bridge.front().second;

    stage(QStringLiteral("Общие сведения"));
    // No key column is named for this table, so its linked rows go over in one statement.
    copier.Copy(QStringLiteral("Common"), QStringLiteral("Cm_Bridge"), sourceBridge,
                {{QStringLiteral("Cm_Bridge"), copy}});

    stage(QStringLiteral("Пролетные строения"));
    const TKeyPairs buildings = copier.Copy(QStringLiteral("Building"), QStringLiteral("Bld_Bridge"), sourceBridge,
                                            {{QStringLiteral("Bld_Bridge"), copy}}, QStringLiteral("Bld_No"));
    stage(QStringLiteral("Данные для расчета пролетных строений"));
    // Must follow the buildings, whose number pairs tell which copy each row belongs to.
    copier.CopyChildren(QStringLiteral("BuildAdd"), QStringLiteral("Add_BldNo"), buildings);

    stage(QStringLiteral("Опоры"));
    // Copied row by row only to give each support a new number; the pairs are not needed
    // afterwards.
    copier.Copy(QStringLiteral("Support"), QStringLiteral("Sup_Bridge"), sourceBridge,
                {{QStringLiteral("Sup_Bridge"), copy}}, QStringLiteral("Sup_No"));

    stage(QStringLiteral("Список документации"));
    if (forms.Documents)
        copier.Copy(QStringLiteral("Document"), QStringLiteral("Doc_Bridge"), sourceBridge,
                    {{QStringLiteral("Doc_Bridge"), copy}}, QStringLiteral("Doc_No"));

    stage(QStringLiteral("Ведомость дефектов"));
    // Stays empty when defects are not wanted, and the parameter step below then copies nothing.
    TKeyPairs defects;
    if (forms.Defects)
        defects = copier.Copy(QStringLiteral("Defect"), QStringLiteral("Def_BrdNo"), sourceBridge,
                              {{QStringLiteral("Def_BrdNo"), copy}}, QStringLiteral("Def_No"));
    stage(QStringLiteral("Параметры дефектов"));
    // The parameters have numbers of their own, so each is copied alone and gets a new one, in the
    // order of the old.
    copier.CopyChildren(QStringLiteral("DefParam"), QStringLiteral("DefPar_Defect"), defects,
                        QStringLiteral("DefPar_No"));

    stage(QStringLiteral("Состояние"));
    copier.Copy(QStringLiteral("State"), QStringLiteral("St_Bridge"), sourceBridge,
                {{QStringLiteral("St_Bridge"), copy}});

    stage(QStringLiteral("Объекты"));
    TKeyPairs objects;
    if (forms.Objects)
        objects = copier.Copy(QStringLiteral("BrdObj"), QStringLiteral("Obj_Bridge"), sourceBridge,
                              {{QStringLiteral("Obj_Bridge"), copy}}, QStringLiteral("Obj_No"));
    stage(QStringLiteral("OLE-объекты"));
    // The document row is linked by the object's own number, so Ole_No is set to the new Obj_No
    // and not generated.
    copier.CopyChildren(QStringLiteral("BrdOle"), QStringLiteral("Ole_No"), objects);

    stage(QStringLiteral("Данные об износе"));
    // The three wear tables go together under one check and are linked straight to the bridge.
    if (forms.Wear) {
        copier.Copy(QStringLiteral("DmgData"), QStringLiteral("DD_Bridge"), sourceBridge,
                    {{QStringLiteral("DD_Bridge"), copy}});
        copier.Copy(QStringLiteral("DmgParam"), QStringLiteral("DP_Bridge"), sourceBridge,
                    {{QStringLiteral("DP_Bridge"), copy}});
        copier.Copy(QStringLiteral("DmgExtra"), QStringLiteral("DE_Bridge"), sourceBridge,
                    {{QStringLiteral("DE_Bridge"), copy}});
    }
    transaction.Commit();
    return qint32(copy);
}

// ---- The dialog ----

TFormDoubleBridge::TFormDoubleBridge(QWidget *parent)
    : TFormAnyDialog(parent)
{
    setObjectName(QStringLiteral("FormDoubleBridge"));
    setWindowTitle(QStringLiteral("Дублирование моста"));
    auto *layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    LabelForms = new QLabel(QStringLiteral("Отметьте дублируемые формы:"), ClientArea());
    LabelForms->setObjectName(QStringLiteral("LabelForms"));
    CheckListForms = new QListWidget(ClientArea());
    CheckListForms->setObjectName(QStringLiteral("CheckListForms"));
    LabelForms->setBuddy(CheckListForms);
    // The position in this list is the item number that ItemFixed, ItemChecked and FormCreate use,
    // so the order must match the it... constants.
    const QStringList items{
        QStringLiteral("Титульный лист"),
        QStringLiteral("Общие сведения (форма 1)"),
        QStringLiteral("Пролетные строения (форма 2)"),
        QStringLiteral("Опоры (форма 3)"),
        QStringLiteral("Список документации (форма 4)"),
        QStringLiteral("Ведомость дефектов (форма 5)"),
        QStringLiteral("Состояние (форма 6)"),
        QStringLiteral("Объекты"),
        QStringLiteral("Данные об износе"),
    };
    for (int i = 0; i < items.size(); ++i) {
        auto *item = new QListWidgetItem(items.at(i), CheckListForms);
        // A fixed form shows its check but takes no click.
        item->setFlags(ItemFixed(i) ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Everything starts checked; FormCreate then applies the configuration to the optional
        // forms.
        item->setCheckState(Qt::Checked);
    }
    LabelInfo = new QLabel(QStringLiteral("Для начала дублирования моста нажмите кнопку OK."), ClientArea());
    LabelInfo->setObjectName(QStringLiteral("LabelInfo"));
    ProgressBar = new QProgressBar(ClientArea());
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // The range has to equal the number of stage calls in DuplicateBridgeRows, or the bar will not
    // keep pace with the copy.
    ProgressBar->setRange(0, DuplicateStepCount);
    ProgressBar->setValue(0);
    layout->addWidget(LabelForms);
    layout->addWidget(CheckListForms, 1);
    layout->addWidget(LabelInfo);
    layout->addWidget(ProgressBar);
    resize(340, 320);
    // Comes after the list is filled, because it reaches into the items by number.
    FormCreate();
}

// Must be called before the dialog is closed with OK, since that is when the copy runs with these
// two numbers.
void TFormDoubleBridge::SetBridge(qint32 bridgeNo, qint32 targetRoad)
{
    m_sourceBridge = bridgeNo;
    m_targetRoad = targetRoad;
}

bool TFormDoubleBridge::ItemFixed(int item)
{
    // These are the forms DuplicateBridgeRows copies without asking, so they have no field in
    // TDuplicateForms.
    return item == itTitle || item == itCommon || item == itBuilding || item == itSupport || item == itState;
}

bool TFormDoubleBridge::ItemChecked(int item) const
{
    const QListWidgetItem *entry = CheckListForms->item(item);
    // A number outside the list has no item and counts as not checked.
    return entry && entry->checkState() == Qt::Checked;
}

TDuplicateForms TFormDoubleBridge::CheckedForms() const
{
    TDuplicateForms forms;
    forms.Documents = ItemChecked(itDocument);
    forms.Defects = ItemChecked(itDefect);
    forms.Objects = ItemChecked(itObject);
    forms.Wear = ItemChecked(itWear);
    return forms;
}

void TFormDoubleBridge::FormCreate()
{
    const TVelmarodConfig *config = GetConfig();
    // Without a configuration the optional forms stay checked, and without its damage part the
    // wear data does.
    if (!config)
        return;
    const auto check = [this](int item, bool on) {
        CheckListForms->item(item)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    };
    check(itDocument, config->CopyForm4());
    check(itDefect, config->CopyForm5());
    check(itObject, config->CopyForm7());
    if (const TDamageConfig *damage = config->DamageConfig())
        check(itWear, damage->CopyDmgData());
}

void TFormDoubleBridge::ShowStage(int step, const QString &stage)
{
    // The bar counts finished steps: step 1 shows 0 while it runs. The full value is set by
    // RunDuplication after the commit.
    ProgressBar->setValue(step - 1);
    LabelInfo->setText(QStringLiteral("Копирование: %1...").arg(stage));
    // The copy holds the event loop; paint the step now.
    LabelInfo->repaint();
    ProgressBar->repaint();
}

// Returns whether the bridge was copied, and reports a failure to the user itself. The controls
// are not enabled again, because done closes the dialog after either outcome.
bool TFormDoubleBridge::RunDuplication()
{
    m_running = true;
    BtnOK->setEnabled(false);
    BtnCancel->setEnabled(false);
    CheckListForms->setEnabled(false);
    bool done = false;
    try {
        // Lives inside the try block, so the wait cursor is gone before the error message appears.
        TWaitCursor wait;
        m_newBridgeNo =
            DuplicateBridgeRows(OpenDatabaseByAlias(MainDatabaseName()), m_sourceBridge, m_targetRoad, CheckedForms(),
                                [this](int step, const QString &stage) { ShowStage(step, stage); });
        ProgressBar->setValue(DuplicateStepCount);
        LabelInfo->setText(QStringLiteral("Мост продублирован."));
        done = true;
    } catch (const std::exception &error) {
        // Keeps the rule that a number of 0 or more means a finished copy.
        m_newBridgeNo = -1;
        ProgressBar->setValue(0);
        LabelInfo->setText(QStringLiteral("Мост не продублирован."));
        ShowMessageBox(QStringLiteral("Не удалось продублировать мост, в базе данных ничего не изменено.\n\n")
                           + ExceptionMessage(error),
                       windowTitle(), MB_OK | MB_ICONERROR);
    }
    // Reset only after the message box, so requests to close the dialog behind it are still
    // ignored by done.
    m_running = false;
    return done;
}

void TFormDoubleBridge::done(int result)
{
    // A second OK or a close while the copy runs changes nothing.
    if (m_running)
        return;
    // OK starts the copy, and only while there is no new bridge yet, so a finished copy is not
    // made twice. A failed copy turns the result into a cancel.
    if (result == mrOk && m_newBridgeNo < 0 && !RunDuplication())
        result = mrCancel;
    // A caller that reads the number after a cancel gets -1.
    if (result != mrOk)
        m_newBridgeNo = -1;
    TFormAnyDialog::done(result);
}

// Runs the dialog modally and returns the number of the new bridge, or -1 after a cancel or a
// failed copy.
qint32 TFormDoubleBridge::Execute(QWidget *parent, qint32 bridgeNo, qint32 targetRoad)
{
    TFormDoubleBridge dialog(parent);
    dialog.SetBridge(bridgeNo, targetRoad);
    return ExecModal(&dialog) == mrOk ? dialog.NewBridgeNo() : -1;
}
