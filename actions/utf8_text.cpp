#include "actions/utf8_text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace kvr::utf8 {

namespace {

// Walks the bytes one code point at a time; c is negative for an ill-formed sequence.
template <typename Visit>
void for_each_code_point(std::string_view bytes, Visit visit) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (!visit(c, start, i)) return;
    }
}

}  // namespace

bool is_valid(std::string_view bytes) {
    bool valid = true;
    for_each_code_point(bytes, [&](UChar32 c, std::int32_t, std::int32_t) {
        valid = c >= 0;
        return valid;
    });
    return valid;
}

std::string lossy(std::string_view bytes) {
    if (is_valid(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 16);
    for_each_code_point(bytes, [&](UChar32 c, std::int32_t start, std::int32_t end) {
        if (c < 0) out += "\xEF\xBF\xBD";
        else out.append(bytes.substr(start, end - start));
        return true;
    });
    return out;
}

std::string trim_white_space(std::string_view text) {
    std::int32_t first = -1;  // byte offset of the first kept code point
    std::int32_t last = 0;    // byte offset just past the last kept code point
    for_each_code_point(text, [&](UChar32 c, std::int32_t start, std::int32_t end) {
        if (c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) return true;
        if (first < 0) first = start;
        last = end;
        return true;
    });
    if (first < 0) return {};
    return std::string(text.substr(first, last - first));
}

}  // namespace kvr::utf8
