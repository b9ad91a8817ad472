#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/page_channel.hpp"

namespace kvr::shell {

// Connects our page to the host: registers the message handler and injects the relay in
// the isolated world (top frame of our own page only). Calls go to the command dispatcher
// (the shell's own commands are rows of its table); every answer travels back through
// `channel`. All arguments must live as long as the process.
void attach_host_bridge(WebKitWebView* view, PageChannel& channel);

}  // namespace kvr::shell
