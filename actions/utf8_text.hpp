#pragma once
#include <string>
#include <string_view>

namespace kvr::utf8 {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid(std::string_view bytes);
// The bytes as UTF-8 text, each ill-formed sequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);
// The text without Unicode White_Space characters at either end.
std::string trim_white_space(std::string_view text);

}  // namespace kvr::utf8
