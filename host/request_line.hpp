#pragma once
// Requests as both front ends receive them (kestrova-bridge's input lines, the window's
// calls from its page): reading one line with a bound, parsing one with bounds on its length
// and nesting, and keeping the id exactly as it was sent. One set of limits and error texts.
#include <cstddef>
#include <expected>
#include <istream>
#include <string>
#include <string_view>

#include "core/command_result.hpp"
#include "core/json.hpp"

namespace kvr {

// The deepest nesting of arrays and objects a request may have.
inline constexpr std::size_t k_max_request_depth = 512;
// The longest request line, in bytes (without its line end).
inline constexpr std::size_t k_max_request_line = 64 * 1024 * 1024;

// The error text for a request longer than k_max_request_line.
std::string request_too_long_text();

// How reading one line ended.
enum class LineRead {
    Line,     // a whole line is in `line`
    TooLong,  // the line was longer than the limit: it was read to its end and dropped
    End,      // end of input, nothing more
};

// Reads one line (without its "\n") of at most `limit` bytes; memory stays within the limit
// whatever the input holds. A last line without a line end counts as a line.
LineRead read_request_line(std::istream& in, std::string& line,
                           std::size_t limit = k_max_request_line);

// A request that could be read.
struct Request {
    std::string id_text;  // the id's JSON text as sent; "null" when there was none
    std::string cmd;
    Json args;  // an object; {} when none was given
};

// A request that could not be read, with the id when it could still be found.
struct RequestError {
    std::string id_text;  // "null" when no id could be read
    std::string text;
};

// Parses one request {"id": ..., "cmd": "...", "args": {...}} of at most k_max_request_line
// bytes.
std::expected<Request, RequestError> parse_request(std::string_view line);

// The reply line for a request: {"id":ID,...} with the id's text exactly as it was sent.
std::string reply_line(std::string_view id_text, const CommandResult& result);

}  // namespace kvr
