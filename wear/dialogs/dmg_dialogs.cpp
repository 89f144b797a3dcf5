#include "wear/dialogs/dmg_dialogs.h"

#include "platform/ui/message_box.h"
#include "platform/ui/slot_guard.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int CodeRole = Qt::UserRole;

qint16 CodeOf(const QTreeWidgetItem *item)
{
    return item ? qint16(item->data(0, CodeRole).toInt()) : qint16(0);
}

bool IsBold(const QTreeWidgetItem *item)
{
    return item && item->font(0).bold();
}

const QList<std::pair<int, QString>> InputMethodNames = {
    {1, QStringLiteral("По таблице классификации")},
    {2, QStringLiteral("Ручной ввод")},
    {4, QStringLiteral("По вложенным элементам")},
};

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
    ConnectGuarded(
        TreeSubElements, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem *current, QTreeWidgetItem *previous) { CharacteristicChanged(current, previous); });
    ConnectGuarded(TreeSubElements, &QTreeWidget::itemDoubleClicked, this, [this] { TreeDoubleClicked(); });
    BtnOK->setEnabled(false);
}

void TFormSelectSubElement::BuildCharacteristicTree(QTreeWidget *tree, qint16 element, bool selectFirst)
{
    const QSignalBlocker quiet(tree);
    tree->clear();
    for (qint16 code : m_catalog->Characteristics(element)) {
        const TDmgElemInfo *info = m_catalog->Find(code);
        QTreeWidgetItem *owner = info->Owner ? FindItem(tree, *info->Owner) : nullptr;
        auto *item = owner ? new QTreeWidgetItem(owner) : new QTreeWidgetItem(tree);
        item->setText(0, info->Name);
        item->setData(0, CodeRole, int(code));
    }
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tree->topLevelItem(i)->setExpanded(true);
    if (selectFirst && tree->topLevelItemCount() > 0)
        tree->setCurrentItem(tree->topLevelItem(0));
}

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
    BtnOK->setEnabled(current && current->childCount() == 0 && CodeOf(current) != m_initial);
}

void TFormSelectSubElement::TreeDoubleClicked()
{
    const QTreeWidgetItem *current = TreeSubElements->currentItem();
    if (BtnOK->isEnabled() || CodeOf(current) == m_initial)
        done(BtnOK->isEnabled() ? Accepted : Rejected);
}

void TFormSelectSubElement::done(int result)
{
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
    for (const TElementSetRow &row : std::as_const(m_rows)) {
        const TDmgElemInfo *info = m_catalog->Find(row.Element);
        if (!info)
            continue;
        QTreeWidgetItem *owner = info->Owner ? FindItem(TreeElements, *info->Owner) : nullptr;
        auto *item = owner ? new QTreeWidgetItem(owner) : new QTreeWidgetItem(TreeElements);
        item->setText(0, info->Name);
        item->setData(0, CodeRole, int(row.Element));
        const bool final = m_catalog->Characteristics(row.Element).isEmpty()
                           || (row.SubElement != 0 && m_catalog->Characteristics(row.SubElement).isEmpty());
        SetBold(item, final);
    }
    TreeElements->expandAll();
    ConnectGuarded(TreeElements, &QTreeWidget::currentItemChanged, this, [this] { ElementChanged(); });
    if (TreeElements->topLevelItemCount() > 0)
        TreeElements->setCurrentItem(TreeElements->topLevelItem(0));
    UpdateOk();
}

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
    SetBold(element, current->childCount() == 0);
    UpdateOk();
}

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

// ---- The span and support data ----

TFormAnyDmgExtra::TFormAnyDmgExtra(const TDmgCatalog *catalog, qint16 element, QWidget *parent)
    : TFormAnyDialog(parent)
    , m_catalog(catalog)
    , m_element(element)
{
    m_layout = new QFormLayout(ClientArea());
    EditNo = new QSpinBox(ClientArea());
    EditNo->setObjectName(QStringLiteral("EditNo"));
    EditNo->setRange(0, 999);
    ComboType = new QComboBox(ClientArea());
    ComboType->setObjectName(QStringLiteral("ComboType"));
    for (qint16 code : m_catalog->Characteristics(element)) {
        const TDmgElemInfo *info = m_catalog->Find(code);
        if (info && info->Owner == element)
            ComboType->addItem(info->Name, int(code));
    }
    ComboInputMethod = new QComboBox(ClientArea());
    ComboInputMethod->setObjectName(QStringLiteral("ComboInputMethod"));
    ConnectGuarded(ComboType, &QComboBox::currentIndexChanged, this, [this] { FillInputMethods(); });
}

qint16 TFormAnyDmgExtra::Type() const
{
    return qint16(ComboType->currentData().toInt());
}

void TFormAnyDmgExtra::SetType(qint16 type)
{
    const int index = ComboType->findData(int(type));
    if (index >= 0)
        ComboType->setCurrentIndex(index);
    FillInputMethods();
}

int TFormAnyDmgExtra::InputMethod() const
{
    return ComboInputMethod->currentData().toInt();
}

void TFormAnyDmgExtra::SetInputMethod(int method)
{
    const int index = ComboInputMethod->findData(method);
    if (index >= 0)
        ComboInputMethod->setCurrentIndex(index);
}

void TFormAnyDmgExtra::FillInputMethods()
{
    const int current = InputMethod();
    const TDmgElemInfo *info = m_catalog->Find(Type());
    const int bits = info ? info->InputMethod : 0;
    const QSignalBlocker quiet(ComboInputMethod);
    ComboInputMethod->clear();
    for (const auto &[method, name] : InputMethodNames)
        if (bits & method)
            ComboInputMethod->addItem(name, method);
    SetInputMethod(current);
}

QDoubleSpinBox *TFormAnyDmgExtra::AddNumber(const char *name, const QString &caption, int decimals, double maximum)
{
    auto *edit = new QDoubleSpinBox(ClientArea());
    edit->setObjectName(QLatin1String(name));
    edit->setDecimals(decimals);
    edit->setRange(0, maximum);
    m_layout->addRow(caption, edit);
    return edit;
}

void TFormAnyDmgExtra::Refuse(QWidget *control, const QString &text, const QString &caption)
{
    ShowMessageBox(text, caption, MB_OK | MB_ICONERROR);
    control->setFocus();
}

TFormDmgCreateBuild::TFormDmgCreateBuild(const TDmgCatalog *catalog, const TSpanData &values, TWrite write,
                                         QWidget *parent)
    : TFormAnyDmgExtra(catalog, 185, parent)
    , m_write(std::move(write))
{
    setObjectName(QStringLiteral("FormDmgCreateBuild"));
    m_layout->addRow(QStringLiteral("Номер пролетного строения"), EditNo);
    m_layout->addRow(QStringLiteral("Тип пролетного строения"), ComboType);
    EditLength = AddNumber("EditLength", QStringLiteral("Длина пролета, м"), 2, 1000);
    EditBeamHeight = AddNumber("EditBeamHeight", QStringLiteral("Высота балок, м"), 2, 100);
    EditSlabWidth = AddNumber("EditSlabWidth", QStringLiteral("Ширина плиты, м"), 3, 100);
    EditSlabConsolesWidth = AddNumber("EditSlabConsolesWidth", QStringLiteral("Ширина консолей плиты, м"), 3, 100);
    m_layout->addRow(QStringLiteral("Способ ввода износа"), ComboInputMethod);
    EditNo->setValue(values.No);
    SetType(values.Type);
    SetInputMethod(values.Method);
    EditLength->setValue(values.Length);
    EditBeamHeight->setValue(values.BeamHeight);
    EditSlabWidth->setValue(values.SlabWidth);
    EditSlabConsolesWidth->setValue(values.ConsolesWidth);
    resize(460, 260);
}

TSpanData TFormDmgCreateBuild::Values() const
{
    TSpanData data;
    data.No = qint16(EditNo->value());
    data.Type = Type();
    data.Method = InputMethod();
    data.Length = EditLength->value();
    data.BeamHeight = EditBeamHeight->value();
    data.SlabWidth = EditSlabWidth->value();
    data.ConsolesWidth = EditSlabConsolesWidth->value();
    return data;
}

void TFormDmgCreateBuild::done(int result)
{
    if (result != Accepted) {
        TFormAnyDmgExtra::done(result);
        return;
    }
    const TSpanData data = Values();
    const QString invalid = QStringLiteral("Недопустимые данные");
    if (data.No == 0)
        return Refuse(EditNo,
                      QStringLiteral("Номер пролетного строения должен быть > 0.\r\nНеобходимо ввести правильный "
                                     "номер пролетного строения."),
                      QStringLiteral("Неверный номер пролетного строения"));
    if (data.Length < 0.01)
        return Refuse(EditLength, QStringLiteral("Длина пролета должна быть больше 0."), invalid);
    if (data.BeamHeight < 0.01)
        return Refuse(EditBeamHeight, QStringLiteral("Высота балок пролетного строения должна быть больше 0."),
                      invalid);
    if (data.SlabWidth < 0.01)
        return Refuse(EditSlabWidth, QStringLiteral("Ширина плиты должна быть больше 0."), invalid);
    if (data.ConsolesWidth < 0.01)
        return Refuse(EditSlabConsolesWidth, QStringLiteral("Ширина консолей плиты должна быть больше 0."), invalid);
    if (data.SlabWidth < data.ConsolesWidth + 0.001)
        return Refuse(EditSlabWidth, QStringLiteral("Ширина плиты должна быть больше ширины консолей плиты."), invalid);
    TPartOutcome outcome = TPartOutcome::Unchanged;
    try {
        outcome = m_write ? m_write(data) : TPartOutcome::Written;
    } catch (...) {
        Failure = std::current_exception();
        TFormAnyDmgExtra::done(Rejected);
        return;
    }
    if (outcome == TPartOutcome::AlreadyExists)
        return Refuse(EditNo,
                      QStringLiteral("Пролетное строение с таким номером уже существует.\r\nНеобходимо изменить номер "
                                     "пролетного строения."),
                      invalid);
    TFormAnyDmgExtra::done(Accepted);
}

TFormDmgCreateSupport::TFormDmgCreateSupport(const TDmgCatalog *catalog,
                                             const QList<std::pair<int, QString>> &spanTypes,
                                             const TSupportData &values, TWrite write, QWidget *parent)
    : TFormAnyDmgExtra(catalog, 4001, parent)
    , m_spanTypes(spanTypes)
    , m_write(std::move(write))
{
    setObjectName(QStringLiteral("FormDmgCreateSupport"));
    const QScopedValueRollback loading(m_loading, true);
    m_layout->addRow(QStringLiteral("Номер опоры"), EditNo);
    m_layout->addRow(QStringLiteral("Тип опоры"), ComboType);
    LabelExtra = new QLabel(QStringLiteral("Высота опоры, м"), ClientArea());
    LabelExtra->setObjectName(QStringLiteral("LabelExtra"));
    EditExtra = new QDoubleSpinBox(ClientArea());
    EditExtra->setObjectName(QStringLiteral("EditExtra"));
    EditExtra->setDecimals(2);
    EditExtra->setRange(0, 1000);
    m_layout->addRow(LabelExtra, EditExtra);
    EditPriceFactor = AddNumber("EditPriceFactor", QStringLiteral("Коэффициент стоимости опоры"), 2, 1000);
    m_layout->addRow(QStringLiteral("Способ ввода износа"), ComboInputMethod);
    ComboBuildingsType = new QComboBox(ClientArea());
    ComboBuildingsType->setObjectName(QStringLiteral("ComboBuildingsType"));
    m_layout->addRow(QStringLiteral("Тип опирающихся пролетных строений"), ComboBuildingsType);
    ComboPedestalsNeed = new QComboBox(ClientArea());
    ComboPedestalsNeed->setObjectName(QStringLiteral("ComboPedestalsNeed"));
    ComboPedestalsNeed->addItem(QStringLiteral("Да"), 1);
    ComboPedestalsNeed->addItem(QStringLiteral("Нет"), 2);
    m_layout->addRow(QStringLiteral("Наличие подферменников"), ComboPedestalsNeed);
    EditCrossBarFactor = AddNumber("EditCrossBarFactor", QStringLiteral("Доля ригеля"), 2, 1);
    EditClosetWallsFactor = AddNumber("EditClosetWallsFactor", QStringLiteral("Доля шкафной стенки"), 2, 1);
    EditLeantoesFactor = AddNumber("EditLeantoesFactor", QStringLiteral("Доля открылков"), 2, 1);
    EditPedestalsFactor = AddNumber("EditPedestalsFactor", QStringLiteral("Доля подферменников"), 2, 1);
    for (QDoubleSpinBox *share : {EditCrossBarFactor, EditClosetWallsFactor, EditLeantoesFactor, EditPedestalsFactor})
        share->setReadOnly(true);
    EditNo->setValue(values.No);
    SetType(values.Type);
    SetInputMethod(values.Method);
    FillSpanTypes();
    ComboBuildingsType->setCurrentIndex(std::max(0, ComboBuildingsType->findData(values.SpanType)));
    ComboPedestalsNeed->setCurrentIndex(values.Pedestals == 1 ? 0 : 1);
    EditExtra->setValue(values.Extra > 0 ? values.Extra : 0);
    EditPriceFactor->setValue(values.PriceFactor);
    EditCrossBarFactor->setValue(values.Shares[0]);
    EditClosetWallsFactor->setValue(values.Shares[1]);
    EditLeantoesFactor->setValue(values.Shares[2]);
    EditPedestalsFactor->setValue(values.Shares[3]);
    ConnectGuarded(ComboType, &QComboBox::currentIndexChanged, this, [this] { TypeChanged(); });
    ConnectGuarded(EditExtra, &QDoubleSpinBox::valueChanged, this, [this] {
        RecomputePrice();
        RecomputeShares();
    });
    ConnectGuarded(ComboBuildingsType, &QComboBox::currentIndexChanged, this, [this] { RecomputeShares(); });
    ConnectGuarded(ComboPedestalsNeed, &QComboBox::currentIndexChanged, this, [this] { RecomputeShares(); });
    m_loading = false;
    TypeChanged();
    resize(520, 420);
}

void TFormDmgCreateSupport::FillSpanTypes()
{
    const int current = ComboBuildingsType->currentData().toInt();
    const QSignalBlocker quiet(ComboBuildingsType);
    ComboBuildingsType->clear();
    // An abutment carries no span structures of type 4.
    const bool abutment = IsAbutmentType(Type());
    for (const auto &[type, name] : std::as_const(m_spanTypes))
        if (!abutment || type != 4)
            ComboBuildingsType->addItem(name, type);
    const int index = ComboBuildingsType->findData(current);
    ComboBuildingsType->setCurrentIndex(index >= 0 ? index : 0);
}

void TFormDmgCreateSupport::TypeChanged()
{
    if (m_loading)
        return;
    const qint16 type = Type();
    FillSpanTypes();
    const bool noExtra = SupportTypeHasNoExtra(type);
    EditExtra->setEnabled(!noExtra);
    if (noExtra)
        EditExtra->setValue(0);
    LabelExtra->setText(SupportExtraCaption(type));
    EditPriceFactor->setEnabled(SupportPriceEditable(type));
    const bool abutment = IsAbutmentType(type);
    EditClosetWallsFactor->setEnabled(abutment);
    EditLeantoesFactor->setEnabled(abutment);
    RecomputePrice();
    RecomputeShares();
}

void TFormDmgCreateSupport::RecomputePrice()
{
    const qint16 type = Type();
    if (!SupportPriceEditable(type))
        EditPriceFactor->setValue(SupportPriceFactor(type, EditExtra->value()));
}

void TFormDmgCreateSupport::RecomputeShares()
{
    const bool pedestals = ComboPedestalsNeed->currentData().toInt() == 1;
    EditPedestalsFactor->setEnabled(pedestals);
    if (const auto shares = SupportPartShares(Type(), ComboBuildingsType->currentData().toInt(), pedestals)) {
        EditCrossBarFactor->setValue((*shares)[0]);
        EditClosetWallsFactor->setValue((*shares)[1]);
        EditLeantoesFactor->setValue((*shares)[2]);
        EditPedestalsFactor->setValue((*shares)[3]);
    }
    if (IsIntermediateType(Type())) {
        EditClosetWallsFactor->setValue(0);
        EditLeantoesFactor->setValue(0);
    }
}

TSupportData TFormDmgCreateSupport::Values() const
{
    TSupportData data;
    data.No = qint16(EditNo->value());
    data.Type = Type();
    data.Method = InputMethod();
    data.Extra = EditExtra->value();
    data.PriceFactor = EditPriceFactor->value();
    data.SpanType = ComboBuildingsType->currentData().toInt();
    data.Pedestals = ComboPedestalsNeed->currentData().toInt();
    data.Shares = {EditCrossBarFactor->value(), EditClosetWallsFactor->value(), EditLeantoesFactor->value(),
                   EditPedestalsFactor->value()};
    return data;
}

void TFormDmgCreateSupport::done(int result)
{
    if (result != Accepted) {
        TFormAnyDmgExtra::done(result);
        return;
    }
    const TSupportData data = Values();
    if (data.No == 0)
        return Refuse(EditNo,
                      QStringLiteral("Номер опоры должен быть > 0.\r\nНеобходимо ввести правильный номер опоры."),
                      QStringLiteral("Неверный номер опоры"));
    if (data.PriceFactor < 0.1)
        return Refuse(EditPriceFactor,
                      QStringLiteral("Коэффициент стоимости опоры должен быть > 0.\r\nНеобходимо ввести правильный "
                                     "коэффициент стоимости опоры."),
                      QStringLiteral("Неверный коэффициент стоимости опоры"));
    TPartOutcome outcome = TPartOutcome::Unchanged;
    try {
        outcome = m_write ? m_write(data) : TPartOutcome::Written;
    } catch (...) {
        Failure = std::current_exception();
        TFormAnyDmgExtra::done(Rejected);
        return;
    }
    if (outcome == TPartOutcome::AlreadyExists)
        return Refuse(EditNo,
                      QStringLiteral("Опора с таким номером уже существует.\r\nНеобходимо изменить номер опоры."),
                      QStringLiteral("Неверный номер опоры"));
    TFormAnyDmgExtra::done(Accepted);
}
