/*
 * Checks the helpers that read text and numbers out of a JSON track, and the one that turns a
 * decimal aspect ratio into a label. The larger tests are tables of an input and its expected
 * result, run through a single assertion in a loop, so each failure message prints the input to
 * show which row broke. For the number readers the loop wraps each value in a small object under
 * "K", so a row also covers the member lookup and can hold values that are not text.
 */
#include "analysis/field_readers.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kvr {
namespace {

constexpr std::uint64_t k_max64 = std::numeric_limits<std::uint64_t>::max();
// Held in 64 bits because the cap of to_thousandths is passed as a 64-bit number even when the
// result must fit 32 bits.
constexpr std::uint64_t k_max32 = std::numeric_limits<std::uint32_t>::max();

// The inner pair starts with a string, so the JSON library builds an object with one member here,
// not an array.
Json track_with(const Json& value) { return Json{{"K", value}}; }

// The order of the names given decides, not the order in the object: {"B", "A"} yields "b"
// although "A" stands first in the track. An empty text, a number and a null are passed over like
// a missing member, and a track that is no object gives no result.
TEST(FieldReaders, TextFieldTakesFirstPresentTextUnchanged) {
    const Json t = {{"Empty", ""}, {"Num", 5}, {"Null", nullptr}, {"A", " spaced "}, {"B", "b"}};
    EXPECT_EQ(text_field(t, {"Missing", "Empty", "Num", "Null", "A", "B"}), " spaced ");
    EXPECT_EQ(text_field(t, {"B", "A"}), "b");
    EXPECT_EQ(text_field(t, {"Empty", "Num"}), std::nullopt);
    EXPECT_EQ(text_field(Json::array({"A"}), {"A"}), std::nullopt);
    EXPECT_EQ(text_field(Json("text"), {"A"}), std::nullopt);
}

TEST(FieldReaders, CodecTextFallsBackToCodecId) {
    EXPECT_EQ(codec_text({{"Format", "AVC"}, {"CodecID", "avc1"}}), "AVC");
    EXPECT_EQ(codec_text({{"Format", ""}, {"CodecID", "avc1"}}), "avc1");
    EXPECT_EQ(codec_text({{"Format", 1}}), std::nullopt);
}

// The digits may be followed by the end, a space or a point, so "5.568" is cut to 5 but "12a" is
// refused as a whole. One leading plus is accepted, leading white space is not.
TEST(FieldReaders, NumberFieldParsesTheLeadingWholeNumber) {
    struct Case {
        Json value;
        std::optional<std::uint64_t> expected;
    };
    const Case cases[] = {
        {"1920", 1920},
        {"44100 Hz and more", 44100},
        {"5.568", 5},
        {"+7", 7},
        {"0", 0},
        {"18446744073709551615", k_max64},
        {"18446744073709551616", std::nullopt},  // overflow
        {"-1", std::nullopt},
        {"+", std::nullopt},
        {"++1", std::nullopt},
        {".5", std::nullopt},
        {" 12", std::nullopt},
        {"12a", std::nullopt},
        {"0x10", std::nullopt},
        {"１２", std::nullopt},  // full-width digits
        {1920, std::nullopt},    // a JSON number is not a text
        {"", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(number_field(track_with(c.value), {"K"}), c.expected) << c.value.dump();
    }
}

// The member is chosen before its text is parsed. "Variable" is a present text, so it ends the
// search and the nominal rate is not tried, while the number 5 is no text and is passed over.
TEST(FieldReaders, NumberFieldUsesOnlyTheFirstPresentText) {
    EXPECT_EQ(number_field({{"BitRate", ""}, {"BitRate_Nominal", "128000"}},
                           {"BitRate", "BitRate_Nominal"}),
              128000u);
    EXPECT_EQ(number_field({{"BitRate", "Variable"}, {"BitRate_Nominal", "128000"}},
                           {"BitRate", "BitRate_Nominal"}),
              std::nullopt);
    EXPECT_EQ(
        number_field({{"BitRate", 5}, {"BitRate_Nominal", "9"}}, {"BitRate", "BitRate_Nominal"}),
        9u);
}

// The result is the value times 1000, rounded and held between 0 and max. Text that cannot be read
// gives 0, so a caller cannot tell it from a real zero.
TEST(FieldReaders, ToThousandthsRoundsAndSaturates) {
    struct Case {
        Json value;
        // The cap has to be applied before the conversion to an integer: 18446744073709551.615
        // times 1000 becomes 2^64 as a double, one more than 64 bits can hold.
        std::uint64_t max;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"5.568", k_max64, 5568},
        {"23.976", k_max32, 23976},
        {"25.000", k_max32, 25000},
        {"0.0005", k_max64, 1},  // half away from zero
        {"0.0004999", k_max64, 0},
        {"1e3", k_max64, 1000000},
        {"+2.5", k_max64, 2500},
        {"2.", k_max64, 2000},
        {".5", k_max64, 500},
        {"-0.0004", k_max64, 0},
        {"-25", k_max32, 0},
        {"4294967.295", k_max32, 4294967295},
        {"4294967.2955", k_max32, 4294967295},  // the product exceeds 32 bits
        {"1e300", k_max32, k_max32},
        {"1e400", k_max64, k_max64},  // beyond a double: infinity
        {"1e-400", k_max64, 0},
        {"18446744073709551.615", k_max64, k_max64},
        {"inf", k_max64, k_max64},
        {"Infinity", k_max32, k_max32},
        {"-inf", k_max64, 0},
        {"NaN", k_max64, 0},
        {" 5.5", k_max64, 0},  // no surrounding white space
        {"5.5 ", k_max64, 0},
        {"5,5", k_max64, 0},
        {"0x10", k_max64, 0},
        {"nan(1)", k_max64, 0},
        {"+-1", k_max64, 0},
        {"", k_max64, 0},
        {5.5, k_max64, 0},  // a JSON number is not a text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_thousandths(track_with(c.value), "K", c.max), c.expected) << c.value.dump();
    }
}

// Neighbouring ratios overlap and the earlier row wins: 2.395 lies as close to 2.40 as to 2.39 and
// becomes "2.39:1". A number near no known ratio is written with three decimals, so 1.9 gives
// "1.900". Text that is no number comes back unchanged, with its spaces.
TEST(FieldReaders, NormalizeAspectLabelsKnownRatiosInRowOrder) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    const Case cases[] = {
        {"1.778", "16:9"},
        {"1.333", "4:3"},
        {"1.25", "5:4"},
        {"1.5", "3:2"},
        {"1.6", "16:10"},
        {"1.85", "1.85:1"},
        {"2.2", "2.20:1"},
        {"2.35", "2.35:1"},
        {"2.39", "2.39:1"},
        {"2.4", "2.40:1"},
        {"2.395", "2.39:1"},
        {"2.365", "2.35:1"},
        {"2.405", "2.40:1"},
        {"2.419", "2.40:1"},
        {"1.9", "1.900"},
        {"1.797", "16:9"},
        {"1.799", "16:9"},
        {"1.818", "16:9"},  // 640x352, as MediaInfo names it
        {"1.82", "1.820"},
        {"1.35", "4:3"},
        {"0.5625", "9:16"},
        {"0.75", "3:4"},
        {"0.54", "0.540"},
        {"2.0", "2.000"},
        {"1.0", "1:1"},
        {"0.5626", "9:16"},
        {" 1.778 ", "16:9"},
        {"16:9", "16:9"},
        {"", ""},
        {"  ", "  "},
        {" wide ", " wide "},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_aspect(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kvr
