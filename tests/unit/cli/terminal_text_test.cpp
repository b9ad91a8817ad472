// Names as the terminal shows them, and the progress line that shows them.
#include "cli/terminal_text.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "cli/progress.hpp"
#include "core/path_text.hpp"

namespace kvr::cli {
namespace {

TEST(TerminalText, NamesAreShownWithEscapes) {
    struct Case {
        std::string_view bytes;
        std::string_view shown;
    };
    for (const auto& c : std::vector<Case>{
             {"plain name.mkv", "plain name.mkv"},
             {"Ångström 日本.webm", "Ångström 日本.webm"},
             {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
             {"\x1b[31mred\x1b]0;title\a", "\\x1b[31mred\\x1b]0;title\\a"},
             {std::string_view("nul\0x", 5), "nul\\x00x"},
             {"del\x7f", "del\\x7f"},
             {"csi\xc2\x9b"
              "2J",
              "csi\\xc2\\x9b2J"},  // U+009B: ESC [ to some terminals
             {"\xff\xfe bytes", "\\xff\\xfe bytes"},
             {"cut \xe6\x97", "cut \\xe6\\x97"},  // a character cut short
             {"back\\slash", "back\\\\slash"},
         }) {
        EXPECT_EQ(shown_path(c.bytes), c.shown) << c.shown;
        // Records and events carry names as text that stands for the bytes: shown the same.
        EXPECT_EQ(shown_text(path_to_text(c.bytes)), c.shown) << c.shown;
    }
    // Messages keep their backslashes; their control characters are escaped.
    EXPECT_EQ(shown_message("C:\\x \x1b[2J\n"), "C:\\x \\x1b[2J\\n");
}

TEST(TerminalText, TheProgressLineShowsTheCurrentNameEscaped) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    {
        ProgressLine line(out, "Hashing", 200);
        line.emit("crc:begin", 2);
        line.emit("crc:current", path_to_text("evil\x1b]0;owned\a\n\xff.mkv"));
        line.emit("crc:done", 2);
    }
    std::fclose(out);
    const std::string written(text, size);
    std::free(text);
    EXPECT_NE(written.find("evil\\x1b]0;owned\\a\\n\\xff.mkv"), std::string::npos) << written;
    // Only the line's own cursor moves reach the terminal: back to the start, erase the rest.
    std::string rest = written;
    for (const std::string_view own : {"\r", "\x1b[K"})
        for (auto at = rest.find(own); at != std::string::npos; at = rest.find(own))
            rest.erase(at, own.size());
    for (const char c : rest) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << written;
}

}  // namespace
}  // namespace kvr::cli
