/*
 * Lets the user edit the parameter rows of one defect in a grid and pick a letter with a dimension
 * for a new row. The editor loads the rows into m_rows once, and Fill redraws the grid from that
 * list after an insert or a delete. Typed values come back through ReadRow, chosen dimensions
 * through the handler of each row's combo box. Grid row i stands for m_rows[i], so both must keep
 * the same order. Nothing is written until done hands the list to SaveRows, and the record lock is
 * given up after that.
 */
#include "passport/dialogs/edit_params.h"

#include "passport/dialogs/defect_classifier.h"

#include "framework/forms/form_buttons.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Column positions in the editor's grid: their order must match the titles its constructor passes
// to MakeGrid. The picker's two grids use plain numbers instead.
enum TParamColumn
{
    pcRecNo,
    pcParam,
    pcValue,
    pcDim
};

QTableWidget *MakeGrid(QWidget *parent, const char *name, const QStringList &titles)
{
    auto *grid = new QTableWidget(0, int(titles.size()), parent);
    grid->setObjectName(QLatin1String(name));
    grid->setHorizontalHeaderLabels(titles);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    return grid;
}

// Clears just the editable flag, so the cell can still be selected. In the editor this leaves the
// value column as the one that takes typed text.
QTableWidgetItem *ReadOnlyItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

// Without a system database the list is empty and no error is raised. The order matters to the
// picker, where a grid row number is used as an index into the list.
QList<TParamLetter> ReadParamLetters(TDatabase *system)
{
    QList<TParamLetter> letters;
    if (!system)
        return letters;
    for (const QVariantList &r :
         system->SelectRows(QStringLiteral("SELECT Par_ID, Par_Title FROM \"$Param\" ORDER BY Par_ID")))
        letters << TParamLetter{r[0].toString(), r[1].toString()};
    return letters;
}

// An empty list means either no system database or a letter without dimensions; callers treat both
// alike. Each call runs a query, so Fill costs one per row.
QStringList ReadParamDims(TDatabase *system, const QString &letter)
{
    QStringList dims;
    if (!system)
        return dims;
    for (const QVariantList &r : system->SelectRows(
             QStringLiteral("SELECT ParDim_Dim FROM \"$ParmDim\" WHERE ParDim_Param = ? ORDER BY ParDim_Dim"),
             {letter}))
        dims << r[0].toString();
    return dims;
}

// ---- The picker ----

TFormInsertParam::TFormInsertParam(const QList<TParamLetter> &letters, TDatabase *system, QWidget *parent)
    : TFormAnyDialog(parent)
    , m_letters(letters)
    , m_system(system)
{
    setObjectName(QStringLiteral("FormInsertParam"));
    setWindowTitle(QStringLiteral("Добавление параметра к дефекту"));
    auto *layout = new QHBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    DBGridParams =
        MakeGrid(ClientArea(), "DBGridParams",
                 {QStringLiteral("№"), QStringLiteral("Параметр"), QStringLiteral("Наименование параметра")});
    DBGridDims = MakeGrid(ClientArea(), "DBGridDims", {QStringLiteral("Параметр"), QStringLiteral("Размерность")});
    DBGridParams->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridDims->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(DBGridParams, 3);
    layout->addWidget(DBGridDims, 1);
    DBGridParams->setRowCount(int(m_letters.size()));
    for (int i = 0; i < m_letters.size(); ++i) {
        DBGridParams->setItem(i, 0, ReadOnlyItem(QString::number(i + 1)));
        DBGridParams->setItem(i, 1, ReadOnlyItem(m_letters[i].Id));
        DBGridParams->setItem(i, 2, ReadOnlyItem(m_letters[i].Title));
    }
    DBGridParams->setColumnWidth(0, 36);
    DBGridParams->setColumnWidth(1, 70);
    DBGridParams->installEventFilter(this);
    resize(640, 320);
    // Connected before the first row is selected, so that selection already fills the dimensions.
    // The direct call at the end of the constructor covers an empty letter list, where no cell
    // becomes current.
    ConnectGuarded(DBGridParams, &QTableWidget::currentCellChanged, this, &TFormInsertParam::LetterChanged);
    for (QTableWidget *grid : {DBGridParams, DBGridDims})
        connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { done(mrOk); });
    if (!m_letters.isEmpty())
        DBGridParams->setCurrentCell(0, 1);
    LetterChanged();
}

// With no letter chosen the query is skipped and the dimension grid is emptied, which makes
// ChosenDim return an empty string. Otherwise the first dimension is selected at once, so
// accepting the dialog without touching that grid still yields one.
void TFormInsertParam::LetterChanged()
{
    const QString letter = ChosenLetter();
    const QStringList dims = letter.isEmpty() ? QStringList() : ReadParamDims(m_system, letter);
    DBGridDims->setRowCount(int(dims.size()));
    for (int i = 0; i < dims.size(); ++i) {
        DBGridDims->setItem(i, 0, ReadOnlyItem(letter));
        DBGridDims->setItem(i, 1, ReadOnlyItem(dims[i]));
    }
    if (!dims.isEmpty())
        DBGridDims->setCurrentCell(0, 1);
}

QString TFormInsertParam::ChosenLetter() const
{
    const int row = DBGridParams->currentRow();
    return row >= 0 && row < m_letters.size() ? m_letters[row].Id : QString();
}

// Reads column 1, because column 0 just repeats the letter. A longer dimension is cut: "abcde"
// comes back as "abc".
QString TFormInsertParam::ChosenDim() const
{
    const int row = DBGridDims->currentRow();
    const QTableWidgetItem *item = row >= 0 ? DBGridDims->item(row, 1) : nullptr;
    return item ? item->text().left(3) : QString();
}

bool TFormInsertParam::LocateLetter(const QString &letter)
{
    for (int i = 0; i < m_letters.size(); ++i)
        if (m_letters[i].Id == letter) {
            DBGridParams->setCurrentCell(i, 1);
            return true;
        }
    return false;
}

// Takes over typing in the letter grid. One printable character is consumed even when no letter
// matches it, which keeps the grid's own keyboard search from moving the selection. Arrow keys
// carry no text and Enter carries a control character, so both go on to the base class.
bool TFormInsertParam::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGridParams && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        if (text.size() == 1 && text[0].isPrint()) {
            LocateLetter(text);
            return true;
        }
    }
    return TFormAnyDialog::eventFilter(watched, event);
}

// ---- The editor ----

TFormEditParams::TFormEditParams(TDatabase *working, TDatabase *system, qint32 defectNo, bool readOnly, QWidget *parent)
    : TFormAny(parent, DialogWindowFlags())
    , m_working(working)
    , m_system(system)
    , m_defectNo(defectNo)
    , m_readOnly(readOnly || working->ReadOnly())
{
    setObjectName(QStringLiteral("FormEditParams"));
    setWindowTitle(QStringLiteral("Параметры дефекта"));
    // The lock is taken before ReadDefectParams runs below, so the rows are read while it is held.
    // A read-only editor takes none, and m_lock stays null.
    if (!m_readOnly)
        m_lock = std::make_unique<TDefectRecordLock>(working, defectNo);
    auto *layout = new QVBoxLayout(this);
    DBGridParams = MakeGrid(
        this, "DBGridParams",
        {QStringLiteral("№"), QStringLiteral("Параметр"), QStringLiteral("Значение"), QStringLiteral("Размерность")});
    DBGridParams->setColumnWidth(pcRecNo, 36);
    layout->addWidget(DBGridParams, 1);
    auto *buttons = new QHBoxLayout;
    BtnInsert = new QPushButton(QStringLiteral("&Добавить..."), this);
    BtnInsert->setObjectName(QStringLiteral("BtnInsert"));
    BtnDelete = new QPushButton(QStringLiteral("&Удалить"), this);
    BtnDelete->setObjectName(QStringLiteral("BtnDelete"));
    BtnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    // Enter can press an auto-default button in a Qt dialog, so a key meant for the grid could
    // otherwise add, delete or close.
    for (QPushButton *b : {BtnInsert, BtnDelete, BtnClose})
        b->setAutoDefault(false);
    buttons->addWidget(BtnInsert);
    buttons->addWidget(BtnDelete);
    buttons->addStretch();
    buttons->addWidget(BtnClose);
    layout->addLayout(buttons);
    BtnInsert->setEnabled(!m_readOnly);
    BtnDelete->setEnabled(!m_readOnly);
    if (m_readOnly)
        DBGridParams->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ConnectGuarded(BtnInsert, &QPushButton::clicked, this, &TFormEditParams::InsertParam);
    ConnectGuarded(BtnDelete, &QPushButton::clicked, this, &TFormEditParams::DeleteParam);
    connect(BtnClose, &QPushButton::clicked, this, [this] { done(mrOk); });
    ConnectGuarded(DBGridParams, &QTableWidget::cellChanged, this, [this](int row, int) { ReadRow(row); });
    resize(480, 280);
    m_rows = ReadDefectParams(working, defectNo);
    Fill();
}

TFormEditParams::~TFormEditParams() = default;

void TFormEditParams::Fill()
{
    // Setting an item emits cellChanged, which leads to ReadRow. Without the blocker, placing the
    // number cell of a row would call ReadRow while the value cell is still missing, and the value
    // in m_rows would be wiped before it is shown.
    const QSignalBlocker quiet(DBGridParams);
    DBGridParams->clearContents();
    DBGridParams->setRowCount(int(m_rows.size()));
    for (int i = 0; i < m_rows.size(); ++i) {
        const TDefectParamRow &row = m_rows[i];
        DBGridParams->setItem(i, pcRecNo, ReadOnlyItem(QString::number(i + 1)));
        DBGridParams->setItem(i, pcParam, ReadOnlyItem(row.Param));
        auto *value = new QTableWidgetItem(ShownParamValue(row.Value.toString()));
        DBGridParams->setItem(i, pcValue, value);
        // The dimension's pick list: what "$ParmDim" allows for the letter.
        auto *dims = new QComboBox(DBGridParams);
        dims->setObjectName(QStringLiteral("ComboDim%1").arg(i));
        dims->addItems(ReadParamDims(m_system, row.Param));
        // A stored dimension that the system list lacks is put in front, so it stays visible and
        // selected. With "a" and "b" allowed and "c" stored, the list becomes "c", "a", "b".
        if (dims->findText(row.Dim) < 0)
            dims->insertItem(0, row.Dim);
        dims->setCurrentText(row.Dim);
        dims->setEnabled(!m_readOnly);
        DBGridParams->setCellWidget(i, pcDim, dims);
        // Connected after setCurrentText, so building the list does not write to m_rows. The
        // handler keeps the row index it was made with, which is why Fill must run again after
        // rows are added or removed.
        connect(dims, &QComboBox::currentTextChanged, this, [this, i](const QString &text) {
            if (i < m_rows.size())
                m_rows[i].Dim = text.left(3);
        });
    }
    if (!m_rows.isEmpty())
        DBGridParams->setCurrentCell(int(m_rows.size()) - 1, pcValue);
}

// Copies one value cell into m_rows. Spaces are trimmed first and then five characters are kept,
// so " 123.456 " becomes "123.4". A blank or missing cell gives a null QVariant, not an empty
// string. Rows out of range are ignored.
void TFormEditParams::ReadRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const QTableWidgetItem *value = DBGridParams->item(row, pcValue);
    const QString text = value ? value->text().trimmed().left(5) : QString();
    m_rows[row].Value = text.isEmpty() ? QVariant() : QVariant(text);
}

// Checks m_readOnly itself because it is public and can be called without the button. Used letters
// are taken from m_rows, not from the database, so a letter added or deleted since opening already
// counts.
void TFormEditParams::InsertParam()
{
    if (m_readOnly)
        return;
    const QList<TParamLetter> all = ReadParamLetters(m_system);
    QStringList used;
    for (const TDefectParamRow &row : std::as_const(m_rows))
        used << row.Param;
    QStringList ids;
    for (const TParamLetter &letter : all)
        ids << letter.Id;
    const QStringList unused = UnusedParamLetters(ids, used);
    if (unused.isEmpty()) {
        ShowMessageBox(QStringLiteral("Все возможные параметры дефекта уже добавлены."),
                       QStringLiteral("Добавление параметра дефекта"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    QString letter;
    QString dim;
    if (m_picker) {
        if (!m_picker(unused, letter, dim))
            return;
    } else {
        // UnusedParamLetters yields bare ids, while the picker also shows titles, so the full
        // records are filtered here in their original order. With A, B and C defined and A and C
        // used, the picker gets B alone.
        QList<TParamLetter> offered;
        for (const TParamLetter &l : all)
            if (unused.contains(l.Id))
                offered << l;
        TFormInsertParam picker(offered, m_system, this);
        if (ExecModal(&picker) != mrOk || picker.ChosenLetter().isEmpty())
            return;
        letter = picker.ChosenLetter();
        dim = picker.ChosenDim();
    }
    // The value starts null until the user types one. The dimension is cut here too, since one
    // from m_picker has not passed through ChosenDim.
    m_rows << TDefectParamRow{0, letter, QVariant(), dim.left(3)};
    Fill();
    DBGridParams->setCurrentCell(int(m_rows.size()) - 1, pcValue);
}

// Removes the row from memory only; the stored parameters change when the dialog closes. Fill then
// renumbers the rows and moves the current cell to the last one.
void TFormEditParams::DeleteParam()
{
    const int row = DBGridParams->currentRow();
    if (m_readOnly || row < 0 || row >= m_rows.size())
        return;
    m_rows.removeAt(row);
    Fill();
}

void TFormEditParams::done(int result)
{
    Q_UNUSED(result);
    if (!m_readOnly) {
        for (int row = 0; row < m_rows.size(); ++row)
            ReadRow(row);
        // A failed save is told and stores nothing: the caller reads the parameters as they are stored.
        Guard(this, &TFormEditParams::SaveRows);
    }
    // Released after the save attempt, so the write happens under the lock. For a read-only editor
    // this does nothing.
    m_lock.reset();
    TFormAny::done(mrOk);
}

void TFormEditParams::SaveRows()
{
    SaveDefectParams(m_working, m_defectNo, m_rows);
}
