#pragma once

// The field-help dialog: the help text of one field description of "$FIELDS"
// with its full caption, and the settings of that description (printing,
// required filling, limits, valid characters, default value), which the user
// may edit; OK posts the description, any other close cancels it.
//
// The dialog reads the descriptions of the database it is opened on; the
// working database (MainDatabaseName) tells which described tables exist.

#include "framework/forms/editor_forms.h"

#include <QList>
#include <QMap>
#include <QString>

#include <map>
#include <vector>

class QLabel;
class QMenu;
class QTextEdit;
class TMyPageControl;

// One row of "$FIELDS" as the caption walk sees it.
struct TCaptionRow
{
    QString Name;
    QString Number;
    QString Title;
    bool TitleNull = false;
};

// The caption shown above a field's help for row `index` of its table's rows
// (in Fld_Order): "Без названия" for no title; an indented title (leading
// blanks) is preceded by its parent captions, found walking backwards over
// the "NotField" rows and the numbered rows whose indentation differs from the
// current one, up to the first title without leading blanks; any other title
// unchanged.
QString FieldFullCaption(const QList<TCaptionRow> &rows, int index);

// Which of the setup lines a "Fld_Type" enables.
struct TSetupLineStates
{
    bool ValidChars = false;
    bool MinMax = false;
};
TSetupLineStates SetupLineStates(const QString &fieldType);

class TFormFieldHelp : public TFormWithEditForm
{
    Q_OBJECT
public:
    // The lookup id of the valid-characters line.
    static constexpr int ValidCharsLookId = 10000;

    explicit TFormFieldHelp(QWidget *parent = nullptr);
    ~TFormFieldHelp() override;

    // Reopens the queries on the descriptions of the database `aliasName`.
    void OpenDatabase(const QString &aliasName);
    // Goes to the description of `fieldName` in the table named `tableName` in
    // "$TABLES"; with an empty table name, to the first description of that
    // field in any table. False when there is none (the position stays).
    bool LocateField(const QString &tableName, const QString &fieldName);

    void ApplySettings() override;
    void done(int result) override;

    // The valid-characters dialog over Fld_ValidChars; OK writes the new set.
    void EditValidChars();

    TMyPageControl *PageControl = nullptr;
    QWidget *TabSheetHelp = nullptr;
    QWidget *TabSheetSetup = nullptr;
    QLabel *DBTextFullCaption = nullptr;
    QTextEdit *DBMemoHelp = nullptr;
    TDBInpListBox *DBInpListBoxSetup = nullptr;
    QMenu *PopEditForm = nullptr;
    QAction *ItemPopEditFormCaseTable = nullptr;
    QAction *ItemPopEditFormHelpOnField = nullptr;
    QAction *ItemPopEditFormProperty = nullptr;
    QLabel *LblAddHelp = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnCancel = nullptr;
    TQuery *QueryCalc = nullptr;
    TQuery *QueryTables = nullptr;
    TQuery *QueryHelp = nullptr;
    TTable *TblYesOrNo = nullptr;
    TDataSource *SourceHelp = nullptr;
    // The descriptions of the setup lines.
    TStringsInpTitles SetupTitles;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class THelpLink;
    void ShowCurrentHelpTopic();
    void BuildSetupTitles();
    void AddPersistentFields();
    void QueryHelpCalcFields(TDataSet *dataSet);
    void QueryHelpAfterScroll();
    void UpdateButtons();
    void LoadHelp(bool memoToo);
    void WriteHelp();
    void HelpTextEdited();
    void MoveField(int key);
    QString TableFolderText(const QString &tableName);

    std::unique_ptr<THelpLink> m_link;
    // Rows of "$FIELDS" by table number, in Fld_Order, and the place of each
    // (table, order) among them.
    std::map<int, QList<TCaptionRow>> m_captionRows;
    std::map<std::pair<int, double>, int> m_captionIndex;
    QMap<int, QString> m_tableNames;
    QMap<QString, QString> m_tableFolders;
    bool m_loadingMemo = false;
    bool m_memoModified = false;
    bool m_helpIsHtml = false;
};
