// The terminal commands where they meet a terminal and a user, through the real kestrova
// program: names reach the terminal escaped, Ctrl+C in every phase of `kestrova dupes` says
// what was done, a listing stops within the folder it reads, the question before the trash
// takes Ctrl+C whenever it comes, and devices and pipes are never read.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "tests/support/bridge_client.hpp"
#include "tests/support/terminal_run.hpp"

namespace kvr::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const fs::path k_media = fs::path(KVR_FIXTURES_DIR) / "media";

// A private trash and no desktop, so the trash is the test's own folder.
std::map<std::string, std::string> own_trash(const TempDir& temp) {
    return {{"XDG_DATA_HOME", (temp / "data").string()},
            {"HOME", temp.path().string()},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}};
}

// True when the text holds a byte that moves or changes a terminal: a control character other
// than the line feed, or a byte that is no ASCII and so cannot be checked here as UTF-8.
bool has_raw_control(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\n') || byte == 0x7f || byte == 0xff;
    });
}

TEST(CliTerminal, NamesWithControlCharactersAreShownEscaped) {
    TempDir temp;
    const auto lib = temp / "lib";
    fs::create_directories(lib);
    const auto clip = read_bytes(k_media / "h264_aac.mp4").value();
    // A copy whose name would add a "keep" line of its own, erase the line and ring, and holds
    // a byte that is no UTF-8.
    const std::string forged = "z\n  keep    fake\x1b[2K\a\xff.mp4";
    const std::string shown = "z\\n  keep    fake\\x1b[2K\\a\\xff.mp4";
    write_bytes(lib / "a.mp4", clip);
    write_bytes(lib / forged, clip);

    const auto dry = run_kestrova(temp, {"dupes", lib.string()});
    EXPECT_EQ(dry.status, 0) << dry.err;
    const auto lines = lines_of(dry.out);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with("  keep"); }),
              1)
        << dry.out;
    EXPECT_THAT(dry.out, HasSubstr("  delete  " + (lib / shown).string() + "\n"));
    EXPECT_FALSE(has_raw_control(dry.out)) << dry.out;

    // JSON keeps its own escaping: the name comes back whole.
    const auto json = run_kestrova(temp, {"dupes", "-f", "json", lib.string()});
    const auto members = Json::parse(json.out)["sets"][0]["members"];
    EXPECT_EQ(members.size(), 2u);
    EXPECT_THAT(members.dump(), HasSubstr("z\\n  keep    fake\\u001b[2K\\u0007"));

    // The table of `scan`, and the warning for a missing path given on the command line.
    const auto missing = (lib / "gone\x1b]0;title\a.mkv").string();
    const auto scan = run_kestrova(temp, {"scan", lib.string(), missing});
    EXPECT_EQ(scan.status, 1);
    EXPECT_THAT(scan.out, HasSubstr(shown));
    EXPECT_FALSE(has_raw_control(scan.out)) << scan.out;
    EXPECT_THAT(scan.err, HasSubstr("gone\\x1b]0;title\\a.mkv: No such file or directory"));
    EXPECT_FALSE(has_raw_control(scan.err)) << scan.err;
}

// `count` sparse files of `size` bytes, all zeros: duplicates of each other that take as long
// to read as their size says.
void sparse_copies(const fs::path& folder, const std::vector<std::string>& names,
                   std::uintmax_t size) {
    fs::create_directories(folder);
    for (const auto& name : names) {
        write_bytes(folder / name, "");
        fs::resize_file(folder / name, size);
    }
}

// Ctrl+C while hashing and while the copies are checked before the trash: each run says how
// far it got, never that there are no duplicates, moves nothing, and exits with 130. The
// interrupt is sent once the program has the phase's files open (one file at a time while
// hashing, a copy and its kept file at once while checking).
TEST(CliTerminal, CtrlCWhileHashingOrTrashingSaysWhatWasDone) {
    TempDir temp;
    const auto lib = temp / "lib";
    fs::create_directories(lib);
    write_bytes(lib / "a1.mkv", "same");
    write_bytes(lib / "a2.mkv", "same");

    // Hashing: a terabyte is never read through before the interrupt comes.
    sparse_copies(lib / "huge", {"b1.mkv", "b2.mkv"}, 1ull << 40);
    const auto hashing = run_kestrova(
        temp, {"dupes", "-q", "-j", "1", lib.string()}, own_trash(temp), [&](pid_t pid) {
            EXPECT_TRUE(wait_until_open(pid, {lib / "huge" / "b1.mkv"}));
            kill(pid, SIGINT);
        });
    EXPECT_EQ(hashing.status, 130) << hashing.err;
    EXPECT_THAT(hashing.err,
                HasSubstr("Cancelled: 4 files listed, 2 of 4 candidate files hashed; nothing "
                          "was moved."));
    EXPECT_THAT(hashing.out, Not(HasSubstr("No duplicate files found")));
    EXPECT_THAT(hashing.out, HasSubstr("2 copies"));  // the set found before the interrupt
    fs::remove_all(lib / "huge");

    // Checking before the trash: the larger set comes first; hashed, its copies are read
    // again, both at once.
    sparse_copies(lib / "big", {"c1.mkv", "c2.mkv"}, 1ull << 30);
    const auto trashing = run_kestrova(
        temp, {"dupes", "-q", "-j", "1", "--trash", "--yes", lib.string()}, own_trash(temp),
        [&](pid_t pid) {
            EXPECT_TRUE(wait_until_open(pid, {lib / "big" / "c1.mkv", lib / "big" / "c2.mkv"}));
            kill(pid, SIGINT);
        });
    EXPECT_EQ(trashing.status, 130) << trashing.err;
    EXPECT_THAT(trashing.err, HasSubstr("0 copies moved to the trash"));
    EXPECT_THAT(trashing.err,
                HasSubstr("Cancelled: 0 of 2 redundant copies moved to the trash; the others "
                          "were not touched."));
    for (const auto* name : {"a1.mkv", "a2.mkv", "big/c1.mkv", "big/c2.mkv"})
        EXPECT_TRUE(fs::exists(lib / name)) << name;
}

// Ctrl+C while one folder of 300,000 files is being read: the listing stops within that
// folder (a check only between folders would read it to its end), and the run says so.
TEST(CliTerminal, CtrlCStopsTheListingWithinAFolder) {
    // A memory file system where there is one: 300,000 files are made there in seconds.
    const fs::path shm = "/dev/shm";
    TempDir temp(::access(shm.c_str(), W_OK) == 0 ? shm : fs::temp_directory_path());
    const auto folder = temp / "many";
    fs::create_directories(folder);
    constexpr std::size_t k_files = 300'000;
    for (std::size_t i = 0; i < k_files; ++i) {
        const auto name = (folder / fmt::format("{:06}.mkv", i)).string();
        const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }
    const auto run = run_kestrova(temp, {"dupes", "-q", folder.string()}, {}, [&](pid_t pid) {
        // Caught reading the folder: held still, the folder is seen still open, so the
        // interrupt comes before its last entry.
        bool held = false;
        while (!held && wait_until_open(pid, {folder})) {
            kill(pid, SIGSTOP);
            siginfo_t info{};
            waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED);
            const auto open = open_files(pid);
            held = std::find(open.begin(), open.end(), folder) != open.end();
            if (!held) kill(pid, SIGCONT);
        }
        EXPECT_TRUE(held) << "the folder was never seen open";
        kill(pid, SIGINT);
        kill(pid, SIGCONT);
    });
    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_EQ(run.out, "");
    std::smatch listed;
    ASSERT_TRUE(std::regex_search(
        run.err, listed,
        std::regex("Cancelled: ([0-9]+) files? listed so far, none compared; nothing was moved.")))
        << run.err;
    EXPECT_LT(std::stoul(listed[1]), k_files);
}

// The standard output file of the one run in the folder, once the run has made it.
fs::path only_output_file(const TempDir& temp) {
    for (int i = 0; i < 10'000; ++i) {
        for (const auto& entry : fs::directory_iterator(temp.path()))
            if (entry.path().extension() == ".out") return entry.path();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {};
}

// The question before the trash takes Ctrl+C even when it comes while the question is still
// being written: the terminal holds the output back (Ctrl+S), so the interrupt surely comes
// before the answer is read, and the question is let through afterwards.
TEST(CliTerminal, CtrlCJustAsTheQuestionAppearsCancels) {
    TempDir temp;
    const auto lib = temp / "lib";
    fs::create_directories(lib);
    write_bytes(lib / "a.mkv", "same");
    write_bytes(lib / "b.mkv", "same");
    Pty terminal;
    terminal.hold_output();
    const auto run = run_kestrova(
        temp, {"dupes", "-q", "--trash", lib.string()}, own_trash(temp),
        [&](pid_t pid) {
            // The listing goes to standard output (a file), then the question to the
            // terminal.
            EXPECT_FALSE(wait_for_lines(only_output_file(temp), 1).empty());
            kill(pid, SIGINT);
            terminal.release_output();
        },
        &terminal);
    EXPECT_EQ(run.status, 130) << terminal.output();
    EXPECT_THAT(terminal.output(), HasSubstr("? [y/N] "));
    EXPECT_THAT(terminal.output(), HasSubstr("Cancelled: nothing was moved."));
    EXPECT_TRUE(fs::exists(lib / "a.mkv"));
    EXPECT_TRUE(fs::exists(lib / "b.mkv"));
}

// Devices and pipes given by path are never read: the terminal names them and leaves them
// out, hashing through the host answers them as unreadable at once.
TEST(CliTerminal, DevicesAndPipesAreNeverRead) {
    TempDir temp;
    const auto fifo = temp / "pipe.mkv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> others{"/dev/zero", fifo.string()};
    // A block device, where the test may read one: a whole disk would never be read through.
    for (int i = 0; i < 8; ++i) {
        const auto loop = fmt::format("/dev/loop{}", i);
        struct stat info {};
        if (::stat(loop.c_str(), &info) == 0 && S_ISBLK(info.st_mode) &&
            ::access(loop.c_str(), R_OK) == 0) {
            others.push_back(loop);
            break;
        }
    }
    const auto file = temp.write("lib/a.mkv", "data");

    std::vector<std::string> args{"dupes", "-q"};
    args.insert(args.end(), others.begin(), others.end());
    args.push_back(file);
    const auto run = run_kestrova(temp, args);
    EXPECT_EQ(run.status, 1);
    for (const auto& other : others)
        EXPECT_THAT(run.err, HasSubstr(other + ": not a regular file or folder; left out"));

    BridgeClient bridge;
    Json paths = others;
    paths.push_back(file);
    const auto hashed = bridge.call("compute_crcs", {{"paths", paths}}, std::chrono::seconds(20));
    ASSERT_TRUE(hashed.ok) << hashed.error;
    ASSERT_EQ(hashed.value.size(), paths.size());
    for (std::size_t i = 0; i < others.size(); ++i)
        EXPECT_EQ(hashed.value[i]["crc"], "--------") << others[i];
    EXPECT_NE(hashed.value.back()["crc"], "--------");
}

}  // namespace
}  // namespace kvr::test
