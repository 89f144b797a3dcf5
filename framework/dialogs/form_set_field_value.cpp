/*
 * Lets the user pick one standard text out of titled groups and choose whether it replaces or
 * extends what is there. Group and item rows are joined by number and then loaded into both
 * m_groups and the list box in one order, so a single index addresses a group in either. A load
 * comes first, then SelectGroup, which shows a list and sets the length limit that GetValueText
 * applies. The form is reached through a registered pointer that doesn't own it.
 */
#include "framework/dialogs/form_set_field_value.h"

#include "framework/controls/my_list_box.h"
#include "framework/forms/popup_menus.h"
#include "platform/db/dataset.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <map>

namespace {

QPointer<TFormSetFieldValue> &Instance()
{
    // A QPointer turns null by itself when the form is deleted, for instance by its parent, so
    // callers get nullptr afterwards and not a stale address.
    static QPointer<TFormSetFieldValue> instance;
    return instance;
}

} // namespace

TFormSetFieldValue *FormSetFieldValue()
{
    return Instance().data();
}

void SetFormSetFieldValue(TFormSetFieldValue *form)
{
    Instance() = form;
}

std::vector<TValueGroup> PairValueGroups(const QList<TValueGroupRow> &groups, const QList<TValueItemRow> &items)
{
    // By number, not by position: a group without items must not hand its
    // neighbours' lists to the groups after it.
    std::map<qint64, QStringList> byNumber;
    // Items keep their given order within a number. With groups 1, 2, 5 and items (1, a), (5, b),
    // (5, c), (7, d), the groups end up with {a}, {} and {b, c}, and d goes nowhere.
    for (const TValueItemRow &item : items)
        byNumber[item.GroupNo] << item.Text;
    std::vector<TValueGroup> result;
    result.reserve(std::size_t(groups.size()));
    for (const TValueGroupRow &group : groups) {
        TValueGroup value;
        value.Name = group.Name;
        value.MaxSize = group.MaxSize;
        // The list is copied, not moved out of the map, so two group rows with the same number
        // both get the full list.
        if (const auto found = byNumber.find(group.Number); found != byNumber.end())
            value.Texts = found->second;
        result.push_back(std::move(value));
    }
    return result;
}

QString CutValueText(const QString &text, int maxSize)
{
    // With maxSize 3, "abcdef" becomes "abc" and "ab" stays whole; with 0 or a negative size
    // nothing is cut.
    return maxSize > 0 ? text.left(maxSize) : text;
}

TFormSetFieldValue::TFormSetFieldValue(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormSetFieldValue"));
    setWindowTitle(QStringLiteral("Выбор значения для поля"));
    resize(440, 330);

    LabelTitle = new QLabel(this);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    LabelTitle->setWordWrap(true);
    QPalette titlePalette = LabelTitle->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::gray);
    LabelTitle->setPalette(titlePalette);

    ListBox = new TMyListBox(this);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    QPalette listPalette = ListBox->palette();
    listPalette.setColor(QPalette::Base, listPalette.color(QPalette::ToolTipBase));
    listPalette.setColor(QPalette::Text, listPalette.color(QPalette::ToolTipText));
    ListBox->setPalette(listPalette);

    RadioReplaceText = new QRadioButton(QStringLiteral("Заменить"), this);
    RadioReplaceText->setObjectName(QStringLiteral("RadioReplaceText"));
    RadioReplaceText->setChecked(true);
    RadioAddText = new QRadioButton(QStringLiteral("Добавить"), this);
    RadioAddText->setObjectName(QStringLiteral("RadioAddText"));

    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelTitle);
    layout->addWidget(ListBox, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(RadioReplaceText);
    bottom->addWidget(RadioAddText);
    bottom->addStretch(1);
    bottom->addWidget(BtnOK);
    bottom->addWidget(BtnCancel);
    layout->addLayout(bottom);

    // The buttons carry the help of the program's dialog buttons, which the popup shows.
    BtnOK->setProperty("HelpContext", 10006);
    BtnCancel->setProperty("HelpContext", 10007);
    ModuleNavMenu()->UsePopupWhatThis(this);

    connect(BtnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // A double click stands for OK, so it has to obey the same enabled state; otherwise it would
    // get round SetCanChoose(false).
    connect(ListBox, &QListWidget::itemDoubleClicked, this, [this] {
        if (BtnOK->isEnabled())
            done(mrOk);
    });
}

TFormSetFieldValue::~TFormSetFieldValue()
{
    // Unregisters before the base destructors run, so nobody can fetch a half-destroyed form. The
    // comparison keeps the registration of another instance when this one wasn't the registered
    // form.
    if (Instance() == this)
        Instance() = nullptr;
}

void TFormSetFieldValue::LoadFromDatabase(const QString &aliasName)
{
    TQuery queryGroupItem;
    queryGroupItem.setObjectName(QStringLiteral("QueryGroupItem"));
    queryGroupItem.SetDatabaseName(aliasName);
    // The row order matters: PairValueGroups doesn't sort, so the order of Group_No becomes the
    // index that SelectGroup takes, and Item_Code sets the order of the texts inside a group.
    queryGroupItem.SQL() << QStringLiteral("SELECT * FROM \"$GrpItem\" WHERE Group_No IS NOT NULL ORDER BY Group_No");
    TQuery queryFieldItem;
    queryFieldItem.setObjectName(QStringLiteral("QueryFieldItem"));
    queryFieldItem.SetDatabaseName(aliasName);
    queryFieldItem.SQL() << QStringLiteral("SELECT * FROM \"$FldItem\" ORDER BY Item_GroupNo, Item_Code");
    queryGroupItem.Open();
    queryFieldItem.Open();

    QList<TValueGroupRow> groups;
    // The fields are looked up once before the loop; reading them after each Next() gives the
    // values of the row then current.
    const TField *groupNo = queryGroupItem.FieldByName(QStringLiteral("Group_No"));
    const TField *groupName = queryGroupItem.FieldByName(QStringLiteral("Group_Name"));
    const TField *groupMaxSize = queryGroupItem.FieldByName(QStringLiteral("Group_MaxSize"));
    for (queryGroupItem.First(); !queryGroupItem.Eof(); queryGroupItem.Next())
        groups << TValueGroupRow{groupNo->Value().toLongLong(), groupName->AsString(), groupMaxSize->AsInteger()};

    QList<TValueItemRow> items;
    const TField *itemGroupNo = queryFieldItem.FieldByName(QStringLiteral("Item_GroupNo"));
    const TField *itemText = queryFieldItem.FieldByName(QStringLiteral("Item_Text"));
    for (queryFieldItem.First(); !queryFieldItem.Eof(); queryFieldItem.Next()) {
        // An item without a group number belongs to no group, so it's dropped here before its
        // value is turned into a number.
        if (!itemGroupNo->IsNull())
            items << TValueItemRow{itemGroupNo->Value().toLongLong(), itemText->AsString()};
    }
    // Both tables are in local lists by now, so an exception while reading them leaves the groups
    // loaded earlier, and the list box, untouched.
    LoadValueGroups(PairValueGroups(groups, items));
}

void TFormSetFieldValue::LoadValueGroups(const std::vector<TValueGroup> &groups)
{
    // The old lists must go before the new ones are added: SelectGroup passes a group index
    // straight to ShowList, which needs list k to hold the texts of m_groups[k].
    ListBox->ClearLists();
    m_groups = groups;
    // The limit of the formerly selected group no longer applies, so texts are handed out uncut
    // until SelectGroup is called again.
    m_maxSize = 0;
    for (const TValueGroup &group : m_groups) {
        const int list = ListBox->AddList();
        for (const QString &text : group.Texts)
            ListBox->AddItem(list, text);
    }
}

void TFormSetFieldValue::SelectGroup(int index)
{
    // With three groups only 0 to 2 pass. Any other index keeps the list, title and limit as they
    // are, so these three stay in step.
    if (index < 0 || index >= GetGroupCount())
        return;
    ListBox->ShowList(index);
    LabelTitle->setText(m_groups[std::size_t(index)].Name);
    m_maxSize = m_groups[std::size_t(index)].MaxSize;
}

QString TFormSetFieldValue::GetValueText() const
{
    // The cut is made on the way out; the list itself shows the full text.
    return CutValueText(ListBox->SelectedText(), m_maxSize);
}

bool TFormSetFieldValue::ReplaceText() const
{
    return RadioReplaceText->isChecked();
}

void TFormSetFieldValue::SetCanChoose(bool canChoose)
{
    // The button's enabled state is the only store of this permission; CanChoose and the
    // double-click handler read it back from there.
    BtnOK->setEnabled(canChoose);
}

bool TFormSetFieldValue::CanChoose() const
{
    return BtnOK->isEnabled();
}

void TFormSetFieldValue::reject()
{
    // Escape and the title bar's close button arrive here, and QDialog's own version would end
    // with its Rejected code. This gives them the same result as the cancel button.
    done(mrCancel);
}

void TFormSetFieldValue::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The same form can be shown again and again, so the focus is put back on the list at each
    // showing and doesn't stay on the button used last.
    ListBox->setFocus();
}
