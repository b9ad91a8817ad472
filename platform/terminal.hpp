#pragma once
// The terminal the program runs in, if any.
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>

namespace kvr::platform {

// The standard streams.
enum class StdStream { Input, Output, Error };

// True when the stream is a terminal.
bool is_terminal(StdStream stream);

// The width of the terminal on the stream in columns (80 when it does not say); none when the
// stream is no terminal.
std::optional<std::size_t> terminal_width(StdStream stream);

// One line read from standard input, without its line end; none at the end of the input, on a
// read error, or as soon as `stop` is requested, also when that happened before the call (a
// question is never left waiting for an answer after Ctrl+C, however soon after the prompt
// it came).
std::optional<std::string> read_input_line(const std::stop_token& stop);

}  // namespace kvr::platform
