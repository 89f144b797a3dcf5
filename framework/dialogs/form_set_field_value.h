#pragma once

// The standard-values picker: the value groups of the system database, each a
// titled list of standard texts, one of which the field tools offer for a
// line; the chosen text replaces the line's text or is added to it.
//
// One instance lives for the whole run (created at start-up, registered with
// SetFormSetFieldValue); the groups are read once by LoadFromDatabase.

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class QLabel;
class QPushButton;
class QRadioButton;
class TMyListBox;

// One value group as read from the system tables.
struct TValueGroup
{
    QString Name;
    int MaxSize = 0; // 0 or less: no cut
    QStringList Texts;
};

// Pairs group rows and item rows by number: group k (in Group_No order) takes
// the items whose Item_GroupNo equals its Group_No, in their given order. Items
// of a number without a group are left out.
struct TValueGroupRow
{
    qint64 Number = 0;
    QString Name;
    int MaxSize = 0;
};
struct TValueItemRow
{
    qint64 GroupNo = 0;
    QString Text;
};
std::vector<TValueGroup> PairValueGroups(const QList<TValueGroupRow> &groups, const QList<TValueItemRow> &items);

// The text a group hands out: cut to maxSize characters when maxSize is above 0.
QString CutValueText(const QString &text, int maxSize);

class TFormSetFieldValue : public QDialog
{
    Q_OBJECT
public:
    explicit TFormSetFieldValue(QWidget *parent = nullptr);
    ~TFormSetFieldValue() override;

    // Reads the value groups from "$GrpItem" and "$FldItem" of the database
    // `aliasName`, replacing those read before. Database errors pass on.
    void LoadFromDatabase(const QString &aliasName);
    int GetGroupCount() const { return int(m_groups.size()); }
    // Shows group `index` (0-based); ignored outside the groups.
    void SelectGroup(int index);
    // The selected text, cut to the group's maximum size.
    QString GetValueText() const;
    // True while "Заменить" is chosen (else the text is added at the caret).
    bool ReplaceText() const;
    // OK can be pressed (the line can take a value).
    void SetCanChoose(bool canChoose);
    bool CanChoose() const;
    const std::vector<TValueGroup> &Groups() const noexcept { return m_groups; }

    QLabel *LabelTitle = nullptr;
    TMyListBox *ListBox = nullptr;
    QRadioButton *RadioReplaceText = nullptr;
    QRadioButton *RadioAddText = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnCancel = nullptr;

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void LoadValueGroups(const std::vector<TValueGroup> &groups);
    std::vector<TValueGroup> m_groups;
    int m_maxSize = 0;
};

// The picker of the run; nullptr until one is registered. Not owned here.
TFormSetFieldValue *FormSetFieldValue();
void SetFormSetFieldValue(TFormSetFieldValue *form);
