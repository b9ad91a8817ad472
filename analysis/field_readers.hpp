#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace kvr {

// The text of the first key that holds a present text (a JSON string of at least one byte),
// unchanged; nothing when no key has one. Values of any other JSON type count as missing.
std::optional<std::string> text_field(const Json& track,
                                      std::initializer_list<std::string_view> keys);

// The track's codec: text_field of "Format", then "CodecID".
std::optional<std::string> codec_text(const Json& track);

// The whole number at the start of the first present text among the keys (up to a full stop
// or space): an optional "+" and decimal digits fitting 64 bits; later keys are never tried.
std::optional<std::uint64_t> number_field(const Json& track,
                                          std::initializer_list<std::string_view> keys);

// Parses a whole text as a decimal floating-point number (sign, fraction, exponent, inf, nan;
// no surrounding white space); nothing when it is not one.
std::optional<double> parse_decimal(std::string_view text);

// The key's decimal text times 1000, rounded half away from zero, saturated to [0, max].
std::uint64_t to_thousandths(const Json& track, std::string_view key, std::uint64_t max);

// The display aspect as a label ("16:9", "2.39:1", portrait "9:16", square "1:1") when the
// ratio is near a known one, else the ratio with three decimals; a text that is not a number
// comes back unchanged. The windows of 4:3 and 16:9 are MediaInfo's own (640x352 is 16:9).
std::string normalize_aspect(std::string_view text);

// The label of a picture turned a quarter: "16:9" becomes "9:16", "1.778" becomes "0.562";
// unchanged when `quarter_turn` is false or the label is neither form.
std::string turned_aspect(std::string label, bool quarter_turn);

}  // namespace kvr
