#pragma once

// klistrap: removes the uninstaller's file, itself and their folder once the uninstaller has ended.
// Started by Run at the end of an uninstallation from the installed copy, in Run's folder, with one
// argument: Run's file name. Plain C++ (no Qt, no shell): the removals are std::filesystem calls.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// What the helper asks of the system; tests pass their own clock and parent.
struct TKlistrapSystem
{
    std::function<std::chrono::steady_clock::time_point()> Now;
    // True while the process that started the helper still runs.
    std::function<bool()> ParentRuns;
    std::function<void(std::chrono::milliseconds)> Sleep;
};

// How long the helper waits for its parent at most.
inline constexpr std::chrono::seconds KlistrapMaxWait{15};

// The helper's run. `arguments` without the program name; `self` the helper's own file; `folder` the current
// folder. With exactly one argument, a plain file name, it waits (at most KlistrapMaxWait, on a monotonic clock)
// until the parent has ended, then removes that file in `folder`, `self`, and `folder` when it is left empty.
// A parent still running at the end of the wait, or any other argument list, removes nothing. Always 0.
int RunKlistrap(const std::vector<std::string> &arguments, const std::filesystem::path &self,
                const std::filesystem::path &folder, const TKlistrapSystem &system);

// The helper's own system: the steady clock, a real sleep, and as the parent the process that started it while
// that process still runs `runFile` (a parent that ended before the helper looked hands it to another process).
TKlistrapSystem KlistrapRealSystem(const std::filesystem::path &runFile);
