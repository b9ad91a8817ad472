#include "analysis/field_readers.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/text_utils.hpp"

namespace kvr {

namespace {

// The value of a key when it holds a present text.
const std::string* present_text(const Json& track, std::string_view key) {
    if (!track.is_object()) return nullptr;
    const auto it = track.find(key);
    if (it == track.end() || !it->is_string()) return nullptr;
    const auto& text = it->get_ref<const std::string&>();
    return text.empty() ? nullptr : &text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal order of magnitude of a finite decimal text: > 0 means its value is at least 1.
// Used only to tell overflow from underflow when the value does not fit a double.
long long magnitude_of(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    long long integer_digits = 0, leading_fraction_zeros = 0;
    bool seen_nonzero = false;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        if (text[i] != '0') seen_nonzero = true;
        if (seen_nonzero) ++integer_digits;
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && is_digit(text[i]); ++i) {
            if (seen_nonzero) continue;
            if (text[i] != '0')
                seen_nonzero = true;
            else
                ++leading_fraction_zeros;
        }
    }
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        for (; i < text.size() && is_digit(text[i]); ++i) {
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    return integer_digits > 0 ? integer_digits + exponent : exponent - leading_fraction_zeros;
}

}  // namespace

std::optional<std::string> text_field(const Json& track,
                                      std::initializer_list<std::string_view> keys) {
    for (const auto key : keys) {
        if (const auto* text = present_text(track, key)) return *text;
    }
    return std::nullopt;
}

std::optional<std::string> codec_text(const Json& track) {
    return text_field(track, {"Format", "CodecID"});
}

std::optional<std::uint64_t> number_field(const Json& track,
                                          std::initializer_list<std::string_view> keys) {
    for (const auto key : keys) {
        const auto* text = present_text(track, key);
        if (text == nullptr) continue;
        std::string_view part(*text);
        part = part.substr(0, part.find_first_of(". "));
        if (part.starts_with('+')) part.remove_prefix(1);
        if (part.empty() || !is_digit(part.front())) return std::nullopt;
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::optional<double> parse_decimal(std::string_view text) {
    std::string_view body = text;
    const bool negative = body.starts_with('-');
    if (body.starts_with('+') || negative) body.remove_prefix(1);
    // from_chars takes no "+" and accepts "nan(...)" payloads, which are not plain decimals.
    if (body.empty() || body.front() == '+' || body.front() == '-' ||
        body.find('(') != std::string_view::npos)
        return std::nullopt;
    double value = 0;
    const auto [end, error] =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (end != body.data() + body.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // Too large for a double reads as infinity, too small as zero.
        value = magnitude_of(body) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::uint64_t to_thousandths(const Json& track, std::string_view key, std::uint64_t max) {
    const auto* text = present_text(track, key);
    if (text == nullptr) return 0;
    const auto value = parse_decimal(*text);
    if (!value) return 0;
    const double scaled = std::round(*value * 1000.0);  // halves away from zero
    if (std::isnan(scaled) || scaled <= 0) return 0;
    // The largest 64-bit value rounds up to 2^64 as a double, so compare with >=.
    if (scaled >= static_cast<double>(max)) return max;
    return static_cast<std::uint64_t>(scaled);
}

std::string normalize_aspect(std::string_view text) {
    struct Row {
        double ratio;
        std::string_view label;
    };
    static constexpr std::array<Row, 10> k_rows{{{1.333, "4:3"},
                                                 {1.25, "5:4"},
                                                 {1.5, "3:2"},
                                                 {1.6, "16:10"},
                                                 {1.778, "16:9"},
                                                 {1.85, "1.85:1"},
                                                 {2.2, "2.20:1"},
                                                 {2.35, "2.35:1"},
                                                 {2.39, "2.39:1"},
                                                 {2.4, "2.40:1"}}};
    const auto x = parse_decimal(trim_white(text));
    if (!x) return std::string(text);
    for (const auto& row : k_rows) {
        if (std::fabs(*x - row.ratio) < 0.02) return std::string(row.label);
    }
    return fmt::format("{:.3f}", *x);
}

}  // namespace kvr
