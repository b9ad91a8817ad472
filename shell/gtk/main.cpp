// kestrova: the windowed program, and the terminal commands when the first argument names
// one ("kestrova scan ...", "kestrova dupes ...", "kestrova --help"); those run before any
// toolkit call, so they work without a display. Otherwise it takes no arguments;
// "--automation" is accepted for the end-to-end tests' WebDriver only, and "--commands" prints
// the command table (host and window rows) as JSON, also without a display.
#include <string_view>

#include "host/terminal_entry.hpp"
#include "shell/gtk/shell.hpp"
#include "shell/gtk/shell_facilities.hpp"

int main(int argc, char** argv) {
    if (kvr::is_terminal_command(argc, argv)) return kvr::run_terminal_command(argc, argv);
    if (argc == 2 && std::string_view(argv[1]) == "--commands")
        return kvr::shell::print_command_table();
    bool automation = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--automation") automation = true;
    }
    return kvr::shell::run_shell(automation);
}
