#include "core/unicode.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/text_utils.hpp"

#ifndef _WIN32
// On Linux the whole code space is compared with ICU of the same Unicode version, the library
// the browser engines' case mapping comes from.
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#endif

namespace kvr {
namespace {

// What the page's String.prototype.toUpperCase and toLowerCase give.
TEST(Unicode, CaseMappingAsThePageDoesIt) {
    struct Case {
        std::string text;
        std::string upper;
        std::string lower;
    };
    const Case cases[] = {
        {"Clip 01.MKV", "CLIP 01.MKV", "clip 01.mkv"},
        {"straße", "STRASSE", "straße"},                   // one letter, two
        {"\u0149", "\u02BCN", "\u0149"},                   // ŉ
        {"\uFB03", "FFI", "\uFB03"},                       // the ffi ligature
        {"\u0390", "\u0399\u0308\u0301", "\u0390"},        // ΐ
        {"\u1FB3", "\u0391\u0399", "\u1FB3"},              // ᾳ
        {"\u0130", "\u0130", "i\u0307"},                   // İ without tailoring
        {"\u0131\u017F", "IS", "\u0131\u017F"},            // ı ſ
        {"\u01C5", "\u01C4", "\u01C6"},                    // Dž
        {"\u212A\u00B5", "\u212A\u039C", "k\u00B5"},       // Kelvin sign, micro
        {"\u10D0", "\u1C90", "\u10D0"},                    // Georgian
        {"\u13A0\uAB70", "\u13A0\u13A0", "\uAB70\uAB70"},  // Cherokee
        {"\U00010400\U00010428", "\U00010400\U00010400", "\U00010428\U00010428"},  // astral
        {"日本 \U0001F600", "日本 \U0001F600", "日本 \U0001F600"},                 // no case
        // The final sigma: after a cased letter and not before one, case-ignorables skipped.
        {"ΟΔΟΣ", "ΟΔΟΣ", "οδος"},
        {"ΟΔΟΣ ΟΔΟΣ", "ΟΔΟΣ ΟΔΟΣ", "οδος οδος"},
        {"ΑΣ.", "ΑΣ.", "ας."},
        {"ΑΣ'Α", "ΑΣ'Α", "ασ'α"},
        {"ΑΣΑ", "ΑΣΑ", "ασα"},
        {"Σ", "Σ", "σ"},
        {"1Σ", "1Σ", "1σ"},
        {"Α\u0301Σ", "Α\u0301Σ", "α\u0301ς"},
        // Ill-formed UTF-8 becomes one U+FFFD per maximal part.
        {"a\xC3(", "A\uFFFD(", "a\uFFFD("},
        {"\xE2\x82\xC3\xA9", "\uFFFD\u00C9", "\uFFFD\u00E9"},
        {"\xED\xA0\x80Ä", "\uFFFD\uFFFD\uFFFDÄ", "\uFFFD\uFFFD\uFFFDä"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_upper(c.text), c.upper) << c.text;
        EXPECT_EQ(to_lower(c.text), c.lower) << c.text;
    }
}

TEST(Unicode, DecodesMaximalPartsAndTrimsUnicodeWhiteSpace) {
    struct Case {
        std::string bytes;
        bool valid;
        std::string lossy;
    };
    const Case cases[] = {
        {"", true, ""},
        {"\x7F\u07FF\uFFFF\U0010FFFF", true, "\x7F\u07FF\uFFFF\U0010FFFF"},
        {"\xC0\xAF", false, "\uFFFD\uFFFD"},                      // over-long: two parts
        {"\xE0\x9F\x80", false, "\uFFFD\uFFFD\uFFFD"},            // over-long three-byte form
        {"\xF0\x9F\x98", false, "\uFFFD"},                        // cut short: one part
        {"\xF4\x90\x80\x80", false, "\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
        {"\xF5x\xFF", false, "\uFFFDx\uFFFD"},
        {"\xE2\x82x", false, "\uFFFDx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.lossy;
        EXPECT_EQ(utf8_lossy(c.bytes), c.lossy) << c.lossy;
    }
    EXPECT_EQ(trim_white("\u3000\u0085 \t clip\u00A0mkv \u2029\n"), "clip\u00A0mkv");
    EXPECT_EQ(trim_white("\u200Bclip\u200B"), "\u200Bclip\u200B");  // not white space
    EXPECT_EQ(trim_white(" \xC3 "), "\xC3");
    EXPECT_EQ(trim_white(" \u2003 "), "");
}

TEST(Unicode, TerminalWidthClasses) {
    EXPECT_TRUE(unicode::is_wide(U'日'));
    EXPECT_TRUE(unicode::is_wide(U'\uFF21'));      // fullwidth A
    EXPECT_TRUE(unicode::is_wide(U'\U0001F600'));  // emoji
    EXPECT_TRUE(unicode::is_wide(U'\U0002FFFD'));  // unassigned, plane 2
    EXPECT_FALSE(unicode::is_wide(U'a'));
    EXPECT_FALSE(unicode::is_wide(U'\uFF61'));  // halfwidth
    EXPECT_TRUE(unicode::is_mark_or_format(U'\u0301'));
    EXPECT_TRUE(unicode::is_mark_or_format(U'\u20DD'));   // enclosing
    EXPECT_TRUE(unicode::is_mark_or_format(U'\u00AD'));   // soft hyphen
    EXPECT_FALSE(unicode::is_mark_or_format(U'\u0903'));  // a spacing mark
}

#ifndef _WIN32
std::string icu_utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

icu::UnicodeString icu_text(const std::string& text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

TEST(Unicode, EveryCodePointAsIcuHasIt) {
    ASSERT_EQ(std::string(U_UNICODE_VERSION).substr(0, 4), "15.0")
        << "the tables come from Unicode 15.0; compare with an ICU of the same version";
    int faults = 0;
    for (char32_t c = 0; c <= 0x10FFFF && faults < 20; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string one;
        unicode::append_utf8(one, c);
        const auto where = testing::Message() << "U+" << std::hex << static_cast<std::uint32_t>(c);
        const auto root = icu::Locale::getRoot();
        auto check = [&](bool same, const char* what) {
            if (!same) {
                ++faults;
                ADD_FAILURE() << what << " differs at " << where;
            }
        };
        check(to_upper(one) == icu_utf8(icu_text(one).toUpper(root)), "upper");
        check(to_lower(one) == icu_utf8(icu_text(one).toLower(root)), "lower");
        // The character before and after a final sigma.
        const std::string before = one + "Σ", after = "AΣ" + one;
        check(to_lower(before) == icu_utf8(icu_text(before).toLower(root)), "sigma after");
        check(to_lower(after) == icu_utf8(icu_text(after).toLower(root)), "sigma before");
        check(unicode::is_white_space(c) == static_cast<bool>(u_isUWhiteSpace(c)), "white space");
        const auto category = u_charType(c);
        check(unicode::is_mark_or_format(c) ==
                  (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK ||
                   category == U_FORMAT_CHAR),
              "category");
        const auto width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
        check(unicode::is_wide(c) == (width == U_EA_WIDE || width == U_EA_FULLWIDTH), "width");
    }
}

TEST(Unicode, EveryShortByteSequenceDecodesAsIcuDecodesIt) {
    // Every lead byte with every two following bytes: all well-formed and ill-formed shapes
    // of up to three bytes, and the beginnings of four-byte ones.
    int faults = 0;
    std::string bytes(3, '\0');
    for (unsigned lead = 0x80; lead <= 0xFF && faults < 20; ++lead) {
        for (unsigned second = 0; second <= 0xFF; ++second) {
            for (unsigned third = 0; third <= 0xFF; ++third) {
                bytes[0] = static_cast<char>(lead);
                bytes[1] = static_cast<char>(second);
                bytes[2] = static_cast<char>(third);
                if (utf8_lossy(bytes) != icu_utf8(icu_text(bytes)) && ++faults < 20)
                    ADD_FAILURE() << std::hex << lead << " " << second << " " << third;
            }
        }
    }
}
#endif

}  // namespace
}  // namespace kvr
