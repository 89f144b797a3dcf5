/*
 * Runs the search described by the pages of a query form, shows the bridges found and saves them
 * into a list. SetRunState drives the window: -1 before the first show, 0 for the current list of
 * the host, 1 while the SQL is built and run, 2 for the rows found. The start button goes from 0
 * through 1 to 2, and in 2 it saves and returns to 0. The text in m_sql is shared by the builder,
 * the SQL dialog and the run, with m_withComments deciding whether a run builds it again. Column
 * order, sorting and selection are carried between this grid and the host's grid by
 * CopyGridLayout.
 */
#include "passport/query/form_query_run.h"

#include "framework/dialogs/form_options.h"
#include "framework/forms/editor_forms.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "passport/navigator/bridge_list_sql.h"
#include "platform/base/exceptions.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/text/format.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "platform/ui/wait_cursor.h"

#include <QBoxLayout>
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSet>
#include <QStyle>
#include <QToolButton>

namespace {

// Without a configuration the extended mode applies, in which the window waits for the user
// instead of searching at once.
bool ExtendedSearchOn()
{
    TVelmarodConfig *config = GetConfig();
    return config ? config->ExtendedSearch() : true;
}

bool ListActionReplaceOn()
{
    TVelmarodConfig *config = GetConfig();
    return config ? config->ListActionReplace() : true;
}

// Without a configuration the answer is false, so the lines of a page are joined by AND.
bool PageOrOn(int page)
{
    TVelmarodConfig *config = GetConfig();
    return config && config->FormOR(page);
}

// The first line of a text, and the rest behind its line break.
std::pair<QString, QString> SplitFirstLine(const QString &text)
{
    // For RUN, a line break and SELECT 1 the parts are RUN and SELECT 1. A text with no line break
    // is all first line, with an empty rest; a carriage return before the break is dropped too.
    const qsizetype end = text.indexOf(u'\n');
    if (end < 0)
        return {text, QString()};
    QString first = text.left(end);
    if (first.endsWith(u'\r'))
        first.chop(1);
    return {first, text.mid(end + 1)};
}

} // namespace

void TQueryRunCombo::showPopup()
{
    // Called before the popup opens, so the form already knows of it when the popup starts to take
    // keys.
    if (OnDropDown)
        OnDropDown();
    QComboBox::showPopup();
}

void TQueryRunCombo::hidePopup()
{
    QComboBox::hidePopup();
    if (OnCloseUp)
        OnCloseUp();
}

TFormQueryRun::TFormQueryRun(IQueryRunHost *host, QWidget *parent)
    : TFormAnyAction(parent)
    , m_host(host)
{
    setObjectName(QStringLiteral("FormQueryRun"));
    setWindowTitle(QStringLiteral("Выполнение запроса"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    CreateQueries();
    CreateControls();
    resize(760, 480);
}

TFormQueryRun::~TFormQueryRun()
{
    // The grid may show the host's dataset; it lets go of it before anything else goes.
    if (DBGridAnswer)
        DBGridAnswer->SetDataSource(nullptr);
}

// Blocks until the window closes and reports whether a save took place, not how it was closed:
// leaving with Close after a save still gives true. The list number has to be set before
// ExecModal, because showing the window binds it as a query parameter.
bool TFormQueryRun::Execute(IQueryRunHost *host, QWidget *parent, qint32 listNo, const QString &queryName,
                            const QString &listName)
{
    TFormQueryRun form(host, parent);
    form.ListNo = listNo;
    form.SetQueryName(queryName);
    form.LabelNameCurrentList->setText(listName);
    ExecModal(&form);
    return form.Saved;
}

void TFormQueryRun::SetQueryName(const QString &name)
{
    setWindowTitle(QStringLiteral("Выполнение запроса ") + name);
}

// clang-format off
void TFormQueryRun::CreateQueries()
{
    QueryAnswer = new TQuery(this);
    QueryAnswer->setObjectName(QStringLiteral("QueryAnswer"));
    QueryAnswer->SetDatabaseName(MainDatabaseName());
    // Brd_No first: a re-sort finds the row again by it.
    AddBridgeListFields(QueryAnswer, blQueryRun, QStringLiteral("Brd_No"));
    // RecNo and RecNoAndCount ("%d (%d)").
    TFormWithEditForm::AddRecNoFields(QueryAnswer);
    SourceAnswer = new TDataSource(this);
    SourceAnswer->setObjectName(QStringLiteral("SourceAnswer"));
    SourceAnswer->SetDataSet(QueryAnswer);

    QueryLists = new TQuery(this);
    QueryLists->setObjectName(QStringLiteral("QueryLists"));
    QueryLists->SetDatabaseName(MainDatabaseName());
    // The lists offered for searching, apart from the one being filled. The inner join drops lists
    // without items, and FormShow must set :List before opening.
    QueryLists->SetSQL({
        QStringLiteral("SELECT Lst_No, Lst_Name, COUNT(Bridge) Brd_Count"),
        QStringLiteral("FROM BrdList, BrdLItem"),
        QStringLiteral("WHERE (Lst_No <> :List) AND (Lst_No = List)"),
        QStringLiteral("GROUP BY Lst_No, Lst_Name"),
        QStringLiteral("HAVING COUNT(Bridge) <> 0"),
        QStringLiteral("ORDER BY Lst_Name")});

    QueryWays = new TQuery(this);
    QueryWays->setObjectName(QStringLiteral("QueryWays"));
    QueryWays->SetDatabaseName(MainDatabaseName());
    // The roads that have at least one bridge, with their counts. Road 0 is left out, which frees
    // 0 to mean "no road" in ChosenRoad.
    QueryWays->SetSQL({
        QStringLiteral("SELECT W.Way_No, W.Way_Code, W.Way_Name, COUNT(B.Brd_No) Brd_Count"),
        QStringLiteral("FROM Way W LEFT JOIN Bridge B ON (W.Way_No = B.Brd_WayNo)"),
        QStringLiteral("WHERE W.Way_No <> 0"),
        QStringLiteral("GROUP BY W.Way_No, W.Way_Code, W.Way_Name"),
        QStringLiteral("HAVING COUNT(B.Brd_No) > 0"),
        QStringLiteral("ORDER BY W.Way_Name, W.Way_Code")});
}
// clang-format on

void TFormQueryRun::CreateControls()
{
    auto *layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    LabelTitle = new QLabel(ClientArea());
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    layout->addWidget(LabelTitle);

    // This one grid shows either the host's dataset or QueryAnswer, depending on the run state;
    // the columns are the same for both.
    DBGridAnswer = new TDBGridEh(ClientArea());
    DBGridAnswer->setObjectName(QStringLiteral("DBGridAnswer"));
    DBGridAnswer->SetReadOnly(true);
    DBGridAnswer->SetRowSelect(true);
    TColumnEh *number = DBGridAnswer->AddColumn(QStringLiteral("RecNo"), QStringLiteral("№ п/п"));
    number->Footer.ValueType = fvtCount;
    AddBridgeListColumns(DBGridAnswer, blQueryRun);
    DBGridAnswer->SetFooterRowCount(1);
    BindGrid(DBGridAnswer);
    // The common sort handlers, then in state 0 the bridge form's grid follows.
    DBGridAnswer->OnTitleBtnClick.Set(
        this, [this](TDBGridEh *, int column, TColumnEh *) { DBGridAnswerTitleBtnClick(column); });
    DBGridAnswer->OnColumnMoved.Set(this, [this](TDBGridEh *, int from, int to) { DBGridAnswerColumnMoved(from, to); });
    layout->addWidget(DBGridAnswer, 1);

    auto *bottom = new QHBoxLayout;
    PnlRadio = new QGroupBox(QStringLiteral(" Искать: "), ClientArea());
    PnlRadio->setObjectName(QStringLiteral("PnlRadio"));
    auto *radios = new QGridLayout(PnlRadio);
    RadioDataBase = new QRadioButton(QStringLiteral("Во всей базе данных"), PnlRadio);
    RadioDataBase->setObjectName(QStringLiteral("RadioDataBase"));
    RadioCurList = new QRadioButton(QStringLiteral("В текущем списке"), PnlRadio);
    RadioCurList->setObjectName(QStringLiteral("RadioCurList"));
    RadioOtherList = new QRadioButton(QStringLiteral("В другом списке"), PnlRadio);
    RadioOtherList->setObjectName(QStringLiteral("RadioOtherList"));
    RadioWay = new QRadioButton(QStringLiteral("На одной дороге"), PnlRadio);
    RadioWay->setObjectName(QStringLiteral("RadioWay"));
    RadioDataBase->setChecked(true);
    // The tag is at once the grid row of the button and the scope number that RadioDataBaseClick
    // compares, so the order of the buttons in the loop matters.
    int tag = 0;
    for (QRadioButton *radio : {RadioDataBase, RadioCurList, RadioOtherList, RadioWay}) {
        radio->setProperty("Tag", tag);
        radios->addWidget(radio, tag, 0);
        // The tag is captured by value; a reference would see the counter after the loop.
        ConnectGuarded(radio, &QRadioButton::clicked, this, [this, tag] { RadioDataBaseClick(tag); });
        ++tag;
    }
    LabelNameCurrentList = new QLabel(PnlRadio);
    LabelNameCurrentList->setObjectName(QStringLiteral("LabelNameCurrentList"));
    DBComboList = new TQueryRunCombo(PnlRadio);
    DBComboList->setObjectName(QStringLiteral("DBComboList"));
    DBComboWay = new TQueryRunCombo(PnlRadio);
    DBComboWay->setObjectName(QStringLiteral("DBComboWay"));
    // Both combos share the same two handlers, since all these do is note that a popup is open.
    for (TQueryRunCombo *combo : {DBComboList, DBComboWay}) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->OnDropDown = [this] {
            Guard(this, &TFormQueryRun::DBComboListDropDown);
        };
        combo->OnCloseUp = [this] {
            Guard(this, &TFormQueryRun::DBComboListCloseUp);
        };
    }
    radios->addWidget(LabelNameCurrentList, 1, 1);
    radios->addWidget(DBComboList, 2, 1);
    radios->addWidget(DBComboWay, 3, 1);
    radios->setColumnStretch(1, 1);
    bottom->addWidget(PnlRadio, 1);

    // The navigation and SQL buttons keep their size and stay on the right while the scope is hidden.
    auto *sidePanel = new QWidget(ClientArea());
    sidePanel->setObjectName(QStringLiteral("PnlSide"));
    sidePanel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    auto *side = new QVBoxLayout(sidePanel);
    side->setContentsMargins(0, 0, 0, 0);
    auto *navigation = new QHBoxLayout;
    struct TNavButton
    {
        QToolButton **Button;
        const char *Name;
        QStyle::StandardPixmap Icon;
        const char *Hint;
        int Step;
    };
    const TNavButton buttons[] = {
        {&BtnFirst, "BtnFirst", QStyle::SP_MediaSkipBackward, "Переход на первый мост", -2},
        {&BtnPrior, "BtnPrior", QStyle::SP_MediaSeekBackward, "Переход на предыдущий мост", -1},
        {&BtnNext, "BtnNext", QStyle::SP_MediaSeekForward, "Переход на следующий мост", 1},
        {&BtnLast, "BtnLast", QStyle::SP_MediaSkipForward, "Переход на последний мост", 2},
    };
    for (const TNavButton &b : buttons) {
        auto *button = new QToolButton(sidePanel);
        button->setObjectName(QLatin1String(b.Name));
        button->setIcon(style()->standardIcon(b.Icon));
        button->setToolTip(QString::fromUtf8(b.Hint));
        // Copied out because the array is local to this method and is gone by the time the button
        // is clicked.
        const int step = b.Step;
        ConnectGuarded(button, &QToolButton::clicked, this, [this, step] { NavigateAnswer(step); });
        navigation->addWidget(button);
        *b.Button = button;
    }
    side->addLayout(navigation);
    BtnSQL = new QPushButton(QStringLiteral("SQL..."), sidePanel);
    BtnSQL->setObjectName(QStringLiteral("BtnSQL"));
    ConnectGuarded(BtnSQL, &QPushButton::clicked, this, &TFormQueryRun::BtnSQLClick);
    side->addWidget(BtnSQL);
    side->addStretch();
    bottom->addStretch(0);
    bottom->addWidget(sidePanel);
    layout->addLayout(bottom);

    BtnOptions->setText(QStringLiteral("Параметры..."));
    BtnOptions->setToolTip(QStringLiteral("Параметры поиска"));
    ConnectGuarded(BtnStart, &QPushButton::clicked, this, &TFormQueryRun::BtnStartClick);
    ConnectGuarded(BtnOptions, &QPushButton::clicked, this, &TFormQueryRun::BtnOptionsClick);
    // The panel's mouse presses are watched for the gesture that opens the SQL dialog.
    PnlActionButtons->installEventFilter(this);
    // Hides the list name and both combos, to match the whole-database choice made above.
    RadioDataBaseClick(0);
}

// A window can be shown more than once, for instance after being hidden; the flag lets the
// start-up work run just the first time.
void TFormQueryRun::showEvent(QShowEvent *event)
{
    TFormAnyAction::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    Guard(this, &TFormQueryRun::FormShow);
}

// The press is observed and then passed to the base class, so the panel still handles it as usual.
bool TFormQueryRun::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PnlActionButtons
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
        Guard(this, [&] { PnlActionButtonsMouseDown(mouse->button(), mouse->modifiers(), doubleClick); });
    }
    return TFormAnyAction::eventFilter(watched, event);
}

void TFormQueryRun::FormShow()
{
    QueryLists->Close();
    // Bound before opening, so the current list is missing from the choice of other lists.
    QueryLists->ParamByName(QStringLiteral("List"))->SetAsInteger(ListNo);
    QueryLists->Open();
    QueryWays->Close();
    QueryWays->Open();
    FillCombos();
    RadioDataBase->setChecked(true);
    RadioDataBaseClick(0);
    // SetRunState ignores a state that is already set. Starting from -1 makes sure the captions,
    // the data source and the scope buttons are really set up for state 0.
    m_runState = -1;
    SetRunState(0);
    if (m_host)
        CopyGridLayout(m_host->QueryResultGrid(), DBGridAnswer);
    // Connected after the layout has been copied, so the selection made by that copy is not sent
    // back to the host's grid.
    if (QItemSelectionModel *selection = DBGridAnswer->selectionModel())
        ConnectGuarded(selection, &QItemSelectionModel::currentColumnChanged, this, [this] { DBGridAnswerColEnter(); });
    // In the simple mode the window starts searching as soon as it is shown, over the whole
    // database chosen above.
    if (!ExtendedSearchOn())
        BtnStartClick();
}

// Each item shows the bridge count before the name and keeps the record number as its data, so the
// choice does not depend on the text. A list of 12 bridges named North reads "12  North".
void TFormQueryRun::FillCombos()
{
    DBComboList->clear();
    QueryLists->First();
    while (!QueryLists->Eof()) {
        DBComboList->addItem(
            QStringLiteral("%1  %2").arg(QueryLists->FieldByName(QStringLiteral("Brd_Count"))->AsString(),
                                         QueryLists->FieldByName(QStringLiteral("Lst_Name"))->AsString()),
            QueryLists->FieldByName(QStringLiteral("Lst_No"))->AsInteger());
        QueryLists->Next();
    }
    DBComboWay->clear();
    QueryWays->First();
    while (!QueryWays->Eof()) {
        DBComboWay->addItem(QStringLiteral("%1  %2  %3")
                                .arg(QueryWays->FieldByName(QStringLiteral("Brd_Count"))->AsString(),
                                     QueryWays->FieldByName(QStringLiteral("Way_Code"))->AsString(),
                                     QueryWays->FieldByName(QStringLiteral("Way_Name"))->AsString()),
                            QueryWays->FieldByName(QStringLiteral("Way_No"))->AsInteger());
        QueryWays->Next();
    }
    // The first entry is preselected; an empty combo keeps -1, which ChosenList and ChosenRoad
    // turn into 0.
    DBComboList->setCurrentIndex(DBComboList->count() > 0 ? 0 : -1);
    DBComboWay->setCurrentIndex(DBComboWay->count() > 0 ? 0 : -1);
}

// Zero means that nothing is chosen, and UpdateScopeRadios disables the matching button on it.
qint32 TFormQueryRun::ChosenList() const
{
    return DBComboList->currentIndex() < 0 ? 0 : DBComboList->currentData().toInt();
}

qint32 TFormQueryRun::ChosenRoad() const
{
    return DBComboWay->currentIndex() < 0 ? 0 : DBComboWay->currentData().toInt();
}

// Enters a state and does its work. The new state is stored first, so when the work of state 1
// raises, the window is left in state 1 and the caller has to go back to 0. Setting the current
// state again does nothing.
void TFormQueryRun::SetRunState(int state)
{
    if (state == m_runState)
        return;
    m_runState = state;
    switch (state) {
    case 0: {
        // Painting is held back while captions, buttons and data change together; the guard turns
        // it on again even when a step raises.
        setUpdatesEnabled(false);
        const auto unlock = qScopeGuard([this] { setUpdatesEnabled(true); });
        LabelTitle->setText(QStringLiteral("Текущее содержимое списка запроса:"));
        BtnStart->setText(QStringLiteral("З&апуск"));
        BtnStart->setProperty("HelpContext", 9616);
        BtnStart->setProperty("Glyph", QStringLiteral("START"));
        BtnStart->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
        BtnStart->setToolTip(QStringLiteral("Начать процесс поиска мостов"));
        BtnClose->setText(QStringLiteral("Закр&ыть"));
        BtnClose->setProperty("HelpContext", 9618);
        BtnClose->setToolTip(QStringLiteral("Закрыть окно выполнения запроса"));
        PnlRadio->setVisible(true);
        BtnOptions->setEnabled(true);
        if (m_host) {
            // The result is brought up to date before the grid is bound to it.
            m_host->ReopenQueryResultIfStale();
            DBGridAnswer->SetDataSource(m_host->QueryResultSource());
        }
        UpdateScopeRadios();
        break;
    }
    case 1: {
        LabelTitle->setText(QStringLiteral("Поиск мостов..."));
        // Painted at once, because the query below runs in this thread and a queued repaint would
        // wait until it is over.
        LabelTitle->repaint();
        // With m_withComments set, m_sql already holds the text made or edited in the SQL dialog,
        // and building again would overwrite it.
        if (!m_withComments)
            BuildQuerySql();
        if (m_sql.trimmed().isEmpty())
            throw Exception(QStringLiteral("Запрос пуст"));
        TWaitCursor wait;
        // A text typed by hand runs only when it reads and gives the bridges.
        if (m_freeSql)
            CheckFreeQuery(OpenDatabaseByAlias(MainDatabaseName()), m_sql);
        // LIKE keeps the letters' case only when the search setting asks for it.
        if (TVelmarodConfig *config = GetConfig())
            OpenDatabaseByAlias(MainDatabaseName())->SetCaseSensitiveLike(config->CaseSensitive());
        QueryAnswer->Close();
        QueryAnswer->SetSQL(m_sql.split(u'\n'));
        QueryAnswer->Open();
        // Switched after the query has opened, so a failing search leaves the grid on the host's
        // list.
        DBGridAnswer->SetDataSource(SourceAnswer);
        break;
    }
    // The start button now saves and the close button goes back to the old list; both handlers
    // tell this from m_runState.
    case 2:
        LabelTitle->setText(QStringLiteral("Список найденных мостов:"));
        BtnStart->setText(QStringLiteral("Сохранить"));
        BtnStart->setProperty("HelpContext", 9617);
        BtnStart->setProperty("Glyph", QStringLiteral("SAVE"));
        BtnStart->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
        BtnStart->setToolTip(QStringLiteral("Сохранение найденных мостов в списке запроса"));
        BtnClose->setText(QStringLiteral("&Отменить"));
        BtnClose->setProperty("HelpContext", 9619);
        BtnClose->setToolTip(QStringLiteral("Возврат к старому содержимому списка запроса"));
        // The scope and the options belong to a search that is already done, so they are out of
        // reach until state 0 returns.
        PnlRadio->setVisible(false);
        BtnOptions->setEnabled(false);
        BtnStart->setFocus();
        break;
    default:
        break;
    }
}

// Decides which scopes can be picked. A scope with nothing in it is disabled, and so is the
// current list when the database is not connected.
void TFormQueryRun::UpdateScopeRadios()
{
    TDatabase *database = DatabaseByAlias(MainDatabaseName());
    // The tests are evaluated left to right, so the query is sent just to a database that exists
    // and is connected.
    const bool listEmpty =
        !database || !database->Connected()
        || !database->SelectValue(QStringLiteral("SELECT EXISTS (SELECT 1 FROM BrdLItem WHERE List = ?)"), {ListNo})
                .toBool();
    if (listEmpty) {
        m_currentListNo = -1;
        // With an empty current list the scope falls back to the whole database, even when another
        // list or a road was chosen.
        if (!RadioDataBase->isChecked()) {
            RadioDataBase->setChecked(true);
            RadioDataBaseClick(0);
        }
        RadioCurList->setEnabled(false);
    } else {
        m_currentListNo = ListNo;
        RadioCurList->setEnabled(true);
    }
    RadioOtherList->setEnabled(ChosenList() != 0);
    RadioWay->setEnabled(ChosenRoad() != 0);
}

void TFormQueryRun::RadioDataBaseClick(int tag)
{
    LabelNameCurrentList->setVisible(tag == 1);
    DBComboList->setVisible(tag == 2);
    DBComboWay->setVisible(tag == 3);
}

// Puts m_sql together from the pages of the host. The scope comes from the checked button, and
// with the whole database chosen it keeps its default values. Every page that gives a condition
// adds a piece, and the pieces, the scope and the grid's sorting are then joined into one text.
void TFormQueryRun::BuildQuerySql()
{
    TQueryScope scope;
    if (RadioCurList->isChecked())
        scope.List = m_currentListNo;
    else if (RadioOtherList->isChecked())
        scope.List = ChosenList();
    else if (RadioWay->isChecked())
        scope.Road = ChosenRoad();
    if (!m_host)
        return;
    TQueryRunPieces pieces;
    // The alias counter is shared between builds; setting it back makes the numbering start afresh
    // each time.
    LookupAliasCounter() = 0;
    // The pages are taken from the last to the first, which fixes the order in which their
    // conditions are handed to AddPageConditions.
    for (int page = QueryPageCount - 1; page >= 0; --page) {
        TPageSql pageSql;
        const QString lineOperator = PageOrOn(page) ? QStringLiteral("OR") : QStringLiteral("AND");
        // False means that the page contributes nothing.
        if (!m_host->BuildQueryPageSql(page, MapWayLookupLine, lineOperator, pageSql))
            continue;
        AddPageConditions(pieces, pageSql, m_host->QueryPageCaption(page), m_withComments);
    }
    if (pieces.Empty())
        return;
    // The sort keys are the visible columns with a marker, in the order the grid holds them; the
    // flag is true for smUpEh. A hidden column does not sort, even if it still has a marker.
    QList<std::pair<QString, bool>> sorted;
    for (const auto &column : DBGridAnswer->Columns())
        if (column->Visible() && column->Title.SortMarker != smNoneEh)
            sorted.append({column->FieldName(), column->Title.SortMarker == smUpEh});
    m_sql = BuildQueryRunText(ListNo, scope, pieces, m_withComments, QueryRunOrderBy(sorted));
    // Marks the text as built here, so the run skips the check meant for text typed by hand.
    m_freeSql = false;
}

// One button with two jobs: in state 0 it searches, otherwise it saves what was found.
void TFormQueryRun::BtnStartClick()
{
    if (m_runState == 0) {
        try {
            SetRunState(1);
        } catch (...) {
            // State 1 was already stored when the search raised. Going back to 0 restores the list
            // and the captions, and the bare throw then passes the same exception on for
            // reporting.
            SetRunState(0);
            throw;
        }
        SetRunState(2);
        return;
    }
    SaveFound();
}

// Writes the bridges found into the list, tells the host, and then either closes the window or
// returns to the list with the found bridge still current. The steps depend on their order: the
// numbers and the current row are taken from QueryAnswer before anything is written.
void TFormQueryRun::SaveFound()
{
    // Every number is read before the list changes: the search may read the very list it fills.
    QList<qint32> bridges;
    if (QueryAnswer->Active()) {
        const TField *number = QueryAnswer->FieldByName(QStringLiteral("Brd_No"));
        const int rows = QueryAnswer->DisplayRowCount();
        bridges.reserve(rows);
        QSet<qint32> seen;
        seen.reserve(rows);
        for (int row = 0; row < rows; ++row) {
            const QVariant value = QueryAnswer->RowValue(row, number);
            // Empty numbers are skipped and repeated ones kept once, in order of first appearance:
            // rows 5, 5, 7 give 5, 7. The set serves for the test, the list keeps the order.
            if (!value.isNull() && !seen.contains(value.toInt())) {
                seen.insert(value.toInt());
                bridges << value.toInt();
            }
        }
    }
    // Remembered now, because after the save the grid goes back to the host's dataset and loses
    // its place in the results.
    const QVariant current = QueryAnswer->Active() && !QueryAnswer->IsEmpty()
                                 ? QueryAnswer->FieldByName(QStringLiteral("Brd_No"))->Value()
                                 : QVariant();
    // The last argument carries the setting that chooses between replacing the list and the other
    // way of saving.
    SaveFoundBridges(OpenDatabaseByAlias(MainDatabaseName()), ListNo, bridges, ListActionReplaceOn());
    Saved = true;
    if (m_host)
        m_host->QueryListChanged(ListNo);
    if (!ExtendedSearchOn()) {
        // The base method is called directly, past the checks in this class's done. The cancel
        // result does no harm, because Execute returns Saved.
        TFormAnyAction::done(mrCancel);
        return;
    }
    BtnClose->setFocus();
    SetRunState(0);
    if (!m_host)
        return;
    TDBGridEh *hostGrid = m_host->QueryResultGrid();
    // The copy goes towards the host here, so sorting and column changes made on the found rows
    // survive the save. The host's rows are then sorted again by the new markers before the bridge
    // is looked up.
    CopyGridLayout(DBGridAnswer, hostGrid);
    ResortGrid(hostGrid);
    if (!current.isNull() && hostGrid && hostGrid->DataSet() && hostGrid->DataSet()->Active())
        hostGrid->DataSet()->Locate(m_host->QueryResultKeyField(), current);
}

// In the extended mode, closing with results on screen gives them up and returns to the old list,
// and a second close leaves the window. The simple mode and state 0 close at once.
bool TFormQueryRun::FormCloseQuery()
{
    if (!ExtendedSearchOn() || m_runState == 0 || m_runState < 0)
        return true;
    SetRunState(0);
    // Takes the host's layout back, dropping the column and sort changes made on the abandoned
    // results.
    if (m_host)
        CopyGridLayout(m_host->QueryResultGrid(), DBGridAnswer);
    return false;
}

void TFormQueryRun::done(int result)
{
    // With a combo popup open, a cancel is meant for the popup and must not close the window.
    if (m_dropDown && result == mrCancel)
        return;
    // Starts as true, so the window stays open just when FormCloseQuery answers false.
    bool close = true;
    Guard(this, [&] { close = FormCloseQuery(); });
    if (close)
        TFormAnyAction::done(result);
}

void TFormQueryRun::BtnOptionsClick()
{
    ShowOptionsPage(this, opSearch);
}

void TFormQueryRun::BtnSQLClick()
{
    // The flag stays on for the whole dialog, including a run started from it, so the text on show
    // is also the text that runs.
    m_withComments = true;
    // Switched off on leaving, also by an exception; otherwise the next normal start would skip
    // building its SQL.
    const auto off = qScopeGuard([this] {
        m_withComments = false;
        m_gesture.Reset();
    });
    ShowSqlDialog();
}

void TFormQueryRun::PnlActionButtonsMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, bool doubleClick)
{
    // Each press feeds the gesture, and the dialog opens just when Press says so. Its progress is
    // reset after the dialog, because ShowSqlDialog asks it whether the text may be edited.
    if (!m_gesture.Press(button, modifiers, doubleClick))
        return;
    m_withComments = true;
    const auto off = qScopeGuard([this] {
        m_withComments = false;
        m_gesture.Reset();
    });
    ShowSqlDialog();
}

// Shows the SQL for reading, or for editing when the gesture stands at its last step. An edited
// text runs if its first line is the word RUN; otherwise closing the dialog discards the edits.
void TFormQueryRun::ShowSqlDialog()
{
    const bool editable = m_gesture.AtLastStep();
    QDialog dialog(this, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                             | Qt::WindowCloseButtonHint);
    dialog.setObjectName(QStringLiteral("FormSql"));
    dialog.setWindowTitle(QStringLiteral("SQL"));
    dialog.setGeometry(geometry());
    dialog.setMinimumSize(size());
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *panel = new QWidget(&dialog);
    panel->setObjectName(QStringLiteral("PanelSql"));
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(4, 4, 4, 4);
    auto *memo = new QPlainTextEdit(panel);
    memo->setObjectName(QStringLiteral("MemoSql"));
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(QStringLiteral("Courier New"), 10);
    font.setStyleHint(QFont::Monospace);
    memo->setFont(font);
    memo->setReadOnly(!editable);
    panelLayout->addWidget(memo);
    layout->addWidget(panel);

    // Before a search the text is built from the pages as they are now. After one, m_sql is left
    // alone, since it is the text that produced the rows on screen.
    if (m_runState == 0)
        BuildQuerySql();
    else if (m_runState == 2) {
        dialog.setWindowTitle(QStringLiteral("Выполненный запрос"));
    }
    // The read-only view is a filtered copy, while the editable one shows m_sql itself, because
    // that text can be sent back to run.
    memo->setPlainText(editable ? m_sql : StripSourceListColumn(m_sql));
    ExecModal(&dialog);
    if (m_runState != 0 || !editable)
        return;
    const auto [first, rest] = SplitFirstLine(memo->toPlainText());
    // Case and surrounding spaces do not matter. A first line of run followed by a SELECT runs the
    // SELECT alone, as the command line is cut off.
    if (first.trimmed().compare(QLatin1String("RUN"), Qt::CaseInsensitive) != 0)
        return;
    // The edited text runs as it stands (WithComments is still on, so it is not built again).
    m_sql = rest;
    // Sends the text through CheckFreeQuery before it reaches the database as a search.
    m_freeSql = true;
    // The state is still 0 here, so this starts a search and does not save.
    BtnStartClick();
}

void TFormQueryRun::DBGridAnswerTitleBtnClick(int column)
{
    // A column number outside the grid is passed on with a null column.
    DBGridEHTitleBtnClick(DBGridAnswer, column,
                          column >= 0 && column < DBGridAnswer->ColumnCount() ? DBGridAnswer->Column(column) : nullptr);
    // In state 0 both grids show the same list and must look the same. With results on screen the
    // change stays local until SaveFound copies it.
    if (m_runState == 0 && m_host)
        CopyGridLayout(DBGridAnswer, m_host->QueryResultGrid());
}

void TFormQueryRun::DBGridAnswerColumnMoved(int from, int to)
{
    DBGridColumnMoved(DBGridAnswer, from, to);
    if (m_runState == 0 && m_host)
        CopyGridLayout(DBGridAnswer, m_host->QueryResultGrid());
}

// Selects the column with the same field in the host's grid. The match is by field name, since the
// positions may differ, and a field the host lacks changes nothing.
void TFormQueryRun::DBGridAnswerColEnter()
{
    if (!m_host)
        return;
    TDBGridEh *hostGrid = m_host->QueryResultGrid();
    const TColumnEh *selected = DBGridAnswer->SelectedColumn();
    if (!hostGrid || !selected)
        return;
    if (TColumnEh *same = hostGrid->FindColumn(selected->FieldName()))
        hostGrid->SetSelectedIndex(same->Index());
}

// While a popup is open, Enter has to pick an entry; a default start button could take it and
// begin the search. Closing the popup gives the default back.
void TFormQueryRun::DBComboListDropDown()
{
    m_dropDown = true;
    BtnStart->setDefault(false);
}

void TFormQueryRun::DBComboListCloseUp()
{
    m_dropDown = false;
    BtnStart->setDefault(true);
}

void TFormQueryRun::NavigateAnswer(int step)
{
    // Taken from the grid, so the buttons walk the host's list in state 0 and the search results
    // in state 2.
    TDataSet *dataSet = DBGridAnswer->DataSet();
    if (!dataSet || !dataSet->Active())
        return;
    switch (step) {
    case -2:
        dataSet->First();
        break;
    case -1:
        dataSet->Prior();
        break;
    case 1:
        dataSet->Next();
        break;
    // Step 2, the last record.
    default:
        dataSet->Last();
        break;
    }
}

// Makes `to` look like `from` in visibility, sort markers, column order and selected column,
// matching the columns by field name. Grids with different column counts are left untouched, as is
// a missing grid or a copy onto itself.
void TFormQueryRun::CopyGridLayout(TDBGridEh *from, TDBGridEh *to)
{
    if (!from || !to || from == to || from->ColumnCount() != to->ColumnCount())
        return;
    for (int i = 0; i < from->ColumnCount(); ++i) {
        const TColumnEh *source = from->Column(i);
        TColumnEh *target = to->FindColumn(source->FieldName());
        if (!target)
            continue;
        to->SetColumnVisible(target->Index(), source->Visible());
        to->SetColumnSortMarker(target->Index(), source->Title.SortMarker);
        // Working from left to right, the columns before i are already in place. To turn C, A, B
        // into A, B, C, A moves to 0 giving A, C, B, then B moves to 1, and C needs no move.
        if (target->Index() != i)
            to->MoveColumn(target->Index(), i);
    }
    // Done after the moves, because they change the index that the selection needs.
    if (const TColumnEh *selected = from->SelectedColumn())
        if (TColumnEh *same = to->FindColumn(selected->FieldName()))
            to->SetSelectedIndex(same->Index());
}
