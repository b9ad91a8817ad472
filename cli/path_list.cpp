/*
 * Splits a stream into paths entry by entry; the overload taking a name picks standard input or
 * opens the file, then hands over to the stream version.
 */
#include "cli/path_list.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <fstream>
#include <iostream>

#include "platform/paths.hpp"

namespace kvr::cli {

std::vector<std::string> read_path_list(std::istream& in, bool nul_separated) {
    std::vector<std::string> paths;
    std::string entry;
    while (std::getline(in, entry, nul_separated ? '\0' : '\n')) {
        // A NUL-separated name keeps its final carriage return, which can be part of the name.
        if (!nul_separated && entry.ends_with('\r')) entry.pop_back();
        if (!entry.empty()) paths.push_back(std::move(entry));
        entry.clear();
    }
    return paths;
}

std::expected<std::vector<std::string>, std::string> read_path_list(const std::string& source,
                                                                    bool nul_separated) {
    if (source == "-") return read_path_list(std::cin, nul_separated);
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return std::unexpected(fmt::format("{}: {}", source, platform::system_error_text(errno)));
    auto paths = read_path_list(in, nul_separated);
    // Reaching the end sets only the eof and fail bits, so bad() picks out real read errors.
    if (in.bad())
        return std::unexpected(fmt::format("{}: {}", source, platform::system_error_text(errno)));
    return paths;
}

}  // namespace kvr::cli
