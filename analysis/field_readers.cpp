/*
 * Reads typed values out of the text fields of a JSON track object: strings, whole numbers,
 * thousandths and aspect labels. The field readers share one filter that treats a missing key, a
 * value of another type and an empty string alike, then parse the text that is left. One decimal
 * parser serves the thousandths and both aspect functions, and turning a numeric aspect sends its
 * reciprocal back through the normaliser. No function keeps state between calls.
 */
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
    // Points into the track itself, so it is good only while that JSON value lives unchanged;
    // text_field returns a copy for this reason.
    const auto& text = it->get_ref<const std::string&>();
    return text.empty() ? nullptr : &text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal order of magnitude of a finite decimal text: > 0 means its value is at least 1.
// Used only to tell overflow from underflow when the value does not fit a double.
long long magnitude_of(std::string_view text) {
    // Counts digits instead of computing the value: "1e400" has one integer digit plus 400, giving
    // 401, while "0.001" has two zeros after the point, giving -2.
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
            // Digits after the first nonzero one no longer change the magnitude, but the loop must
            // still pass them to reach the exponent.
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
            // Further digits are dropped once the exponent reaches 1,000,000,000, so a very long
            // exponent cannot overflow the counter.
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
        // Cuts the fraction or anything after a space: "23.976" leaves "23". Without either
        // character the whole text stays.
        part = part.substr(0, part.find_first_of(". "));
        if (part.starts_with('+')) part.remove_prefix(1);
        // A present but malformed text ends the search here; only a missing or empty one moves on
        // to the next key.
        if (part.empty() || !is_digit(part.front())) return std::nullopt;
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // Refuses trailing characters ("12x") and values beyond 64 bits rather than returning the
        // part that was read.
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
    // Checked before the range error, because from_chars reports the end of the number even when
    // it does not fit: "1e999x" is refused, "1e999" becomes infinity.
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
    // Zero, negative values and NaN end here, since casting NaN or a negative number to an
    // unsigned type below would be undefined. Infinity passes on and becomes max.
    if (std::isnan(scaled) || scaled <= 0) return 0;
    // The largest 64-bit value rounds up to 2^64 as a double, so compare with >=.
    if (scaled >= static_cast<double>(max)) return max;
    return static_cast<std::uint64_t>(scaled);
}

namespace {

// The label of a landscape ratio (x >= 1), or empty.
std::string_view landscape_label(double x) {
    struct Row {
        double low, high;  // the open window
        std::string_view label;
    };
    static constexpr std::array<Row, 11> k_rows{{{0.995, 1.005, "1:1"},
                                                 {1.30, 1.37, "4:3"},
                                                 {1.23, 1.27, "5:4"},
                                                 {1.48, 1.52, "3:2"},
                                                 {1.58, 1.62, "16:10"},
                                                 {1.74, 1.82, "16:9"},
                                                 {1.83, 1.87, "1.85:1"},
                                                 {2.18, 2.22, "2.20:1"},
                                                 {2.33, 2.37, "2.35:1"},
                                                 {2.37, 2.3975, "2.39:1"},
                                                 {2.3974, 2.42, "2.40:1"}}};
    // The first matching row wins, which matters where windows overlap: 2.39745 lies in the last
    // two and gets "2.39:1". NaN fails each comparison and so gets no label.
    for (const auto& row : k_rows) {
        if (x > row.low && x < row.high) return row.label;
    }
    return {};
}

// "16:9" as {16, 9}; nothing for a label of another form ("1.85:1" has a fraction).
std::optional<std::pair<std::string_view, std::string_view>> whole_ratio(std::string_view label) {
    const auto colon = label.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto a = label.substr(0, colon), b = label.substr(colon + 1);
    const auto digits = [](std::string_view s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(a) || !digits(b)) return std::nullopt;
    return std::pair{a, b};
}

}  // namespace

std::string normalize_aspect(std::string_view text) {
    const auto x = parse_decimal(trim_white(text));
    if (!x) return std::string(text);
    // Zero, negative values and NaN take this branch too, which keeps them away from the division
    // below; they match no window and are printed as numbers.
    if (*x >= 1.0 || !(*x > 0.0)) {
        const auto label = landscape_label(*x);
        if (!label.empty()) return std::string(label);
    } else if (const auto ratio = whole_ratio(landscape_label(1.0 / *x))) {
        // A portrait picture gets the landscape label turned round: 0.5625 is 9:16.
        return fmt::format("{}:{}", ratio->second, ratio->first);
    }
    // Also reached by a portrait ratio whose label has a fraction: 0.54 inverts to about 1.852,
    // "1.85:1" cannot be turned round, and the result is "0.540".
    return fmt::format("{:.3f}", *x);
}

std::string turned_aspect(std::string label, bool quarter_turn) {
    if (!quarter_turn) return label;
    if (const auto ratio = whole_ratio(label))
        return fmt::format("{}:{}", ratio->second, ratio->first);
    // A label such as "2.35:1" is neither a whole ratio nor a number, so it comes back unchanged.
    // Numbers are inverted and normalised again: "2.000" gives "0.500", while "1.778" falls into a
    // window and gives "9:16".
    const auto x = parse_decimal(label);
    if (!x || !(*x > 0.0) || !std::isfinite(*x)) return label;
    return normalize_aspect(fmt::format("{:.6f}", 1.0 / *x));
}

}  // namespace kvr
