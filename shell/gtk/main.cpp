// kestrova: the windowed program, and the terminal commands when the first argument names
// one ("kestrova scan ...", "kestrova dupes ...", "kestrova --help"); those run before any
// toolkit call, so they work without a display. Otherwise it takes no arguments;
// "--automation" is accepted for the end-to-end tests' WebDriver only.
#include <string_view>

#include "host/terminal_entry.hpp"
#include "shell/gtk/shell.hpp"

int main(int argc, char** argv) {
    if (kvr::is_terminal_command(argc, argv)) return kvr::run_terminal_command(argc, argv);
    bool automation = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--automation") automation = true;
    }
    return kvr::shell::run_shell(automation);
}
