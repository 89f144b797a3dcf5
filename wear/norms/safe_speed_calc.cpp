/*
 * Finds the allowed speed of a bridge as the smallest usable limit among those by deck wear,
 * gradient difference and traffic, and caps it at the road's design speed. CalcSafeSpeed checks
 * the file, refuses inputs that are no numbers, gathers the limits in a list and picks from it.
 * The deck wear arrives through a callback, which one overload binds to a structure's wear tree.
 * The tables are one shared object that also carries the maximum speed, so each lookup sets that
 * speed first.
 */
#include "wear/norms/safe_speed_calc.h"

#include "framework/forms/tree_nodes.h"
#include "platform/ui/message_box.h"
#include "wear/model/damage_any.h"
#include "wear/norms/norm_files.h"

#include <algorithm>
#include <cmath>

namespace {

TNormTables<TSafeSpeed> &Tables()
{
    static TNormTables<TSafeSpeed> tables(TNormFile::SafeSpeed);
    return tables;
}

// Null when the node's object is of another type, so callers must test the result.
const TDamage_Any *WearObjectOf(const QTreeWidgetItem *node)
{
    return dynamic_cast<const TDamage_Any *>(NodeObject(node));
}

// Looks at direct children only and returns the first match. The node itself must not be null.
const QTreeWidgetItem *ChildOfElement(const QTreeWidgetItem *node, qint16 element)
{
    for (int i = 0; i < node->childCount(); ++i) {
        const TDamage_Any *object = WearObjectOf(node->child(i));
        if (object && object->Element() == element)
            return node->child(i);
    }
    return nullptr;
}

// The first input that is no number; empty when every one is.
QString SpoiledSpeedInput(const TSafeSpeedInput &input)
{
    // The order of this list, with the deck elements after it, decides which input the user is
    // told about when several are spoiled. A missing wear is not spoiled.
    const std::pair<double, const char *> values[] = {{input.MaxGradientDiff, "Наибольшая разность уклонов"},
                                                      {input.Width, "Ширина проезжей части"},
                                                      {input.HourlyTraffic, "Часовая интенсивность движения"},
                                                      {input.BridgeLength, "Длина моста"}};
    for (const auto &[value, name] : values)
        if (!std::isfinite(value))
            return QString::fromUtf8(name);
    for (const qint16 element : SpeedDeckElements) {
        const std::optional<double> wear = input.DeckWear ? input.DeckWear(element) : std::nullopt;
        if (wear && !std::isfinite(*wear))
            return QStringLiteral("Износ элемента %1").arg(element);
    }
    return {};
}

} // namespace

std::shared_ptr<ISafeSpeed> GetSafeSpeedTables()
{
    return Tables().Get();
}

void ReleaseSafeSpeedTables()
{
    Tables().Release();
}

double GetSpeedByWear(std::int32_t id, double maxSpeed, double wear)
{
    const std::shared_ptr<ISafeSpeed> tables = GetSafeSpeedTables();
    // Set before every lookup, because the shared tables may still carry the design speed of
    // another bridge.
    tables->SetMaxSpeed(maxSpeed);
    return tables->GetSpeedByWear(id, wear);
}

double GetSpeed2D(int kind, double maxSpeed, double rangeArg, double colArg, double rowArg)
{
    const std::shared_ptr<ISafeSpeed> tables = GetSafeSpeedTables();
    tables->SetMaxSpeed(maxSpeed);
    return tables->GetSpeed2D(kind, rangeArg, colArg, rowArg);
}

TSafeSpeedInput SafeSpeedInputOf(const QVariant &category, const QVariant &roadKind, const QVariant &lanes,
                                 const QVariant &maxGradientDiff, const QVariant &width, const QVariant &width2,
                                 const QVariant &hourlyTraffic, const QVariant &bridgeLength)
{
    // toInt and toDouble give 0 for an empty value.
    TSafeSpeedInput input;
    input.Category = category.toInt();
    input.RoadKind = roadKind.toInt();
    input.Lanes = lanes.toInt();
    input.MaxGradientDiff = maxGradientDiff.toDouble();
    // The two widths count as one carriageway: 7.5 and 3.0 give 10.5, and an empty second one adds
    // nothing.
    input.Width = width.toDouble() + width2.toDouble();
    input.HourlyTraffic = hourlyTraffic.toDouble();
    input.BridgeLength = bridgeLength.toDouble();
    return input;
}

std::optional<double> DeckElementWear(const QTreeWidgetItem *structureNode, qint16 element)
{
    if (!structureNode)
        return std::nullopt;
    // The deck by its code rather than by its position among the structure's children.
    const QTreeWidgetItem *deck = ChildOfElement(structureNode, 2);
    // Both levels are matched by element code, and a missing deck or element gives no wear rather
    // than a wear of 0.
    const QTreeWidgetItem *node = deck ? ChildOfElement(deck, element) : nullptr;
    const auto *calculator = node ? dynamic_cast<const TDamageCalculator *>(NodeObject(node)) : nullptr;
    if (!calculator)
        return std::nullopt;
    return calculator->CurrentYearWear;
}

QVariant CalcSafeSpeed(TSafeSpeedInput input, const QTreeWidgetItem *structureNode, bool showMessage)
{
    // The input is a copy, so the caller's own callback stays as it was; with a null node that
    // callback is used. The lambda holds the raw node pointer, which must stay valid until the
    // calculation returns.
    if (structureNode)
        input.DeckWear = [structureNode](qint16 element) {
            return DeckElementWear(structureNode, element);
        };
    return CalcSafeSpeed(input, showMessage);
}

QVariant CalcSafeSpeed(const TSafeSpeedInput &input, bool showMessage)
{
    if (!CheckNormFileOfSettings(TNormFile::SafeSpeed, showMessage))
        return {};
    // A spoiled input gives no speed, never one from the other limits alone.
    if (const QString spoiled = SpoiledSpeedInput(input); !spoiled.isEmpty()) {
        if (showMessage)
            ShowMessageBox(SpoiledInputText(spoiled), QStringLiteral("Нельзя вычислить допустимую скорость"),
                           MB_OK | MB_ICONWARNING);
        return {};
    }
    const double design = GetRoadDesignSpeed(input.Category, input.RoadKind, input.Lanes);
    std::vector<double> candidates;
    // All lookups share one try, so a spoiled file drops the limits already gathered instead of
    // giving a speed from part of them.
    try {
        for (const qint16 element : SpeedDeckElements) {
            const std::optional<double> wear = input.DeckWear ? input.DeckWear(element) : std::nullopt;
            candidates.push_back(wear ? GetSpeedByWear(element, design, *wear) : NoTableValue);
        }
        candidates.push_back(GetSpeedByWear(GradientTableId, design, input.MaxGradientDiff));
        double byTraffic = 0.0;
        // With no width or no traffic this limit stays 0, which the selection below passes over,
        // so it does not force the speed to 0.
        if (input.Width != 0.0 && input.HourlyTraffic != 0.0) {
            // A category outside 1 to 5 uses table 5; an empty category, read as 0, does so too.
            const int kind = input.Category >= 1 && input.Category <= 5 ? input.Category : 5;
            byTraffic = std::max(0.0, GetSpeed2D(kind, design, input.BridgeLength, input.Width, input.HourlyTraffic));
        }
        candidates.push_back(byTraffic);
    } catch (const ENormFileError &e) {
        ReportNormFileError(e);
        return {};
    }
    std::optional<double> best;
    for (const double v : candidates) {
        // Both bounds are exclusive. From 0, 70, 45 and 1000 only 70 and 45 count, and 45 is
        // taken; with a design speed of 40 the result is then 40.
        if (v > 0.0 && v < 1000.0 && (!best || v < *best))
            best = v;
    }
    if (!best)
        return {};
    return std::min(*best, design);
}
