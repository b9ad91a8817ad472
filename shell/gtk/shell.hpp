#pragma once

namespace kvr::shell {

// The whole life of the windowed program: opens the main window with the interface, serves
// commands and events, and returns the exit status when the window closes. With
// automation set, a WebDriver may control the view.
int run_shell(bool automation);

}  // namespace kvr::shell
