#pragma once
// The Unicode facts the program needs, from tables generated at build time out of the Unicode
// Character Database (cmake/unicode_tables.py): UTF-8 decoding, white space, case mapping as
// the page's toUpperCase/toLowerCase does it, and the width of a code point on a terminal.
// Plain C++: the same code and tables in every build.
#include <cstddef>
#include <string>
#include <string_view>

namespace kvr::unicode {

// What next_code_point gives for an ill-formed sequence.
inline constexpr char32_t k_ill_formed = 0xFFFFFFFF;

// Decodes the UTF-8 code point at `at` (which must be before the end) and moves `at` past it.
// An ill-formed sequence gives k_ill_formed and moves past its maximal well-formed beginning
// (at least one byte): the stretch that one U+FFFD replaces, as every UTF-8 decoder of the
// WHATWG Encoding Standard does.
char32_t next_code_point(std::string_view text, std::size_t& at);

// Appends one code point (up to U+10FFFF) in UTF-8. Unchecked: a surrogate is written as its
// three bytes, as MediaInfo's own writer does.
inline void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// True for the White_Space property.
bool is_white_space(char32_t c);
// True for the general categories Mn, Me and Cf: marks and format characters, which take no
// cell of their own on a terminal.
bool is_mark_or_format(char32_t c);
// True for East_Asian_Width Wide and Fullwidth: two cells on a terminal.
bool is_wide(char32_t c);

// Full upper case without language tailoring (String.prototype.toUpperCase): "ß" becomes
// "SS". Ill-formed UTF-8 becomes U+FFFD.
std::string to_upper(std::string_view text);
// Full lower case without language tailoring (String.prototype.toLowerCase), with the final
// sigma: "ΟΔΟΣ" becomes "οδος". Ill-formed UTF-8 becomes U+FFFD.
std::string to_lower(std::string_view text);

}  // namespace kvr::unicode
