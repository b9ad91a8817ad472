#include "core/path_text.hpp"

#include <unicode/utf8.h>

#include <cstdint>

#include "core/text_utils.hpp"

namespace kvr {

namespace {

const std::uint8_t* bytes_of(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

bool is_escape(UChar32 c) {
    return c >= static_cast<UChar32>(k_path_escape_first) &&
           c <= static_cast<UChar32>(k_path_escape_last);
}

}  // namespace

bool path_needs_escape(std::string_view bytes) {
    const auto* s = bytes_of(bytes);
    const auto length = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t i = 0; i < length;) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0 || is_escape(c)) return true;
    }
    return false;
}

std::string path_to_text(std::string_view bytes) {
    if (!path_needs_escape(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 3);
    const auto* s = bytes_of(bytes);
    const auto length = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c >= 0 && !is_escape(c)) {
            out.append(
                bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
            continue;
        }
        for (std::int32_t k = start; k < i; ++k)
            append_utf8(out, static_cast<char32_t>(k_path_escape_first - 0x80 + s[k]));
    }
    return out;
}

std::string text_to_path(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* s = bytes_of(text);
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c >= 0 && is_escape(c))
            out.push_back(static_cast<char>(c - static_cast<UChar32>(k_path_escape_first) + 0x80));
        else
            out.append(
                text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

}  // namespace kvr
