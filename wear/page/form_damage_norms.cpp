// The wear page's use of the normative data: the significance factors of the wear tree (each walk computes the
// factor of every element that has one from the structure's geometry and stores those that changed, all of a walk
// in one transaction), and the allowed speed and required clearance of a bridge's state record.

#include "framework/controls/my_tree_view.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/forms/tree_nodes.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "passport/bridge/bridge_services.h"
#include "passport/bridge/module_bridge.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/ui/slot_guard.h"
#include "wear/norms/norm_factors.h"
#include "wear/norms/req_gabarit_calc.h"
#include "wear/norms/safe_speed_calc.h"
#include "wear/page/form_damage.h"

#include <QHash>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The span sizes (element 185, values 1 to 4) and the support values (element 4001, values 5 to 8) of the bridge,
// read once per walk.
class TNormFactorSource
{
public:
    TNormFactorSource(TDatabase *db, qint32 bridge)
    {
        const QList<QVariantList> rows =
            db->SelectRows(QStringLiteral("SELECT DE_BldSup, DE_Element, DE_ValueNo, DE_Value FROM DmgExtra WHERE "
                                          "DE_Bridge = ? AND DE_Element IN (185, 4001) AND DE_Value IS NOT NULL "
                                          "ORDER BY rowid"),
                           {bridge});
        for (const QVariantList &row : rows) {
            const quint64 key = KeyOf(qint16(row.value(0).toInt()), qint16(row.value(1).toInt()), row.value(2).toInt());
            // The first row of a key counts, as a lookup finds it.
            if (!m_values.contains(key))
                m_values.insert(key, row.value(3).toDouble());
        }
    }

    std::optional<double> Value(qint16 bldSup, qint16 element, int valueNo) const
    {
        const auto found = m_values.constFind(KeyOf(bldSup, element, valueNo));
        if (found == m_values.constEnd())
            return std::nullopt;
        return *found;
    }

private:
    static quint64 KeyOf(qint16 bldSup, qint16 element, int valueNo)
    {
        return quint64(quint16(bldSup)) << 32 | quint64(quint16(element)) << 16 | quint64(quint16(valueNo));
    }
    QHash<quint64, double> m_values;
};

struct TFactorChange
{
    QTreeWidgetItem *Node;
    TDamageCalculator *Calculator;
    double Old;
    double New;
};

// Children before their parent; depth 0 visits the node alone, a negative depth the whole subtree.
void CollectChanges(QTreeWidgetItem *node, int depth, const TNormFactorInputs &inputs,
                    std::vector<TFactorChange> &changes)
{
    if (depth != 0)
        for (int i = 0; i < node->childCount(); ++i)
            CollectChanges(node->child(i), depth - 1, inputs, changes);
    auto *calculator = qobject_cast<TDamageCalculator *>(NodeObject(node));
    if (!calculator)
        return;
    const double factor = GetNormFactor(calculator->BldSup(), calculator->Element(), inputs);
    if (NormFactorChanged(factor, calculator->Factor))
        changes.push_back({node, calculator, calculator->Factor, factor});
}

// The walks of one call, stored together.
class TNormFactorWalk
{
public:
    TNormFactorWalk(const TNormFactorWalk &) = delete;
    TNormFactorWalk &operator=(const TNormFactorWalk &) = delete;
    explicit TNormFactorWalk(TFormDamage *form)
        : m_form(form)
        , m_db(OpenDatabaseByAlias(MainDatabaseName()))
        , m_source(m_db, form->CurrentBridge())
    {
        // S and M as the span rows give them now: a walk never uses lengths an earlier edit left behind.
        form->ReadSpanLengths(m_inputs.TotalLength, m_inputs.MaxLength);
        m_inputs.Width = form->GetStoredWidth();
        m_inputs.SpanSizes = [this](qint16 span) -> std::optional<TSpanSizes> {
            TSpanSizes sizes;
            sizes.L = m_source.Value(span, 185, 1).value_or(0.0);
            sizes.H = m_source.Value(span, 185, 2).value_or(0.0);
            sizes.B = m_source.Value(span, 185, 3).value_or(0.0);
            sizes.C = m_source.Value(span, 185, 4).value_or(0.0);
            return sizes;
        };
        m_inputs.SupportValue = [this](qint16 support, int valueNo) {
            return m_source.Value(support, 4001, valueNo);
        };
    }

    void Walk(QTreeWidgetItem *node, int depth)
    {
        std::vector<TFactorChange> changes;
        CollectChanges(node, depth, m_inputs, changes);
        for (const TFactorChange &change : changes) {
            // A node met by an earlier pass of the same call is already up to date.
            if (!NormFactorChanged(change.New, change.Calculator->Factor))
                continue;
            m_changes.push_back(change);
            m_form->SetNormFactor(change.Calculator->BldSup(), change.Calculator->Element(), change.Node, change.New);
        }
    }

    // Stores the walks; the factors in memory go back when the store fails.
    bool Run(const std::function<void()> &walks)
    {
        try {
            TTransaction transaction(m_db);
            walks();
            transaction.Commit();
        } catch (...) {
            for (auto change = m_changes.rbegin(); change != m_changes.rend(); ++change)
                change->Calculator->Factor = change->Old;
            throw;
        }
        return !m_changes.empty();
    }

private:
    TFormDamage *m_form;
    TDatabase *m_db;
    TNormFactorSource m_source;
    TNormFactorInputs m_inputs;
    std::vector<TFactorChange> m_changes;
};

QVariant FieldValue(TDataSet *table, const char *name)
{
    if (!table || !table->Active() || table->IsEmpty())
        return {};
    return table->FieldByName(QLatin1String(name))->Value();
}

} // namespace

bool TFormDamage::UpdateNormFactors(QTreeWidgetItem *node)
{
    if (!node || m_bridge <= 0)
        return false;
    TNormFactorWalk walk(this);
    return ReadNormFactorsAgain(walk.Run([&] { walk.Walk(node, -1); }));
}

bool TFormDamage::ReadNormFactorsAgain(bool changed)
{
    // The model reads a row's factor from DmgData when it computes: the rows must show what the walk stored.
    if (changed && TblDmgData && TblDmgData->Active() && !TblDmgData->Editing()) {
        const QScopedValueRollback internal(m_internalPost, true);
        TblDmgData->Refresh();
    }
    return changed;
}

bool TFormDamage::UpdateAllNormFactors()
{
    QTreeWidgetItem *root = TreeDmgElements ? TreeDmgElements->topLevelItem(0) : nullptr;
    if (!root || m_bridge <= 0)
        return false;
    TNormFactorWalk walk(this);
    return ReadNormFactorsAgain(walk.Run([&] {
        // The main parts first, then every element below the root, the spans and supports included.
        walk.Walk(root, 1);
        for (int i = 0; i < root->childCount(); ++i)
            walk.Walk(root->child(i), -1);
    }));
}

bool TFormDamage::UpdateSpanNormFactors(qint16 span, qint16 spanType)
{
    QTreeWidgetItem *selected = TreeDmgElements ? TreeDmgElements->currentItem() : nullptr;
    if (!selected || m_bridge <= 0)
        return false;
    for (int i = 0; i < selected->childCount(); ++i) {
        QTreeWidgetItem *child = selected->child(i);
        const auto *object = qobject_cast<TDamage_Any *>(NodeObject(child));
        if (object && object->Element() == 185 && object->BldSup() == span && object->SubElement() == spanType) {
            TNormFactorWalk walk(this);
            return ReadNormFactorsAgain(walk.Run([&] { walk.Walk(child, -1); }));
        }
    }
    return false;
}

// ---- The allowed speed and the required clearance of the state row ----

QVariant TFormDamage::BridgeAllowedSpeed(TModuleBridge *module, bool showMessage)
{
    // The speed is stored: the deck's wear is that of the year the database has.
    TakeStoredCurrentYear();
    if (m_treeYearStale)
        RecalcTreeForYear();
    TSafeSpeedInput input;
    input.Category = module->CapturedWayCategory().value_or(0);
    input.RoadKind = FieldValue(module->TblCommon, "Cm_WayType").toInt();
    input.Lanes = FieldValue(module->TblCommon, "Cm_TraceNum").toInt();
    input.MaxGradientDiff = FieldValue(module->TblState, "St_InpMaxDiffGradient").toDouble();
    input.Width = module->CapturedCarriagewayWidth();
    input.HourlyTraffic = FieldValue(module->TblState, "St_CurTrafficHourly").toDouble();
    input.BridgeLength = FieldValue(module->TblCommon, "Cm_BridgeLength").toDouble();
    // The deck's wear only from this tree, and only when it is the tree of that bridge.
    const qint32 bridge = FieldValue(module->TblState, "St_Bridge").toInt();
    if (m_built && m_treeRowCount > 0 && bridge > 0 && bridge == m_bridge)
        if (const QTreeWidgetItem *structure = TreeDmgElements->topLevelItem(0))
            input.DeckWear = [structure](qint16 element) {
                return DeckElementWear(structure, element);
            };
    return CalcSafeSpeed(input, showMessage);
}

QVariant TFormDamage::BridgeRequiredGabarit(TModuleBridge *module, bool showMessage)
{
    TReqGabaritInput input;
    input.DailyTraffic = FieldValue(module->TblState, "St_CurTrafficDaily");
    input.RoadKind = FieldValue(module->TblCommon, "Cm_WayType");
    input.Lanes = FieldValue(module->TblCommon, "Cm_TraceNum");
    input.Category = module->CapturedWayCategory().value_or(0);
    std::function<void()> showTrafficField;
    // Only the passport shown takes the user to the traffic; after the post under way, never inside it.
    if (IBridgeServices *bridgeForm = BridgeServices(); bridgeForm && bridgeForm->PassportModule() == module) {
        showTrafficField = [bridgeForm] {
            QObject *form = bridgeForm->AsObjectForm();
            QTimer::singleShot(0, form, [bridgeForm, form] {
                Guard(form, [bridgeForm] {
                    if (!bridgeForm->ActivatePage(bpState))
                        return;
                    TModuleBridge *shown = bridgeForm->PassportModule();
                    TDBInpListBox *editor = bridgeForm->PageEditor(bpState);
                    if (editor && shown && shown->TblState->Active())
                        editor->GoToField(shown->TblState->FieldByName(QStringLiteral("St_CurTrafficDaily")));
                });
            });
        };
    }
    return CalcRequiredGabarit(input, showMessage, showTrafficField);
}
