#include "platform/desktop.hpp"

#include <fmt/format.h>
#include <gio/gio.h>

#include <memory>

namespace kvr::platform {

namespace {

// How long the file manager may take to answer before the folder is opened instead.
constexpr int k_file_manager_timeout_ms = 5000;

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct ObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct CharFree {
    void operator()(char* s) const { g_free(s); }
};
using CharPtr = std::unique_ptr<char, CharFree>;

// A D-Bus error reads as its message alone, without the remote error's name in front.
std::string message_of(GError* error) {
    if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
    return error->message;
}

std::expected<std::string, std::string> uri_of(const std::filesystem::path& path) {
    GError* raw = nullptr;
    CharPtr uri(g_filename_to_uri(path.c_str(), nullptr, &raw));
    ErrorPtr error(raw);
    if (!uri)
        return std::unexpected(fmt::format("Failed to convert path '{}' to a URI: {}",
                                           path.string(), message_of(error.get())));
    return std::string(uri.get());
}

// Asks org.freedesktop.FileManager1 to show the item selected; fails when no file manager
// owns the name on the session bus or none answers in time.
std::expected<void, std::string> call_show_items(const std::string& uri) {
    GError* raw = nullptr;
    ObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    ErrorPtr error(raw);
    if (!bus) return std::unexpected(message_of(error.get()));
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&items, "s", uri.c_str());
    raw = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &items, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, k_file_manager_timeout_ms, nullptr, &raw);
    error.reset(raw);
    if (reply == nullptr) return std::unexpected(message_of(error.get()));
    g_variant_unref(reply);
    return {};
}

}  // namespace

std::expected<void, std::string> open_with_default_program(const std::filesystem::path& path) {
    // Relative paths are taken from the current folder, as the shell would.
    ObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    CharPtr uri(g_file_get_uri(file.get()));
    GError* raw = nullptr;
    // Synchronous, and unlike gtk_show_uri it reports when nothing could be started.
    const gboolean launched = g_app_info_launch_default_for_uri(uri.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (!launched) return std::unexpected(message_of(error.get()));
    return {};
}

std::expected<void, std::string> show_in_file_manager(const std::filesystem::path& path) {
    const auto uri = uri_of(path);
    if (!uri) return std::unexpected(uri.error());
    if (call_show_items(*uri)) return {};
    // No file manager speaks the interface (or it did not answer): the folder at least.
    auto folder = path.parent_path();
    if (folder.empty()) folder = path;
    const auto opened = open_with_default_program(folder);
    // Said as this action's failure: Open's own text would name the wrong action.
    if (!opened)
        return std::unexpected(fmt::format(
            "No file manager could show the file, and its folder could not be opened: {}",
            opened.error()));
    return {};
}

std::expected<void, std::string> move_to_trash(const std::filesystem::path& path) {
    // GFile keeps the path as given: the last component is not resolved, so a symbolic
    // link is trashed as a link.
    ObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    GError* raw = nullptr;
    const gboolean trashed = g_file_trash(file.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (!trashed) return std::unexpected(message_of(error.get()));
    return {};
}

}  // namespace kvr::platform
