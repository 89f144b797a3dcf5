/*
 * Turns the values entered for damage degrees into wear per kind and for the whole element, and
 * shows both in grids and footers. Degrees lie in flat row vectors, and a kind is a First/Count
 * window on one of them, so shown row r is row First + r. SetDmgFileName builds rows and kinds
 * from a layout and has to run before LoadData, which only fills rows that already exist. An edit
 * travels from the cell signal through EnterValueText into the row, then RecalcDamage sums, and
 * the grid is filled again. While the code writes cells itself it holds m_loading, which makes the
 * signal handlers ignore those writes.
 */
#include "wear/classify/form_dmg_extent.h"

#include "platform/base/exceptions.h"
#include "platform/text/format.h"
#include "platform/ui/slot_guard.h"
#include "wear/classify/dmg_input_list.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// Columns of the degree grid and of the area grid.
enum
{
    ColNum,
    ColName,
    ColDamage,
    ColParamName,
    ColValue,
};
// The name column has index 1 here as in the degree grid; FillExtentGrid relies on that when it
// sets the heading of either grid through index 1.
enum
{
    AreaNum,
    AreaName,
    AreaDamage,
    AreaWidth,
    AreaLength,
};

constexpr Qt::ItemFlags ReadOnlyFlags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
constexpr Qt::ItemFlags EditFlags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
// Without the editable flag a mark cell can only be ticked, so its text stays empty and the check
// state alone carries the value.
constexpr Qt::ItemFlags CheckFlags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;

// The cell's item, made when missing: the grids are filled again from inside their own change signals, so the
// item that signals stays alive.
QTableWidgetItem *Cell(QTableWidget *grid, int row, int column, const QString &text, Qt::ItemFlags flags,
                       bool bold = false, bool right = false)
{
    QTableWidgetItem *item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    item->setFlags(flags);
    // A reused cell may have been a mark under the previous kind; an invalid check state removes
    // the box, whereas an unchecked state would still draw one.
    if (!(flags & Qt::ItemIsUserCheckable))
        item->setData(Qt::CheckStateRole, QVariant());
    item->setText(text);
    if (right)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont font = item->font();
    // A cell that was never bold gets no font of its own and so keeps following the grid's font.
    if (font.bold() != bold) {
        font.setBold(bold);
        item->setFont(font);
    }
    return item;
}

// No wear is shown as an empty cell rather than 0.00.
QString DamageText(double damage)
{
    return damage > 0 ? Format(QStringLiteral("%.2f"), {damage}) : QString();
}

// Zero becomes an empty cell. ExtentItemChanged compares the cell's text with this result to see
// whether anything was typed, so the grid must be filled with the same function.
QString ValueText(int value)
{
    return value != 0 ? QString::number(value) : QString();
}

QTableWidget *MakeGrid(QWidget *parent, const char *name, const QStringList &headings)
{
    auto *grid = new QTableWidget(0, int(headings.size()), parent);
    grid->setObjectName(QLatin1String(name));
    grid->setHorizontalHeaderLabels(headings);
    grid->verticalHeader()->setVisible(false);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setWordWrap(true);
    // With no horizontal scroll bar the columns have to fit the width, which is why one column of
    // each grid is stretched.
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                          | QAbstractItemView::AnyKeyPressed);
    return grid;
}

} // namespace

// ---- TFormDmgAny ----

TFormDmgAny::TFormDmgAny(TDmgDialogContext context, QWidget *parent)
    : TFormDmgAbstract(std::move(context), parent)
{}

// Runs once per dialog: callers test DBGridExtent first and reuse the grids for a later file. The
// value heading, m_showParamName and m_rowLines are read here, so they are set in the
// constructors. The widget passed as above becomes the topmost part of the splitter.
void TFormDmgAny::BuildGrids(bool kindsGrid, bool kindMaxColumn, bool areaGrid, QWidget *above)
{
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("Splitter"));
    if (above)
        splitter->addWidget(above);
    if (kindsGrid) {
        auto *panel = new QWidget(splitter);
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        QStringList headings{QStringLiteral(" "), m_kindHeading};
        if (kindMaxColumn)
            headings << QStringLiteral("Износ, %\nМаксимальный") << QStringLiteral("Износ, %\nТекущий");
        else
            headings << QStringLiteral("Износ, %");
        DBGridTop = MakeGrid(panel, "DBGridTop", headings);
        DBGridTop->setSelectionBehavior(QAbstractItemView::SelectRows);
        DBGridTop->setEditTriggers(QAbstractItemView::NoEditTriggers);
        DBGridTop->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        layout->addWidget(DBGridTop);
        FooterTop = new QLabel(panel);
        FooterTop->setObjectName(QStringLiteral("FooterTop"));
        layout->addWidget(FooterTop);
        splitter->addWidget(panel);
        // Moving between columns of the same row changes nothing because the row still equals
        // m_kind. A row of -1 means the grid has no current cell, and selections made by
        // FillKindsGrid are skipped through m_loading.
        ConnectGuarded(DBGridTop, &QTableWidget::currentCellChanged, this, [this](int row) {
            if (!m_loading && row >= 0 && row != m_kind)
                SetCurrentKind(row);
        });
    }
    auto *panel = new QWidget(splitter);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    QStringList headings{QStringLiteral(" "), m_degreeHeading, QStringLiteral("Износ, %")};
    headings << QStringLiteral("Размер повреждения\nПараметр") << m_valueHeading;
    DBGridExtent = MakeGrid(panel, "DBGridExtent", headings);
    DBGridExtent->horizontalHeader()->setSectionResizeMode(ColName, QHeaderView::Stretch);
    // The column is hidden, not left out, so that ColValue keeps its index in every dialog.
    if (!m_showParamName)
        DBGridExtent->setColumnHidden(ColParamName, true);
    layout->addWidget(DBGridExtent);
    ConnectGuarded(DBGridExtent, &QTableWidget::itemChanged, this, &TFormDmgAny::ExtentItemChanged);
    if (areaGrid) {
        DBGridExtent1 = MakeGrid(panel, "DBGridExtent1",
                                 {QStringLiteral(" "), QStringLiteral("Степень повреждения"),
                                  QStringLiteral("Износ, %"), QStringLiteral("Размер дефектного участка\nШирина, %"),
                                  QStringLiteral("Размер дефектного участка\nДлина, %")});
        DBGridExtent1->horizontalHeader()->setSectionResizeMode(AreaName, QHeaderView::Stretch);
        layout->addWidget(DBGridExtent1);
        ConnectGuarded(DBGridExtent1, &QTableWidget::itemChanged, this, &TFormDmgAny::AreaItemChanged);
    }
    // The narrow columns take the width of their headings; the name takes the rest.
    for (int column : {int(ColNum), int(ColDamage), int(ColParamName), int(ColValue)})
        DBGridExtent->resizeColumnToContents(column);
    if (DBGridExtent1)
        for (int column : {int(AreaNum), int(AreaDamage), int(AreaWidth), int(AreaLength)})
            DBGridExtent1->resizeColumnToContents(column);
    if (DBGridTop)
        for (int column = 0; column < DBGridTop->columnCount(); ++column)
            if (column != 1)
                DBGridTop->resizeColumnToContents(column);
    HoldHeadings();
    FooterExtent = new QLabel(panel);
    FooterExtent->setObjectName(QStringLiteral("FooterExtent"));
    layout->addWidget(FooterExtent);
    splitter->addWidget(panel);
    ClientLayout()->addWidget(splitter);
    // Done last because the height can only be applied to grids that exist; until then m_rowLines
    // just holds the wish.
    SetRowLines(1, m_rowLines);
}

void TFormDmgAny::HoldHeadings()
{
    HoldStretchedHeading(DBGridTop, 1);
    HoldStretchedHeading(DBGridExtent, ColName);
    HoldStretchedHeading(DBGridExtent1, AreaName);
}

// Call it after m_rows is filled, since the count is taken here. A file without degrees still
// yields one kind with a count of 0, so m_kinds is not empty and index 0 is valid.
void TFormDmgAny::SingleKind()
{
    m_kinds.clear();
    TKind kind;
    kind.Count = m_rows.size();
    m_kinds.push_back(kind);
    m_kind = 0;
}

// Kind 1 is the whole element, kind 2 the current kind, and other numbers give 0. The bounds test
// covers the time before a file has filled m_kinds.
double TFormDmgAny::GetDamage(int kind)
{
    if (kind == 1)
        return ShownDamage(m_total);
    if (kind == 2 && m_kind >= 0 && std::size_t(m_kind) < m_kinds.size())
        return ShownDamage(m_kinds[std::size_t(m_kind)].Damage);
    return 0;
}

// With a kinds grid the total goes to the upper footer and the current kind's wear to the lower
// one. Without it both kinds of call write the same lower label, and the last one stays visible.
void TFormDmgAny::ShowDamage(int kind, double value)
{
    if (kind == 1)
        TFormDmgAbstract::ShowDamage(kind, value);
    if (!FooterExtent)
        return;
    if (FooterTop && kind == 1) {
        // QString::arg replaces only a percent sign followed by digits, so the one before the
        // colon stays as text.
        FooterTop->setText(
            QStringLiteral("Видов повреждений: %1    Износ, %: %2").arg(m_kinds.size()).arg(DamageFooterText(value)));
        return;
    }
    const std::size_t shown = std::size_t(m_kind) < m_kinds.size() ? m_kinds[std::size_t(m_kind)].Count : 0;
    if (!m_footerTotal)
        FooterExtent->setText(QStringLiteral("Строк: %1").arg(shown));
    else
        FooterExtent->setText(QStringLiteral("Строк: %1    Износ, %: %2").arg(shown).arg(DamageFooterText(value)));
}

// Works in two levels: the rows of each kind are summed into the kind, then the kinds into
// m_total, with 100 as the cap. Kind 2 is shown before kind 1 so that the total is what remains
// when both share a footer.
void TFormDmgAny::RecalcDamage()
{
    std::vector<double> kindDamages;
    for (TKind &kind : m_kinds) {
        // Area rows already carry their wear, computed whenever a width or length is set, so they
        // are only summed. Parameter rows go through ExtentSum with the kind's own maximum.
        if (kind.Area) {
            std::vector<double> values;
            for (std::size_t i = kind.First; i < kind.First + kind.Count && i < m_areaRows.size(); ++i)
                values.push_back(m_areaRows[i].Damage);
            kind.Damage = CappedSum(values, 100);
        } else {
            kind.Damage = ExtentSum(m_rows, kind.First, kind.Count, kind.MaxDamage);
        }
        kindDamages.push_back(kind.Damage);
    }
    m_total = CappedSum(kindDamages, 100);
    ShowDamage(2, GetDamage(2));
    ShowDamage(1, GetDamage(1));
    if (DBGridTop)
        FillKindsGrid();
}

void TFormDmgAny::FillKindsGrid()
{
    if (!DBGridTop)
        return;
    // The rollback restores the earlier value, not plain false, so a fill started inside another
    // guarded step does not lift that step's guard. It also restores it when an exception leaves
    // the function.
    const QScopedValueRollback loading(m_loading, true);
    // Four columns mean that BuildGrids added the maximum wear; the current wear then stands in
    // column 3, otherwise in column 2.
    const bool maxColumn = DBGridTop->columnCount() == 4;
    DBGridTop->setRowCount(int(m_kinds.size()));
    for (int r = 0; r < int(m_kinds.size()); ++r) {
        const TKind &kind = m_kinds[std::size_t(r)];
        Cell(DBGridTop, r, 0, kind.Num, ReadOnlyFlags);
        Cell(DBGridTop, r, 1, kind.Name, ReadOnlyFlags, kind.Damage > 0);
        if (maxColumn)
            Cell(DBGridTop, r, 2, RealText(kind.MaxDamage, 2), ReadOnlyFlags, false, true);
        Cell(DBGridTop, r, maxColumn ? 3 : 2, DamageText(ShownDamage(kind.Damage)), ReadOnlyFlags, kind.Damage > 0,
             true);
    }
    // Brings the selection in line with m_kind when the kind was changed by code and not by a
    // click in this grid.
    if (DBGridTop->currentRow() != m_kind)
        DBGridTop->setCurrentCell(m_kind, 1);
}

// Shows the current kind's window of rows in one of the two lower grids and hides the other. It
// needs m_kind to be a valid index whenever m_kinds is not empty, which the loaders ensure by
// resetting it to 0 and SetCurrentKind by its range check.
void TFormDmgAny::FillExtentGrid()
{
    if (!DBGridExtent || m_kinds.empty())
        return;
    const QScopedValueRollback loading(m_loading, true);
    const TKind &kind = m_kinds[std::size_t(m_kind)];
    const bool area = kind.Area && DBGridExtent1;
    DBGridExtent->setVisible(!area);
    if (DBGridExtent1)
        DBGridExtent1->setVisible(area);
    QTableWidget *grid = area ? DBGridExtent1 : DBGridExtent;
    // A kind's name heads the column only when there are several kinds to tell apart; a single or
    // nameless kind gets the general degree heading.
    grid->horizontalHeaderItem(1)->setText(kind.Name.isEmpty() || m_kinds.size() == 1 ? m_degreeHeading : kind.Name);
    grid->setRowCount(int(kind.Count));
    for (int r = 0; r < int(kind.Count); ++r) {
        // For a kind with First 5, shown row 2 is element 7 of the vector that the kind points
        // into.
        const std::size_t i = kind.First + std::size_t(r);
        if (area) {
            const TAreaRow &row = m_areaRows[i];
            Cell(grid, r, AreaNum, row.Num, ReadOnlyFlags);
            Cell(grid, r, AreaName, row.Name, ReadOnlyFlags);
            Cell(grid, r, AreaDamage, DamageText(row.Damage), ReadOnlyFlags, row.Damage > 0, true);
            Cell(grid, r, AreaWidth, ValueText(row.Width), EditFlags, false, true);
            Cell(grid, r, AreaLength, ValueText(row.Length), EditFlags, false, true);
            continue;
        }
        const TExtentRow &row = m_rows[i];
        Cell(grid, r, ColNum, row.Num, ReadOnlyFlags);
        Cell(grid, r, ColName, row.Name, ReadOnlyFlags);
        // Wear can be present on a degree that has no value; it is shown then too, but bold is
        // kept for degrees that are actually entered.
        Cell(grid, r, ColDamage, DamageText(row.Damage), ReadOnlyFlags, row.Value > 0 && row.Damage > 0, true);
        Cell(grid, r, ColParamName, row.ParamName, ReadOnlyFlags);
        // A mark has no text, only a state, and any value above 0 counts as ticked.
        if (row.Check)
            Cell(grid, r, ColValue, QString(), CheckFlags)->setCheckState(row.Value > 0 ? Qt::Checked : Qt::Unchecked);
        else
            Cell(grid, r, ColValue, ValueText(row.Value), EditFlags, false, true);
    }
    // The numbers of the degrees ("1.1") are never wrapped.
    grid->resizeColumnToContents(area ? int(AreaNum) : int(ColNum));
    // The heading may just have changed with the kind, so the room for it is worked out again.
    HoldHeadings();
    // The kind may have changed without a recalculation, so the row count and wear in the lower
    // footer are renewed here.
    ShowDamage(2, GetDamage(2));
}

void TFormDmgAny::RefreshShownValues()
{
    FillExtentGrid();
}

// The first argument is not used: both degree grids get the same height and the kinds grid keeps
// its own. With a line spacing of 16 pixels, 3 lines give 3 * 16 + 6 = 54 pixels. Zero or fewer
// lines leave the present height.
void TFormDmgAny::SetRowLines(int, int lines)
{
    if (lines <= 0)
        return;
    m_rowLines = lines;
    const int height = fontMetrics().lineSpacing() * lines + 6;
    for (QTableWidget *grid : {DBGridExtent, DBGridExtent1})
        if (grid)
            grid->verticalHeader()->setDefaultSectionSize(height);
}

// An index outside the kinds is ignored. m_kind is set first because both fills read it, and the
// first damage is located last because it needs the rows in place. Passing the current kind again
// is a plain refresh, which the loaders use.
void TFormDmgAny::SetCurrentKind(int kind)
{
    if (kind < 0 || std::size_t(kind) >= m_kinds.size())
        return;
    m_kind = kind;
    FillKindsGrid();
    FillExtentGrid();
    LocateFirstDamage();
}

// Puts the cursor on the first entered degree, or on row 0 when there is none: values 0, 0, 15
// select row 2.
void TFormDmgAny::LocateFirstDamage()
{
    if (m_kinds.empty())
        return;
    const TKind &kind = m_kinds[std::size_t(m_kind)];
    const bool area = kind.Area && DBGridExtent1;
    QTableWidget *grid = area ? DBGridExtent1 : DBGridExtent;
    if (!grid || kind.Count == 0)
        return;
    int found = 0;
    for (int r = 0; r < int(kind.Count); ++r) {
        const std::size_t i = kind.First + std::size_t(r);
        // An area row counts by its wear, so one with sizes but no resulting wear is passed over;
        // a parameter row counts by its value alone.
        if (area ? m_areaRows[i].Damage > 0 : m_rows[i].Value > 0) {
            found = r;
            break;
        }
    }
    const QScopedValueRollback loading(m_loading, true);
    grid->setCurrentCell(found, area ? int(AreaWidth) : int(ColValue));
}

// The common path for edits in both degree grids. The text is parsed before a row is touched, so a
// wrong text throws with the old value intact. An unchanged value returns before Modified, so
// confirming a cell as it stands does not mark the dialog as changed.
void TFormDmgAny::EnterValueText(int shownRow, const QString &text, int column)
{
    if (m_kinds.empty())
        return;
    const TKind &kind = m_kinds[std::size_t(m_kind)];
    if (shownRow < 0 || std::size_t(shownRow) >= kind.Count)
        return;
    const std::optional<int> value = ParseParamText(text);
    if (!value)
        throw Exception(ParamTextError(text));
    const std::size_t i = kind.First + std::size_t(shownRow);
    if (kind.Area) {
        TAreaRow &row = m_areaRows[i];
        // The reference lets width and length share the comparison and assignment; the wear below
        // is then taken from both sizes together.
        int &target = column == 0 ? row.Width : row.Length;
        if (target == *value)
            return;
        target = *value;
        row.Damage = row.Table ? AreaDegreeDamage(*row.Table, row.Width, row.Length) : 0;
    } else {
        TExtentRow &row = m_rows[i];
        // A mark is stored as 0 or 1 whatever was typed: 7 becomes 1, and 0 stays 0.
        const int next = row.Check ? (*value > 0 ? 1 : 0) : *value;
        if (row.Value == next)
            return;
        SetExtentValue(m_rows, i, next, GroupRule());
    }
    // Recalculation comes before the fill because the footer written at the end of the fill reads
    // the kind's wear. The fill covers the kind's whole window, not just the edited row.
    RecalcDamage();
    FillExtentGrid();
    Modified();
}

// Setting flags, text, font or check state in Cell can raise this signal as well, so it is dropped
// while m_loading is set and for columns other than the value.
void TFormDmgAny::ExtentItemChanged(QTableWidgetItem *item)
{
    if (m_loading || item->column() != ColValue)
        return;
    const TKind &kind = m_kinds[std::size_t(m_kind)];
    const std::size_t i = kind.First + std::size_t(item->row());
    if (i >= m_rows.size())
        return;
    QString text = item->text();
    // A mark is turned into the text 1 or 0 so that it can take the same path as a typed value.
    // For a plain cell, text equal to what was shown is no edit, so a zero shown as an empty cell
    // is not parsed.
    if (m_rows[i].Check)
        text = item->checkState() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
    else if (text == ValueText(m_rows[i].Value))
        return;
    // On a wrong value the fill puts the old text back into the cell before the exception goes on
    // to the guarded connection.
    try {
        EnterValueText(item->row(), text);
    } catch (...) {
        FillExtentGrid();
        throw;
    }
}

// Only the two size columns are taken, and the grid's column is translated into the 0 or 1 that
// EnterValueText expects. The row's old sizes are shown again if the text is refused.
void TFormDmgAny::AreaItemChanged(QTableWidgetItem *item)
{
    if (m_loading || (item->column() != AreaWidth && item->column() != AreaLength))
        return;
    try {
        EnterValueText(item->row(), item->text(), item->column() == AreaWidth ? 0 : 1);
    } catch (...) {
        FillExtentGrid();
        throw;
    }
}

// Matches stored parameters to rows by the degree number as text; the first row with that number
// takes the value, and a parameter without a row is dropped. Rows the store does not name keep
// what they have. Nothing is summed or shown here, so callers go on with RecalcDamage and
// SetCurrentKind.
bool TFormDmgAny::LoadStoredParams()
{
    bool found = false;
    for (const auto &[num, value] : ReadDmgDialogParams(m_context.Db, m_context.Key)) {
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            if (m_rows[i].Num != num)
                continue;
            // Stored values are brought into range instead of being refused: 130 loads as 100, -5
            // as 0, and a mark stored as 5 as 1.
            const int stored = m_rows[i].Check ? (value > 0 ? 1 : 0) : std::clamp(value, 0, 100);
            SetExtentValue(m_rows, i, stored);
            found = true;
            break;
        }
    }
    return found;
}

void TFormDmgAny::LoadData()
{
    LoadStoredParams();
    RecalcDamage();
    SetCurrentKind(0);
}

// The delete flag is set in every case, while parameters are added only if HasDamage agrees. Rows
// at zero are left out, since a row absent from the store stays at zero when freshly built rows
// are loaded.
TDmgDialogWrite TFormDmgAny::ParamsWrite()
{
    TDmgDialogWrite write;
    write.DeleteParams = true;
    if (HasDamage())
        for (const TExtentRow &row : m_rows)
            if (row.Value > 0)
                write.Params.append({row.Num, row.Value});
    return write;
}

void TFormDmgAny::SaveData()
{
    Write(ParamsWrite());
}

// Resets values and sizes but keeps the rows, the kinds and the current kind. RecalcDamage renews
// the kinds grid and the totals, the fill the degree grid.
void TFormDmgAny::ClearData()
{
    for (TExtentRow &row : m_rows) {
        row.Value = 0;
        row.Damage = 0;
    }
    for (TAreaRow &row : m_areaRows) {
        row.Width = 0;
        row.Length = 0;
        row.Damage = 0;
    }
    RecalcDamage();
    FillExtentGrid();
}

// ---- TFormDmgExtent ----

namespace {

// The row keeps a pointer to the degree's table, not a copy. The degree must therefore be an
// element of m_file itself, and the rows have to be rebuilt whenever m_file is replaced.
TExtentRow DegreeRow(const TDmgDegree &degree)
{
    TExtentRow row;
    row.Num = degree.Num;
    row.Name = degree.Name;
    row.ParamName = degree.ParamName;
    row.Table = &degree.Table;
    row.Check = degree.IsPresenceMark();
    return row;
}

} // namespace

TFormDmgExtent::TFormDmgExtent(TDmgDialogContext context, QWidget *parent)
    : TFormDmgAny(std::move(context), parent)
{
    setObjectName(QStringLiteral("FormDmgExtent"));
}

void TFormDmgExtent::SetDmgFileName(const QString &path)
{
    TFormDmgAbstract::SetDmgFileName(path);
    const QByteArray bytes = ReadDmgBytes(path);
    // The layout is read before the rows are cleared, so an exception here leaves the rows and
    // m_file of the previous file together.
    m_file = ReadLayout([&] { return ReadDmgExtent(bytes); });
    m_rows.clear();
    for (const TDmgDegree &degree : m_file.Degrees)
        m_rows.push_back(DegreeRow(degree));
    SingleKind();
    // A blank heading in the file leaves the present one in place.
    if (!m_file.DegreeHeading.trimmed().isEmpty())
        m_degreeHeading = m_file.DegreeHeading.trimmed();
    setWindowTitle(m_file.Caption.trimmed());
    // The grids are missing only on the first file, and not even then for TFormDmgProtect, which
    // builds them beforehand with its input list on top.
    if (!DBGridExtent)
        BuildGrids(false, false, false);
    RecalcDamage();
    FillExtentGrid();
}

// ---- TFormDmgExtentLight ----

TFormDmgExtentLight::TFormDmgExtentLight(TDmgDialogContext context, QWidget *parent)
    : TFormDmgAny(std::move(context), parent)
{
    setObjectName(QStringLiteral("FormDmgExtentLight"));
    m_rowLines = 2;
    m_showParamName = false;
    m_valueHeading = QStringLiteral("Наличие повреждения");
}

// Every degree here is a yes/no mark with a wear fixed by the file, so the rows get FixedDamage
// and a Group instead of a table. GroupRule is true for this dialog, and EnterValueText hands it
// to SetExtentValue with the whole row list.
void TFormDmgExtentLight::SetDmgFileName(const QString &path)
{
    TFormDmgAbstract::SetDmgFileName(path);
    const QByteArray bytes = ReadDmgBytes(path);
    m_file = ReadLayout([&] { return ReadDmgExtentLight(bytes); });
    m_rows.clear();
    for (const TDmgDegree &degree : m_file.Degrees) {
        TExtentRow row;
        row.Num = degree.Num;
        row.Name = degree.Name;
        row.Group = degree.Group;
        row.FixedDamage = degree.Damage;
        row.Check = true;
        m_rows.push_back(row);
    }
    SingleKind();
    if (!m_file.DegreeHeading.trimmed().isEmpty())
        m_degreeHeading = m_file.DegreeHeading.trimmed();
    setWindowTitle(m_file.Caption.trimmed());
    if (!DBGridExtent)
        BuildGrids(false, false, false);
    RecalcDamage();
    FillExtentGrid();
}

// ---- TFormDmgTypeExtent ----

TFormDmgTypeExtent::TFormDmgTypeExtent(TDmgDialogContext context, QWidget *parent)
    : TFormDmgAny(std::move(context), parent)
{
    setObjectName(QStringLiteral("FormDmgTypeExtent"));
    m_kindHeading = QStringLiteral("Вид повреждения");
}

void TFormDmgTypeExtent::SetDmgFileName(const QString &path)
{
    TFormDmgAbstract::SetDmgFileName(path);
    const QByteArray bytes = ReadDmgBytes(path);
    m_file = ReadLayout([&] { return ReadDmgTypeExtent(bytes); });
    m_rows.clear();
    m_kinds.clear();
    for (const TDmgKind &kindFile : m_file.Kinds) {
        TKind kind;
        kind.Num = kindFile.Num;
        kind.Name = kindFile.Name;
        kind.MaxDamage = kindFile.MaxDamage;
        // Taken before the kind's degrees are appended, so it is where they will start: kinds with
        // 3 and 4 degrees get First 0, Count 3 and First 3, Count 4.
        kind.First = m_rows.size();
        kind.Count = kindFile.Degrees.size();
        for (const TDmgDegree &degree : kindFile.Degrees)
            m_rows.push_back(DegreeRow(degree));
        m_kinds.push_back(kind);
    }
    // The previous file may have had more kinds, so the index is reset before anything reads
    // m_kinds through it.
    m_kind = 0;
    if (!m_file.Caption.trimmed().isEmpty())
        m_kindHeading = m_file.Caption.trimmed();
    setWindowTitle(m_file.Caption.trimmed());
    if (!DBGridExtent)
        BuildGrids(true, true, false);
    // Grids kept from an earlier file still show its heading, so it is set again here; the caption
    // serves as both this heading and the window title.
    DBGridTop->horizontalHeaderItem(1)->setText(m_kindHeading);
    HoldHeadings();
    RecalcDamage();
    SetCurrentKind(0);
}

// ---- TFormDmgFootPath ----

TFormDmgFootPath::TFormDmgFootPath(TDmgDialogContext context, QWidget *parent)
    : TFormDmgAny(std::move(context), parent)
{
    setObjectName(QStringLiteral("FormDmgFootPath"));
    m_kindHeading = QStringLiteral("Виды повреждений тротуаров");
    m_rowLines = 2;
}

// Area kinds index m_areaRows and parameter kinds index m_rows, so both series of First start at 0
// and the Area flag decides which vector is meant. Area kinds come first in m_kinds and therefore
// in the kinds grid.
void TFormDmgFootPath::SetDmgFileName(const QString &path)
{
    TFormDmgAbstract::SetDmgFileName(path);
    const QByteArray bytes = ReadDmgBytes(path);
    m_file = ReadLayout([&] { return ReadDmgFootPath(bytes); });
    m_rows.clear();
    m_areaRows.clear();
    m_kinds.clear();
    for (const TDmgKind &kindFile : m_file.AreaKinds) {
        TKind kind;
        kind.Num = kindFile.Num;
        kind.Name = kindFile.Name;
        kind.Area = true;
        kind.First = m_areaRows.size();
        kind.Count = kindFile.Degrees.size();
        for (const TDmgDegree &degree : kindFile.Degrees) {
            TAreaRow row;
            row.Num = degree.Num;
            row.Name = degree.Name;
            row.Table = &degree.Table;
            // The number under which the sizes are stored comes from the file when it gives one
            // other than 0, otherwise it is derived from the degree's number.
            row.ValueNo = degree.AreaNo != 0 ? degree.AreaNo : AreaValueNo(degree.Num);
            m_areaRows.push_back(row);
        }
        m_kinds.push_back(kind);
    }
    for (const TDmgKind &kindFile : m_file.ParamKinds) {
        TKind kind;
        kind.Num = kindFile.Num;
        kind.Name = kindFile.Name;
        kind.First = m_rows.size();
        kind.Count = kindFile.Degrees.size();
        for (const TDmgDegree &degree : kindFile.Degrees)
            m_rows.push_back(DegreeRow(degree));
        m_kinds.push_back(kind);
    }
    m_kind = 0;
    if (!m_file.KindHeading.trimmed().isEmpty())
        m_kindHeading = m_file.KindHeading.trimmed();
    setWindowTitle(m_file.Caption.trimmed());
    if (!DBGridExtent)
        BuildGrids(true, false, true);
    RecalcDamage();
    SetCurrentKind(0);
}

void TFormDmgFootPath::LoadData()
{
    LoadStoredParams();
    // The sizes of the area degrees stand at the wear row's part: the width at k, the length at -k.
    for (TAreaRow &row : m_areaRows) {
        // Sizes are stored as real numbers but edited as whole percents, so 12.6 loads as 13. With
        // ValueNo 3 the width is read at 3 and the length at -3.
        row.Width = int(std::lround(ReadDmgDialogExtra(m_context.Db, m_context.Key, row.ValueNo)));
        row.Length = int(std::lround(ReadDmgDialogExtra(m_context.Db, m_context.Key, -row.ValueNo)));
        row.Width = std::clamp(row.Width, 0, 100);
        row.Length = std::clamp(row.Length, 0, 100);
        // RecalcDamage only sums the area rows, so their wear has to be computed here.
        row.Damage = row.Table ? AreaDegreeDamage(*row.Table, row.Width, row.Length) : 0;
    }
    RecalcDamage();
    SetCurrentKind(0);
}

void TFormDmgFootPath::SaveData()
{
    TDmgDialogWrite write = ParamsWrite();
    write.DeleteExtras = true;
    // Sizes are written whether or not they lead to wear, unlike the parameters. With ValueNo 3,
    // width 40 and length 0, only the pair 3, 40 is added.
    for (const TAreaRow &row : m_areaRows) {
        if (row.Width > 0)
            write.Extras.append({row.ValueNo, double(row.Width)});
        if (row.Length > 0)
            write.Extras.append({-row.ValueNo, double(row.Length)});
    }
    Write(write);
}

// ---- TFormDmgProtect ----

namespace {

// The flagged lines are the four that EnterInputText accepts; the others show results. A line's
// place in this list is the number that comes back through OnEdited.
const QList<TDmgInputList::TLine> ProtectLines{
    {QStringLiteral("FactorNc"), false},
    {QStringLiteral("ProtectHeightFact"), true},
    {QStringLiteral("ProtectHeightNorm"), true},
    {QStringLiteral("ProtectHeightFactor"), false},
    {QStringLiteral("ProtectHeightDamage"), false},
    {QStringLiteral("PowerConsumingFact"), true},
    {QStringLiteral("PowerConsumingNorm"), true},
    {QStringLiteral("PowerConsumingFactor"), false},
    {QStringLiteral("PowerConsumingDamage"), false},
    {QStringLiteral("ProtectDamage"), false},
};

} // namespace

TFormDmgProtect::TFormDmgProtect(TDmgDialogContext context, QWidget *parent)
    : TFormDmgExtent(std::move(context), parent)
{
    setObjectName(QStringLiteral("FormDmgProtect"));
    m_rowLines = 2;
    // The wear of this dialog comes from the inputs and the marked degrees together, not from the
    // degrees' sum, so the degree footer shows the row count alone.
    m_footerTotal = false;
}

void TFormDmgProtect::SetDmgFileName(const QString &path)
{
    // The grids are built before the base method runs; it then finds them and does not build its
    // own set without the input list.
    if (!DBInpProtect) {
        DBInpProtect = new TDmgInputList(QStringLiteral("DmgProt"), ProtectLines, this);
        DBInpProtect->setObjectName(QStringLiteral("DBInpProtect"));
        DBInpProtect->setColumnWidth(1, 160);
        DBInpProtect->OnEdited = [this](int line, const QString &text) {
            // A line number outside the list gives an empty field name, which EnterInputText
            // ignores.
            EnterInputText(ProtectLines.value(line).FieldName, text);
        };
        // The list stands above the degrees, a splitter between them.
        BuildGrids(false, false, false, DBInpProtect);
    }
    TFormDmgExtent::SetDmgFileName(path);
    ShowInputs();
}

// Lets ParamsWrite keep the marked degrees whenever OK is enabled, even if the computed wear is 0.
bool TFormDmgProtect::HasDamage()
{
    return BtnOK->isEnabled();
}

// The argument is ignored: both the element's and the kind's wear are the result of the latest
// RecalcDamage.
double TFormDmgProtect::GetDamage(int)
{
    return m_result.Damage;
}

// The wear of the degrees with a value gives FactorNc, and that factor with the four inputs gives
// the result. With nothing marked the factor is computed from an empty list.
void TFormDmgProtect::RecalcDamage()
{
    TFormDmgAny::RecalcDamage();
    std::vector<double> marked;
    for (const TExtentRow &row : m_rows)
        if (row.Value > 0)
            marked.push_back(row.Damage);
    m_result = ProtectDamage(m_inputs, ProtectFactorNc(marked));
    // During the base recalculation GetDamage still returned the previous result, so the new wear
    // is shown again. It goes straight to TFormDmgAbstract, as the lower footer has no wear to
    // renew.
    TFormDmgAbstract::ShowDamage(1, m_result.Damage);
    ShowInputs();
}

// Lines are found by field name, not by position. RecalcDamage can run before the list exists,
// hence the early return.
void TFormDmgProtect::ShowInputs()
{
    if (!DBInpProtect)
        return;
    const auto show = [this](const char *field, double value, int digits) {
        DBInpProtect->SetValueText(DBInpProtect->LineOf(QLatin1String(field)), RealText(value, digits));
    };
    // An input of 0 is shown empty, while a computed 0 is shown as a number. Inputs are formatted
    // with 6 digits, more than the results get, to stay close to what was typed.
    const auto input = [this](const char *field, double value) {
        DBInpProtect->SetValueText(DBInpProtect->LineOf(QLatin1String(field)),
                                   value != 0 ? RealText(value, 6) : QString());
    };
    show("FactorNc", m_result.FactorNc, 4);
    input("ProtectHeightFact", m_inputs.HeightFact);
    input("ProtectHeightNorm", m_inputs.HeightNorm);
    show("ProtectHeightFactor", m_result.HeightFactor, 2);
    show("ProtectHeightDamage", m_result.HeightDamage, 2);
    input("PowerConsumingFact", m_inputs.PowerFact);
    input("PowerConsumingNorm", m_inputs.PowerNorm);
    show("PowerConsumingFactor", m_result.PowerFactor, 2);
    show("PowerConsumingDamage", m_result.PowerDamage, 2);
    show("ProtectDamage", m_result.Damage, 2);
}

// Only the four inputs have a target; any other field name is ignored without a message. The text
// is checked before the target is written, so a refused one leaves the input as it was, and 0 is
// accepted.
void TFormDmgProtect::EnterInputText(const QString &fieldName, const QString &text)
{
    double *target = nullptr;
    if (fieldName == QLatin1String("ProtectHeightFact"))
        target = &m_inputs.HeightFact;
    else if (fieldName == QLatin1String("ProtectHeightNorm"))
        target = &m_inputs.HeightNorm;
    else if (fieldName == QLatin1String("PowerConsumingFact"))
        target = &m_inputs.PowerFact;
    else if (fieldName == QLatin1String("PowerConsumingNorm"))
        target = &m_inputs.PowerNorm;
    if (!target)
        return;
    const std::optional<double> value = ParseRealText(text);
    if (!value || *value < 0)
        throw Exception(QStringLiteral("\"%1\" - неправильное значение. Введите неотрицательное число.").arg(text));
    if (*target == *value)
        return;
    *target = *value;
    RecalcDamage();
    Modified();
}

// Numbers 1 to 4 must stay the same as in SaveData. The inputs are read before RecalcDamage
// because the result depends on them as well as on the marks.
void TFormDmgProtect::LoadData()
{
    LoadStoredParams();
    m_inputs.HeightFact = ReadDmgDialogExtra(m_context.Db, m_context.Key, 1);
    m_inputs.HeightNorm = ReadDmgDialogExtra(m_context.Db, m_context.Key, 2);
    m_inputs.PowerFact = ReadDmgDialogExtra(m_context.Db, m_context.Key, 3);
    m_inputs.PowerNorm = ReadDmgDialogExtra(m_context.Db, m_context.Key, 4);
    RecalcDamage();
    SetCurrentKind(0);
}

void TFormDmgProtect::SaveData()
{
    TDmgDialogWrite write = ParamsWrite();
    write.DeleteExtras = true;
    // All four inputs are written, zeros included, and independently of HasDamage.
    write.Extras = {
        {1, m_inputs.HeightFact}, {2, m_inputs.HeightNorm}, {3, m_inputs.PowerFact}, {4, m_inputs.PowerNorm}};
    Write(write);
}

void TFormDmgProtect::ClearData()
{
    // The inputs are reset first because the base method calls the overridden RecalcDamage, which
    // computes from them and refreshes the input list.
    m_inputs = {};
    TFormDmgAny::ClearData();
}
