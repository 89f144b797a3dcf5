#pragma once

// The link to the road-map program (setting TrivolyEXE): it is started with
// the bridge number as its one argument. A running map program is not looked
// for; the program itself shows the bridge it was started with.

#include <QString>
#include <QStringList>

#include <functional>

enum class TMapStartResult
{
    Started,
    NotStarted,
    // The user gave up looking for the program and was told so already.
    Cancelled,
};

// What the map link asks of its surroundings; an empty member uses the real thing.
struct TMapProgram
{
    // The caption of the question before the map opens: the main window's (empty: the application title).
    QString Caption;
    // The file the user picked when looking for the program (starting at `file`), empty when cancelled.
    std::function<QString(const QString &file)> ChooseFile;
    // Starts the program without waiting for it; true when it started.
    std::function<bool(const QString &program, const QStringList &arguments)> Start;
};

// The arguments of the map program for a bridge: its number, none for -1.
QStringList MapProgramArguments(int bridgeNo);

// Asks whether to show the bridge on the map and starts the map program with
// it; says so when it cannot start. Bridge 0 does nothing.
void ShowBridgeOnMap(int bridgeNo, const TMapProgram &map = {});
// Starts the map program of the settings for the bridge (-1: none). A program
// file that is missing may be looked for; the file found is stored in the settings.
TMapStartResult StartMapProgram(int bridgeNo, const TMapProgram &map = {});
