#pragma once

// The program's help: a help context number shown as a pop-up beside the
// pointer or as a topic in the help window. The help window installs itself
// as the handler; without one a pop-up names the missing topic. Tests install
// a recorder.

#include <QString>

#include <functional>

// The context that tells the form's help to take the control under the pointer.
constexpr int HelpContextUnderMouse = 2000000000;

enum class THelpKind
{
    Popup,
    Topic,
    Contents,
};

using THelpHandler = std::function<void(THelpKind kind, int context)>;
void SetHelpHandler(THelpHandler handler);

void ShowHelpPopup(int context);
void ShowHelpTopic(int context);
void ShowHelpContents();
