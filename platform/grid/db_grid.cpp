/*
 * Shows the rows of a dataset in a table view with its own titles, footer and cell painting. The
 * dataset's events come in through the link: a data change resets the model, fits the widths and
 * prunes the marks, while a scroll just moves the current cell. The other way, a new current cell
 * moves the dataset, and edits go through the model to the current record. m_syncing is on while
 * the grid changes the view itself, so that the two directions do not answer each other. The model
 * is attached late, and marks are kept by row serial, not by position.
 */
#include "platform/grid/db_grid.h"

#include "platform/base/app_title.h"
#include "platform/base/exceptions.h"
#include "platform/ui/image_list.h"
#include "platform/ui/message_box.h"
#include "platform/ui/slot_guard.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Pixels between a cell's edge and its text. The heights of rows, titles and footer and the fitted
// widths count it twice, once for each side.
constexpr int CellPadding = 2;
constexpr int MaxRowLines = 5;
// A column without a width of its own fits its title and the texts of this many first rows,
// but no text makes it wider than this many average characters.
constexpr int MaxFitRows = 200;
constexpr int MaxFitChars = 40;

// Runs a handler when the watched widget gets another font.
class TOnFontChange : public QObject
{
public:
    // The owner is the QObject parent, so the filter and what its handler captured go away with
    // that widget.
    TOnFontChange(QObject *owner, std::function<void()> handler)
        : QObject(owner)
        , m_handler(std::move(handler))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The handler runs before the widget handles the event itself. The event is then passed
        // on, so the widget still does its own work for the new font.
        if (event->type() == QEvent::FontChange)
            m_handler();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_handler;
};

// The part before the first "|": "Sum|Net|EUR" has the upper title "Sum" and the lower title
// "Net|EUR". A caption without "|" is all upper, so callers test for the "|" first.
QString UpperTitle(const QString &caption)
{
    return caption.section(u'|', 0, 0);
}

QString LowerTitle(const QString &caption)
{
    return caption.section(u'|', 1);
}

Qt::Alignment QtAlignment(TAlignment alignment)
{
    switch (alignment) {
    case taRightJustify:
        return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case taLeftJustify:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// The decimals of a "0.00"-style number form; -1 for the general form.
int FormatDecimals(const QString &format)
{
    // Examples: "" gives -1, "0" gives 0, "0.00" and "0.0#" give 2. Counting stops at the first
    // character that is neither 0 nor #, so a unit after the digits does not count.
    if (format.isEmpty())
        return -1;
    const int point = format.indexOf(u'.');
    if (point < 0)
        return 0;
    int decimals = 0;
    for (int i = point + 1; i < format.size() && (format[i] == u'0' || format[i] == u'#'); ++i)
        ++decimals;
    return decimals;
}

bool IsNumericField(const TField *field)
{
    switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- Columns ----

TColumnEh::TColumnEh(TDBGridEh *grid, const QString &fieldName)
    : m_grid(grid)
    , m_fieldName(fieldName)
{}

// A search through the grid's list, since a column does not store its position, which changes with
// each move. The result is -1 for a column that is not in the list.
int TColumnEh::Index() const
{
    const auto &columns = m_grid->m_columns;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].get() == this)
            return int(i);
    return -1;
}

void TColumnEh::SetIndex(int index)
{
    // MoveColumn ignores a target out of range, so a bad index leaves the order as it is.
    m_grid->MoveColumn(Index(), index);
}

void TColumnEh::SetFieldName(const QString &fieldName)
{
    m_fieldName = fieldName;
    m_grid->ColumnsChanged();
}

TField *TColumnEh::Field() const
{
    // Persistent fields are there while the dataset is closed too.
    TDataSet *dataSet = m_grid->DataSet();
    // The field is looked up by name at each call and no pointer to it is kept, so the column
    // holds nothing that could outlive a field when the dataset changes.
    if (!dataSet || m_fieldName.isEmpty())
        return nullptr;
    return dataSet->FindField(m_fieldName);
}

void TColumnEh::SetVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    m_grid->ColumnsChanged();
}

void TColumnEh::SetWidth(int width)
{
    // Width 0 stands for no width of its own; DesignedWidth then fits the column to its title and
    // texts. Negative widths are taken as 0.
    m_width = std::max(0, width);
    m_grid->ApplyWidths();
}

QString TColumnEh::DisplayText(int row) const
{
    // The row may be one the view still knows after the dataset has closed or shrunk, so it is
    // checked against the present count. A closed dataset or a missing field gives an empty text.
    TField *field = Field();
    if (!field || !field->DataSet()->Active() || row < 0 || row >= field->DataSet()->DisplayRowCount())
        return {};
    return field->DataSet()->RowDisplayText(row, field);
}

QVariant TColumnEh::FooterNumber() const
{
    // No number for a column without a computed footer, or while the grid's sums are switched off.
    // The null result makes FooterText return an empty text.
    if (Footer.ValueType == fvtNon || Footer.ValueType == fvtStaticText || !m_grid->SumListActive())
        return {};
    // Footer settings are plain members, so the cache remembers what it was computed for.
    TFooterCache &cache = m_footerCache;
    // The version goes up with each data, column or record change. Painting the footer again
    // without such a change reuses the value instead of reading all the rows again.
    if (cache.Version != m_grid->m_footerVersion || cache.ValueType != Footer.ValueType
        || cache.FieldName != Footer.FieldName) {
        // The value is computed before the keys are stored: if the computation throws, the old
        // keys stay and the next call tries again.
        cache.Value = ComputeFooterNumber();
        cache.Version = m_grid->m_footerVersion;
        cache.ValueType = Footer.ValueType;
        cache.FieldName = Footer.FieldName;
    }
    return cache.Value;
}

QVariant TColumnEh::ComputeFooterNumber() const
{
    TDataSet *dataSet = m_grid->DataSet();
    if (!dataSet || !dataSet->Active())
        return {};
    // The count takes all displayed rows, including those where the column is null, and needs no
    // field.
    const int rows = dataSet->DisplayRowCount();
    if (Footer.ValueType == fvtCount)
        return rows;
    TField *field = Footer.FieldName.isEmpty() ? Field() : dataSet->FindField(Footer.FieldName);
    if (!field)
        return {};
    // Nulls and values that are not numbers are left out of both the sum and the count. The values
    // 2, null and 4 give the sum 6 and the average 6 / 2 = 3, not 2.
    double sum = 0;
    int count = 0;
    for (int row = 0; row < rows; ++row) {
        const QVariant value = dataSet->RowValue(row, field);
        if (value.isNull())
            continue;
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            continue;
        sum += number;
        ++count;
    }
    // With nothing to average the result is 0 rather than a division by zero. Types other than the
    // average end as the sum.
    if (Footer.ValueType == fvtAvg)
        return count ? QVariant(sum / count) : QVariant(0.0);
    return sum;
}

QString TColumnEh::FooterText() const
{
    if (Footer.ValueType == fvtStaticText)
        return Footer.Value;
    // A count is shown as a whole number whatever the display format says. For the others the
    // format gives the decimals, and an empty format gives the general form.
    const QVariant number = FooterNumber();
    if (number.isNull())
        return {};
    if (Footer.ValueType == fvtCount)
        return QString::number(number.toInt());
    const int decimals = FormatDecimals(Footer.DisplayFormat);
    return decimals < 0 ? FloatToStr(number.toDouble()) : FloatToStrFixed(number.toDouble(), decimals);
}

// ---- The model the view shows: one row per dataset row, one column per grid column ----

class TDBGridEh::TModel : public QAbstractTableModel
{
public:
    // The model holds no data: each call asks the grid and its dataset, so the view sees the
    // present rows. What the view has cached about their number is renewed by Reset.
    explicit TModel(TDBGridEh *grid)
        : m_grid(grid)
    {}

    int rowCount(const QModelIndex &parent = {}) const override
    {
        if (parent.isValid())
            return 0;
        TDataSet *dataSet = m_grid->DataSet();
        return dataSet && dataSet->Active() ? dataSet->DisplayRowCount() : 0;
    }

    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : m_grid->ColumnCount();
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // The view can ask about a column that has just been taken out of the list, before the
        // reset reaches it.
        if (!index.isValid() || index.column() >= m_grid->ColumnCount())
            return {};
        const TColumnEh *column = m_grid->Column(index.column());
        switch (role) {
        case Qt::DisplayRole:
            return column->DisplayText(index.row());
        case Qt::EditRole: {
            // The field's text belongs to the dataset's current record, not to index.row(). The
            // two agree because CanEditCell allows an editor on the current record's row alone.
            TField *field = column->Field();
            return field ? field->Text() : QString();
        }
        case Qt::TextAlignmentRole:
            return int(QtAlignment(column->Alignment));
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // The root of a table is no item.
        if (!index.isValid())
            return Qt::NoItemFlags;
        // Editability is worked out per cell and per call, so it follows the dataset's state and
        // current record without a model change.
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (m_grid->CanEditCell(index.row(), index.column()))
            flags |= Qt::ItemIsEditable;
        return flags;
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid())
            return false;
        TField *field = m_grid->Column(index.column())->Field();
        TDataSet *dataSet = m_grid->DataSet();
        // The dataset may have moved on while the editor was open. Writing then would put the text
        // into another record, so the edit is turned down.
        if (!field || !dataSet || dataSet->DisplayRow() != index.row())
            return false;
        bool done = false;
        Guard(m_grid, [&] {
            // An unchanged text is not written. Opening and closing an editor thus does not put
            // the dataset into edit mode, and the result stays false.
            if (field->Text() == value.toString())
                return;
            // The dataset has to be in edit or insert mode before a field takes a text. A record
            // already being edited or inserted goes on as it is.
            if (dataSet->State() != dsEdit && dataSet->State() != dsInsert)
                m_grid->DataSource()->Edit();
            field->SetText(value.toString());
            done = true;
        });
        return done;
    }

    void Reset()
    {
        // Nothing changes between the two calls, as the dataset has already changed. The pair
        // makes the view drop its indexes and sections and ask for the counts again, which is why
        // ResetRows hides the hidden columns afterwards.
        beginResetModel();
        endResetModel();
    }

    void RowChanged(int row)
    {
        // Without columns the row has no cells to name.
        if (row >= 0 && row < rowCount() && columnCount() > 0)
            Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    }

private:
    TDBGridEh *m_grid;
};

// ---- Titles: one or two levels, sort markers ----

class TDBGridEh::THeader : public QHeaderView
{
public:
    explicit THeader(TDBGridEh *grid)
        : QHeaderView(Qt::Horizontal, grid)
        , m_grid(grid)
    {
        // Clicks arrive at TitleClicked and drags at SectionMoved, through the connections the
        // grid makes in its constructor.
        setSectionsClickable(true);
        setSectionsMovable(true);
        setHighlightSections(false);
        setDefaultAlignment(Qt::AlignCenter);
        // The same lower limit as in ApplyWidths. The two have to agree, or the header would
        // change the widths computed there.
        setMinimumSectionSize(8);
    }

    int LineHeight() const { return fontMetrics().height() + 2 * CellPadding + 2; }

    // The height is the title lines'; the width is the sections' length. The base class would measure
    // every caption for a width nobody reads, again after each column change.
    QSize sizeHint() const override { return {length(), LineHeight() * (m_grid->HasTwoLevelTitles() ? 2 : 1)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Draws all the sections itself, in the order seen. With the captions "Sum|Net", "Sum|Tax"
        // and "Name" the first paints its lower cell "Net" and an upper cell "Sum" over two
        // columns, the second just "Tax", and the third one cell of full height.
        QPainter painter(viewport());
        const bool twoLevel = m_grid->HasTwoLevelTitles();
        const int lineHeight = twoLevel ? height() / 2 : height();
        const int count = this->count();
        for (int visual = 0; visual < count; ++visual) {
            const int logical = logicalIndex(visual);
            // The header can still have a section for a column that has left the list, until the
            // model is reset.
            if (isSectionHidden(logical) || logical >= m_grid->ColumnCount())
                continue;
            const TColumnEh *column = m_grid->Column(logical);
            const QString caption = column->Title.Caption;
            const QRect cell(sectionViewportPosition(logical), 0, sectionSize(logical), height());
            // In a two-level header a caption without "|" takes the height of both lines.
            if (!twoLevel || !caption.contains(u'|')) {
                PaintCell(painter, cell, caption, column->Title.SortMarker);
                continue;
            }
            // The lower cell starts where the upper one ends and takes the rest of the height, so
            // an odd height leaves no gap.
            const QRect lower(cell.left(), lineHeight, cell.width(), height() - lineHeight);
            PaintCell(painter, lower, LowerTitle(caption), column->Title.SortMarker);
            // The first shown column of a run with the same upper title paints the run's
            // upper cell; hidden columns before it still belong to the run.
            const QString upper = UpperTitle(caption);
            // Steps back over hidden columns of the same run. If a shown one stands before them,
            // that column has painted the upper cell already and this one must not paint over it.
            int previous = visual - 1;
            while (previous >= 0 && isSectionHidden(logicalIndex(previous)) && SameUpper(logicalIndex(previous), upper))
                --previous;
            if (previous >= 0 && SameUpper(logicalIndex(previous), upper))
                continue;
            // The run goes on to the right through hidden columns, but its edge moves with the
            // shown ones alone. The -1 is there because QRect::right() is the last pixel inside
            // the rectangle.
            int right = cell.right();
            for (int next = visual + 1; next < count; ++next) {
                const int nextLogical = logicalIndex(next);
                if (!SameUpper(nextLogical, upper))
                    break;
                if (!isSectionHidden(nextLogical))
                    right = sectionViewportPosition(nextLogical) + sectionSize(nextLogical) - 1;
            }
            // The upper cell belongs to several columns, so it has no sort marker; each column
            // shows its own in the lower cell.
            PaintCell(painter, QRect(QPoint(cell.left(), 0), QPoint(right, lineHeight - 1)), upper, smNoneEh);
        }
    }

private:
    bool SameUpper(int logical, const QString &upper) const
    {
        // A column out of range ends a run. So does a caption without "|", even one equal to the
        // upper title: "Sum" does not join "Sum|Net".
        if (logical < 0 || logical >= m_grid->ColumnCount())
            return false;
        const QString caption = m_grid->Column(logical)->Title.Caption;
        return caption.contains(u'|') && UpperTitle(caption) == upper;
    }

    void PaintCell(QPainter &painter, const QRect &rect, const QString &text, TSortMarker marker) const
    {
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = rect;
        // The option is filled by hand because no real section stands behind a joined upper cell.
        // A fixed section and a middle position give all the cells the same frame.
        option.state |= QStyle::State_Enabled;
        option.section = 0;
        option.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_HeaderSection, &option, &painter, this);
        QRect textRect = rect.adjusted(CellPadding, 0, -CellPadding, 0);
        if (marker != smNoneEh) {
            // The marker is a triangle as wide as size and half as high. In a cell 20 pixels high
            // size is min(8, 10) = 8, so the triangle runs from y - 2 to y + 2, a little above the
            // middle.
            const int size = std::min(8, rect.height() / 2);
            const int x = rect.right() - size - CellPadding - 1;
            const int y = rect.center().y() - size / 4;
            QPainterPath arrow;
            if (marker == smDownEh) {
                arrow.moveTo(x, y - size / 4);
                arrow.lineTo(x + size, y - size / 4);
                arrow.lineTo(x + size / 2.0, y + size / 4);
            } else {
                arrow.moveTo(x, y + size / 4);
                arrow.lineTo(x + size, y + size / 4);
                arrow.lineTo(x + size / 2.0, y - size / 4);
            }
            arrow.closeSubpath();
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(arrow, palette().color(QPalette::ButtonText));
            painter.restore();
            // The caption gives up the marker's room, so that it is shortened before it would run
            // under the triangle.
            textRect.setRight(x - CellPadding);
        }
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    }

    TDBGridEh *m_grid;
};

// ---- The footer row under the data rows ----

class TDBGridEh::TFooter : public QWidget
{
public:
    explicit TFooter(TDBGridEh *grid)
        : QWidget(grid)
        , m_grid(grid)
    {
        // The object name lets a style sheet or a search among the children tell this widget from
        // the others.
        setObjectName(QStringLiteral("Footer"));
    }

    // The same sum as for a title line, from the footer's own font. updateGeometries reads it to
    // size the footer.
    int RowHeight() const { return fontMetrics().height() + 2 * CellPadding + 2; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Button));
        const QHeaderView *header = m_grid->horizontalHeader();
        // Section positions are counted from the viewport's left edge and the footer may start
        // further left, so the difference is added to bring each cell under its column.
        const int offset = m_grid->viewport()->x() - x();
        for (int i = 0; i < m_grid->ColumnCount(); ++i) {
            if (header->isSectionHidden(i))
                continue;
            const TColumnEh *column = m_grid->Column(i);
            const QRect cell(header->sectionViewportPosition(i) + offset, 0, header->sectionSize(i), height());
            painter.setPen(palette().color(QPalette::Mid));
            // drawRect paints its right and bottom lines one pixel outside the rectangle, so the
            // cell is made a pixel smaller to keep them inside.
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
            Guard(m_grid, [&] {
                // The text may need a pass over all the rows when the cached number is out of
                // date, so the first paint after a change costs more than the next ones.
                const QString text = column->FooterText();
                painter.setPen(palette().color(QPalette::ButtonText));
                painter.drawText(cell.adjusted(CellPadding, 0, -CellPadding, 0),
                                 int(QtAlignment(column->Alignment)) | Qt::TextSingleLine, text);
            });
        }
    }

private:
    TDBGridEh *m_grid;
};

// ---- Cells: drawing and the in-place editor ----

class TDBGridEh::TDelegate : public QStyledItemDelegate
{
public:
    explicit TDelegate(TDBGridEh *grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The state comes from the view's current index and the grid's marks, not from Qt's
        // selection, which the grid turns off. With RowSelect on, each cell of the current row
        // counts as selected.
        TGridDrawState state = 0;
        const QModelIndex current = m_grid->currentIndex();
        if (current.isValid() && current.row() == index.row()
            && (m_grid->RowSelect() || current.column() == index.column()))
            state |= gdSelected;
        if ((state & gdSelected) && m_grid->hasFocus())
            state |= gdFocused;
        if (m_grid->IsRowMarked(index.row()))
            state |= gdMarked;
        // Drawing may go through a handler that changes the pen, font or clipping. Saving the
        // painter keeps such changes out of the next cell.
        painter->save();
        Guard(m_grid, [&] { m_grid->DrawDataCell(painter, option.rect, index.row(), index.column(), state); });
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // All rows have one height, set by ApplyRowHeight. The hint follows it, so a long text
        // does not ask for a taller row.
        size.setHeight(m_grid->verticalHeader()->defaultSectionSize());
        return size;
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // A column with a pick list gets a combo box that still takes free text; the list offers
        // values and does not limit them. The base delegate carries the text in and out through
        // the model's edit role.
        if (const TColumnEh *column = m_grid->Column(index.column()); !column->PickList.isEmpty()) {
            auto *combo = new QComboBox(parent);
            combo->setEditable(true);
            combo->setFrame(false);
            combo->addItems(column->PickList);
            return combo;
        }
        auto *editor = new QLineEdit(parent);
        editor->setFrame(false);
        const TColumnEh *column = m_grid->Column(index.column());
        editor->setAlignment(QtAlignment(column->Alignment));
        // The typed length is limited for text fields with a size; a size of 0 leaves the editor's
        // own limit.
        if (TField *field = column->Field(); field && field->DataType() == ftString && field->Size() > 0)
            editor->setMaxLength(field->Size());
        return editor;
    }

private:
    TDBGridEh *m_grid;
};

// ---- Following the dataset ----

class TDBGridEh::TLink : public TDataLink
{
public:
    explicit TLink(TDBGridEh *grid)
        : m_grid(grid)
    {}

protected:
    void ActiveChanged() override { m_grid->DataChanged(); }
    void DataSetChanged() override { m_grid->DataChanged(); }
    // A scroll leaves the rows as they are, so the current cell is moved without a model reset.
    void DataSetScrolled(int) override { m_grid->RecordScrolled(); }
    void RecordChanged(TField *) override
    {
        // A change in the current record refreshes one row instead of resetting the model, so the
        // view keeps its place. The footers are computed again, as a sum may include the changed
        // value.
        if (TDataSet *dataSet = m_grid->DataSet())
            m_grid->m_model->RowChanged(dataSet->DisplayRow());
        m_grid->FootersChanged();
    }
    void EditingChanged() override { m_grid->viewport()->update(); }
    void LayoutChanged() override { m_grid->ColumnsChanged(); }

private:
    TDBGridEh *m_grid;
};

// ---- The grid ----

TDBGridEh::TDBGridEh(QWidget *parent)
    : QTableView(parent)
    , m_link(std::make_unique<TLink>(this))
    , m_model(std::make_unique<TModel>(this))
{
    m_header = new THeader(this);
    setHorizontalHeader(m_header);
    // The title row is ours: a press must not select the column.
    disconnect(m_header, SIGNAL(sectionPressed(int)), this, SLOT(selectColumn(int)));
    // The selectColumn slots would act on a press or a drag over the titles, where the grid sorts
    // and moves columns instead.
    disconnect(m_header, SIGNAL(sectionEntered(int)), this, SLOT(_q_selectColumn(int)));
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int logical) { TitleClicked(logical); });
    connect(m_header, &QHeaderView::sectionMoved, this, &TDBGridEh::SectionMoved);
    connect(m_header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // A width dragged by the user becomes the column's own. Sizes set by the grid itself are
        // not stored, nor are those under auto fit: they are shares of the window, and keeping
        // them would overwrite the designed widths they are computed from.
        if (!m_syncing && !m_autoFit && logical < ColumnCount())
            m_columns[std::size_t(logical)]->m_width = size;
        m_footer->update();
    });
    m_footer = new TFooter(this);
    m_footer->hide();
    m_delegate = new TDelegate(this);
    setItemDelegate(m_delegate);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Qt's selection stays off; the delegate draws the current cell and the marked rows by itself.
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Scrolling by whole rows makes the scroll bar's value the number of the top row, which
    // CurrentVisibleRow and SetCurrentVisibleRow rely on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    ApplyRowHeight();
    // The rows keep room for their text lines in the grid's font: a font given after the
    // row lines (the settings' font of the list grids) would otherwise cut the lower lines.
    installEventFilter(new TOnFontChange(this, [this] { SetRowLines(RowLines()); }));
    // The title font is often set after the columns were made.
    m_header->installEventFilter(new TOnFontChange(this, [this] {
        // The titles set a lower limit for the widths just in this mode, so otherwise a new title
        // font leaves the columns alone.
        if (m_titlesWhole)
            ApplyWidths();
    }));
}

TDBGridEh::~TDBGridEh()
{
    // The link is cut first, so that the dataset can no longer call a grid that is being taken
    // apart.
    m_link->SetDataSource(nullptr);
    // The view must let go of the model before the model goes.
    setModel(nullptr);
}

void TDBGridEh::SetDataSource(TDataSource *source)
{
    if (m_dataSource == source)
        return;
    m_dataSource = source;
    // Serials mean nothing in another dataset. The marks are cleared before the link changes, so
    // PruneMarks finds none in the DataChanged below and OnMarksChanged is not called for them.
    m_markOrder.clear();
    m_markSet.clear();
    m_link->SetDataSource(source);
    DataChanged();
}

TDataSet *TDBGridEh::DataSet() const
{
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

TColumnEh *TDBGridEh::AddColumn(const QString &fieldName, const QString &caption, int width)
{
    auto column = std::make_unique<TColumnEh>(this, fieldName);
    column->Title.Caption = caption;
    // The width is set directly, since SetWidth would lay out the columns before this one is in
    // the list. Width 0 leaves the column to be fitted.
    column->m_width = width;
    // The grid owns the column. The pointer returned stays valid through moves, until ClearColumns
    // or the end of the grid.
    TColumnEh *raw = column.get();
    m_columns.push_back(std::move(column));
    ColumnsChanged();
    return raw;
}

void TDBGridEh::ClearColumns()
{
    // m_currentColumn points into the list, so it is cleared before the columns are destroyed.
    m_currentColumn = nullptr;
    m_columns.clear();
    ColumnsChanged();
}

void TDBGridEh::AddColumnsFromFields()
{
    TDataSet *dataSet = DataSet();
    if (!dataSet || !dataSet->Active())
        return;
    // Adds to the columns already there; a caller that wants just the fields' columns clears the
    // list first. The layout is done once, after the loop, rather than for each column as
    // AddColumn does.
    for (TField *field : dataSet->Fields()) {
        if (!field->Visible())
            continue;
        auto column = std::make_unique<TColumnEh>(this, field->FieldName());
        column->Title.Caption = field->DisplayLabel();
        if (IsNumericField(field))
            column->Alignment = taRightJustify;
        m_columns.push_back(std::move(column));
    }
    ColumnsChanged();
}

TColumnEh *TDBGridEh::FindColumn(const QString &fieldName) const
{
    // The comparison is case-sensitive, and of several columns with one field name the first is
    // returned.
    for (const auto &column : m_columns)
        if (column->FieldName() == fieldName)
            return column.get();
    return nullptr;
}

int TDBGridEh::SelectedIndex() const
{
    // The view has no current cell before the model is attached, so that is done first when there
    // is data. Without a current cell the answer is 0.
    AttachForData();
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() : 0;
}

void TDBGridEh::SetSelectedIndex(int column)
{
    if (column < 0 || column >= ColumnCount())
        return;
    TDataSet *dataSet = DataSet();
    const int row = dataSet && dataSet->Active() ? dataSet->DisplayRow() : -1;
    // The model is attached even without an open dataset, unlike in AttachForData, as an index can
    // be set only in an attached model.
    AttachModel();
    // Choosing a column must not move the dataset; m_syncing stops currentChanged before it gets
    // that far. A row of -1, with no current record, is taken as 0.
    m_syncing = true;
    setCurrentIndex(m_model->index(std::max(row, 0), column));
    m_syncing = false;
}

TColumnEh *TDBGridEh::SelectedColumn() const
{
    // With no columns the index is 0, which is not below the count, so the result is null.
    const int index = SelectedIndex();
    return index < ColumnCount() ? Column(index) : nullptr;
}

void TDBGridEh::SetReadOnly(bool on)
{
    m_readOnly = on;
    // Set again with the same value, because the edit triggers depend on both flags.
    SetEditing(m_editing);
}

void TDBGridEh::SetEditing(bool on)
{
    m_editing = on;
    // The triggers decide which actions may open an editor at all; CanEditCell then decides for
    // the single cell.
    setEditTriggers(m_editing && !m_readOnly ? QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                                                   | QAbstractItemView::SelectedClicked
                                             : QAbstractItemView::NoEditTriggers);
}

void TDBGridEh::SetRowSelect(bool on)
{
    m_rowSelect = on;
    viewport()->update();
}

void TDBGridEh::SetMultiSelect(bool on)
{
    m_multiSelect = on;
    if (!on)
        ClearMarks();
}

void TDBGridEh::SetShowTitles(bool show)
{
    m_showTitles = show;
    m_header->setVisible(show);
    updateGeometries();
}

void TDBGridEh::SetFooterRowCount(int count)
{
    // The footer has one row at most; any higher count is taken as 1.
    m_footerRowCount = std::clamp(count, 0, 1);
    updateGeometries();
}

void TDBGridEh::SetSumListActive(bool on)
{
    m_sumListActive = on;
    FootersChanged();
}

void TDBGridEh::SetAutoFitColWidths(bool on)
{
    m_autoFit = on;
    // Fitted columns fill the width of the viewport, so there is nothing to scroll to.
    setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    ApplyWidths();
}

void TDBGridEh::SetRowLines(int lines)
{
    // A font change calls this with the present number to renew the row height. The handler is
    // therefore called just when the number of lines has changed.
    const int before = m_rowLines;
    m_rowLines = std::clamp(lines, 1, MaxRowLines);
    setWordWrap(m_rowLines > 1);
    ApplyRowHeight();
    if (m_rowLines != before && OnRowsHeightChanged)
        OnRowsHeightChanged(this);
}

QString TDBGridEh::ColumnFieldName(int column) const
{
    return Column(column)->FieldName();
}

QString TDBGridEh::ColumnTitle(int column) const
{
    return Column(column)->Title.Caption;
}

void TDBGridEh::SetColumnTitle(int column, const QString &title)
{
    Column(column)->Title.Caption = title;
    // The widths depend on titles in this mode. The geometry below is renewed in any case, since
    // the first "|" in a caption makes the title row two lines high and losing the last one makes
    // it one line again.
    if (m_titlesWhole)
        ApplyWidths();
    m_header->updateGeometry();
    updateGeometries();
    m_header->viewport()->update();
}

int TDBGridEh::ColumnSortMarker(int column) const
{
    return Column(column)->Title.SortMarker;
}

void TDBGridEh::SetColumnSortMarker(int column, int marker)
{
    // Numbers other than the two arrows become no marker, so a value from outside cannot leave an
    // unknown one.
    Column(column)->Title.SortMarker = marker == smDownEh ? smDownEh : marker == smUpEh ? smUpEh : smNoneEh;
    m_header->viewport()->update();
}

bool TDBGridEh::ColumnVisible(int column) const
{
    return Column(column)->Visible();
}

void TDBGridEh::SetColumnVisible(int column, bool visible)
{
    Column(column)->SetVisible(visible);
}

void TDBGridEh::MoveColumn(int from, int to)
{
    const int count = ColumnCount();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    // The target is the position after the move: with A B C D, moving 0 to 2 first leaves B C D
    // and then gives B C A D. The column object stays where it is in memory, so m_currentColumn
    // and pointers held by callers remain good.
    auto column = std::move(m_columns[std::size_t(from)]);
    m_columns.erase(m_columns.begin() + from);
    m_columns.insert(m_columns.begin() + to, std::move(column));
    ColumnsChanged();
}

bool TDBGridEh::HasTwoLevelTitles() const
{
    // Hidden columns do not count, so hiding the last column with a "|" brings the title row back
    // to one line.
    return std::any_of(m_columns.begin(), m_columns.end(),
                       [](const auto &column) { return column->Visible() && column->Title.Caption.contains(u'|'); });
}

// ---- Marks ----

QList<TBookmark> TDBGridEh::MarkedRows() const
{
    QList<TBookmark> marks;
    TDataSet *dataSet = DataSet();
    if (!dataSet || !dataSet->Active())
        return marks;
    // Bookmarks come in the order the rows were marked, not in row order. A serial that is no
    // longer among the displayed rows is passed over.
    marks.reserve(qsizetype(m_markOrder.size()));
    for (const quint64 serial : m_markOrder) {
        const int row = dataSet->SerialRow(serial);
        if (row >= 0)
            marks << dataSet->RowBookmark(row);
    }
    return marks;
}

bool TDBGridEh::IsRowMarked(int row) const
{
    // This is asked for each painted cell, so the common case of no marks ends before the dataset
    // is touched.
    if (m_markSet.isEmpty())
        return false;
    TDataSet *dataSet = DataSet();
    if (!dataSet || !dataSet->Active())
        return false;
    // Serial 0 stands for a row without an identity. Such a row is never marked, as AddMark
    // refuses it too.
    const quint64 serial = dataSet->RowSerial(row);
    return serial != 0 && m_markSet.contains(serial);
}

bool TDBGridEh::CurrentRowMarked() const
{
    TDataSet *dataSet = DataSet();
    return dataSet && dataSet->Active() && IsRowMarked(dataSet->DisplayRow());
}

void TDBGridEh::SetCurrentRowMarked(bool marked)
{
    TDataSet *dataSet = DataSet();
    if (dataSet && dataSet->Active())
        MarkRow(dataSet->DisplayRow(), marked);
}

bool TDBGridEh::AddMark(int row)
{
    // The caller has checked that the dataset is there and active. Set and list are changed
    // together: the set answers quickly whether a row is marked, the list keeps the order. The
    // result says whether the mark is new, and telling the others is left to the caller.
    const quint64 serial = DataSet()->RowSerial(row);
    if (serial == 0 || m_markSet.contains(serial))
        return false;
    m_markSet.insert(serial);
    m_markOrder.push_back(serial);
    return true;
}

void TDBGridEh::MarkRow(int row, bool marked)
{
    TDataSet *dataSet = DataSet();
    if (!dataSet || !dataSet->Active() || row < 0 || row >= dataSet->DisplayRowCount())
        return;
    if (marked) {
        if (!AddMark(row))
            return;
    } else {
        const quint64 serial = dataSet->RowSerial(row);
        // Only a serial that was in the set is looked up in the list, so the search finds it and
        // erase gets a valid position.
        if (serial == 0 || !m_markSet.remove(serial))
            return;
        m_markOrder.erase(std::find(m_markOrder.begin(), m_markOrder.end(), serial));
    }
    MarksChanged();
}

void TDBGridEh::MarkRange(int first, int last)
{
    TDataSet *dataSet = DataSet();
    if (!dataSet || !dataSet->Active())
        return;
    // The ends may come in either order and are cut to the rows there are: 7 and 3 give rows 3 to
    // 7. An empty dataset gives from 0 and to -1, and nothing happens.
    const int from = std::max(0, std::min(first, last));
    const int to = std::min(dataSet->DisplayRowCount() - 1, std::max(first, last));
    if (from > to)
        return;
    m_markSet.reserve(m_markSet.size() + (to - from + 1));
    bool changed = false;
    // AddMark stands on the left of ||, or it would be skipped after the first new mark.
    // MarksChanged comes once for the whole range.
    for (int row = from; row <= to; ++row)
        changed = AddMark(row) || changed;
    if (changed)
        MarksChanged();
}

void TDBGridEh::MarkAll()
{
    TDataSet *dataSet = DataSet();
    if (dataSet && dataSet->Active())
        MarkRange(0, dataSet->DisplayRowCount() - 1);
}

void TDBGridEh::ClearMarks()
{
    // Without marks there is no change to report, so a plain click on an unmarked list does not
    // call the handler.
    if (m_markOrder.empty())
        return;
    m_markOrder.clear();
    m_markSet.clear();
    MarksChanged();
}

void TDBGridEh::InvertMarks()
{
    TDataSet *dataSet = DataSet();
    if (!dataSet || !dataSet->Active())
        return;
    // The new marks are built from the displayed rows, in row order. Marks on rows not displayed
    // are thus dropped, and rows without a serial stay unmarked.
    std::vector<quint64> order;
    QSet<quint64> set;
    const int rows = dataSet->DisplayRowCount();
    // With 10 rows and 3 marks, room for 7 is made. Marks may outnumber the displayed rows, so the
    // difference is held at 0 before it becomes an unsigned size.
    order.reserve(std::size_t(std::max(0, rows - int(m_markOrder.size()))));
    set.reserve(qsizetype(order.capacity()));
    for (int row = 0; row < rows; ++row) {
        const quint64 serial = dataSet->RowSerial(row);
        if (serial != 0 && !m_markSet.contains(serial)) {
            order.push_back(serial);
            set.insert(serial);
        }
    }
    // Nothing changes just when there were no marks and none are made. An empty new list with old
    // marks means all rows were marked, and that is reported.
    if (order.empty() && m_markOrder.empty())
        return;
    m_markOrder.swap(order);
    m_markSet.swap(set);
    MarksChanged();
}

void TDBGridEh::MarksChanged()
{
    viewport()->update();
    if (OnMarksChanged)
        OnMarksChanged(this);
    // A footer may count the marks.
    m_footer->update();
}

void TDBGridEh::PruneMarks()
{
    if (m_markOrder.empty())
        return;
    TDataSet *dataSet = DataSet();
    // Removing is all that happens below, so comparing the sizes is enough to know whether marks
    // were lost.
    const std::size_t before = m_markOrder.size();
    if (!dataSet || !dataSet->Active()) {
        m_markOrder.clear();
        m_markSet.clear();
    } else {
        // Keeps the order of the remaining marks and takes each lost serial out of the set in the
        // same pass, so the two still hold the same serials.
        std::erase_if(m_markOrder, [&](quint64 serial) {
            if (dataSet->SerialRow(serial) >= 0)
                return false;
            m_markSet.remove(serial);
            return true;
        });
    }
    if (m_markOrder.size() != before && OnMarksChanged) {
        OnMarksChanged(this);
        m_footer->update();
    }
}

void TDBGridEh::FootersChanged()
{
    // A new version makes each column compute its footer number again when it is next asked for;
    // nothing is computed here.
    ++m_footerVersion;
    m_footer->update();
}

// ---- Rows on screen ----

int TDBGridEh::VisibleRowCount() const
{
    AttachForData();
    // Whole rows are counted: a viewport of 110 pixels with rows of 20 gives 5. The result is at
    // least 1, so a caller can page by it.
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    return std::max(1, viewport()->height() / rowHeight);
}

int TDBGridEh::CurrentVisibleRow() const
{
    AttachForData();
    TDataSet *dataSet = DataSet();
    if (!dataSet || !dataSet->Active())
        return 0;
    // The scroll bar's value is the top row: current row 12 with top row 10 gives 2. A current row
    // above the visible part gives 0.
    return std::max(0, dataSet->DisplayRow() - verticalScrollBar()->value());
}

void TDBGridEh::SetCurrentVisibleRow(int row)
{
    AttachForData();
    TDataSet *dataSet = DataSet();
    if (!dataSet || !dataSet->Active())
        return;
    // The reverse of CurrentVisibleRow: to show current row 12 as the third line, row = 2, the top
    // row becomes 10. The scroll bar itself limits a value past its end.
    verticalScrollBar()->setValue(std::max(0, dataSet->DisplayRow() - row));
}

void TDBGridEh::RefreshRows()
{
    DataChanged();
}

int TDBGridEh::ColumnAt(QPoint viewportPos) const
{
    AttachForData();
    // The result is -1 where there is no column; RowAt does the same below the last row.
    return columnAt(viewportPos.x());
}

int TDBGridEh::RowAt(QPoint viewportPos) const
{
    AttachForData();
    return rowAt(viewportPos.y());
}

QRect TDBGridEh::CellRect(int row, int column) const
{
    AttachForData();
    return visualRect(m_model->index(row, column));
}

// ---- Drawing, clicks and keys of derived grids ----

bool TDBGridEh::DrawDataCell(QPainter *painter, const QRect &rect, int row, int column, TGridDrawState state)
{
    // Colours are chosen first, then OnGetCellParams may change font and background, then
    // OnDrawColumnCell may draw the cell in full. The standard drawing is what remains when that
    // handler is not set or returns false.
    TColumnEh *columnObject = Column(column);
    const QPalette &palette = this->palette();
    QFont font = this->font();
    QColor background = palette.color(QPalette::Base);
    QColor text = palette.color(QPalette::Text);
    if (state & (gdMarked | gdSelected)) {
        // Marked rows keep the strong highlight even when the grid has no focus. The current cell
        // has it with the focus alone and is paler otherwise.
        const bool strong = (state & gdMarked) || (state & gdFocused);
        background = palette.color(strong ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
        text = palette.color(strong ? QPalette::Active : QPalette::Inactive, QPalette::HighlightedText);
        // A current row that is also marked is drawn darker, so that it can be told from the
        // marked rows around it.
        if ((state & gdMarked) && (state & gdSelected))
            background = background.darker(125);
    }
    if (OnGetCellParams)
        OnGetCellParams(this, row, columnObject, state, font, background);
    if (OnDrawColumnCell) {
        // The handler finds the chosen font in the painter. If it returns false, the background is
        // filled over whatever it has drawn.
        painter->setFont(font);
        if (OnDrawColumnCell(this, painter, rect, row, column, columnObject, state))
            return true;
    }
    painter->fillRect(rect, background);
    painter->setFont(font);
    painter->setPen(text);
    const QRect textRect = rect.adjusted(CellPadding, 1, -CellPadding, -1);
    QString value = columnObject->DisplayText(row);
    int flags = int(QtAlignment(columnObject->Alignment));
    if (m_rowLines > 1) {
        // Several lines start at the top and wrap, and the text's own line breaks stay. Vertical
        // centring has to be taken out of the flags before the top alignment goes in.
        flags = (flags & ~Qt::AlignVCenter) | Qt::AlignTop | Qt::TextWordWrap;
    } else {
        // On a single line the breaks become blanks, or the text after them would be lost to view.
        // The text is shortened by the font in use, which a handler may have changed.
        value.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ');
        value = QFontMetrics(font).elidedText(value, Qt::ElideRight, textRect.width());
    }
    painter->drawText(textRect, flags, value);
    // The frame shows which cell has the focus; when whole rows are selected the highlight alone
    // does that.
    if ((state & gdFocused) && !m_rowSelect) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect.adjusted(0, 0, -1, -1);
        focus.backgroundColor = background;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
    }
    return true;
}

bool TDBGridEh::CellClicked(int, int)
{
    // A derived grid returns true for a click it has dealt with; the release event then does not
    // go on to the view.
    return false;
}

bool TDBGridEh::CellKeyPressed(QKeyEvent *)
{
    // Asked after OnKeyDown and before the grid's own keys, so a derived grid can take over a key
    // by returning true.
    return false;
}

bool TDBGridEh::CanEditCell(int row, int column) const
{
    if (!m_editing || m_readOnly || !(AllowedOperations & alopUpdateEh) || column < 0 || column >= ColumnCount())
        return false;
    const TColumnEh *columnObject = Column(column);
    TField *field = columnObject->Field();
    TDataSet *dataSet = DataSet();
    // Just the current record's row can be edited, because the model reads and writes through the
    // dataset's current record.
    if (columnObject->ReadOnly || !field || field->ReadOnly() || field->Calculated() || !dataSet
        || dataSet->DisplayRow() != row)
        return false;
    // With AutoEdit off an editor opens only once the dataset has left browsing; with it on, the
    // first change in setData starts the edit.
    return dataSet->CanModify() && (!m_dataSource || m_dataSource->AutoEdit || dataSet->State() != dsBrowse);
}

// ---- Events ----

void TDBGridEh::keyPressEvent(QKeyEvent *event)
{
    bool handled = false;
    Guard(this, [&] {
        // The order gives each level a chance to take the key: the handler, the derived grid, the
        // dataset keys below, and last the view.
        if (OnKeyDown)
            OnKeyDown(this, event, handled);
        if (handled || CellKeyPressed(event)) {
            handled = true;
            return;
        }
        TDataSet *dataSet = DataSet();
        if (!dataSet || !dataSet->Active())
            return;
        // Keys of the number pad carry a modifier of their own, which would make the comparisons
        // with NoModifier fail.
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        const bool canChange = m_editing && !m_readOnly && dataSet->CanModify();
        const int key = event->key();
        if (key == Qt::Key_Escape && (dataSet->State() == dsEdit || dataSet->State() == dsInsert)) {
            dataSet->Cancel();
            handled = true;
        } else if (key == Qt::Key_Insert && modifiers == Qt::NoModifier && canChange
                   && (AllowedOperations & alopInsertEh)) {
            dataSet->Insert();
            handled = true;
        } else if (key == Qt::Key_Delete && modifiers == Qt::ControlModifier && canChange
                   && (AllowedOperations & alopDeleteEh) && !dataSet->IsEmpty()) {
            if (ShowMessageBox(QStringLiteral("Удалить запись?"), ApplicationTitle(), MB_YESNO | MB_ICONQUESTION)
                == IDYES)
                dataSet->Delete();
            // The key counts as handled when the answer is no as well, so that it does not go on
            // to the view.
            handled = true;
        } else if (key == Qt::Key_Down && modifiers == Qt::NoModifier && canChange && (AllowedOperations & alopAppendEh)
                   && dataSet->DisplayRow() == dataSet->DisplayRowCount() - 1 && dataSet->State() != dsInsert) {
            // Down on the last row starts a new record. While one is being inserted this branch is
            // passed over, so holding the key does not add record after record.
            dataSet->Append();
            handled = true;
        } else if (m_multiSelect && key == Qt::Key_A && modifiers == Qt::ControlModifier) {
            MarkAll();
            handled = true;
        } else if (m_multiSelect && key == Qt::Key_Space && modifiers == Qt::ControlModifier) {
            SetCurrentRowMarked(!CurrentRowMarked());
            handled = true;
        } else if (m_multiSelect && (key == Qt::Key_Up || key == Qt::Key_Down) && modifiers == Qt::ShiftModifier) {
            // The starting row is marked first, so the marks begin where the keys were first used.
            // From row 5, Shift+Down marks 5 and 6, and Shift+Up then goes back to 5 and unmarks
            // 6.
            if (!CurrentRowMarked())
                SetCurrentRowMarked(true);
            const int before = dataSet->DisplayRow();
            dataSet->MoveBy(key == Qt::Key_Up ? -1 : 1);
            // At the first or last row the dataset does not move, and the marks stay as they are.
            if (dataSet->DisplayRow() != before) {
                if (CurrentRowMarked())
                    MarkRow(before, false);
                else
                    SetCurrentRowMarked(true);
            }
            handled = true;
        }
    });
    if (handled) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TDBGridEh::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // The cell under the mouse is taken before the view handles the press, as that moves the
    // current row and may scroll the rows away from under it.
    m_pressRow = rowAt(pos.y());
    m_pressColumn = columnAt(pos.x());
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    QTableView::mousePressEvent(event);
    if (!m_multiSelect || event->button() != Qt::LeftButton || m_pressRow < 0)
        return;
    Guard(this, [&] {
        // Ctrl turns one row's mark over and makes it the anchor. Shift adds the rows from the
        // anchor to here, leaving the anchor and the earlier marks in place. A plain press drops
        // the marks and sets a new anchor without marking the row.
        if (modifiers & Qt::ControlModifier) {
            MarkRow(m_pressRow, !IsRowMarked(m_pressRow));
            m_anchorRow = m_pressRow;
        } else if ((modifiers & Qt::ShiftModifier) && m_anchorRow >= 0) {
            MarkRange(m_anchorRow, m_pressRow);
        } else {
            ClearMarks();
            m_anchorRow = m_pressRow;
        }
    });
}

void TDBGridEh::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos.y());
    const int column = columnAt(pos.x());
    bool handled = false;
    // A click counts when press and release fall on the same cell; dragging to another cell and
    // letting go there does nothing.
    if (event->button() == Qt::LeftButton && row >= 0 && row == m_pressRow && column == m_pressColumn)
        Guard(this, [&] { handled = CellClicked(row, column); });
    // Reset after each release, so that a release without a press of its own cannot match a real
    // row.
    m_pressRow = m_pressColumn = -1;
    if (handled) {
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void TDBGridEh::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click on a row goes to the handler when one is set and does not reach the view.
    // Elsewhere the view has it.
    if (rowAt(event->position().toPoint().y()) >= 0 && OnDblClick) {
        Guard(this, [&] { OnDblClick(this); });
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void TDBGridEh::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // Fitted widths are shares of the viewport's width. Fixed ones do not depend on it.
    if (m_autoFit)
        ApplyWidths();
}

void TDBGridEh::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // The column is remembered by its object, as its number changes when columns move and the
    // view's index is lost in a reset.
    if (current.isValid() && current.column() < ColumnCount())
        m_currentColumn = Column(current.column());
    viewport()->update();
    // A change made by the grid itself comes from the dataset already and must not be sent back to
    // it.
    if (m_syncing || !current.isValid())
        return;
    TDataSet *dataSet = DataSet();
    if (!dataSet || !dataSet->Active() || current.row() == dataSet->DisplayRow())
        return;
    try {
        // The dataset moves by a distance: from row 4 to row 7 is MoveBy(3). An exception is
        // handled right here, as it must not pass through Qt's event code.
        dataSet->MoveBy(current.row() - dataSet->DisplayRow());
    } catch (...) {
        HandleCurrentException(this);
    }
    // The dataset did not arrive at the chosen row, so the view has to go back to the dataset's.
    // That waits for the event loop, since the view is still in the middle of changing its current
    // cell.
    if (dataSet->DisplayRow() != current.row())
        QTimer::singleShot(0, this, [this] { SyncCurrentFromDataSet(); });
}

void TDBGridEh::updateGeometries()
{
    // The heights are asked for anew each time, because the title row depends on the captions and
    // fonts, and the footer on its own font.
    const int footerHeight = m_footerRowCount > 0 ? m_footer->RowHeight() : 0;
    setViewportMargins(0, m_showTitles ? m_header->sizeHint().height() : 0, 0, footerHeight);
    QTableView::updateGeometries();
    if (m_showTitles)
        m_header->setGeometry(viewport()->x(), frameWidth(), viewport()->width(), m_header->sizeHint().height());
    if (footerHeight > 0) {
        // The footer lies directly below the viewport and starts at the frame's inner edge, so its
        // cells are drawn with an offset to stand under the columns.
        m_footer->setGeometry(frameWidth(), viewport()->geometry().bottom() + 1,
                              viewport()->width() + viewport()->x() - frameWidth(), footerHeight);
        m_footer->show();
        m_footer->raise();
        m_footer->update();
    } else {
        m_footer->hide();
    }
}

void TDBGridEh::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // The footer is a widget of its own that the view does not scroll. It has to follow a sideways
    // move, while up and down leave it unchanged.
    if (dx != 0)
        m_footer->update();
}

// ---- Keeping the view and the dataset together ----

void TDBGridEh::setVisible(bool visible)
{
    // The model is attached before the grid appears, so that the first picture has its rows and
    // widths.
    if (visible)
        AttachModel();
    QTableView::setVisible(visible);
}

void TDBGridEh::AttachForData() const
{
    TDataSet *dataSet = DataSet();
    // Questions about rows or cells on screen may come before the grid is shown. They attach the
    // model just when there is data to lay out and the dataset is not holding its controls still.
    // The cast is needed because the const methods ask too.
    if (!m_modelAttached && dataSet && dataSet->Active() && !dataSet->ControlsDisabled())
        const_cast<TDBGridEh *>(this)->AttachModel();
}

void TDBGridEh::AttachModel()
{
    if (m_modelAttached)
        return;
    // The flag is set first: ColumnsChanged returns early without it and would leave the columns
    // hidden states and widths undone.
    m_modelAttached = true;
    setModel(m_model.get());
    ColumnsChanged();
}

void TDBGridEh::ResetRows()
{
    // A reset forgets hidden sections: hide them again.
    m_syncing = true;
    // The reset changes the current cell and the sections, and m_syncing keeps those signals from
    // moving the dataset or storing widths. It ends as false, not as it was before, so a caller
    // that needs it on has to set it again afterwards.
    m_model->Reset();
    for (int i = 0; i < ColumnCount(); ++i)
        setColumnHidden(i, !Column(i)->Visible());
    m_syncing = false;
}

void TDBGridEh::ColumnsChanged()
{
    ++m_footerVersion;
    // AttachModel lays the columns out.
    if (!m_modelAttached)
        return;
    // The order matters: the reset makes the sections, the widths then size them, the geometry
    // follows the title height, and the current cell is placed last, among the final columns.
    ResetRows();
    ApplyWidths();
    updateGeometries();
    m_header->viewport()->update();
    SyncCurrentFromDataSet();
}

void TDBGridEh::DataChanged()
{
    // The version goes up before the early returns, so that footers computed earlier are not
    // reused for changed data even when the rows are not laid out now.
    ++m_footerVersion;
    TDataSet *dataSet = DataSet();
    if (dataSet && dataSet->ControlsDisabled())
        return;
    if (!m_modelAttached) {
        // A grid not shown yet lays its rows out when it is shown or asked of its view.
        PruneMarks();
        m_footer->update();
        return;
    }
    // Read before the reset, which forgets the current cell. It is used to return to the same
    // column on the dataset's current row.
    const int column = currentIndex().isValid() ? currentIndex().column() : -1;
    ResetRows();
    PruneMarks();
    ApplyWidths();
    // Without this the view would have no current index after the reset. SyncCurrentFromDataSet
    // then has the last word and moves off a hidden column.
    if (column >= 0 && column < ColumnCount() && dataSet && dataSet->Active() && dataSet->DisplayRow() >= 0) {
        m_syncing = true;
        setCurrentIndex(m_model->index(dataSet->DisplayRow(), column));
        m_syncing = false;
    }
    SyncCurrentFromDataSet();
    m_footer->update();
}

void TDBGridEh::RecordScrolled()
{
    SyncCurrentFromDataSet();
    viewport()->update();
}

void TDBGridEh::SyncCurrentFromDataSet()
{
    TDataSet *dataSet = DataSet();
    if (!dataSet || !dataSet->Active() || dataSet->ControlsDisabled())
        return;
    const int row = dataSet->DisplayRow();
    // The dataset may have no current row, and an index outside the model would be invalid, so the
    // view is left alone in those cases.
    if (row < 0 || row >= m_model->rowCount() || ColumnCount() == 0)
        return;
    // AttachModel ends with this sync.
    if (!m_modelAttached)
        return;
    const int column = CurrentColumnToShow();
    m_syncing = true;
    const QModelIndex index = m_model->index(row, column);
    // NoUpdate moves the current cell without touching a selection. The scroll below is done even
    // when the cell is the same, since the user may have scrolled it out of sight.
    if (currentIndex() != index)
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index);
    m_syncing = false;
    viewport()->update();
}

int TDBGridEh::CurrentColumnToShow() const
{
    // The current cell stays on its column when columns move or hide; a model
    // reset has forgotten the view's index by then.
    int column = -1;
    // Columns are compared by object, so the column is found wherever it has moved. Without a
    // remembered column the loop does not run.
    for (int i = 0; i < ColumnCount() && m_currentColumn; ++i)
        if (Column(i) == m_currentColumn)
            column = i;
    // The fallback is the view's own current column, or the first one. The caller has made sure
    // that there is at least one column.
    if (column < 0)
        column = currentIndex().isValid() && currentIndex().column() < ColumnCount() ? currentIndex().column() : 0;
    if (!Column(column)->Visible()) {
        // A hidden current column hands over to the nearest shown one, the right first.
        int shown = -1;
        // With column 2 of 0 to 3 hidden, column 3 is tried first, then 1, then 0. If all are
        // hidden, the column stays as it is.
        for (int i = column + 1; i < ColumnCount() && shown < 0; ++i)
            if (Column(i)->Visible())
                shown = i;
        for (int i = column - 1; i >= 0 && shown < 0; --i)
            if (Column(i)->Visible())
                shown = i;
        if (shown >= 0)
            column = shown;
    }
    return column;
}

int TDBGridEh::DefaultWidth(const TColumnEh *column) const
{
    const QFontMetrics metrics(font());
    // The title with room for its sort marker; of a two-level title the lower part, the upper one
    // spanning its run.
    const int titleWidth = TitleWidth(column);
    // With a padding of 2 this is 6 pixels: both sides and a little room for the grid line.
    const int cellExtra = 2 * CellPadding + 2;
    // No data (yet): the field's size tells.
    TField *field = column->Field();
    // The field's own display width comes first, then the kind of field. A text field of size 100
    // is held at 40 characters and one of size 1 gets 4; other kinds without a display width keep
    // 10.
    int chars = 10;
    if (field) {
        if (field->DisplayWidth() > 0)
            chars = field->DisplayWidth();
        else if (field->DataType() == ftString)
            chars = std::clamp(field->Size(), 4, MaxFitChars);
        else if (field->DataType() == ftMemo)
            chars = 30;
    }
    int dataWidth = metrics.averageCharWidth() * chars + cellExtra;
    // Data at hand: the widest of the first rows' texts, a long text held at a sensible width.
    TDataSet *dataSet = field ? DataSet() : nullptr;
    // Real texts replace the estimate, even when they are narrower. With an average character of 7
    // pixels, a text 500 pixels wide is held at 7 * 40 = 280, plus 6 for the edges. An open
    // dataset without rows keeps the estimate.
    if (dataSet && dataSet->Active() && !dataSet->ControlsDisabled()) {
        const int rows = std::min(dataSet->DisplayRowCount(), MaxFitRows);
        if (rows > 0) {
            int widest = 0;
            for (int row = 0; row < rows; ++row)
                widest = std::max(widest, metrics.horizontalAdvance(column->DisplayText(row)));
            dataWidth = std::min(widest, metrics.averageCharWidth() * MaxFitChars) + cellExtra;
        }
    }
    return std::max(dataWidth, titleWidth);
}

int TDBGridEh::TitleWidth(const TColumnEh *column) const
{
    const QString caption = column->Title.Caption;
    // The upper part is left out, since a column alone need not hold a title that several columns
    // share.
    const QString shown = caption.contains(u'|') ? LowerTitle(caption) : caption;
    const QFontMetrics titleMetrics(m_header ? m_header->font() : font());
    return titleMetrics.horizontalAdvance(shown) + 2 * CellPadding + 12;
}

int TDBGridEh::DesignedWidth(const TColumnEh *column) const
{
    // A width of its own wins over the fitted one. With whole titles on, either can grow to the
    // title's width but does not shrink to it.
    const int width = column->Width() > 0 ? column->Width() : DefaultWidth(column);
    return m_titlesWhole ? std::max(width, TitleWidth(column)) : width;
}

void TDBGridEh::SetTitlesWhole(bool on)
{
    m_titlesWhole = on;
    ApplyWidths();
}

void TDBGridEh::ApplyWidths()
{
    // Each resizeSection below sends sectionResized, which would otherwise store these widths as
    // chosen by the user.
    m_syncing = true;
    // Without the model the title row has no sections to size; AttachModel sizes them.
    const int count = m_modelAttached ? ColumnCount() : 0;
    if (!m_autoFit) {
        for (int i = 0; i < count; ++i) {
            const TColumnEh *column = Column(i);
            m_header->resizeSection(i, DesignedWidth(column));
        }
    } else {
        // Hidden columns take no share, so the shown ones divide the whole width between them.
        int total = 0;
        for (int i = 0; i < count; ++i)
            if (Column(i)->Visible())
                total += DesignedWidth(Column(i));
        const int available = viewport()->width();
        int used = 0;
        int last = -1;
        for (int i = 0; i < count; ++i) {
            if (!Column(i)->Visible())
                continue;
            const int designed = DesignedWidth(Column(i));
            // Each column gets its share by its designed width: 100, 200 and 100 in 800 pixels
            // become 200, 400 and 200. No column goes below 8 pixels.
            const int width =
                total > 0 ? std::max(8, int(std::lround(double(designed) * available / total))) : designed;
            m_header->resizeSection(i, width);
            used += width;
            // The last shown column takes up the rounding. Three columns of 100 in 500 pixels get
            // 167 each, 501 together, so the last becomes 166.
            last = i;
        }
        // Rounding leftovers go to the last column, so the columns end at the edge.
        if (last >= 0 && used != available)
            m_header->resizeSection(last, std::max(8, m_header->sectionSize(last) + available - used));
    }
    m_syncing = false;
    m_footer->update();
    // In this mode the least width of the grid is that of its columns, so the layout has to be
    // told when they change.
    if (m_wholeColumns)
        updateGeometry();
}

void TDBGridEh::SetWholeColumns(bool on)
{
    m_wholeColumns = on;
    updateGeometry();
}

QSize TDBGridEh::minimumSizeHint() const
{
    QSize size = QTableView::minimumSizeHint();
    // The width that shows all columns without scrolling sideways: the sections, the frame on both
    // sides and a vertical scroll bar. Auto fit is left out, because there the columns follow the
    // grid's width and would hold it at its present size.
    if (m_wholeColumns && !m_autoFit)
        size.setWidth(std::max(size.width(), m_header->length() + 2 * frameWidth()
                                                 + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this)));
    return size;
}

void TDBGridEh::ApplyRowHeight()
{
    const int lineHeight = QFontMetrics(font()).lineSpacing();
    // With a line spacing of 16, three lines make a row of 16 * 3 + 4 = 52 pixels.
    verticalHeader()->setDefaultSectionSize(lineHeight * m_rowLines + 2 * CellPadding);
    verticalHeader()->setMinimumSectionSize(1);
}

void TDBGridEh::TitleClicked(int column)
{
    if (column < 0 || column >= ColumnCount())
        return;
    TColumnEh *columnObject = Column(column);
    // A title answers clicks only when its column is set up as a button and a handler is there.
    // Sorting is left to that handler, as the grid itself just draws the marker.
    if (columnObject->Title.TitleButton && OnTitleBtnClick)
        Guard(this, [&] { OnTitleBtnClick(this, column, columnObject); });
}

void TDBGridEh::SectionMoved(int, int oldVisual, int newVisual)
{
    // moveSection below sends this signal again, and the flag keeps that second call from undoing
    // the undo.
    if (m_syncing)
        return;
    // Keep the view's order equal to the column list: undo the view's move and move the column.
    m_syncing = true;
    // With the move undone, positions on screen and numbers in the list are the same again, so
    // oldVisual and newVisual can be used as column numbers. MoveColumn then reorders the list and
    // resets the model, which shows the new order.
    m_header->moveSection(newVisual, oldVisual);
    m_syncing = false;
    MoveColumn(oldVisual, newVisual);
    // The handler is called last, when the list and the view already have the new order, so it can
    // read or save the columns as they now stand.
    if (OnColumnMoved)
        Guard(this, [&] { OnColumnMoved(this, oldVisual, newVisual); });
}
