/*
 * Computes the wear of a bridge's elements as a tree: leaves take it from an entered value or from
 * an exponential wear function, composites from their children. A node first loads its row and
 * norms, then derives its function or aggregates, and lastly stores the fields that changed.
 * Children must be finished before their parent, because the parent's curve copies their
 * parameters. Composites are evaluated through a flat copy of the subtree, which is read again for
 * each aggregation. The data object supplies rows, norms, limits and years; the nodes keep only
 * their own results.
 */
#include "wear/model/damage_any.h"

#include "framework/routines/utils.h"
#include "platform/ui/wait_cursor.h"
#include "wear/model/wear_function.h"

#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

int g_imageBase = 0;

// The search on a composite's curve gives up here and takes round(B).
constexpr int MaxRegulaFalsiSteps = 200;
// Width in years of the steps that look for an interval containing the level, before the search
// narrows it.
constexpr double YearSearchStep = 25;
constexpr double YearSearchEnd = 2100;
constexpr int NeverReachedYear = 9999;

// Years outside the 16-bit range stick to its ends instead of wrapping: 40000 becomes 32767.
qint16 ToYear16(int year)
{
    return static_cast<qint16>(std::clamp(year, -32768, 32767));
}

// Methods 1 and 2 become kinds 0 and 1; null and any other number become kind 2, which is what
// makes a composite class aggregate its children in GetCalcMethod.
quint8 InputKindOf(const std::optional<int> &inputMethod)
{
    if (inputMethod == 1)
        return 0;
    if (inputMethod == 2)
        return 1;
    return 2;
}

// Composites of these elements take the worst child's wear; the others add up their children's
// wear multiplied by the factors.
bool TakesMaximum(qint16 element)
{
    return element == 130 || element == 150 || element == 185 || element == 4001;
}

// The wear curve of a composite's subtree read once into plain arrays: an aggregation evaluates it for many years
// (each step of a year search walks the whole subtree), so each walk reads numbers, never nodes, and allocates
// nothing. The arithmetic is GetWearAt's over the nodes, step by step.
class TWearCurve
{
public:
    // The subtree of top; the arrays keep their capacity from one read to the next.
    void Read(const TDamageCalculator *top)
    {
        m_nodes.clear();
        m_nodes.push_back(NodeOf(top));
        // Breadth first, so that the children of a node stand side by side.
        for (std::size_t at = 0; at < m_nodes.size(); ++at) {
            // Only composites are opened. Nodes lying below a leaf, or below a composite whose
            // wear is entered directly, never reach the array.
            if (m_nodes[at].Method != 2)
                continue;
            const TDamageCalculator *calculator = m_nodes[at].Calculator;
            const TObjectNode *node = calculator->Node();
            const int count = node ? node->childCount() : 0;
            const auto first = static_cast<std::uint32_t>(m_nodes.size());
            for (int i = 0; i < count; ++i)
                if (auto *child = qobject_cast<const TDamageCalculator *>(NodeObject(node->child(i))))
                    m_nodes.push_back(NodeOf(child));
            // The node is indexed again rather than held by reference, since push_back may have
            // moved the array.
            m_nodes[at].FirstChild = first;
            m_nodes[at].ChildCount = static_cast<std::uint32_t>(m_nodes.size()) - first;
        }
        // The first years from the leaves up: a child always stands after its parent.
        for (std::size_t at = m_nodes.size(); at-- > 0;) {
            TNode &n = m_nodes[at];
            if (n.Method == 0)
                n.FirstYear = n.StartYear;
            else if (n.Method == 1)
                n.FirstYear = 0;
            else {
                // A composite starts with its latest child: children of 1960 and 1985 give 1985.
                // The first child sets the value and is not compared with 0, so a child's -1 is
                // kept when it is the largest; without children the year is 0.
                int firstYear = 0;
                for (std::uint32_t c = 0; c < n.ChildCount; ++c)
                    firstYear = c == 0 ? m_nodes[n.FirstChild].FirstYear
                                       : std::max(firstYear, m_nodes[n.FirstChild + c].FirstYear);
                n.FirstYear = firstYear;
            }
        }
    }

    // Needs a Read before it, as do WearAt and YearOfWear: the array must hold at least the top
    // node.
    int FirstYear() const { return m_nodes.front().FirstYear; }
    double WearAt(double year, bool normative) const { return Value(0, year, normative); }

    // The year the curve reaches the level: the search on a composite's curve.
    qint32 YearOfWear(double level, bool normative) const
    {
        // A result of 0 means that no year can be given: the node is incomplete, the level was
        // already passed at the start, or the curve stays at zero.
        if (!m_nodes.front().Complete)
            return 0;
        const int first = FirstYear();
        // Half a year before the first year the composite is still at 0, so the first interval
        // contains the start of the curve.
        double a = first - 0.5;
        double wa = WearAt(a, normative);
        // The aggregated curve is 0 before the first year, so a level already passed shows only at the first year.
        if (wa > level || WearAt(first, normative) > level)
            return 0;
        if (wa == level)
            return RoundYear(a);
        double b = a + YearSearchStep;
        double wb = WearAt(b, normative);
        while (wb < level) {
            a = b;
            wa = wb;
            // With a first year of 1985 the ends tried are 2009.5, 2034.5 and so on to 2109.5. If
            // the wear there is still below the level, the answer is 9999 for a curve that has
            // some wear and 0 for one that has none.
            if (a >= YearSearchEnd)
                return wa > 0 ? NeverReachedYear : 0;
            b = a + YearSearchStep;
            wb = WearAt(b, normative);
        }
        // wa < level <= wb here, so the secant is defined.
        for (int step = 0; step < MaxRegulaFalsiSteps; ++step) {
            // The answer is a whole year, so the search may stop as soon as both ends round to the
            // same one.
            if (wb == level || RoundYear(a) == RoundYear(b))
                break;
            // Linear interpolation between the ends: wear 0 at 1984.5 and 30 at 2009.5 put a level
            // of 20 at 1984.5 + 25 * 20 / 30, about 2001.2.
            const double m = a + (b - a) * (level - wa) / (wb - wa);
            const double wm = WearAt(m, normative);
            // Whichever end is replaced, wa stays below the level and wb at or above it; the
            // divisor above therefore never becomes 0.
            if (wm >= level) {
                b = m;
                wb = wm;
            } else {
                a = m;
                wa = wm;
            }
        }
        // The upper end is taken because its wear has reached the level.
        return RoundYear(b);
    }

private:
    struct TNode
    {
        const TDamageCalculator *Calculator = nullptr;
        int Method = 0;
        bool Complete = false;
        bool Maximum = false;
        quint8 NormLevel = 0;
        qint16 StartYear = -1;
        qint16 InputYear = -1;
        int FirstYear = 0;
        double InputDamage = -1.0;
        double Factor = 0;
        double Uo = 0;
        double Onset = 0; // StartYear + To
        double Lambda = 0;
        double NormOnset = 0; // StartYear + NormTo
        double NormL = 0;
        std::uint32_t FirstChild = 0;
        std::uint32_t ChildCount = 0;
    };

    // A snapshot: a change to the calculator after this, such as a new Lambda or Factor, is not
    // seen until the next Read.
    static TNode NodeOf(const TDamageCalculator *calculator)
    {
        TNode n;
        n.Calculator = calculator;
        n.Method = calculator->GetCalcMethod();
        n.Complete = calculator->Complete;
        n.Maximum = TakesMaximum(calculator->Element());
        n.NormLevel = calculator->NormLevel;
        n.StartYear = calculator->StartYear;
        n.InputYear = calculator->InputYear;
        n.InputDamage = calculator->InputDamage;
        n.Factor = calculator->Factor;
        n.Uo = calculator->Uo;
        n.Onset = calculator->StartYear + calculator->To;
        n.Lambda = calculator->Lambda;
        n.NormOnset = calculator->StartYear + calculator->NormTo;
        n.NormL = calculator->NormL;
        return n;
    }

    // Wear of one node in a year, calling itself for the children of a composite. It follows the
    // same rules for leaves as TDamageCalculator::GetWearAt, so the two must be changed together.
    double Value(std::uint32_t at, double year, bool normative) const
    {
        const TNode &n = m_nodes[at];
        if (!n.Complete)
            return 0;
        switch (n.Method) {
        case 0:
            if (n.StartYear > year)
                return 0;
            // A Lambda of 0 means that no wear function was derived; the entered wear then holds
            // for each year from StartYear on.
            if (!normative)
                return n.Lambda > 0 ? WearFunctionValue(year, n.Uo, n.Onset, n.Lambda) : n.InputDamage;
            return n.NormLevel == 3 ? WearFunctionValue(year, 0, n.NormOnset, n.NormL) : 0;
        case 1:
            // Wear entered by hand is a step: 0 before its input year, constant from then on. It
            // has no normative curve.
            return !normative && year >= n.InputYear ? n.InputDamage : 0;
        default:
            break;
        }
        if (n.FirstYear > year)
            return 0;
        double result = 0;
        for (std::uint32_t c = n.FirstChild; c < n.FirstChild + n.ChildCount; ++c) {
            const TNode &child = m_nodes[c];
            // An incomplete child still counts in the actual curve with its entered wear, whatever
            // the year. In the normative curve it goes through Value, which gives 0 for it.
            const double value = child.Complete || normative ? Value(c, year, normative) : child.InputDamage;
            // Written as a negation so that NaN is dropped too, along with the -1 that stands for
            // no entered wear.
            if (!(value > 0))
                continue;
            // The maximum ignores the factors. Children of 30 with factor 0.5 and 20 with factor
            // 0.25 give 30 here, but 15 + 5 = 20 in the sum.
            if (n.Maximum)
                result = std::max(result, value);
            else
                result += value * child.Factor;
        }
        // Each composite level rounds its own result, so a parent adds up values already rounded
        // to 2 decimals.
        return std::isfinite(result) ? RoundToDecimals(2, result) : 0;
    }

    std::vector<TNode> m_nodes;
};

#if defined(__x86_64__)
// Code of the libraries run between two searches can leave the upper halves of the vector registers in use; on
// some processors every plain SSE instruction of the search, and each exp of the wear functions, then pays for the
// mixed state, several times over what the search itself costs. Clearing them changes no value the search holds.
__attribute__((target("avx"))) void ClearUpperVectorHalves()
{
    _mm256_zeroupper();
}

void LeaveMixedVectorState()
{
    // The processor is asked once; without AVX the clearing instruction would be an illegal one.
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        ClearUpperVectorHalves();
}
#else
void LeaveMixedVectorState() {}
#endif

// The one curve of the aggregations: they run on the main thread one at a time, and its arrays are kept.
TWearCurve &AggregationCurve()
{
    static TWearCurve curve;
    return curve;
}

// Has to match the cases of GetCalcMethod plus class 10: a class missing here is reported to the
// user as an error.
bool IsKnownClass(int dmgClass)
{
    return dmgClass == 1 || dmgClass == 2 || dmgClass == 10 || dmgClass == 180 || dmgClass == 3000 || dmgClass == 4000;
}

// The wear of these elements in the current year is also written to the bridge's extra values by
// StoreResults.
bool IsMainPart(qint16 element)
{
    return element == 2 || element == 180 || element == 3000 || element == 4000 || element == 5000;
}

// The field changes only when it is null or differs at 5 significant digits.
void AddChange(QList<TDmgValueChange> &changes, TDmgField field, const std::optional<double> &stored, double value)
{
    if (!stored || CompareSignificant(5, *stored, value) != 0)
        changes.append({field, value});
}

// A field that is already null adds no change, so an unchanged row causes no write.
void AddNulling(QList<TDmgValueChange> &changes, TDmgField field, const std::optional<double> &stored)
{
    if (stored)
        changes.append({field, std::nullopt});
}

} // namespace

QString BadElementClassText(int dmgClass)
{
    return QStringLiteral("Неверный класс элемента ") + QString::number(dmgClass);
}

// ---- TDamage_Any ----

TDamage_Any::TDamage_Any(TFormAnyObj *form, qint32 element, qint16 bldSup, qint16 subElement, IWearData *data)
    : TObj_Any(form, element)
    , m_bldSup(bldSup)
    , m_subElement(subElement)
    , m_data(data)
{}

TDamage_Any::~TDamage_Any() = default;

void TDamage_Any::SetSubElement(qint16 subElement)
{
    m_subElement = subElement;
}

void TDamage_Any::SetImageBase(int base)
{
    g_imageBase = base;
}

int TDamage_Any::ImageBase() const
{
    return g_imageBase;
}

int TDamage_Any::GetImageIndex(int selected)
{
    return ImageBase() + selected;
}

void TDamage_Any::CreateFixedChildren() {}

void TDamage_Any::RebuildChildren() {}

void TDamage_Any::ShowElement()
{
    if (m_data)
        m_data->GotoElement(Element(), m_bldSup);
}

// A key of 0 or below selects nothing, and a key without a matching child leaves the selection as
// it is.
void TDamage_Any::SelectGridRowNode()
{
    if (!m_data)
        return;
    const qint32 element = m_data->GridRowKey(TDmgGrid::SubElements);
    if (element > 0)
        SelectChildNode(FindChild(static_cast<qint16>(element)));
}

// Tree nodes whose object is not a TDamage_Any are left out, so an index in this list may differ
// from the index in the tree.
QList<TDamage_Any *> TDamage_Any::Children() const
{
    QList<TDamage_Any *> children;
    if (!Node())
        return children;
    const int count = Node()->childCount();
    children.reserve(count);
    for (int i = 0; i < count; ++i)
        if (auto *child = qobject_cast<TDamage_Any *>(NodeObject(Node()->child(i))))
            children.append(child);
    return children;
}

QList<TDamageCalculator *> TDamage_Any::ChildCalculators() const
{
    QList<TDamageCalculator *> calculators;
    for (TDamage_Any *child : Children())
        if (auto *calculator = qobject_cast<TDamageCalculator *>(child))
            calculators.append(calculator);
    return calculators;
}

// Gives the first child with this element number. Where siblings share the element and differ by
// BldSup, FindChildByBldSup is the one that tells them apart.
TObjectNode *TDamage_Any::FindChild(qint16 element) const
{
    for (TDamage_Any *child : Children())
        if (child->Element() == element)
            return child->Node();
    return nullptr;
}

TObjectNode *TDamage_Any::FindChildByBldSup(qint16 bldSup) const
{
    for (TDamage_Any *child : Children())
        if (child->BldSup() == bldSup)
            return child->Node();
    return nullptr;
}

TDamage_Any *TDamage_Any::ParentDamage() const
{
    return qobject_cast<TDamage_Any *>(GetParentLevel());
}

void TDamage_Any::SelectChildNode(TObjectNode *child)
{
    if (child && child->treeWidget())
        child->treeWidget()->setCurrentItem(child);
}

// ---- TDamageCalculator ----

TDamageCalculator::TDamageCalculator(TFormAnyObj *form, qint32 element, qint16 bldSup, qint16 subElement,
                                     IWearData *data)
    : TDamage_Any(form, element, bldSup, subElement, data)
{}

// The bridge is asked from the data at each call and not stored in the node, so the same node
// addresses another row once the current bridge changes.
TDmgKey TDamageCalculator::Key() const
{
    return {Data() ? Data()->CurrentBridge() : 0, BldSup(), Element()};
}

std::optional<TDmgDataRow> TDamageCalculator::LocateDmgData()
{
    if (!Data())
        return std::nullopt;
    return Data()->LocateDmgData(Key());
}

TWearLimits TDamageCalculator::Limits() const
{
    return Data() ? Data()->WearLimits() : TWearLimits{};
}

// Without a row the class stays 0, and the next LoadData that finds one reads the class and norms
// then.
void TDamageCalculator::AfterCreate()
{
    if (const auto row = LocateDmgData()) {
        m_row = *row;
        ReadClassAndNorms(*row);
    }
}

// Uses Data() without a test: callers come here only with a located row, and LocateDmgData gives
// none when there is no data object.
void TDamageCalculator::ReadClassAndNorms(const TDmgDataRow &row)
{
    DmgClass = static_cast<qint16>(Data()->DmgClassOf(Element()));
    if (DmgClass != 0 && !IsKnownClass(DmgClass) && !m_badClassShown) {
        // Once per node: the class is read again only when it was unknown.
        m_badClassShown = true;
        Data()->ShowModelError(BadElementClassText(DmgClass), QStringLiteral("Ошибка (такого не должно быть)"));
    }
    InputKind = InputKindOf(row.InputMethod);
    LoadNorms(row);
}

// Chooses the way of calculation: 0 from a wear function, 1 from the entered value, 2 from the
// children. A composite class whose wear was entered directly counts as 0, and its children are
// then ignored. The answer depends on InputKind, so it can change with each LoadData.
int TDamageCalculator::GetCalcMethod() const
{
    switch (DmgClass) {
    case 1:
        return 0;
    case 2:
    case 180:
    case 3000:
    case 4000:
        return InputKind == 2 ? 2 : 0;
    default:
        // Class 10, and any class the model does not know, is entered by hand.
        return 1;
    }
}

// Sets NormLevel: 0 asks for another lookup at the next load, 1 means no usable norms, and each
// complete group of norm values adds one, up to 3.
void TDamageCalculator::LoadNorms(const TDmgDataRow &row)
{
    NormLevel = 1;
    if (!Data())
        return;
    // A row with a chosen sub-element takes that one's norms instead of those of the element
    // itself.
    const qint16 key = row.SubElement != 0 ? row.SubElement : row.Key.Element;
    const TDmgNormLookup lookup = Data()->FindDmgNorm(key, Data()->RoadCategoryClass());
    if (lookup.Outcome == TDmgNormLookup::NoRows)
        return;
    // Set before the outcome is judged, so that ResetCategoryNorms knows a category-bound norm
    // even when no row matched this road class.
    NormsByCategory = lookup.Row.WayCategory.has_value();
    if (lookup.Outcome == TDmgNormLookup::NoMatch) {
        // Missing for this class: looked up again at the next load.
        NormLevel = 0;
        return;
    }
    const TDmgNormRow &norm = lookup.Row;
    if (norm.U1 && norm.U2 && norm.U3)
        ++NormLevel;
    // Tiny coefficients count as missing, so at level 3 NormL is at least 0.0001 and can be
    // divided by.
    if (norm.L && *norm.L >= 0.0001 && norm.To)
        ++NormLevel;
    if (NormLevel > 1) {
        U1 = norm.U1.value_or(0);
        U2 = norm.U2.value_or(0);
        U3 = norm.U3.value_or(0);
    }
    if (NormLevel == 3) {
        NormL = *norm.L;
        NormTo = *norm.To;
    }
}

// Refreshes the inputs from the row and decides whether the node can be calculated. Results such
// as Lambda and the wear values are not touched; without a row only Complete changes.
bool TDamageCalculator::LoadData()
{
    const auto found = LocateDmgData();
    if (!found) {
        Complete = false;
        return false;
    }
    const TDmgDataRow &row = *found;
    m_row = row;
    // Class and norms are kept between loads and looked up again only while their value is 0,
    // which spares a lookup for each node in a batch.
    if (DmgClass == 0)
        ReadClassAndNorms(row);
    else if (NormLevel == 0)
        LoadNorms(row);
    // A null factor becomes 0, so the child adds nothing to a parent that sums.
    Factor = row.Factor.value_or(0);
    InputKind = InputKindOf(row.InputMethod);
    SetChangeOfDamage(row.ChangeOfDamage.value_or(0));
    const int method = GetCalcMethod();
    // For composites -1 marks that there is no entered wear, and for the two years below -1 marks
    // a missing or irrelevant one.
    InputDamage = method == 2 ? -1.0 : row.InputDamage.value_or(0);
    StartYear = method == 0 && row.StartYear ? ToYear16(*row.StartYear) : qint16(-1);
    InputYear = method != 2 && row.InputYear ? ToYear16(*row.InputYear) : qint16(-1);
    // The entered Uo and To are kept aside because Calculate clears the working fields;
    // DeriveWearFunction starts from them at norm level 2.
    m_enteredUo = row.Uo.value_or(0);
    m_enteredTo = row.To.value_or(0);
    // A wear function needs both years in order and norms above level 1: a start in 1980 with an
    // input in 1975 is incomplete. A hand-entered wear needs only its input year, a composite
    // nothing.
    Complete = (method == 0 && row.StartYear && row.InputYear && InputYear >= StartYear && NormLevel > 1)
               || (method == 1 && row.InputYear) || method == 2;
    return true;
}

void TDamageCalculator::SetChangeOfDamage(int mode)
{
    ChangeMode = mode == 1 || mode == 2 ? static_cast<quint8>(mode) : quint8(0);
}

// LoadData must have run before, and for a composite its children must be calculated. The three
// parameters are cleared first, so a leaf without a derived function is left with Lambda 0, which
// GetWearAt reads as constant wear.
void TDamageCalculator::Calculate()
{
    Lambda = 0;
    Uo = 0;
    To = 0;
    switch (GetCalcMethod()) {
    case 2:
        AggregateChildren();
        break;
    case 1:
        CalculateResults();
        break;
    default:
        // Runs before CalculateResults, which relies on the parameters and on Complete; the
        // derivation may clear Complete when no curve fits.
        if (Complete && ChangeMode == 1)
            DeriveWearFunction();
        CalculateResults();
        break;
    }
}

// Finds Uo, To and Lambda so that Uo + (exp(Lambda * (age - To)) - 1) * 100 gives the entered wear
// d at the input year. To counts years from StartYear. Level 2 takes Uo and To as entered and
// solves Lambda; level 3 starts from the normative curve and bends it as little as the limits
// allow.
void TDamageCalculator::DeriveWearFunction()
{
    const TWearLimits limits = Limits();
    const double age = InputYear - StartYear;
    const double d = InputDamage;
    if (NormLevel <= 1) {
        Complete = false;
        return;
    }
    if (NormLevel == 2) {
        To = m_enteredTo;
        // The onset must lie before the input year, or no growth is left to solve for: age 10 with
        // an entered To of 12 gives 9.99. Age 0 gives -0.01, then 0, and ends as incomplete below.
        if (To >= age - 0.0101)
            To = age - 0.01;
        if (To < 0)
            To = 0;
        Uo = m_enteredUo;
        // The starting wear must stay under the entered one: d = 5 with Uo = 7 gives 4.99. A
        // remainder below 0.01 counts as 0.
        if (Uo >= d) {
            Uo = d - 0.01;
            if (Uo < 0.01)
                Uo = 0;
        }
        const double argument = (d - Uo) / 100 + 1;
        const double g = argument > 0 ? std::log(argument) : 0;
        if (age - To < 0.0099 || !(g > 0)) {
            Lambda = 0;
            Complete = false;
        } else {
            // With d = 20, Uo = 0, To = 0 and age 20 this is ln(1.2) / 20, rounded to 0.0091161.
            Lambda = RoundToSignificant(5, g / (age - To));
        }
    } else {
        // Normative wear at the input year; the entered wear is compared with it to see whether
        // the element ages slower or faster than the norm.
        const double vn = WearFunctionValue(InputYear, 0, StartYear + NormTo, NormL);
        if (d == vn) {
            Uo = 0;
            To = NormTo;
            Lambda = NormL;
        } else {
            Uo = 0;
            const double argument = d / 100 + 1;
            if (!(argument > 0)) {
                // No wear function passes through a wear of -100 % or less.
                Lambda = 0;
                To = 0;
                Complete = false;
                return;
            }
            const double c = std::log(argument);
            if (age < 0) {
                Lambda = 0;
                To = 0;
                Complete = false;
            } else if (age == 0) {
                // Input in the starting year gives no growth to measure, so the normative rate is
                // taken and the entered wear becomes the starting one. Zero wear keeps the
                // normative onset.
                Lambda = NormL;
                Uo = d;
                To = d <= 0 ? NormTo : 0;
            } else if (d < vn) {
                // Slower than the norm: the onset is kept and the rate lowered. An input year not
                // later than the onset would make the divisor zero or negative, so the rate is set
                // to 0 and passed to the test below.
                Lambda = c == 0 || age <= NormTo ? 0 : c / (age - NormTo);
                if (Lambda < limits.MinIndex || Lambda < NormL * limits.MinDeviation) {
                    // The rate is held at its lower bound and the onset moved later instead. With
                    // NormTo 5, NormL 0.01, a MinDeviation of 0.5, age 25 and d = 5 the rate would
                    // be 0.0024; it becomes 0.005, and To = 25 - 0.04879 / 0.005 = 15.242.
                    Lambda = NormL * limits.MinDeviation;
                    To = Lambda > 0 ? RoundToDecimals(3, age - c / Lambda) : NormTo;
                } else {
                    To = NormTo;
                }
            } else {
                // Faster than the norm: the normative rate is kept and the onset moved earlier.
                // NormL 0.01, age 25 and d = 25 give To = 25 - 0.22314 / 0.01 = 2.686.
                Lambda = NormL;
                To = Lambda >= limits.MinIndex ? RoundToDecimals(3, age - c / Lambda) : 0;
                // Wear cannot begin before the start year, so the onset stops at 0 and the rate
                // rises instead: the same case with d = 35 gives 0.30010 / 25 = 0.012004.
                if (To < 0) {
                    To = 0;
                    Lambda = c / age;
                    // Past the upper bound the rate is capped and the rest becomes starting wear.
                    // With a MaxDeviation of 1.5 and d = 60 the rate 0.0188 is cut to 0.015, and
                    // Uo = 60 - 45.5 = 14.5.
                    if (Lambda > NormL * limits.MaxDeviation) {
                        Lambda = NormL * limits.MaxDeviation;
                        Uo = RoundToDecimals(2, d - (std::exp(Lambda * age) - 1) * 100);
                    }
                }
            }
        }
    }
    // To and Uo above come from the unrounded rate, so the curve meets the entered wear only to
    // within rounding.
    Lambda = RoundToSignificant(5, Lambda);
    if (!std::isfinite(Lambda) || !std::isfinite(To) || !std::isfinite(Uo)) {
        Lambda = 0;
        Uo = 0;
        To = 0;
        Complete = false;
    }
}

// Results of a wear that does not change with time: both calculated years show the entered value,
// and -1 marks the level years and normative values as not available.
void TDamageCalculator::SetUnchangedResults()
{
    YearU1 = YearU2 = YearU3 = -1;
    NormYearU1 = NormYearU2 = NormYearU3 = -1;
    CalcYearWear = InputDamage;
    CurrentYearWear = InputDamage;
    NormInputWear = NormCalcYearWear = NormCurrentYearWear = -1.0;
}

// Turns the parameters of a leaf into the shown years and wear values. Composites leave at once,
// since AggregateChildren fills the same fields for them.
void TDamageCalculator::CalculateResults()
{
    const int method = GetCalcMethod();
    if (method == 2)
        return;
    const int yc = Data() ? Data()->CalcYear() : 0;
    const int yn = Data() ? Data()->GetCurrentYear() : 0;
    const double minIndex = Limits().MinIndex;
    if (method == 1 || !Complete || ChangeMode != 1) {
        SetUnchangedResults();
    } else {
        // WearLevelAge counts from the start of the element, so StartYear turns the age into a
        // calendar year.
        YearU1 = StartYear + WearLevelAge(To, Uo, U1, Lambda, minIndex);
        YearU2 = StartYear + WearLevelAge(To, Uo, U2, Lambda, minIndex);
        YearU3 = StartYear + WearLevelAge(To, Uo, U3, Lambda, minIndex);
        CalcYearWear = WearFunctionValue(yc, Uo, StartYear + To, Lambda);
        CurrentYearWear = WearFunctionValue(yn, Uo, StartYear + To, Lambda);
    }
    // An incomplete or hand-entered leaf keeps the -1 marks set above. A complete leaf with
    // constant wear goes on, because its normative curve does not depend on ChangeMode.
    if (method != 0 || !Complete)
        return;
    if (NormLevel == 3) {
        NormYearU1 = StartYear + WearLevelAge(NormTo, 0, U1, NormL, minIndex);
        NormYearU2 = StartYear + WearLevelAge(NormTo, 0, U2, NormL, minIndex);
        NormYearU3 = StartYear + WearLevelAge(NormTo, 0, U3, NormL, minIndex);
        NormInputWear = WearFunctionValue(InputYear, 0, StartYear + NormTo, NormL);
        NormCalcYearWear = WearFunctionValue(yc, 0, StartYear + NormTo, NormL);
        NormCurrentYearWear = WearFunctionValue(yn, 0, StartYear + NormTo, NormL);
    } else {
        NormYearU1 = NormYearU2 = NormYearU3 = -1;
        NormInputWear = NormCalcYearWear = NormCurrentYearWear = -1.0;
    }
}

// Leaves are answered directly. A composite reads its subtree afresh at each call, so asking for
// many years costs one full read per year.
double TDamageCalculator::GetWearAt(double year, bool normative) const
{
    if (!Complete)
        return 0;
    switch (GetCalcMethod()) {
    case 0:
        if (StartYear > year)
            return 0;
        if (!normative)
            return Lambda > 0 ? WearFunctionValue(year, Uo, StartYear + To, Lambda) : InputDamage;
        return NormLevel == 3 ? WearFunctionValue(year, 0, StartYear + NormTo, NormL) : 0;
    case 1:
        return !normative && year >= InputYear ? InputDamage : 0;
    default:
        break;
    }
    // A local curve and not the shared one, so a question asked here cannot disturb an
    // aggregation's arrays.
    TWearCurve curve;
    curve.Read(this);
    return curve.WearAt(year, normative);
}

int TDamageCalculator::GetFirstYear() const
{
    switch (GetCalcMethod()) {
    case 0:
        return StartYear;
    case 1:
        return 0;
    default:
        break;
    }
    TWearCurve curve;
    curve.Read(this);
    return curve.FirstYear();
}

// Besides a year the result may be 0, when the node is incomplete, a leaf's level is not above 0
// or its norm is missing, or -1 for hand-entered wear, which has no growth to date.
qint32 TDamageCalculator::GetYearOfWear(double level, bool normative) const
{
    if (!Complete)
        return 0;
    const double minIndex = Limits().MinIndex;
    switch (GetCalcMethod()) {
    case 1:
        return -1;
    case 0:
        if (!(level > 0))
            return 0;
        if (!normative)
            return StartYear + WearLevelAge(To, Uo, level, Lambda, minIndex);
        return NormLevel == 3 ? StartYear + WearLevelAge(NormTo, 0, level, NormL, minIndex) : 0;
    default:
        break;
    }
    TWearCurve curve;
    curve.Read(this);
    return curve.YearOfWear(level, normative);
}

// Evaluates both curves of the subtree for the two years and the wear levels. The children must
// already be calculated, since the curve copies their Lambda, Uo and To; their results for single
// years are not used.
void TDamageCalculator::AggregateChildren()
{
    if (GetCalcMethod() != 2)
        return;
    // The subtree does not change while its curve is evaluated.
    TWearCurve &curve = AggregationCurve();
    LeaveMixedVectorState();
    curve.Read(this);
    const int yc = Data() ? Data()->CalcYear() : 0;
    const int yn = Data() ? Data()->GetCurrentYear() : 0;
    CalcYearWear = curve.WearAt(yc, false);
    CurrentYearWear = curve.WearAt(yn, false);
    if (NormLevel > 1) {
        YearU1 = curve.YearOfWear(U1, false);
        YearU2 = curve.YearOfWear(U2, false);
        YearU3 = curve.YearOfWear(U3, false);
    }
    NormCalcYearWear = curve.WearAt(yc, true);
    NormCurrentYearWear = curve.WearAt(yn, true);
    if (NormLevel > 1) {
        NormYearU1 = curve.YearOfWear(U1, true);
        NormYearU2 = curve.YearOfWear(U2, true);
        NormYearU3 = curve.YearOfWear(U3, true);
    }
}

// Compares the results with the row read by LoadData and writes only the differences, so LoadData
// must have run for this bridge. The same changes are applied to m_row, and a second call with
// equal results writes nothing.
void TDamageCalculator::StoreResults()
{
    if (!Data())
        return;
    const int method = GetCalcMethod();
    QList<TDmgValueChange> changes;
    if (method == 0) {
        if (Complete && ChangeMode == 1) {
            AddChange(changes, TDmgField::Uo, m_row.Uo, Uo);
            AddChange(changes, TDmgField::To, m_row.To, To);
            AddChange(changes, TDmgField::Lambda, m_row.Lambda, Lambda);
        } else {
            // Parameters left from an earlier derivation are nulled, or the stored row would
            // describe a curve the node no longer follows.
            AddNulling(changes, TDmgField::Uo, m_row.Uo);
            AddNulling(changes, TDmgField::To, m_row.To);
            AddNulling(changes, TDmgField::Lambda, m_row.Lambda);
        }
    }
    AddChange(changes, TDmgField::CalcDamage, m_row.CalcDamage, CalcYearWear);
    if (!changes.isEmpty()) {
        Data()->WriteDmgValues(Key(), changes, method == 2);
        ApplyDmgValueChanges(m_row, changes);
    }
    // Passed on even when no field of the row changed, because it is the wear of the current year
    // and not the stored one of the calculation year.
    if (Element() == 1)
        Data()->SetStateDamage(CurrentYearWear);
    else if (IsMainPart(Element()))
        Data()->WriteBridgeExtraValue(Element(), 1, CurrentYearWear);
}

void TDamageCalculator::CalculateSubtree()
{
    RecalcAndStoreSubtree(false);
}

// Works from the leaves up. The row is loaded first because its input method decides whether the
// node is a composite at all.
void TDamageCalculator::RecalcAndStoreSubtree(bool store)
{
    const bool found = LoadData();
    if (GetCalcMethod() != 2) {
        // A leaf without a row ends here with its earlier results; a composite without one still
        // lets its children calculate.
        if (!found)
            return;
        Calculate();
        if (store)
            StoreResults();
        return;
    }
    // Straight over the node's children: a batch computes every composite of every bridge.
    if (const TObjectNode *node = Node())
        for (int i = 0; i < node->childCount(); ++i)
            if (auto *child = qobject_cast<TDamageCalculator *>(NodeObject(node->child(i))))
                child->RecalcAndStoreSubtree(store);
    // The children moved the data's cursor away from this row.
    if (!LocateDmgData()) {
        Complete = false;
        return;
    }
    AggregateChildren();
    if (store)
        StoreResults();
}

// Climbs from the nearest parent to the root, since each level aggregates the one just finished.
// Levels that are no calculators or have no row are passed over without ending the climb.
void TDamageCalculator::RecalcAncestors(bool store)
{
    for (TDamage_Any *level = ParentDamage(); level; level = level->ParentDamage()) {
        auto *ancestor = qobject_cast<TDamageCalculator *>(level);
        if (!ancestor || !ancestor->LoadData())
            continue;
        ancestor->AggregateChildren();
        if (store)
            ancestor->StoreResults();
    }
}

// The subtree goes first: the ancestors read its new parameters.
void TDamageCalculator::RecalcWithParents(bool store)
{
    TWaitCursor wait;
    RecalcAndStoreSubtree(store);
    RecalcAncestors(store);
}

// Level 0 makes the next LoadData look the norms up for the new road class. Norms that hold for
// each category are kept.
void TDamageCalculator::ResetCategoryNorms()
{
    if (NormsByCategory)
        NormLevel = 0;
}

// The norms are looked up by sub-element, so those of the previous one must not survive the
// change.
void TDamageCalculator::SetSubElement(qint16 subElement)
{
    TDamage_Any::SetSubElement(subElement);
    NormLevel = 0;
}

int TDamageCalculator::GetAge() const
{
    return InputYear - StartYear;
}

// Lowest wear the limits allow at the input year: normative onset with the slowest rate. The age
// is passed as the year, so the onset needs no StartYear added.
double TDamageCalculator::GetMinNormWear() const
{
    return WearFunctionValue(GetAge(), 0, NormTo, NormL * Limits().MinDeviation);
}

// Highest wear reached without a starting one: onset at once and the fastest rate, the same bounds
// at which DeriveWearFunction starts to raise Uo.
double TDamageCalculator::GetMaxNormWear() const
{
    return WearFunctionValue(GetAge(), 0, 0, NormL * Limits().MaxDeviation);
}

QString TDamageCalculator::GetActualSummaryText() const
{
    if (DmgClass == 0)
        return {};
    const int yc = Data() ? Data()->CalcYear() : 0;
    const int yn = Data() ? Data()->GetCurrentYear() : 0;
    const bool levels = NormLevel > 1 && (!Data() || Data()->ShowNormLevels());
    QList<TWearSummaryLine> lines;
    const int method = GetCalcMethod();
    const int startYear = method == 2 ? 0 : StartYear;
    if (method == 2) {
        AddSummaryLine(lines, 5, yc, CalcYearWear, 0);
        AddSummaryLine(lines, 6, yn, CurrentYearWear, 0);
    } else if (method == 1) {
        AddSummaryLine(lines, 4, 0, InputDamage, startYear);
    } else {
        AddSummaryLine(lines, 4, InputYear, InputDamage, startYear);
        AddSummaryLine(lines, 5, yc, CalcYearWear, startYear);
        AddSummaryLine(lines, 6, yn, CurrentYearWear, startYear);
    }
    if (levels) {
        AddSummaryLine(lines, 1, YearU1, U1, startYear);
        AddSummaryLine(lines, 2, YearU2, U2, startYear);
        AddSummaryLine(lines, 3, YearU3, U3, startYear);
    }
    return SummaryText(lines);
}

// Uses the same line numbers as GetActualSummaryText, with the normative values.
QString TDamageCalculator::GetNormSummaryText() const
{
    if (DmgClass == 0)
        return {};
    const int yc = Data() ? Data()->CalcYear() : 0;
    const int yn = Data() ? Data()->GetCurrentYear() : 0;
    const bool show = !Data() || Data()->ShowNormLevels();
    QList<TWearSummaryLine> lines;
    const int method = GetCalcMethod();
    if (method == 2) {
        AddSummaryLine(lines, 5, yc, NormCalcYearWear, 0);
        AddSummaryLine(lines, 6, yn, NormCurrentYearWear, 0);
        if (NormLevel > 1 && show) {
            AddSummaryLine(lines, 1, NormYearU1, U1, 0);
            AddSummaryLine(lines, 2, NormYearU2, U2, 0);
            AddSummaryLine(lines, 3, NormYearU3, U3, 0);
        }
        return SummaryText(lines);
    }
    // A leaf has a normative curve only at level 3; below that its normative fields hold -1 and
    // must not be shown.
    if (NormLevel != 3)
        return QStringLiteral("не нормируется");
    AddSummaryLine(lines, 4, InputYear, NormInputWear, StartYear);
    AddSummaryLine(lines, 5, yc, NormCalcYearWear, StartYear);
    AddSummaryLine(lines, 6, yn, NormCurrentYearWear, StartYear);
    if (show) {
        AddSummaryLine(lines, 1, NormYearU1, U1, StartYear);
        AddSummaryLine(lines, 2, NormYearU2, U2, StartYear);
        AddSummaryLine(lines, 3, NormYearU3, U3, StartYear);
    }
    return SummaryText(lines);
}

// Fills one row per year from the first year on, both ends included: a length of 56 from 1980
// gives 57 rows up to 2036. False means there is nothing to draw; the rows may be filled even
// then.
bool TDamageCalculator::GetLongevityData(QList<double> &header, QList<TLongevityRow> &rows, bool &hasNorm) const
{
    header.clear();
    rows.clear();
    hasNorm = false;
    const int method = GetCalcMethod();
    if (method == 1)
        return false;
    // Holds the three wear levels and the calculation year, or stays empty when there are no
    // norms.
    if (NormLevel > 1)
        header = {U1, U2, U3, double(Data() ? Data()->CalcYear() : 0)};
    // A leaf of level 2 has wear levels but no normative curve. For composites it shows only after
    // the rows are calculated.
    hasNorm = method != 0 || NormLevel != 2;
    const int first = GetFirstYear();
    const int length = Data() ? Data()->DmgDiagramLength() : 56;
    bool actualZero = true;
    bool normZero = true;
    rows.reserve(length + 1);
    for (int r = 0; r <= length; ++r) {
        TLongevityRow row;
        row.Year = first + r;
        row.Actual = GetWearAt(row.Year, false);
        actualZero = actualZero && row.Actual == 0;
        if (hasNorm) {
            row.Norm = GetWearAt(row.Year, true);
            normZero = normZero && *row.Norm == 0;
        }
        rows.append(row);
    }
    // Zero in each year on the curves present leaves the chart empty, so it is refused.
    if (actualZero && (!hasNorm || normZero))
        return false;
    // A normative curve that never leaves zero is taken out again, from the rows as well as from
    // the flag, so that the two agree.
    if (hasNorm && normZero) {
        for (TLongevityRow &row : rows)
            row.Norm.reset();
        hasNorm = false;
    }
    return true;
}

// ---- TDmg_SubElements ----

int TDmg_SubElements::GetImageIndex(int selected)
{
    // Takes the pair of pictures after the basic one: with a base of 10, selected 0 and 1 give 12
    // and 13.
    return ImageBase() + 2 + selected;
}

// The element is made current first, then the row of this node is found in the grid of its
// children.
void TDmg_SubElements::ShowElement()
{
    TDamageCalculator::ShowElement();
    if (Data())
        Data()->LocateGridRow(ChildGrid(), GridKey);
}

// Grids other than SubElements are keyed by structure number, so the child is sought by BldSup and
// not by element.
void TDmg_SubElements::SelectGridRowNode()
{
    const TDmgGrid grid = ChildGrid();
    if (grid == TDmgGrid::SubElements || !Data()) {
        TDamageCalculator::SelectGridRowNode();
        return;
    }
    const qint32 number = Data()->GridRowKey(grid);
    if (number > 0)
        SelectChildNode(FindChildByBldSup(static_cast<qint16>(number)));
}
