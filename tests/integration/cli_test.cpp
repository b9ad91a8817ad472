// The terminal commands through the real kestrova program, with no display, on the media
// fixtures: the exports equal what the window's own export code writes for the same records,
// duplicates are found and trashed after verification, bad options and Ctrl+C end with
// their exit codes.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/path_text.hpp"
#include "platform/process.hpp"
#include "tests/support/bridge_client.hpp"
#include "tests/support/duplicate_cases.hpp"
#include "tests/support/terminal_run.hpp"
#include "tests/support/test_desktop.hpp"

namespace kvr::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const fs::path k_media = fs::path(KVR_FIXTURES_DIR) / "media";
const fs::path k_ui = fs::path(KVR_PROJECT_DIR) / "ui";

// The cells of a CSV text (quoted fields with doubled quotes) as a spreadsheet reads them: a
// CRLF, a CR or an LF outside quotes ends a row.
std::vector<std::vector<std::string>> csv_cells(const std::string& text) {
    std::vector<std::vector<std::string>> rows(1);
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(std::exchange(cell, {}));
        } else if (c == '\r' || c == '\n') {
            rows.back().push_back(std::exchange(cell, {}));
            rows.emplace_back();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cell += c;
        }
    }
    rows.back().push_back(cell);
    return rows;
}

// A CSV cell's text as a spreadsheet shows it: without the ' that keeps a text starting with a
// formula's sign from being read as one.
std::string shown_text(const std::string& cell) {
    const bool guarded = cell.size() > 1 && cell[0] == '\'' &&
                         std::string_view("=+-@\t\r").find(cell[1]) != std::string_view::npos;
    return guarded ? cell.substr(1) : cell;
}

// The window's export of the records the host's scan answers for the folder, written by the
// page's own code (ui/src/export/text.ts) into window.csv and window.json.
void window_export(const TempDir& temp, const fs::path& folder) {
    BridgeClient bridge;
    const auto reply =
        bridge.call("scan_paths", {{"paths", {folder.string()}}, {"recursive", true}},
                    std::chrono::seconds(120));
    ASSERT_TRUE(reply.ok) << reply.error;
    write_bytes(temp / "records.json", reply.value.dump());
    ChildProcess node({"/bin/sh", "-c",
                       "cd \"$KVR_UI\" && exec node_modules/.bin/vite-node "
                       "../tests/integration/window_export.ts \"$KVR_RECORDS\" \"$KVR_DIR\""},
                      {.env = {{"KVR_UI", k_ui.string()},
                               {"KVR_RECORDS", (temp / "records.json").string()},
                               {"KVR_DIR", temp.path().string()}}});
    ASSERT_EQ(node.wait_exit(std::chrono::seconds(120)), 0);
}

void check_exports(const TempDir& temp, const fs::path& folder, int status);

// A folder whose names and sizes test the export's edges: texts that need quoting, case and
// accents in the sort, bytes that are not UTF-8, a size on an exact rounding tie (1125 B).
fs::path awkward_folder(const TempDir& temp) {
    const auto folder = temp / "awkward";
    fs::create_directories(folder);
    for (const auto& [name, source] : std::vector<std::pair<std::string, std::string>>{
             {"a,\"quoted\" clip.mp4", "h264_aac.mp4"},
             {"Ångström.webm", "vp9_opus.webm"},
             {"B.flac", "tone.flac"},
             {"b.wav", "tone_pcm.wav"},
             {"\xff\xfe bytes.mkv", "hevc10_two_audio.mkv"},
             {"日本.avi", "xvid_mp3.avi"},
         })
        fs::copy_file(k_media / source, folder / name);
    write_bytes(folder / "tie.mkv", std::string(1125, 'x'));
    return folder;
}

TEST(Cli, ScanExportsAreTheWindowsExportOfTheSameRecords) {
    TempDir temp;
    // Every file gives a row; the fixtures that hold no media (an empty file, an Ogg without a
    // stream, text named .mkv) could not be analysed, are named on standard error and make
    // the status 1, as a failed analysis does.
    for (const auto& [folder, status] :
         {std::pair{k_media, 1}, std::pair{awkward_folder(temp), 1}}) {
        SCOPED_TRACE(folder.string());
        check_exports(temp, folder, status);
    }
}

void check_exports(const TempDir& temp, const fs::path& folder, int status) {
    ASSERT_NO_FATAL_FAILURE(window_export(temp, folder));
    const auto window_csv = read_bytes(temp / "window.csv").value_or("<none>");
    const auto window_json = read_bytes(temp / "window.json").value_or("<none>");

    for (const auto& [format, expected] :
         {std::pair{"csv", window_csv}, std::pair{"json", window_json}}) {
        const auto file = temp / fmt::format("cli.{}", format);
        const auto run = run_kestrova(temp, {"scan", "--output", file.string(), folder.string()});
        EXPECT_EQ(run.status, status) << run.err;
        EXPECT_EQ(read_bytes(file), expected) << format;
        EXPECT_EQ(run.out, "");
        // Standard output carries the same text, and a line end after it.
        const auto piped = run_kestrova(temp, {"scan", "-f", format, folder.string()});
        EXPECT_EQ(piped.out, expected + "\n") << format;
    }

    // One record per line, in the same order and with the same members.
    const auto jsonl = run_kestrova(temp, {"scan", "--format", "jsonl", folder.string()});
    const auto expected_records = Json::parse(window_json);
    const auto lines = lines_of(jsonl.out);
    ASSERT_EQ(lines.size(), expected_records.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(Json::parse(lines[i]), expected_records[i]) << lines[i];

    // The table shows the CSV's cells, line for line, in the same order (no terminal: no
    // width limit, nothing cut).
    const auto table = run_kestrova(temp, {"scan", folder.string()});
    EXPECT_EQ(table.status, status);
    const auto table_lines = lines_of(table.out);
    const auto csv_rows = csv_cells(window_csv);
    ASSERT_EQ(table_lines.size(), csv_rows.size());
    for (std::size_t i = 0; i < csv_rows.size(); ++i) {
        std::size_t at = 0;
        for (const auto& raw : csv_rows[i]) {
            // The table shows a name's bytes that are not UTF-8 as escapes, as `ls -b` does.
            auto text = shown_text(raw);
            const std::string not_utf8 = path_to_text("\xff\xfe");
            if (const auto at_raw = text.find(not_utf8); at_raw != std::string::npos)
                text.replace(at_raw, not_utf8.size(), "\\xff\\xfe");
            const auto found = table_lines[i].find(text, at);
            ASSERT_NE(found, std::string::npos) << text << " in " << table_lines[i];
            at = found + text.size();
        }
    }
}

// Names a spreadsheet would run as formulas, or split into more rows than files, leave both
// exports as text: one row per file, a leading ' before a formula's first sign.
TEST(Cli, CsvExportsCannotStartAFormulaOrAddARow) {
    TempDir temp;
    const auto folder = temp / "formulas";
    fs::create_directories(folder);
    const std::vector<std::string> names = {
        "=HYPERLINK(\"http:x.example\",\"open\").flac",
        "+cmd.flac",
        "-2+3.flac",
        "@SUM(A1).flac",
        "\ttab.flac",
        "\rreturn.flac",
        "two\rlines.flac",
        "line\u2028separator.flac",
    };
    for (const auto& name : names) fs::copy_file(k_media / "tone.flac", folder / name);
    ASSERT_NO_FATAL_FAILURE(window_export(temp, folder));
    const auto window_csv = read_bytes(temp / "window.csv").value_or("<none>");
    const auto run = run_kestrova(temp, {"scan", "-f", "csv", folder.string()});
    EXPECT_EQ(run.status, 0) << run.err;  // every name analysed, control characters and all
    EXPECT_EQ(run.out, window_csv + "\n");

    const auto rows = csv_cells(window_csv);
    ASSERT_EQ(rows.size(), names.size() + 1) << window_csv;
    // Each name is one cell, with a ' before it where it starts with a formula's sign.
    std::vector<std::string> cells, expected;
    for (std::size_t i = 1; i < rows.size(); ++i) cells.push_back(rows[i].at(0));
    for (const auto& name : names)
        expected.push_back(std::string_view("=+-@\t\r").find(name[0]) != std::string_view::npos
                               ? "'" + name
                               : name);
    EXPECT_THAT(cells, ::testing::UnorderedElementsAreArray(expected));
}

TEST(Cli, FailedAnalysesAreNamedAndExitWithOne) {
    TempDir temp;
    const auto run = run_kestrova(temp, {"scan", "-f", "csv", (k_media / "tone.flac").string()},
                                  {{"KVR_MEDIAINFO", KVR_FIXTURES_DIR "/fake/exit_3"}});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("tone.flac: "));
    // The failed file is still a row, as in the window.
    EXPECT_THAT(run.out, HasSubstr("\r\ntone.flac,"));
}

// Output that cannot be written (a full disk) is said and fails, for either command.
TEST(Cli, AnOutputThatCannotBeWrittenFailsWithAMessage) {
    for (const char* command : {"scan", "dupes"}) {
        const std::string script = std::string("\"$0\" ") + command + " \"$1\" > /dev/full";
        const std::string args[] = {"-c", script, KVR_GUI_PATH, (k_media / "tone.flac").string()};
        const auto run = platform::run_process("sh", args);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->status.code, 1) << command;
        EXPECT_THAT(run->err, HasSubstr("could not write the output: No space left on device"))
            << command;
    }
}

TEST(Cli, ScanOfNothingSucceedsWithAnEmptyExport) {
    TempDir temp;
    temp.mkdir("empty");
    const auto run = run_kestrova(temp, {"scan", "-f", "json", (temp / "empty").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "[]\n");
    const auto missing = run_kestrova(temp, {"scan", "-f", "csv", (temp / "nothing").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.err, HasSubstr("No such file or directory"));
}

// A terminal scan reuses what the window remembered of unchanged files (the same key), and
// remembers for the next: only changed files meet MediaInfo again; --no-cache and --forget
// analyse everything.
TEST(Cli, ScanRemembersResultsLikeTheWindow) {
    TempDir temp;
    const auto folder = temp / "media";
    fs::create_directories(folder);
    for (const char* name : {"tone.flac", "h264_aac.mp4", "vp9_opus.webm"})
        fs::copy_file(k_media / name, folder / name);
    // Written a minute ago: a file written just before its scan is analysed again next time.
    for (const auto& entry : fs::directory_iterator(folder))
        fs::last_write_time(entry.path(),
                            fs::last_write_time(entry.path()) - std::chrono::minutes(1));
    // MediaInfo through a wrapper that counts the files given to it.
    const auto runs = temp / "runs";
    const auto wrapper = temp / "mediainfo";
    std::ofstream(wrapper) << "#!/bin/sh\ncase \"$1\" in --Version) ;; *) echo >> '"
                           << runs.string() << "' ;; esac\nexec mediainfo \"$@\"\n";
    fs::permissions(wrapper, fs::perms::owner_all);
    const std::map<std::string, std::string> env{{"KVR_MEDIAINFO", wrapper.string()},
                                                 {"XDG_CACHE_HOME", (temp / "cache").string()}};
    const auto analysed = [&](const std::vector<std::string>& options) {
        fs::remove(runs);
        std::vector<std::string> args{"scan", "-f", "json"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(folder.string());
        const auto run = run_kestrova(temp, args, env);
        EXPECT_EQ(run.status, 0) << run.err;
        return std::pair{lines_of(read_bytes(runs).value_or("")).size(), run.out};
    };

    {
        BridgeClient bridge(env);
        const auto scan = bridge.call(
            "scan_paths", {{"paths", {folder.string()}}, {"recursive", true}, {"remember", true}});
        ASSERT_TRUE(scan.ok) << scan.error;
    }
    const auto [fresh_runs, fresh] = analysed({"--no-cache"});
    EXPECT_EQ(fresh_runs, 3u);
    const auto [again_runs, again] = analysed({});
    EXPECT_EQ(again_runs, 0u);
    EXPECT_EQ(again, fresh);

    // A changed file is analysed again, and only it.
    const auto later = fs::last_write_time(folder / "tone.flac") + std::chrono::seconds(5);
    fs::last_write_time(folder / "tone.flac", later);
    EXPECT_EQ(analysed({}).first, 1u);
    EXPECT_EQ(analysed({}).first, 0u);
    EXPECT_EQ(analysed({"--forget"}).first, 3u);
    // --no-cache remembered nothing: after --forget --no-cache, all three are new again.
    EXPECT_EQ(analysed({"--forget", "--no-cache"}).first, 3u);
    EXPECT_EQ(analysed({}).first, 3u);
}

// The terminal commands run in a program that links no part of the window toolkit: loading
// GTK and WebKit alone took most of a small scan's time.
TEST(Cli, TerminalCommandsLoadNoWindowLibraries) {
    TempDir temp;
    const auto run = run_kestrova(temp, {"scan", "-f", "json", (k_media / "tone.flac").string()},
                                  {{"LD_DEBUG", "libs"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("\"fileType\": \"FLAC\""));
    EXPECT_THAT(run.err, HasSubstr("calling init:"));  // the loader did report its libraries
    for (const char* library : {"libgtk-3", "libgdk-3", "libwebkit2gtk", "libjavascriptcoregtk"})
        EXPECT_THAT(run.err, Not(HasSubstr(library))) << library;
}

// Without a command kestrova becomes its window program, found beside it; when that is
// missing it says so instead of failing silently.
TEST(Cli, WithoutItsWindowProgramKestrovaSaysSo) {
    TempDir temp;
    temp.mkdir("alone");
    const auto alone = temp / "alone" / "kestrova";
    fs::copy_file(KVR_GUI_PATH, alone);
    fs::permissions(alone, fs::perms::owner_all);
    const auto run = run_program(temp, alone.string(), {});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, fmt::format("kestrova: cannot start the window program {}: No such file or "
                                   "directory (os error 2)\n",
                                   (fs::canonical(temp / "alone") / "kestrova-window").string()));
}

TEST(Cli, UsageErrorsExitWithTwoAndHelpWithZero) {
    TempDir temp;
    const std::vector<std::vector<std::string>> bad{
        {"scan", "--bogus", k_media.string()},
        {"scan"},
        {"scan", "--format", "xml", k_media.string()},
        {"scan", "--jobs", "0", k_media.string()},
        {"dupes", "--keep", "largest", k_media.string()},
        {"dupes", "--trash", k_media.string()},  // no --yes and no terminal to ask on
        {"scna", k_media.string()},
    };
    for (const auto& args : bad) {
        const auto run = run_kestrova(temp, args);
        EXPECT_EQ(run.status, 2) << args[0] << " " << args.back() << ": " << run.err;
        EXPECT_NE(run.err, "") << args[0];
        EXPECT_EQ(run.out, "") << args[0];
    }
    for (const auto& [args, text] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--help"}, "dupes"},
             {{"scan", "--help"}, "--format"},
             {{"dupes", "--help"}, "--keep"},
         }) {
        const auto run = run_kestrova(temp, args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_THAT(run.out, HasSubstr(text));
        EXPECT_THAT(run.out, HasSubstr("130 cancelled"));
    }
}

// `kestrova scan -j 2 -f jsonl FOLDER` with an analyser that leaves a line in a log as each
// file starts, then runs `analyser`; Ctrl+C comes once `started` files have started.
Run scan_interrupted(const TempDir& temp, const std::string& folder, const std::string& analyser,
                     std::size_t started) {
    const auto log = (temp / "started.log").string();
    const auto logged = temp.write(
        "logged-mediainfo",
        fmt::format(
            "#!/bin/sh\ncase \"$1\" in --Version) ;; *) echo >> \"$KVR_STARTED\" ;; esac\n{}\n",
            analyser));
    fs::permissions(logged, fs::perms::owner_all);
    return run_kestrova(
        temp, {"scan", "-j", "2", "-f", "jsonl", folder},
        {{"KVR_MEDIAINFO", logged}, {"KVR_STARTED", log}}, [&](pid_t pid) {
            for (int i = 0; i < 6000 && lines_of(read_bytes(log).value_or("")).size() < started;
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            kill(pid, SIGINT);
        });
}

TEST(Cli, InterruptCancelsAndWritesWhatFinished) {
    TempDir temp;
    for (int i = 0; i < 60; ++i) temp.write(fmt::format("many/{:03}.mkv", i), "x");
    // Four files started: with two at a time, at least two have finished.
    const auto run = scan_interrupted(
        temp, (temp / "many").string(),
        "sleep 0.3\nexec \"" KVR_FIXTURES_DIR "/fake-jobs/fast-mediainfo\" \"$@\"", 4);
    EXPECT_EQ(run.status, 130) << run.err;
    const auto lines = lines_of(run.out);
    EXPECT_GE(lines.size(), 2u);
    EXPECT_LT(lines.size(), 60u);
    EXPECT_THAT(run.err, HasSubstr(fmt::format("Cancelled: {} files finished.", lines.size())));
}

// Ctrl+C does not wait for the files being analysed: their analysers are killed at once, here
// two that would never end by themselves.
TEST(Cli, InterruptEndsHungAnalysesAtOnce) {
    TempDir temp;
    for (const auto* name : {"m/a.mkv", "m/b-hang.mkv", "m/c-hang.mkv"}) temp.write(name, "x");
    // The third file starts once the first is done: then both hung ones run.
    const auto run = scan_interrupted(temp, (temp / "m").string(),
                                      "exec \"" KVR_FIXTURES_DIR "/fake/hang\" \"$@\"", 3);
    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_EQ(lines_of(run.out).size(), 1u) << run.out;
    EXPECT_THAT(run.err, HasSubstr("Cancelled: 1 file finished."));
}

class CliDupes : public ::testing::Test {
  protected:
    TempDir temp;
    fs::path lib = temp / "library";
    std::map<std::string, std::string> env{{"XDG_DATA_HOME", (temp / "data").string()},
                                           {"HOME", temp.path().string()},
                                           {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}};

    void SetUp() override {
        fs::create_directories(lib / "sub");
        const auto video = read_bytes(k_media / "h264_aac.mp4").value();
        const auto audio = read_bytes(k_media / "tone.flac").value();
        write_bytes(lib / "clip (1).mp4", video);
        write_bytes(lib / "clip.mp4", video);
        write_bytes(lib / "sub" / "clip.mp4", video);
        write_bytes(lib / "tone.flac", audio);
        write_bytes(lib / "tone - Copy.flac", audio);
        // Same size as the clip, other bytes: not a duplicate.
        std::string other = video;
        other[other.size() / 2] ^= 0x55;
        write_bytes(lib / "other.mp4", other);
        write_bytes(lib / "empty1.mkv", "");
        write_bytes(lib / "empty2.mkv", "");
    }
};

TEST_F(CliDupes, DryRunListsSetsByWasteAndMovesNothing) {
    const auto run = run_kestrova(temp, {"dupes", "--keep", "original", lib.string()}, env);
    EXPECT_EQ(run.status, 0) << run.err;
    const auto clip = run.out.find("3 copies");
    const auto tone = run.out.find("2 copies");
    ASSERT_NE(clip, std::string::npos) << run.out;
    ASSERT_NE(tone, std::string::npos) << run.out;
    EXPECT_LT(clip, tone) << "the set that wastes more comes first";
    EXPECT_THAT(run.out, HasSubstr("  keep    " + (lib / "clip.mp4").string() + "\n"));
    EXPECT_THAT(run.out, HasSubstr("  delete  " + (lib / "clip (1).mp4").string() + "\n"));
    EXPECT_THAT(run.out, HasSubstr("  keep    " + (lib / "tone.flac").string() + "\n"));
    EXPECT_THAT(run.out, Not(HasSubstr("other.mp4")));
    EXPECT_THAT(run.out, Not(HasSubstr("empty")));
    EXPECT_THAT(run.out, HasSubstr("2 duplicate sets · 3 redundant files · reclaims"));
    EXPECT_THAT(run.err, HasSubstr("Dry run"));
    for (const auto* name : {"clip (1).mp4", "clip.mp4", "sub/clip.mp4", "tone - Copy.flac"})
        EXPECT_TRUE(fs::exists(lib / name)) << name;

    const auto json = run_kestrova(temp, {"dupes", "-f", "json", lib.string()}, env);
    const auto report = Json::parse(json.out);
    ASSERT_EQ(report["sets"].size(), 2u);
    EXPECT_EQ(report["sets"][0]["keep"], (lib / "clip (1).mp4").string());  // first in path order
    EXPECT_EQ(report["redundant"], 3);
}

TEST_F(CliDupes, TrashWithYesMovesVerifiedCopiesToTheTrash) {
    const auto run =
        run_kestrova(temp, {"dupes", "--keep", "original", "--trash", "--yes", lib.string()}, env);
    EXPECT_EQ(run.status, 0) << run.err;
    const auto trash = temp / "data" / "Trash";
    for (const auto* name : {"clip (1).mp4", "tone - Copy.flac"}) {
        EXPECT_FALSE(fs::exists(lib / name)) << name;
        EXPECT_TRUE(fs::exists(trash / "files" / name)) << name;
        EXPECT_TRUE(fs::exists(trash / "info" / (std::string(name) + ".trashinfo"))) << name;
    }
    EXPECT_FALSE(fs::exists(lib / "sub" / "clip.mp4"));
    for (const auto* name : {"clip.mp4", "tone.flac", "other.mp4", "empty1.mkv", "empty2.mkv"})
        EXPECT_TRUE(fs::exists(lib / name)) << name;
    EXPECT_THAT(run.err, HasSubstr("3 copies moved to the trash, 0 stayed."));

    // Nothing left to do the second time.
    const auto again = run_kestrova(temp, {"dupes", "--trash", "--yes", lib.string()}, env);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_THAT(again.out, HasSubstr("No duplicate files found"));
}

// The shared duplicate table through kestrova dupes: the same sets and kept copies as the host's
// module and the window.
TEST_F(CliDupes, SharedCaseTable) {
    int n = 0;
    for (const auto& c : duplicate_cases()) {
        const auto what = c.at("what").get<std::string>();
        const auto root = make_case_files(temp, c, "case" + std::to_string(n++));
        const auto run = run_kestrova(
            temp,
            {"dupes", "-q", "-f", "json", "--keep", c.at("keep").get<std::string>(), root.string()},
            env);
        EXPECT_EQ(run.status, 0) << what << run.err;
        const auto report = Json::parse(run.out);
        ASSERT_EQ(report["sets"].size(), c.at("sets").get<std::size_t>()) << what;
        EXPECT_EQ(report["reclaimBytes"], c.at("reclaim")) << what;
        if (c.at("kept").is_null()) continue;
        EXPECT_EQ(report["sets"][0]["keep"], (root / c.at("kept").get<std::string>()).string())
            << what;
        if (c.contains("crc")) {
            EXPECT_EQ(report["sets"][0]["crc"], c.at("crc")) << what;
        }
    }
}

}  // namespace
}  // namespace kvr::test
