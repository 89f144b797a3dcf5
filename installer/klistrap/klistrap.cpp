#include "installer/klistrap/klistrap.h"

#include <system_error>
#include <thread>

#include <unistd.h>

namespace {

// Only a name in the current folder: the helper never removes anything elsewhere.
bool IsPlainFileName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

int RunKlistrap(const std::vector<std::string> &arguments, const std::filesystem::path &self,
                const std::filesystem::path &folder, const TKlistrapSystem &system)
{
    if (arguments.size() != 1 || !IsPlainFileName(arguments.front()))
        return 0;
    const auto start = system.Now();
    while (system.ParentRuns()) {
        if (system.Now() - start > KlistrapMaxWait)
            return 0;
        system.Sleep(std::chrono::milliseconds(50));
    }
    std::error_code ignored;
    std::filesystem::remove(folder / arguments.front(), ignored);
    std::filesystem::remove(self, ignored);
    // remove() takes a folder only when it is empty.
    std::filesystem::remove(folder, ignored);
    return 0;
}

TKlistrapSystem KlistrapRealSystem(const std::filesystem::path &runFile)
{
    const pid_t parent = ::getppid();
    std::error_code error;
    const std::filesystem::path parentFile =
        std::filesystem::read_symlink("/proc/" + std::to_string(parent) + "/exe", error);
    const bool parentIsRun = !error && std::filesystem::equivalent(parentFile, runFile, error) && !error;
    return {
        [] { return std::chrono::steady_clock::now(); },
        // An ended parent hands its children to another process.
        [parent, parentIsRun] { return parentIsRun && ::getppid() == parent; },
        [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
    };
}
