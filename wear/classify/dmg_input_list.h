#pragma once

// The field list of the barrier and railing dialogs: one line per field, its title from the field descriptions of
// a system table ("$FIELDS"), its value beside it; only the input lines take edits.

#include <QStringList>
#include <QTableWidget>

class QAction;
class QMenu;

#include <functional>
#include <optional>

class TDmgInputList : public QTableWidget
{
    Q_OBJECT
public:
    struct TLine
    {
        QString FieldName;
        bool Input = false;
    };
    // The titles come from the descriptions of `titlesTable` in the system database; a field it does not
    // describe shows its name.
    TDmgInputList(const QString &titlesTable, const QList<TLine> &lines, QWidget *parent = nullptr);

    int LineOf(const QString &fieldName) const;
    QString Title(int line) const;
    QString ValueText(int line) const;
    void SetValueText(int line, const QString &text);
    // The text typed into an input line (the line's old text is back when this raises).
    std::function<void(int line, const QString &text)> OnEdited;

    // The pop-up of the list: the help of the current line's field description (Ctrl+F1).
    QMenu *PopEditForm = nullptr;
    QAction *ItemPopEditFormHelpOnField = nullptr;
    void HelpOnField();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void ItemChanged(QTableWidgetItem *item);

    QString m_titlesTable;
    QString m_titlesDb;
    QList<TLine> m_lines;
    QStringList m_values;
    bool m_setting = false;
};

// A typed real with either separator; empty text is 0. None for anything else.
std::optional<double> ParseRealText(const QString &text);
// A real as the lists show it: `digits` decimals, trailing zeros dropped.
QString RealText(double value, int digits);
