/*
 * Runs the four-page wizard over the defect classifier. Next takes the current row of the active
 * page, loads its children into a deeper page and shows that tab; moving to another row hides the
 * deeper tabs again. PositionOnCode reaches a code by replaying the same Next steps from the
 * section page, so there is one path for the user and for the program. The page lists hold
 * pointers into the form's own classifier copy, so they must be refilled whenever that copy is
 * replaced. Closing with OK stores the code of the active page's row.
 */
#include "passport/dialogs/defect_show.h"

#include "platform/db/database.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <QPointer>

namespace {

// These three arrays are indexed by TPage and must keep its order.
const char *const PageNames[] = {"SheetSection", "SheetElement", "SheetType", "SheetDescription"};
const char *const PageCaptions[] = {"Раздел", "Элемент (объект)", "Тип", "Описание"};
const char *const GridTitles[] = {"Наименование раздела", "Наименование элемента (объекта)", "Тип дефекта",
                                  "Описание дефекта (параметры)"};

// The heading labels: (page, list shown in it).
struct THeading
{
    int Page;
    int Source;
};
// The position in this table is also the index in Headings and the number in the label's object
// name. The loops that use it count to 6, as does the array in the header.
constexpr THeading HeadingPlaces[6] = {
    {TFormDefectShow::SheetElement, TFormDefectShow::SheetSection},
    {TFormDefectShow::SheetType, TFormDefectShow::SheetSection},
    {TFormDefectShow::SheetDescription, TFormDefectShow::SheetSection},
    {TFormDefectShow::SheetType, TFormDefectShow::SheetElement},
    {TFormDefectShow::SheetDescription, TFormDefectShow::SheetElement},
    {TFormDefectShow::SheetDescription, TFormDefectShow::SheetType},
};

// A section "1." named "X" gives "Раздел 1. X", a row of another page just "1. X" in the same way.
// Without a row the text is empty.
QString CodeName(const TSectionRow *row, int page)
{
    if (!row)
        return {};
    const QString text = row->Code + u' ' + row->Name;
    return page == TFormDefectShow::SheetSection ? QStringLiteral("Раздел ") + text : text;
}

// Only descriptions show their parameter letters: letters A and B give "Name (A B)", and without
// letters the name stands alone. The row must not be null.
QString GridName(const TSectionRow *row, int page)
{
    if (page != TFormDefectShow::SheetDescription)
        return row->Name;
    QStringList letters;
    for (const QString &letter : row->Par)
        if (!letter.isEmpty())
            letters << letter;
    return letters.isEmpty() ? row->Name : row->Name + QStringLiteral(" (") + letters.join(u' ') + u')';
}

// The QPointer turns null when the form is destroyed with its owner, so the next request makes a
// new form instead of using a dead pointer.
QPointer<TFormDefectShow> &Instance()
{
    static QPointer<TFormDefectShow> form;
    return form;
}

} // namespace

TFormDefectShow::TFormDefectShow(QWidget *parent)
    : TFormAny(parent, DialogWindowFlags())
{
    setObjectName(QStringLiteral("FormDefectShow"));
    setWindowTitle(QStringLiteral("Выбор вида дефекта"));
    resize(620, 440);
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl, 1);
    int heading = 0;
    for (int page = 0; page < PageCount; ++page) {
        auto *sheet = new QWidget;
        sheet->setObjectName(QLatin1String(PageNames[page]));
        auto *sheetLayout = new QVBoxLayout(sheet);
        // Puts the labels of this page above its grid, in table order, which runs from the section
        // down to the type.
        for (int h = 0; h < 6; ++h) {
            if (HeadingPlaces[h].Page != page)
                continue;
            auto *label = new QLabel(sheet);
            label->setObjectName(QStringLiteral("LabelHeading%1").arg(h));
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            QFont font = label->font();
            font.setBold(true);
            label->setFont(font);
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, QColor(0, 0, 128));
            label->setPalette(palette);
            sheetLayout->addWidget(label);
            Headings[size_t(h)] = label;
            ++heading;
        }
        auto *grid = new QTableWidget(0, 2, sheet);
        // Adding 5 skips the word "Sheet", so "SheetElement" names the grid "DBGridElement".
        grid->setObjectName(QStringLiteral("DBGrid%1").arg(QLatin1String(PageNames[page] + 5)));
        grid->setHorizontalHeaderLabels({QStringLiteral("№"), QString::fromUtf8(GridTitles[page])});
        grid->verticalHeader()->hide();
        grid->horizontalHeader()->setStretchLastSection(true);
        grid->setColumnWidth(0, 40);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setWordWrap(true);
        // The form sees the grid's key presses first and turns Enter into Next and Backspace into
        // Back.
        grid->installEventFilter(this);
        sheetLayout->addWidget(grid, 1);
        Grids[size_t(page)] = grid;
        PageControl->addTab(sheet, QString::fromUtf8(PageCaptions[page]));
        // `page` is captured by value, since the loop variable is gone when the signal arrives.
        ConnectGuarded(grid, &QTableWidget::currentCellChanged, this, [this, page] { RowChanged(page); });
        ConnectGuarded(grid, &QTableWidget::cellDoubleClicked, this, &TFormDefectShow::BtnNextClick);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    const auto button = [this, buttons](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    BtnPrev = button("BtnPrev", QStringLiteral("< &Назад"));
    BtnNext = button("BtnNext", QStringLiteral("&Далее >"));
    BtnOK = button("BtnOK", QStringLiteral("OK"));
    BtnCancel = button("BtnCancel", QStringLiteral("Отмена"));
    // Enter belongs to the grids (Next), so OK is not the default button.
    BtnOK->setDefault(false);
    layout->addLayout(buttons);
    ConnectGuarded(BtnPrev, &QPushButton::clicked, this, &TFormDefectShow::BtnPrevClick);
    ConnectGuarded(BtnNext, &QPushButton::clicked, this, &TFormDefectShow::BtnNextClick);
    connect(BtnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // Connected only after the tabs and buttons exist: adding the first tab already changes the
    // current index, and the handler uses the buttons.
    ConnectGuarded(PageControl, &QTabWidget::currentChanged, this, &TFormDefectShow::PageControlChange);

    if (TDatabase *system = DatabaseByAlias(QStringLiteral("PSystemDB")); system && system->Connected()) {
        TDefectClassifier classifier;
        classifier.Load(system);
        SetClassifier(classifier);
    } else {
        // The empty classifier still goes through SetClassifier, which hides the deeper tabs and
        // switches RowChanged on.
        SetClassifier(TDefectClassifier());
    }
}

void TFormDefectShow::SetClassifier(const TDefectClassifier &classifier)
{
    m_classifier = classifier;
    // Forgetting the owners makes OpenChildren read again; otherwise an owner code that also
    // occurs in the new classifier would keep the old list.
    m_owners = {};
    // Keeps RowChanged idle while the pages are being refilled.
    m_filled = false;
    for (int page = SheetElement; page < PageCount; ++page) {
        FillGrid(page, {});
        PageControl->setTabVisible(page, false);
    }
    FillGrid(SheetSection, m_classifier.Sections());
    m_filled = true;
    PageControl->setCurrentIndex(SheetSection);
}

// Grid row i always shows rows[i], and CurrentRow depends on that match, so the grid must not be
// sorted or edited apart from m_rows.
void TFormDefectShow::FillGrid(int page, const QList<const TSectionRow *> &rows)
{
    QTableWidget *grid = Grids[size_t(page)];
    m_rows[size_t(page)] = rows;
    {
        // Clearing and filling would fire currentCellChanged several times; RowChanged is called
        // once at the end instead.
        const QSignalBlocker quiet(grid);
        grid->clearContents();
        grid->setRowCount(int(rows.size()));
        for (int i = 0; i < rows.size(); ++i) {
            auto *no = new QTableWidgetItem(QString::number(i + 1));
            no->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->setItem(i, 0, no);
            grid->setItem(i, 1, new QTableWidgetItem(GridName(rows[i], page)));
        }
        // A filled page starts on its first row, so Next works at once. An empty one has no
        // current row, and Next does nothing there.
        if (!rows.isEmpty())
            grid->setCurrentCell(0, 1);
    }
    grid->resizeRowsToContents();
    RowChanged(page);
}

void TFormDefectShow::OpenChildren(int page, const QString &owner)
{
    // Going Back and then Next from the same row keeps the deeper page as it was, including its
    // current row. An empty owner is never taken as already loaded.
    if (m_owners[size_t(page)] == owner && !owner.isEmpty())
        return;
    m_owners[size_t(page)] = owner;
    // The description page passes an empty type and so lists all children, whatever their letter.
    const QString type = page == SheetElement ? QStringLiteral("E")
                         : page == SheetType  ? QStringLiteral("T")
                                              : QString();
    FillGrid(page, m_classifier.Children(owner, type));
}

// The range checks cover a page index of -1 and a grid without a current row. The pointer is good
// only until the next SetClassifier.
const TSectionRow *TFormDefectShow::CurrentRow(int page) const
{
    if (page < 0 || page >= PageCount)
        return nullptr;
    const int row = Grids[size_t(page)]->currentRow();
    const QList<const TSectionRow *> &rows = m_rows[size_t(page)];
    return row >= 0 && row < rows.size() ? rows[row] : nullptr;
}

int TFormDefectShow::ActivePage() const
{
    return PageControl->currentIndex();
}

bool TFormDefectShow::TabVisible(int page) const
{
    return PageControl->isTabVisible(page);
}

// When the code is not in the list the current row stays where it was and the result is false.
bool TFormDefectShow::LocateCode(int page, const QString &code)
{
    const QList<const TSectionRow *> &rows = m_rows[size_t(page)];
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i]->Code == code) {
            Grids[size_t(page)]->setCurrentCell(i, 1);
            return true;
        }
    return false;
}

void TFormDefectShow::RowChanged(int page)
{
    if (!m_filled)
        return;
    // The deeper pages showed the children of the row that was left.
    for (int deeper = page + 1; deeper < PageCount; ++deeper)
        PageControl->setTabVisible(deeper, false);
}

// The tab is shown before it is made current, as it may be hidden. The signal is blocked and the
// handler called by hand, so it runs once even if the page was current already.
void TFormDefectShow::ActivateTab(int page)
{
    PageControl->setTabVisible(page, true);
    {
        const QSignalBlocker quiet(PageControl);
        PageControl->setCurrentIndex(page);
    }
    PageControlChange();
}

// Also reached by Enter, by a double click and from PositionOnCode. On the description page there
// is nothing deeper, so it closes the form as OK.
void TFormDefectShow::BtnNextClick()
{
    const int page = ActivePage();
    if (page == SheetDescription) {
        if (BtnOK->isEnabled())
            done(mrOk);
        return;
    }
    const TSectionRow *row = CurrentRow(page);
    if (!row)
        return;
    int target = page + 1;
    switch (page) {
    case SheetSection:
        OpenChildren(SheetElement, row->Code);
        // A section without elements goes from page 0 straight to page 2: the target 0 + 1 is
        // replaced by SheetType, and the element tab stays hidden.
        if (m_rows[SheetElement].isEmpty()) {
            OpenChildren(SheetType, row->Code);
            target = SheetType;
        }
        break;
    case SheetElement:
        OpenChildren(SheetType, row->Code);
        // The same skip one level down: an element without types goes from page 1 to page 3. If
        // there are no descriptions either, the description page opens empty.
        if (m_rows[SheetType].isEmpty()) {
            OpenChildren(SheetDescription, row->Code);
            target = SheetDescription;
        }
        break;
    default:
        OpenChildren(SheetDescription, row->Code);
        break;
    }
    ActivateTab(target);
}

void TFormDefectShow::BtnPrevClick()
{
    // Backspace calls this directly, past the disabled button, so the state is checked here.
    if (!BtnPrev->isEnabled())
        return;
    // Takes the nearest shown tab to the left: from page 2 with page 1 hidden it goes to page 0.
    for (int page = ActivePage() - 1; page >= 0; --page)
        if (PageControl->isTabVisible(page)) {
            ActivateTab(page);
            return;
        }
}

void TFormDefectShow::PageControlChange()
{
    const int page = ActivePage();
    // Read before the buttons change, because disabling a button that has the focus takes the
    // focus away from it.
    const bool hadFocus = BtnPrev->hasFocus() || BtnNext->hasFocus();
    BtnPrev->setEnabled(page != SheetSection);
    BtnNext->setEnabled(page != SheetDescription);
    if (hadFocus && !BtnPrev->hasFocus() && !BtnNext->hasFocus())
        (BtnPrev->isEnabled() ? BtnPrev : BtnNext)->setFocus();
    for (int h = 0; h < 6; ++h) {
        // Each heading repeats the current row of an earlier page, so it follows the choice made
        // there.
        const QString text = CodeName(CurrentRow(HeadingPlaces[h].Source), HeadingPlaces[h].Source);
        // A level the path skipped (no element, no type) shows no heading.
        const bool onPath = PageControl->isTabVisible(HeadingPlaces[h].Source);
        Headings[size_t(h)]->setText(onPath ? text : QString());
        Headings[size_t(h)]->setVisible(onPath && !text.isEmpty());
    }
    // With the form on screen the focus ends in the grid, where the event filter catches Enter and
    // Backspace.
    if (isVisible())
        Grids[size_t(page)]->setFocus();
}

void TFormDefectShow::PositionOnCode(const QString &code)
{
    const QString cut = code.left(SectionCodeSize);
    {
        const QSignalBlocker quiet(PageControl);
        PageControl->setCurrentIndex(SheetSection);
    }
    // Called by hand because LocateCode fires no signal when the section row is already current,
    // and the tabs of an earlier run would stay open.
    RowChanged(SheetSection);
    QString start = m_classifier.Find(cut) ? cut : QStringLiteral("1.");
    if (!m_classifier.Find(start)) {
        // No row to stand on: the section page without a current row.
        Grids[SheetSection]->setCurrentCell(-1, -1);
        PageControlChange();
        return;
    }
    // S1 the code, S2 its owner, S3 the owner's owner, S4 one level higher.
    QStringList chain = m_classifier.OwnerChain(start).mid(0, 4);
    // Counts from 1 like the names above. For a description under a type, element and section,
    // s(1) is the description and s(4) the section.
    const auto s = [&chain](int i) {
        return i <= chain.size() ? chain[i - 1] : QString();
    };
    // Every case walks from the topmost row down: choose the row, press Next, choose in the page
    // that opened. ActivePage is asked each time because Next may have skipped a level.
    switch (chain.size()) {
    case 4:
        LocateCode(SheetSection, s(4));
        BtnNextClick();
        LocateCode(ActivePage(), s(3));
        BtnNextClick();
        LocateCode(ActivePage(), s(2));
        BtnNextClick();
        LocateCode(ActivePage(), s(1));
        break;
    case 3:
        LocateCode(SheetSection, s(3));
        BtnNextClick();
        LocateCode(ActivePage(), s(2));
        BtnNextClick();
        LocateCode(ActivePage(), s(1));
        break;
    case 2:
        LocateCode(SheetSection, s(2));
        BtnNextClick();
        LocateCode(ActivePage(), s(1));
        break;
    default:
        LocateCode(SheetSection, s(1));
        break;
    }
    // Needed when the code is a section: no Next has run then, and the page change above was made
    // with its signal blocked.
    PageControlChange();
}

void TFormDefectShow::done(int result)
{
    // Cleared first, so a cancel or an OK without a current row leaves no code from an earlier
    // use.
    m_selectedCode.clear();
    if (result == mrOk)
        if (const TSectionRow *row = CurrentRow(ActivePage()))
            m_selectedCode = row->Code.left(SectionCodeSize);
    // Comes last, so the code is already set when the caller learns of the close.
    TFormAny::done(result);
}

void TFormDefectShow::showEvent(QShowEvent *event)
{
    TFormAny::showEvent(event);
    Guard(this, &TFormDefectShow::ShowActivePage);
}

// PositionOnCode may run while the form is hidden, when PageControlChange leaves the focus alone;
// the grid gets it here on showing.
void TFormDefectShow::ShowActivePage()
{
    PageControlChange();
    Grids[size_t(ActivePage())]->setFocus();
}

bool TFormDefectShow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Guard(this, &TFormDefectShow::BtnNextClick);
            // Returning true ends the key's handling, so neither the grid nor the form reacts to
            // the same Enter a second time.
            return true;
        }
        if (key == Qt::Key_Backspace) {
            Guard(this, &TFormDefectShow::BtnPrevClick);
            return true;
        }
    }
    return TFormAny::eventFilter(watched, event);
}

// `parent` matters only for the call that creates the form; later calls get the existing one
// whatever they pass. A null parent gives a form without an owner.
TFormDefectShow *FormDefectShow(QWidget *parent)
{
    if (!Instance()) {
        // Owned by the main window, so that it stays for the run whichever window asked first.
        QWidget *owner = parent;
        while (owner && owner->parentWidget())
            owner = owner->parentWidget();
        Instance() = new TFormDefectShow(owner);
    }
    return Instance();
}
