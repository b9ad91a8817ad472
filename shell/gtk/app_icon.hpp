#pragma once
#include <gtk/gtk.h>

namespace kvr::shell {

// Gives the window (and every later window of the program) the application icon, drawn
// from the artwork compiled into the program.
void set_application_icon(GtkWindow* window);

}  // namespace kvr::shell
