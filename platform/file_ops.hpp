#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kvr::platform {

// The text of a refusal to write over something that is not a regular file.
inline constexpr std::string_view k_not_a_regular_file = "Not a regular file.";

// Creates or truncates the file and writes the bytes exactly, directly in place; fails
// with the system error text. Something other than a regular file at the path (a FIFO, a
// socket, a device) is refused with k_not_a_regular_file and left untouched; the
// call never waits for a reader.
std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::string_view bytes);

// Replaces the file's content as one step: the bytes go to a temporary file in the same
// folder, are flushed to the disk, and the temporary file is renamed over the path. A reader
// sees the old content or the new, never a part; a failed write (a full disk) leaves the old
// file as it was. A symbolic link at the path stays and its target is replaced; something
// other than a regular file there is refused with k_not_a_regular_file. The file keeps its
// permissions (a new one gets 0600).
std::expected<void, std::string> replace_file(const std::filesystem::path& path,
                                              std::string_view bytes);

// The whole content of a file; nothing when it cannot be opened or read to its end.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Why a rename did not happen.
struct RenameFailure {
    bool destination_exists = false;  // something appeared at the destination meanwhile
    std::string text;                 // the system error text
};

// Renames from to to without ever replacing an existing destination.
std::expected<void, RenameFailure> rename_no_replace(const std::filesystem::path& from,
                                                     const std::filesystem::path& to);

}  // namespace kvr::platform
