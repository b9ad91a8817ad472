#pragma once
// kestrova scan: analyse media files and print their records as the grid, CSV, JSON or JSON
// lines.
#include <string>
#include <vector>

#include "cli/terminal_common.hpp"

namespace kvr::cli {

struct ScanOptions {
    ListingOptions listing;
    bool thorough = false;
    std::string format;
    std::string output;
    bool no_cache = false;  // neither reuse nor remember results
    bool forget = false;    // forget every remembered result before scanning
    // Column keys for the table and the CSV (the grid's order); empty: the default columns.
    std::vector<std::string> columns;
    // A file (or "-": standard input) listing more paths, one a line or NUL-separated.
    std::string files_from;
    bool nul_separated = false;
};

// Runs the command; gives the exit status.
int run_scan(const ScanOptions& options);

}  // namespace kvr::cli
