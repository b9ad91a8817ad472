// kestrova: the terminal commands when the first argument names one ("kestrova scan ...",
// "kestrova dupes ...", "kestrova --help"), run in this process; otherwise the window, which
// is the program kestrova-window beside this one, started in this process's place with the
// same arguments. This program links no part of the window toolkit, so a terminal command
// loads none of its libraries and starts as fast as the analysis allows.
#include <cstdio>
#include <string>
#include <vector>

#include "app/test_switches.hpp"
#include "cli/terminal_entry.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"

int main(int argc, char** argv) {
    kvr::apply_test_switches();
    if (kvr::is_terminal_command(argc, argv)) return kvr::run_terminal_command(argc, argv);
    // The same process (and process id) goes on as the window: whoever started kestrova,
    // a desktop entry or a WebDriver, keeps talking to it.
    const auto window = (kvr::platform::resource_dir() / "kestrova-window").string();
    const std::vector<std::string> args(argv, argv + argc);
    const std::string why = kvr::platform::replace_process(window, args);
    std::fprintf(stderr, "kestrova: cannot start the window program %s: %s\n", window.c_str(),
                 why.c_str());
    return 1;
}
