#pragma once

// "Состав текущей базы данных": the record counts of the open working database in a read-only list, with
// "Копировать" putting the list on the clipboard under the database's line.

#include "framework/forms/form_frames.h"

#include <QList>
#include <QString>

class QAction;
class QMenu;
class TDatabase;
class TInpStringsBox;
class TQuery;

// One count of the list: its label and the field of the contents query.
struct TDbContentsItem
{
    const char *Label;
    const char *Field;
};
// The counts in the order shown: 15 of the passport, then 4 of the wear data.
const QList<TDbContentsItem> &DbContentsItems();
// The statement of the counts: one row, a field per count.
QString DbContentsSql();

class TFormShowDBContents : public TFormAnyDialog
{
    Q_OBJECT
public:
    explicit TFormShowDBContents(QWidget *parent = nullptr);

    // The header of the copied text (the main window's database line).
    QString HeaderText;

    TInpStringsBox *InpBoxDBContents = nullptr;
    TQuery *QueryDBContents = nullptr;
    QMenu *PopupContents = nullptr;
    QAction *ItemCopy = nullptr;

    // Reads the counts into the list (once; done when first shown).
    void FormShow();
    void ItemCopyClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_filled = false;
};
