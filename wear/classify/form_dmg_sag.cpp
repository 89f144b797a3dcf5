/*
 * Works out wear from measured values: the sag of a span's beams, or one actual value and a length
 * share for a railing. In the sag dialog m_beams holds the data and the grid only shows it: a
 * typed cell goes through SagItemChanged and EnterSagText into a beam, CalcBeam derives its
 * results and FillGrid redraws the rows. Loading beams and reading the sag table may come in
 * either order. While m_loading is set, signals from the controls are not taken for user input.
 * The railing dialogs share one class, whose Recalc derives and shows the results; the subclasses
 * supply the rule and the texts.
 */
#include "wear/classify/form_dmg_sag.h"

#include "platform/base/exceptions.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/slot_guard.h"
#include "wear/classify/dmg_input_list.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The order must match the heading labels set in the constructor, since cells are addressed by
// these numbers alone.
enum
{
    ColBeamNo,
    ColSag,
    ColLf,
    ColDamage,
};

// The cell's item, made when missing: the grid is filled again from inside its own change signal, so the item
// that signals stays alive.
void SetCell(QTableWidget *grid, int row, int column, const QString &text, bool editable, bool left = false)
{
    QTableWidgetItem *item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    item->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                            : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment((left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    item->setText(text);
}

// The constructor turns each \r\n into \n before the text goes into LabelHint.
const char *const SagHint =
    "1. Введите правильное количество балок (плит) в пролетном строении.\r\n\r\n2. Введите во вторую колонку "
    "таблицы величины провисаний каждой балки (в мм).\r\n\r\n3. Если балка сохраняет строительный подъем, в поле "
    "\"Величина провисания\" необходимо ввести любое отрицательное значение.\r\n\r\n4. Внизу колонки \"Износ\" "
    "находится вычисленное значение износа пролетного строения по признаку \"деформация\".";

} // namespace

// ---- TFormDmgBuildSag ----

TFormDmgBuildSag::TFormDmgBuildSag(TDmgDialogContext context, QWidget *parent)
    : TFormDmgAbstract(std::move(context), parent)
{
    setObjectName(QStringLiteral("FormDmgBuildSag"));
    setWindowTitle(QStringLiteral("Износ пролетного строения №%1 по признаку \"деформация\"").arg(m_context.Key.Part));
    auto *row = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    auto *countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(QStringLiteral("Число балок:"), this));
    UpDownBeamCount = new QSpinBox(this);
    UpDownBeamCount->setObjectName(QStringLiteral("UpDownBeamCount"));
    // SetBeamCount checks the same bounds for calls from code, and LoadData clamps the stored
    // count to them.
    UpDownBeamCount->setRange(0, MaxBeamCount);
    // The arrows are the only way to change the count.
    UpDownBeamCount->findChild<QLineEdit *>()->setReadOnly(true);
    countRow->addWidget(UpDownBeamCount);
    countRow->addStretch(1);
    left->addLayout(countRow);
    LabelLength = new QLabel(Format(QStringLiteral("Длина пролета L = %4.2fм"), {m_context.SpanLength}), this);
    LabelLength->setObjectName(QStringLiteral("LabelLength"));
    left->addWidget(LabelLength);
    DBGridBeamSag = new QTableWidget(0, 4, this);
    DBGridBeamSag->setObjectName(QStringLiteral("DBGridBeamSag"));
    DBGridBeamSag->setHorizontalHeaderLabels({QStringLiteral("Балки"), QStringLiteral("Величина провисания (f), мм"),
                                              QStringLiteral("L/f"), QStringLiteral("Износ, %")});
    DBGridBeamSag->verticalHeader()->setVisible(false);
    // The sag takes the room the short columns leave.
    DBGridBeamSag->horizontalHeader()->setSectionResizeMode(ColSag, QHeaderView::Stretch);
    DBGridBeamSag->setSelectionMode(QAbstractItemView::SingleSelection);
    left->addWidget(DBGridBeamSag, 1);
    FooterBeams = new QLabel(this);
    FooterBeams->setObjectName(QStringLiteral("FooterBeams"));
    left->addWidget(FooterBeams);
    row->addLayout(left, 3);
    LabelHint = new QLabel(QString::fromUtf8(SagHint).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this);
    LabelHint->setWordWrap(true);
    LabelHint->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    HoldWrappedText(LabelHint, 32);
    row->addWidget(LabelHint, 2);
    ClientLayout()->addLayout(row);
    // The flag keeps setValue calls made inside SetBeamCount from entering SetBeamCount a second
    // time.
    ConnectGuarded(UpDownBeamCount, &QSpinBox::valueChanged, this, [this](int value) {
        if (!m_loading)
            SetBeamCount(value);
    });
    ConnectGuarded(DBGridBeamSag, &QTableWidget::itemChanged, this, &TFormDmgBuildSag::SagItemChanged);
    // Nothing has filled the footer so far; this shows it for zero beams until data is loaded.
    ShowFooter();
}

void TFormDmgBuildSag::SetDmgFileName(const QString &path)
{
    TFormDmgAbstract::SetDmgFileName(path);
    const QByteArray bytes = ReadDmgBytes(path);
    // Without the span's length the sag limits cannot be worked out; that is no fault of the file.
    if (!(m_context.SpanLength > 0)) {
        ShowMessageBox(QStringLiteral("Не задана длина пролетного строения №%1.\r\n\r\nВведите длину пролета в "
                                      "данных пролетного строения, затем задайте износ по прогибам балок.")
                           .arg(m_context.Key.Part),
                       QStringLiteral("Ошибка"), MB_OK | MB_ICONERROR);
        Abort();
    }
    // The limits depend on the span's length and type, so the table is read for this span. m_read
    // is set only after the read returns; if it throws, the flag keeps its old value.
    m_file = ReadLayout([&] { return ReadDmgBuildSag(bytes, m_context.SpanLength, m_context.SpanType); });
    m_read = true;
    // Beams added before the table was there carry a wear of 0, so they are all worked out again.
    for (TBeam &beam : m_beams)
        CalcBeam(beam);
    FillGrid();
}

// Refreshes both derived fields from Sag, so it has to run after every change of Sag. Lf may stay
// without a value, and the wear is 0 as long as no table has been read.
void TFormDmgBuildSag::CalcBeam(TBeam &beam) const
{
    beam.Lf = BeamLf(m_context.SpanLength, beam.Sag);
    beam.Damage = m_read ? m_file.Table.GetDamage(beam.Sag) : 0;
}

// Collects the stored wear of the beams, in an empty list when there are none, and leaves the
// combining to SpanSagDamage. The argument is ignored because the dialog has a single result.
double TFormDmgBuildSag::GetDamage(int)
{
    std::vector<double> damages;
    for (const TBeam &beam : m_beams)
        damages.push_back(beam.Damage);
    return SpanSagDamage(damages);
}

void TFormDmgBuildSag::AppendBeam(double sag)
{
    TBeam beam;
    beam.Sag = sag;
    CalcBeam(beam);
    m_beams.push_back(beam);
}

// Brings the beam list, the spin box and the grid to the same count. New beams are added at the
// end with a sag of 0 and surplus ones are dropped from the end, so going from 5 to 3 and back to
// 5 leaves beams 4 and 5 with sag 0, not their former values.
void TFormDmgBuildSag::SetBeamCount(int count)
{
    if (count < 0 || count > MaxBeamCount)
        return;
    // The list already fits, so at most the spin box is brought into line; the data is unchanged
    // and Modified is not called.
    if (int(m_beams.size()) == count) {
        if (UpDownBeamCount->value() != count) {
            const QScopedValueRollback loading(m_loading, true);
            UpDownBeamCount->setValue(count);
        }
        return;
    }
    while (int(m_beams.size()) < count)
        AppendBeam(0);
    while (int(m_beams.size()) > count)
        m_beams.pop_back();
    {
        // After an arrow click the spin box already holds this value; after a call from code, such
        // as ClearData, it does not, and its signal must be ignored.
        const QScopedValueRollback loading(m_loading, true);
        UpDownBeamCount->setValue(count);
    }
    FillGrid();
    Modified();
    BtnClear->setEnabled(count > 0);
}

// Parses the text before touching the beam, so a bad entry leaves the old sag in place. Negative
// numbers are accepted: they stand for a beam that keeps its camber.
void TFormDmgBuildSag::EnterSagText(int index, const QString &text)
{
    if (index < 0 || std::size_t(index) >= m_beams.size())
        return;
    const std::optional<double> value = ParseRealText(text);
    if (!value)
        throw Exception(QStringLiteral("\"%1\" - неправильное значение провисания.\r\n\r\nВведите число "
                                       "миллиметров (отрицательное, если балка сохраняет строительный подъем).")
                            .arg(text));
    TBeam &beam = m_beams[std::size_t(index)];
    // Entering the same number again must not mark the dialog as modified.
    if (beam.Sag == *value)
        return;
    beam.Sag = *value;
    CalcBeam(beam);
    FillGrid();
    Modified();
    BtnClear->setEnabled(!m_beams.empty());
}

// Handles edits of the sag column only. FillGrid writes cells too and raises the same signal for
// each, which m_loading filters out; without that check every redraw would start another one.
void TFormDmgBuildSag::SagItemChanged(QTableWidgetItem *item)
{
    if (m_loading || item->column() != ColSag)
        return;
    try {
        EnterSagText(item->row(), item->text());
    } catch (...) {
        // The cell still shows the rejected text; redrawing from m_beams puts the old value back
        // before the error goes on to the caller.
        FillGrid();
        throw;
    }
}

// Redraws every row from m_beams and then the footer. The beams must have been through CalcBeam
// first, because nothing is calculated here.
void TFormDmgBuildSag::FillGrid()
{
    const QScopedValueRollback loading(m_loading, true);
    // Taken before the row count changes, since removing rows can move the current cell. The row
    // is kept if it still exists, otherwise the first is chosen: with row 4 current and 3 beams
    // left, row 0 becomes current.
    const int current = DBGridBeamSag->currentRow();
    DBGridBeamSag->setRowCount(int(m_beams.size()));
    for (int r = 0; r < int(m_beams.size()); ++r) {
        const TBeam &beam = m_beams[std::size_t(r)];
        SetCell(DBGridBeamSag, r, ColBeamNo, QStringLiteral("Б-%1").arg(r + 1), false, true);
        SetCell(DBGridBeamSag, r, ColSag, RealText(beam.Sag, 3), true);
        // The test asks whether Lf has a value, not whether it is nonzero; without one the cell
        // stays blank.
        SetCell(DBGridBeamSag, r, ColLf, beam.Lf ? Format(QStringLiteral("%.1f"), {*beam.Lf}) : QString(), false);
        SetCell(DBGridBeamSag, r, ColDamage, Format(QStringLiteral("%.2f"), {beam.Damage}), false);
    }
    if (current >= 0 && current < int(m_beams.size()))
        DBGridBeamSag->setCurrentCell(current, ColSag);
    else if (!m_beams.empty())
        DBGridBeamSag->setCurrentCell(0, ColSag);
    for (int column : {int(ColBeamNo), int(ColLf), int(ColDamage)})
        DBGridBeamSag->resizeColumnToContents(column);
    HoldStretchedHeading(DBGridBeamSag, ColSag);
    ShowFooter();
}

void TFormDmgBuildSag::ShowFooter()
{
    FooterBeams->setText(QStringLiteral("Балок: %1    Износ, %: %2")
                             .arg(m_beams.size())
                             .arg(Format(QStringLiteral("%3.2f"), {GetDamage(1)})));
}

// Rebuilds the beams from numbered values. For example, (0, 3), (1, 12), (3, -5) gives three beams
// with sags 12, 0 and -5.
void TFormDmgBuildSag::LoadData()
{
    m_beams.clear();
    // The count at value 0, beam i at value i; a beam without a row has no sag.
    const QList<QPair<int, double>> values = ReadDmgDialogExtras(m_context.Db, m_context.Key);
    int count = 0;
    // The count is taken only from a first entry numbered 0; without it no beams are loaded. It is
    // stored as a real number, so it is rounded and then clamped, and a damaged value cannot
    // create an oversized list.
    if (!values.isEmpty() && values.first().first == 0)
        count = std::clamp(int(std::lround(values.first().second)), 0, MaxBeamCount);
    // Values numbered above the count are ignored, and if a number occurs twice the last one wins.
    for (int i = 1; i <= count; ++i) {
        double sag = 0;
        for (const auto &[no, value] : values)
            if (no == i)
                sag = value;
        AppendBeam(sag);
    }
    // Must follow the filling of m_beams: the signal can lead to SetBeamCount, which then finds
    // the count already right and returns without calling Modified.
    UpDownBeamCount->setValue(int(m_beams.size()));
    FillGrid();
}

// Writes the layout LoadData reads: the count under 0, then each sag under its 1-based beam
// number, zeros included. Two beams with sags 12 and 0 become (0, 2), (1, 12), (2, 0). L/f and the
// wear are left out of these values, as CalcBeam derives them again.
void TFormDmgBuildSag::SaveData()
{
    TDmgDialogWrite write;
    write.DeleteExtras = true;
    write.Extras.append({0, double(m_beams.size())});
    for (std::size_t i = 0; i < m_beams.size(); ++i)
        write.Extras.append({int(i + 1), m_beams[i].Sag});
    Write(write);
}

// Dropping all beams through SetBeamCount also updates the spin box, the grid, the footer and the
// button. If there are no beams already, Modified is not called.
void TFormDmgBuildSag::ClearData()
{
    SetBeamCount(0);
}

// ---- The railing dialogs ----

TFormDmgWithInpListBox::TFormDmgWithInpListBox(TDmgDialogContext context, const TRailingRule &rule,
                                               const QString &titlesTable, const QStringList &fields,
                                               const QString &caption, const QString &hint, QWidget *parent)
    : TFormDmgAbstract(std::move(context), parent)
    , m_rule(rule)
    , m_fields(fields)
{
    setWindowTitle(caption);
    LblHint = new QLabel(QString(hint).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this);
    LblHint->setObjectName(QStringLiteral("LblHint"));
    LblHint->setWordWrap(true);
    LblHint->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    HoldWrappedText(LblHint, 64);
    ClientLayout()->addWidget(LblHint);
    QList<TDmgInputList::TLine> lines;
    // Only the first two lines get the flag, the same two that EnterInputText accepts.
    for (int i = 0; i < fields.size(); ++i)
        lines.append({fields[i], i < 2});
    DBInpDmgData = new TDmgInputList(titlesTable, lines, this);
    DBInpDmgData->setObjectName(QStringLiteral("DBInpDmgData"));
    DBInpDmgData->OnEdited = [this](int line, const QString &text) {
        EnterInputText(line, text);
    };
    ClientLayout()->addWidget(DBInpDmgData, 1);
    resize(620, 380);
    DBInpDmgData->setColumnWidth(1, 180);
    // Needs DBInpDmgData to exist; fills the lines for the starting values of zero.
    Recalc();
}

double TFormDmgWithInpListBox::GetDamage(int)
{
    return m_result.Damage;
}

// The one place that sets m_result, so every change of m_actual or m_length has to end here. The
// line numbers follow the order of `fields` given to the constructor.
void TFormDmgWithInpListBox::Recalc()
{
    m_result = RailingDamage(m_rule, m_actual, m_length);
    // A zero input is shown as a blank line, so an input not yet entered and an entered 0 look
    // alike.
    DBInpDmgData->SetValueText(0, m_actual != 0 ? RealText(m_actual, 6) : QString());
    DBInpDmgData->SetValueText(1, m_length != 0 ? QString::number(m_length) : QString());
    DBInpDmgData->SetValueText(2, RealText(m_rule.Norm, 2));
    DBInpDmgData->SetValueText(3, RealText(m_result.DefectIndex, 4));
    DBInpDmgData->SetValueText(4, RealText(m_rule.Risk, 2));
    DBInpDmgData->SetValueText(5, RealText(m_result.Damage, 2));
}

// Checks the text before storing anything, so an error leaves both inputs as they were. Lines
// other than 0 and 1 hold results or constants of the rule and are ignored.
void TFormDmgWithInpListBox::EnterInputText(int input, const QString &text)
{
    if (input == 0) {
        const std::optional<double> value = ParseRealText(text);
        if (!value || *value < 0)
            throw Exception(QStringLiteral("\"%1\" - неправильное значение. Введите неотрицательное число.").arg(text));
        if (*value == m_actual)
            return;
        m_actual = *value;
    } else if (input == 1) {
        // Starts as true because blank text counts as 0 and never reaches toInt, which would
        // otherwise set it.
        bool ok = true;
        const int value = text.trimmed().isEmpty() ? 0 : text.trimmed().toInt(&ok);
        if (!ok || value < 0)
            throw Exception(
                QStringLiteral("\"%1\" - неправильное значение. Длина участка задается целым числом процентов.")
                    .arg(text));
        // The typed number may be changed by the limit. If the outcome equals the stored length,
        // nothing is modified, but Recalc is still needed to replace the typed text with the
        // length in force.
        const int capped = RailingRelativeLength(value);
        if (capped == m_length) {
            Recalc();
            return;
        }
        m_length = capped;
    } else {
        return;
    }
    Recalc();
    Modified();
}

// The stored length is a real number: it is rounded, negatives become 0, and it passes the same
// limit as typed input. So -3 is loaded as 0.
void TFormDmgWithInpListBox::LoadData()
{
    m_actual = ReadDmgDialogExtra(m_context.Db, m_context.Key, m_rule.ActualNo);
    m_length = RailingRelativeLength(
        std::max(0, int(std::lround(ReadDmgDialogExtra(m_context.Db, m_context.Key, m_rule.LengthNo)))));
    Recalc();
}

// Stores only the two inputs, under the numbers the rule assigns; the defect index and the wear
// are derived again on loading.
void TFormDmgWithInpListBox::SaveData()
{
    TDmgDialogWrite write;
    write.DeleteExtras = true;
    write.Extras = {{m_rule.ActualNo, m_actual}, {m_rule.LengthNo, double(m_length)}};
    Write(write);
}

// With both inputs at zero, Recalc blanks their lines and works out the result for zeros.
void TFormDmgWithInpListBox::ClearData()
{
    m_actual = 0;
    m_length = 0;
    Recalc();
}

// The field names must stay in the order actual, length, norm, index, risk, wear, because Recalc
// writes to the lines by position.
TFormDmgRailingHeight::TFormDmgRailingHeight(TDmgDialogContext context, QWidget *parent)
    : TFormDmgWithInpListBox(
        std::move(context), RailingHeightRule, QStringLiteral("DmgRail2"),
        {QStringLiteral("Actual_Height"), QStringLiteral("Relative_LengthHeight"), QStringLiteral("Norm_Height"),
         QStringLiteral("Defect_IndexHeight"), QStringLiteral("Risk_FactorHeight"), QStringLiteral("DamageHeight")},
        QStringLiteral("Ввод износа перил по критерию \"Высота\""),
        QStringLiteral("Чтобы задать величину износа по критерию \"Высота\", необходимо ввести фактическую высоту "
                       "перил и длину участка перил с пониженной высотой.\r\nВычисленный износ располагается в "
                       "последнем поле этой формы."),
        parent)
{
    setObjectName(QStringLiteral("FormDmgRailingHeight"));
}

// Differs from the height dialog in its rule, titles table, field names and texts; the same field
// order applies.
TFormDmgRailingSolidity::TFormDmgRailingSolidity(TDmgDialogContext context, QWidget *parent)
    : TFormDmgWithInpListBox(std::move(context), RailingSolidityRule, QStringLiteral("DmgRail1"),
                             {QStringLiteral("Actual_Solidity"), QStringLiteral("Relative_LengthSolidity"),
                              QStringLiteral("Norm_Solidity"), QStringLiteral("Defect_IndexSolidity"),
                              QStringLiteral("Risk_FactorSolidity"), QStringLiteral("DamageSolidity")},
                             QStringLiteral("Ввод износа перил по критерию \"Несущая способность\""),
                             QStringLiteral("Чтобы задать величину износа по критерию \"Несущая способность\", "
                                            "необходимо ввести фактическую несущую способность перил и длину участка "
                                            "перил с пониженной несущей способностью.\r\nВычисленный износ "
                                            "располагается в последнем поле этой формы."),
                             parent)
{
    setObjectName(QStringLiteral("FormDmgRailingSolidity"));
}
