/*
 * Lets the user rename, reorder, show and hide the columns of a grid and switch its titles, footer
 * and width fitting. SetGrid copies the columns into the in-memory table MemTblColumns, one record
 * per column, and the user edits that copy. done() checks it on OK, and ApplyToGrid then carries
 * it over to the grid, so a cancelled dialog leaves the grid untouched. The first column is fixed:
 * its row cannot be moved or hidden.
 */
#include "framework/dialogs/form_grid_property.h"

#include "platform/base/exceptions.h"
#include "platform/ui/image_list.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

namespace {

// The width of the editable title field. ApplyToGrid uses the same value to recognise a title that
// was merely cut to fit.
constexpr int DisplayLabelSize = 100;

// The unchecked and checked pictures of the current style.
void FillCheckImages(TImageList *images, QWidget *widget)
{
    QStyle *style = widget->style();
    // The order fixes the meaning of the image indexes: 0 is unchecked, 1 is checked. The tests
    // for CheckImageIndex() == 1 in done() and ApplyToGrid count on the same meaning.
    for (const bool checked : {false, true}) {
        QPixmap image(images->Width(), images->Height());
        // A new pixmap has undefined contents, and the style need not paint every pixel of the
        // indicator.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QStyleOptionButton option;
        option.initFrom(widget);
        option.rect = image.rect();
        option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, widget);
        // Painting must be finished before the picture is handed to the list.
        painter.end();
        images->Add(image);
    }
}

QToolButton *MakeToolButton(QWidget *parent, const QString &name, const QString &caption, const QString &hint, int tag,
                            QStyle::StandardPixmap icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setProperty("Tag", tag);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return button;
}

QCheckBox *MakeCheckBox(QWidget *parent, const QString &name, const QString &caption, int helpContext)
{
    auto *check = new QCheckBox(caption, parent);
    check->setObjectName(name);
    check->setProperty("HelpContext", helpContext);
    return check;
}

} // namespace

TFormGridProperty::TFormGridProperty(QWidget *parent)
    : TFormAnyDialog(parent)
{
    setObjectName(QStringLiteral("FormGridProperty"));
    setWindowTitle(QStringLiteral("Свойства таблицы"));
    resize(480, 420);

    MemTblColumns = new TMemTable(this);
    MemTblColumns->setObjectName(QStringLiteral("MemTblColumns"));
    // Calculated from the position of the record, so the numbers stay in sequence after a move
    // without being exchanged themselves.
    MemTblColumnsRecNo =
        MemTblColumns->AddField(std::make_unique<TIntegerField>(QStringLiteral("RecNo"), 0, fkCalculated));
    MemTblColumnsRecNo->SetDisplayLabel(QStringLiteral("№ п/п"));
    MemTblColumnsRecNo->SetReadOnly(true);
    // Unlimited: a cut name would no longer find its column.
    MemTblColumnsFieldName = MemTblColumns->AddField(std::make_unique<TStringField>(QStringLiteral("FieldName")));
    MemTblColumnsFieldName->SetVisible(false);
    MemTblColumnsDisplayLabel =
        MemTblColumns->AddField(std::make_unique<TStringField>(QStringLiteral("DisplayLabel"), DisplayLabelSize));
    MemTblColumnsDisplayLabel->SetDisplayLabel(QStringLiteral("Название поля"));
    MemTblColumnsVisible = MemTblColumns->AddField(std::make_unique<TIntegerField>(QStringLiteral("Visible")));
    MemTblColumnsVisible->SetDisplayLabel(QStringLiteral("Показывать в таблице"));
    // A helper for SetTestField: the grid takes its condition from a field, and this one is true
    // in every record.
    MemTblColumnsAlwaysTrue =
        MemTblColumns->AddField(std::make_unique<TBooleanField>(QStringLiteral("AlwaysTrue"), 0, fkCalculated));
    MemTblColumnsAlwaysTrue->SetVisible(false);
    MemTblColumns->OnCalcFields.Set(this, &TFormGridProperty::MemTblColumnsCalcFields);
    MemTblColumns->Open();

    DSColumns = new TDataSource(this);
    DSColumns->setObjectName(QStringLiteral("DSColumns"));
    DSColumns->SetDataSet(MemTblColumns);

    DBGridColumns = new TDBGridCheck(ClientArea());
    DBGridColumns->setObjectName(QStringLiteral("DBGridColumns"));
    DBGridColumns->setProperty("HelpContext", 10064);
    // Rows can be edited but not added or deleted, since each stands for a column the grid really
    // has.
    DBGridColumns->AllowedOperations = alopUpdateEh;
    DBGridColumns->SetEditing(true);
    DBGridColumns->SetAutoFitColWidths(true);
    DBGridColumns->SetDataSource(DSColumns);
    TColumnEh *recNo = DBGridColumns->AddColumn(QStringLiteral("RecNo"), MemTblColumnsRecNo->DisplayLabel(), 50);
    recNo->ReadOnly = true;
    recNo->Alignment = taRightJustify;
    DBGridColumns->AddColumn(QStringLiteral("DisplayLabel"), MemTblColumnsDisplayLabel->DisplayLabel(), 260);
    DBGridColumns->AddColumn(QStringLiteral("Visible"), MemTblColumnsVisible->DisplayLabel(), 140)->Alignment =
        taCenter;
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
    ImageListCheck = new TImageList(indicator, style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this), this);
    ImageListCheck->setObjectName(QStringLiteral("ImageListCheck"));
    // The list must already have the size of the style's indicator, because the pictures are drawn
    // at the list's width and height.
    FillCheckImages(ImageListCheck, DBGridColumns);
    DBGridColumns->SetTestField(MemTblColumnsAlwaysTrue);
    DBGridColumns->SetCheckField(MemTblColumnsVisible);
    DBGridColumns->SetCheckImageList(ImageListCheck);

    PnlProperties = new QWidget(ClientArea());
    PnlProperties->setObjectName(QStringLiteral("PnlProperties"));
    CheckShowTitle = MakeCheckBox(PnlProperties, QStringLiteral("CheckShowTitle"), QStringLiteral("Заголовки"), 10060);
    CheckShowFooter =
        MakeCheckBox(PnlProperties, QStringLiteral("CheckShowFooter"), QStringLiteral("Суммарная информация"), 10061);
    CheckFitColWidths = MakeCheckBox(PnlProperties, QStringLiteral("CheckFitColWidths"),
                                     QStringLiteral("Подгонять ширину колонок"), 10065);
    ToolBtnUp = MakeToolButton(PnlProperties, QStringLiteral("ToolBtnUp"), QStringLiteral("Вверх"),
                               QStringLiteral("Переместить вверх"), 10062, QStyle::SP_ArrowUp);
    ToolBtnDown = MakeToolButton(PnlProperties, QStringLiteral("ToolBtnDown"), QStringLiteral("Вниз"),
                                 QStringLiteral("Переместить вниз"), 10063, QStyle::SP_ArrowDown);

    auto *checks = new QVBoxLayout;
    checks->addWidget(CheckShowTitle);
    checks->addWidget(CheckShowFooter);
    checks->addWidget(CheckFitColWidths);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(ToolBtnUp);
    buttons->addWidget(ToolBtnDown);
    buttons->addStretch();
    auto *panel = new QHBoxLayout(PnlProperties);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addLayout(checks);
    panel->addStretch();
    panel->addLayout(buttons);

    // Adds to the box layout the client area already has, and makes one when there is none.
    auto *client = qobject_cast<QBoxLayout *>(ClientArea()->layout());
    if (!client)
        client = new QVBoxLayout(ClientArea());
    client->addWidget(DBGridColumns, 1);
    client->addWidget(PnlProperties);

    ConnectGuarded(ToolBtnUp, &QToolButton::clicked, this, [this] { ToolBtnUpClick(); });
    ConnectGuarded(ToolBtnDown, &QToolButton::clicked, this, [this] { ToolBtnDownClick(); });
    // Connected last, because the handler switches the two buttons. The direct call that follows
    // sets their first state.
    MemTblColumns->AfterScroll.Set(this, &TFormGridProperty::MemTblColumnsAfterScroll);
    MemTblColumnsAfterScroll(MemTblColumns);
}

TFormGridProperty::~TFormGridProperty()
{
    // The grid reads the table while it goes; let go of it first.
    DBGridColumns->SetDataSource(nullptr);
}

void TFormGridProperty::MemTblColumnsCalcFields(TDataSet *dataSet)
{
    // An appended record has no position yet: it becomes the next one.
    const int recNo = dataSet->RecNo();
    MemTblColumnsRecNo->SetAsInteger(recNo > 0 ? recNo : dataSet->RecordCount() + 1);
    MemTblColumnsAlwaysTrue->SetAsBoolean(true);
}

void TFormGridProperty::MemTblColumnsAfterScroll(TDataSet *dataSet)
{
    // While a row is being edited or appended it cannot be moved. The read-only mark of the
    // Visible field is left as it is, too.
    if (dataSet->State() != dsBrowse) {
        ToolBtnUp->setEnabled(false);
        ToolBtnDown->setEnabled(false);
        return;
    }
    const int recNo = dataSet->RecNo();
    const int count = dataSet->RecordCount();
    // Row 2 cannot go up, as that would displace the fixed first column. With five rows, Up works
    // on rows 3 to 5 and Down on rows 2 to 4.
    ToolBtnUp->setEnabled(recNo >= 3);
    ToolBtnDown->setEnabled(recNo >= 2 && recNo <= count - 1);
    // The first column (the row number) stays first and shown.
    MemTblColumnsVisible->SetReadOnly(recNo == 1);
}

void TFormGridProperty::SetGrid(TDBGridEh *grid)
{
    // The grid is not owned and must live until the dialog has closed. Null is accepted and gives
    // an empty list with the boxes unchecked.
    m_grid = grid;
    m_titles.clear();
    // Settles an edit still open from an earlier use before the table is emptied.
    MemTblColumns->CheckBrowseMode();
    MemTblColumns->DisableControls();
    try {
        // The scroll handler may have left the field read-only on row 1, and then the values below
        // could not be written.
        MemTblColumnsVisible->SetReadOnly(false);
        MemTblColumns->EmptyTable();
        for (int i = 0; grid && i < grid->ColumnCount(); ++i) {
            const QString fieldName = grid->ColumnFieldName(i);
            const QString title = grid->ColumnTitle(i);
            // Keeps the full title, as the DisplayLabel field holds no more than DisplayLabelSize
            // characters.
            m_titles.insert(fieldName, title);
            MemTblColumns->Append();
            MemTblColumnsFieldName->SetAsString(fieldName);
            MemTblColumnsDisplayLabel->SetAsString(title);
            MemTblColumnsVisible->SetAsInteger(grid->ColumnVisible(i) ? 1 : 0);
            MemTblColumns->Post();
        }
        MemTblColumns->First();
    } catch (...) {
        // DisableControls() must be matched on the failing path as well, or the list would stay
        // frozen.
        MemTblColumns->EnableControls();
        throw;
    }
    MemTblColumns->EnableControls();
    MemTblColumnsAfterScroll(MemTblColumns);

    CheckShowTitle->setChecked(grid && grid->ShowTitles());
    // The footer can be switched here when the first column's footer shows a count. In other cases
    // the box is disabled, and ApplyToGrid then leaves the footer alone.
    CheckShowFooter->setEnabled(grid && grid->ColumnCount() > 0 && grid->Column(0)->Footer.ValueType == fvtCount);
    CheckShowFooter->setChecked(grid && grid->FooterRowCount() > 0);
    CheckFitColWidths->setChecked(grid && grid->AutoFitColWidths());
}

void TFormGridProperty::ToolBtnUpClick()
{
    // Repeats the limits of the button state, so a click cannot move the fixed row even if the
    // state is out of date.
    if (MemTblColumns->RecNo() >= 3)
        MoveCurrentRow(-1);
}

void TFormGridProperty::ToolBtnDownClick()
{
    const int recNo = MemTblColumns->RecNo();
    if (recNo >= 2 && recNo <= MemTblColumns->RecordCount() - 1)
        MoveCurrentRow(1);
}

void TFormGridProperty::MoveCurrentRow(int distance)
{
    struct TRow
    {
        // The values that travel with a column. The record number is missing because it follows
        // from the position.
        QVariant FieldName, DisplayLabel, Visible;
    };
    auto read = [this] {
        return TRow{MemTblColumnsFieldName->Value(), MemTblColumnsDisplayLabel->Value(), MemTblColumnsVisible->Value()};
    };
    auto write = [this](const TRow &row) {
        MemTblColumns->Edit();
        MemTblColumnsFieldName->SetValue(row.FieldName);
        MemTblColumnsDisplayLabel->SetValue(row.DisplayLabel);
        MemTblColumnsVisible->SetValue(row.Visible);
        MemTblColumns->Post();
    };
    MemTblColumns->CheckBrowseMode();
    DBGridColumns->SaveRowPosition();
    MemTblColumns->DisableControls();
    int back = 0;
    try {
        // The records stay where they are and exchange their values. Moving C up in A, B, C reads
        // C, steps to row 2, reads B and writes C there, steps back to row 3 and writes B, then
        // returns to row 2, so the cursor ends on the moved column.
        const TRow moved = read();
        MemTblColumns->MoveBy(distance);
        const TRow other = read();
        write(moved);
        MemTblColumns->MoveBy(-distance);
        write(other);
        MemTblColumns->MoveBy(distance);
        back = DBGridColumns->RestoreRowPosition();
    } catch (...) {
        MemTblColumns->EnableControls();
        throw;
    }
    MemTblColumns->EnableControls();
    MemTblColumns->MoveBy(-back);
}

void TFormGridProperty::done(int result)
{
    if (result == mrOk && m_grid) {
        // Cleared as the last step inside the guard, so any exception, from the pending edit or
        // from the count, keeps the dialog open.
        bool refused = true;
        Guard(this, [&] {
            // The user may press OK with a cell still in edit; this settles it so that the rows
            // read below are up to date.
            MemTblColumns->CheckBrowseMode();
            int visible = 0;
            for (int row = 0; row < MemTblColumns->DisplayRowCount(); ++row)
                if (CheckImageIndex(MemTblColumns->RowValue(row, MemTblColumnsVisible)) == 1)
                    ++visible;
            // The first column counts as one of the two, so with it shown at least one more must
            // be checked.
            if (visible < 2) {
                DBGridColumns->setFocus();
                throw Exception(QStringLiteral("Необходимо оставить в таблице не менее двух колонок"));
            }
            refused = false;
        });
        if (refused)
            return;
        // An error re-sorting the query is shown; the layout stays applied and the dialog closes.
        Guard(this, &TFormGridProperty::ApplyToGrid);
    }
    TFormAnyDialog::done(result);
}

void TFormGridProperty::ApplyToGrid()
{
    TDBGridEh *grid = m_grid;
    bool changed = false;
    const int rows = MemTblColumns->DisplayRowCount();
    // Works from left to right, and each pass settles one position. With A, B, C in the grid and
    // A, C, B wanted, row 1 finds C at 2 and moves it to 1, after which B is already at 2.
    for (int row = 0; row < rows && row < grid->ColumnCount(); ++row) {
        const QString fieldName = MemTblColumns->RowValue(row, MemTblColumnsFieldName).toString();
        // Columns before `row` are already in place; a field may have two columns.
        int from = -1;
        for (int i = row; i < grid->ColumnCount() && from < 0; ++i)
            if (grid->ColumnFieldName(i) == fieldName)
                from = i;
        // A listed field that the rest of the grid does not have is skipped, and the column now at
        // this position keeps its settings.
        if (from < 0)
            continue;
        if (from != row) {
            grid->MoveColumn(from, row);
            changed = true;
        }
        QString title = MemTblColumns->RowValue(row, MemTblColumnsDisplayLabel).toString();
        const QString original = m_titles.value(fieldName);
        // A title of 130 characters was offered as its first 100. If those 100 come back
        // unchanged, the full title is put back; any edit by the user wins over it.
        if (original.size() > DisplayLabelSize && title == original.left(DisplayLabelSize))
            title = original;
        grid->SetColumnTitle(row, title);
        const bool visible = CheckImageIndex(MemTblColumns->RowValue(row, MemTblColumnsVisible)) == 1;
        // Order and visibility count as changes that call for a new sort; a new title or another
        // check box does not.
        if (grid->ColumnVisible(row) != visible) {
            grid->SetColumnVisible(row, visible);
            changed = true;
        }
    }
    // A disabled box means the footer is not a plain count, so its rows and sums are left as they
    // were.
    if (CheckShowFooter->isEnabled()) {
        grid->SetFooterRowCount(CheckShowFooter->isChecked() ? 1 : 0);
        grid->SetSumListActive(CheckShowFooter->isChecked());
    }
    grid->SetAutoFitColWidths(CheckFitColWidths->isChecked());
    grid->SetShowTitles(CheckShowTitle->isChecked());
    // Re-sorts for column 1 and comes back to the record by its first field, as the title clicks do.
    if (changed)
        ResortGrid(grid);
}

bool ShowGridProperties(TDBGridEh *grid)
{
    if (!grid)
        return false;
    TFormGridProperty form(grid->window());
    form.SetGrid(grid);
    // True means the dialog was accepted. The form lives on the stack, so it is gone when the
    // function returns and does not hold the grid pointer any longer.
    return ExecModal(&form) == mrOk;
}
