#pragma once

// The significance factors of the elements of the regulation structures: the base lengths of the cones and of
// the dams give the shares of the cone and dam elements in what the slope fortification and the apron leave.
// TFormDlgRegulationFactors ("Коэффициенты значимости элементов регуляционных сооружений") edits the two
// lengths over a one-record memory table whose line titles come from "RglFactr"; the caller writes the result.

#include "framework/forms/editor_forms.h"

#include <QList>

#include <optional>

#include <utility>

class TMemTable;

// What a sub-element of a regulation structure is; None for a code of no list.
enum class TRegulationRole
{
    None,
    Cone,
    Fortification,
    Apron,
    Dam,
};
TRegulationRole RegulationRoleOf(qint16 code);

struct TRegulationData
{
    double ConeBaseLength = 0;
    double DamBaseLength = 0;
    double ConeFactor = 0;
    double DamFactor = 0;
    double FortificationFactor = 0;
    double ApronFactor = 0;
};

// The factors of the sub-element rows (code, factor) in order: every row is visited, unlisted codes skipped.
void LoadRegulationFactors(TRegulationData &data, const QList<std::pair<qint16, double>> &rows);
// The cone and dam factors from the two lengths (both 0: the cones take the whole rest).
void ComputeRegulationFactors(TRegulationData &data);
// The factor a sub-element gets on OK; none for fortification, apron and unlisted codes.
std::optional<double> RegulationFactorOf(const TRegulationData &data, qint16 code);

class TFormDlgRegulationFactors : public TFormDlgInput
{
    Q_OBJECT
public:
    // cancelAllowed false: the data must be entered now, only OK closes the dialog.
    TFormDlgRegulationFactors(const TRegulationData &data, bool cancelAllowed, QWidget *parent = nullptr);

    TMemTable *MemTblRegFactors = nullptr;
    QWidget *ImageRegulation = nullptr;

    TRegulationData Values() const;
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void LengthChanged();
    void PlaceDivider();

    bool m_loading = false;
};
