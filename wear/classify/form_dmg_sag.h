#pragma once

// The dialogs without a degree grid: the span's wear from the sag of each of its beams, and the railing's wear
// from one actual value against its norm and the share of the railing length it concerns.

#include "wear/classify/classify_calc.h"
#include "wear/classify/form_dmg_abstract.h"

class QLabel;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;
class TDmgInputList;

class TFormDmgBuildSag : public TFormDmgAbstract
{
    Q_OBJECT
public:
    TFormDmgBuildSag(TDmgDialogContext context, QWidget *parent = nullptr);

    // Reads the sag table for the span's length and type.
    void SetDmgFileName(const QString &path) override;
    // The mean of the beams' wear as the footer shows it.
    double GetDamage(int kind) override;
    void LoadData() override;
    void SaveData() override;
    void ClearData() override;

    struct TBeam
    {
        double Sag = 0;
        std::optional<double> Lf;
        double Damage = 0;
    };
    const std::vector<TBeam> &Beams() const noexcept { return m_beams; }
    // The arrows of the beam count; a value outside 0..100 is ignored.
    void SetBeamCount(int count);
    // The sag typed for beam `index` (0-based); a wrong text raises and keeps the old value.
    void EnterSagText(int index, const QString &text);

    QSpinBox *UpDownBeamCount = nullptr;
    QTableWidget *DBGridBeamSag = nullptr;
    QLabel *LabelLength = nullptr;
    QLabel *LabelHint = nullptr;
    QLabel *FooterBeams = nullptr;

private:
    void AppendBeam(double sag);
    void CalcBeam(TBeam &beam) const;
    void FillGrid();
    void ShowFooter();
    void SagItemChanged(QTableWidgetItem *item);

    TDmgBuildSagFile m_file;
    bool m_read = false;
    std::vector<TBeam> m_beams;
};

// The railing dialogs: a hint and a field list of the two inputs and what follows from them.
class TFormDmgWithInpListBox : public TFormDmgAbstract
{
    Q_OBJECT
public:
    // `fields`: the actual value, the relative length, the norm, the defect index, the risk factor, the wear.
    TFormDmgWithInpListBox(TDmgDialogContext context, const TRailingRule &rule, const QString &titlesTable,
                           const QStringList &fields, const QString &caption, const QString &hint,
                           QWidget *parent = nullptr);

    // The railing dialogs read no file: the name is only shown.
    void SetDmgFileName(const QString &path) override { TFormDmgAbstract::SetDmgFileName(path); }
    double GetDamage(int kind) override;
    void LoadData() override;
    void SaveData() override;
    void ClearData() override;

    double Actual() const noexcept { return m_actual; }
    int RelativeLength() const noexcept { return m_length; }
    const TRailingResult &Result() const noexcept { return m_result; }
    // The text typed into an input line (0: the actual value, 1: the relative length).
    void EnterInputText(int input, const QString &text);

    QLabel *LblHint = nullptr;
    TDmgInputList *DBInpDmgData = nullptr;

private:
    void Recalc();

    TRailingRule m_rule;
    QStringList m_fields;
    double m_actual = 0;
    int m_length = 0;
    TRailingResult m_result;
};

class TFormDmgRailingHeight : public TFormDmgWithInpListBox
{
    Q_OBJECT
public:
    TFormDmgRailingHeight(TDmgDialogContext context, QWidget *parent = nullptr);
};

class TFormDmgRailingSolidity : public TFormDmgWithInpListBox
{
    Q_OBJECT
public:
    TFormDmgRailingSolidity(TDmgDialogContext context, QWidget *parent = nullptr);
};
