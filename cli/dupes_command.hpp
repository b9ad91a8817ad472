#pragma once
// kestrova dupes: duplicate sets by size, then CRC-32, printed as text or JSON; with --trash
// the redundant copies go to the trash after the same checks as the window's.
#include <string>

#include "cli/terminal_common.hpp"

namespace kvr::cli {

struct DupesOptions {
    ListingOptions listing;
    std::string keep = "first";
    bool trash = false;
    bool yes = false;
    std::string format = "text";
};

// Runs the command; gives the exit status.
int run_dupes(const DupesOptions& options);

}  // namespace kvr::cli
