/*
 * Follows a command from its name to the reply text: the table gives its mode and arguments,
 * decoding checks the arguments before a handler runs, and the outcome is serialised for the wire.
 * The job tests cover the link between cancel commands and running work: a live JobStop is
 * registered under its kind, and a cancel reaches it through that registry. The registry is
 * shared, so the counts expected here hold only while no other job of the same kind is alive.
 */
#include "host/commands.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>

#include "host/job_stops.hpp"

namespace kvr {
namespace {

// Runs an inline command and gives its outcome.
CommandResult call(std::string_view name, const Json& args) {
    NullEventSink events;
    // Stays empty until the callback runs, which tells a missing answer from an error answer.
    std::optional<CommandResult> outcome;
    // The callback writes to a local, so use this helper only for commands that answer before
    // dispatch_command returns.
    dispatch_command(name, args, events, [&](CommandResult r) { outcome = std::move(r); });
    EXPECT_TRUE(outcome.has_value()) << name << " did not answer inline";
    // Gives an error result when nothing answered, so the calling test can go on without reading
    // an empty optional.
    return outcome.value_or(std::unexpected("no answer"));
}

// The result refers to a row of the table itself, not to a copy. A name that is not in the table
// throws, which fails the test.
const CommandSpec& spec_of(std::string_view name) {
    for (const auto& row : command_table())
        if (row.name == name) return row;
    throw std::logic_error("no such command");
}

// The order of the table is checked too, so a new command needs its row here at the same position.
TEST(CommandTable, HasEveryCommandWithItsMode) {
    const std::vector<std::pair<std::string_view, RunMode>> expected = {
        {"scan_paths", RunMode::Background},
        {"cancel_scan", RunMode::Inline},
        {"compute_crcs", RunMode::Background},
        {"cancel_crc", RunMode::Inline},
        {"check_for_update", RunMode::Background},
        {"probe_file", RunMode::Inline},
        {"save_text", RunMode::Inline},
        {"open_file", RunMode::Inline},
        {"reveal_file", RunMode::Inline},
        {"rename_file", RunMode::Inline},
        {"trash_file", RunMode::Inline},
        {"restore_from_trash", RunMode::Inline},
        {"find_duplicates", RunMode::Background},
        {"trash_duplicate", RunMode::Background},
        {"cancel_trash_duplicate", RunMode::Inline},
        {"open_notices", RunMode::Inline},
        {"media_extensions", RunMode::Inline},
        {"load_settings", RunMode::Inline},
        {"save_settings", RunMode::Inline},
        {"forget_results", RunMode::Inline},
        {"full_report", RunMode::Background},
    };
    // Stops on a size mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(command_table().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(command_table()[i].name, expected[i].first);
        EXPECT_EQ(command_table()[i].mode, expected[i].second) << expected[i].first;
    }
}

TEST(CommandDispatch, UnknownNamesAreNotFound) {
    // Names match by exact case, and the error repeats the name as it was given, even when it is
    // empty.
    for (const char* name : {"nope", "SCAN_PATHS", "Scan_Paths", ""}) {
        const auto outcome = call(name, Json::object());
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), fmt::format("Command {} not found", name));
    }
}

// One call as JSON text, with the exact error expected from decoding it.
struct DecodeCase {
    const char* command;
    const char* args;
    std::optional<std::string> error;  // nullopt: decodes
};

// Holds no state; it only carries the DecodeCase parameter.
class ArgumentDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ArgumentDecoding, GivesTheExactText) {
    const auto& c = GetParam();
    const auto decoded = decode_args(spec_of(c.command), Json::parse(c.args));
    if (c.error) {
        ASSERT_FALSE(decoded) << c.args;
        EXPECT_EQ(decoded.error(), *c.error);
    } else {
        EXPECT_TRUE(decoded) << (decoded ? "" : decoded.error());
    }
}

// The cases also fix what is tolerated. An optional key may be absent or null, and unknown keys
// such as "extra" are ignored. Arguments that are no object count as having no keys: fine for
// cancel_scan, which needs none, but a missing "path" for probe_file. Names are exact, so
// "new_name" does not stand in for "newName". The ban on NUL covers paths and new names but not
// the contents of save_text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentDecoding,
    ::testing::Values(
        DecodeCase{"rename_file", R"({"from":"/a","new_name":"b"})",
                   "invalid args `newName` for command `rename_file`: command rename_file "
                   "missing required key newName"},
        DecodeCase{"scan_paths",
                   R"({"paths":["/a"],"concurrency":2,"thorough":true,"extensions":[]})",
                   "invalid args `recursive` for command `scan_paths`: command scan_paths missing "
                   "required key recursive"},
        DecodeCase{"scan_paths", R"({"paths":["/a"],"recursive":true})", std::nullopt},
        DecodeCase{
            "scan_paths",
            R"({"paths":["/a"],"recursive":true,"concurrency":null,"thorough":null,"extensions":null})",
            std::nullopt},
        DecodeCase{"scan_paths", R"({"paths":["/a"],"recursive":true,"concurrency":-1})",
                   "invalid args `concurrency` for command `scan_paths`: invalid value: integer "
                   "`-1`, expected a whole number not below 0"},
        DecodeCase{"scan_paths", R"({"paths":["/a"],"recursive":true,"concurrency":2.5})",
                   "invalid args `concurrency` for command `scan_paths`: invalid type: floating "
                   "point `2.5`, expected a whole number not below 0"},
        DecodeCase{"compute_crcs", R"({"paths":["/a"],"concurrency":"4"})",
                   "invalid args `concurrency` for command `compute_crcs`: invalid type: string "
                   "\"4\", expected a whole number not below 0"},
        // Keys are decoded in table order: the first failure wins.
        DecodeCase{"scan_paths", R"({"paths":"/a","recursive":1})",
                   "invalid args `paths` for command `scan_paths`: invalid type: string \"/a\", "
                   "expected a sequence of strings"},
        DecodeCase{"scan_paths", R"({"paths":["/a",3],"recursive":true})",
                   "invalid args `paths` for command `scan_paths`: invalid type: integer `3`, "
                   "expected a string"},
        DecodeCase{"save_text", R"({"path":"/a","contents":null})",
                   "invalid args `contents` for command `save_text`: invalid type: null, "
                   "expected a string"},
        DecodeCase{"probe_file", R"({"path":"/a","extra":[1,2]})", std::nullopt},
        DecodeCase{"cancel_scan", R"([1,2])", std::nullopt},
        // A NUL would cut the path where the system reads it: another file.
        DecodeCase{"trash_file", R"({"path":"a.mkv\u0000/x"})",
                   "invalid args `path` for command `trash_file`: invalid value: string "
                   "\"a.mkv\\u0000/x\", expected a path without NUL characters"},
        DecodeCase{"rename_file", R"({"from":"/a","newName":"x\u0000y.mkv"})",
                   "invalid args `newName` for command `rename_file`: invalid value: string "
                   "\"x\\u0000y.mkv\", expected a path without NUL characters"},
        DecodeCase{"save_text", R"({"path":"out.csv\u0000.txt","contents":"a\u0000b"})",
                   "invalid args `path` for command `save_text`: invalid value: string "
                   "\"out.csv\\u0000.txt\", expected a path without NUL characters"},
        DecodeCase{"compute_crcs", R"({"paths":["/a","/b\u0000"]})",
                   "invalid args `paths` for command `compute_crcs`: invalid value: string "
                   "\"/b\\u0000\", expected a path without NUL characters"},
        DecodeCase{"save_text", R"({"path":"out.csv","contents":"a\u0000b"})", std::nullopt},
        DecodeCase{"scan_paths", R"({"paths":["/a"],"recursive":true,"timeLimit":5})",
                   std::nullopt},
        DecodeCase{"probe_file", R"("text")",
                   "invalid args `path` for command `probe_file`: command probe_file missing "
                   "required key path"}));

// Handlers must get the real bytes of a file name: U+F7FF turns back into the byte 0xFF, while
// U+FFFD is an ordinary character and stays.
TEST(ArgumentDecoding, PathTextsAreDecodedToTheirBytes) {
    const auto decoded = decode_args(spec_of("compute_crcs"),
                                     Json{{"paths", {"/m/clip\uF7FF.mkv", "/m/clip\uFFFD.mkv"}}});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->texts("paths"),
              (std::vector<std::string>{"/m/clip\xff.mkv", "/m/clip\uFFFD.mkv"}));
    // The same decoding applies to single texts, and to a bare new name as well as to a full path.
    const auto renamed = decode_args(spec_of("rename_file"),
                                     Json{{"from", "/m/a\uF7C3.mkv"}, {"newName", "b\uF7FE.mkv"}});
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->text("from"), "/m/a\xc3.mkv");
    EXPECT_EQ(renamed->text("newName"), "b\xfe.mkv");
}

TEST(CommandDispatch, AnArgumentErrorRunsNoHandler) {
    // cancel_crc declares nothing, so a bad call of it cannot exist; use rename_file, whose
    // handler would fail with a different text if it ran.
    const auto outcome = call("rename_file", Json{{"from", 1}, {"newName", "b"}});
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().starts_with("invalid args `from` for command `rename_file`"));
}

TEST(JobStops, ACancelStopsEveryLiveJobOfItsKindAndNoOther) {
    // Two scans run at once, to show that a cancel reaches both and not just the latest.
    JobStop scan_a(JobKind::Scan), scan_b(JobKind::Scan);
    JobStop hashing(JobKind::Hashing);
    JobStop check(JobKind::DuplicateCheck);
    // Reads the four tokens afresh at each call, in the order scan_a, scan_b, hashing, check.
    const auto stopped = [&] {
        return std::vector<bool>{scan_a.token().stop_requested(), scan_b.token().stop_requested(),
                                 hashing.token().stop_requested(), check.token().stop_requested()};
    };
    EXPECT_EQ(*call("cancel_scan", Json::object()), Json(nullptr));
    EXPECT_EQ(stopped(), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(*call("cancel_crc", Json::object()), Json(nullptr));
    // The scans remain stopped: a stop request is not taken back by a later cancel of another
    // kind.
    EXPECT_EQ(stopped(), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(*call("cancel_trash_duplicate", Json::object()), Json(nullptr));
    EXPECT_EQ(stopped(), (std::vector<bool>{true, true, true, true}));
}

TEST(JobStops, AJobIsRegisteredOnlyWhileItsStopLives) {
    // Nothing runs: a cancel answers null and touches nothing.
    EXPECT_EQ(stop_jobs(JobKind::Scan), 0u);
    EXPECT_EQ(*call("cancel_scan", Json::object()), Json(nullptr));
    // A cancel is no standing order: a job that begins after it runs.
    JobStop later(JobKind::Scan);
    // The cancel above found no job and left nothing behind for this one to pick up.
    EXPECT_FALSE(later.token().stop_requested());
    {
        JobStop ended(JobKind::Scan);
        JobStop moved = std::move(later);  // still one registration, held by `moved`
        // stop_jobs returns how many registered jobs it reached: `ended` and `moved`. The emptied
        // `later` no longer counts, otherwise this would be 3.
        EXPECT_EQ(stop_jobs(JobKind::Scan), 2u);
        EXPECT_TRUE(moved.token().stop_requested());
    }
    // Both registrations ended with the block. `later` is still in scope, but its registration
    // went to `moved` and died there.
    EXPECT_EQ(stop_jobs(JobKind::Scan), 0u);
}

TEST(Wire, InvalidUtf8BecomesReplacementCharacter) {
    // The literal is split because a hex escape takes in every hex digit after it, and "b" is one.
    // The expected bytes EF BF BD are U+FFFD in UTF-8.
    EXPECT_EQ(to_wire(Json(std::string("a\xff"
                                       "b"))),
              "\"a\xEF\xBF\xBD"
              "b\"");
}

// reply_text must match, byte for byte, a reply built as a Json object and passed to to_wire. This
// covers the order of the keys, the escaping and the replacement of bad UTF-8.
TEST(Wire, ReplyTextIsTheReplyObjectSerialised) {
    // The reference form: "id" and "ok" are always there, followed by either "value" or "error".
    const auto as_object = [](const Json& id, const CommandResult& result) {
        Json reply = Json::object();
        reply["id"] = id;
        reply["ok"] = result.has_value();
        if (result)
            reply["value"] = result->json();
        else
            reply["error"] = result.error();
        return to_wire(reply);
    };
    // The id comes back as whatever JSON it was: a number, a string with a bad byte, null or an
    // array. The error text mixes quotes, a backslash and a bad byte, so escaping and replacement
    // are tested together.
    const std::vector<std::pair<Json, CommandResult>> cases = {
        {7, Json{{"a", 1}, {"b", Json::array({"x\xff", nullptr})}}},
        {"id-\xfe", Json(nullptr)},
        {nullptr, std::unexpected(std::string("no such file: \"a\\b\"\xff"))},
        {Json::array({1, 2}), Json("text")}};
    for (const auto& [id, result] : cases) EXPECT_EQ(reply_text(id, result), as_object(id, result));
    // A wire text answer goes out as it is.
    EXPECT_EQ(reply_text(3, Answer::wire_text(R"([{"a":"\u00e9"}])")),
              R"({"id":3,"ok":true,"value":[{"a":"\u00e9"}]})");
    EXPECT_EQ(to_wire(Answer::wire_text("[1,2]")), "[1,2]");
}

}  // namespace
}  // namespace kvr
