// trash_duplicate against names that change under it: a copy or a kept copy replaced by a
// rename while they are compared, and one file seen twice through a pass-through mount.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "actions/duplicates.hpp"
#include "platform/file_facts.hpp"
#include "platform/process.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_desktop.hpp"

namespace kvr::test {
namespace {

namespace fs = std::filesystem;

// Runs `step` once, at the first progress notice of a comparison: while both files are open.
class MidCompare final : public EventSink {
  public:
    explicit MidCompare(std::function<void()> step) : m_step(std::move(step)) {}
    void emit(std::string_view name, Json) override {
        if (name == "verify:file" && m_step) std::exchange(m_step, nullptr)();
    }

  private:
    std::function<void()> m_step;
};

constexpr VerifyNotice k_at_once{std::chrono::milliseconds(0), std::chrono::milliseconds(0)};

DuplicateCopy copy_of(const fs::path& path, const fs::path& kept) {
    const auto facts = platform::file_facts(path.string());
    return {path.string(), kept.string(), facts->size, facts->mtime_ns, true};
}

// Each test runs in a process of its own (ctest), so the trash is this folder's.
class DuplicateTrash : public ::testing::Test {
  protected:
    TempDir temp;
    fs::path files = temp / "files";
    fs::path trash = temp / "data" / "Trash";
    const std::string content = std::string(3 << 20, 'v');
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
        fs::create_directories(files);
    }
    bool trash_is_empty() const {
        std::error_code error;
        return fs::is_empty(trash / "files", error) || !fs::exists(trash / "files");
    }
};

TEST_F(DuplicateTrash, ANameReplacedWhileComparedKeepsEverything) {
    struct Case {
        const char* replaced;  // "copy" or "kept"
        bool removed;          // removed instead of renamed over
        const char* why;
    };
    for (const Case c :
         {Case{"copy", false, k_changed_since_hashed}, Case{"copy", true, k_changed_since_hashed},
          Case{"kept", false, k_kept_changed}, Case{"kept", true, k_kept_missing}}) {
        SCOPED_TRACE(std::string(c.replaced) + (c.removed ? " removed" : " renamed over"));
        const auto kept = temp.write("files/a.mkv", content);
        const auto copy = temp.write("files/b-copy.mkv", content);
        const auto newer = temp.write("new.part", content + "!");
        const fs::path target = std::string(c.replaced) == "copy" ? copy : kept;
        MidCompare sink([&] {
            if (c.removed)
                fs::remove(target);
            else
                fs::rename(newer, target);  // what sync tools do
        });
        const auto trashed = trash_duplicate(copy_of(copy, kept), {}, sink, k_at_once);
        ASSERT_FALSE(trashed);
        EXPECT_EQ(trashed.error(), c.why);
        EXPECT_TRUE(trash_is_empty());
        if (!c.removed) {
            EXPECT_EQ(read_bytes(target), content + "!");
        }
        fs::remove_all(files);
        fs::create_directories(files);
    }
}

TEST_F(DuplicateTrash, AnUntouchedCopyGoesAndTheKeptCopyStays) {
    const auto kept = temp.write("files/a.mkv", content);
    const auto copy = temp.write("files/b-copy.mkv", content);
    NullEventSink sink;
    ASSERT_TRUE(trash_duplicate(copy_of(copy, kept), {}, sink));
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(read_bytes(trash / "files" / "b-copy.mkv"), content);
    EXPECT_EQ(read_bytes(kept), content);
}

// One file seen through a bindfs mount has another device number: the move takes the kept
// copy with it, and is undone.
TEST_F(DuplicateTrash, OneFileSeenTwiceThroughAPassThroughMountIsMovedBack) {
    const auto source = files / "source";
    const auto mount = temp / "mnt";
    fs::create_directories(source);
    fs::create_directories(mount);
    const auto kept = temp.write("files/source/a.mkv", content);
    const std::string args[] = {source.string(), mount.string()};
    const auto mounted = platform::run_process("bindfs", args);
    if (!mounted || !mounted->status.success())
        GTEST_SKIP() << "bindfs cannot mount here: " << (mounted ? mounted->err : mounted.error());
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mount};
    const auto seen_twice = mount / "a.mkv";
    NullEventSink sink;
    const auto trashed = trash_duplicate(copy_of(seen_twice, kept), {}, sink);
    EXPECT_FALSE(trashed);
    if (!trashed) {
        EXPECT_EQ(trashed.error(), k_same_file_twice);
    }
    EXPECT_EQ(read_bytes(kept), content);
    EXPECT_EQ(read_bytes(seen_twice), content);
}

}  // namespace
}  // namespace kvr::test
