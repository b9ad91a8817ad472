#pragma once
// kestrova info: MediaInfo's complete text report of one file.
#include <string>

namespace kvr::cli {

// Prints the report of `path` to standard output, or to `output` when it is not empty; gives
// the exit status.
int run_info(const std::string& path, const std::string& output);

}  // namespace kvr::cli
