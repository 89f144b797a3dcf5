#pragma once

// TFormOptions ("Параметры"): the settings of GetConfig(), the wear limits of the working database and the
// building prices of the system database, on eleven pages. Created for each use and freed afterwards; a caller
// that wants one page calls ShowSinglePage before showing it. Every control is bound to a property of the
// settings objects in one table (m_bindings): Show fills them, OK stores them, Cancel stores nothing but the
// active page. A price is written when its row or the grid is left, and the rest on OK in one
// transaction.

#include "framework/settings/config.h"

#include <QDialog>

#include <array>
#include <vector>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

enum TOptionsPage
{
    opGeneral = 0,
    opEdit = 1,
    opForm = 2,
    opSearch = 3,
    opPassport = 4,
    opHtml = 5,
    opExcel = 6,
    opReport = 7,
    opWear = 8,
    opLongevity = 9,
    opPlanning = 10,
};
inline constexpr int OptionsPageCount = 11;

// What the "Износ" page needs of the wear page; app/ installs the program's.
class IOptionsWearPage
{
public:
    virtual ~IOptionsWearPage() = default;
    virtual int CurrentYear() = 0;
    // Changes the current year and recomputes the wear of every structure.
    virtual void ChangeCurrentYear(int year) = 0;
    // Recomputes the wear tree of the structure shown.
    virtual void RecalcCurrentTree() = 0;
    // True while the passport's general data or state, or the wear data, are being edited.
    virtual bool CurrentYearLocked() = 0;
};
void SetOptionsWearPage(IOptionsWearPage *page);
IOptionsWearPage *OptionsWearPage();

// A row of the wear-limit grid ("Износ"): RecNo 1..4 as shown.
struct TLimitRow
{
    double Min = 0;
    double Max = 0;
};
// The grid's four rows from the limits (deviation factors as percentages).
std::array<TLimitRow, 4> LimitRowsFromLimits(const TCurrentYearLimits &limits);
// A row as posting leaves it: years rounded and kept within 1900..2100, the index rounded to 2 significant digits
// within 0.0001..0.1, both exchanged when reversed; the deviation rounded within 0..99.
TLimitRow PostLimitRow(int recNo, TLimitRow row);
// The limits stored on OK from the grid's rows and the current year.
TCurrentYearLimits LimitsFromRows(int currentYear, const std::array<TLimitRow, 4> &rows);
// `FolderDmgFile` as stored: without one trailing "/" or "\".
QString DmgFolderFromText(const QString &text);

class TFormOptions : public QDialog
{
    Q_OBJECT
public:
    explicit TFormOptions(QWidget *parent = nullptr);
    ~TFormOptions() override;

    // Frees every other page; Page is the one shown.
    void ShowSinglePage(int tag);
    // The caller's rules: "Только &чтение" only while allowed; the current year and "Отображать пороговые уровни
    // износа" only while no passport or wear data are being edited.
    void SetReadOnlyEnabled(bool enabled);
    void SetCurrentYearEnabled(bool enabled);

    // The page of a tag, nullptr once freed.
    QWidget *Page(int tag) const;
    int PageTag(QWidget *page) const;
    // The control of a page bound to `property` (as named in the settings), nullptr when none.
    QWidget *BoundControl(int tag, const char *property) const;

    QTabWidget *Pages = nullptr;
    QDialogButtonBox *Buttons = nullptr;
    QCheckBox *CheckShowResource = nullptr;
    QCheckBox *CheckReadOnly = nullptr;
    QCheckBox *CheckByCommand = nullptr;
    QTableWidget *PreviewBox = nullptr;
    QLabel *LabelPreviewHint = nullptr;
    QTableWidget *GridSearch = nullptr;
    QTableWidget *PassportBox = nullptr;
    QTableWidget *HtmlBox = nullptr;
    QCheckBox *CheckHtmlDelete = nullptr;
    QCheckBox *CheckHtmlUseRecycleBin = nullptr;
    QCheckBox *CheckHtmlOverwritePrompt = nullptr;
    QCheckBox *CheckHtmlSetFileName = nullptr;
    QRadioButton *RadioAsTemplate = nullptr;
    QRadioButton *RadioChange = nullptr;
    QRadioButton *RadioPortrait = nullptr;
    QRadioButton *RadioLandscape = nullptr;
    QCheckBox *CheckWidthOnePage = nullptr;
    QLineEdit *EditDmgFolder = nullptr;
    QSpinBox *SpinCurrentYear = nullptr;
    QTableWidget *GridLimits = nullptr;
    QCheckBox *CheckShowNormLevels = nullptr;
    QTableWidget *GridPrices = nullptr;

    // The preview's menu for the element at `pos` (viewport coordinates); the tests read its items.
    QMenu *CreatePreviewMenu(const QPoint &pos);
    // "С&брос" after its question.
    void ResetPreview();

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum TBindKind
    {
        bkCheck,
        bkRadio, // the first of two buttons: checked means true
        bkSlider,
        bkSpin,
        bkText,
        bkBoxLine, // a value cell of a field-list box
    };
    enum TOwner
    {
        owConfig,
        owExcel,
        owDamage,
    };
    struct TBinding
    {
        int Page;
        TBindKind Kind;
        TOwner Owner;
        const char *Property;
        QObject *Control;
    };

    QWidget *AddPage(int tag, const QString &caption, int help);
    void Bind(int page, TBindKind kind, TOwner owner, const char *property, QObject *control);
    QObject *OwnerObject(TOwner owner) const;
    bool HasPage(int tag) const;

    void BuildGeneral();
    void BuildEdit();
    void BuildForm();
    void BuildSearch();
    void BuildPassport();
    void BuildHtml();
    void BuildExcel();
    void BuildReport();
    void BuildWear();
    void BuildLongevity();
    void BuildPlanning();

    QTableWidget *CreateStringsBox(QWidget *page);
    void AddBoxTitle(QTableWidget *box, const QString &number, const QString &caption, bool title);
    void AddBoxLine(int page, QTableWidget *box, const char *property, const QString &caption, int help,
                    const QString &folderTitle = {});
    void BoxCellDoubleClicked(QTableWidget *box, int row);
    QLineEdit *AddChoice(QWidget *page, const QString &label, bool folder, const QString &title);

    void Fill();
    void FillPreview();
    void FillLimits();
    void FillPrices();
    void LimitCellChanged(QTableWidgetItem *item);
    void StoreActivePage();
    void StoreBindings();
    void StoreWear();
    // The row's edited price as (value, BP_No); false when unchanged. Raises for a text that is no number.
    bool PriceChange(int row, std::pair<QVariant, QVariant> &change) const;
    // Writes the row's edited price at once.
    void PostPriceRow(int row);
    void WritePrices();
    void UpdateEnabling();
    // 1..ColorCount of the element at a preview position: the caption or value colour pair, 11 for the background.
    std::pair<int, int> PreviewColors(const QPoint &pos) const;

    std::vector<TBinding> m_bindings;
    std::array<QWidget *, OptionsPageCount> m_pages{};
    TAnyConfig::TColors m_colors{};
    TFont *m_editorFont = nullptr;
    int m_shownYear = 0;
    bool m_shownNormLevels = false;
    bool m_filling = false;
    bool m_filled = false;
};

// The dialog showing one page, modally, with the focus on the control bound to `focus` when given; true when
// closed with OK.
bool ShowOptionsPage(QWidget *parent, int tag, const char *focus = nullptr);
// The main window's rules on the full dialog: "Только &чтение" only while the current view has no pending changes;
// the current year and "Отображать пороговые уровни износа" not while the wear page says the year is locked.
void ApplyOptionsCallerRules(TFormOptions &dialog, bool viewHasPendingChanges);
// The full dialog with those rules, modally; true when closed with OK.
bool ShowOptionsDialog(QWidget *owner, bool viewHasPendingChanges);
