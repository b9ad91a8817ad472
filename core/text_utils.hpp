#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/unicode.hpp"

namespace kvr {

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);
// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// The text without leading and trailing Unicode white space.
std::string_view trim_white(std::string_view text);
// Unicode upper case (full mapping, no locale tailoring).
std::string to_upper(std::string_view text);
// Unicode lower case (full mapping, no locale tailoring).
std::string to_lower(std::string_view text);
// True when both texts are equal once ASCII letters are folded to one case.
bool equals_ascii_nocase(std::string_view a, std::string_view b);

// Appends one code point (up to U+10FFFF) in UTF-8. Unchecked: a surrogate is written as its
// three bytes, as MediaInfo's own writer does. Inline, so kestrova-analyser needs no library.
inline void append_utf8(std::string& out, char32_t c) { unicode::append_utf8(out, c); }

}  // namespace kvr
