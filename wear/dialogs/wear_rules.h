#pragma once

// The rules of the wear data dialogs that follow from the codes alone: the support's price factor and part
// shares, the deck characteristics from the bridge's general data, the companion rows of an element set,
// the preferred input method of an element. Pure functions; the dialogs and their tests call them.

#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <utility>

// ---- Supports ----

// The support types whose extra value (height or span length) has no meaning: 4015, 4115, 4120.
bool SupportTypeHasNoExtra(qint16 type);
// The caption of the extra value's line: "Длина пролета, м" (4020, 4030) or "Высота опоры, м".
QString SupportExtraCaption(qint16 type);
// The price factor is typed for 4015 and 4115 only.
bool SupportPriceEditable(qint16 type);
// The price factor of a support type at extra value x; 0 for a type without a rule.
double SupportPriceFactor(qint16 type, double x);
// Abutments (4015 to 4050) against intermediate supports (4115 to 4150).
bool IsAbutmentType(qint16 type);
bool IsIntermediateType(qint16 type);
// The shares of cross bar, closet walls, leantoes and pedestals; none where the table has no row (the
// shares then stay as they are).
std::optional<std::array<double, 4>> SupportPartShares(qint16 type, int spanType, bool pedestals);

// ---- Element sets ----

// The pedestal elements, one per support-parts characteristic.
bool IsPedestalElement(qint16 element);
// The regulation structures whose nested elements need extra data.
bool IsRegulationSubElement(qint16 subElement);
// 4 when bit 4 is set, else 1 when bit 1 is, else 2 when bit 2 is; 0 when none is.
int PreferredInputMethod(int inputMethodBits);

// The deck's characteristics from the general data (texts compared in upper case, anywhere in the text).
qint16 FootPathCharacteristic(const QString &footPath);
qint16 RailingCharacteristic(const QString &railing);
qint16 ProtectCharacteristic(const QString &protect);

// One row of an element set: the element, its characteristic (0 none) and input method.
struct TElementSetRow
{
    qint16 Element = 0;
    qint16 SubElement = 0;
    int Method = 0;
    friend bool operator==(const TElementSetRow &, const TElementSetRow &) = default;
};

// The deck's texts of the general data.
struct TDeckTexts
{
    int CrossSlabPresence = 0;
    QString FootPath;
    QString Railing;
    QString Protect;
};

QList<TElementSetRow> DeckElementSet(const TDeckTexts &deck);
// Element 1, the deck element 2, the deck set, the groups 180, 3000, 4000 and the regulation structures.
QList<TElementSetRow> StructureElementSet(const TDeckTexts &deck);
// The rows that follow an element of the characteristic when it is inserted (characteristic 0, method 1).
QList<qint16> CompanionElements(qint16 element, qint16 subElement);
