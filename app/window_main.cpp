// kestrova-window: the window, started by kestrova in its own place (same process, same
// arguments) when no terminal command is asked for. It takes no arguments; "--automation"
// is accepted for the end-to-end tests' WebDriver only, and "--commands" prints the command
// table (host and window rows) as JSON, also without a display.
#include <string_view>

#include "shell/gtk/shell.hpp"
#include "shell/gtk/shell_facilities.hpp"

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--commands")
        return kvr::shell::print_command_table();
    bool automation = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--automation") automation = true;
    }
    return kvr::shell::run_shell(automation);
}
