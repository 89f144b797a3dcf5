/*
 * Shows fields as a two-column table and passes edits to its owner without accepting them itself.
 * The accepted texts live in m_values, indexed like m_lines, and the cells mirror them. An edit
 * first restores the accepted text and then calls OnEdited; the new text stays only if the owner
 * hands it to SetValueText. Two free functions turn typed text into a real and a real into list
 * text.
 */
#include "wear/classify/dmg_input_list.h"

#include "framework/dialogs/form_field_help.h"
#include "framework/fields/inp_titles.h"
#include "platform/text/format.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QScopedValueRollback>

#include <cmath>
#include <optional>

TDmgInputList::TDmgInputList(const QString &titlesTable, const QList<TLine> &lines, QWidget *parent)
    : QTableWidget(int(lines.size()), 2, parent)
    , m_titlesTable(titlesTable)
    , m_lines(lines)
{
    TDBInpTitles titles;
    titles.SetTableName(titlesTable);
    m_titlesDb = titles.DbName();
    setHorizontalHeaderLabels({QStringLiteral("Параметр"), QStringLiteral("Значение")});
    verticalHeader()->setVisible(false);
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    setColumnWidth(1, 160);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(true);
    const QScopedValueRollback setting(m_setting, true);
    for (int i = 0; i < lines.size(); ++i) {
        QString title = lines[i].FieldName;
        // The field name is matched without regard to case, and the last matching description
        // wins. LineOf, in contrast, needs the exact case.
        for (int t = 0; t < titles.GetCount(); ++t)
            if (titles.GetFieldName(t).compare(lines[i].FieldName, Qt::CaseInsensitive) == 0)
                title = titles.GetTitle(t);
        auto *name = new QTableWidgetItem(title);
        name->setFlags(Qt::ItemIsEnabled);
        setItem(i, 0, name);
        auto *value = new QTableWidgetItem;
        // Computed lines stay selectable, so they can be the current line for the field help, but
        // the missing editable flag keeps typing out.
        value->setFlags(lines[i].Input ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                       : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (!lines[i].Input)
            value->setBackground(palette().window());
        setItem(i, 1, value);
        m_values << QString();
    }
    resizeRowsToContents();
    // Connected after the cells are filled, so building the list reports no edits.
    ConnectGuarded(this, &QTableWidget::itemChanged, this, &TDmgInputList::ItemChanged);

    PopEditForm = new QMenu(this);
    PopEditForm->setObjectName(QStringLiteral("PopEditForm"));
    ItemPopEditFormHelpOnField = PopEditForm->addAction(QStringLiteral("&Справка по полю..."));
    ItemPopEditFormHelpOnField->setObjectName(QStringLiteral("ItemPopEditFormHelpOnField"));
    ItemPopEditFormHelpOnField->setStatusTip(QStringLiteral("Получение информации о выбранном поле"));
    ItemPopEditFormHelpOnField->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    ItemPopEditFormHelpOnField->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    ItemPopEditFormHelpOnField->setProperty("HelpContext", 5555);
    // The action must belong to the list as well as to the menu, or Ctrl+F1 would not work from
    // the focused list.
    addAction(ItemPopEditFormHelpOnField);
    ConnectGuarded(ItemPopEditFormHelpOnField, &QAction::triggered, this, [this] { HelpOnField(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area gives this position in viewport coordinates, so the viewport does the mapping;
    // the list itself would shift the menu by its header and frame.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](QPoint pos) { PopEditForm->popup(viewport()->mapToGlobal(pos)); });
}

void TDmgInputList::HelpOnField()
{
    // The row is -1 while no cell is current.
    const int line = currentRow();
    if (line < 0 || line >= m_lines.size())
        return;
    TFormFieldHelp dialog(this);
    dialog.OpenDatabase(m_titlesDb);
    dialog.LocateField(m_titlesTable, m_lines[line].FieldName);
    ExecModal(&dialog);
}

void TDmgInputList::resizeEvent(QResizeEvent *event)
{
    QTableWidget::resizeEvent(event);
    // The titles wrap at the width the list now has.
    resizeRowsToContents();
}

int TDmgInputList::LineOf(const QString &fieldName) const
{
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].FieldName == fieldName)
            return i;
    return -1;
}

QString TDmgInputList::Title(int line) const
{
    return item(line, 0) ? item(line, 0)->text() : QString();
}

QString TDmgInputList::ValueText(int line) const
{
    return m_values.value(line);
}

void TDmgInputList::SetValueText(int line, const QString &text)
{
    if (line < 0 || line >= m_values.size())
        return;
    // setText emits itemChanged at once. The flag makes ItemChanged ignore it, and the rollback
    // restores the earlier state even when calls nest.
    const QScopedValueRollback setting(m_setting, true);
    m_values[line] = text;
    item(line, 1)->setText(text);
}

void TDmgInputList::ItemChanged(QTableWidgetItem *changed)
{
    if (m_setting || changed->column() != 1)
        return;
    const int line = changed->row();
    const QString typed = changed->text();
    // itemChanged also fires for changes other than text, and for an edit that ends with the same
    // text; neither is reported.
    if (typed == m_values.value(line))
        return;
    // The old text stands until the owner takes the new one.
    SetValueText(line, m_values.value(line));
    // With "5" accepted and "7" typed, the cell already shows "5" again when the owner receives
    // "7".
    if (OnEdited)
        OnEdited(line, typed);
}

std::optional<double> ParseRealText(const QString &text)
{
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0.0;
    // "1,5" and "1.5" both give 1.5. "1,234.5" becomes "1.234.5" and is refused, so a comma does
    // not work as a thousands separator.
    trimmed.replace(u',', u'.');
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    // Qt also parses "inf" and "nan" as numbers, hence the separate test for a finite value.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString RealText(double value, int digits)
{
    QString text = QString::number(value, 'f', digits);
    // With 2 digits 1.5 goes from "1.50" to "1.5" and 3 from "3.00" to "3". The test for a point
    // protects whole numbers: 100 with 0 digits must not shrink to "1".
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    // Shown with the program's decimal separator; either is read back.
    text.replace(u'.', DecimalSeparator());
    return text;
}
