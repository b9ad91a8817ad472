#include "cli/terminal_text.hpp"

#include <fmt/format.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "core/path_text.hpp"

namespace kvr::cli {

namespace {

void append_byte(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\a':
            out += "\\a";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\v':
            out += "\\v";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\r':
            out += "\\r";
            return;
        default:
            out += fmt::format("\\x{:02x}", byte);
    }
}

// Control characters are C0 (below U+0020), DEL and C1 (U+0080..U+009F: some terminals read
// U+009B as the start of an escape sequence, as ESC [).
bool is_control(UChar32 c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

std::string escaped(std::string_view bytes, bool backslash) {
    std::string out;
    out.reserve(bytes.size());
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(data, i, length, c);
        if (c < 0 || is_control(c)) {
            // Not UTF-8, or a control character: each of its bytes as an escape.
            for (std::int32_t b = start; b < i; ++b) append_byte(out, data[b]);
        } else if (c == '\\' && backslash) {
            out += "\\\\";
        } else {
            out.append(
                bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return out;
}

}  // namespace

std::string shown_path(std::string_view bytes) { return escaped(bytes, true); }

std::string shown_text(std::string_view text) { return escaped(text_to_path(text), true); }

std::string shown_message(std::string_view text) { return escaped(text, false); }

}  // namespace kvr::cli
