#pragma once
// kestrova scan: analyse media files and print their records as the grid, CSV, JSON or JSON
// lines.
#include <string>

#include "cli/terminal_common.hpp"

namespace kvr::cli {

struct ScanOptions {
    ListingOptions listing;
    bool thorough = false;
    std::string format;
    std::string output;
};

// Runs the command; gives the exit status.
int run_scan(const ScanOptions& options);

}  // namespace kvr::cli
