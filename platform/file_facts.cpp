// The parts of the file facts that are the same on every system.
#include "platform/file_facts.hpp"

#include <charconv>

namespace kvr::platform {

std::string mtime_text(std::int64_t mtime_ns) { return std::to_string(mtime_ns); }

std::optional<std::int64_t> parse_mtime_text(std::string_view text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || at != end) return std::nullopt;
    return value;
}

}  // namespace kvr::platform
