/*
 * Decodes UTF-8 and answers questions about code points by binary search in generated tables. Case
 * mapping takes a short path for pure ASCII; other text is decoded to code points, mapped one by
 * one and encoded again. The table types are declared before the .inc file is included because its
 * tables are built from them. The searches depend on the tables being sorted by code point.
 */
#include "core/unicode.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace kvr::unicode {
namespace tables {

// Both ends belong to the range.
struct Range {
    char32_t first;
    char32_t last;
};

// One code point may map to several: `length` counts the code points in k_case_text from `offset`
// on, not bytes.
struct CaseMapping {
    char32_t code;
    std::uint16_t offset;  // into k_case_text
    std::uint8_t length;
};

}  // namespace tables
}  // namespace kvr::unicode

#include "core/unicode_tables.inc"

namespace kvr::unicode {
namespace {

using tables::CaseMapping;
using tables::Range;

// Ranges must be sorted and must not overlap. The search finds the first range starting after c,
// so only the one before it can hold c. With 10..20 and 30..40, c = 25 lands on the second range;
// the first ends at 20, so the answer is false.
bool in_ranges(std::span<const Range> ranges, char32_t c) {
    const auto it =
        std::upper_bound(ranges.begin(), ranges.end(), c,
                         [](char32_t value, const Range& r) { return value < r.first; });
    return it != ranges.begin() && c <= std::prev(it)->last;
}

const CaseMapping* find_mapping(std::span<const CaseMapping> table, char32_t c) {
    const auto it =
        std::lower_bound(table.begin(), table.end(), c,
                         [](const CaseMapping& m, char32_t value) { return m.code < value; });
    return it != table.end() && it->code == c ? &*it : nullptr;
}

void append_mapped(std::string& out, std::span<const CaseMapping> table, char32_t c) {
    // Code points without an entry map to themselves, so the tables need only hold the ones that
    // change.
    if (const auto* mapping = find_mapping(table, c)) {
        for (std::size_t k = 0; k < mapping->length; ++k)
            append_utf8(out, tables::k_case_text[mapping->offset + k]);
    } else {
        append_utf8(out, c);
    }
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// The code points of the text, each ill-formed sequence as U+FFFD.
std::vector<char32_t> decoded(std::string_view text) {
    std::vector<char32_t> out;
    // A text never has more code points than bytes, so this is enough.
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = next_code_point(text, at);
        out.push_back(c == k_ill_formed ? U'\uFFFD' : c);
    }
    return out;
}

bool is_case_ignorable(char32_t c) { return in_ranges(tables::k_case_ignorable, c); }
bool is_cased(char32_t c) { return in_ranges(tables::k_cased, c); }

// The Final_Sigma condition at `index`: a cased letter before it and none after it, with
// case-ignorable characters skipped on both sides (a character that is both counts as
// case-ignorable, as in the browsers' case mapping).
bool is_final_sigma(const std::vector<char32_t>& text, std::size_t index) {
    bool cased_before = false;
    // The test lowers k before the body uses it, so the walk covers index - 1 down to 0 and does
    // nothing when index is 0.
    for (std::size_t k = index; k-- > 0;) {
        if (is_case_ignorable(text[k])) continue;
        cased_before = is_cased(text[k]);
        break;
    }
    if (!cased_before) return false;
    for (std::size_t k = index + 1; k < text.size(); ++k) {
        if (is_case_ignorable(text[k])) continue;
        return !is_cased(text[k]);
    }
    // Nothing but case-ignorable characters follows, so the sigma ends its word. A lone sigma
    // never gets here, having no cased letter before it.
    return true;
}

}  // namespace

char32_t next_code_point(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(at++);
    if (lead < 0x80) return lead;
    // The well-formed sequences (Unicode, table 3-7): the lead byte fixes the length and the
    // range of the second byte; later bytes are 80..BF.
    std::size_t length = 0;
    // Bounds for the next byte. The lead bytes E0 and F0 raise the lower one to refuse overlong
    // forms, which spell a code point in more bytes than it needs.
    std::uint8_t low = 0x80, high = 0xBF;
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        // Stray continuation bytes, C0, C1 and F5..FF start no sequence; just that one byte is
        // consumed.
        return k_ill_formed;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (at >= text.size()) return k_ill_formed;
        const std::uint8_t next = byte(at);
        // The byte that does not fit is not consumed, as it may start a character of its own: E2
        // 41 gives one ill-formed result and then "A".
        if (next < low || next > high) return k_ill_formed;
        // Each further byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        c = (c << 6) | (next & 0x3F);
        ++at;
        // Only the second byte can have a narrower range; the bytes after it take the full one.
        low = 0x80;
        high = 0xBF;
    }
    return c;
}

bool is_white_space(char32_t c) { return in_ranges(tables::k_white_space, c); }
bool is_mark_or_format(char32_t c) { return in_ranges(tables::k_zero_width, c); }
bool is_wide(char32_t c) { return in_ranges(tables::k_wide, c); }

std::string to_upper(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    if (is_ascii(text)) {
        for (char c : text) out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        return out;
    }
    // Upper case looks at each code point alone, so no neighbours are needed here, unlike in
    // to_lower.
    for (const char32_t c : decoded(text)) append_mapped(out, tables::k_upper, c);
    return out;
}

std::string to_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    if (is_ascii(text)) {
        for (char c : text) out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        return out;
    }
    const auto code_points = decoded(text);
    for (std::size_t i = 0; i < code_points.size(); ++i) {
        const char32_t c = code_points[i];
        // Capital sigma is the one letter whose lower case depends on its neighbours, so it is
        // decided before the table is asked.
        if (c == U'\u03A3' && is_final_sigma(code_points, i))
            append_utf8(out, U'\u03C2');
        else
            append_mapped(out, tables::k_lower, c);
    }
    return out;
}

}  // namespace kvr::unicode
