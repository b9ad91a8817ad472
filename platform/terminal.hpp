#pragma once
// The terminal the program runs in, if any.
#include <cstddef>
#include <optional>

namespace kvr::platform {

// The standard streams.
enum class StdStream { Input, Output, Error };

// True when the stream is a terminal.
bool is_terminal(StdStream stream);

// The width of the terminal on the stream in columns (80 when it does not say); none when the
// stream is no terminal.
std::optional<std::size_t> terminal_width(StdStream stream);

}  // namespace kvr::platform
