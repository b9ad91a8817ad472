#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/linux/gui/page_channel.hpp"

namespace kvr::platform::gui {

// Connects our page to the host: registers the message handler and injects the relay in
// the isolated world (top frame of our own page only). Calls go to the shell facilities or
// to the command dispatcher; every answer travels back through `channel`. All arguments
// must live as long as the process.
void attach_host_bridge(WebKitWebView* view, GtkWindow* window, PageChannel& channel);

}  // namespace kvr::platform::gui
