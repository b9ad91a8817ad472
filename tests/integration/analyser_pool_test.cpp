// The pool of kestrova-analyser helpers against the per-file command-line path, and its faults.
#include "analysis/analyser_pool.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "analysis/codec_catalogue.hpp"
#include "analysis/track_mapping.hpp"
#include "tests/support/bridge_client.hpp"
#include "tests/support/temp_dir.hpp"

namespace kvr::test {
namespace {

namespace fs = std::filesystem;

// Exercises the analyser pool at two levels: directly through AnalyserPool, and through a running
// bridge whose child processes are watched in /proc. The first tests compare the pool's records
// with those of the command-line path. Others inject a crash, a hang or excess output through an
// environment variable that names the fault and the files it hits, then check that only those
// files fail and the pool still works. Helpers take their environment when they start, so a fault
// must be set before the pool or bridge launches one.
std::vector<std::string> media_fixtures() {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(KVR_FIXTURES_DIR "/media"))
        files.push_back(entry.path().string());
    // Directory iteration has no specified order; sorting makes runs repeatable and lets tests
    // pick files by index.
    std::sort(files.begin(), files.end());
    return files;
}

// Folds success and failure into one comparable value, so two paths agree only if they give the
// same record or the same error text.
Json record_or_text(const std::expected<MediaRecord, std::string>& result) {
    return result ? to_json(*result) : Json(result.error());
}

TEST(AnalyserPool, GivesTheSameRecordsAsTheCommandLinePath) {
    AnalyserPool pool(KVR_ANALYSER_PATH, 7);  // replaced several times on the way
    const auto& catalogue = codec_catalogue();
    TempDir dir;
    auto files = media_fixtures();
    // A file that does not exist brings the error texts of both paths into the comparison.
    files.push_back((dir / "missing.mp4").string());
    const std::string odd_name = (dir / "caf\xe9.wav").string();  // not UTF-8
    fs::copy_file(KVR_FIXTURES_DIR "/media/tone_pcm.wav", odd_name);
    files.push_back(odd_name);
    for (const bool thorough : {false, true}) {
        for (const auto& file : files) {
            // The overload is chosen by the first argument: the pool here, the name of the
            // command-line program on the next line.
            EXPECT_EQ(record_or_text(analyze_file(pool, file, catalogue, thorough)),
                      record_or_text(analyze_file("mediainfo", file, catalogue, thorough)))
                << file << (thorough ? " thorough" : " quick");
        }
    }
}

// A control character in a name or folder (MediaInfo writes the path into its report as it
// is) or bytes that are not UTF-8: each file is analysed like the plain one, by the helpers and
// by the command-line tool (KVR_MEDIAINFO), through the real kestrova-bridge.
TEST(AnalyserPoolScan, NamesWithControlCharactersAreAnalysedLikeAnyOther) {
    TempDir dir;
    // A hex escape takes in every hex digit that follows it, so each one here is followed by a
    // character that is not a hex digit. A name with a letter from a to f straight after the
    // escape would need a split literal.
    const std::vector<std::string> names = {
        "m/plain.flac",       "m/esc\x1b[31m.flac",        "m/bel\x07.flac",
        "m/one\x01.flac",     "m/line\nfeed.flac",         "m/tab\t.flac",
        "m/caf\xe9\x01.flac", "m/dir\x1b]0;x\x07/in.flac",
    };
    for (const auto& name : names) {
        fs::create_directories((dir / name).parent_path());
        fs::copy_file(KVR_FIXTURES_DIR "/media/tone.flac", dir / name);
        // Gives all copies one modification time, so that a time carried in the records could not
        // make them differ.
        fs::last_write_time(dir / name, fs::file_time_type(std::chrono::seconds(1'700'000'000)));
    }
    // The record without what names the file.
    const auto contents = [](Json record) {
        // The record is passed by value, so erasing these keys leaves the reply itself intact.
        record.erase("path");
        record.erase("fileName");
        return record;
    };
    for (const auto& environment : std::vector<std::map<std::string, std::string>>{
             {}, {{"KVR_MEDIAINFO", "/usr/bin/mediainfo"}}}) {
        BridgeClient bridge(environment);
        const auto reply =
            bridge.call("scan_paths", {{"paths", {(dir / "m").string()}}, {"recursive", true}});
        ASSERT_TRUE(reply.ok) << reply.error;
        // Asserted before the comparison, since a file dropped by the scan would otherwise go
        // unnoticed in the loop below.
        ASSERT_EQ(reply.value.size(), names.size());
        // Looks the plain record up by name instead of relying on its position in the reply.
        const auto plain = std::ranges::find_if(
            reply.value, [](const Json& r) { return r["fileName"] == "plain.flac"; });
        ASSERT_NE(plain, reply.value.end());
        EXPECT_EQ((*plain)["fileType"], "FLAC");
        for (const auto& record : reply.value)
            EXPECT_EQ(contents(record), contents(*plain))
                << record["path"] << " with " << environment.size() << " switch";
    }
}

// Without a temporary folder no UTF-8 link can be made for a name that is not UTF-8: the
// request still goes out and the record is the one the command-line path gives.
TEST(AnalyserPool, ANameThatIsNotUtf8WithoutATemporaryFolderGivesTheSameRecord) {
    TempDir dir;
    const std::string odd_name = (dir / "caf\xe9.wav").string();
    fs::copy_file(KVR_FIXTURES_DIR "/media/tone_pcm.wav", odd_name);
    const char* old_tmpdir = std::getenv("TMPDIR");
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned. The temporary directory above also has to exist before TMPDIR is pointed at a
    // missing folder.
    const std::string kept = old_tmpdir != nullptr ? old_tmpdir : "";
    ::setenv("TMPDIR", (dir / "no-such-folder").c_str(), 1);
    AnalyserPool pool(KVR_ANALYSER_PATH);
    const auto pooled = record_or_text(analyze_file(pool, odd_name, codec_catalogue(), false));
    const auto per_file =
        record_or_text(analyze_file("mediainfo", odd_name, codec_catalogue(), false));
    // Restored before the expectation. An unset variable is put back as unset rather than empty,
    // so later tests in this process see the environment they started with.
    if (old_tmpdir != nullptr)
        ::setenv("TMPDIR", kept.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(pooled, per_file);
}

// A helper fault injected through the test build's switch: set before the pool starts one.
class FaultyHelpers : public ::testing::Test {
  protected:
    // Runs in SetUp and not in a constructor, because a virtual call from the base constructor
    // would not reach the derived class's fault().
    void SetUp() override { ::setenv("KVR_ANALYSER_TEST_FAULT", fault().c_str(), 1); }
    void TearDown() override { ::unsetenv("KVR_ANALYSER_TEST_FAULT"); }
    virtual std::string fault() const = 0;
};

class CrashingHelpers : public FaultyHelpers {
    // The text before the colon is the kind of fault, the text after it a part of the file name it
    // applies to. "crash:crash-here" therefore hits crash-here.wav and leaves tone.flac alone.
    std::string fault() const override { return "crash:crash-here"; }
};
class HangingHelpers : public FaultyHelpers {
    std::string fault() const override { return "hang:hang-here"; }
};

TEST_F(CrashingHelpers, ACrashFailsItsFileAndTheNextFileIsAnalysed) {
    TempDir dir;
    const auto crashing = dir.write("crash-here.wav", "RIFF");
    AnalyserPool pool(KVR_TEST_ANALYSER_PATH);
    const auto& catalogue = codec_catalogue();
    const auto failed = analyze_file(pool, crashing, catalogue, false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "MediaInfo stopped on this file (signal: 6 (SIGABRT)).");
    EXPECT_EQ(pool.idle_helpers().size(), 1u);  // only the file's own process ended
    const auto next = analyze_file(pool, KVR_FIXTURES_DIR "/media/tone.flac", catalogue, false);
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->file_name, "tone.flac");
}

TEST_F(HangingHelpers, AHangEndsAtTheTimeLimitAndTheHelperGoes) {
    TempDir dir;
    const auto hanging = dir.write("hang-here.wav", "RIFF");
    AnalyserPool pool(KVR_TEST_ANALYSER_PATH);
    // A good file first, so that a helper exists and its process id is known before the hang.
    ASSERT_TRUE(pool.analyse(KVR_FIXTURES_DIR "/media/tone.flac", false));
    const auto helpers = pool.idle_helpers();
    ASSERT_EQ(helpers.size(), 1u);
    const auto started = std::chrono::steady_clock::now();
    const auto failed = pool.analyse(hanging, false, {.time_limit = std::chrono::seconds(1)});
    // Two seconds of slack over the one-second limit allow for ending the helper.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "MediaInfo did not finish within 1 s.");
    EXPECT_TRUE(pool.idle_helpers().empty());
    // Signal 0 delivers nothing and only asks whether the process exists. A zombie still counts as
    // existing, so a failure here means it was also reaped.
    EXPECT_NE(::kill(helpers[0], 0), 0);  // killed and reaped
    // With no helper left, the pool has to start a new one for this file.
    EXPECT_TRUE(pool.analyse(KVR_FIXTURES_DIR "/media/tone.flac", false));
}

TEST_F(HangingHelpers, CancelEndsTheFileWithinASecond) {
    TempDir dir;
    const auto hanging = dir.write("hang-here.wav", "RIFF");
    AnalyserPool pool(KVR_TEST_ANALYSER_PATH);
    std::stop_source stop;
    // Asks for the stop after 200 ms, to let the analysis get under way. The thread is declared
    // after the stop source, so it is joined before that source is destroyed.
    std::jthread canceller([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    // No time limit is given, which leaves the stop request as what ends this call.
    const auto failed =
        pool.analyse(hanging, false, {.time_limit = std::nullopt, .stop = stop.get_token()});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), k_analysis_cancelled);
    EXPECT_TRUE(pool.idle_helpers().empty());
}

// A report beyond 64 MiB (from the file's reader, or announced by the helper itself) or more
// than 64 KiB on standard error fails that file with a text that says so, without reading the
// rest; the next file is analysed.
TEST(AnalyserPool, AnAnswerOrErrorsBeyondTheirLimitsFailTheFile) {
    TempDir dir;
    const std::string program = KVR_TEST_ANALYSER_PATH;
    // These texts are compared as prefixes. The trailing "nnnn" of the last one is the start of
    // the error output that the message quotes.
    const std::pair<const char*, std::string> cases[] = {
        {"flood", "MediaInfo's report of this file is larger than 64 MiB."},
        {"oversized", "MediaInfo's report of this file is larger than 64 MiB: the analyser " +
                          program + " was stopped."},
        {"noise", "The analyser " + program +
                      " wrote more than 64 KiB of errors on this file and was stopped: nnnn"},
    };
    for (const auto& [fault, text] : cases) {
        ::setenv("KVR_ANALYSER_TEST_FAULT", (std::string(fault) + ":-fault").c_str(), 1);
        // A new pool for each case, as a helper started under the previous fault would keep that
        // setting.
        AnalyserPool pool(program);
        // The file is named after the fault: for "flood" the switch is "flood:-fault" and the file
        // flood-fault.wav, while tone.flac does not match.
        const auto file = dir.write(std::string(fault) + "-fault.wav", "RIFF");
        const auto failed = pool.analyse(file, false);
        ASSERT_FALSE(failed) << fault;
        EXPECT_TRUE(failed.error().starts_with(text)) << failed.error();
        EXPECT_TRUE(pool.analyse(KVR_FIXTURES_DIR "/media/tone.flac", false)) << fault;
    }
    ::unsetenv("KVR_ANALYSER_TEST_FAULT");
}

TEST(AnalyserPool, ReplacesAHelperAfterItsNumberOfFiles) {
    // Two files per helper. The first call leaves one idle helper, the second uses it up and
    // leaves none, and the third has to start another.
    AnalyserPool pool(KVR_ANALYSER_PATH, 2);
    ASSERT_TRUE(pool.analyse(KVR_FIXTURES_DIR "/media/tone.flac", false));
    const auto first = pool.idle_helpers();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(pool.analyse(KVR_FIXTURES_DIR "/media/tone.flac", false));
    EXPECT_TRUE(pool.idle_helpers().empty());  // its second file was its last
    // The retired helper must be gone and reaped, not merely missing from the idle list.
    EXPECT_NE(::kill(first[0], 0), 0);
    ASSERT_TRUE(pool.analyse(KVR_FIXTURES_DIR "/media/tone.flac", false));
    ASSERT_EQ(pool.idle_helpers().size(), 1u);
    EXPECT_NE(pool.idle_helpers()[0], first[0]);
}

TEST(AnalyserPool, AMissingHelperProgramFailsWithTheRunText) {
    AnalyserPool pool("/nonexistent/kestrova-analyser");
    // The missing program surfaces as the error of this call; constructing the pool does not
    // report it.
    const auto failed = pool.analyse(KVR_FIXTURES_DIR "/media/tone.flac", false);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(
        failed.error().starts_with("Could not run MediaInfo (/nonexistent/kestrova-analyser)"))
        << failed.error();
}

TEST(AnalyserPool, IsFoundBesideTheProgramUnlessMediaInfoIsChosen) {
    ::unsetenv("KVR_MEDIAINFO");
    // The variable is cleared first so that a value from the caller's environment cannot decide
    // the outcome. Once it is set below, no analyser is returned.
    const auto found = locate_analyser();
    ASSERT_TRUE(found);
    EXPECT_EQ(fs::path(*found).filename(), "kestrova-analyser");
    ::setenv("KVR_MEDIAINFO", KVR_FIXTURES_DIR "/fake/exit_3", 1);
    EXPECT_FALSE(locate_analyser());
    ::unsetenv("KVR_MEDIAINFO");
}

// Through kestrova-bridge (no KVR_MEDIAINFO: the helpers beside it): a crash is one failure
// record and the scan goes on; a hang ends at the time limit.
TEST(AnalyserPoolScan, ACrashOrAHangIsOneFailureRecordAndTheScanGoesOn) {
    // The names a, b and c put the faulty file between two good ones. The checks by index below
    // rely on the records coming back in that order.
    TempDir dir;
    fs::create_directories(dir / "m");
    fs::copy_file(KVR_FIXTURES_DIR "/media/tone.flac", dir / "m/a.flac");
    dir.write("m/b-fault.wav", "RIFF");
    fs::copy_file(KVR_FIXTURES_DIR "/media/tone_pcm.wav", dir / "m/c.wav");
    const std::string crash = "MediaInfo stopped on this file (signal: 6 (SIGABRT)).";
    for (const std::string fault : {"crash", "hang"}) {
        BridgeClient bridge(
            std::map<std::string, std::string>{{"KVR_ANALYSER_TEST_FAULT", fault + ":b-fault"}},
            KVR_TEST_BRIDGE_PATH);
        // The time limit is in seconds and reappears in the expected text "within 1 s."; the crash
        // case ends without needing it.
        const auto reply =
            bridge.call("scan_paths",
                        {{"paths", {(dir / "m").string()}}, {"recursive", true}, {"timeLimit", 1}});
        ASSERT_TRUE(reply.ok) << reply.error;
        ASSERT_EQ(reply.value.size(), 3u) << fault;
        EXPECT_EQ(reply.value[0]["fileType"], "FLAC") << fault;
        EXPECT_EQ(reply.value[2]["fileType"], "Wave") << fault;
        // A failed file still gets its own record, with the reason as its first warning.
        const auto warning = reply.value[1]["warnings"][0].get<std::string>();
        if (fault == "crash")
            EXPECT_EQ(warning, crash);
        else
            EXPECT_EQ(warning, "MediaInfo did not finish within 1 s.");
    }
}

// The kestrova-analyser processes whose parent is `parent`.
std::vector<int> analyser_children(int parent) {
    std::vector<int> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Skips entries that are not processes as well as processes that ended after the directory
        // was listed.
        if (!std::getline(stat, line)) continue;
        // "pid (name) state ppid ...": the name may hold spaces, so read after its ')'.
        const auto name_start = line.find('(');
        // Searches from the end because the name itself may contain a closing bracket.
        const auto name_end = line.rfind(')');
        if (name_start == std::string::npos || name_end == std::string::npos) continue;
        // For "812 (kestrova-analys) S 790 ..." this holds " S 790 ...", which gives the state S
        // and the parent 790.
        std::istringstream rest(line.substr(name_end + 1));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        // Linux keeps only 15 characters of a process name here, so "kestrova-analyser" shows up
        // as "kestrova-analys". The state is not checked, so a helper that ended but was not
        // reaped is still counted.
        if (ppid == parent &&
            line.substr(name_start + 1, name_end - name_start - 1).starts_with("kestrova-analys"))
            children.push_back(std::stoi(line.substr(0, name_start)));
    }
    return children;
}

// Every live process under `root` (its children, theirs, ...): zombies count as ended.
std::vector<int> live_descendants(int root) {
    // One pass over /proc builds the parent-to-children map, and the walk below then needs no
    // further reads. It is a snapshot: processes may start or end while it is taken.
    std::map<int, std::vector<int>> children;
    std::set<int> ended;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto name_end = line.rfind(')');
        if (name_end == std::string::npos) continue;
        std::istringstream rest(line.substr(name_end + 1));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        // stoi stops at the first character that is not a digit, so "812 (sh) S ..." gives 812.
        const int pid = std::stoi(line);
        children[ppid].push_back(pid);
        if (state == 'Z' || state == 'X') ended.insert(pid);
    }
    std::vector<int> found;
    std::vector<int> todo{root};
    while (!todo.empty()) {
        const int next = todo.back();
        todo.pop_back();
        for (const int child : children[next]) {
            // Ended processes are left out of the answer, but the walk still goes through them.
            // The root itself is never added.
            if (!ended.contains(child)) found.push_back(child);
            todo.push_back(child);
        }
    }
    return found;
}

// Polls `done` every 20 ms for up to five seconds; whether it came true.
bool comes_true(const std::function<bool()>& done) {
    // 250 rounds of 20 ms make the five seconds, not counting the time spent in the check itself.
    for (int i = 0; i < 250; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One more look, since the condition may have come true during the last sleep.
    return done();
}

// A zombie counts as ended, because an orphan may wait a while for its new parent to reap it. An
// empty list gives true, so callers first make sure that they have collected something.
bool all_ended(const std::vector<int>& pids) {
    for (const int pid : pids) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;  // gone
        // Skips the bracket and the space after it: in "812 (sh) Z 1" the bracket is at index 7
        // and the state at index 9.
        const auto state = line.substr(line.rfind(')') + 2, 1);
        if (state != "Z" && state != "X") return false;
    }
    return true;
}

// However the program ends, nothing it started goes on: not the helpers, not the processes
// they read files in, not a MediaInfo command-line run.
TEST(AnalyserPoolScan, NoHelperOutlivesABridgeKilledMidScan) {
    TempDir dir;
    for (const auto* name : {"m/a-hang.wav", "m/b-hang.wav"}) dir.write(name, "RIFF");
    // exec turns the shell into sleep, so each run is a single process and two files at once give
    // the two processes expected below.
    const auto hanging_cli = dir.write("hanging-mediainfo", "#!/bin/sh\nexec sleep 1000\n");
    // The bridge runs this script as a program, so it needs the execute permission.
    fs::permissions(hanging_cli, fs::perms::owner_all);
    // Helpers and their file-reading children (two of each), then a command-line MediaInfo.
    const std::vector<std::pair<std::map<std::string, std::string>, std::size_t>> setups = {
        {{{"KVR_ANALYSER_TEST_FAULT", "hang:-hang"}}, 4},
        {{{"KVR_MEDIAINFO", hanging_cli}}, 2},
    };
    for (const auto& [environment, expected] : setups) {
        BridgeClient bridge(environment, KVR_TEST_BRIDGE_PATH);
        // Sent without waiting for a reply, as the hanging files would keep the scan from
        // finishing.
        bridge.send("scan_paths",
                    {{"paths", {(dir / "m").string()}}, {"recursive", true}, {"concurrency", 2}});
        std::vector<int> started;
        // The list must be taken before the kill. Once the bridge is dead its children get another
        // parent and can no longer be found from its process id.
        ASSERT_TRUE(comes_true([&] {
            started = live_descendants(bridge.pid());
            return started.size() >= expected;
        })) << started.size();
        ::kill(bridge.pid(), SIGKILL);
        // Checks the recorded process ids rather than walking the tree again, for the tree under
        // the bridge is gone by now.
        EXPECT_TRUE(comes_true([&] { return all_ended(started); }))
            << "still running: " << live_descendants(1).size();
    }
}

// A helper killed while idle is noticed before it is handed a file: the next file is analysed.
TEST(AnalyserPoolScan, AnIdleHelperThatDiedIsReplacedBeforeTheNextFile) {
    BridgeClient bridge;
    const Json file = {{"path", KVR_FIXTURES_DIR "/media/tone.flac"}};
    ASSERT_TRUE(bridge.call("probe_file", file).ok);
    // The first probe has left its helper idle, and it is the bridge's direct child, so this finds
    // exactly that process.
    const auto helpers = analyser_children(bridge.pid());
    ASSERT_EQ(helpers.size(), 1u);
    ::kill(helpers[0], SIGKILL);
    // A signal takes effect with some delay. Waiting here makes sure the helper is dead before the
    // next probe, which would otherwise race with its end.
    ASSERT_TRUE(comes_true([&] { return all_ended(helpers); }));
    const auto probed = bridge.call("probe_file", file);
    ASSERT_TRUE(probed.ok) << probed.error;
    EXPECT_EQ(probed.value["fileType"], "FLAC");
    const auto now = analyser_children(bridge.pid());
    // The dead helper would still be listed while it is a zombie, so a count of one also shows
    // that the bridge reaped it.
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0], helpers[0]);
}

TEST(AnalyserPoolScan, AfterAScanOneHelperStaysAndAnswersTheNextProbe) {
    TempDir dir;
    fs::create_directories(dir / "m");
    const auto files = media_fixtures();
    // Goes round the fixtures again when there are fewer than twelve, and the number in front
    // keeps the copies' names apart. Twelve files at a concurrency of four give several helpers
    // work at once.
    for (std::size_t i = 0; i < 12; ++i) {
        const fs::path from = files[i % files.size()];
        fs::copy_file(from, dir / "m" / (std::to_string(i) + from.extension().string()));
    }
    BridgeClient bridge;
    const auto reply = bridge.call(
        "scan_paths", {{"paths", {(dir / "m").string()}}, {"recursive", true}, {"concurrency", 4}});
    ASSERT_TRUE(reply.ok) << reply.error;
    const auto after_scan = analyser_children(bridge.pid());
    EXPECT_EQ(after_scan.size(), 1u);
    // A single file goes to the same analyser as the scan: the helper that stayed answers it.
    const auto probed = bridge.call("probe_file", {{"path", KVR_FIXTURES_DIR "/media/tone.flac"}});
    ASSERT_TRUE(probed.ok) << probed.error;
    // The same process id as after the scan means that no new helper was started for this probe.
    EXPECT_EQ(analyser_children(bridge.pid()), after_scan);
}

TEST(AnalyserPoolScan, CancelEndsAScanWithinASecond) {
    TempDir dir;
    for (const auto* name : {"m/a-hang.wav", "m/b-hang.wav"}) dir.write(name, "RIFF");
    BridgeClient bridge(
        std::map<std::string, std::string>{{"KVR_ANALYSER_TEST_FAULT", "hang:-hang"}},
        KVR_TEST_BRIDGE_PATH);
    // Keeps the request's id, because the cancel call goes out on the same connection while this
    // scan is still unanswered.
    const int scan = bridge.send(
        "scan_paths", {{"paths", {(dir / "m").string()}}, {"recursive", true}, {"concurrency", 2}});
    // Half a second for the scan to reach its hanging files, so that the cancel meets work in
    // progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto cancelled_at = std::chrono::steady_clock::now();
    EXPECT_TRUE(bridge.call("cancel_scan").ok);
    const auto reply = bridge.wait_reply(scan, std::chrono::seconds(5));
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, std::chrono::seconds(1));
    // A cancelled scan counts as a successful reply with an empty list: the interrupted files
    // leave no failure records.
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_TRUE(reply.value.empty());
    // Closing its input tells the bridge to finish. An exit code of 0 within five seconds shows
    // that nothing from the cancelled scan holds it back.
    bridge.close_input();
    EXPECT_EQ(bridge.wait_exit(std::chrono::seconds(5)), 0);
}

}  // namespace
}  // namespace kvr::test
