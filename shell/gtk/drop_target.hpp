#pragma once
#include <gtk/gtk.h>

#include "shell/gtk/page_channel.hpp"

namespace kvr::shell {

// Turns files and folders dropped on the view into one "shell:drop" event with every full
// path ({"kind": "drop", "paths": [...]}), and keeps the view from navigating to them.
// Other drags reach the view as usual.
void attach_drop_target(GtkWidget* view, PageChannel& channel);

}  // namespace kvr::shell
