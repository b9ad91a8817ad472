#pragma once
#include <webkit2/webkit2.h>

namespace kvr::shell {

// Creates the interface's web view: an ephemeral context serving the embedded documents
// through the private scheme, the relay and message handler in an isolated world, the
// navigation lock, no context menu of its own, no new windows. With automation set, a
// WebDriver session may drive it. Returns nullptr when the view cannot be created.
WebKitWebView* create_web_view(bool automation);

// Loads the interface document into the view.
void load_interface(WebKitWebView* view);

// True for an address of our own pages (the private scheme on the app host).
bool is_interface_uri(const char* uri);

}  // namespace kvr::shell
