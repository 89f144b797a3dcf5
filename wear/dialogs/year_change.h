#pragma once

// The change of the current year of the wear module: every structure whose state record holds a wear gets its wear
// and repair class for the new year (from its wear rows; none: empty and -1), the traffic of that year, and the
// allowed speed and required clearance computed from its own Common and State rows with that traffic; a state
// record without a wear is left as it is. The lists of bridges are marked to be read again. The results are
// gathered first and then written with the stored year in one transaction; a stop, a State record edited elsewhere or
// any error writes nothing and gives the in-memory year back. TFormDmgChangeCurYear ("Произведено изменение текущего
// года") runs it with a progress bar.

#include "framework/forms/form_frames.h"
#include "wear/numeric/bridge_year.h"

#include <QVariant>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class TFormDamage;
class TObjectNode;

// Called before each bridge with the number done and the count; false stops the change.
using TYearChangeStep = std::function<bool(int done, int count)>;

// The whole change; false when it was stopped (nothing written). It starts from the year the database has and
// holds the year's lock (CurrentYearLockName) and State from its first read to its commit. Raises the failure of a
// write, FileLocked under the year's lock name when another copy changes the year past the busy timeout, the
// record-locked error when another copy edits a State record, and refuses to write over a year stored meanwhile.
bool ChangeCurrentYearOfDatabase(TFormDamage *form, int year, const TYearChangeStep &step = {});

// The wear of one bridge for the current year over a tree of its own (the root's current-year wear; -1 without
// wear rows). The tree's root is the caller's node.
double CalcBridgeDamage(TFormDamage *form, TObjectNode *root, qint32 bridge, const QVariant &roadCategory);

// The wear module's calculator of a bridge's year values (CalcBridgeYearValues): the wear by CalcBridgeDamage over
// the caller's root, the deck's wear for the speed from that tree when the bridge has a wear; no warnings.
class TBridgeYearProgram : public IBridgeYearCalc
{
public:
    TBridgeYearProgram(TFormDamage *form, TObjectNode *root);
    double Wear(const TBridgeYearInput &input) override;
    int ActionNo(double wear) override;
    QVariant AllowedSpeed(const TBridgeYearInput &input, std::optional<qint32> hourlyTraffic, double wear) override;
    QVariant RequiredGabarit(const TBridgeYearInput &input, std::optional<qint32> dailyTraffic) override;

private:
    TFormDamage *m_form;
    TObjectNode *m_root;
};

class TFormDmgChangeCurYear : public TFormAnyDialog
{
    Q_OBJECT
public:
    TFormDmgChangeCurYear(TFormDamage *form, int year, QWidget *parent = nullptr);

    QLabel *LabelYear = nullptr;
    QLabel *LabelInfo1 = nullptr;
    QLabel *LabelInfo2 = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QPushButton *BtnStart = nullptr;

    // "&Запуск": the change; the dialog closes with OK once it is written.
    void BtnStartClick();
    void reject() override;

private:
    TFormDamage *m_form;
    int m_year;
    bool m_running = false;
    bool m_stopAsked = false;
};
