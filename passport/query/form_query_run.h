#pragma once

// "Выполнение запроса": the bridges of a saved query's list, the search built from the conditions of
// the host's eight query pages over a chosen scope (the whole database, the query's list, another
// list, one road), the bridges found and, on request, their storing in the query's list.
//
// The host (the bridge form) outlives the window, which it creates for one run and shows modally.
// The queries run on the working database, which attaches the system database.

#include "framework/forms/form_frames.h"
#include "passport/query/query_run_host.h"
#include "passport/query/query_run_sql.h"

#include <QComboBox>
#include <QString>
#include <QtGlobal>

#include <functional>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TDataSet;
class TDataSource;
class TDBGridEh;
class TQuery;

// A combo box that tells when its list drops down and closes up.
class TQueryRunCombo : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    std::function<void()> OnCloseUp;
    void showPopup() override;
    void hidePopup() override;
};

class TFormQueryRun : public TFormAnyAction
{
    Q_OBJECT
public:
    explicit TFormQueryRun(IQueryRunHost *host, QWidget *parent = nullptr);
    ~TFormQueryRun() override;

    // ---- Set by the caller before showing ----
    // The Lst_No of the query's list; the window's caption names the query.
    qint32 ListNo = -1;
    void SetQueryName(const QString &name);
    // Runs the window modally for the query's list (its number and name) and the query's name; true when
    // found bridges were stored in the list.
    static bool Execute(IQueryRunHost *host, QWidget *parent, qint32 listNo, const QString &queryName,
                        const QString &listName);

    // ---- Read after the run ----
    // Found bridges were stored in the query's list.
    bool Saved = false;

    // 0 the list's bridges, 1 searching, 2 the bridges found.
    int RunState() const noexcept { return m_runState; }
    // The search text (with the constant SourceList column).
    const QString &SearchSql() const noexcept { return m_sql; }
    void SetSearchSql(const QString &sql) { m_sql = sql; }
    // The query's list when it holds bridges, else -1.
    qint32 CurrentListNo() const noexcept { return m_currentListNo; }
    TSqlEditGesture &Gesture() noexcept { return m_gesture; }

    // ---- Handlers ----
    void FormShow();
    bool FormCloseQuery();
    void BtnStartClick();
    void BtnOptionsClick();
    void BtnSQLClick();
    void RadioDataBaseClick(int tag);
    void DBComboListDropDown();
    void DBComboListCloseUp();
    void DBGridAnswerTitleBtnClick(int column);
    void DBGridAnswerColumnMoved(int from, int to);
    void DBGridAnswerColEnter();
    // A press on the action buttons' panel (`doubleClick`: the second press of a double click).
    void PnlActionButtonsMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, bool doubleClick);

    // ---- Internal operations, open for the tests ----
    void SetRunState(int state);
    void UpdateScopeRadios();
    // The search text from the pages and the scope; unchanged when no page holds a condition.
    void BuildQuerySql();
    void ShowSqlDialog();
    // With the same number of columns, each column of `to` showing a field of `from` takes that column's
    // visibility, position and sort marker; then `to` selects the field `from` has selected.
    static void CopyGridLayout(TDBGridEh *from, TDBGridEh *to);

    // ---- Components ----
    QLabel *LabelTitle = nullptr;
    TQuery *QueryAnswer = nullptr;
    TDataSource *SourceAnswer = nullptr;
    TDBGridEh *DBGridAnswer = nullptr;
    TQuery *QueryLists = nullptr;
    TQuery *QueryWays = nullptr;
    QGroupBox *PnlRadio = nullptr;
    QRadioButton *RadioDataBase = nullptr;
    QRadioButton *RadioCurList = nullptr;
    QRadioButton *RadioOtherList = nullptr;
    QRadioButton *RadioWay = nullptr;
    QLabel *LabelNameCurrentList = nullptr;
    TQueryRunCombo *DBComboList = nullptr;
    TQueryRunCombo *DBComboWay = nullptr;
    QPushButton *BtnSQL = nullptr;
    QToolButton *BtnFirst = nullptr;
    QToolButton *BtnPrior = nullptr;
    QToolButton *BtnNext = nullptr;
    QToolButton *BtnLast = nullptr;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateQueries();
    void CreateControls();
    // The chosen list and road of the combos; 0 when none.
    qint32 ChosenList() const;
    qint32 ChosenRoad() const;
    void FillCombos();
    void NavigateAnswer(int step);
    void SaveFound();
    void SetWithComments(bool on) { m_withComments = on; }

    IQueryRunHost *m_host;
    int m_runState = -1;
    qint32 m_currentListNo = -1;
    QString m_sql;
    // The search text came from the SQL dialog's edit, not from the pages.
    bool m_freeSql = false;
    bool m_withComments = false;
    bool m_shown = false;
    bool m_dropDown = false;
    TSqlEditGesture m_gesture;
};
