#pragma once

// The nodes of the wear element tree. Every node is a level object of the
// tree (TObj_Any, the element code as its record id) carrying its structure
// part and sub-element; the calculators among them read their DmgData row and
// norms through IWearData and compute the wear function, the wear at the
// calculation and current years, the years of the normative levels and the
// summary texts. A composite's children are the calculators of its node's
// children, in tree order.
//
// A node object is owned by its tree node. The IWearData is borrowed and
// outlives the tree. Main thread only: a calculation moves the data's cursor.

#include "passport/navigator/obj_any.h"
#include "wear/model/wear_data.h"
#include "wear/model/wear_summary_line.h"

#include <QList>
#include <QString>

class TDamageCalculator;

class TDamage_Any : public TObj_Any
{
    Q_OBJECT
public:
    // Makes the node object of class T for the node; a calculator then reads
    // its class, input kind and norms when its DmgData row exists.
    template<class T>
    static T *Create(TFormAnyObj *form, TObjectNode *node, qint16 element, qint16 bldSup, qint16 subElement,
                     IWearData *data)
    {
        T *object = TObj_Any::Create<T>(form, element, node, bldSup, subElement, data);
        object->AfterCreate();
        return object;
    }

    TDamage_Any(TFormAnyObj *form, qint32 element, qint16 bldSup, qint16 subElement, IWearData *data);
    ~TDamage_Any() override;

    qint16 Element() const noexcept { return static_cast<qint16>(Id()); }
    qint16 BldSup() const noexcept { return m_bldSup; }
    qint16 SubElement() const noexcept { return m_subElement; }
    void SetBldSup(qint16 bldSup) noexcept { m_bldSup = bldSup; }
    // The norms of another sub-element apply: calculators read them again.
    virtual void SetSubElement(qint16 subElement);
    IWearData *Data() const noexcept { return m_data; }

    // The base index of the wear tree's images; the page that owns the image list sets it.
    static void SetImageBase(int base);

    // ---- Virtual operations ----
    int GetImageIndex(int selected) override;
    void CreateFixedChildren() override;
    void RebuildChildren() override;
    // The page positions DmgData on this node's row.
    virtual void ShowElement();
    // The tree selection moves to the child of the shown grid's current row.
    virtual void SelectGridRowNode();

    // ---- Routines ----
    // The node objects of the children, in tree order.
    QList<TDamage_Any *> Children() const;
    // The calculators among the children, in tree order.
    QList<TDamageCalculator *> ChildCalculators() const;
    // The child node of that element code, or none.
    TObjectNode *FindChild(qint16 element) const;
    // The first child node whose part number is bldSup, or none.
    TObjectNode *FindChildByBldSup(qint16 bldSup) const;
    // The parent node's object when it is a wear node.
    TDamage_Any *ParentDamage() const;

    // Run once the object is the node's: a calculator reads its row.
    virtual void AfterCreate() {}

protected:
    int ImageBase() const;
    // Selects the child node in its tree; nothing when there is none.
    void SelectChildNode(TObjectNode *child);

private:
    qint16 m_bldSup;
    qint16 m_subElement;
    IWearData *m_data;
};

class TDamageCalculator : public TDamage_Any
{
    Q_OBJECT
public:
    TDamageCalculator(TFormAnyObj *form, qint32 element, qint16 bldSup, qint16 subElement, IWearData *data);

    // ---- Fields ----
    quint8 InputKind = 0;  // 0 classification table, 1 manual value, 2 from the nested elements
    bool Complete = false; // the inputs suffice for a calculation
    bool NormsByCategory = false;
    quint8 ChangeMode = 0; // 1 the wear changes with time, 2 it does not, 0 unknown
    double Factor = 0;     // significance factor
    qint16 StartYear = -1;
    qint16 InputYear = -1;
    double InputDamage = -1.0;
    quint8 NormLevel = 0; // 0 not read, 1 no norms, 2 one norm group known, 3 both
    double U1 = 0;
    double U2 = 0;
    double U3 = 0;
    double NormL = 0;
    double NormTo = 0;
    qint16 DmgClass = 0; // 0 not yet read
    double Lambda = 0;
    double Uo = 0;
    double To = 0;
    qint32 YearU1 = -1;
    qint32 YearU2 = -1;
    qint32 YearU3 = -1;
    qint32 NormYearU1 = -1;
    qint32 NormYearU2 = -1;
    qint32 NormYearU3 = -1;
    double CalcYearWear = -1.0;
    double CurrentYearWear = -1.0;
    double NormInputWear = -1.0;
    double NormCalcYearWear = -1.0;
    double NormCurrentYearWear = -1.0;

    TDmgKey Key() const;
    // (current bridge, BldSup, element): the data positioned on the row; none when absent.
    std::optional<TDmgDataRow> LocateDmgData();

    // 0 wear function, 1 manual value, 2 from the children.
    int GetCalcMethod() const;

    void LoadNorms(const TDmgDataRow &row);
    // Reads the calculator from its row; false (and incomplete) without one.
    bool LoadData();
    void SetChangeOfDamage(int mode);
    void Calculate();
    void CalculateResults();
    void DeriveWearFunction();
    // Both the actual and the normative results of a composite from its children.
    void AggregateChildren();
    // Writes the results into the node's row and the structure's values.
    void StoreResults();
    void CalculateSubtree();
    void RecalcAndStoreSubtree(bool store);
    void RecalcAncestors(bool store);
    void RecalcWithParents(bool store);
    void ResetCategoryNorms();
    void SetSubElement(qint16 subElement) override;

    // The wear at a (fractional) year and the year a level is reached, by the
    // actual function or, with `normative`, by the norms.
    double GetWearAt(double year, bool normative) const;
    qint32 GetYearOfWear(double level, bool normative) const;
    int GetFirstYear() const;
    int GetAge() const;
    double GetMinNormWear() const;
    double GetMaxNormWear() const;

    QString GetActualSummaryText() const;
    QString GetNormSummaryText() const;

    struct TLongevityRow
    {
        int Year = 0;
        double Actual = 0;
        std::optional<double> Norm; // empty: no normative column
    };
    // The data of the longevity chart; false when there is nothing to draw.
    // header holds U1, U2, U3 and the calculation year when the levels are known.
    bool GetLongevityData(QList<double> &header, QList<TLongevityRow> &rows, bool &hasNorm) const;

    void AfterCreate() override;

private:
    void ReadClassAndNorms(const TDmgDataRow &row);
    void SetUnchangedResults();
    TWearLimits Limits() const;

    // The initial wear and onset as entered, for DeriveWearFunction.
    double m_enteredUo = 0;
    double m_enteredTo = 0;
    // The row's stored results, to write only what changes.
    TDmgDataRow m_row;
    bool m_badClassShown = false;
};

class TDmg_SubElements : public TDamageCalculator
{
    Q_OBJECT
public:
    using TDamageCalculator::TDamageCalculator;

    qint32 GridKey = 0; // the key of the grid row last selected under the node

    int GetImageIndex(int selected) override;
    void ShowElement() override;
    void SelectGridRowNode() override;

protected:
    virtual TDmgGrid ChildGrid() const { return TDmgGrid::SubElements; }
};

class TDmg_DmgFileElement : public TDamageCalculator
{
    Q_OBJECT
public:
    using TDamageCalculator::TDamageCalculator;
};

// The span structures (element 180).
class TDmg_Buildings : public TDmg_SubElements
{
    Q_OBJECT
public:
    using TDmg_SubElements::TDmg_SubElements;

protected:
    TDmgGrid ChildGrid() const override { return TDmgGrid::Buildings; }
};

// The supports (element 4000).
class TDmg_Supports : public TDmg_SubElements
{
    Q_OBJECT
public:
    using TDmg_SubElements::TDmg_SubElements;

protected:
    TDmgGrid ChildGrid() const override { return TDmgGrid::Supports; }
};

// The bearing parts (element 3000).
class TDmg_SupportParts : public TDmg_SubElements
{
    Q_OBJECT
public:
    using TDmg_SubElements::TDmg_SubElements;

protected:
    TDmgGrid ChildGrid() const override { return TDmgGrid::SupportParts; }
};

// The text of the message for an element class the model does not know.
QString BadElementClassText(int dmgClass);
