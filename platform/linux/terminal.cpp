#include "platform/terminal.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

namespace kvr::platform {
namespace {

int descriptor(StdStream stream) {
    switch (stream) {
        case StdStream::Input:
            return STDIN_FILENO;
        case StdStream::Output:
            return STDOUT_FILENO;
        case StdStream::Error:
            return STDERR_FILENO;
    }
    return -1;
}

}  // namespace

bool is_terminal(StdStream stream) { return isatty(descriptor(stream)) != 0; }

std::optional<std::size_t> terminal_width(StdStream stream) {
    if (!is_terminal(stream)) return std::nullopt;
    winsize size{};
    if (ioctl(descriptor(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace kvr::platform
