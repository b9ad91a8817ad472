// kestrova-window: the window, started by kestrova in its own place (same process, same
// arguments) when no terminal command is asked for. It takes no arguments; "--automation"
// is accepted for the end-to-end tests' WebDriver only.
#include <string_view>

#include "shell/gtk/shell.hpp"

int main(int argc, char** argv) {
    bool automation = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--automation") automation = true;
    }
    return kvr::shell::run_shell(automation);
}
