#pragma once
#include <gtk/gtk.h>

#include <filesystem>
#include <optional>

#include "shell/gtk/shell_config.hpp"

namespace kvr::shell {

// The remembered aspects of the main window.
struct WindowState {
    int width = 0;  // normal (not maximized, not full-screen) inner size, logical pixels
    int height = 0;
    std::optional<int> x;  // normal position; empty lets the system place the window
    std::optional<int> y;
    bool maximized = false;
    bool fullscreen = false;
    bool visible = true;
    bool decorated = true;
};

// The window-state file in the per-user folder named by the application identifier; empty
// when there is no per-user folder.
std::filesystem::path window_state_file();

// The saved state, or the configured size at a system-chosen position when there is none
// or it cannot be read.
WindowState load_window_state(const std::filesystem::path& file, const MainWindowConfig& config);

// Writes the state (atomically, creating the folder); false when it could not be written.
bool save_window_state(const std::filesystem::path& file, const WindowState& state);

// Applies a state to a window that is not shown yet.
void apply_window_state(GtkWindow* window, const WindowState& state);

// Follows the window's normal geometry and flags from its events, so the state can be saved
// at any moment.
class WindowStateTracker {
  public:
    // Starts tracking `window`, beginning from `initial`.
    WindowStateTracker(GtkWindow* window, const WindowState& initial);
    // The window's state now.
    WindowState current() const;

  private:
    static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
    static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);

    GtkWindow* m_window;
    WindowState m_state;
};

}  // namespace kvr::shell
