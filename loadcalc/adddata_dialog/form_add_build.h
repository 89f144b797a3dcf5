#pragma once

// The additional calculation data of one span structure (table BuildAdd of the working database): the
// dialog over its record, the passport values it looks up, and its dead-load moments by the grillage of the
// span calculation. The dialog owns its table and in-memory tables; the passport rows are only read.

#include "framework/forms/editor_forms.h"
#include "loadcalc/adddata/add_data_blobs.h"
#include "loadcalc/adddata/add_data_values.h"
#include "loadcalc/adddata/dead_load.h"

#include <QList>
#include <QVariant>

class QAction;
class QLabel;
class QPushButton;
class TDBGridEh;
class TMemTable;
class TMyDBMemo;
class TMyPageControl;
class TTable;

// The passport values of a span structure that its additional data look up: its Building row, the Common
// and State rows of its bridge. A value the passport leaves empty is an invalid QVariant.
struct TAddBuildPassport
{
    qint32 BldNo = 0;
    qint32 BridgeNo = 0;
    QVariant Bld_Lmax;
    int Bld_MainBeamCount = 0;
    QVariant Bld_MainBeamHeightSpan;
    QVariant Bld_AddLayerThickness;
    QVariant Bld_CrossBeamCount;
    QVariant Bld_CrossBeamHeight;
    QVariant Bld_CrossBeamThickness;
    QVariant Bld_EdgeThickness;
    QVariant Bld_PavementSlabThickness;
    double Bld_Width_B = 0;
    double Bld_Width_G = 0;
    double Bld_Width_T1 = 0;
    double Bld_Width_C1 = 0;
    double Bld_Width_T2 = 0;
    double Bld_Width_C2 = 0;
    double Bld_PavmClothesThickness = 0;
    QVariant Calc_SlabWidth;
    QString ProjectLoads;
    QVariant Cm_TraceNum;
    QVariant Cm_WayCategory;
    QVariant St_Ks;
    QVariant St_Kg;
    QVariant St_Kp;
};
// Reads them from the working database; false when there is no such span structure.
bool ReadAddBuildPassport(qint32 bldNo, TAddBuildPassport &passport);

// ---- Dead-load moments ----

// The grillage of one span with no variant, for the dead load. c and Fci as the span calculation derives them.
struct TDeadLoadGrillage
{
    int BeamCount = 0;
    int DiaphragmCount = 0;
    double Span = 0;
    double FlangeWidth = 0;
    double DiaphragmArm = 0; // c
    double Fci = 0;
    double Jz = 0;
    double Jk = 0;
    double Jx = 0;
    double Jxk = 0;
    double Es = 0;
    double Eb = 0;
    double Gb = 0;
    int Terms = 30;
    QList<TDeadLoadItem> Forces;
};
// The record's section values (Add_Jz, Add_Jk, Add_Jx, Add_Jxk) and diaphragm reinforcement (cm², cm) with the
// dead loads of the rest.
TDeadLoadGrillage DeadLoadGrillage(const TBuildAddValues &values, double jz, double jk, double jx, double jxk,
                                   double diaphArmatureArea, double diaphArmatureFix);
// Solves it by the grillage of the span calculation: every beam's mid-span moment, kN·m, scaled to the static
// moment. Raises the span calculation's errors for data it cannot take.
QList<double> SolveDeadLoadGrillage(const TDeadLoadGrillage &grillage);

// ---- The dialog ----

// "Дополнительные данные" of one span structure. FindOrCreateData positions the record (inserting it after
// the question), Execute shows the dialog modally. The record is posted with "Сохранить"; closing with
// pending changes asks before they are dropped.
class TFormAddBuild : public TFormDlgInput
{
    Q_OBJECT
public:
    explicit TFormAddBuild(QWidget *parent = nullptr);
    ~TFormAddBuild() override;

    void FindOrCreateData(qint32 bldNo);
    int Execute();
    // True when the working database holds the span structure's data.
    bool HasStoredData() const;

    // "&Контроль данных": the size checks, the field checks and the derived values.
    void CheckDataClick(bool fromMenu);
    // "Рассчитать &моменты"; `ask` when started by the button.
    void CalcMoments(bool ask);
    // "Рассчитать &нагрузку".
    void CalcLoadClick();
    void CreateVariantClick();
    void DeleteVariantClick();
    // The limit moment tool (look-up code 8001).
    void CalcLimitMomentClick();
    // "Удалить...".
    void DeleteDataClick();
    // "&Сохранить".
    void SaveClick();

    const QList<double> &DeadLoadBuffer() const noexcept { return m_deadLoad; }
    // The buffer's moment of beam `index` (0-based); raises "Выход за диапазон" outside.
    double DeadLoadMoment(int index) const;
    const QList<TCoefficientVariant> &Variants() const noexcept { return m_variants; }
    // The record's values as the pure rules take them.
    TBuildAddValues Values() const;
    const TAddBuildPassport &Passport() const noexcept { return m_passport; }

    TTable *TblBuildAdd = nullptr;
    TMyPageControl *PagesAddBuild = nullptr;
    TDBInpListBox *DBInpListBoxSizes = nullptr;
    TDBInpListBox *DBInpListBoxArm = nullptr;
    TDBInpListBox *DBInpListBoxPhys = nullptr;
    TDBInpListBox *DBInpListBoxCover = nullptr;
    TDBInpListBox *DBInpListBoxFixed = nullptr;
    QWidget *ImageSizes = nullptr;
    TMemTable *MemFixedData = nullptr;
    TMemTable *MemTblBeamRigidity = nullptr;
    TMemTable *MemTblJointRigidity = nullptr;
    TMemTable *MemTblCoeffiicientsVariants = nullptr;
    TDBGridEh *GridFixedData = nullptr;
    TDBGridEh *GridBeamRigidity = nullptr;
    TDBGridEh *GridJointRigidity = nullptr;
    TDBGridEh *GridVariants = nullptr;
    QPushButton *BtnCalcLoad = nullptr;
    QPushButton *BtnCalcMoments = nullptr;
    QPushButton *BtnFirst = nullptr;
    QPushButton *BtnPrior = nullptr;
    QPushButton *BtnNext = nullptr;
    QPushButton *BtnLast = nullptr;
    QPushButton *BtnCreate = nullptr;
    QPushButton *BtnDelete = nullptr;
    QPushButton *BtnSave = nullptr;
    QPushButton *BtnDeleteData = nullptr;
    QLabel *LabelNoDefects = nullptr;
    TMyDBMemo *MemoNote = nullptr;
    QAction *ItemCheckData = nullptr;
    QAction *ItemWhatIsIt = nullptr;

    // The page of a tag (1 general, 2 sizes, 3 reinforcement, 5 deck, 6 physical, 7 dead load) and its editor.
    int PageIndexOfTag(int tag) const;
    TDBInpListBox *EditorOfTag(int tag) const;

    // The text of the coefficient pick lists, one value a line, with the decimal separator of the settings.
    static QString CoefficientPickList();

    // Stores the page shown, then closes as the record dialog does.
    void done(int result) override;
    // The editor font and colours of the settings on every page's editor.
    void ApplySettings() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildPages();
    TDBInpListBox *AddEditorPage(int tag, const QString &caption, const char *editorName, TDBInpTitles &titles,
                                 const char *titlesTable);
    void BuildFixedPage(QWidget *page);
    void BuildDefectsPage(QWidget *page);
    void AddCalcFields();
    void CalcFields(TDataSet *dataSet);
    void BeforePost(TDataSet *dataSet);
    void NewRecord(TDataSet *dataSet);
    void FormShow();
    void SetupGrids();
    void ReadVariants();
    void RefreshFromPassport(bool &recalcDue);
    void SetDefaults();
    // The size checks; the first failure shows its message on its page and line and aborts.
    // Shows the page of the grid and the message, then aborts the post silently.
    [[noreturn]] void RefusePost(QWidget *grid, const QString &message);
    void CheckSizes();
    void CheckEditorFields(TDBInpListBox *editor, int tag);
    // Posts the line being typed in the editor of the page shown.
    void PostShownEditor();
    // Algorithm of the derived values: fills empty fields, or every differing one when `overwrite`; true
    // when some field changed.
    bool ApplyDerivedValues(bool overwrite);
    [[noreturn]] void FailOnLine(int tag, int line, const QString &message, const QString &caption, unsigned icon);
    void ShowLine(int tag, int line);
    void EnsureEditing();
    void MarkModified();
    void StoreGridsIntoVariant(int index);
    void LoadVariantIntoGrids(int index);
    void RenumberVariants(int select);
    void UpdateVariantControls();
    void UpdateButtons();
    void FillDeadLoadGrid();
    void CopyDeadLoadGridToBuffer();
    double Number(const char *fieldName) const;
    void SetNumber(const char *fieldName, double value, bool overwrite, bool &changed);

    TDBInpTitles m_titlesSizes;
    TDBInpTitles m_titlesArm;
    TDBInpTitles m_titlesPhys;
    TDBInpTitles m_titlesCover;
    TDBInpTitles m_titlesFixed;
    TDataSource *m_sourceFixedData = nullptr;
    TDataSource *m_sourceBeams = nullptr;
    TDataSource *m_sourceJoints = nullptr;
    TDataSource *m_sourceVariants = nullptr;
    QList<QWidget *> m_pages;
    TAddBuildPassport m_passport;
    QList<double> m_deadLoad;
    QList<TCoefficientVariant> m_variants;
    int m_currentVariant = -1;
    int m_gridsBeamCount = -1;
    bool m_internalRows = false;
    bool m_shown = false;
};

// The dialog over the span structure's data, as the bridge form opens it: true when the data row it leaves
// belongs to the span structure. A refused creation is the silent abort.
bool ExecAddBuildDialog(QWidget *parent, qint32 bldNo);
