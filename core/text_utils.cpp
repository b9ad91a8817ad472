/*
 * Small text helpers on top of the UTF-8 decoder and case mapping in core/unicode.hpp. The loops
 * over code points end because each decoding step moves at least one byte forward.
 */
#include "core/text_utils.hpp"

#include <cstdint>

#include "core/unicode.hpp"

namespace kvr {

namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (unicode::next_code_point(bytes, i) == unicode::k_ill_formed) return false;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t start = i;
        // One replacement stands for a whole broken stretch: E2 82 followed by "A" gives one
        // U+FFFD and then "A".
        if (unicode::next_code_point(bytes, i) == unicode::k_ill_formed)
            out += k_replacement;
        else
            out.append(bytes.substr(start, i - start));
    }
    return out;
}

std::string_view trim_white(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        // Decodes from a copy of the position, so `begin` stays in front of the first character
        // that is kept.
        std::size_t next = begin;
        const char32_t c = unicode::next_code_point(text, next);
        if (c == unicode::k_ill_formed || !unicode::is_white_space(c)) break;
        begin = next;
    }
    // The end of the last code point (or ill-formed sequence) that is not white space.
    std::size_t end = begin;
    // The decoder only runs forwards, so the end is found by remembering the last kept character.
    // In " a b " `begin` is 1 and `end` moves to 2, then 4, giving "a b". Text of white space
    // alone leaves both at its end: an empty result.
    for (std::size_t at = begin; at < text.size();) {
        const char32_t c = unicode::next_code_point(text, at);
        if (c == unicode::k_ill_formed || !unicode::is_white_space(c)) end = at;
    }
    return text.substr(begin, end - begin);
}

std::string to_upper(std::string_view text) { return unicode::to_upper(text); }

std::string to_lower(std::string_view text) { return unicode::to_lower(text); }

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
    // Folding ASCII letters never changes a length, so different sizes cannot match. Bytes outside
    // A..Z are compared as they are: "É" and "é" differ.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

}  // namespace kvr
