#pragma once

// The program's help: a help context number shown as a pop-up beside the
// pointer or as a topic in the help window. Contexts fall into three help
// sets; each set is a folder of HTML topics named by number ("120.html") with
// a contents page ("contents.html"), under the help folder. A test may install
// a handler that takes every request instead.

#include <QString>
#include <QWidget>

#include <functional>

class QTextBrowser;

// The context that tells the form's help to take the control under the pointer.
constexpr int HelpContextUnderMouse = 2000000000;

enum class THelpKind
{
    Popup,
    Topic,
    Contents,
};

using THelpHandler = std::function<void(THelpKind kind, int context)>;
// An empty handler gives the requests back to the help service.
void SetHelpHandler(THelpHandler handler);

void ShowHelpPopup(int context);
void ShowHelpTopic(int context);
// The contents of the program's own help.
void ShowHelpContents();

enum class THelpSet
{
    Main,
    Wear,
    RepairPlanning,
};

// Above 65499 repair planning, above 49999 wear, else the program's own help.
THelpSet HelpSetOf(int context);
// The set's folder under the help folder: "main", "wear", "repair".
QString HelpSetFolderName(THelpSet set);
// The set's name as the user reads it.
QString HelpSetTitle(THelpSet set);

// The folder of the help sets: "help" beside the program's folder (where the
// build puts the topics of data/help) unless set; an empty folder restores that.
QString HelpFolder();
void SetHelpFolder(const QString &folder);
// The file of a topic; context 0 is the set's contents page.
QString HelpTopicFile(THelpSet set, int context);
// What a request shows when the set has no such topic (0: no contents page).
QString MissingHelpTopicText(THelpSet set, int context);
// The topic's HTML, or the missing-topic text when the file cannot be read.
QString HelpPopupText(int context);

// The help window: one for the run, made on the first topic shown, kept
// usable over a modal dialog (it becomes that dialog's window while the
// dialog lives). It ends with the application's event loop or when closed.
class THelpWindow : public QWidget
{
    Q_OBJECT
public:
    explicit THelpWindow(QWidget *parent = nullptr);

    // Shows the topic (context 0: the contents) of `set`; a missing one says so.
    void ShowTopic(THelpSet set, int context);
    THelpSet CurrentSet() const noexcept { return m_set; }
    int CurrentContext() const noexcept { return m_context; }

    QTextBrowser *Browser = nullptr;

private:
    THelpSet m_set = THelpSet::Main;
    int m_context = 0;
};

// The open help window, or nullptr.
THelpWindow *HelpWindow();
// Closes (and deletes) the help window when there is one.
void CloseHelpWindow();
