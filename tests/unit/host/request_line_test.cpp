/*
 * Follows a request from raw input to its reply. The reader takes one line at a time from a stream
 * under a byte limit, the parser splits the line into id text, command and arguments, and the
 * reply builder puts the id text back. The id travels as JSON text throughout, so a caller gets
 * back an id that no number type could hold.
 */
#include "host/request_line.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace kvr {
namespace {

TEST(RequestLine, ReadsLinesWithinTheLimitAndDropsLongerOnes) {
    std::istringstream in("short\n" + std::string(20, 'x') + "\nlast-without-end");
    std::string line;
    EXPECT_EQ(read_request_line(in, line, 10), LineRead::Line);
    EXPECT_EQ(line, "short");
    // The 20 bytes exceed the limit of 10, yet the line is consumed to its end: the next read
    // starts at the last line, not amid the x's.
    EXPECT_EQ(read_request_line(in, line, 10), LineRead::TooLong);
    EXPECT_LE(line.capacity(), 32u);  // nothing of the long line is kept
    EXPECT_EQ(read_request_line(in, line, 20), LineRead::Line);
    EXPECT_EQ(line, "last-without-end");
    EXPECT_EQ(read_request_line(in, line, 20), LineRead::End);
}

// A failed parse still reports whatever id it found, so the error can be matched to its request.
// The nesting limit counts objects too: two objects around 510 arrays make exactly 512 levels and
// pass.
TEST(RequestLine, ParsesRequestsAndKeepsTheIdsText) {
    struct Case {
        std::string line;
        // A string id keeps its quotes but has its escapes decoded; without a usable id this is
        // the text null.
        std::string id_text;
        std::string error;  // empty: parsed
    };
    const Case cases[] = {
        {R"({"id":1,"cmd":"a","args":{"x":[1]}})", "1", ""},
        {R"({"id":123456789012345678901234567890,"cmd":"a"})", "123456789012345678901234567890",
         ""},
        {R"({"id":-0.0e0,"cmd":"a"})", "-0.0e0", ""},
        {R"({"id":"k\u00e9y","cmd":"a"})", "\"kéy\"", ""},
        {R"({"id":{"n":[1,2]},"cmd":"a"})", R"({"n":[1,2]})", ""},
        {R"({"args":{"id":9},"cmd":"a"})", "null", ""},  // only the top-level id counts
        {R"({"cmd":"a"})", "null", ""},
        {R"({"id":3,"cmd":4})", "3", "request has no text member \"cmd\""},
        {R"([1,2])", "null", "request is not a JSON object"},
        {R"({"id":4,"cmd":"a","args":[)", "4", "request is not a JSON object"},
        {R"({"id":1e400,"cmd":"a"})", "null", "request is not a JSON object"},
        {"{\"id\":5,\"cmd\":\"a\xff\"}", "5", "request is not valid UTF-8"},
        {"{\"cmd\":\"a\xff\",\"id\":6}", "6", "request is not valid UTF-8"},
        {std::string(513, '[') + std::string(513, ']'), "null",
         "request is nested deeper than 512 levels"},
        {R"({"id":8,"args":)" + std::string(600, '['), "8",
         "request is nested deeper than 512 levels"},
        // The window's calls come whole, not through read_request_line: the same limit holds.
        {R"({"id":9,"cmd":"a","args":{"x":")" + std::string(k_max_request_line, 'x') + "\"}}",
         "null", "request line is longer than 64 MiB"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_request(c.line);
        // One case exceeds 64 MiB, so failure messages show only the first 60 bytes.
        const std::string shown = c.line.substr(0, 60);
        if (c.error.empty()) {
            ASSERT_TRUE(parsed) << shown << ": " << parsed.error().text;
            EXPECT_EQ(parsed->id_text, c.id_text) << shown;
            EXPECT_EQ(parsed->cmd, "a") << shown;
            EXPECT_TRUE(parsed->args.is_object()) << shown;
        } else {
            ASSERT_FALSE(parsed) << shown;
            EXPECT_EQ(parsed.error().text, c.error) << shown;
            EXPECT_EQ(parsed.error().id_text, c.id_text) << shown;
        }
    }
    // 512 levels are fine.
    EXPECT_TRUE(parse_request(R"({"cmd":"a","args":{"x":)" + std::string(510, '[') +
                              std::string(510, ']') + "}}"));
}

TEST(RequestLine, RepliesCarryTheIdTextUnchanged) {
    // Thirty digits would be rounded if the id passed through a double.
    EXPECT_EQ(reply_line("123456789012345678901234567890", Json(nullptr)),
              R"({"id":123456789012345678901234567890,"ok":true,"value":null})");
    EXPECT_EQ(reply_line("null", CommandResult(std::unexpected("no"))),
              R"({"id":null,"ok":false,"error":"no"})");
}

}  // namespace
}  // namespace kvr
