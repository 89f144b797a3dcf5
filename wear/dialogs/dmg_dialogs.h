#pragma once

// The wear dialogs: the characteristic of one element (TFormSelectSubElement) and the element set of a
// structure (TFormCreateDmgElements); the span and support dialogs stand in part_dialogs.h. The dialogs hold
// named controls only.

#include "framework/forms/form_frames.h"
#include "wear/dialogs/element_set.h"
#include "wear/dialogs/part_dialogs.h"

#include <QList>
#include <QString>

#include <functional>

class QLabel;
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
