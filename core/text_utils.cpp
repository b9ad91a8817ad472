#include "core/text_utils.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace kvr {

namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

const std::uint8_t* bytes_of(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    const auto* s = bytes_of(bytes);
    const auto length = static_cast<std::int32_t>(bytes.size());
    if (bytes.size() != static_cast<std::size_t>(length)) return false;
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* s = bytes_of(bytes);
    // Work in slices that fit ICU's 32-bit indexes; a sequence never spans more than 4 bytes,
    // so a slice boundary is only moved back to the start of the sequence it would cut.
    std::size_t base = 0;
    while (base < bytes.size()) {
        const std::size_t slice = std::min<std::size_t>(bytes.size() - base, 1u << 30);
        const auto length = static_cast<std::int32_t>(slice);
        const bool last = base + slice == bytes.size();
        std::int32_t i = 0;
        while (i < length) {
            if (!last && length - i < 4) break;
            const std::int32_t start = i;
            UChar32 c;
            U8_NEXT(s + base, i, length, c);
            if (c < 0)
                out += k_replacement;
            else
                out.append(bytes.data() + base + start, static_cast<std::size_t>(i - start));
        }
        base += static_cast<std::size_t>(i);
    }
    return out;
}

std::string_view trim_white(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return text;  // never a real text
    const auto* s = bytes_of(text);
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(s, begin, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::string to_upper(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

std::string to_lower(std::string_view text) {
    // Plain ASCII, by far the common case in file names, skips ICU.
    if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    std::string out;
    icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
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
