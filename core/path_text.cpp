/*
 * Translates between a path's raw bytes and UTF-8 text that can be turned back into them. Both
 * directions step through the input with the same decoder, so they agree on where each character
 * or broken sequence ends.
 */
#include "core/path_text.hpp"

#include <cstdint>

#include "core/text_utils.hpp"
#include "core/unicode.hpp"

namespace kvr {

namespace {

bool is_escape(char32_t c) {
    return c != unicode::k_ill_formed && c >= k_path_escape_first && c <= k_path_escape_last;
}

}  // namespace

bool path_needs_escape(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const char32_t c = unicode::next_code_point(bytes, i);
        if (c == unicode::k_ill_formed || is_escape(c)) return true;
    }
    return false;
}

std::string path_to_text(std::string_view bytes) {
    if (!path_needs_escape(bytes)) return std::string(bytes);
    std::string out;
    // In the worst case every byte is escaped, and each escape character takes three bytes in
    // UTF-8.
    out.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t start = i;
        const char32_t c = unicode::next_code_point(bytes, i);
        if (c != unicode::k_ill_formed && !is_escape(c)) {
            out.append(bytes.substr(start, i - start));
            continue;
        }
        // Byte 0xFF becomes U+F7FF. A real U+F780 in a name (bytes EF 9E 80) becomes three
        // characters, U+F7EF U+F79E U+F780; left alone, it would come back as the single byte
        // 0x80.
        for (std::size_t k = start; k < i; ++k)
            append_utf8(out, static_cast<char32_t>(k_path_escape_first - 0x80 +
                                                   static_cast<std::uint8_t>(bytes[k])));
    }
    return out;
}

std::string text_to_path(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = unicode::next_code_point(text, i);
        // U+F7FF gives 0x7F + 0x80 = 0xFF. Ill-formed input is no escape and is copied unchanged.
        if (is_escape(c))
            out.push_back(static_cast<char>(c - k_path_escape_first + 0x80));
        else
            out.append(text.substr(start, i - start));
    }
    return out;
}

}  // namespace kvr
