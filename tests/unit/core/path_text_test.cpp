/*
 * Checks that path_to_text and text_to_path undo each other, so a file name that is not valid
 * UTF-8 can travel as text and still find its file. Valid text passes unchanged, while a bad byte
 * becomes U+F700 plus its value, as 0xFF gives U+F7FF.
 */
#include "core/path_text.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kvr {
namespace {

TEST(PathText, EveryPathMapsToItsOwnTextAndBack) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"/m/clip.mkv", "/m/clip.mkv"},
        {"/m/Ärger ✓.mkv", "/m/Ärger ✓.mkv"},
        {"clip\xff.mkv", "clip\uF7FF.mkv"},
        {"clip\uFFFD.mkv", "clip\uFFFD.mkv"},              // a real replacement character stays
        {"clip\uF7FF.mkv", "clip\uF7EF\uF79F\uF7BF.mkv"},  // a real escape is escaped bytewise
        {"\xc3", "\uF7C3"},                                // cut short
        {"\xc0\xaf", "\uF7C0\uF7AF"},                      // over-long
        {"\xed\xa0\x80", "\uF7ED\uF7A0\uF780"},            // an encoded surrogate
        {"\x80\x80x", "\uF780\uF780x"},
    };
    // Collects the texts to show that no two of these paths collide.
    std::set<std::string> texts;
    for (const auto& c : cases) {
        EXPECT_EQ(path_to_text(c.bytes), c.text) << c.text;
        EXPECT_EQ(text_to_path(c.text), c.bytes) << c.text;
        EXPECT_EQ(path_needs_escape(c.bytes), c.bytes != c.text) << c.text;
        texts.insert(path_to_text(c.bytes));
    }
    EXPECT_EQ(texts.size(), std::size(cases)) << "two paths share a text";
}

TEST(PathText, EverySingleByteAfterAPrefixRoundTrips) {
    for (int b = 1; b < 256; ++b) {
        // The ending is a three-byte character cut short, so each string needs escaping even when
        // b is plain ASCII.
        const std::string bytes = std::string("a") + static_cast<char>(b) + "\xe2\x9c";
        EXPECT_EQ(text_to_path(path_to_text(bytes)), bytes) << b;
    }
}

}  // namespace
}  // namespace kvr
