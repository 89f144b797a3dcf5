#pragma once

// The extent dialogs: a grid of damage degrees read from the element's file, a value per degree (the share of the
// element showing it, or a yes/no mark) and the wear that follows. TFormDmgAny holds the degrees and their
// kinds and sums them; the five dialogs differ in the file layout and in how the kinds' wear combine.

#include "wear/classify/classify_calc.h"
#include "wear/classify/form_dmg_abstract.h"

#include <vector>

class QLabel;
class QSplitter;
class QTableWidget;
class QTableWidgetItem;
class TDmgInputList;

class TFormDmgAny : public TFormDmgAbstract
{
    Q_OBJECT
public:
    TFormDmgAny(TDmgDialogContext context, QWidget *parent = nullptr);

    // A group of degrees: one for the dialogs without kinds.
    struct TKind
    {
        QString Num;
        QString Name;
        double MaxDamage = 100;
        bool Area = false; // its degrees are the area rows
        std::size_t First = 0;
        std::size_t Count = 0;
        double Damage = 0;
    };
    // A degree measured by the width and the length of its defective area.
    struct TAreaRow
    {
        QString Num;
        QString Name;
        const TParam2Damage *Table = nullptr;
        int ValueNo = 0;
        int Width = 0;
        int Length = 0;
        double Damage = 0;
    };

    // Kind 1: the element's wear as the footer shows it; kind 2: the current kind's.
    double GetDamage(int kind) override;
    void ShowDamage(int kind, double value) override;
    void LoadData() override;
    void SaveData() override;
    void ClearData() override;
    int RowLines() const override { return m_rowLines; }
    void SetRowLines(int kind, int lines) override;

    const std::vector<TExtentRow> &Rows() const noexcept { return m_rows; }
    const std::vector<TAreaRow> &AreaRows() const noexcept { return m_areaRows; }
    const std::vector<TKind> &Kinds() const noexcept { return m_kinds; }
    int CurrentKind() const noexcept { return m_kind; }
    void SetCurrentKind(int kind);
    // The text typed into the value cell of a shown row (column 0: the value or width, 1: the length of an area
    // degree); a wrong text raises the parameter message and keeps the old value.
    void EnterValueText(int shownRow, const QString &text, int column = 0);

    QTableWidget *DBGridTop = nullptr;
    QTableWidget *DBGridExtent = nullptr;
    QTableWidget *DBGridExtent1 = nullptr;
    QLabel *FooterTop = nullptr;
    QLabel *FooterExtent = nullptr;

protected:
    // The grids for the kinds (when shown) and the degrees; area grid only when the file has area kinds.
    void BuildGrids(bool kindsGrid, bool kindMaxColumn, bool areaGrid, QWidget *above = nullptr);
    virtual bool GroupRule() const { return false; }
    virtual bool HasDamage() { return GetDamage(1) > 0; }
    // The kinds' and the element's wear from the values, then the grids and footers.
    virtual void RecalcDamage();
    void FillKindsGrid();
    void FillExtentGrid();
    void RefreshShownValues();
    void LocateFirstDamage();
    // The stored parameters into the degrees; true when one matched.
    bool LoadStoredParams();
    TDmgDialogWrite ParamsWrite();
    void ExtentItemChanged(QTableWidgetItem *item);
    void AreaItemChanged(QTableWidgetItem *item);
    void KindChanged();
    // A single kind over every degree row.
    void SingleKind();
    // The grids keep room for their stretched columns' whole headings.
    void HoldHeadings();

    std::vector<TExtentRow> m_rows;
    std::vector<TAreaRow> m_areaRows;
    std::vector<TKind> m_kinds;
    int m_kind = 0;
    double m_total = 0;
    int m_rowLines = 3;
    QString m_degreeHeading = QStringLiteral("Степень повреждения");
    QString m_kindHeading;
    bool m_showParamName = true;
    // The degree footer shows the wear beside the row count.
    bool m_footerTotal = true;
    QString m_valueHeading = QStringLiteral("Размер повреждения\nЗначение");
};

class TFormDmgExtent : public TFormDmgAny
{
    Q_OBJECT
public:
    TFormDmgExtent(TDmgDialogContext context, QWidget *parent = nullptr);
    void SetDmgFileName(const QString &path) override;

protected:
    TDmgExtentFile m_file;
};

class TFormDmgExtentLight : public TFormDmgAny
{
    Q_OBJECT
public:
    TFormDmgExtentLight(TDmgDialogContext context, QWidget *parent = nullptr);
    void SetDmgFileName(const QString &path) override;

protected:
    bool GroupRule() const override { return true; }

private:
    TDmgExtentFile m_file;
};

class TFormDmgTypeExtent : public TFormDmgAny
{
    Q_OBJECT
public:
    TFormDmgTypeExtent(TDmgDialogContext context, QWidget *parent = nullptr);
    void SetDmgFileName(const QString &path) override;

private:
    TDmgTypeExtentFile m_file;
};

class TFormDmgFootPath : public TFormDmgAny
{
    Q_OBJECT
public:
    TFormDmgFootPath(TDmgDialogContext context, QWidget *parent = nullptr);
    void SetDmgFileName(const QString &path) override;
    void LoadData() override;
    void SaveData() override;

private:
    TDmgFootPathFile m_file;
};

// The barrier: its wear by height and by energy absorption against their norms, reduced by the marked defects.
class TFormDmgProtect : public TFormDmgExtent
{
    Q_OBJECT
public:
    TFormDmgProtect(TDmgDialogContext context, QWidget *parent = nullptr);
    void SetDmgFileName(const QString &path) override;
    double GetDamage(int kind) override;
    void LoadData() override;
    void SaveData() override;
    void ClearData() override;

    const TProtectInputs &Inputs() const noexcept { return m_inputs; }
    const TProtectResult &Result() const noexcept { return m_result; }
    // The text typed into an input line (FactorNc and the computed lines take none).
    void EnterInputText(const QString &fieldName, const QString &text);

    TDmgInputList *DBInpProtect = nullptr;

protected:
    bool HasDamage() override;
    void RecalcDamage() override;

private:
    void ShowInputs();

    TProtectInputs m_inputs;
    TProtectResult m_result;
};
