#pragma once
#include <expected>
#include <string>

namespace kvr {

// Opens a file with its default program, a folder in the file manager.
std::expected<void, std::string> open_file(const std::string& path);
// Shows the item selected in the file manager.
std::expected<void, std::string> reveal_file(const std::string& path);
// Renames a file inside its folder; answers the new full path (its bytes, as the system has
// them).
std::expected<std::string, std::string> rename_file(const std::string& from,
                                                    const std::string& new_name);
// Sends a file or folder to the trash; never deletes permanently.
std::expected<void, std::string> trash_file(const std::string& path);
// Puts back the item most recently sent to the trash from `path`, never over a file that is
// there now; fails with a text that names the file.
std::expected<void, std::string> restore_from_trash(const std::string& path);
// Writes the text's bytes exactly to the file (created or truncated).
std::expected<void, std::string> save_text(const std::string& path, const std::string& contents);
// Opens the notices file shipped with the program.
std::expected<void, std::string> open_notices();

}  // namespace kvr
