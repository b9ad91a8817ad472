#include "shell/gtk/shell.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <string>

#include "shell/gtk/app_icon.hpp"
#include "shell/gtk/drop_target.hpp"
#include "shell/gtk/host_bridge.hpp"
#include "shell/gtk/page_channel.hpp"
#include "shell/gtk/shell_config.hpp"
#include "shell/gtk/shell_facilities.hpp"
#include "shell/gtk/web_view.hpp"
#include "shell/gtk/window_state.hpp"

namespace kvr::shell {
namespace {

struct MainWindow {
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    WindowStateTracker* tracker = nullptr;
    std::filesystem::path state_file;
    bool loaded = false;  // the interface finished loading at least once
};

// Closing the window ends the program: the state is written, then the process ends at
// once. Background commands still running are abandoned by design, so nothing waits for
// them and no static object is torn down under their feet.
[[noreturn]] void end_program(MainWindow& shell, int status) {
    save_window_state(shell.state_file, shell.tracker->current());
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    end_program(*static_cast<MainWindow*>(data), 0);
}

// A session ending or a terminal's ^C closes the window like the user would.
gboolean on_signal(gpointer data) {
    gtk_window_close(static_cast<MainWindow*>(data)->window);
    return G_SOURCE_CONTINUE;
}

// window.close() from the page, or the WebDriver closing its browsing context.
void on_view_close(WebKitWebView*, gpointer data) {
    gtk_window_close(static_cast<MainWindow*>(data)->window);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_FINISHED) static_cast<MainWindow*>(data)->loaded = true;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
    auto& shell = *static_cast<MainWindow*>(data);
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                           : "was ended";
    if (!shell.loaded) {
        std::fprintf(stderr, "kestrova: the web view could not be created (its process %s)\n", why);
        end_program(shell, 1);
    }
    std::fprintf(stderr, "kestrova: the web view's process %s; reloading the interface\n", why);
    load_interface(view);
}

}  // namespace

int run_shell(bool automation) {
    if (!automation) {
        // A release run never listens on an inspector port, whatever the environment says.
        g_unsetenv("WEBKIT_INSPECTOR_SERVER");
        g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
    }
    const ShellConfig& config = shell_config();
    g_set_prgname(std::string(config.identifier).c_str());
    g_set_application_name(std::string(config.product_name).c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fputs("kestrova: cannot open a display: a graphical session is required\n", stderr);
        return 1;
    }

    static MainWindow main_window;
    main_window.state_file = window_state_file();
    const WindowState state = load_window_state(main_window.state_file, config.main_window);

    main_window.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    main_window.view = create_web_view(automation);
    if (main_window.window == nullptr || main_window.view == nullptr) {
        std::fputs("kestrova: the main window or its web view could not be created\n", stderr);
        return 1;
    }
    gtk_window_set_title(main_window.window, std::string(config.main_window.title).c_str());
    gtk_window_set_resizable(main_window.window, config.main_window.resizable);
    set_application_icon(main_window.window);
    apply_window_state(main_window.window, state);
    main_window.tracker = new WindowStateTracker(main_window.window, state);

    auto* channel = new PageChannel(main_window.view);  // used by detached tasks: never freed
    register_shell_commands(main_window.window);
    attach_host_bridge(main_window.view, *channel);
    attach_drop_target(GTK_WIDGET(main_window.view), *channel);
    gtk_container_add(GTK_CONTAINER(main_window.window), GTK_WIDGET(main_window.view));

    g_signal_connect(main_window.window, "delete-event", G_CALLBACK(on_delete), &main_window);
    g_signal_connect(main_window.view, "close", G_CALLBACK(on_view_close), &main_window);
    g_signal_connect(main_window.view, "load-changed", G_CALLBACK(on_load_changed), &main_window);
    g_signal_connect(main_window.view, "web-process-terminated",
                     G_CALLBACK(on_web_process_terminated), &main_window);
    for (const int signal_number : std::array{SIGTERM, SIGINT, SIGHUP}) {
        g_unix_signal_add(signal_number, on_signal, &main_window);
    }

    load_interface(main_window.view);
    gtk_widget_show_all(GTK_WIDGET(main_window.window));
    gtk_widget_grab_focus(GTK_WIDGET(main_window.view));
    gtk_main();
    end_program(main_window, 0);
}

}  // namespace kvr::shell
