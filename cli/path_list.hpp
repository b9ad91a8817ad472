#pragma once
// The paths a `--files-from` list names: one a line, or NUL-separated (as `find -print0`
// writes them), from a file or standard input ("-").
#include <expected>
#include <istream>
#include <string>
#include <vector>

namespace kvr::cli {

// The paths in `in`: separated by NUL when `nul_separated`, else by line feeds (a carriage
// return before the line feed is dropped). Empty entries are skipped; nothing else is changed
// (a name may begin or end with a space).
std::vector<std::string> read_path_list(std::istream& in, bool nul_separated);

// The same from the file `source`, or standard input for "-"; fails with "{source}: {system
// text}" when the file cannot be read.
std::expected<std::vector<std::string>, std::string> read_path_list(const std::string& source,
                                                                    bool nul_separated);

}  // namespace kvr::cli
