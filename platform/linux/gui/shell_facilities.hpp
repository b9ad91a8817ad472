#pragma once
#include <gtk/gtk.h>

#include <string_view>

#include "host/command_result.hpp"

namespace kvr::platform::gui {

// What the shell's own facilities act on.
struct ShellContext {
    GtkWindow* window;
};

// True for the names the shell answers itself ("shell:version", "shell:set_title",
// "shell:open_dialog", "shell:save_dialog", "shell:open_url").
bool is_shell_facility(std::string_view name);

// Runs one shell facility on the main thread; `reply` is called exactly once, at once or
// when a dialog closes.
void run_shell_facility(std::string_view name, const Json& args, const ShellContext& context,
                        Reply reply);

}  // namespace kvr::platform::gui
