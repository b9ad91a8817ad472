/*
 * Tells whether a standard stream is a console and how many columns its window shows.
 */
#include "platform/terminal.hpp"

#include <windows.h>

namespace kvr::platform {
namespace {

HANDLE handle_of(StdStream stream) {
    switch (stream) {
        case StdStream::Input:
            return GetStdHandle(STD_INPUT_HANDLE);
        case StdStream::Output:
            return GetStdHandle(STD_OUTPUT_HANDLE);
        case StdStream::Error:
            break;
    }
    return GetStdHandle(STD_ERROR_HANDLE);
}

}  // namespace

bool is_terminal(StdStream stream) {
    DWORD mode = 0;
    // GetConsoleMode fails for a file or pipe, so a redirected stream gives false.
    return GetConsoleMode(handle_of(stream), &mode) != 0;
}

std::optional<std::size_t> terminal_width(StdStream stream) {
    if (!is_terminal(stream)) return std::nullopt;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // An input handle has no screen buffer to measure.
    if (stream == StdStream::Input || !GetConsoleScreenBufferInfo(handle_of(stream), &info))
        return 80;
    // Both edges are inclusive: Left 0 and Right 119 give 120 columns.
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    return width > 0 ? static_cast<std::size_t>(width) : 80;
}

}  // namespace kvr::platform
