#pragma once
#include <gtk/gtk.h>

namespace kvr::shell {

// Adds the shell's own commands to the command table ("shell:version", "shell:set_title",
// "shell:open_dialog", "shell:save_dialog", "shell:open_url"); they act on `window` and run
// on the main thread. Once, at start-up.
void register_shell_commands(GtkWindow* window);

// Prints the window's whole command table, the host's rows and the shell's, as JSON on standard
// output (`kestrova --commands`) and answers the exit status. Registers the shell's rows without
// a window and dispatches nothing, so it needs no display.
int print_command_table();

}  // namespace kvr::shell
