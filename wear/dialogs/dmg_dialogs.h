#pragma once

// The wear dialogs: the characteristic of one element (TFormSelectSubElement), the element set of a
// structure (TFormCreateDmgElements), and the data of a span (TFormDmgCreateBuild) and of a support
// (TFormDmgCreateSupport) on their common base TFormAnyDmgExtra. The dialogs hold named controls only; what
// OK writes is a routine the caller hands in (part_writes.h), so that the command runs in one transaction.

#include "framework/forms/form_frames.h"
#include "wear/dialogs/element_set.h"
#include "wear/dialogs/part_writes.h"

#include <QList>
#include <QString>

#include <exception>
#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

// "Выбор характеристики элемента": the characteristics of one element as a tree.
class TFormSelectSubElement : public TFormAnyDialog
{
    Q_OBJECT
public:
    explicit TFormSelectSubElement(const TDmgCatalog *catalog, QWidget *parent = nullptr);

    // The characteristic tree of the element (rebuilt when it changes).
    void SetElement(qint16 element);
    // Selects the node of the code and remembers it as the initial and chosen one; none when absent.
    void SelectById(qint16 id);
    qint16 Chosen() const noexcept { return m_chosen; }

    QTreeWidget *TreeSubElements = nullptr;
    void done(int result) override;

protected:
    // Fills the tree with the element's characteristics; the first node is selected in this dialog.
    void BuildCharacteristicTree(QTreeWidget *tree, qint16 element, bool selectFirst);
    QTreeWidgetItem *FindItem(QTreeWidget *tree, qint16 code) const;
    virtual void CharacteristicChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void TreeDoubleClicked();

    const TDmgCatalog *m_catalog;
    qint16 m_element = 0;
    qint16 m_initial = 0;
    qint16 m_chosen = 0;
};

// The element set of the whole structure: the elements on the left, the characteristics of the selected one
// on the right; OK once every element is bold.
class TFormCreateDmgElements : public TFormSelectSubElement
{
    Q_OBJECT
public:
    TFormCreateDmgElements(const TDmgCatalog *catalog, const QList<TElementSetRow> &rows, const QString &caption,
                           QWidget *parent = nullptr);

    QList<TElementSetRow> Rows() const { return m_rows; }
    QTreeWidget *TreeElements = nullptr;
    QLabel *LabelHint = nullptr;
    // OK takes the set as chosen.
    void done(int result) override;

private:
    void ElementChanged();
    void CharacteristicChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous) override;
    void UpdateOk();
    void SetBold(QTreeWidgetItem *item, bool bold);

    QList<TElementSetRow> m_rows;
    bool m_quiet = false;
};

// The base of the span and support dialogs: a number, a type, an input method and the numbers of the part.
class TFormAnyDmgExtra : public TFormAnyDialog
{
    Q_OBJECT
public:
    TFormAnyDmgExtra(const TDmgCatalog *catalog, qint16 element, QWidget *parent = nullptr);

    QSpinBox *EditNo = nullptr;
    QComboBox *ComboType = nullptr;
    QComboBox *ComboInputMethod = nullptr;

    qint16 Type() const;
    void SetType(qint16 type);
    int InputMethod() const;
    void SetInputMethod(int method);
    // The error that ended the dialog's write; rethrown by the caller after the dialog closed.
    std::exception_ptr Failure;

protected:
    QDoubleSpinBox *AddNumber(const char *name, const QString &caption, int decimals, double maximum);
    // The methods the type allows, the current one kept when allowed, else the first allowed of 1, 2, 4.
    void FillInputMethods();
    void Refuse(QWidget *control, const QString &text, const QString &caption);

    const TDmgCatalog *m_catalog;
    qint16 m_element;
    class QFormLayout *m_layout = nullptr;
};

class TFormDmgCreateBuild : public TFormAnyDmgExtra
{
    Q_OBJECT
public:
    using TWrite = std::function<TPartOutcome(const TSpanData &)>;
    TFormDmgCreateBuild(const TDmgCatalog *catalog, const TSpanData &values, TWrite write, QWidget *parent = nullptr);

    QDoubleSpinBox *EditLength = nullptr;
    QDoubleSpinBox *EditBeamHeight = nullptr;
    QDoubleSpinBox *EditSlabWidth = nullptr;
    QDoubleSpinBox *EditSlabConsolesWidth = nullptr;

    TSpanData Values() const;
    void done(int result) override;

private:
    TWrite m_write;
};

class TFormDmgCreateSupport : public TFormAnyDmgExtra
{
    Q_OBJECT
public:
    using TWrite = std::function<TPartOutcome(const TSupportData &)>;
    // spanTypes: "$DmgBlds" (type, name).
    TFormDmgCreateSupport(const TDmgCatalog *catalog, const QList<std::pair<int, QString>> &spanTypes,
                          const TSupportData &values, TWrite write, QWidget *parent = nullptr);

    QLabel *LabelExtra = nullptr;
    QDoubleSpinBox *EditExtra = nullptr;
    QDoubleSpinBox *EditPriceFactor = nullptr;
    QComboBox *ComboBuildingsType = nullptr;
    QComboBox *ComboPedestalsNeed = nullptr;
    QDoubleSpinBox *EditCrossBarFactor = nullptr;
    QDoubleSpinBox *EditClosetWallsFactor = nullptr;
    QDoubleSpinBox *EditLeantoesFactor = nullptr;
    QDoubleSpinBox *EditPedestalsFactor = nullptr;

    TSupportData Values() const;
    void done(int result) override;

private:
    void TypeChanged();
    void RecomputePrice();
    void RecomputeShares();
    void FillSpanTypes();

    QList<std::pair<int, QString>> m_spanTypes;
    TWrite m_write;
    bool m_loading = false;
};
