// klistrap <file>: see klistrap.h.
#include "installer/klistrap/klistrap.h"

#include <system_error>

int main(int argc, char **argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = std::filesystem::current_path(error);
    // An empty path stands for a failed lookup, as `error` itself is not read, and the count is
    // tested because front() needs an element.
    if (self.empty() || folder.empty() || arguments.size() != 1)
        return 0;
    return RunKlistrap(arguments, self, folder, KlistrapRealSystem(folder / arguments.front()));
}
