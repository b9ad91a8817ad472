#include "shell/gtk/drop_target.hpp"

#include <string>
#include <vector>

namespace kvr::shell {
namespace {

struct DropState {
    explicit DropState(PageChannel& sink) : channel(sink) {}
    PageChannel& channel;
    GdkDragContext* drag = nullptr;  // the drag the paths belong to (compared, never used)
    std::vector<std::string> paths;
    bool have_paths = false;
    bool drop_pending = false;  // dropped before the data arrived
    bool add = false;           // Ctrl was held at the drop: add to the list
};

bool offers_uri_list(GdkDragContext* context) {
    const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
    for (GList* item = gdk_drag_context_list_targets(context); item != nullptr; item = item->next) {
        if (GDK_POINTER_TO_ATOM(item->data) == uri_list) return true;
    }
    return false;
}

void deliver(DropState& state) {
    Json payload = Json::object();
    payload["kind"] = "drop";
    payload["paths"] = state.paths;
    payload["add"] = state.add;
    state.channel.emit("shell:drop", std::move(payload));
    state.drag = nullptr;
    state.paths.clear();
    state.have_paths = false;
    state.drop_pending = false;
}

// The view asks for the data while the pointer moves over it; keep the local paths.
void on_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                      GtkSelectionData* data, guint, guint time, gpointer user_data) {
    auto& state = *static_cast<DropState*>(user_data);
    if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string("text/uri-list")) {
        return;
    }
    state.drag = context;
    state.paths.clear();
    gchar** uris = gtk_selection_data_get_uris(data);
    for (gchar** uri = uris; uris != nullptr && *uri != nullptr; ++uri) {
        GFile* file = g_file_new_for_uri(*uri);
        if (gchar* path = g_file_get_path(file)) {  // non-local addresses have no path
            state.paths.emplace_back(path);
            g_free(path);
        }
        g_object_unref(file);
    }
    g_strfreev(uris);
    state.have_paths = true;
    if (state.drop_pending) {
        // We asked for this data ourselves after the drop: the view never expected it.
        g_signal_stop_emission_by_name(widget, "drag-data-received");
        gtk_drag_finish(context, TRUE, FALSE, time);
        deliver(state);
    }
}

// GTK sends drag-leave just before drag-drop, so the paths are kept until the drop.
gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                 gpointer user_data) {
    auto& state = *static_cast<DropState*>(user_data);
    if (!offers_uri_list(context)) return FALSE;  // text and the like: the view's business
    // The page's drag events carry no modifier keys, so the shell reads Ctrl from the pointer.
    GdkModifierType modifiers = static_cast<GdkModifierType>(0);
    gdk_window_get_device_position(gtk_widget_get_window(widget),
                                   gdk_drag_context_get_device(context), nullptr, nullptr,
                                   &modifiers);
    state.add = (modifiers & GDK_CONTROL_MASK) != 0;
    if (state.have_paths && state.drag == context) {
        gtk_drag_finish(context, TRUE, FALSE, time);
        deliver(state);
    } else {
        state.drop_pending = true;
        gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    }
    return TRUE;  // never let the view navigate to a dropped file
}

}  // namespace

void attach_drop_target(GtkWidget* view, PageChannel& channel) {
    auto* state = new DropState(channel);  // lives as long as the view, i.e. the process
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), state);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), state);
}

}  // namespace kvr::shell
