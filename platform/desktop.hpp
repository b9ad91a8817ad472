#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace kvr::platform {

// Opens the file with the desktop's default program for its type (a folder in the file
// manager); fails with the desktop's own text when nothing could be started.
std::expected<void, std::string> open_with_default_program(const std::filesystem::path& path);

// Asks the file manager to show the absolute path selected in its folder; when no file
// manager answers, opens the containing folder instead.
std::expected<void, std::string> show_in_file_manager(const std::filesystem::path& path);

// Moves the absolute path to the trash; a symbolic link goes itself, never its target.
// Fails (and deletes nothing) where no trash can hold it; the text is the system's.
std::expected<void, std::string> move_to_trash(const std::filesystem::path& path);

// An item in the trash: what was moved there, and its record of where it came from.
struct TrashedItem {
    std::filesystem::path content;
    std::filesystem::path record;
};

// The item most recently moved to the trash from the absolute path `original`, found by its
// record in the trashes that can hold it (the user's, and those at the top of its mount);
// none when no record names it.
std::optional<TrashedItem> find_trashed(const std::filesystem::path& original);

// Moves a trashed item back to `original`, never over whatever is there now, and drops its
// record; fails with the system's text.
std::expected<void, std::string> restore_trashed(const TrashedItem& item,
                                                 const std::filesystem::path& original);

}  // namespace kvr::platform
