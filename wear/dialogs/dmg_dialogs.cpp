/*
 * Lets the user pick a characteristic for one element, or one for each element of a set, from
 * trees built out of a catalog. Tree items carry their catalog code as item data, and code 0 means
 * that nothing is selected. Bold type marks the current characteristic; in the left tree of the
 * set dialog it is also the record of which elements are settled, and UpdateOk reads it back. For
 * a single element, SetElement has to build the tree before SelectById can find a node in it.
 */
#include "wear/dialogs/dmg_dialogs.h"

#include "platform/ui/slot_guard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int CodeRole = Qt::UserRole;

// A missing item gives 0, so callers can pass currentItem() without checking it.
qint16 CodeOf(const QTreeWidgetItem *item)
{
    return item ? qint16(item->data(0, CodeRole).toInt()) : qint16(0);
}

bool IsBold(const QTreeWidgetItem *item)
{
    return item && item->font(0).bold();
}

} // namespace

// ---- The characteristic dialog ----

TFormSelectSubElement::TFormSelectSubElement(const TDmgCatalog *catalog, QWidget *parent)
    : TFormAnyDialog(parent)
    , m_catalog(catalog)
{
    setObjectName(QStringLiteral("FormSelectSubElement"));
    setWindowTitle(QStringLiteral("Выбор характеристики элемента"));
    auto *layout = new QVBoxLayout(ClientArea());
    TreeSubElements = new QTreeWidget(ClientArea());
    TreeSubElements->setObjectName(QStringLiteral("TreeSubElements"));
    TreeSubElements->setHeaderHidden(true);
    layout->addWidget(TreeSubElements);
    resize(420, 360);
    // The lambda calls a virtual method, so in the set dialog the same connection reaches the
    // override.
    ConnectGuarded(
        TreeSubElements, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem *current, QTreeWidgetItem *previous) { CharacteristicChanged(current, previous); });
    ConnectGuarded(TreeSubElements, &QTreeWidget::itemDoubleClicked, this, [this] { TreeDoubleClicked(); });
    BtnOK->setEnabled(false);
}

// Signals are blocked throughout, so neither the clearing nor the first selection updates the bold
// type or the OK button; the caller has to do that. An element without characteristics leaves the
// tree empty.
void TFormSelectSubElement::BuildCharacteristicTree(QTreeWidget *tree, qint16 element, bool selectFirst)
{
    const QSignalBlocker quiet(tree);
    tree->clear();
    // The element's range holds the element itself: its node stands above its characteristics.
    QList<qint16> codes = m_catalog->Characteristics(element);
    if (!codes.isEmpty() && m_catalog->Find(element))
        codes.prepend(element);
    for (qint16 code : std::as_const(codes)) {
        const TDmgElemInfo *info = m_catalog->Find(code);
        // The owner is looked up among the nodes added so far, so it must come earlier in the
        // list; otherwise the node lands at the top level. The element itself is always a root
        // here, whatever its own owner is.
        QTreeWidgetItem *owner = info->Owner && code != element ? FindItem(tree, *info->Owner) : nullptr;
        auto *item = owner ? new QTreeWidgetItem(owner) : new QTreeWidgetItem(tree);
        item->setText(0, info->Name);
        item->setData(0, CodeRole, int(code));
    }
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tree->topLevelItem(i)->setExpanded(true);
    if (selectFirst && tree->topLevelItemCount() > 0)
        tree->setCurrentItem(tree->topLevelItem(0));
}

// Searches depth first, each node before its children, and returns null when the code is absent.
QTreeWidgetItem *TFormSelectSubElement::FindItem(QTreeWidget *tree, qint16 code) const
{
    std::function<QTreeWidgetItem *(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) -> QTreeWidgetItem * {
        if (CodeOf(item) == code)
            return item;
        for (int i = 0; i < item->childCount(); ++i)
            if (QTreeWidgetItem *found = walk(item->child(i)))
                return found;
        return nullptr;
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (QTreeWidgetItem *found = walk(tree->topLevelItem(i)))
            return found;
    return nullptr;
}

// The same element again keeps the tree and its selection. The initial and chosen codes are left
// alone until SelectById is called.
void TFormSelectSubElement::SetElement(qint16 element)
{
    if (element == m_element)
        return;
    m_element = element;
    BuildCharacteristicTree(TreeSubElements, element, true);
}

void TFormSelectSubElement::SelectById(qint16 id)
{
    QTreeWidgetItem *item = FindItem(TreeSubElements, id);
    m_initial = item ? id : 0;
    m_chosen = m_initial;
    if (item)
        TreeSubElements->setCurrentItem(item);
    // Called directly because setCurrentItem raises no signal when the node is already current, as
    // the first node is after a rebuild. Without it the node would not turn bold and OK would keep
    // its old state.
    CharacteristicChanged(TreeSubElements->currentItem(), nullptr);
}

void TFormSelectSubElement::CharacteristicChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    if (previous) {
        QFont font = previous->font(0);
        font.setBold(false);
        previous->setFont(0, font);
    }
    if (current) {
        QFont font = current->font(0);
        font.setBold(true);
        current->setFont(0, font);
    }
    // Only a leaf that differs from the initial choice can be accepted: a node with children is a
    // group, and picking the initial one again would change nothing.
    BtnOK->setEnabled(current && current->childCount() == 0 && CodeOf(current) != m_initial);
}

// Accepts when OK is available. A double click on the initial node closes the dialog as a
// rejection, since nothing changes; on a group node it does nothing here.
void TFormSelectSubElement::TreeDoubleClicked()
{
    const QTreeWidgetItem *current = TreeSubElements->currentItem();
    if (BtnOK->isEnabled() || CodeOf(current) == m_initial)
        done(BtnOK->isEnabled() ? Accepted : Rejected);
}

void TFormSelectSubElement::done(int result)
{
    // Accepted is passed on only when the choice really changed, so a caller that sees it can rely
    // on Chosen() holding a new, nonzero code.
    if (result == Accepted) {
        const qint16 code = CodeOf(TreeSubElements->currentItem());
        if (code == 0 || code == m_chosen)
            result = Rejected;
        else
            m_chosen = code;
    }
    TFormAnyDialog::done(result);
}

// ---- The element set ----

TFormCreateDmgElements::TFormCreateDmgElements(const TDmgCatalog *catalog, const QList<TElementSetRow> &rows,
                                               const QString &caption, QWidget *parent)
    : TFormSelectSubElement(catalog, parent)
    , m_rows(rows)
{
    setObjectName(QStringLiteral("FormCreateDmgElements"));
    setWindowTitle(caption);
    // The cast relies on the base constructor having installed a QVBoxLayout on the client area.
    auto *layout = static_cast<QVBoxLayout *>(ClientArea()->layout());
    LabelHint = new QLabel(QStringLiteral("Выберите название каждого элемента в дереве слева для ввода дополнительных "
                                          "сведений.\r\n\r\nКогда все узлы слева будут выделены жирным шрифтом, "
                                          "нажмите кнопку [OK]."),
                           ClientArea());
    LabelHint->setObjectName(QStringLiteral("LabelHint"));
    LabelHint->setWordWrap(true);
    layout->insertWidget(0, LabelHint);
    auto *trees = new QHBoxLayout;
    TreeElements = new QTreeWidget(ClientArea());
    TreeElements->setObjectName(QStringLiteral("TreeElements"));
    TreeElements->setHeaderHidden(true);
    layout->removeWidget(TreeSubElements);
    trees->addWidget(TreeElements);
    trees->addWidget(TreeSubElements);
    layout->addLayout(trees);
    resize(720, 460);
    // A row whose element is not in the catalog gets no node but stays in m_rows, so Rows() still
    // returns it. An owner's row must precede those of its children for them to be nested.
    for (const TElementSetRow &row : std::as_const(m_rows)) {
        const TDmgElemInfo *info = m_catalog->Find(row.Element);
        if (!info)
            continue;
        QTreeWidgetItem *owner = info->Owner ? FindItem(TreeElements, *info->Owner) : nullptr;
        auto *item = owner ? new QTreeWidgetItem(owner) : new QTreeWidgetItem(TreeElements);
        item->setText(0, info->Name);
        item->setData(0, CodeRole, int(row.Element));
        // An element is settled from the start if it has no characteristics, or if its stored one
        // has none below it. A row with SubElement 0 and characteristics to choose from starts in
        // normal type.
        const bool final = m_catalog->Characteristics(row.Element).isEmpty()
                           || (row.SubElement != 0 && m_catalog->Characteristics(row.SubElement).isEmpty());
        SetBold(item, final);
    }
    TreeElements->expandAll();
    ConnectGuarded(TreeElements, &QTreeWidget::currentItemChanged, this, [this] { ElementChanged(); });
    // Comes after the connection so that this first selection fills the right tree through
    // ElementChanged.
    if (TreeElements->topLevelItemCount() > 0)
        TreeElements->setCurrentItem(TreeElements->topLevelItem(0));
    // Covers an empty element tree, where no selection signal arrives; OK is then enabled.
    UpdateOk();
}

// Skips the check in TFormSelectSubElement::done, which would turn OK into a rejection whenever
// the right tree is empty.
void TFormCreateDmgElements::done(int result)
{
    TFormAnyDialog::done(result);
}

void TFormCreateDmgElements::SetBold(QTreeWidgetItem *item, bool bold)
{
    QFont font = item->font(0);
    font.setBold(bold);
    item->setFont(0, font);
}

void TFormCreateDmgElements::ElementChanged()
{
    const qint16 element = CodeOf(TreeElements->currentItem());
    // The stored characteristic is selected below, after the signal block in
    // BuildCharacteristicTree has ended. This flag keeps that selection from being written back as
    // a user's choice.
    const QScopedValueRollback quiet(m_quiet, true);
    BuildCharacteristicTree(TreeSubElements, element, false);
    TreeSubElements->setVisible(TreeSubElements->topLevelItemCount() > 0);
    for (const TElementSetRow &row : std::as_const(m_rows))
        if (row.Element == element && row.SubElement != 0)
            if (QTreeWidgetItem *item = FindItem(TreeSubElements, row.SubElement)) {
                TreeSubElements->setCurrentItem(item);
                SetBold(item, true);
            }
    if (TreeSubElements->topLevelItemCount() == 0)
        SetBold(TreeElements->currentItem(), true);
    UpdateOk();
}

// Bold type follows the selection even when m_quiet is set, but only a user's choice goes on to
// change the rows.
void TFormCreateDmgElements::CharacteristicChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    if (previous)
        SetBold(previous, false);
    if (current)
        SetBold(current, true);
    if (m_quiet || !current)
        return;
    QTreeWidgetItem *element = TreeElements->currentItem();
    for (TElementSetRow &row : m_rows)
        if (row.Element == CodeOf(element))
            row.SubElement = CodeOf(current);
    // A group node is stored in the row as well, but the element then loses its bold type, which
    // keeps OK disabled until a leaf is picked.
    SetBold(element, current->childCount() == 0);
    UpdateOk();
}

// Enables OK only if every node at every depth of the left tree is bold; one unsettled child is
// enough to disable it.
void TFormCreateDmgElements::UpdateOk()
{
    bool all = true;
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
        all = all && IsBold(item);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < TreeElements->topLevelItemCount(); ++i)
        walk(TreeElements->topLevelItem(i));
    BtnOK->setEnabled(all);
}
