// The terminal's column choice, path lists and full report, through the real kestrova program
// and the installed mediainfo.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "platform/process.hpp"
#include "tests/support/bridge_client.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_desktop.hpp"

namespace kvr::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

const fs::path k_fixtures = fs::path(KVR_FIXTURES_DIR);

// Runs a shell script with kestrova as $0, without a display.
platform::ProcessOutput shell(const std::string& script, std::vector<std::string> args = {}) {
    std::vector<std::string> argv{"-c", "unset DISPLAY WAYLAND_DISPLAY; " + script, KVR_GUI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    auto run = platform::run_process("sh", std::span<const std::string>(argv));
    EXPECT_TRUE(run.has_value());
    return run ? std::move(*run) : platform::ProcessOutput{};
}

std::vector<std::string> paths_of_jsonl(const std::string& text) {
    std::vector<std::string> paths;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        paths.push_back(Json::parse(line).at("path").get<std::string>());
    return paths;
}

TEST(CliColumns, ChosenColumnsInTheGridsOrderForCsvAndTable) {
    const auto file = (k_fixtures / "pro/avc_422_10bit.mp4").string();
    const auto csv =
        shell("\"$0\" scan -q -f csv --columns hdr,profile,name,folder,chroma \"$1\"", {file});
    EXPECT_EQ(csv.status.code, 0) << csv.err;
    EXPECT_EQ(csv.out, "File,Path,Profile,Chroma,HDR\r\navc_422_10bit.mp4," + file +
                           ",High 4:2:2@L4.1,4:2:2,-\n");
    const auto table = shell("\"$0\" scan -q --columns name,scan,depth,channels \"$1\"",
                             {(k_fixtures / "pro/mpeg2_interlaced_pal.ts").string()});
    EXPECT_EQ(table.status.code, 0) << table.err;
    EXPECT_THAT(table.out, HasSubstr("Scan"));
    EXPECT_THAT(table.out, HasSubstr("Interlaced TFF"));
    EXPECT_THAT(table.out, HasSubstr("8-bit"));
    EXPECT_THAT(table.out, HasSubstr("1 ch"));  // mono MP2, no layout in the quick parse
    const auto wrong = shell("\"$0\" scan -q --columns name,codec \"$1\"", {file});
    EXPECT_EQ(wrong.status.code, 2);
    EXPECT_THAT(wrong.err, HasSubstr("unknown column in --columns: the columns are name, folder"));
    EXPECT_EQ(wrong.out, "");
}

// Every column, the optional ones included, as the window's own export code writes it for the
// same records.
TEST(CliColumns, EveryColumnIsTheWindowsExport) {
    TempDir temp;
    const std::string keys =
        "name,folder,type,size,dur,vcodec,res,fps,profile,chroma,scan,hdr,depth,audio,channels,"
        "langs,subs,rate,modified,crc";
    for (const auto* folder : {"pro", "media"}) {
        SCOPED_TRACE(folder);
        const auto path = (k_fixtures / folder).string();
        BridgeClient bridge;
        const auto reply = bridge.call("scan_paths", {{"paths", {path}}, {"recursive", true}},
                                       std::chrono::seconds(120));
        ASSERT_TRUE(reply.ok) << reply.error;
        write_bytes(temp / "records.json", reply.value.dump());
        const auto node = shell(
            "cd \"$1\" && exec node_modules/.bin/vite-node ../tests/integration/window_export.ts "
            "\"$2\" \"$3\" \"$4\"",
            {KVR_PROJECT_DIR "/ui", (temp / "records.json").string(), temp.path().string(), keys});
        ASSERT_EQ(node.status.code, 0) << node.err;
        const auto scan = shell("\"$0\" scan -q -f csv --columns \"$1\" \"$2\"", {keys, path});
        EXPECT_EQ(scan.out, read_bytes(temp / "window.csv").value_or("<none>") + "\n");
    }
}

// Lists as `find` writes them, on standard input or in a file, with names that hold a space, a
// line feed and a leading dash; the paths given beside the list are scanned as well.
TEST(CliColumns, FilesFromListsSeparatedByLinesOrNul) {
    TempDir temp;
    const auto folder = temp.path();
    fs::copy_file(k_fixtures / "media/tone.flac", folder / "two words.flac");
    fs::copy_file(k_fixtures / "media/tone.flac", folder / "line\nfeed.flac");
    fs::copy_file(k_fixtures / "media/tone.flac", folder / "-dash.flac");
    const auto flac24 = (k_fixtures / "pro/flac_24bit.flac").string();

    const auto nul = shell(
        "cd \"$1\" && find . -name '*.flac' -print0 | sort -z | "
        "\"$0\" scan -q -f jsonl --files-from - -0 \"$2\"",
        {folder.string(), flac24});
    EXPECT_EQ(nul.status.code, 0) << nul.err;
    const std::vector<std::string> want_nul{"./-dash.flac", "./line\nfeed.flac", "./two words.flac",
                                            flac24};
    auto got = paths_of_jsonl(nul.out);
    std::ranges::sort(got);
    auto want = want_nul;
    std::ranges::sort(want);
    EXPECT_EQ(got, want);

    // One a line (a CR before the line feed dropped, empty lines skipped), from a file.
    const auto list = folder / "list.txt";
    const auto lines = shell(
        "printf '%s\\r\\n\\n%s\\n' \"$1\" \"$2\" > \"$3\" && "
        "\"$0\" scan -q -f jsonl --files-from \"$3\"",
        {(folder / "two words.flac").string(), flac24, list.string()});
    EXPECT_EQ(lines.status.code, 0) << lines.err;
    got = paths_of_jsonl(lines.out);
    std::ranges::sort(got);
    want = {(folder / "two words.flac").string(), flac24};
    std::ranges::sort(want);
    EXPECT_EQ(got, want);

    const auto missing = shell("\"$0\" scan -q --files-from \"$1\"", {(folder / "none").string()});
    EXPECT_EQ(missing.status.code, 1);
    EXPECT_THAT(missing.err, HasSubstr("none: No such file or directory"));
    const auto nothing = shell("\"$0\" scan -q");
    EXPECT_EQ(nothing.status.code, 2);
    EXPECT_THAT(nothing.err, HasSubstr("no path given"));
}

// The full report is MediaInfo's own text of every track: the same as the command line's.
TEST(CliColumns, InfoPrintsMediaInfosFullReport) {
    const auto file = (k_fixtures / "pro/chapters_flags_cover.mkv").string();
    const auto info = shell("\"$0\" info \"$1\"", {file});
    EXPECT_EQ(info.status.code, 0) << info.err;
    const std::vector<std::string> own_args{"--Full", file};
    const auto own = platform::run_process("mediainfo", std::span<const std::string>(own_args));
    ASSERT_TRUE(own);
    EXPECT_EQ(info.out, own->out);
    for (const char* part : {"General", "Video #2", "Audio #2", "Text #3", "Menu", "Commentary"})
        EXPECT_THAT(info.out, HasSubstr(part)) << part;

    const auto missing = shell("\"$0\" info /nonexistent/file.mkv");
    EXPECT_EQ(missing.status.code, 1);
    EXPECT_THAT(missing.err, HasSubstr("/nonexistent/file.mkv: No such file or directory"));
    EXPECT_EQ(missing.out, "");
    const auto usage = shell("\"$0\" info");
    EXPECT_EQ(usage.status.code, 2);
}

}  // namespace
}  // namespace kvr::test
