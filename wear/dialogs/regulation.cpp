/*
 * Splits the weight of river regulation structures between cone and dam and shows the result in a
 * dialog. Element codes are mapped to a role, and LoadRegulationFactors and RegulationFactorOf use
 * that role to carry factors into and out of TRegulationData. The dialog keeps the data as one
 * record of a memory table. A change of either base length runs LengthChanged, which reads the
 * record through Values, calls ComputeRegulationFactors and writes the cone and dam factors back.
 * When cancelling is not allowed, the dialog closes with OK alone.
 */
#include "wear/dialogs/regulation.h"

#include "framework/routines/utils.h"
#include "platform/db/dataset.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <initializer_list>

namespace {

// The four tables share no code, so the order in which RegulationRoleOf searches them does not
// matter. A code added to two of them would take the role searched first.
constexpr qint16 ConeCodes[] = {5360, 5390, 5410, 5430, 5440, 5480, 5510, 5540, 5620, 5650,
                                5670, 5690, 5700, 5740, 5770, 5810, 5840, 5880, 5900, 5920};
constexpr qint16 FortificationCodes[] = {5370, 5400, 5460, 5500, 5520, 5550, 5720, 5760, 5790, 5830};
constexpr qint16 ApronCodes[] = {5380, 5420, 5470, 5530, 5640, 5680, 5730, 5800, 5870, 5910};
constexpr qint16 DamCodes[] = {5450, 5490, 5630, 5660, 5710, 5750, 5850, 5890};

// The array length is deduced from the argument, so a table can grow without other changes. The
// search is linear and needs no sorted order.
template<std::size_t N>
bool Listed(const qint16 (&codes)[N], qint16 code)
{
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

// A field the editor shows read-only, written by the dialog.
void SetComputed(TField *field, double value)
{
    // The old flag is remembered rather than assumed, since the length fields pass through here
    // too and must stay editable.
    const bool readOnly = field->ReadOnly();
    field->SetReadOnly(false);
    // The guard restores the flag even when setting the value throws.
    const auto restore = qScopeGuard([field, readOnly] { field->SetReadOnly(readOnly); });
    field->SetAsFloat(value);
}

// A cone at the abutment and a dam beside it with their base lengths.
class TRegulationPicture : public QWidget
{
public:
    explicit TRegulationPicture(QWidget *parent)
        : QWidget(parent)
    {
        // The drawing uses fixed pixel coordinates, so the widget must not be resized.
        setFixedSize(170, 200);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), palette().color(QPalette::Base));
        p.setPen(QPen(palette().color(QPalette::Text), 1));
        // The river bank, the abutment and the cone's quarter ellipse.
        p.drawLine(10, 30, 160, 30);
        p.fillRect(QRect(20, 30, 30, 14), palette().color(QPalette::Mid));
        QPainterPath cone;
        cone.moveTo(50, 30);
        // The rectangle's centre is (50, 30) with radii 40 and 60. The arc starts at (90, 30) and
        // turns 90 degrees clockwise to (50, 90); the line back to the centre closes the quarter.
        cone.arcTo(QRectF(10, -30, 80, 120), 0, -90);
        cone.lineTo(50, 30);
        p.fillPath(cone, palette().color(QPalette::Midlight));
        p.drawPath(cone);
        // The dam leading the stream along the bank.
        QPolygonF dam({QPointF(90, 40), QPointF(150, 40), QPointF(150, 150), QPointF(140, 150), QPointF(90, 60)});
        p.setBrush(palette().color(QPalette::Midlight));
        p.drawPolygon(dam);
        p.setBrush(Qt::NoBrush);
        // Spans x from 50 to 90, the cone's radius along the bank; the vertical line further down
        // spans the dam from 40 to 150.
        p.drawLine(50, 100, 90, 100);
        p.drawText(QRect(40, 104, 60, 16), Qt::AlignCenter, QStringLiteral("Lк"));
        p.drawLine(155, 40, 155, 150);
        p.drawText(QRect(110, 160, 50, 16), Qt::AlignCenter, QStringLiteral("Lд"));
        p.drawText(QRect(0, 176, width(), 20), Qt::AlignCenter, QStringLiteral("Конус и дамба"));
    }
};

} // namespace

TRegulationRole RegulationRoleOf(qint16 code)
{
    if (Listed(ConeCodes, code))
        return TRegulationRole::Cone;
    if (Listed(FortificationCodes, code))
        return TRegulationRole::Fortification;
    if (Listed(ApronCodes, code))
        return TRegulationRole::Apron;
    if (Listed(DamCodes, code))
        return TRegulationRole::Dam;
    // Codes outside the four tables get no role, and the functions below pass over them.
    return TRegulationRole::None;
}

void LoadRegulationFactors(TRegulationData &data, const QList<std::pair<qint16, double>> &rows)
{
    // If several rows share a role, the last one wins. A role without a row keeps the factor
    // already in data.
    for (const auto &[code, factor] : rows)
        switch (RegulationRoleOf(code)) {
        case TRegulationRole::Cone:
            data.ConeFactor = factor;
            break;
        case TRegulationRole::Fortification:
            data.FortificationFactor = factor;
            break;
        case TRegulationRole::Apron:
            data.ApronFactor = factor;
            break;
        case TRegulationRole::Dam:
            data.DamFactor = factor;
            break;
        case TRegulationRole::None:
            break;
        }
}

void ComputeRegulationFactors(TRegulationData &data)
{
    // Lengths 20 and 30 with factors 0.2 and 0.1: the share is 20 / 50 = 0.4, the rest 0.7, the
    // cone gets 0.28 and the dam 0.42, so all four add up to 1.
    const double total = data.ConeBaseLength + data.DamBaseLength;
    // Without any length the division is skipped and the cone takes the whole rest, leaving 0 for
    // the dam.
    const double share = total > 0 ? RoundToDecimals(2, data.ConeBaseLength / total) : 1.0;
    const double rest = 1 - (data.FortificationFactor + data.ApronFactor);
    data.ConeFactor = RoundToDecimals(2, share * rest);
    // Taken as the remainder, so rounding loses nothing: lengths 10 and 20 with a rest of 0.7 give
    // 0.23 and 0.47, still 0.7 together.
    data.DamFactor = RoundToDecimals(2, rest - data.ConeFactor);
}

std::optional<double> RegulationFactorOf(const TRegulationData &data, qint16 code)
{
    switch (RegulationRoleOf(code)) {
    case TRegulationRole::Cone:
        return data.ConeFactor;
    case TRegulationRole::Dam:
        return data.DamFactor;
    // Fortification and apron factors are input to the computation, not results, so there is no
    // value to hand back for them.
    default:
        return std::nullopt;
    }
}

TFormDlgRegulationFactors::TFormDlgRegulationFactors(const TRegulationData &data, bool cancelAllowed, QWidget *parent)
    : TFormDlgInput(parent)
{
    setObjectName(QStringLiteral("FormDlgRegulationFactors"));
    setWindowTitle(QStringLiteral("Коэффициенты значимости элементов регуляционных сооружений"));
    DBInpListBox->setProperty("HelpContext", 55090);
    DBTitlesEditForm.SetTableName(QStringLiteral("RglFactr"));

    MemTblRegFactors = new TMemTable(this);
    MemTblRegFactors->setObjectName(QStringLiteral("MemTblRegFactors"));
    for (const char *name :
         {"ConeBaseLength", "DamBaseLength", "ConeFactor", "DamFactor", "FortificationFactor", "ApronFactor"}) {
        TField *field = MemTblRegFactors->AddField(std::make_unique<TFloatField>(QLatin1String(name)));
        // The name's ending decides: the two lengths can be typed in, the four factors are
        // read-only and change through SetComputed.
        field->SetReadOnly(QLatin1String(name).endsWith(QLatin1String("Factor")));
    }
    for (const char *name : {"ConeBaseLength", "DamBaseLength"})
        MemTblRegFactors->FieldByName(QLatin1String(name))->OnChange.Set(this, [this](TField *) { LengthChanged(); });
    // The record lives in the dialog only: nothing stamps or commits it.
    MemTblRegFactors->BeforePost.Set(this, [](TDataSet *) {});
    MemTblRegFactors->AfterPost.Set(this, [](TDataSet *) {});
    MemTblRegFactors->Open();
    {
        // The change handlers are already attached, so without this flag setting the first length
        // would recompute factors from a half-filled record. The factors given in data are shown
        // as they are.
        const QScopedValueRollback loading(m_loading, true);
        MemTblRegFactors->Append();
        const auto set = [this](const char *name, double value) {
            SetComputed(MemTblRegFactors->FieldByName(QLatin1String(name)), value);
        };
        set("ConeBaseLength", data.ConeBaseLength);
        set("DamBaseLength", data.DamBaseLength);
        set("ConeFactor", data.ConeFactor);
        set("DamFactor", data.DamFactor);
        set("FortificationFactor", data.FortificationFactor);
        set("ApronFactor", data.ApronFactor);
        MemTblRegFactors->Post();
    }
    // When the data must be entered now, OK takes them as they stand.
    if (!cancelAllowed)
        MemTblRegFactors->Edit();
    // The button's state also serves as the flag that keyPressEvent and done read later, so it
    // must not be enabled or disabled for other reasons.
    BtnCancel->setEnabled(cancelAllowed);
    EditDataSet = MemTblRegFactors;

    // The picture beside the editor; the buttons inside the input panel.
    auto *row = new QWidget(PnlInput);
    row->setObjectName(QStringLiteral("PnlPicture"));
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    ImageRegulation = new TRegulationPicture(row);
    ImageRegulation->setObjectName(QStringLiteral("ImageRegulation"));
    // Relies on the base form giving this panel a box layout; the cast is not checked at run time.
    auto *inputLayout = static_cast<QBoxLayout *>(PnlInput->layout());
    inputLayout->removeWidget(PnlBack);
    PnlBack->setParent(row);
    rowLayout->addWidget(ImageRegulation, 0, Qt::AlignTop);
    rowLayout->addWidget(PnlBack, 1);
    inputLayout->addWidget(row, 1);
    static_cast<QBoxLayout *>(layout())->removeWidget(PnlBottom);
    PnlBottom->setParent(PnlInput);
    inputLayout->addWidget(PnlBottom);
    // Qt hides a widget when its parent changes, so the panel has to be shown again.
    PnlBottom->show();
    resize(560, ImageRegulation->height() + PnlBottom->sizeHint().height() + 12);
}

TRegulationData TFormDlgRegulationFactors::Values() const
{
    // The names must match those added in the constructor.
    const auto value = [this](const char *name) {
        return MemTblRegFactors->FieldByName(QLatin1String(name))->AsFloat();
    };
    TRegulationData data;
    data.ConeBaseLength = value("ConeBaseLength");
    data.DamBaseLength = value("DamBaseLength");
    data.ConeFactor = value("ConeFactor");
    data.DamFactor = value("DamFactor");
    data.FortificationFactor = value("FortificationFactor");
    data.ApronFactor = value("ApronFactor");
    return data;
}

void TFormDlgRegulationFactors::LengthChanged()
{
    // Set while the constructor fills the record.
    if (m_loading)
        return;
    TRegulationData data = Values();
    ComputeRegulationFactors(data);
    // Writing the factors does not start this method again, because OnChange is set on the two
    // lengths alone.
    SetComputed(MemTblRegFactors->FieldByName(QStringLiteral("ConeFactor")), data.ConeFactor);
    SetComputed(MemTblRegFactors->FieldByName(QStringLiteral("DamFactor")), data.DamFactor);
}

void TFormDlgRegulationFactors::showEvent(QShowEvent *event)
{
    TFormDlgInput::showEvent(event);
    for (const char *name : {"FortificationFactor", "ApronFactor"}) {
        const TField *field = MemTblRegFactors->FieldByName(QLatin1String(name));
        // A factor of exactly 0 disables its line in the list.
        if (field->AsFloat() == 0)
            DBInpListBox->SetFieldDisabled(field, true);
    }
    // Once laid out: the captions take three quarters of the editor.
    QTimer::singleShot(0, this, [this] { Guard(this, &TFormDlgRegulationFactors::PlaceDivider); });
}

void TFormDlgRegulationFactors::PlaceDivider()
{
    // Integer arithmetic: a width of 401 gives 300.
    const int divide = DBInpListBox->ClientWidth() * 3 / 4;
    // Hands over a position that differs from the current one in either case: with 300 wanted and
    // 300 already set, it passes 301.
    DBInpListBox->SetDividePos(DBInpListBox->DividePos() == divide ? divide + 1 : divide);
}

void TFormDlgRegulationFactors::keyPressEvent(QKeyEvent *event)
{
    // Without Cancel the data must be entered: Esc does nothing.
    if (event->key() == Qt::Key_Escape && !BtnCancel->isEnabled()) {
        // Accepting the key keeps it from going on to the parent widget; returning here keeps it
        // from the base class, where Esc would reject the dialog.
        event->accept();
        return;
    }
    TFormDlgInput::keyPressEvent(event);
}

void TFormDlgRegulationFactors::done(int result)
{
    // Catches the other ways out, such as the window's close button, which reach done through
    // reject. Any result but mrOk is ignored while Cancel is disabled.
    if (result != mrOk && !BtnCancel->isEnabled())
        return;
    TFormDlgInput::done(result);
}
