/*
 * Prints that no window is available and returns 1.
 */
#include <cstdio>

#include "platform/shell.hpp"

namespace kvr::platform {

int run_shell(bool) {
    std::fputs("kestrova: the window is not available yet\n", stderr);
    return 1;
}

}  // namespace kvr::platform
