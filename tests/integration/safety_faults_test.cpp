// Hostile input and hostile disks through kestrova-bridge: analysers that never end, reports
// the JSON reader cannot hold, requests built to exhaust the reader, NULs and ".." in paths,
// names that are not UTF-8, FIFOs where files belong, a full disk. Nothing hangs, every call
// is answered, and no file but the one named is touched.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/bridge_client.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_desktop.hpp"

namespace kvr::test {
namespace {

using namespace std::chrono_literals;

// Runs the bridge as a child process against files in a temporary directory, then checks both the
// replies and what is left on disk. Environment variables steer it: KVR_MEDIAINFO names a fake
// analyser, and the XDG variables move settings and trash into the test's own directory. Most
// steps use call(), which waits for its reply; where requests must overlap, send() comes first and
// wait_reply() collects by id later. Error texts are mostly compared word for word, so a changed
// message fails here. Tests that need root or a mount skip themselves when they cannot have it.
const std::string k_fakes = KVR_FIXTURES_DIR "/fake/";
const fs::path k_media = fs::path(KVR_FIXTURES_DIR) / "media";

// Keeps the order of the reply, so comparing the result with a literal list checks the order of
// the records as well as their paths.
std::vector<std::string> record_paths(const Json& records) {
    std::vector<std::string> paths;
    for (const auto& r : records) paths.push_back(r["path"].get<std::string>());
    return paths;
}

// ---- a hung analyser ----------------------------------------------------------------------

TEST(SafetyFaults, AHungAnalyserBecomesAFailureAfterTheTimeLimit) {
    TempDir dir;
    dir.write("m/a.mkv");
    dir.write("m/b-hang.mkv");
    dir.write("m/c.mkv");
    BridgeClient bridge({{"KVR_MEDIAINFO", k_fakes + "hang"}});
    const auto started = std::chrono::steady_clock::now();
    const auto reply = bridge.call(
        "scan_paths", {{"paths", {(dir / "m").string()}}, {"recursive", true}, {"timeLimit", 1}});
    ASSERT_TRUE(reply.ok) << reply.error;
    // The limit is 1 s and call() itself waits up to 60 s, so a reply that comes late, say after
    // 15 s, still arrives and fails here on its time.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    ASSERT_EQ(reply.value.size(), 3u);
    // The hung file is expected between its neighbours, not last, although it takes the full
    // second: records follow the order of the paths, not the order in which analysers finish.
    EXPECT_EQ(reply.value[1]["path"], (dir / "m/b-hang.mkv").string());
    EXPECT_EQ(reply.value[1]["warnings"], Json::array({"MediaInfo did not finish within 1 s."}));
    EXPECT_EQ(reply.value[0]["fileType"], "Fake");
    EXPECT_EQ(reply.value[2]["fileType"], "Fake");
    // probe_file is held the same way.
    const auto probe =
        bridge.call("probe_file", {{"path", (dir / "m/b-hang.mkv").string()}, {"timeLimit", 1}});
    // No check of ok is needed: wait_reply() leaves error empty on success, so a probe that
    // succeeded would fail this comparison too.
    EXPECT_EQ(probe.error, "MediaInfo did not finish within 1 s.");
}

TEST(SafetyFaults, CancelEndsHungAnalysersAtOnceAndAnswersTheFinishedRecords) {
    TempDir dir;
    for (const auto* name : {"m/a.mkv", "m/b.mkv", "m/c-hang.mkv", "m/d-hang.mkv"}) dir.write(name);
    BridgeClient bridge({{"KVR_MEDIAINFO", k_fakes + "hang"}});
    // Sent without waiting, because the cancel has to arrive while the scan runs. Four slots for
    // four files let the hung analysers start without holding back the quick ones.
    const int scan = bridge.send(
        "scan_paths", {{"paths", {(dir / "m").string()}}, {"recursive", true}, {"concurrency", 4}});
    // Both quick files done; both hung ones running (their helpers too).
    for (int done = 0; done < 2;) {
        // Each line gets a fresh 30 s. Lines read here directly are not kept for wait_reply(), so
        // these progress events will be absent from the events of the scan's reply.
        const auto line = bridge.next_line(std::chrono::steady_clock::now() + 30s);
        ASSERT_TRUE(line) << "no progress";
        if (line->is_event() && line->json["event"] == "scan:progress")
            done = line->json["payload"]["done"].get<int>();
    }
    const auto cancelled_at = std::chrono::steady_clock::now();
    // The scan's reply may come before or after the one to cancel_scan. If it comes first, this
    // call parks it among the other replies, where wait_reply() looks before it reads on.
    EXPECT_TRUE(bridge.call("cancel_scan").ok);
    const auto reply = bridge.wait_reply(scan, std::chrono::seconds(5));
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, 1s);
    ASSERT_TRUE(reply.ok) << reply.error;
    // The cancelled files leave no record at all, unlike a file that runs into the time limit,
    // which gets a record with a warning.
    EXPECT_EQ(record_paths(reply.value),
              (std::vector<std::string>{(dir / "m/a.mkv").string(), (dir / "m/b.mkv").string()}));
    // At the end of input the bridge ends: nothing of the scan is left running.
    bridge.close_input();
    // wait_exit() gives -1 for a signal or a timeout, so 0 means the bridge ended by itself.
    EXPECT_EQ(bridge.wait_exit(std::chrono::seconds(5)), 0);
}

// ---- reports, missing files, locales ------------------------------------------------------

TEST(SafetyFaults, OneUnreadableReportIsOneFailureRecordAndTheScanGoesOn) {
    TempDir dir;
    dir.write("m/a.mkv");
    dir.write("m/b.mkv");
    BridgeClient bridge({{"KVR_MEDIAINFO", k_fakes + "huge_number"}});
    const auto reply =
        bridge.call("scan_paths", {{"paths", {(dir / "m").string()}}, {"recursive", true}});
    ASSERT_TRUE(reply.ok) << reply.error;
    ASSERT_EQ(reply.value.size(), 2u);
    // 1e400 is beyond the largest double, about 1.8e308, so the parser rejects the number. The
    // same fake serves both files, so both records carry the warning while the scan as a whole
    // still succeeds.
    for (const auto& record : reply.value)
        EXPECT_EQ(record["warnings"],
                  Json::array({"Could not parse MediaInfo JSON: number overflow parsing '1e400'"}));
}

TEST(SafetyFaults, AMissingFileFailsWithTheSystemText) {
    TempDir dir;
    BridgeClient bridge;
    const auto probe = bridge.call("probe_file", {{"path", (dir / "gone.wav").string()}});
    EXPECT_FALSE(probe.ok);
    // Error 2 is ENOENT: gone.wav is never created in the fresh directory.
    EXPECT_EQ(probe.error, "No such file or directory (os error 2)");
}

TEST(SafetyFaults, NonAsciiNamesAreAnalysedWhateverTheLocale) {
    TempDir dir;
    const auto file = dir / "Grüße – 日本.wav";
    fs::copy_file(k_media / "tone_pcm.wav", file);
    for (const std::string lang : {"C", "POSIX", "xx_YY.UTF-8"}) {
        // An empty value removes the variable from the child's environment. Without that, an
        // LC_ALL inherited from the shell that runs the tests would override LANG and all three
        // rounds would test the same locale.
        BridgeClient bridge({{"LANG", lang}, {"LC_ALL", ""}, {"LC_CTYPE", ""}});
        const auto reply = bridge.call("probe_file", {{"path", file.string()}});
        ASSERT_TRUE(reply.ok) << lang << ": " << reply.error;
        EXPECT_EQ(reply.value["fileType"], "Wave") << lang;
        EXPECT_EQ(reply.value["warnings"], Json::array()) << lang;
    }
}

// ---- requests -----------------------------------------------------------------------------

TEST(SafetyFaults, WithNoThreadToBeHadEveryCallIsAnsweredOnce) {
    if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv") || !fs::exists("/usr/bin/prlimit"))
        GTEST_SKIP() << "needs root, setpriv and prlimit to run the bridge as a user limited to "
                        "one task; skipped";
    // As an unprivileged user allowed a single task, the bridge runs but cannot start a thread.
    TempDir dir;
    // BridgeClient takes a program without arguments, hence a script. The execs keep one process
    // id, so end of input and exit status belong to the bridge itself. The user is changed before
    // the limit is set because the kernel does not hold root to a process limit.
    const auto wrapper =
        dir.write("limited-bridge",
                  "#!/bin/sh\nexec /usr/bin/setpriv --reuid=65534 --regid=65534 "
                  "--clear-groups /usr/bin/prlimit --nproc=1 " KVR_BRIDGE_PATH "\n");
    // The script needs its execute bit. Owner rights are enough, since it is started as root and
    // changes user only afterwards.
    fs::permissions(wrapper, fs::perms::owner_all);
    BridgeClient bridge({}, wrapper);
    // All three are sent before any reply is read. Their arguments hardly matter: each is expected
    // to fail with error 11, EAGAIN, whatever it was asked to do.
    const int ids[] = {
        bridge.send("scan_paths", {{"paths", {"/nonexistent"}}, {"recursive", false}}),
        bridge.send("compute_crcs", {{"paths", {"/etc/hostname"}}}),
        bridge.send("check_for_update", {{"url", "http://127.0.0.1:9/"}}),
    };
    for (const int id : ids) {
        const auto reply = bridge.wait_reply(id, 20s);
        EXPECT_FALSE(reply.ok) << id;
        EXPECT_EQ(reply.error, "Resource temporarily unavailable (os error 11)") << id;
    }
    // Answered under the same limit, so the bridge still serves calls after the three failures.
    // Reading up to this reply also picks up any second answer sent before it, which would then
    // stay in other_replies().
    EXPECT_TRUE(bridge.call("media_extensions").ok);
    bridge.close_input();
    EXPECT_EQ(bridge.wait_exit(10s), 0);
    EXPECT_TRUE(bridge.other_replies().empty()) << "a call was answered twice";
}

TEST(SafetyFaults, HostileRequestLinesGetOneClearReplyEach) {
    BridgeClient bridge;
    struct Case {
        std::string line;
        std::string reply;
    };
    const Case cases[] = {
        {std::string(50'000, '[') + std::string(50'000, ']'),
         R"({"id":null,"ok":false,"error":"request is nested deeper than 512 levels"})"},
        {R"({"id":7,"cmd":"x","args":)" + std::string(50'000, '['),
         R"({"id":7,"ok":false,"error":"request is nested deeper than 512 levels"})"},
        {std::string(40 * 1024 * 1024, '['),
         R"({"id":null,"ok":false,"error":"request is nested deeper than 512 levels"})"},
        {std::string(70 * 1024 * 1024, ' '),
         R"({"id":null,"ok":false,"error":"request line is longer than 64 MiB"})"},
        {R"({"id":123456789012345678901234567890,"cmd":"nope"})",
         R"({"id":123456789012345678901234567890,"ok":false,"error":"Command nope not found"})"},
        {R"({"id":1.50E+3,"cmd":"nope"})",
         R"({"id":1.50E+3,"ok":false,"error":"Command nope not found"})"},
        {R"({"id":"x\u0041","cmd":"nope"})",
         R"({"id":"xA","ok":false,"error":"Command nope not found"})"},
        {"{\"cmd\":\"probe_file\",\"args\":{\"path\":\"a\xff.mkv\"},\"id\":42}",
         R"({"id":42,"ok":false,"error":"request is not valid UTF-8"})"},
        {R"({"id":5,"cmd":)", R"({"id":5,"ok":false,"error":"request is not a JSON object"})"},
    };
    for (const auto& c : cases) {
        // The write blocks once the pipe is full, so the bridge has to go on taking in even a line
        // that is over its limit. One bridge serves all cases, so each also shows that the one
        // before left it in order.
        bridge.send_raw(c.line);
        const auto line = bridge.next_line(std::chrono::steady_clock::now() + 30s);
        ASSERT_TRUE(line) << c.reply;
        // Compares the raw text, not the parsed JSON, because the spelling of the id and the order
        // of the keys count here.
        EXPECT_EQ(bridge.lines_seen().back(), c.reply);
    }
    // Still answering.
    EXPECT_TRUE(bridge.call("media_extensions").ok);
}

// ---- paths --------------------------------------------------------------------------------

TEST(SafetyFaults, ANulInAPathOrNameIsRefusedAndNothingIsTouched) {
    TempDir dir;
    const auto file = dir.write("a.mkv", "keep");
    dir.mkdir("a.mkv.d");
    BridgeClient bridge({{"XDG_DATA_HOME", (dir / "data").string()},
                         {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}});
    // The length 3 is needed: built from the bare literal, the string would end at its first NUL
    // and be empty. A system call would read this path only as far as a.mkv, a file that exists.
    const std::string nul_path = file + std::string("\0/x", 3);
    struct Case {
        std::string cmd;
        Json args;
        std::string key;
    };
    // Each value, cut at its NUL, would still name something usable: the new name becomes x and
    // the export path becomes out.csv. The checks after the loop look for exactly these.
    const Case cases[] = {
        {"trash_file", {{"path", nul_path}}, "path"},
        {"reveal_file", {{"path", nul_path}}, "path"},
        {"open_file", {{"path", nul_path}}, "path"},
        {"probe_file", {{"path", nul_path}}, "path"},
        {"rename_file", {{"from", file}, {"newName", std::string("x\0y.mkv", 7)}}, "newName"},
        {"rename_file", {{"from", nul_path}, {"newName", "y.mkv"}}, "from"},
        {"save_text",
         {{"path", (dir / "out.csv").string() + std::string("\0.txt", 5)}, {"contents", "x"}},
         "path"},
        {"scan_paths", {{"paths", {nul_path}}, {"recursive", false}}, "paths"},
        {"compute_crcs", {{"paths", {nul_path}}}, "paths"},
    };
    for (const auto& c : cases) {
        const auto reply = bridge.call(c.cmd, c.args);
        EXPECT_FALSE(reply.ok) << c.cmd;
        // Only the start and end are compared, since the refused value stands between them.
        EXPECT_TRUE(reply.error.starts_with("invalid args `" + c.key + "` for command `" + c.cmd +
                                            "`: invalid value: string "))
            << reply.error;
        EXPECT_TRUE(reply.error.ends_with("without NUL characters")) << reply.error;
    }
    EXPECT_EQ(read_bytes(file), "keep");
    EXPECT_FALSE(fs::exists(dir / "out.csv"));
    EXPECT_FALSE(fs::exists(dir / "x"));
    // The trash would lie below this directory, so its absence shows that trashing never began.
    EXPECT_FALSE(fs::exists(dir / "data"));
}

TEST(SafetyFaults, TrashActsOnTheFileTheKernelReachesThroughALink) {
    TempDir dir;
    // other/link points into deep/inner: other/link/../f.mkv is deep/f.mkv for the kernel,
    // while folding ".." as text would give other/f.mkv.
    dir.write("deep/inner/x");
    const auto reached = dir.write("deep/f.mkv", "the file that was scanned");
    // Both files are called f.mkv and would get the same name in the trash, so only their contents
    // tell which one was taken.
    const auto lexical = dir.write("other/f.mkv", "another file");
    fs::create_directory_symlink(dir / "deep/inner", dir / "other/link");
    // Joining paths does not fold "..", so the bridge receives it as written.
    const std::string path = (dir / "other/link/../f.mkv").string();
    BridgeClient bridge({{"XDG_DATA_HOME", (dir / "data").string()},
                         {"HOME", dir.path().string()},
                         {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"},
                         {"KVR_MEDIAINFO", k_fakes + "echo_args"}});
    // mediainfo and the hash see the same file as the trash.
    const auto crc = bridge.call("compute_crcs", {{"paths", {path}}});
    ASSERT_TRUE(crc.ok) << crc.error;
    EXPECT_EQ(crc.value[0]["path"], path);
    const auto trashed = bridge.call("trash_file", {{"path", path}});
    ASSERT_TRUE(trashed.ok) << trashed.error;
    EXPECT_FALSE(fs::exists(reached));
    EXPECT_EQ(read_bytes(lexical), "another file");
    EXPECT_EQ(read_bytes(dir / "data/Trash/files/f.mkv"), "the file that was scanned");
}

TEST(SafetyFaults, ANameThatIsNotUtf8IsNeverConfusedWithAnother) {
    TempDir dir;
    const fs::path bad = dir / "m" / "clip\xff.wav";
    // U+FFFD is what a lossy conversion puts in place of the byte 0xff, so with such a conversion
    // both files would have the same text.
    const fs::path lookalike = dir / "m" / "clip\uFFFD.wav";
    fs::create_directories(dir / "m");
    fs::copy_file(k_media / "tone_pcm.wav", bad);
    fs::copy_file(k_media / "tone.flac", lookalike);
    BridgeClient bridge({{"XDG_DATA_HOME", (dir / "data").string()},
                         {"HOME", dir.path().string()},
                         {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}});
    const auto scan =
        bridge.call("scan_paths", {{"paths", {(dir / "m").string()}}, {"recursive", false}});
    ASSERT_TRUE(scan.ok) << scan.error;
    ASSERT_EQ(scan.value.size(), 2u);
    const Json* bad_record = nullptr;
    // The two files hold different formats, so the type finds the right record without relying on
    // its name.
    for (const auto& r : scan.value)
        if (r["fileType"] == "Wave") bad_record = &r;
    ASSERT_NE(bad_record, nullptr) << scan.value.dump();
    const std::string bad_text = (*bad_record)["path"];
    // The stray byte is shown as the character U+F700 plus its value: 0xff becomes U+F7FF.
    EXPECT_EQ(bad_text, (dir / "m").string() + "/clip\uF7FF.wav");
    EXPECT_EQ((*bad_record)["fileName"], "clip\uF7FF.wav");
    EXPECT_NE(bad_text, lookalike.string());
    // Hashing and probing reach the file by that text; the hash answers the text it was given.
    const auto crc = bridge.call("compute_crcs", {{"paths", {bad_text}}});
    ASSERT_TRUE(crc.ok) << crc.error;
    EXPECT_EQ(crc.value[0]["path"], bad_text);
    EXPECT_NE(crc.value[0]["crc"], "--------");
    EXPECT_EQ(bridge.call("probe_file", {{"path", bad_text}}).value["fileType"], "Wave");
    // Renaming answers the new path as text; trashing by text takes exactly that file.
    const auto renamed =
        bridge.call("rename_file", {{"from", bad_text}, {"newName", "clip\uF7FE.wav"}});
    ASSERT_TRUE(renamed.ok) << renamed.error;
    EXPECT_EQ(renamed.value, (dir / "m").string() + "/clip\uF7FE.wav");
    // The mapping also runs backwards: U+F7FE in the new name becomes the single byte 0xfe on
    // disk.
    EXPECT_TRUE(fs::exists(dir / "m" / "clip\xfe.wav"));
    const auto trashed = bridge.call("trash_file", {{"path", renamed.value}});
    ASSERT_TRUE(trashed.ok) << trashed.error;
    EXPECT_FALSE(fs::exists(dir / "m" / "clip\xfe.wav"));
    EXPECT_TRUE(fs::exists(lookalike));
}

// ---- files where they should not be --------------------------------------------------------

TEST(SafetyFaults, AFifoInPlaceOfAFileNeverBlocks) {
    TempDir dir;
    fs::create_directories(dir / "config/app.kestrova.Kestrova");
    const auto settings = dir / "config/app.kestrova.Kestrova/settings.json";
    // Opening a FIFO in the ordinary way waits for the other end, which nobody opens here. The 10
    // s given to each call turn such a wait into a failure.
    ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "out.csv").c_str(), 0600), 0);
    BridgeClient bridge({{"XDG_CONFIG_HOME", (dir / "config").string()}});
    const auto loaded = bridge.call("load_settings", Json::object(), 10s);
    EXPECT_EQ(loaded.value, "{}");
    const auto saved = bridge.call("save_settings", {{"json", "{\"a\":1}"}}, 10s);
    EXPECT_EQ(saved.error, "Not a regular file.");
    // The refused save must not have put a regular file in place of the FIFO either.
    EXPECT_TRUE(fs::is_fifo(settings));
    const auto exported = bridge.call(
        "save_text", {{"path", (dir / "out.csv").string()}, {"contents", "a,b\n"}}, 10s);
    EXPECT_EQ(exported.error,
              "Could not write " + (dir / "out.csv").string() + ": Not a regular file.");
    EXPECT_TRUE(fs::is_fifo(dir / "out.csv"));
}

TEST(SafetyFaults, AFullDiskKeepsTheOldSettings) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs; skipped";
    TempDir dir;
    const auto mount_point = dir / "config";
    fs::create_directories(mount_point);
    if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "could not mount a tmpfs here: " << std::strerror(errno);
    // Destructors run in reverse order: the bridge is ended first, then the tmpfs is detached, and
    // only then is the temporary directory removed.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mount_point};
    BridgeClient bridge({{"XDG_CONFIG_HOME", mount_point.string()}});
    const std::string old_settings = R"({"theme":"dark","concurrency":4})";
    // This save must fit into the 64 KiB, as it provides the old file that the failed one has to
    // leave alone.
    ASSERT_TRUE(bridge.call("save_settings", {{"json", old_settings}}).ok);
    // A save larger than the whole disk fails and leaves the old file whole, with no
    // temporary file behind.
    const auto big = "{\"x\":\"" + std::string(200'000, 'x') + "\"}";
    const auto failed = bridge.call("save_settings", {{"json", big}});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, "No space left on device (os error 28)");
    EXPECT_EQ(bridge.call("load_settings").value, old_settings);
    // The settings file should be the only entry, so a leftover temporary file would make the
    // count 2.
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(mount_point / "app.kestrova.Kestrova")) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST(SafetyFaults, ReadersSeeOldOrNewSettingsNeverAPart) {
    TempDir dir;
    BridgeClient writer_a({{"XDG_CONFIG_HOME", (dir / "config").string()}});
    BridgeClient writer_b({{"XDG_CONFIG_HOME", (dir / "config").string()}});
    BridgeClient reader({{"XDG_CONFIG_HOME", (dir / "config").string()}});
    // Both texts are 300,020 bytes long, so a mixture of them could have the right size; only
    // comparing the whole text reveals it.
    const auto a = "{\"who\":\"a\",\"pad\":\"" + std::string(300'000, 'a') + "\"}";
    const auto b = "{\"who\":\"b\",\"pad\":\"" + std::string(300'000, 'b') + "\"}";
    // Saved before the loop, so that the first read already finds complete settings.
    ASSERT_TRUE(writer_a.call("save_settings", {{"json", a}}).ok);
    for (int round = 0; round < 20; ++round) {
        // Neither save is awaited before the read, so two writers and a reader in separate
        // processes can overlap on one file. Either text is a right answer.
        const int sa = writer_a.send("save_settings", {{"json", a}});
        const int sb = writer_b.send("save_settings", {{"json", b}});
        const auto seen = reader.call("load_settings").value.get<std::string>();
        EXPECT_TRUE(seen == a || seen == b) << "a partial file of " << seen.size() << " bytes";
        // Collecting both replies ends the round: no save of this round is still running when the
        // next one starts.
        EXPECT_TRUE(writer_a.wait_reply(sa).ok);
        EXPECT_TRUE(writer_b.wait_reply(sb).ok);
    }
}

}  // namespace
}  // namespace kvr::test
