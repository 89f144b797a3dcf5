#pragma once

// "Параметры дефекта": the measured parameters of one defect (DefParam rows),
// with the picker "Добавление параметра к дефекту" that offers only the letters
// the defect does not use yet. The editor keeps its rows in memory; closing it
// (every close counts as OK) writes them in one transaction, under the record
// lock of the defect, so a failure or another copy editing the defect leaves
// the stored parameters as they were.

#include "framework/forms/form_any.h"
#include "framework/forms/form_frames.h"
#include "passport/dialogs/defect_rows.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QPushButton;
class QTableWidget;
class TDatabase;

// The "$Param" letters with their titles, and the dimensions of a letter ("$ParmDim"), from the system database.
struct TParamLetter
{
    QString Id;
    QString Title;
};
QList<TParamLetter> ReadParamLetters(TDatabase *system);
QStringList ReadParamDims(TDatabase *system, const QString &letter);

class TFormInsertParam : public TFormAnyDialog
{
    Q_OBJECT
public:
    TFormInsertParam(const QList<TParamLetter> &letters, TDatabase *system, QWidget *parent = nullptr);

    QTableWidget *DBGridParams = nullptr;
    QTableWidget *DBGridDims = nullptr;
    QString ChosenLetter() const;
    // At most 3 characters; empty when the letter has no dimension.
    QString ChosenDim() const;
    // A typed character stands on the letter that equals it (case counts).
    bool LocateLetter(const QString &letter);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LetterChanged();
    QList<TParamLetter> m_letters;
    TDatabase *m_system;
};

class TFormEditParams : public TFormAny
{
    Q_OBJECT
public:
    // Unless read-only the defect's record lock is taken here and held while the dialog lives.
    TFormEditParams(TDatabase *working, TDatabase *system, qint32 defectNo, bool readOnly, QWidget *parent = nullptr);
    ~TFormEditParams() override;

    QTableWidget *DBGridParams = nullptr;
    QPushButton *BtnInsert = nullptr;
    QPushButton *BtnDelete = nullptr;
    QPushButton *BtnClose = nullptr;

    const QList<TDefectParamRow> &Rows() const noexcept { return m_rows; }
    // The picker over the unused letters; none left tells so and adds nothing.
    void InsertParam();
    void DeleteParam();
    // The picker run in place of the modal one (tests): returns the letter and dimension, or false.
    using TPickParam = std::function<bool(const QStringList &letters, QString &letter, QString &dim)>;
    void SetPicker(TPickParam picker) { m_picker = std::move(picker); }

    // Writes the rows unless read-only; every close reports OK.
    void done(int result) override;

private:
    void Fill();
    void ReadRow(int row);
    void SaveRows();
    TDatabase *m_working;
    TDatabase *m_system;
    qint32 m_defectNo;
    bool m_readOnly;
    std::unique_ptr<TDefectRecordLock> m_lock;
    QList<TDefectParamRow> m_rows;
    TPickParam m_picker;
};
