// The checks a duplicate passes before it goes to the trash, on real files.
#include "actions/duplicates.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stop_token>

#include "platform/file_facts.hpp"
#include "tests/support/recording_sink.hpp"
#include "tests/support/temp_dir.hpp"

namespace kvr {
namespace {

namespace fs = std::filesystem;

// The failure text, or "" when the check passed.
std::string reason(const std::expected<void, std::string>& outcome) {
    // error() may be read only when the outcome holds no value, so the success test has to come
    // first. Turning both outcomes into text lets one EXPECT_EQ cover passes and refusals and
    // print the actual reason on a mismatch.
    return outcome ? "" : outcome.error();
}

// The result is dereferenced unchecked, so the path must exist. The tests call this right after
// creating the copy, before a case can remove it.
std::int64_t mtime_of(const std::string& path) { return platform::file_facts(path)->mtime_ns; }

// utimensat sets both times at once, so the access time is read first and handed back unchanged,
// and the modification time moves by whole seconds. Size and bytes stay the same, which leaves the
// time as the one sign of a change.
void set_mtime_seconds_later(const std::string& path, int seconds) {
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    struct timespec times[2] = {info.st_atim, info.st_mtim};
    times[1].tv_sec += seconds;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(VerifyDuplicate, EachReasonACopyStays) {
    // 3 * 1048576 + 17 = 3145745 bytes.
    const std::string content(3 * 1024 * 1024 + 17, 'x');  // several blocks and a partial one
    std::string other = content;
    other[2 * 1024 * 1024 + 5] = 'y';  // same size, one byte apart, in a later block
    struct Case {
        const char* what;
        std::function<void(test::TempDir&, DuplicateCopy&)> change;
        std::string reason;  // "" = passes
    } cases[] = {
        {"identical", [](auto&, auto&) {}, ""},
        {"copy touched after hashing", [](auto&, auto& c) { set_mtime_seconds_later(c.path, 5); },
         k_changed_since_hashed},
        {"copy grew", [&](auto& d, auto&) { d.write("copy.mkv", content + "!"); },
         k_changed_since_hashed},
        {"copy gone", [](auto&, auto& c) { fs::remove(c.path); }, k_changed_since_hashed},
        {"kept gone", [](auto&, auto& c) { fs::remove(c.kept_path); }, k_kept_missing},
        {"kept has other bytes", [&](auto& d, auto&) { d.write("keep.mkv", other); },
         k_differs_from_kept},
        {"kept has other bytes, no byte compare",
         [&](auto& d, auto& c) {
             // The new bytes have the same length as the old, so with the byte comparison off
             // nothing is left to tell the files apart and the check passes.
             d.write("keep.mkv", other);
             c.compare_bytes = false;
         },
         ""},
        {"kept has another size, no byte compare",
         [](auto& d, auto& c) {
             // 5 bytes against 3145745: the size alone gives this away, so the refusal holds even
             // without a byte comparison.
             d.write("keep.mkv", "short");
             c.compare_bytes = false;
         },
         k_differs_from_kept},
        {"kept is the copy under another name",
         [](auto&, auto& c) {
             // A hard link cannot be created over an existing name, so the kept file goes first.
             // Afterwards both paths lead to one inode with identical bytes, which a comparison of
             // contents alone would accept.
             fs::remove(c.kept_path);
             fs::create_hard_link(c.path, c.kept_path);
         },
         k_kept_is_same_file},
        {"kept is a link to the copy",
         [](auto&, auto& c) {
             // Here the two paths are different directory entries, and they prove to be one file
             // only when the link is followed.
             fs::remove(c.kept_path);
             fs::create_symlink(c.path, c.kept_path);
         },
         k_kept_is_same_file},
        {"kept is a folder",
         [](auto& d, auto& c) {
             fs::remove(c.kept_path);
             d.mkdir("keep.mkv");
         },
         k_kept_missing},
    };
    // The size and time are recorded before the change runs, so they stand for the state at
    // hashing and the change for what happened since. A fresh folder per case keeps one change
    // from leaking into the next.
    for (auto& c : cases) {
        test::TempDir dir;
        DuplicateCopy copy;
        copy.path = dir.write("copy.mkv", content);
        copy.kept_path = dir.write("keep.mkv", content);
        copy.size = content.size();
        copy.mtime_ns = mtime_of(copy.path);
        c.change(dir, copy);
        std::stop_source stop;
        test::RecordingSink sink;
        const auto outcome = verify_duplicate(copy, stop.get_token(), sink);
        EXPECT_EQ(reason(outcome), c.reason) << c.what;
    }
}

TEST(VerifyDuplicate, LongComparisonIsAnnouncedAndCanBeCancelled) {
    test::TempDir dir;
    DuplicateCopy copy;
    copy.path = dir.write("copy.mkv", "");
    copy.kept_path = dir.write("keep.mkv", "");
    // Resizing changes the modification time, so mtime_of has to run after it; otherwise the copy
    // would count as changed since hashing.
    fs::resize_file(copy.path, 256ull << 20);  // sparse pair: equal zeros
    fs::resize_file(copy.kept_path, 256ull << 20);
    copy.size = 256ull << 20;
    copy.mtime_ns = mtime_of(copy.path);
    test::RecordingSink sink;
    std::stop_source stop;
    // Both durations are zero, so notices do not depend on how long the comparison takes on the
    // machine at hand.
    const auto outcome =
        verify_duplicate(copy, stop.get_token(), sink,
                         VerifyNotice{std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
    ASSERT_TRUE(outcome) << outcome.error();
    const auto notices = sink.named("verify:file");
    // An ASSERT, because front() and back() on an empty list are undefined.
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.front()["name"], "copy.mkv");
    EXPECT_EQ(notices.back()["percent"], 100);

    // The same untouched pair has just passed, so the stop request is the one thing that can make
    // this second call fail.
    stop.request_stop();
    EXPECT_EQ(reason(verify_duplicate(copy, stop.get_token(), sink)), k_verify_cancelled);
}

}  // namespace
}  // namespace kvr
