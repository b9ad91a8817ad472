/*
 * Keeps the main window's geometry and flags across runs in a key file. Loading starts from the
 * configured size and replaces it only with values that pass their checks; applying hands the
 * result to GTK; the tracker then updates its own copy from window events. That copy keeps the
 * last normal size and position while the window is maximized or full-screen, and current() hands
 * it out in a form that can be saved. An empty path, which window_state_file() gives without a
 * per-user folder, makes loading return the defaults and saving return false.
 */
#include "shell/gtk/window_state.hpp"

#include <glib/gstdio.h>

#include "platform/paths.hpp"

namespace kvr::shell {
namespace {

constexpr const char* k_group = "window";
// Anything outside this range is a damaged file, not a window someone made.
constexpr int k_max_extent = 32767;

// GLib returns 0 for a failure as well as for a stored 0, so only the error tells them apart. A
// stored x of 0 stays a real position, while a missing or non-numeric value comes back empty.
std::optional<int> read_int(GKeyFile* file, const char* key) {
    GError* error = nullptr;
    const int value = g_key_file_get_integer(file, k_group, key, &error);
    if (error != nullptr) {
        g_error_free(error);
        return std::nullopt;
    }
    return value;
}

// A missing or malformed value gives the fallback; FALSE alone could also be a stored false, hence
// the error check.
bool read_bool(GKeyFile* file, const char* key, bool fallback) {
    GError* error = nullptr;
    const gboolean value = g_key_file_get_boolean(file, k_group, key, &error);
    if (error != nullptr) {
        g_error_free(error);
        return fallback;
    }
    return value != FALSE;
}

}  // namespace

std::filesystem::path window_state_file() {
    const auto dir = platform::user_config_dir();
    if (dir.empty()) return {};
    return dir / std::string(shell_config().identifier) / "window-state.ini";
}

WindowState load_window_state(const std::filesystem::path& path, const MainWindowConfig& config) {
    WindowState state;
    state.width = config.width;
    state.height = config.height;
    if (path.empty()) return state;
    GKeyFile* file = g_key_file_new();
    if (!g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        g_key_file_free(file);
        return state;
    }
    const auto width = read_int(file, "width");
    const auto height = read_int(file, "height");
    // Size is taken as a pair or not at all: width 1280 with height 0 keeps both configured
    // values.
    if (width && height && *width > 0 && *height > 0 && *width <= k_max_extent &&
        *height <= k_max_extent) {
        state.width = *width;
        state.height = *height;
    }
    const auto x = read_int(file, "x");
    const auto y = read_int(file, "y");
    // Checked apart from the size, so a bad size does not discard a good position. Negative
    // coordinates are allowed, and both limits are exclusive: -32766 passes, -32767 does not.
    if (x && y && *x > -k_max_extent && *x<k_max_extent&& * y> - k_max_extent &&
        *y < k_max_extent) {
        state.x = x;
        state.y = y;
    }
    state.maximized = read_bool(file, "maximized", false);
    state.fullscreen = read_bool(file, "fullscreen", false);
    state.visible = read_bool(file, "visible", true);
    state.decorated = read_bool(file, "decorated", true);
    g_key_file_free(file);
    return state;
}

bool save_window_state(const std::filesystem::path& path, const WindowState& state) {
    if (path.empty()) return false;
    // An existing folder counts as success; the owner-only mode applies just to folders created
    // here.
    if (g_mkdir_with_parents(path.parent_path().c_str(), 0700) != 0) return false;
    GKeyFile* file = g_key_file_new();
    g_key_file_set_integer(file, k_group, "width", state.width);
    g_key_file_set_integer(file, k_group, "height", state.height);
    // The key file starts out empty, so leaving the position out also drops an older one from
    // disk.
    if (state.x && state.y) {
        g_key_file_set_integer(file, k_group, "x", *state.x);
        g_key_file_set_integer(file, k_group, "y", *state.y);
    }
    g_key_file_set_boolean(file, k_group, "maximized", state.maximized);
    g_key_file_set_boolean(file, k_group, "fullscreen", state.fullscreen);
    g_key_file_set_boolean(file, k_group, "visible", state.visible);
    g_key_file_set_boolean(file, k_group, "decorated", state.decorated);
    const bool saved = g_key_file_save_to_file(file, path.c_str(), nullptr) != FALSE;
    g_key_file_free(file);
    return saved;
}

void apply_window_state(GtkWindow* window, const WindowState& state) {
    // Set even for a maximized or full-screen start, because this is the size the window returns
    // to afterwards.
    gtk_window_set_default_size(window, state.width, state.height);
    if (state.x && state.y) gtk_window_move(window, *state.x, *state.y);
    gtk_window_set_decorated(window, state.decorated);
    if (state.maximized) gtk_window_maximize(window);
    if (state.fullscreen) gtk_window_fullscreen(window);
    // `visible` is remembered but the window is always shown: a hidden main window with no
    // tray icon or menu could be neither seen nor closed.
}

WindowStateTracker::WindowStateTracker(GtkWindow* window, const WindowState& initial)
    : m_window(window), m_state(initial) {
    // Both handlers receive this object's address, so it must stay in place and alive for as long
    // as the window can emit these signals.
    g_signal_connect(window, "configure-event", G_CALLBACK(&WindowStateTracker::on_configure),
                     this);
    g_signal_connect(window, "window-state-event", G_CALLBACK(&WindowStateTracker::on_window_state),
                     this);
}

WindowState WindowStateTracker::current() const {
    WindowState state = m_state;
    // Neither handler records visibility or decoration, so they are asked of the window, which
    // must still exist.
    state.visible = gtk_widget_get_visible(GTK_WIDGET(m_window)) != FALSE;
    state.decorated = gtk_window_get_decorated(m_window) != FALSE;
    return state;
}

gboolean WindowStateTracker::on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
    auto* self = static_cast<WindowStateTracker*>(data);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    const GdkWindowState flags =
        gdk_window != nullptr ? gdk_window_get_state(gdk_window) : GdkWindowState{};
    // The remembered flags and GDK's live ones are both consulted, since either may lag behind the
    // other during a change. With 1280x800 remembered, maximizing to 1920x1080 leaves 1280x800 in
    // place. Minimized windows are caught only through GDK's flags.
    const bool special = self->m_state.maximized || self->m_state.fullscreen ||
                         (flags & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                                   GDK_WINDOW_STATE_ICONIFIED)) != 0;
    if (!special) {
        int width = 0;
        int height = 0;
        int x = 0;
        int y = 0;
        gtk_window_get_size(self->m_window, &width, &height);
        gtk_window_get_position(self->m_window, &x, &y);
        if (width > 0 && height > 0) {
            self->m_state.width = width;
            self->m_state.height = height;
        }
        self->m_state.x = x;
        self->m_state.y = y;
    }
    // FALSE lets GTK's own handling of the event go on.
    return FALSE;
}

gboolean WindowStateTracker::on_window_state(GtkWidget*, GdkEventWindowState* event,
                                             gpointer data) {
    auto* self = static_cast<WindowStateTracker*>(data);
    // The event carries the complete new set of flags, so leaving a mode clears its flag too.
    self->m_state.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    self->m_state.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
}

}  // namespace kvr::shell
