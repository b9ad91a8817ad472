#include "platform/desktop.hpp"

#include <fmt/format.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <vector>

#include "platform/file_ops.hpp"
#include "platform/paths.hpp"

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

namespace {

// The top of the mount that holds `folder`: the last folder upwards on the same device.
std::filesystem::path mount_top(const std::filesystem::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return {};
    std::filesystem::path top = folder;
    while (top.has_parent_path() && top != top.root_path()) {
        struct stat above {};
        const auto parent = top.parent_path();
        if (::stat(parent.c_str(), &above) != 0 || above.st_dev != info.st_dev) break;
        top = parent;
    }
    return top;
}

// The original path a trash record names: "Path=" percent-encoded, relative to `top` for a
// trash at the top of a mount.
std::optional<std::filesystem::path> recorded_path(const std::filesystem::path& record,
                                                   const std::filesystem::path& top) {
    std::ifstream in(record);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with("Path=")) continue;
        std::unique_ptr<char, decltype(&g_free)> plain(
            g_uri_unescape_string(line.c_str() + 5, nullptr), &g_free);
        if (!plain) return std::nullopt;
        const std::filesystem::path path(plain.get());
        return path.is_absolute() ? path : top / path;
    }
    return std::nullopt;
}

}  // namespace

std::optional<TrashedItem> find_trashed(const std::filesystem::path& original) {
    namespace fs = std::filesystem;
    std::error_code error;
    const auto folder = fs::weakly_canonical(original.parent_path(), error);
    if (error) return std::nullopt;
    const auto wanted = folder / original.filename();
    const auto top = mount_top(folder);
    const auto uid = std::to_string(::getuid());
    const std::vector<std::pair<fs::path, fs::path>> trashes = {
        {fs::path(g_get_user_data_dir()) / "Trash", fs::path("/")},
        {top / ".Trash" / uid, top},
        {top / (".Trash-" + uid), top},
    };
    std::optional<TrashedItem> newest;
    fs::file_time_type newest_time{};
    for (const auto& [trash, base] : trashes) {
        for (fs::directory_iterator it(trash / "info", error), end; !error && it != end;
             it.increment(error)) {
            const auto& record = it->path();
            if (record.extension() != ".trashinfo") continue;
            const auto named = recorded_path(record, base);
            if (!named) continue;
            std::error_code ignored;
            if (fs::weakly_canonical(named->parent_path(), ignored) / named->filename() != wanted)
                continue;
            const auto when = fs::last_write_time(record, ignored);
            if (newest && when < newest_time) continue;
            newest = TrashedItem{trash / "files" / record.stem(), record};
            newest_time = when;
        }
        error.clear();
    }
    return newest;
}

std::expected<void, std::string> restore_trashed(const TrashedItem& item,
                                                 const std::filesystem::path& original) {
    if (auto moved = rename_no_replace(item.content, original); !moved)
        return std::unexpected(moved.error().text);
    std::error_code ignored;
    std::filesystem::remove(item.record, ignored);
    return {};
}

}  // namespace kvr::platform
