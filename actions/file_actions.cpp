#include "actions/file_actions.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "analysis/find_resource.hpp"
#include "core/text_utils.hpp"
#include "platform/desktop.hpp"
#include "platform/file_ops.hpp"
#include "platform/paths.hpp"

namespace kvr {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view k_forbidden_name_characters = "/\\*:?\"<>|";
constexpr std::string_view k_trash_prefix = "Could not move to the trash: ";

// The item a path names as the kernel reaches it: the folder part resolved the way the
// kernel walks it (a link first, then a ".." after it, never ".." folded as text, which would
// name another file after a link), the last component kept as it is, so that a link there
// stays the link. A trailing "/" is dropped. Fails with the errno of the resolution.
std::expected<fs::path, int> resolved_item(const fs::path& path) {
    std::string text = path.string();
    while (text.size() > 1 && text.ends_with('/')) text.pop_back();
    const fs::path item(text);
    std::error_code error;
    const auto name = item.filename();
    if (name.empty() || name == "." || name == ".." || item == item.root_path()) {
        auto whole = fs::canonical(item, error);
        if (error) return std::unexpected(error.value());
        return whole;
    }
    auto folder = item.parent_path();
    if (folder.empty()) folder = ".";
    auto resolved = fs::canonical(folder, error);
    if (error) return std::unexpected(error.value());
    return resolved / name;
}

// The folder that holds the item a path names; nothing for an empty path or the root.
std::optional<fs::path> parent_folder(const fs::path& path) {
    auto item = path;
    while (!item.empty() && item != item.root_path() &&
           (item.filename().empty() || item.filename() == "."))
        item = item.parent_path();
    if (item.empty() || item == item.root_path()) return std::nullopt;
    return item.parent_path();  // empty for a bare name: the current folder
}

// True when something is at the path: followed links and dangling links alike.
bool something_at(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::status(path, error)) || fs::is_symlink(fs::symlink_status(path, error));
}

}  // namespace

std::expected<void, std::string> open_file(const std::string& path) {
    if (path.empty()) return std::unexpected(platform::system_error_text(ENOENT));
    // Files open with the program for their type; folders with the default program for
    // folders, which is the file manager.
    return platform::open_with_default_program(path);
}

std::expected<void, std::string> reveal_file(const std::string& path) {
    if (path.empty()) return std::unexpected("cannot make an empty path absolute");
    const auto item = resolved_item(path);
    if (!item || !something_at(*item)) return std::unexpected("path doesn't exist");
    return platform::show_in_file_manager(*item);
}

std::expected<std::string, std::string> rename_file(const std::string& from,
                                                    const std::string& new_name) {
    const auto name = std::string(trim_white(new_name));
    if (name.empty()) return std::unexpected("The new name is empty.");
    if (name.find_first_of(k_forbidden_name_characters) != std::string::npos)
        return std::unexpected("The name contains characters not allowed in a filename.");
    const auto folder = parent_folder(from);
    if (!folder) return std::unexpected("Could not determine the folder.");
    const fs::path destination = *folder / name;
    const auto exists_text = fmt::format("\"{}\" already exists in this folder.", name);
    if (something_at(destination)) return std::unexpected(exists_text);
    // Never replaces: a name taken between the check and the rename is still refused.
    if (auto renamed = platform::rename_no_replace(from, destination); !renamed)
        return std::unexpected(renamed.error().destination_exists ? exists_text
                                                                  : renamed.error().text);
    return destination.string();
}

std::expected<void, std::string> trash_file(const std::string& path) {
    if (path.empty())
        return std::unexpected(fmt::format("{}cannot make an empty path absolute", k_trash_prefix));
    // The item itself goes, never what a link at its place points to: the target may be
    // the very copy the user chose to keep. Its folder is the one the kernel reaches, the
    // same file that was analysed and hashed under this path.
    const auto item = resolved_item(path);
    std::error_code error;
    const auto status = item ? fs::symlink_status(*item, error) : fs::file_status();
    if (!item || error || !fs::exists(status))
        return std::unexpected(fmt::format("{}{}: {}", k_trash_prefix,
                                           utf8_lossy(item ? item->string() : path),
                                           platform::system_error_text(!item   ? item.error()
                                                                       : error ? error.value()
                                                                               : ENOENT)));
    if (auto trashed = platform::move_to_trash(*item); !trashed)
        return std::unexpected(fmt::format("{}{}", k_trash_prefix, trashed.error()));
    return {};
}

std::expected<void, std::string> restore_from_trash(const std::string& path) {
    const auto name = utf8_lossy(fs::path(path).filename().string());
    const auto item = resolved_item(path);
    if (!item)
        return std::unexpected(fmt::format("Could not put \"{}\" back: its folder is gone ({}).",
                                           name, platform::system_error_text(item.error())));
    const auto taken =
        fmt::format("\"{}\" stays in the trash: a file of that name is back in its folder.", name);
    if (something_at(*item)) return std::unexpected(taken);
    const auto trashed = platform::find_trashed(*item);
    if (!trashed) return std::unexpected(fmt::format("\"{}\" is no longer in the trash.", name));
    if (auto back = platform::restore_trashed(*trashed, *item); !back) {
        // A file of that name came back between the look and the move: it stays as it is.
        if (something_at(*item)) return std::unexpected(taken);
        return std::unexpected(
            fmt::format("Could not put \"{}\" back from the trash: {}", name, back.error()));
    }
    return {};
}

std::expected<void, std::string> save_text(const std::string& path, const std::string& contents) {
    if (auto written = platform::write_file(path, contents); !written)
        return std::unexpected(fmt::format("Could not write {}: {}", path, written.error()));
    return {};
}

std::expected<void, std::string> open_notices() {
    const auto notices = find_resource("THIRD-PARTY-NOTICES.txt");
    if (!notices) return std::unexpected("Notices file not found.");
    return open_file(notices->string());
}

}  // namespace kvr
