#include "framework/forms/form_any.h"

#include "framework/settings/config.h"
#include "framework/routines/data_utils.h"
#include "framework/grids/grid_utils.h"
#include "framework/settings/tcolor.h"
#include "framework/routines/utils.h"
#include "platform/base/exceptions.h"
#include "platform/ui/help.h"
#include "platform/ui/image_list.h"
#include "platform/ui/message_box.h"
#include "platform/ui/slot_guard.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionFocusRect>
#include <QWhatsThis>

namespace {

int ContextOf(const QObject *object)
{
    if (!object)
        return 0;
    const QVariant context = object->property("HelpContext");
    if (context.isValid() && context.toInt() != 0)
        return context.toInt();
    return object->property("Tag").toInt();
}

TFormAny *FormOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (auto *form = qobject_cast<TFormAny *>(w))
            return form;
    return nullptr;
}

// Help requests of every form: F1 on a control or in an open menu, and the
// click of What's This mode.
class TContextHelpFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::QueryWhatsThis:
            if (FormOf(qobject_cast<QWidget *>(watched))) {
                event->accept();
                return true;
            }
            break;
        case QEvent::WhatsThis: {
            auto *widget = qobject_cast<QWidget *>(watched);
            TFormAny *form = FormOf(widget);
            if (!form)
                break;
            const QPoint point = static_cast<QHelpEvent *>(event)->globalPos();
            Guard(form, [&] { form->ShowContextHelp(widget, point); });
            return true;
        }
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() != Qt::Key_F1 || key->isAutoRepeat())
                break;
            if (auto *menu = qobject_cast<QMenu *>(watched)) {
                QAction *action = menu->activeAction();
                TFormAny *form = FormOf(menu->parentWidget());
                int context = ContextOf(action);
                if (form && action && context == 0)
                    context = form->MenuItemHelpContext(action);
                if (context != 0 && !(key->modifiers() & Qt::ControlModifier)) {
                    ShowHelpPopup(context);
                    return true;
                }
            }
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

void AddButtons(QWidget *panel, std::initializer_list<QPushButton *> buttons)
{
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    for (QPushButton *button : buttons)
        layout->addWidget(button);
}

QPushButton *MakeButton(QWidget *parent, const QString &name, const QString &caption, int helpContext = 0)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    if (helpContext != 0)
        button->setProperty("HelpContext", helpContext);
    return button;
}

// Re-sorts the grid's query for a column, keeping the record by the value of
// its first field when that is a plain data field.
void ResortGridQuery(TDBGridEh *grid, int column)
{
    auto *query = grid ? qobject_cast<TQuery *>(grid->DataSet()) : nullptr;
    if (!query)
        return;
    QVariant keyValue;
    QString keyFieldName;
    if (query->Active() && query->FieldCount() > 0) {
        const TField *first = query->Field(0);
        if (!first->Calculated() && !first->Lookup() && first->DataType() != ftBlob && first->DataType() != ftMemo) {
            keyFieldName = first->FieldName();
            keyValue = first->Value();
        }
    }
    ResortQuery(column, grid, query, keyValue, keyFieldName);
}

TFieldToolDispatch &FieldToolDispatch()
{
    static TFieldToolDispatch dispatch;
    return dispatch;
}

TEditorOptionsDialog &EditorOptionsDialog()
{
    static TEditorOptionsDialog dialog;
    return dialog;
}

} // namespace

// ---- Pure rules ----

std::optional<quint32> BridgeStateCellColor(const QString &fieldName, const QVariant &value)
{
    if (fieldName.contains(QStringLiteral("Estimation"))) {
        const QString text = value.isNull() ? QString() : value.toString();
        if (text.isEmpty())
            return std::nullopt;
        switch (text.at(0).unicode()) {
        case u'1':
        case u'а':
            return 0xC0C0FFu;
        case u'2':
        case u'н':
            return 0xE0E0FFu;
        case u'3':
        case u'у':
            return 0xE0FFFFu;
        case u'4':
        case u'х':
            return 0xE0FFE0u;
        default:
            return std::nullopt;
        }
    }
    if (fieldName.contains(QStringLiteral("Damage")) && !fieldName.contains(QStringLiteral("DamageScore"))) {
        if (value.isNull())
            return std::nullopt;
        bool ok = false;
        const double x = value.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        if (x > 50)
            return 0xC0C0FFu;
        if (x > 25)
            return 0xE0E0FFu;
        if (x > 7.5)
            return 0xE0FFFFu;
        return 0xE0FFE0u;
    }
    return std::nullopt;
}

std::optional<quint32> BridgeStateCellColor(const QString &fieldName, const TField *field)
{
    if (!field)
        return std::nullopt;
    return BridgeStateCellColor(fieldName, field->Value());
}

QString FieldToolItemCaption(const QString &lineCaption)
{
    QString caption = lineCaption;
    if (caption.endsWith(QStringLiteral("[...]")))
        caption = caption.left(caption.size() - 5) + QStringLiteral("...");
    else if (caption.endsWith(QStringLiteral("...")))
        caption.chop(3);
    qsizetype start = 0;
    while (start < caption.size() && caption.at(start) == u' ')
        ++start;
    caption = caption.mid(start);
    if (!caption.isEmpty())
        caption[0] = caption.at(0).toUpper();
    return caption;
}

int ResolveHelpContext(QWidget *control, QPoint screenPoint)
{
    QWidget *w = control;
    int context = 0;
    for (; w; w = w->parentWidget()) {
        context = ContextOf(w);
        if (context != 0)
            break;
        if (w->isWindow())
            return 0;
    }
    if (context != HelpContextUnderMouse)
        return context;
    QWidget *under = ControlAtScreenPoint(w->window(), screenPoint);
    for (QWidget *u = under; u; u = u->parentWidget()) {
        const int found = ContextOf(u);
        if (found != 0 && found != HelpContextUnderMouse)
            return found;
        if (u->isWindow())
            break;
    }
    return 0;
}

void InstallContextHelp()
{
    static QPointer<TContextHelpFilter> filter;
    if (filter || !qApp)
        return;
    filter = new TContextHelpFilter(qApp);
    qApp->installEventFilter(filter);
}

TFormAny *ActiveFormAny()
{
    return FormOf(QApplication::activeWindow());
}

// ---- TFormAny ----

TFormAny::TFormAny(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    QFont font = this->font();
    font.setFamily(QStringLiteral("Liberation Sans"));
    setFont(font);
    InstallContextHelp();
}

TFormAny::~TFormAny() = default;

int TFormAny::GetPictureIndex(bool, int)
{
    return -1;
}

void TFormAny::ApplySettings() {}

void TFormAny::HandleException(const std::exception &) {}

void TFormAny::UpdateState() {}

void TFormAny::GetCellParamsBridgeStateColor(TDBGridEh *grid, int row, TColumnEh *column, TGridDrawState state,
                                             QColor &background)
{
    TVelmarodConfig *config = GetConfig();
    if (!config || !config->UseColorBridgeStateView() || !column)
        return;
    if (state & (gdSelected | gdMarked) || background == grid->palette().color(QPalette::Highlight))
        return;
    TField *field = column->Field();
    if (!field)
        return;
    const auto color = BridgeStateCellColor(column->FieldName(), field->DataSet()->RowValue(row, field));
    if (color)
        background = TColorToQColor(TColor(*color));
}

void TFormAny::DBGridEHTitleBtnClick(TDBGridEh *grid, int column, TColumnEh *columnObject)
{
    if (!grid || !columnObject)
        return;
    switch (columnObject->Title.SortMarker) {
    case smNoneEh:
        columnObject->Title.SortMarker = smDownEh;
        break;
    case smDownEh:
        columnObject->Title.SortMarker = smUpEh;
        break;
    case smUpEh:
        columnObject->Title.SortMarker = smNoneEh;
        break;
    }
    grid->SetColumnSortMarker(column, columnObject->Title.SortMarker);
    ResortGridQuery(grid, column);
}

void TFormAny::DBGridColumnMoved(TDBGridEh *grid, int, int to)
{
    ResortGridQuery(grid, to);
}

void TFormAny::ResortGrid(TDBGridEh *grid)
{
    ResortGridQuery(grid, 1);
}

bool TFormAny::GridPictureDrawColumnCell(TDBGridEh *grid, QPainter *painter, const QRect &rect, int row, int column,
                                         TColumnEh *columnObject, TGridDrawState state)
{
    TVelmarodConfig *config = GetConfig();
    if (!config || !config->ShowPicture() || !columnObject)
        return false;
    if (column == 0) {
        painter->fillRect(rect, grid->palette().color(QPalette::Base));
        if (TImageList *images = columnObject->ImageList) {
            bool ok = false;
            const int value = columnObject->DisplayText(row).toInt(&ok);
            const int index = GetPictureIndex(state & gdSelected, ok ? value : 0);
            images->Draw(painter, rect.left() + 2, rect.top() + (rect.height() - 24) / 2, index);
        }
        return true;
    }
    if (column != 1)
        return false;
    QColor background = grid->palette().color(QPalette::Base);
    QColor text = grid->palette().color(QPalette::Text);
    if (state & (gdSelected | gdMarked)) {
        background = grid->palette().color(QPalette::Highlight);
        text = grid->palette().color(QPalette::HighlightedText);
    }
    painter->fillRect(rect, background);
    painter->setPen(text);
    painter->drawText(rect.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                      columnObject->DisplayText(row));
    if ((state & gdSelected) && grid->hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(grid);
        focus.rect = rect.adjusted(0, 0, -1, -1);
        grid->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, grid);
    }
    return true;
}

void TFormAny::BindGrid(TDBGridEh *grid, int bindings)
{
    if (bindings & gbSorting) {
        for (const auto &column : grid->Columns())
            column->Title.TitleButton = true;
        grid->OnTitleBtnClick.Set(this, &TFormAny::DBGridEHTitleBtnClick);
        grid->OnColumnMoved.Set(this, &TFormAny::DBGridColumnMoved);
    }
    if (bindings & gbStateColors)
        grid->OnGetCellParams.Set(
            this, [this](TDBGridEh *g, int row, TColumnEh *column, TGridDrawState state, QFont &, QColor &background) {
                GetCellParamsBridgeStateColor(g, row, column, state, background);
            });
    if (bindings & gbPictures)
        grid->OnDrawColumnCell.Set(this, &TFormAny::GridPictureDrawColumnCell);
}

void TFormAny::AnyTableCommit(TDataSet *dataSet)
{
    SaveDataSetChanges(dataSet);
}

void TFormAny::Set_EditDate(TDataSet *dataSet)
{
    StampEditDate(dataSet);
}

void TFormAny::ShowContextHelp(QWidget *control, QPoint screenPoint)
{
    if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
        return;
    const int context = ResolveHelpContext(control ? control : this, screenPoint);
    if (context != 0)
        ShowHelpPopup(context);
}

int TFormAny::MenuItemHelpContext(const QAction *action) const
{
    if (!action)
        return 0;
    if (const int context = ContextOf(action))
        return context;
    // The same command in one of the form's popup menus.
    for (const QMenu *menu : findChildren<QMenu *>())
        for (const QAction *item : menu->actions())
            if (item != action && !item->text().isEmpty() && item->text() == action->text())
                if (const int context = ContextOf(item))
                    return context;
    return 0;
}

void TFormAny::reject()
{
    done(mrCancel);
}

bool TFormAny::event(QEvent *event)
{
    if (event->type() == QEvent::EnterWhatsThisMode)
        SetApplicationHint(ContextHelpPrompt());
    return QDialog::event(event);
}

void TFormAny::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1 && !(event->modifiers() & Qt::ControlModifier)) {
        Guard(this, [&] { ShowContextHelp(QApplication::focusWidget(), QCursor::pos()); });
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- Dialog frames ----

TFormAnyDialog::TFormAnyDialog(QWidget *parent)
    : TFormAny(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                           | Qt::WindowContextHelpButtonHint)
{
    auto *layout = new QVBoxLayout(this);
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("PnlClient"));
    layout->addWidget(m_client, 1);
    PnlBottom = new QWidget(this);
    PnlBottom->setObjectName(QStringLiteral("PnlBottom"));
    auto *bottom = new QHBoxLayout(PnlBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    PnlButtons = new QWidget(PnlBottom);
    PnlButtons->setObjectName(QStringLiteral("PnlButtons"));
    bottom->addStretch();
    bottom->addWidget(PnlButtons);
    BtnOK = MakeButton(PnlButtons, QStringLiteral("BtnOK"), QStringLiteral("OK"), 10006);
    BtnOK->setDefault(true);
    BtnCancel = MakeButton(PnlButtons, QStringLiteral("BtnCancel"), QStringLiteral("Отмена"), 10007);
    AddButtons(PnlButtons, {BtnOK, BtnCancel});
    layout->addWidget(PnlBottom);
    connect(BtnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

TFormAnyAction::TFormAnyAction(QWidget *parent)
    : TFormAny(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    auto *layout = new QVBoxLayout(this);
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("PnlClient"));
    layout->addWidget(m_client, 1);
    PnlActionButtons = new QWidget(this);
    PnlActionButtons->setObjectName(QStringLiteral("PnlActionButtons"));
    BtnStart = MakeButton(PnlActionButtons, QStringLiteral("BtnStart"), QStringLiteral("З&апуск"));
    BtnStart->setToolTip(QStringLiteral("Начать процесс печати документа"));
    BtnStart->setDefault(true);
    BtnClose = MakeButton(PnlActionButtons, QStringLiteral("BtnClose"), QStringLiteral("Закрыть"));
    BtnClose->setToolTip(QStringLiteral("Закрыть окно печати документов"));
    BtnOptions = MakeButton(PnlActionButtons, QStringLiteral("BtnOptions"), QStringLiteral("&Дополнительно..."));
    BtnOptions->setToolTip(QStringLiteral("Задать параметры печати"));
    AddButtons(PnlActionButtons, {BtnStart, BtnClose, BtnOptions});
    layout->addWidget(PnlActionButtons);
    connect(BtnClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

// ---- Forms with field-list editors ----

TFormWithEditForm::TFormWithEditForm(QWidget *parent, Qt::WindowFlags flags)
    : TFormAny(parent, flags)
{}

void TFormWithEditForm::UpdateWindow()
{
    repaint();
}

void SetEditorOptionsDialog(TEditorOptionsDialog dialog)
{
    EditorOptionsDialog() = std::move(dialog);
}

void TFormWithEditForm::ItemPopEditFormPropertyClick()
{
    if (!EditorOptionsDialog()) {
        ShowUnfinishedNotice();
        return;
    }
    const bool accepted = EditorOptionsDialog()(this);
    UpdateState();
    if (!accepted)
        return;
    ApplySettings();
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top != this && top->objectName() == QStringLiteral("FormMain"))
            if (auto *form = qobject_cast<TFormAny *>(top))
                form->ApplySettings();
}

void SetFieldToolDispatch(TFieldToolDispatch dispatch)
{
    FieldToolDispatch() = std::move(dispatch);
}

void TFormWithEditForm::DBInpListBoxCallFieldTools(TInpListBox *listBox, TInpEdit *editor, int lookId)
{
    if (listBox && FieldToolDispatch().CallFieldTools)
        FieldToolDispatch().CallFieldTools(this, listBox, editor, lookId);
}

void TFormWithEditForm::DBInpListBoxCallFieldHelp(TInpListBox *listBox, const QString &dbName, const QString &fieldName)
{
    if (FieldToolDispatch().CallFieldHelp)
        FieldToolDispatch().CallFieldHelp(this, listBox, dbName, fieldName);
}

void TFormWithEditForm::BindListBox(TInpListBox *listBox)
{
    listBox->SetOnCallFieldTools(this, [this](TInpListBox *box, TInpEdit *editor, int lookId) {
        DBInpListBoxCallFieldTools(box, editor, lookId);
    });
    listBox->SetOnCallFieldHelp(this, [this](TInpListBox *box, const QString &dbName, const QString &fieldName) {
        DBInpListBoxCallFieldHelp(box, dbName, fieldName);
    });
}

void TFormWithEditForm::CalcRecNo(TDataSet *dataSet)
{
    if (TField *field = dataSet->FindField(QStringLiteral("RecNo")))
        field->SetAsInteger(dataSet->RecNo());
}

void TFormWithEditForm::CalcRecNoAndCount(TDataSet *dataSet)
{
    CalcRecNo(dataSet);
    if (TField *field = dataSet->FindField(QStringLiteral("RecNoAndCount")))
        field->SetAsString(QStringLiteral("%1 (%2)").arg(dataSet->RecNo()).arg(dataSet->RecordCount()));
}

void TFormWithEditForm::UpdateFieldToolItem(TInpListBox *listBox, QAction *item, QMenu *menu)
{
    if (!item)
        return;
    const bool enabled = listBox && listBox->isVisible() && listBox->HasFieldTools();
    item->setEnabled(enabled);
    if (enabled) {
        item->setText(FieldToolItemCaption(listBox->CurrentLineCaption()));
        item->setStatusTip(QStringLiteral("Редактирование поля с помощью диалога"));
    } else {
        item->setText(QStringLiteral("Изменить поле..."));
        item->setStatusTip(QStringLiteral("Нельзя редактировать текущее поле с помощью диалога"));
    }
    if (menu)
        menu->setDefaultAction(enabled ? item : nullptr);
}

TFormWithEditForm::TEditFormMenu TFormWithEditForm::CreateEditFormMenu(TInpListBox *listBox, QWidget *menuParent,
                                                                       QWidget *shortcutHost,
                                                                       Qt::ShortcutContext context)
{
    TEditFormMenu menu;
    menu.Menu = new QMenu(menuParent);
    menu.Menu->setObjectName(QStringLiteral("PopEditForm"));
    menu.CaseTable = menu.Menu->addAction(QStringLiteral("Изменить поле..."));
    menu.CaseTable->setObjectName(QStringLiteral("ItemPopEditFormCaseTable"));
    menu.CaseTable->setShortcut(QKeySequence(Qt::Key_F4));
    menu.CaseTable->setProperty("HelpContext", 5550);
    menu.Menu->setDefaultAction(menu.CaseTable);
    menu.HelpOnField = menu.Menu->addAction(QStringLiteral("&Справка по полю..."));
    menu.HelpOnField->setObjectName(QStringLiteral("ItemPopEditFormHelpOnField"));
    menu.HelpOnField->setStatusTip(QStringLiteral("Получение информации о выбранном поле"));
    menu.HelpOnField->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    menu.HelpOnField->setProperty("HelpContext", 5555);
    menu.PropertyLine1 = menu.Menu->addSeparator();
    menu.PropertyLine1->setObjectName(QStringLiteral("ItemPopEditFormPropertyLine1"));
    menu.PropertyLine1->setStatusTip(QStringLiteral("Команды редактора формы"));
    menu.Property = menu.Menu->addAction(QStringLiteral("Сво&йства..."));
    menu.Property->setObjectName(QStringLiteral("ItemPopEditFormProperty"));
    menu.Property->setStatusTip(QStringLiteral("Задание параметров редактора данных"));
    menu.Property->setProperty("HelpContext", 5565);
    for (QAction *action : {menu.CaseTable, menu.HelpOnField}) {
        action->setShortcutContext(context);
        shortcutHost->addAction(action);
    }
    connect(menu.CaseTable, &QAction::triggered, this,
            [this, listBox] { Guard(this, [listBox] { listBox->CallFieldTools(); }); });
    connect(menu.HelpOnField, &QAction::triggered, this,
            [this, listBox] { Guard(this, [listBox] { listBox->HelpOnField(); }); });
    connect(menu.Property, &QAction::triggered, this,
            [this] { Guard(this, [this] { ItemPopEditFormPropertyClick(); }); });
    connect(menu.Menu, &QMenu::aboutToShow, this,
            [listBox, menu] { UpdateFieldToolItem(listBox, menu.CaseTable, menu.Menu); });
    // After the menu F4 must reach the field tools again.
    connect(menu.Menu, &QMenu::aboutToHide, this, [menu] {
        menu.CaseTable->setEnabled(true);
        menu.Menu->setDefaultAction(menu.CaseTable);
    });
    listBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(listBox, &QWidget::customContextMenuRequested, this,
            [listBox, menu](QPoint pos) { menu.Menu->popup(listBox->mapToGlobal(pos)); });
    return menu;
}

// ---- The input form ----

TFormAnyInput::TFormAnyInput(QWidget *parent, Qt::WindowFlags flags)
    : TFormWithEditForm(parent, flags)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PnlInput = new QWidget(this);
    PnlInput->setObjectName(QStringLiteral("PnlInput"));
    auto *inputLayout = new QVBoxLayout(PnlInput);
    inputLayout->setContentsMargins(0, 0, 0, 0);
    PnlBack = new QWidget(PnlInput);
    PnlBack->setObjectName(QStringLiteral("PnlBack"));
    auto *backLayout = new QVBoxLayout(PnlBack);
    backLayout->setContentsMargins(0, 0, 0, 0);
    DBInpListBox = new TDBInpListBox(PnlBack);
    DBInpListBox->setObjectName(QStringLiteral("DBInpListBox"));
    DBInpListBox->SetDividePos(220);
    QPalette palette = DBInpListBox->palette();
    palette.setColor(QPalette::Disabled, QPalette::Text, palette.color(QPalette::Midlight));
    palette.setColor(QPalette::Base, palette.color(QPalette::Base));
    DBInpListBox->setPalette(palette);
    backLayout->addWidget(DBInpListBox);
    inputLayout->addWidget(PnlBack);
    layout->addWidget(PnlInput, 1);

    const TEditFormMenu menu = CreateEditFormMenu(DBInpListBox, PnlBack, this, Qt::WindowShortcut);
    PopEditForm = menu.Menu;
    ItemPopEditFormCaseTable = menu.CaseTable;
    ItemPopEditFormHelpOnField = menu.HelpOnField;
    ItemPopEditFormPropertyLine1 = menu.PropertyLine1;
    ItemPopEditFormProperty = menu.Property;
    PnlBack->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PnlBack, &QWidget::customContextMenuRequested, this,
            [this](QPoint pos) { PopEditForm->popup(PnlBack->mapToGlobal(pos)); });

    DBInpListBox->SetInpTitles(&DBTitlesEditForm);
    BindListBox(DBInpListBox);
    ApplySettings();
}

TFormAnyInput::~TFormAnyInput()
{
    DBInpListBox->ClearInpTitles();
}

void TFormAnyInput::ApplySettings()
{
    if (TVelmarodConfig *config = GetConfig()) {
        if (config->EditorFont())
            DBInpListBox->setFont(config->EditorFont()->ToQFont());
        TInpListBoxColors colors;
        for (int i = 0; i < int(colors.size()); ++i)
            colors[std::size_t(i)] = config->Color(i + 1);
        DBInpListBox->SetColors(colors);
        for (QAction *action : PopEditForm->actions())
            action->setIconVisibleInMenu(config->ShowPictureMenu());
    }
    DBInpListBox->SetWantReturns(false);
}

void TFormAnyInput::showEvent(QShowEvent *event)
{
    TFormWithEditForm::showEvent(event);
    FormShow();
}

void TFormAnyInput::FormShow()
{
    const int half = DBInpListBox->ClientWidth() / 2;
    // The same position would not lay the lines out again.
    DBInpListBox->SetDividePos(DBInpListBox->DividePos() == half ? half + 1 : half);
}

// ---- The one-record dialog ----

TFormDlgInput::TFormDlgInput(QWidget *parent)
    : TFormAnyInput(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                                | Qt::WindowContextHelpButtonHint)
{
    setModal(true);
    resize(438, 316);
    SourceEditForm = new TDataSource(this);
    SourceEditForm->setObjectName(QStringLiteral("SourceEditForm"));
    DBTitlesEditForm.SetDbName(QStringLiteral("PSystemDB"));
    PnlBottom = new QWidget(this);
    PnlBottom->setObjectName(QStringLiteral("PnlBottom"));
    BtnOK = MakeButton(PnlBottom, QStringLiteral("BtnOK"), QStringLiteral("OK"), 10006);
    BtnCancel = MakeButton(PnlBottom, QStringLiteral("BtnCancel"), QStringLiteral("Отмена"), 10007);
    AddButtons(PnlBottom, {BtnOK, BtnCancel});
    PnlBottom->layout()->setContentsMargins(6, 6, 6, 6);
    layout()->addWidget(PnlBottom);
    BtnOK->setEnabled(false);
    connect(BtnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    SourceEditForm->OnStateChange.Set(this, [this](TDataSource *) { UpdateButtons(); });
}

TFormDlgInput::~TFormDlgInput()
{
    ReleaseDataSet();
}

int TFormDlgInput::ShowModal()
{
    if (!EditDataSet)
        throw Exception(QStringLiteral("Ошибка настройки формы редактирования"));
    ReleaseDataSet();
    m_boundDataSet = EditDataSet;
    if (!EditDataSet->BeforePost)
        EditDataSet->BeforePost.Set(this, &TFormDlgInput::Set_EditDate);
    if (!EditDataSet->AfterPost)
        EditDataSet->AfterPost.Set(this, &TFormDlgInput::AnyTableCommit);
    SourceEditForm->SetDataSet(EditDataSet);
    // The creator loaded the descriptions after the list box was made: link them anew.
    DBInpListBox->ClearInpTitles();
    DBInpListBox->SetInpTitles(&DBTitlesEditForm);
    DBInpListBox->SetDataSource(SourceEditForm);
    if (EditDataSet->State() == dsInsert)
        DBInpListBox->FillDefaultValues();
    UpdateButtons();
    return ExecModal(this);
}

void TFormDlgInput::ReleaseDataSet()
{
    // Only empty events were set, so what this dialog owns there was empty before.
    if (m_boundDataSet) {
        if (m_boundDataSet->BeforePost.Owner() == this)
            m_boundDataSet->BeforePost.Clear();
        if (m_boundDataSet->AfterPost.Owner() == this)
            m_boundDataSet->AfterPost.Clear();
    }
    m_boundDataSet = nullptr;
    DBInpListBox->SetDataSource(nullptr);
    SourceEditForm->SetDataSet(nullptr);
}

void TFormDlgInput::UpdateButtons()
{
    const TDataSet *dataSet = SourceEditForm->DataSet();
    BtnOK->setEnabled(dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert));
}

bool TFormDlgInput::CloseQuery(int result)
{
    TDataSet *dataSet = SourceEditForm->DataSet();
    if (!dataSet || (dataSet->State() != dsEdit && dataSet->State() != dsInsert))
        return true;
    DBInpListBox->PostLineValue(DBInpListBox->CurrentLine());
    if (result == mrOk)
        return true;
    return ShowMessageBox(QStringLiteral("Изменения будут потеряны!\r\rЗакрыть окно без сохранения изменений?"),
                          QStringLiteral("Отмена изменений"), MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
           == IDYES;
}

void TFormDlgInput::done(int result)
{
    if (result != mrOk)
        result = mrCancel;
    try {
        if (!CloseQuery(result))
            return;
        TDataSet *dataSet = SourceEditForm->DataSet();
        if (!dataSet || (dataSet->State() != dsEdit && dataSet->State() != dsInsert)) {
            result = mrCancel;
        } else if (result == mrOk) {
            dataSet->Post();
        } else {
            dataSet->Cancel();
        }
        if (dataSet)
            FlushDataSet(dataSet);
    } catch (...) {
        // The record stays in the dialog; the error is shown by the application's handler.
        HandleCurrentException(this);
        return;
    }
    TFormAnyInput::done(result);
    ReleaseDataSet();
}

void TFormDlgInput::HandleException(const std::exception &error)
{
    for (QObject *owner = parent(); owner; owner = owner->parent())
        if (auto *form = qobject_cast<TFormAny *>(owner)) {
            form->HandleException(error);
            return;
        }
}
