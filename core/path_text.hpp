#pragma once
// File names on Linux are bytes; the interface and the wire carry UTF-8 text. These two
// functions translate without loss, so that a name that is not valid UTF-8 can be shown,
// analysed, hashed and acted on, and is never confused with another file:
//
//   bytes → text: every valid UTF-8 character stands as it is, except those in the escape
//   range U+F780..U+F7FF; every byte that is not part of a valid character, and every byte
//   of a character in the escape range, becomes the character U+F700 + byte.
//   text → bytes: every character in the escape range becomes its byte again.
//
// text_to_path(path_to_text(b)) == b for all bytes, so two different paths never share a text.
#include <string>
#include <string_view>

namespace kvr {

// First and last character of the escape range (U+F700 + 0x80 .. U+F700 + 0xFF).
inline constexpr char32_t k_path_escape_first = 0xF780;
inline constexpr char32_t k_path_escape_last = 0xF7FF;

// True when path_to_text would change the bytes (not valid UTF-8, or holding an escape).
bool path_needs_escape(std::string_view bytes);
// The path's bytes as UTF-8 text that maps back to exactly these bytes.
std::string path_to_text(std::string_view bytes);
// The bytes a path text (valid UTF-8) stands for.
std::string text_to_path(std::string_view text);

}  // namespace kvr
