#include "wear/dialogs/wear_rules.h"

#include <algorithm>
#include <initializer_list>

namespace {

bool In(qint16 value, std::initializer_list<int> set)
{
    return std::find(set.begin(), set.end(), value) != set.end();
}

} // namespace

bool SupportTypeHasNoExtra(qint16 type)
{
    return In(type, {4015, 4115, 4120});
}

QString SupportExtraCaption(qint16 type)
{
    return In(type, {4020, 4030}) ? QStringLiteral("Длина пролета, м") : QStringLiteral("Высота опоры, м");
}

bool SupportPriceEditable(qint16 type)
{
    return In(type, {4015, 4115});
}

double SupportPriceFactor(qint16 type, double x)
{
    switch (type) {
    case 4020:
        return x > 20 ? 0.7 : 0.5;
    case 4030:
        return x > 40 ? 2.0 : 1.5;
    case 4040:
        return x > 5 ? 5.0 : 4.0;
    case 4050:
        return x > 5 ? 7.5 : 6.0;
    case 4120:
        return 1.0;
    case 4130:
        return x > 5 ? 4.0 : 3.5;
    case 4140:
        return x > 5 ? 7.0 : 5.0;
    case 4150:
        return x > 5 ? 10.0 : 8.0;
    default:
        return 0.0;
    }
}

bool IsAbutmentType(qint16 type)
{
    return type >= 4015 && type <= 4050;
}

bool IsIntermediateType(qint16 type)
{
    return type >= 4115 && type <= 4150;
}

std::optional<std::array<double, 4>> SupportPartShares(qint16 type, int spanType, bool pedestals)
{
    using TShares = std::array<double, 4>;
    if (IsAbutmentType(type)) {
        switch (spanType) {
        case 1:
            return pedestals ? TShares{0.40, 0.30, 0.10, 0.20} : TShares{0.50, 0.38, 0.12, 0};
        case 2:
            return pedestals ? TShares{0.55, 0.30, 0.10, 0.05} : TShares{0.58, 0.32, 0.10, 0};
        case 3:
            return pedestals ? TShares{0.50, 0.30, 0.10, 0.10} : TShares{0.56, 0.33, 0.11, 0};
        default:
            return std::nullopt;
        }
    }
    if (IsIntermediateType(type)) {
        if (!pedestals)
            return TShares{1, 0, 0, 0};
        switch (spanType) {
        case 1:
            return TShares{0.60, 0, 0, 0.40};
        case 2:
            return TShares{0.90, 0, 0, 0.10};
        case 3:
            return TShares{0.80, 0, 0, 0.20};
        case 4:
            return TShares{0.70, 0, 0, 0.30};
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool IsPedestalElement(qint16 element)
{
    return In(element, {4450, 4550, 4650, 4720, 4770, 4810, 4890, 4952});
}

bool IsRegulationSubElement(qint16 subElement)
{
    return In(subElement, {5047, 5048, 5057, 5058, 5107, 5108, 5115, 5116});
}

int PreferredInputMethod(int bits)
{
    if (bits & 4)
        return 4;
    if (bits & 1)
        return 1;
    if (bits & 2)
        return 2;
    return 0;
}

qint16 FootPathCharacteristic(const QString &footPath)
{
    const QString text = footPath.toUpper();
    if (text.contains(QStringLiteral("МОНОЛ")))
        return 143;
    if (text.contains(QStringLiteral("ПОВЫШ")))
        return 141;
    if (text.contains(QStringLiteral("ПОНИЖ")))
        return 142;
    return 141;
}

qint16 RailingCharacteristic(const QString &railing)
{
    const QString text = railing.toUpper();
    if (text.contains(QStringLiteral("МЕТАЛ")))
        return 151;
    if (text.contains(u'Ж') && text.contains(u'Б'))
        return 152;
    return 151;
}

qint16 ProtectCharacteristic(const QString &protect)
{
    const QString text = protect.toUpper();
    if (text.contains(QStringLiteral("БОРД")))
        return 161;
    if (text.contains(QStringLiteral("ПАРАП")))
        return 162;
    if (text.contains(QStringLiteral("БАРЬЕ")))
        return 163;
    return 162;
}

QList<TElementSetRow> DeckElementSet(const TDeckTexts &deck)
{
    return {
        {100, 102, 1},
        {110, 0, 4},
        {120, qint16(deck.CrossSlabPresence == 1 ? 121 : 122), 1},
        {130, 131, 4},
        {140, FootPathCharacteristic(deck.FootPath), 1},
        {150, RailingCharacteristic(deck.Railing), 4},
        {160, ProtectCharacteristic(deck.Protect), 1},
        {170, 171, 1},
    };
}

QList<TElementSetRow> StructureElementSet(const TDeckTexts &deck)
{
    QList<TElementSetRow> rows{{1, 0, 4}, {2, 0, 4}};
    rows << DeckElementSet(deck);
    rows << TElementSetRow{180, 0, 4} << TElementSetRow{3000, 0, 4} << TElementSetRow{4000, 0, 4}
         << TElementSetRow{5000, 5005, 2};
    return rows;
}

QList<qint16> CompanionElements(qint16 element, qint16 subElement)
{
    switch (element) {
    case 110:
        return {111, 112};
    case 130:
        switch (subElement) {
        case 131:
            return {135, 136};
        case 132:
            return {137, 138};
        case 133:
            return {146, 147};
        case 134:
            return {148, 149};
        default:
            return {};
        }
    case 150:
        if (subElement == 151)
            return {153, 154, 155};
        if (subElement == 152)
            return {156, 157, 158};
        return {};
    default:
        return {};
    }
}
