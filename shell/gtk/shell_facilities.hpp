#pragma once
#include <gtk/gtk.h>

namespace kvr::shell {

// Adds the shell's own commands to the command table ("shell:version", "shell:set_title",
// "shell:open_dialog", "shell:save_dialog", "shell:open_url"); they act on `window` and run
// on the main thread. Once, at start-up.
void register_shell_commands(GtkWindow* window);

}  // namespace kvr::shell
