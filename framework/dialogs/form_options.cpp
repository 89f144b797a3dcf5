/*
 * Builds the options dialog as one tab per settings area, fills it from the shared configuration
 * and writes it back on OK. The Build functions create the controls and record most of them as
 * bindings, each a page, a control kind, an owner object and a property name. Fill, run at the
 * first show, and StoreBindings, run on OK, walk that list in opposite directions. Wear limits,
 * prices, preview colours, fonts and search conditions have no binding and go through code of
 * their own. ShowSinglePage must run before the dialog is shown, and it clears the member pointers
 * that later code tests to see which pages exist.
 */
#include "framework/dialogs/form_options.h"

#include "framework/dialogs/browse_folder.h"
#include "framework/settings/damage_config.h"
#include "framework/settings/excel_property.h"
#include "framework/settings/tcolor.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/ui/help.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Borrowed and not deleted here. It is null until a page is set, so Fill, StoreWear and
// ApplyOptionsCallerRules test it before each use.
IOptionsWearPage *g_wearPage = nullptr;

// Shifts the wanted digits in front of the decimal point, rounds, and shifts back. For 0.01234 and
// 2 digits the floor of the logarithm is -2, the scale is 10 to the power 3, 12.34 rounds to 12
// and the result is 0.012.
double RoundSignificant(double value, int digits)
{
    // Zero has no logarithm, and infinities and NaN give no usable scale, so these come back
    // unchanged.
    if (value == 0 || !std::isfinite(value))
        return value;
    const double scale = std::pow(10.0, digits - 1 - int(std::floor(std::log10(std::fabs(value)))));
    return std::round(value * scale) / scale;
}

// Both bounds are inclusive, and low must not be above high.
double Clamp(double value, double low, double high)
{
    return value < low ? low : (value > high ? high : value);
}

// The position in this list is the form number passed to FormOR and SetFormOR, so reordering the
// names would attach the stored conditions to other forms. BuildSearch reads exactly eight of
// them.
const QStringList &SearchFormNames()
{
    static const QStringList names{QStringLiteral("Титул"),
                                   QStringLiteral("1. Общие сведения"),
                                   QStringLiteral("2. Пролетные строения"),
                                   QStringLiteral("3. Опоры"),
                                   QStringLiteral("4. Документы"),
                                   QStringLiteral("5. Дефекты"),
                                   QStringLiteral("6. Состояние сооружения"),
                                   QStringLiteral("Объекты")};
    return names;
}

// The same order as the rows of LimitRowsFromLimits: two year ranges, the wear function index,
// then the deviation percentages. PostLimitRow picks its rules by this position too.
const QStringList &LimitCaptions()
{
    static const QStringList captions{QStringLiteral("Год начала износа"), QStringLiteral("Год ввода износа"),
                                      QStringLiteral("Показатель функции износа"),
                                      QStringLiteral("Допустимое отличие от норм, %")};
    return captions;
}

// The field-list editor's built-in look, as a new settings object has it.
constexpr TAnyConfig::TColors BuiltInColors{0x000000, 0xC0C0C0,   0x800000, 0xC0C0C0, 0x80000016, 0x808000,
                                            0x000000, 0x80000016, 0x800000, 0xFFFFFF, 0xC0C0C0};

// Set on the value cell of a strings box and holds the property name. Fill and StoreBindings find
// the row by it, so lines can be moved or added without touching either.
constexpr int KeyRole = Qt::UserRole + 1;
// Set on the caption cell. A non-empty title makes a double click on the caption open the folder
// chooser, and the title is the prompt shown there.
constexpr int FolderTitleRole = Qt::UserRole + 2;
// Set on heading rows: false for the main title of a box, true for a numbered subheading.
constexpr int SubtitleRole = Qt::UserRole + 3;

} // namespace

// The pointer is kept as given, so the page must stay alive while it is set. Passing null detaches
// it, and the dialog then works on the stored limits alone.
void SetOptionsWearPage(IOptionsWearPage *page)
{
    g_wearPage = page;
}

IOptionsWearPage *OptionsWearPage()
{
    return g_wearPage;
}

// Years and indexes go over as they are, while the deviation factors become percentages away from
// 1: a minimum of 0.9 shows as 10 and a maximum of 1.15 as 15. Rounding to four digits removes the
// binary noise, since (1 - 0.9) * 100 is slightly less than 10. LimitsFromRows is the inverse.
std::array<TLimitRow, 4> LimitRowsFromLimits(const TCurrentYearLimits &limits)
{
    return {TLimitRow{double(limits.StartYearMin), double(limits.StartYearMax)},
            TLimitRow{double(limits.InputYearMin), double(limits.InputYearMax)},
            TLimitRow{limits.WearFuncIndexMin, limits.WearFuncIndexMax},
            TLimitRow{RoundSignificant((1 - limits.DeviationMin) * 100, 4),
                      RoundSignificant((limits.DeviationMax - 1) * 100, 4)}};
}

// Brings an edited row into its allowed range. recNo counts from 1, unlike the grid rows. For row
// 1, the pair 2150 and 1850 is first clamped to 2100 and 1900 and then exchanged, giving 1900 to
// 2100.
TLimitRow PostLimitRow(int recNo, TLimitRow row)
{
    switch (recNo) {
    case 1:
    case 2:
        // Years are whole numbers, so the fraction goes before the range is applied.
        row.Min = Clamp(std::round(row.Min), 1900, 2100);
        row.Max = Clamp(std::round(row.Max), 1900, 2100);
        break;
    case 3:
        // Two significant digits are kept: 0.01234 becomes 0.012, while 0.25 is cut to the upper
        // bound 0.1.
        row.Min = Clamp(RoundSignificant(row.Min, 2), 0.0001, 0.1);
        row.Max = Clamp(RoundSignificant(row.Max, 2), 0.0001, 0.1);
        break;
    // The upper bound of 99 keeps the lower factor above zero: 99 percent below the norm gives 1 -
    // 0.99 = 0.01 in LimitsFromRows.
    default:
        // Percentages below and above the norms: not a range, never exchanged.
        return {Clamp(std::round(row.Min), 0, 99), Clamp(std::round(row.Max), 0, 99)};
    }
    // Clamping comes first, so the exchange compares the values that will really be stored.
    if (row.Max < row.Min)
        std::swap(row.Min, row.Max);
    return row;
}

// Turns the grid rows back into limits. The percentages become factors around 1: 10 below gives
// 0.9 and 15 above gives 1.15. The rows are expected in the order LimitRowsFromLimits makes.
TCurrentYearLimits LimitsFromRows(int currentYear, const std::array<TLimitRow, 4> &rows)
{
    TCurrentYearLimits limits;
    limits.CurrentYear = short(currentYear);
    limits.StartYearMin = int(std::lround(rows[0].Min));
    limits.StartYearMax = int(std::lround(rows[0].Max));
    limits.InputYearMin = int(std::lround(rows[1].Min));
    limits.InputYearMax = int(std::lround(rows[1].Max));
    // Rows the user left alone never went through PostLimitRow, so the outer bounds are applied
    // again here: the lower one to the minimum, the upper one to the maximum.
    limits.WearFuncIndexMin = std::max(RoundSignificant(rows[2].Min, 4), 0.0001);
    limits.WearFuncIndexMax = std::min(RoundSignificant(rows[2].Max, 4), 0.1);
    limits.DeviationMin = RoundSignificant(1 - rows[3].Min / 100, 4);
    limits.DeviationMax = RoundSignificant(rows[3].Max / 100 + 1, 4);
    return limits;
}

// Drops one trailing separator of either kind, so "D:/dmg/" is stored as "D:/dmg". Text without
// one, empty text included, is returned unchanged.
QString DmgFolderFromText(const QString &text)
{
    if (text.endsWith(QLatin1Char('/')) || text.endsWith(QLatin1Char('\\')))
        return text.left(text.size() - 1);
    return text;
}

// ---------------------------------------------------------------------------

TFormOptions::TFormOptions(QWidget *parent)
    : QDialog(parent, DialogWindowFlags())
    , m_editorFont(new TFont(this))
{
    setObjectName(QStringLiteral("FormOptions"));
    setWindowTitle(QStringLiteral("Параметры"));
    auto *layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(Pages);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    layout->addWidget(Buttons);
    // OK does not close the dialog by itself: accept stores the settings first and leaves the
    // window open when that fails.
    connect(Buttons, &QDialogButtonBox::accepted, this, &TFormOptions::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &TFormOptions::reject);

    // Each call appends one tab, so this is the tab order. StoreActivePage saves the tag of the
    // current page, and Fill uses the saved number as a tab index, so the tabs have to be built in
    // the order of their tags.
    BuildGeneral();
    BuildEdit();
    BuildForm();
    BuildSearch();
    BuildPassport();
    BuildHtml();
    BuildExcel();
    BuildReport();
    BuildWear();
    BuildLongevity();
    BuildPlanning();
    setFixedSize(620, 520);
}

TFormOptions::~TFormOptions()
{
    // The grids go with the pages below: nothing writes a row or shows help while they do.
    GridPrices = nullptr;
    GridLimits = nullptr;
}

// Creates an empty page, gives it a vertical layout and files it under its tag. The layout is
// needed at once, because AddCheck, AddGroup, AddSlider and CreateGrid add to the layout of their
// parent. The tag indexes m_pages directly, so it must be below OptionsPageCount and belong to one
// page only.
QWidget *TFormOptions::AddPage(int tag, const QString &caption, int help)
{
    auto *page = new QWidget(Pages);
    page->setObjectName(QStringLiteral("TabSheet%1").arg(tag));
    // The tag travels with the widget, so PageTag can tell which page it is even when the other
    // tabs are gone and the tab index no longer matches.
    page->setProperty("Tag", tag);
    page->setProperty("HelpContext", help);
    new QVBoxLayout(page);
    Pages->addTab(page, caption);
    m_pages[std::size_t(tag)] = page;
    return page;
}

// Only records the link; no value moves until Fill or StoreBindings. The kind must match the class
// of the control, because both cast on it without a check. The name must be a declared property of
// the owner: for an unknown one Qt reads an invalid value and, on writing, adds a dynamic property
// instead of failing.
void TFormOptions::Bind(int page, TBindKind kind, TOwner owner, const char *property, QObject *control)
{
    m_bindings.push_back({page, kind, owner, property, control});
}

// Looks the owner up anew for each binding, so the dialog holds no pointer to settings objects.
// The Excel and damage settings are reached through the main configuration, which is also the
// answer for the remaining owner kind.
QObject *TFormOptions::OwnerObject(TOwner owner) const
{
    TVelmarodConfig *config = GetConfig();
    if (!config)
        return nullptr;
    switch (owner) {
    case owExcel:
        return config->ExcelProperty();
    case owDamage:
        return config->DamageConfig();
    default:
        return config;
    }
}

// False for a tag out of range and for a page that ShowSinglePage has deleted, whose slot is null.
bool TFormOptions::HasPage(int tag) const
{
    return tag >= 0 && tag < OptionsPageCount && m_pages[std::size_t(tag)];
}

QWidget *TFormOptions::Page(int tag) const
{
    return HasPage(tag) ? m_pages[std::size_t(tag)] : nullptr;
}

// Returns -1 for a null widget, which no page uses as its tag.
int TFormOptions::PageTag(QWidget *page) const
{
    return page ? page->property("Tag").toInt() : -1;
}

// Finds the control to focus for a property. Lines of a strings box are left out, because their
// binding holds the whole table and not a control of that one property. Null means the page is
// gone or the property has no control of its own there.
QWidget *TFormOptions::BoundControl(int tag, const char *property) const
{
    for (const TBinding &binding : m_bindings)
        if (binding.Page == tag && qstrcmp(binding.Property, property) == 0 && binding.Kind != bkBoxLine)
            return qobject_cast<QWidget *>(binding.Control);
    return nullptr;
}

namespace {

// The parent must already have a layout, as pages from AddPage and groups from AddGroup do.
QCheckBox *AddCheck(QWidget *parent, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    parent->layout()->addWidget(box);
    return box;
}

QGroupBox *AddGroup(QWidget *page, const QString &title)
{
    auto *group = new QGroupBox(title, page);
    new QVBoxLayout(group);
    page->layout()->addWidget(group);
    return group;
}

// Places a caption, the current value in brackets and the slider on one line. The value label
// follows the slider through its signal, so code that sets the slider need not touch the label.
QSlider *AddSlider(QWidget *page, const QString &label, int low, int high)
{
    auto *row = new QWidget(page);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(label, row);
    auto *value = new QLabel(row);
    auto *slider = new QSlider(Qt::Horizontal, row);
    slider->setRange(low, high);
    layout->addWidget(caption);
    layout->addWidget(value);
    layout->addWidget(slider, 1);
    QObject::connect(slider, &QSlider::valueChanged, value,
                     [value](int v) { value->setText(QStringLiteral("(%1)").arg(v)); });
    // setRange moved the slider to its lowest value before the signal was connected, and setting
    // that same value later emits nothing. Without this text the label would stay blank for a
    // stored value equal to low.
    value->setText(QStringLiteral("(%1)").arg(low));
    page->layout()->addWidget(row);
    return slider;
}

// The number of headers sets the number of columns, so a grid without visible headers still passes
// one empty string per column. It starts with no rows.
QTableWidget *CreateGrid(QWidget *page, const QStringList &headers)
{
    auto *grid = new QTableWidget(0, int(headers.size()), page);
    grid->setHorizontalHeaderLabels(headers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    page->layout()->addWidget(grid);
    return grid;
}

// Clears the flag on the cell itself, so captions stay locked even in grids whose edit triggers
// are on.
QTableWidgetItem *ReadOnlyItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

void TFormOptions::BuildGeneral()
{
    // CheckShowResource gets no binding: Fill leaves it unchecked and StoreBindings writes false.
    QWidget *page = AddPage(opGeneral, QStringLiteral("Общие"), 10010);
    CheckShowResource = AddCheck(page, QStringLiteral("Показывать свободные ресурсы"));
    // The free resources of the system are not shown on this platform.
    CheckShowResource->setEnabled(false);
    // QSlider pulls a value outside its range to the nearest end, and OK then writes that end
    // back. A stored tree node size of 300, for example, shows as 249 and is saved as 249.
    Bind(opGeneral, bkSlider, owConfig, "DelayTime", AddSlider(page, QStringLiteral("Задержка (сек):"), 0, 5));
    Bind(opGeneral, bkSlider, owConfig, "TreeNodeSize",
         AddSlider(page, QStringLiteral("Размер узлов дерева:"), 30, 249));
    Bind(opGeneral, bkCheck, owConfig, "UseColorBridgeStateView",
         AddCheck(page, QStringLiteral("Использовать цвет для состояний сооружений")));
    Bind(opGeneral, bkCheck, owConfig, "BoldTreeNode",
         AddCheck(page, QStringLiteral("Выделять шрифтом текущий узел дерева")));
    static_cast<QVBoxLayout *>(page->layout())->addStretch();
}

void TFormOptions::BuildEdit()
{
    QWidget *page = AddPage(opEdit, QStringLiteral("Правка"), 10050);
    // Kept in a member because SetReadOnlyEnabled locks it while the view has unsaved changes.
    CheckReadOnly = AddCheck(page, QStringLiteral("Только &чтение"));
    Bind(opEdit, bkCheck, owConfig, "ReadOnly", CheckReadOnly);
    Bind(opEdit, bkCheck, owConfig, "WantEnter", AddCheck(page, QStringLiteral("Разрешить ввод символа ENTER")));
    QGroupBox *save = AddGroup(page, QStringLiteral("Сохранение изменений:"));
    auto *automatic = new QRadioButton(QStringLiteral("&Автоматически"), save);
    auto *confirm = new QRadioButton(QStringLiteral("&Подтверждать"), save);
    save->layout()->addWidget(automatic);
    save->layout()->addWidget(confirm);
    // Only the first button of a pair is bound: checked means true. The second one is found by
    // Fill as a sibling, so both must have the same direct parent, which also makes them exclude
    // each other.
    Bind(opEdit, bkRadio, owConfig, "AutoPost", automatic);
    Bind(opEdit, bkCheck, owConfig, "ConfirmCancel", AddCheck(save, QStringLiteral("Подтверждать &отмену изменений")));
    QGroupBox *valid = AddGroup(page, QStringLiteral("Контроль данных:"));
    Bind(opEdit, bkCheck, owConfig, "ValidInput", AddCheck(valid, QStringLiteral("При &вводе")));
    Bind(opEdit, bkCheck, owConfig, "ValidPost", AddCheck(valid, QStringLiteral("При &сохранении")));
    // For display only: it has no binding, stays checked and cannot be changed.
    CheckByCommand = AddCheck(valid, QStringLiteral("По команде"));
    CheckByCommand->setChecked(true);
    CheckByCommand->setEnabled(false);
    static_cast<QVBoxLayout *>(page->layout())->addStretch();
}

void TFormOptions::BuildForm()
{
    QWidget *page = AddPage(opForm, QStringLiteral("Форма"), 10110);
    // Four sample lines stand in for a field list. Nothing on this page is bound: the choices live
    // in m_colors and m_editorFont until StoreBindings copies them to the configuration.
    PreviewBox = CreateGrid(page, {QString(), QString()});
    PreviewBox->setObjectName(QStringLiteral("InpBoxView"));
    PreviewBox->horizontalHeader()->hide();
    PreviewBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PreviewBox->setContextMenuPolicy(Qt::CustomContextMenu);
    const QStringList captions{QStringLiteral("1. Выделенный заголовок"), QStringLiteral("2. Подзаголовок"),
                               QStringLiteral("Заголовок"), QStringLiteral("Заголовок")};
    const QStringList values{QStringLiteral("Редактируемые данные"), QString(), QStringLiteral("Данные"),
                             QStringLiteral("Данные")};
    PreviewBox->setRowCount(4);
    for (int row = 0; row < 4; ++row) {
        PreviewBox->setItem(row, 0, ReadOnlyItem(captions[row]));
        PreviewBox->setItem(row, 1, ReadOnlyItem(values[row]));
    }
    // The subtitle covers both columns, which is why PreviewColors gives one colour pair for the
    // whole of this row.
    PreviewBox->setSpan(1, 0, 1, 2);
    ConnectGuarded(PreviewBox, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Built anew for each right click, because its entries depend on the cell under the mouse
        // and its first entry shows the current font name and size.
        QMenu *menu = CreatePreviewMenu(pos);
        menu->exec(PreviewBox->viewport()->mapToGlobal(pos));
        // The dialog is the parent of the menu, so without this each right click would leave
        // another menu in memory until the dialog closes.
        menu->deleteLater();
    });
    LabelPreviewHint = new QLabel(QStringLiteral("Чтобы изменить внешний вид форм ввода, нажмите правую кнопку мыши "
                                                 "на выбранном элементе формы"),
                                  page);
    LabelPreviewHint->setWordWrap(true);
    LabelPreviewHint->setBuddy(PreviewBox);
    page->layout()->addWidget(LabelPreviewHint);
}

void TFormOptions::BuildSearch()
{
    QWidget *page = AddPage(opSearch, QStringLiteral("Поиск"), 10210);
    Bind(opSearch, bkCheck, owConfig, "CaseSensitive", AddCheck(page, QStringLiteral("Учитывать регистр символов")));
    Bind(opSearch, bkCheck, owConfig, "ExtendedSearch", AddCheck(page, QStringLiteral("Расширенный поиск")));
    // The conditions have no binding. Fill and StoreBindings read and write them by row number, so
    // the rows must stay in the order of SearchFormNames.
    GridSearch = CreateGrid(page, {QStringLiteral("Форма"), QStringLiteral("Условие")});
    GridSearch->setObjectName(QStringLiteral("GridForms"));
    GridSearch->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridSearch->setRowCount(8);
    for (int row = 0; row < 8; ++row) {
        GridSearch->setItem(row, 0, ReadOnlyItem(SearchFormNames()[row]));
        GridSearch->setItem(row, 1, ReadOnlyItem(QStringLiteral("AND")));
    }
    // A double click steps the condition to the next value.
    ConnectGuarded(GridSearch, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        QTableWidgetItem *item = GridSearch->item(row, 1);
        // The first letter decides, as it does in StoreBindings: text beginning with a Latin O
        // counts as OR and anything else as AND.
        item->setText(item->text().startsWith(QLatin1Char('O')) ? QStringLiteral("AND") : QStringLiteral("OR"));
    });
    QGroupBox *list = AddGroup(page, QStringLiteral("Список запроса:"));
    auto *replace = new QRadioButton(QStringLiteral("&Заменять"), list);
    list->layout()->addWidget(replace);
    list->layout()->addWidget(new QRadioButton(QStringLiteral("&Дополнять"), list));
    // True means the found list replaces the old one. The button for adding to it is not bound;
    // Fill checks it when the value is false.
    Bind(opSearch, bkRadio, owConfig, "ListActionReplace", replace);
}

// Makes a two-column table of captions and editable values. A double click on a value opens its
// editor, while on a caption, which is read-only, it goes to BoxCellDoubleClicked.
QTableWidget *TFormOptions::CreateStringsBox(QWidget *page)
{
    QTableWidget *box = CreateGrid(page, {QString(), QString()});
    box->horizontalHeader()->hide();
    box->setColumnWidth(0, 300);
    box->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                         | QAbstractItemView::AnyKeyPressed);
    // The box is captured because the passport and HTML pages each have one and share this
    // handler.
    ConnectGuarded(box, &QTableWidget::cellDoubleClicked, this, [this, box](int row, int column) {
        if (column == 0)
            BoxCellDoubleClicked(box, row);
    });
    return box;
}

// Adds a bold heading across both columns. No item is created in column 1, and by that the key
// searches in Fill and StoreBindings pass over headings. The number, when given, is joined to the
// caption with a space.
void TFormOptions::AddBoxTitle(QTableWidget *box, const QString &number, const QString &caption, bool title)
{
    const int row = box->rowCount();
    box->insertRow(row);
    auto *item = ReadOnlyItem(number.isEmpty() ? caption : number + QLatin1Char(' ') + caption);
    item->setData(SubtitleRole, !title);
    QFont font = item->font();
    font.setBold(true);
    item->setFont(font);
    box->setItem(row, 0, item);
    box->setSpan(row, 0, 1, 2);
}

// Adds one caption and value line and its binding. An empty folderTitle makes it a plain text line
// without a folder chooser. The property name goes both into the value cell and into the binding,
// and the two must match for the line to be filled and stored.
void TFormOptions::AddBoxLine(int page, QTableWidget *box, const char *property, const QString &caption, int help,
                              const QString &folderTitle)
{
    const int row = box->rowCount();
    box->insertRow(row);
    auto *captionItem = ReadOnlyItem(caption);
    captionItem->setData(FolderTitleRole, folderTitle);
    captionItem->setData(Qt::WhatsThisPropertyRole, help);
    box->setItem(row, 0, captionItem);
    auto *value = new QTableWidgetItem;
    value->setData(KeyRole, QString::fromLatin1(property));
    box->setItem(row, 1, value);
    // The binding holds the box; the row is found by its key.
    Bind(page, bkBoxLine, owConfig, property, box);
}

// Acts only on lines that name a folder prompt; headings and plain lines return early. The current
// text is the starting path, and the cell changes only when the chooser reports a choice.
void TFormOptions::BoxCellDoubleClicked(QTableWidget *box, int row)
{
    const QString title = box->item(row, 0)->data(FolderTitleRole).toString();
    QTableWidgetItem *value = box->item(row, 1);
    if (title.isEmpty() || !value)
        return;
    QString path = value->text();
    if (BrowseForFolder(title, path))
        value->setText(path);
}

// Builds a labelled edit with a browse button and returns the edit for the caller to bind or keep.
// With folder true the button asks for a folder using title; otherwise it asks for an Excel file,
// and title is not used.
QLineEdit *TFormOptions::AddChoice(QWidget *page, const QString &label, bool folder, const QString &title)
{
    auto *caption = new QLabel(label, page);
    page->layout()->addWidget(caption);
    auto *row = new QWidget(page);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *edit = new QLineEdit(row);
    auto *button = new QToolButton(row);
    button->setText(QStringLiteral("..."));
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    caption->setBuddy(edit);
    page->layout()->addWidget(row);
    ConnectGuarded(button, &QToolButton::clicked, this, [this, edit, folder, title] {
        if (folder) {
            QString path = edit->text();
            if (BrowseForFolder(title, path))
                edit->setText(path);
            return;
        }
        const QString file = QFileDialog::getOpenFileName(this, QString(), edit->text(),
                                                          QStringLiteral("Шаблоны Excel (*.xltx *.xlsx)"));
        // An empty name means the file dialog was cancelled, so the old path stays.
        if (!file.isEmpty())
            edit->setText(file);
    });
    return edit;
}

void TFormOptions::BuildPassport()
{
    QWidget *page = AddPage(opPassport, QStringLiteral("Паспорт моста"), 10310);
    PassportBox = CreateStringsBox(page);
    PassportBox->setObjectName(QStringLiteral("InpBoxBridge"));
    AddBoxTitle(PassportBox, {}, QStringLiteral("Расположение и названия документов:"), true);
    AddBoxTitle(PassportBox, QStringLiteral("1."), QStringLiteral("Рабочие папки:"), false);
    AddBoxLine(opPassport, PassportBox, "FolderDot", QStringLiteral("Папка с шаблонами форм паспорта..."), 10371,
               QStringLiteral("Выберите папку с шаблонами форм паспорта"));
    AddBoxLine(opPassport, PassportBox, "FolderDoc", QStringLiteral("Папка для форм паспорта моста..."), 10372,
               QStringLiteral("Выберите папку для форм паспорта моста"));
    AddBoxTitle(PassportBox, QStringLiteral("2."), QStringLiteral("Названия файлов с Формами паспорта моста:"), false);
    // Matched by position with the captions below, so an entry added to one list needs its partner
    // in the other and a new loop bound.
    static const char *const forms[8] = {"BrdForm0", "BrdForm1", "BrdForm2", "BrdForm3",
                                         "BrdForm4", "BrdForm5", "BrdForm6", "BrdForm7"};
    const QStringList captions{QStringLiteral("Титульный лист"),        QStringLiteral("1. Общие сведения"),
                               QStringLiteral("2. Пролетные строения"), QStringLiteral("3. Опоры"),
                               QStringLiteral("4. Документы"),          QStringLiteral("5. Ведомость дефектов"),
                               QStringLiteral("6. Состояние"),          QStringLiteral("Список объектов моста")};
    // The help topics run on with the forms: the title sheet has 10377 and the last one, number 7,
    // has 10384.
    for (int i = 0; i < 8; ++i)
        AddBoxLine(opPassport, PassportBox, forms[i], captions[i], 10377 + i);

    // This row widget is the common parent of the two buttons, which makes them a pair of their
    // own. Fill looks for the second button among its direct children.
    auto *row = new QWidget(page);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(QStringLiteral("Ориентация ведомости &дефектов:"), row);
    auto *portrait = new QRadioButton(QStringLiteral("Книжная"), row);
    auto *landscape = new QRadioButton(QStringLiteral("Альбомная"), row);
    label->setBuddy(portrait);
    layout->addWidget(label);
    layout->addWidget(portrait);
    layout->addWidget(landscape);
    layout->addStretch();
    page->layout()->addWidget(row);
    // DefectSheetStyle: 0 portrait, 1 landscape; the binding is the landscape button.
    Bind(opPassport, bkRadio, owConfig, "DefectSheetStyle", landscape);
    Bind(opPassport, bkCheck, owConfig, "CloseDocument",
         AddCheck(page, QStringLiteral("Закрывать документ после печати")));
    Bind(opPassport, bkCheck, owConfig, "NumPages", AddCheck(page, QStringLiteral("Нумеровать страницы")));
}

// Lays out the document names from a table of groups, then adds the check boxes for deleting,
// overwriting and naming documents. Two of those boxes control others, so they are wired to
// UpdateEnabling.
void TFormOptions::BuildHtml()
{
    QWidget *page = AddPage(opHtml, QStringLiteral("Документ HTML"), 10400);
    HtmlBox = CreateStringsBox(page);
    HtmlBox->setObjectName(QStringLiteral("InpBoxHtml"));
    AddBoxTitle(HtmlBox, QStringLiteral("1."), QString(), false);
    HtmlBox->removeRow(HtmlBox->rowCount() - 1);
    AddBoxLine(opHtml, HtmlBox, "FolderHtml", QStringLiteral("1. Папка для документов HTML..."), 10401,
               QStringLiteral("Выберите папку для создаваемых документов HTML"));
    struct TLine
    {
        // The name of a configuration property, not text for display; AddBoxLine uses it as the
        // key of the line.
        const char *Key;
        const char *Caption;
        int Help;
    };
    struct TGroup
    {
        const char *Number;
        const char *Caption;
        std::vector<TLine> Lines;
    };
    // Captions are narrow literals and are converted with fromUtf8 below, so the source has to
    // stay in UTF-8. A new line here needs a configuration property of the same name and its own
    // help topic.
    const std::vector<TGroup> groups{
        {"2.",
         "Названия документов HTML:",
         {{"Ways", "Дороги", 10410},
          {"Lists", "Списки мостов", 10411},
          {"ListBridges", "Список мостов", 10412},
          {"WayBridges", "Мосты на дороге", 10413},
          {"ListQueries", "Список запросов", 10414}}},
        {"3.", "Районы:", {{"RegionList", "Список районов", 10420}, {"RegionBridges", "Мосты из района", 10421}}},
        {"4.",
         "Эксплуатирующие организации:",
         {{"OwnerList", "Эксплуатирующие организации", 10422},
          {"OwnerBridges", "Мосты эксплуатирующей организации", 10423}}},
        {"5.",
         "Пропуск нагрузки:",
         {{"PassLoadList", "Расчеты на пропуск нагрузки", 10424},
          {"CalcBridgeList", "Список мостов для расчета", 10425}}},
        {"6.",
         "Планирование ремонта:",
         {{"RepairPlanList", "Планы ремонта", 10417}, {"RepPlanBridgeList", "Список мостов для плана ремонта", 10418}}},
        {"7.",
         "Отчеты:",
         {{"ReportList", "Список отчетов", 10426},
          {"ReportResult", "Отчет", 10427},
          {"ReportParams", "Параметры отчета", 10428}}},
    };
    for (const TGroup &group : groups) {
        AddBoxTitle(HtmlBox, QString::fromUtf8(group.Number), QString::fromUtf8(group.Caption), false);
        for (const TLine &line : group.Lines)
            AddBoxLine(opHtml, HtmlBox, line.Key, QString::fromUtf8(line.Caption), line.Help);
    }
    CheckHtmlDelete = AddCheck(page, QStringLiteral("Удалять документы после просмотра"));
    CheckHtmlUseRecycleBin = AddCheck(page, QStringLiteral("Удалять в корзину"));
    CheckHtmlOverwritePrompt = AddCheck(page, QStringLiteral("Предупреждать при перезаписи документа"));
    CheckHtmlSetFileName = AddCheck(page, QStringLiteral("Разрешить выбор файла для документа"));
    Bind(opHtml, bkCheck, owConfig, "HtmlDelete", CheckHtmlDelete);
    Bind(opHtml, bkCheck, owConfig, "HtmlUseRecycleBin", CheckHtmlUseRecycleBin);
    Bind(opHtml, bkCheck, owConfig, "HtmlOverwritePrompt", CheckHtmlOverwritePrompt);
    Bind(opHtml, bkCheck, owConfig, "HtmlSetFileName", CheckHtmlSetFileName);
    QGroupBox *group = AddGroup(page, QStringLiteral("Группировка мостов:"));
    Bind(opHtml, bkCheck, owConfig, "HtmlGroupByWay", AddCheck(group, QStringLiteral("По дорогам")));
    Bind(opHtml, bkCheck, owConfig, "HtmlGroupByRegion", AddCheck(group, QStringLiteral("По районам")));
    connect(CheckHtmlDelete, &QCheckBox::toggled, this, &TFormOptions::UpdateEnabling);
    connect(CheckHtmlSetFileName, &QCheckBox::toggled, this, &TFormOptions::UpdateEnabling);
}

void TFormOptions::BuildExcel()
{
    QWidget *page = AddPage(opExcel, QStringLiteral("Документ Excel"), 10460);
    Bind(opExcel, bkText, owExcel, "Template",
         AddChoice(page, QStringLiteral("Шаблон создаваемых документов Excel:"), false, {}));
    QGroupBox *setup = AddGroup(page, QStringLiteral("Параметры страницы:"));
    RadioAsTemplate = new QRadioButton(QStringLiteral("Как в &шаблоне"), setup);
    RadioChange = new QRadioButton(QStringLiteral("&Изменять"), setup);
    setup->layout()->addWidget(RadioAsTemplate);
    setup->layout()->addWidget(RadioChange);
    Bind(opExcel, bkRadio, owExcel, "AsTemplate", RadioAsTemplate);
    // A separate group box inside the first gives the orientation buttons another parent.
    // Otherwise all four buttons would exclude each other, and choosing an orientation would
    // uncheck the template choice.
    auto *paper = new QGroupBox(QStringLiteral("Ориентация бумаги:"), setup);
    new QVBoxLayout(paper);
    RadioPortrait = new QRadioButton(QStringLiteral("&Книжная "), paper);
    RadioLandscape = new QRadioButton(QStringLiteral("&Альбомная "), paper);
    paper->layout()->addWidget(RadioPortrait);
    paper->layout()->addWidget(RadioLandscape);
    setup->layout()->addWidget(paper);
    // The landscape button is first of its pair for the binding: checked means Landscape.
    Bind(opExcel, bkRadio, owExcel, "Landscape", RadioLandscape);
    CheckWidthOnePage = AddCheck(setup, QStringLiteral("&Одна страница по ширине"));
    Bind(opExcel, bkCheck, owExcel, "WidthOnePage", CheckWidthOnePage);
    QGroupBox *captions = AddGroup(page, QStringLiteral("Заголовки колонок:"));
    Bind(opExcel, bkCheck, owExcel, "CaptionBold", AddCheck(captions, QStringLiteral("&Жирным шрифтом ")));
    Bind(opExcel, bkCheck, owExcel, "CaptionItalic", AddCheck(captions, QStringLiteral("&Курсивом ")));
    Bind(opExcel, bkCheck, owExcel, "CaptionFill", AddCheck(captions, QStringLiteral("&Заливкой фона ")));
    QGroupBox *group = AddGroup(page, QStringLiteral("Группировка мостов:"));
    Bind(opExcel, bkCheck, owExcel, "GroupByRegion", AddCheck(group, QStringLiteral("По &районам ")));
    Bind(opExcel, bkCheck, owExcel, "GroupByWay", AddCheck(group, QStringLiteral("По &дорогам ")));
    // One connection is enough: the two buttons exclude each other, so choosing either of them
    // toggles this one.
    connect(RadioAsTemplate, &QRadioButton::toggled, this, &TFormOptions::UpdateEnabling);
}

void TFormOptions::BuildReport()
{
    QWidget *page = AddPage(opReport, QStringLiteral("Отчет"), 10450);
    Bind(opReport, bkText, owConfig, "FolderReports",
         AddChoice(page, QStringLiteral("&Папка с отчетами:"), true, QStringLiteral("Выберите папку с отчетами")));
    static_cast<QVBoxLayout *>(page->layout())->addStretch();
}

// No control here is bound. Storing them can change the year or recalculate the wear tree, which
// StoreWear has to do in a set order.
void TFormOptions::BuildWear()
{
    QWidget *page = AddPage(opWear, QStringLiteral("Износ"), 60100);
    EditDmgFolder =
        AddChoice(page, QStringLiteral("&Папка с dmg-файлами:"), true, QStringLiteral("Выберите папку с dmg-файлами"));
    auto *row = new QWidget(page);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Текущий год:"), row));
    SpinCurrentYear = new QSpinBox(row);
    SpinCurrentYear->setRange(1990, 2100);
    // Typing is off; the arrows change the year.
    SpinCurrentYear->findChild<QLineEdit *>()->setReadOnly(true);
    layout->addWidget(SpinCurrentYear);
    layout->addStretch();
    page->layout()->addWidget(row);
    GridLimits = CreateGrid(page, {QStringLiteral("Величина"), QStringLiteral("Минимум"), QStringLiteral("Максимум")});
    GridLimits->setObjectName(QStringLiteral("GridLimits"));
    GridLimits->setRowCount(4);
    for (int r = 0; r < 4; ++r) {
        GridLimits->setItem(r, 0, ReadOnlyItem(LimitCaptions()[r]));
        // The value cells exist from the start, because FillLimits, LimitCellChanged and StoreWear
        // use them without a null test.
        GridLimits->setItem(r, 1, new QTableWidgetItem);
        GridLimits->setItem(r, 2, new QTableWidgetItem);
    }
    GridLimits->setColumnWidth(0, 260);
    // Ctrl+F1 gives the help topic of the row's value.
    GridLimits->installEventFilter(this);
    // Connected after the cells are created, so building the grid does not run the handler. Later
    // fills are kept out of it by m_filling.
    ConnectGuarded(GridLimits, &QTableWidget::itemChanged, this, &TFormOptions::LimitCellChanged);
    CheckShowNormLevels = AddCheck(page, QStringLiteral("Отображать пороговые уровни износа"));
}

void TFormOptions::BuildLongevity()
{
    QWidget *page = AddPage(opLongevity, QStringLiteral("График долговечности"), 60150);
    // These two settings belong to the damage configuration, hence owDamage, although the page is
    // handled by the ordinary bindings and not by StoreWear.
    Bind(opLongevity, bkText, owDamage, "DmgDiagramTemplate",
         AddChoice(page, QStringLiteral("&Шаблон графика долговечности:"), false, {}));
    auto *row = new QWidget(page);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Длина графика долговечности"), row));
    auto *length = new QSpinBox(row);
    length->setRange(5, 200);
    length->findChild<QLineEdit *>()->setReadOnly(true);
    layout->addWidget(length);
    layout->addStretch();
    page->layout()->addWidget(row);
    Bind(opLongevity, bkSpin, owDamage, "DmgDiagramLength", length);
    static_cast<QVBoxLayout *>(page->layout())->addStretch();
}

void TFormOptions::BuildPlanning()
{
    QWidget *page = AddPage(opPlanning, QStringLiteral("Планирование"), 70100);
    auto *caption = new QLabel(QStringLiteral("&Цены на строительство 1 кв. м:"), page);
    caption->setObjectName(QStringLiteral("LabelPrices"));
    page->layout()->addWidget(caption);
    GridPrices =
        CreateGrid(page, {QStringLiteral("BP_No"), QStringLiteral("Цена, руб/м2"), QStringLiteral("Тип сооружения")});
    GridPrices->setObjectName(QStringLiteral("GridPrices"));
    // The hidden column carries BP_No, the key that PriceChange passes to the UPDATE statements.
    GridPrices->hideColumn(0);
    caption->setBuddy(GridPrices);
    // An edited price is written when its row is left, and when the grid is left for another control of the
    // dialog; Cancel takes back only the row still being edited.
    ConnectGuarded(GridPrices, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow, int) {
        // A negative previous row means nothing was selected before, and a negative new row comes
        // when FillPrices empties the grid and its cells are gone. Moving between columns of one
        // row posts nothing.
        if (GridPrices && row >= 0 && previousRow >= 0 && previousRow != row)
            PostPriceRow(previousRow);
    });
    ConnectGuarded(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // The signal covers the whole application, so changes that did not start in the grid or in
        // a cell editor inside it are dropped first.
        if (!GridPrices || !old || (old != GridPrices && !GridPrices->isAncestorOf(old)))
            return;
        // Nothing is posted when the application loses focus, when focus only moves within the
        // grid, when Cancel takes it, or when it goes to a widget outside the dialog. Moving to OK
        // does post the row, before accept runs.
        if (!now || now == GridPrices || GridPrices->isAncestorOf(now)
            || now == Buttons->button(QDialogButtonBox::Cancel) || !isAncestorOf(now))
            return;
        if (GridPrices->currentRow() >= 0)
            PostPriceRow(GridPrices->currentRow());
    });
}

// ---------------------------------------------------------------------------

void TFormOptions::ShowSinglePage(int tag)
{
    // Deletes all pages but one, so that Fill and the store functions never touch settings the
    // user cannot see. It has to run before the dialog is shown, because Fill runs at that moment.
    for (int other = 0; other < OptionsPageCount; ++other) {
        if (other == tag || !m_pages[std::size_t(other)])
            continue;
        // The bindings hold plain pointers to controls of the page, so they go before the page is
        // deleted.
        std::erase_if(m_bindings, [other](const TBinding &binding) { return binding.Page == other; });
        QWidget *page = m_pages[std::size_t(other)];
        m_pages[std::size_t(other)] = nullptr;
        // removeTab only takes the page out of the tab widget and does not delete it, hence the
        // delete that follows.
        Pages->removeTab(Pages->indexOf(page));
        delete page;
    }
    // The member pointers of deleted pages are cleared, because Fill, StoreBindings,
    // UpdateEnabling and others test them before use. The report and longevity pages keep no such
    // members. A new member control needs its line here.
    if (HasPage(opGeneral) == false)
        CheckShowResource = nullptr;
    if (!HasPage(opEdit))
        CheckReadOnly = CheckByCommand = nullptr;
    if (!HasPage(opForm))
        PreviewBox = nullptr, LabelPreviewHint = nullptr;
    if (!HasPage(opSearch))
        GridSearch = nullptr;
    if (!HasPage(opPassport))
        PassportBox = nullptr;
    if (!HasPage(opHtml))
        HtmlBox = nullptr, CheckHtmlDelete = CheckHtmlUseRecycleBin = CheckHtmlOverwritePrompt = nullptr,
        CheckHtmlSetFileName = nullptr;
    if (!HasPage(opExcel))
        RadioAsTemplate = RadioChange = RadioPortrait = RadioLandscape = nullptr, CheckWidthOnePage = nullptr;
    if (!HasPage(opWear))
        EditDmgFolder = nullptr, SpinCurrentYear = nullptr, GridLimits = nullptr, CheckShowNormLevels = nullptr;
    if (!HasPage(opPlanning))
        GridPrices = nullptr;
    if (QWidget *page = Page(tag))
        Pages->setCurrentWidget(page);
}

void TFormOptions::SetReadOnlyEnabled(bool enabled)
{
    if (CheckReadOnly)
        CheckReadOnly->setEnabled(enabled);
}

// Locks the year together with the norm level box, because a change in either makes StoreWear call
// the wear page. Does nothing on a dialog without the wear page.
void TFormOptions::SetCurrentYearEnabled(bool enabled)
{
    if (SpinCurrentYear) {
        SpinCurrentYear->setEnabled(enabled);
        // Shown in the button face colour while it cannot change.
        QPalette palette = SpinCurrentYear->palette();
        palette.setColor(QPalette::Base, enabled ? QApplication::palette().color(QPalette::Base)
                                                 : QApplication::palette().color(QPalette::Button));
        SpinCurrentYear->setPalette(palette);
    }
    if (CheckShowNormLevels)
        CheckShowNormLevels->setEnabled(enabled);
}

// Filling waits for the first show, so ShowSinglePage and the caller's rules can be applied
// before. A later show keeps what the user has entered.
void TFormOptions::showEvent(QShowEvent *event)
{
    if (!m_filled) {
        // Set before the call, so a Fill that fails is not started again by the next show.
        m_filled = true;
        Guard(this, &TFormOptions::Fill);
    }
    QDialog::showEvent(event);
}

// Reads the whole dialog from the configuration: bindings first, then the controls with code of
// their own, and the enabled states last.
void TFormOptions::Fill()
{
    TVelmarodConfig *config = GetConfig();
    if (!config)
        return;
    // With a single tab there is nothing to choose. Otherwise the remembered tab is opened, and a
    // number outside the tabs falls back to the first one.
    if (Pages->count() > 1) {
        int index = config->ActivePageIndexOption();
        if (index < 0 || index >= Pages->count())
            index = 0;
        config->SetActivePageIndexOption(index);
        Pages->setCurrentIndex(index);
    }
    // Keeps LimitCellChanged from treating filled values as user edits. The scope guard clears the
    // flag even when an exception leaves the function.
    m_filling = true;
    const auto done = qScopeGuard([this] { m_filling = false; });
    for (const TBinding &binding : m_bindings) {
        QObject *owner = OwnerObject(binding.Owner);
        const QVariant value = owner->property(binding.Property);
        switch (binding.Kind) {
        case bkCheck:
            static_cast<QCheckBox *>(binding.Control)->setChecked(value.toBool());
            break;
        // Checking the second button is what shows false: Qt does not let setChecked(false) clear
        // the checked button of an exclusive pair, and a fresh pair would show no choice at all.
        // Only direct children are searched, so a pair nested in an inner group is not disturbed.
        case bkRadio: {
            auto *first = static_cast<QRadioButton *>(binding.Control);
            first->setChecked(value.toBool());
            // The other button of the pair: checked when the value is false.
            for (QRadioButton *other : first->parentWidget()->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly))
                if (other != first && !value.toBool()) {
                    other->setChecked(true);
                    break;
                }
            break;
        }
        case bkSlider:
            static_cast<QSlider *>(binding.Control)->setValue(value.toInt());
            break;
        case bkSpin:
            static_cast<QSpinBox *>(binding.Control)->setValue(value.toInt());
            break;
        case bkText:
            static_cast<QLineEdit *>(binding.Control)->setText(value.toString());
            break;
        case bkBoxLine: {
            // Each such binding shares the same table, so the right cell is searched by the
            // property name kept under KeyRole.
            auto *box = static_cast<QTableWidget *>(binding.Control);
            for (int row = 0; row < box->rowCount(); ++row)
                if (QTableWidgetItem *item = box->item(row, 1);
                    item && item->data(KeyRole).toString() == QLatin1String(binding.Property))
                    item->setText(value.toString());
            break;
        }
        }
    }
    if (CheckShowResource)
        CheckShowResource->setChecked(false);
    if (PreviewBox) {
        // The preview works on copies of the colours and the font. The configuration gets them
        // only in StoreBindings, so Cancel leaves it as it was.
        m_colors = config->Colors();
        m_editorFont->Assign(*config->EditorFont());
        FillPreview();
    }
    if (GridSearch)
        for (int row = 0; row < 8; ++row)
            GridSearch->item(row, 1)->setText(JoinOperatorText(config->FormOR(row)));
    if (HasPage(opWear)) {
        EditDmgFolder->setText(config->DamageConfig()->FolderDmgFile());
        // The year the database has, which another copy may have changed since this one read it.
        TakeStoredCurrentYear();
        // Remembered so StoreWear can tell a year the user changed from one that was merely shown.
        // An attached wear page has the say over the year; without it the limits supply it.
        m_shownYear = g_wearPage ? g_wearPage->CurrentYear() : CurrentYearLimits().CurrentYear;
        SpinCurrentYear->setValue(m_shownYear);
        // The starting state, against which StoreWear decides whether a recalculation is needed.
        m_shownNormLevels = config->DamageConfig()->ShowNormLevels();
        CheckShowNormLevels->setChecked(m_shownNormLevels);
        FillLimits();
    }
    if (GridPrices)
        FillPrices();
    // Called directly, because a box whose state did not change while filling sends no toggled
    // signal.
    UpdateEnabling();
}

// Repaints the four sample lines from m_colors and m_editorFont; called after filling and after
// each change from the preview menu.
void TFormOptions::FillPreview()
{
    const QFont font = m_editorFont->ToQFont();
    const auto color = [this](int index) {
        // Colour numbers here and in PreviewColors run from 1 to 11, while the array counts from
        // 0.
        return TColorToQColor(m_colors[std::size_t(index - 1)]);
    };
    // Caption and value colour pairs per line: bright and edit on the current line, disabled on the subtitle,
    // title and data on the others.
    const int pairs[4][4] = {{7, 8, 9, 10}, {5, 6, 5, 6}, {1, 2, 3, 4}, {1, 2, 3, 4}};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 2; ++column)
            if (QTableWidgetItem *item = PreviewBox->item(row, column)) {
                item->setFont(font);
                // Each column takes two neighbouring entries of its row: for the value cell of the
                // first line these are pairs[0][2] = 9 for the text and pairs[0][3] = 10 behind
                // it.
                item->setForeground(color(pairs[row][column * 2]));
                item->setBackground(color(pairs[row][column * 2 + 1]));
            }
    QPalette palette = PreviewBox->palette();
    // Colour 11 fills the area that no cell covers.
    palette.setColor(QPalette::Base, color(11));
    PreviewBox->setPalette(palette);
    // The captions and lines stay whole in the chosen font, as in the field lists.
    PreviewBox->resizeColumnToContents(0);
    PreviewBox->resizeRowsToContents();
}

// Gives the numbers of the text and background colours at a point, for the menu to change. It must
// agree with the pairs table in FillPreview, or the menu would change a colour other than the one
// clicked. Outside the cells there is no text, so the first number is 0 and the second is 11.
std::pair<int, int> TFormOptions::PreviewColors(const QPoint &pos) const
{
    const int row = PreviewBox->rowAt(pos.y());
    const int column = PreviewBox->columnAt(pos.x());
    if (row < 0 || column < 0)
        return {0, 11};
    if (row == 1)
        return {5, 6};
    if (row == 0)
        return column == 0 ? std::pair{7, 8} : std::pair{9, 10};
    return column == 0 ? std::pair{1, 2} : std::pair{3, 4};
}

// Returns a menu for the clicked spot; the caller runs and deletes it. A click on the value cell
// of the first line, for example, offers colours 9 and 10. On the empty area the entry for text
// colour is left out.
QMenu *TFormOptions::CreatePreviewMenu(const QPoint &pos)
{
    auto *menu = new QMenu(this);
    const auto [fontColor, backColor] = PreviewColors(pos);
    ConnectGuarded(
        menu->addAction(QStringLiteral("Шрифт (%1 - %2)...").arg(m_editorFont->Name()).arg(m_editorFont->Size())),
        &QAction::triggered, this, [this] {
            bool ok = false;
            QFontDialog dialog(m_editorFont->ToQFont(), this);
            if (ExecModal(&dialog) != QDialog::Accepted)
                return;
            QFont font = dialog.selectedFont();
            ok = true;
            // The editor font stays readable in the field lists.
            font.setPointSize(std::clamp(font.pointSize(), 6, 24));
            m_editorFont->AssignQFont(font);
            // The lines are painted in the colours of m_colors, so the font's own colour is put
            // back to black.
            m_editorFont->SetColor(0);
            if (ok)
                FillPreview();
        });
    // Copied into the handlers below, since this function has returned by the time an entry is
    // chosen. It captures only the dialog, so the copies refer to no local variable.
    const auto pickColor = [this](int index) {
        QColorDialog dialog(TColorToQColor(m_colors[std::size_t(index - 1)]), this);
        if (ExecModal(&dialog) != QDialog::Accepted)
            return;
        const QColor c = dialog.selectedColor();
        // TColor keeps red in the lowest byte and blue in the third: red 255, green 128, blue 0
        // gives 0x0080FF. A system colour such as 0x80000016 is replaced by a plain one here.
        m_colors[std::size_t(index - 1)] = TColor(c.red()) | TColor(c.green()) << 8 | TColor(c.blue()) << 16;
        FillPreview();
    };
    if (fontColor > 0)
        ConnectGuarded(menu->addAction(QStringLiteral("Цвет символов...")), &QAction::triggered, this,
                       [pickColor, fontColor] { pickColor(fontColor); });
    ConnectGuarded(menu->addAction(QStringLiteral("Цвет фона...")), &QAction::triggered, this,
                   [pickColor, backColor] { pickColor(backColor); });
    menu->addSeparator();
    ConnectGuarded(menu->addAction(QStringLiteral("С&брос")), &QAction::triggered, this, [this] {
        if (ShowMessageBox(QStringLiteral("Восстановить стандартный вид форм редактирования?"),
                           QStringLiteral("Параметры форм"), MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
            == IDOK)
            ResetPreview();
    });
    return menu;
}

void TFormOptions::ResetPreview()
{
    // Only the preview copies change, so a reset can still be dropped with Cancel.
    m_colors = BuiltInColors;
    m_editorFont->SetName(QStringLiteral("Arial"));
    m_editorFont->SetSize(12);
    m_editorFont->SetCharset(204);
    m_editorFont->SetStyle({});
    FillPreview();
}

void TFormOptions::FillLimits()
{
    const std::array<TLimitRow, 4> rows = LimitRowsFromLimits(CurrentYearLimits());
    // The old value is put back at the end instead of false, because Fill calls this with the flag
    // already set and goes on working afterwards.
    const bool filling = m_filling;
    m_filling = true;
    for (int r = 0; r < 4; ++r) {
        GridLimits->item(r, 1)->setData(Qt::EditRole, rows[std::size_t(r)].Min);
        GridLimits->item(r, 2)->setData(Qt::EditRole, rows[std::size_t(r)].Max);
    }
    m_filling = filling;
}

// Corrects a row as soon as one of its cells is edited. Both cells are rewritten, since the values
// may change places: with 2005 and 2010, entering 2020 as the minimum leaves 2010 and 2020.
void TFormOptions::LimitCellChanged(QTableWidgetItem *item)
{
    if (m_filling || item->column() == 0)
        return;
    const int r = item->row();
    // PostLimitRow counts rows from 1, the grid from 0.
    const TLimitRow posted = PostLimitRow(r + 1, {GridLimits->item(r, 1)->data(Qt::EditRole).toDouble(),
                                                  GridLimits->item(r, 2)->data(Qt::EditRole).toDouble()});
    // Writing the cells sends itemChanged again, and without the flag this handler would call
    // itself.
    m_filling = true;
    const auto done = qScopeGuard([this] { m_filling = false; });
    GridLimits->item(r, 1)->setData(Qt::EditRole, posted.Min);
    GridLimits->item(r, 2)->setData(Qt::EditRole, posted.Max);
}

// Loads the prices from the system database. Without a connection the grid stays empty, and
// WritePrices then finds nothing to write.
void TFormOptions::FillPrices()
{
    GridPrices->setRowCount(0);
    TDatabase *system = DatabaseByAlias(QStringLiteral("PSystemDB"));
    if (!system || !system->Connected())
        return;
    const QList<QVariantList> rows = system->SelectRows(
        QStringLiteral("SELECT BP_No, BP_Value, BP_Name FROM BldPrice WHERE BP_No <> -1 ORDER BY BP_No"));
    GridPrices->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        GridPrices->setItem(r, 0, ReadOnlyItem(rows[r].value(0).toString()));
        auto *value = new QTableWidgetItem;
        value->setData(Qt::EditRole, rows[r].value(1).toDouble());
        // The price as the database has it stays beside the editable one; PriceChange compares the
        // two to find edits.
        value->setData(Qt::UserRole, rows[r].value(1));
        GridPrices->setItem(r, 1, value);
        GridPrices->setItem(r, 2, ReadOnlyItem(rows[r].value(2).toString().trimmed()));
    }
}

// Greys out the options that depend on another choice. One pointer is tested per page, because
// ShowSinglePage clears all pointers of a page together.
void TFormOptions::UpdateEnabling()
{
    if (CheckHtmlDelete) {
        CheckHtmlUseRecycleBin->setEnabled(CheckHtmlDelete->isChecked());
        CheckHtmlOverwritePrompt->setEnabled(CheckHtmlSetFileName->isChecked());
    }
    if (RadioAsTemplate) {
        const bool change = !RadioAsTemplate->isChecked();
        RadioPortrait->setEnabled(change);
        RadioLandscape->setEnabled(change);
        CheckWidthOnePage->setEnabled(change);
    }
}

// ---------------------------------------------------------------------------

void TFormOptions::StoreActivePage()
{
    if (TVelmarodConfig *config = GetConfig())
        config->SetActivePageIndexOption(PageTag(Pages->currentWidget()));
}

// The tab is remembered on Cancel too. The call is guarded, so a failure to save it does not keep
// the dialog from closing.
void TFormOptions::reject()
{
    Guard(this, &TFormOptions::StoreActivePage);
    QDialog::reject();
}

void TFormOptions::accept()
{
    // Becomes true only when each step below has run to its end. An exception in any of them skips
    // the rest, and the dialog stays open.
    bool stored = false;
    Guard(this, [this, &stored] {
        StoreActivePage();
        // The databases first: a failure there keeps the dialog open with nothing of the settings changed.
        if (GridPrices)
            WritePrices();
        if (HasPage(opWear))
            StoreWear();
        StoreBindings();
        stored = true;
    });
    if (stored)
        QDialog::accept();
}

// Tells whether the price in a row differs from the stored one, and if so gives the new value and
// its BP_No, in the order the UPDATE takes them. Throws when the text is not a number, naming the
// row as the user counts it, from 1.
bool TFormOptions::PriceChange(int row, std::pair<QVariant, QVariant> &change) const
{
    const QTableWidgetItem *value = GridPrices->item(row, 1);
    if (!value)
        return false;
    const QVariant text = value->data(Qt::EditRole);
    const QVariant stored = value->data(Qt::UserRole);
    if (text.toString().trimmed().isEmpty() && stored.isNull())
        return false;
    bool ok = false;
    // A decimal comma is accepted: "12,5" is read as 12.5.
    const double number = text.toString().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok)
        throw Exception(QStringLiteral("Неверная цена в строке %1. Ничего не изменено.").arg(row + 1));
    if (!stored.isNull() && number == stored.toDouble())
        return false;
    change = {number, GridPrices->item(row, 0)->text().toInt()};
    return true;
}

// Writes one row at once, outside the transaction of WritePrices. Without a connection the row
// simply stays changed.
void TFormOptions::PostPriceRow(int row)
{
    std::pair<QVariant, QVariant> change;
    if (!PriceChange(row, change))
        return;
    TDatabase *system = DatabaseByAlias(QStringLiteral("PSystemDB"));
    if (!system || !system->Connected())
        return;
    system->ExecSQL(QStringLiteral("UPDATE BldPrice SET BP_Value = ? WHERE BP_No = ?"), {change.first, change.second});
    // The written price becomes the stored one, so pressing OK later does not write it again. When
    // the update throws, this line is not reached and the row still counts as changed.
    GridPrices->item(row, 1)->setData(Qt::UserRole, change.first);
}

void TFormOptions::WritePrices()
{
    // An open editor gives its text to the grid first.
    if (QWidget *editor = GridPrices->focusWidget(); editor && editor != GridPrices)
        GridPrices->setFocus();
    // All rows are checked before the first update, so a wrong price in the last row stops the
    // call with nothing written by it.
    QList<std::pair<QVariant, QVariant>> changes;
    for (int r = 0; r < GridPrices->rowCount(); ++r)
        if (std::pair<QVariant, QVariant> change; PriceChange(r, change))
            changes.append(change);
    // Returning before the database is looked up lets OK work without a connection when no price
    // was edited.
    if (changes.isEmpty())
        return;
    TDatabase *system = DatabaseByAlias(QStringLiteral("PSystemDB"));
    // The changed prices go in under one Commit, not row by row.
    TTransaction transaction(system);
    for (const auto &[value, number] : changes)
        system->ExecSQL(QStringLiteral("UPDATE BldPrice SET BP_Value = ? WHERE BP_No = ?"), {value, number});
    transaction.Commit();
    // Done after the commit, so a failure above leaves the edited rows marked as changed and the
    // next OK tries them again.
    for (int r = 0; r < GridPrices->rowCount(); ++r)
        GridPrices->item(r, 1)->setData(Qt::UserRole, GridPrices->item(r, 1)->data(Qt::EditRole).toDouble());
}

bool TFormOptions::eventFilter(QObject *watched, QEvent *event)
{
    if (GridLimits && watched == GridLimits && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F1 && (key->modifiers() & Qt::ControlModifier)) {
            // The topics follow the grid rows: the first row opens 60131 and the fourth 60134.
            // With no current row the first topic is shown.
            const int row = GridLimits->currentRow();
            Guard(this, [row] { ShowHelpTopic(60130 + (row < 0 ? 0 : row) + 1); });
            // Stops the key here, so neither the grid nor the dialog handles it a second time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Stores the damage settings, lets the wear page act on them, and saves the limits last, because
// the year to save is known only after the page has accepted or refused the change.
void TFormOptions::StoreWear()
{
    TVelmarodConfig *config = GetConfig();
    TDamageConfig *damage = config->DamageConfig();
    std::array<TLimitRow, 4> rows;
    for (int r = 0; r < 4; ++r)
        rows[std::size_t(r)] = {GridLimits->item(r, 1)->data(Qt::EditRole).toDouble(),
                                GridLimits->item(r, 2)->data(Qt::EditRole).toDouble()};
    const int year = SpinCurrentYear->value();
    const bool normLevels = CheckShowNormLevels->isChecked();
    // The new settings are in the configuration before the wear page is asked to change the year
    // or recalculate.
    damage->SetShowNormLevels(normLevels);
    damage->SetFolderDmgFile(DmgFolderFromText(EditDmgFolder->text().trimmed()));
    if (g_wearPage) {
        // A change of year comes first: when both the year and the norm levels were changed, only
        // ChangeCurrentYear is called.
        if (year != m_shownYear)
            g_wearPage->ChangeCurrentYear(year);
        else if (normLevels != m_shownNormLevels)
            g_wearPage->RecalcCurrentTree();
    }
    // The year the change left: a stopped or refused change keeps the one stored, which is never written back, nor
    // is the year shown when the user left it alone.
    const int current = g_wearPage ? CurrentYearLimits().CurrentYear : year;
    // The flag is true only when the user picked another year and it took effect. With 2024 shown
    // and 2025 chosen but refused, current is still 2024, so the limits are saved with the flag
    // false.
    SaveCurrentYearLimits(LimitsFromRows(current, rows), year != m_shownYear && current == year);
}

// The reverse of Fill for the bound controls, followed by the preview and the search conditions.
// Pages removed by ShowSinglePage have no bindings left, so their settings stay untouched.
void TFormOptions::StoreBindings()
{
    TVelmarodConfig *config = GetConfig();
    if (CheckShowResource)
        config->SetShowResource(false);
    for (const TBinding &binding : m_bindings) {
        QObject *owner = OwnerObject(binding.Owner);
        QVariant value;
        switch (binding.Kind) {
        case bkCheck:
            value = static_cast<QCheckBox *>(binding.Control)->isChecked();
            break;
        case bkRadio:
            value = static_cast<QRadioButton *>(binding.Control)->isChecked();
            // This property is a number and not a flag: 1 when the landscape button is checked, 0
            // for portrait.
            if (qstrcmp(binding.Property, "DefectSheetStyle") == 0)
                value = value.toBool() ? 1 : 0;
            break;
        case bkSlider:
            value = static_cast<QSlider *>(binding.Control)->value();
            break;
        case bkSpin:
            value = static_cast<QSpinBox *>(binding.Control)->value();
            break;
        case bkText:
            // Text and box lines lose the spaces around them, so a path pasted with a trailing
            // blank is stored without it.
            value = static_cast<QLineEdit *>(binding.Control)->text().trimmed();
            break;
        case bkBoxLine: {
            auto *box = static_cast<QTableWidget *>(binding.Control);
            for (int row = 0; row < box->rowCount(); ++row)
                if (QTableWidgetItem *item = box->item(row, 1);
                    item && item->data(KeyRole).toString() == QLatin1String(binding.Property))
                    value = item->text().trimmed();
            break;
        }
        }
        // The tree node size goes through its setter; the other values are set by property name,
        // with Qt converting each to the type of the property.
        if (qstrcmp(binding.Property, "TreeNodeSize") == 0)
            config->SetTreeNodeSize(value.toInt());
        else
            owner->setProperty(binding.Property, value);
    }
    if (PreviewBox) {
        // Here the preview copies reach the configuration for the first time.
        config->SetColors(m_colors);
        config->EditorFont()->Assign(*m_editorFont);
    }
    if (GridSearch)
        for (int row = 0; row < 8; ++row)
            config->SetFormOR(row, GridSearch->item(row, 1)->text().startsWith(QLatin1Char('O')));
}

// Shows one page alone, for callers that need a single setting. The other pages are deleted before
// ExecModal shows the dialog and Fill runs. focus names a bound property whose control gets the
// focus; null or an unknown name leaves the focus as it is.
bool ShowOptionsPage(QWidget *parent, int tag, const char *focus)
{
    TFormOptions dialog(parent);
    dialog.ShowSinglePage(tag);
    if (QWidget *control = focus ? dialog.BoundControl(tag, focus) : nullptr)
        control->setFocus();
    return ExecModal(&dialog) == QDialog::Accepted;
}

// Locks what may not change at the moment: the read-only switch while the view has pending
// changes, and the year while the wear page reports it locked. Without a wear page the year stays
// open.
void ApplyOptionsCallerRules(TFormOptions &dialog, bool viewHasPendingChanges)
{
    dialog.SetReadOnlyEnabled(!viewHasPendingChanges);
    dialog.SetCurrentYearEnabled(!(g_wearPage && g_wearPage->CurrentYearLocked()));
}

// Runs the dialog with all its pages. The result is true only when accept stored everything, since
// a failed OK leaves the dialog open.
bool ShowOptionsDialog(QWidget *owner, bool viewHasPendingChanges)
{
    TFormOptions dialog(owner);
    ApplyOptionsCallerRules(dialog, viewHasPendingChanges);
    return ExecModal(&dialog) == QDialog::Accepted;
}
