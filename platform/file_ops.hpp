#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kvr::platform {

// Creates or truncates the file and writes the bytes exactly, directly in place; fails
// with the system error text.
std::expected<void, std::string> write_file(const std::filesystem::path& path,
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
