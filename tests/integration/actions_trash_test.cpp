// trash_file through kestrova-bridge on a real freedesktop trash in a private XDG_DATA_HOME.
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/vfs.h>

#include "tests/support/bridge_client.hpp"
#include "tests/support/test_desktop.hpp"

namespace kvr::test {
namespace {

// Drives the bridge's trash calls end to end and then judges them by what lies on disk. The
// fixture gives each test its own temporary home, a bridge process whose environment points into
// it, and the path where the trash should appear. A test writes files, sends a request, and checks
// the reply together with the source folder and the "info" and "files" halves of the trash. Later
// steps often build on the state left by earlier ones, so the calls within a test can't be
// reordered.
constexpr std::string_view k_prefix = "Could not move to the trash: ";

class TrashFile : public ::testing::Test {
  protected:
    // Must stay the first member: the paths and the bridge environment below are initialised from
    // it, and members are destroyed in reverse order, so the bridge goes before the directory.
    TempDir temp;
    fs::path trash = temp / "data" / "Trash";
    fs::path files = temp / "files";
    BridgeClient bridge{{{"XDG_DATA_HOME", (temp / "data").string()},
                         {"HOME", temp.path().string()},
                         {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}}};

    // Creates only the source folder. The trash is left absent on purpose, since one test checks
    // that failed calls do not bring it into being.
    void SetUp() override { fs::create_directories(files); }

    // A missing record becomes a placeholder text, so a search in it fails normally and the
    // failure message shows what was wrong.
    std::string trash_info(const std::string& name) {
        return read_bytes(trash / "info" / (name + ".trashinfo")).value_or("<no trashinfo>");
    }
};

TEST_F(TrashFile, MovesFilesAndFoldersToTheTrashWithTheirInfo) {
    write_bytes(files / "copy.mkv", "copy");
    fs::create_directories(files / "Extras" / "deep");
    write_bytes(files / "Extras" / "deep" / "a.mkv", "a");
    for (const auto& name : {"copy.mkv", "Extras"}) {
        const auto reply = bridge.call("trash_file", {{"path", (files / name).string()}});
        ASSERT_TRUE(reply.ok) << reply.error;
        EXPECT_TRUE(reply.value.is_null());
        EXPECT_FALSE(fs::exists(files / name));
        // The closing newline is part of the search, so a record for a longer path that merely
        // begins with this one would not match.
        EXPECT_NE(trash_info(name).find("Path=" + (files / name).string() + "\n"),
                  std::string::npos)
            << trash_info(name);
    }
    EXPECT_EQ(read_bytes(trash / "files" / "copy.mkv"), "copy");
    EXPECT_EQ(read_bytes(trash / "files" / "Extras" / "deep" / "a.mkv"), "a");
}

TEST_F(TrashFile, TrashesASymbolicLinkItselfAndKeepsItsTarget) {
    write_bytes(files / "keep.mkv", "the copy the user keeps");
    fs::create_symlink(files / "keep.mkv", files / "link.mkv");
    const auto reply = bridge.call("trash_file", {{"path", (files / "link.mkv").string()}});
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(read_bytes(files / "keep.mkv"), "the copy the user keeps");
    // symlink_status looks at the link itself. Following it would ask about keep.mkv instead,
    // which is still there and would make this check fail.
    EXPECT_FALSE(fs::exists(fs::symlink_status(files / "link.mkv")));
    ASSERT_TRUE(fs::is_symlink(trash / "files" / "link.mkv"));
    EXPECT_EQ(fs::read_symlink(trash / "files" / "link.mkv"), files / "keep.mkv");
    EXPECT_FALSE(fs::exists(trash / "files" / "keep.mkv"));
}

TEST_F(TrashFile, AMissingPathFailsAndTouchesNothing) {
    write_bytes(files / "other.mkv", "other");
    const auto missing = files / "gone.mkv";
    const auto reply = bridge.call("trash_file", {{"path", missing.string()}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, std::string(k_prefix) + missing.string() +
                               ": No such file or directory (os error 2)");
    EXPECT_EQ(bridge.call("trash_file", {{"path", ""}}).error,
              std::string(k_prefix) + "cannot make an empty path absolute");
    // Covers both failed calls above: neither the missing path nor the empty one may create the
    // trash folder.
    EXPECT_FALSE(fs::exists(trash));
    EXPECT_EQ(read_bytes(files / "other.mkv"), "other");
}

TEST_F(TrashFile, FailsOnAFileSystemWithoutATrashAndKeepsTheFile) {
    struct statfs info {};
    if (statfs("/dev/shm", &info) != 0 || info.f_type != TMPFS_MAGIC)
        GTEST_SKIP() << "/dev/shm is not a tmpfs here";
    // /dev/shm is shared by the whole machine, so the file borrows the name of the temporary
    // directory to avoid a clash.
    const fs::path file = fs::path("/dev/shm") / fs::path(temp.path()).filename();
    const std::string tmpfs_trash = "/dev/shm/.Trash-" + std::to_string(geteuid());
    // Noted before the call, because this user may already have a trash there that has nothing to
    // do with the test.
    const bool had_trash = fs::exists(tmpfs_trash);
    write_bytes(file, "on tmpfs");
    const auto reply = bridge.call("trash_file", {{"path", file.string()}});
    // Read first, then removed by hand, as the temporary directory does not cover /dev/shm. Had
    // the bridge moved the file, this would hold no value and the comparison below would fail.
    const auto left = read_bytes(file);
    fs::remove(file);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error,
              std::string(k_prefix) + "Trashing on system internal mounts is not supported");
    EXPECT_EQ(left, "on tmpfs");
    if (!had_trash) {
        EXPECT_FALSE(fs::exists(tmpfs_trash));
    }
}

// A copy goes to the trash only with the size and time it was hashed with and the kept copy's
// bytes; the stamps come from compute_crcs, as the interface passes them on.
TEST_F(TrashFile, TrashDuplicateChecksBeforeItMoves) {
    const std::string content(300000, 'c');
    for (const auto* name : {"clip.mkv", "clip (1).mkv", "clip (2).mkv"})
        write_bytes(files / name, content);
    // The order matters: trash_copy(i) pairs paths[i] with the i-th answer of compute_crcs, and
    // index 0 is the kept copy.
    const Json paths = {(files / "clip.mkv").string(), (files / "clip (1).mkv").string(),
                        (files / "clip (2).mkv").string()};
    const auto hashed = bridge.call("compute_crcs", {{"paths", paths}});
    ASSERT_TRUE(hashed.ok) << hashed.error;
    const auto trash_copy = [&](int i) {
        return bridge.call("trash_duplicate", {{"path", paths[i]},
                                               {"keptPath", paths[0]},
                                               {"size", hashed.value[i]["size"]},
                                               {"mtime", hashed.value[i]["mtime"]}});
    };
    // Edited after hashing: same size, later time.
    write_bytes(files / "clip (2).mkv", std::string(300000, 'd'));
    // Moves the time on explicitly, because a rewrite straight after the first write could
    // otherwise end up with the same timestamp. The size is still 300000, so only the time differs
    // from the stamps.
    fs::last_write_time(files / "clip (2).mkv",
                        fs::last_write_time(files / "clip (2).mkv") + std::chrono::seconds(3));
    const auto changed = trash_copy(2);
    EXPECT_FALSE(changed.ok);
    EXPECT_EQ(changed.error, "changed since it was hashed");
    EXPECT_TRUE(fs::exists(files / "clip (2).mkv"));

    const auto moved = trash_copy(1);
    ASSERT_TRUE(moved.ok) << moved.error;
    EXPECT_FALSE(fs::exists(files / "clip (1).mkv"));
    EXPECT_EQ(read_bytes(trash / "files" / "clip (1).mkv"), content);
    EXPECT_EQ(read_bytes(files / "clip.mkv"), content);

    // The roles are swapped: the kept path is now "clip (1).mkv", which the step above sent to the
    // trash. The size and time of clip.mkv still match, leaving the absent kept copy as the reason
    // to refuse.
    EXPECT_EQ(bridge
                  .call("trash_duplicate", {{"path", paths[0]},
                                            {"keptPath", paths[1]},
                                            {"size", 300000},
                                            {"mtime", hashed.value[0]["mtime"]}})
                  .error,
              "the kept copy is missing");
    EXPECT_EQ(read_bytes(files / "clip.mkv"), content);
}

// Undo of a move to the trash: the item goes back to its place with its bytes, and its record
// leaves the trash; the newest of two items trashed from one path comes back first.
TEST_F(TrashFile, RestoreFromTrashPutsTheNewestItemBack) {
    const auto clip = files / "clip.mkv";
    for (const auto* bytes : {"first", "second"}) {
        // The second round writes to the path that the first round emptied, so the trash ends up
        // with two items of the same origin.
        write_bytes(clip, bytes);
        ASSERT_TRUE(bridge.call("trash_file", {{"path", clip.string()}}).ok);
    }
    auto reply = bridge.call("restore_from_trash", {{"path", clip.string()}});
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_TRUE(reply.value.is_null());
    EXPECT_EQ(read_bytes(clip), "second");
    // The newer item now occupies the path, so the older one must be refused rather than overwrite
    // it.
    reply = bridge.call("restore_from_trash", {{"path", clip.string()}});
    EXPECT_EQ(reply.error,
              "\"clip.mkv\" stays in the trash: a file of that name is back in its folder.");
    EXPECT_EQ(read_bytes(clip), "second");
    // Once the place is free the same request succeeds, which also shows that the refusal left the
    // older item in the trash.
    fs::remove(clip);
    ASSERT_TRUE(bridge.call("restore_from_trash", {{"path", clip.string()}}).ok);
    EXPECT_EQ(read_bytes(clip), "first");
    EXPECT_TRUE(fs::is_empty(trash / "info"));
    EXPECT_TRUE(fs::is_empty(trash / "files"));
}

TEST_F(TrashFile, RestoreFromTrashSaysWhyNothingCameBack) {
    const auto never = files / "never.mkv";
    EXPECT_EQ(bridge.call("restore_from_trash", {{"path", never.string()}}).error,
              "\"never.mkv\" is no longer in the trash.");
    EXPECT_FALSE(fs::exists(never));
    const auto gone = files / "gone" / "clip.mkv";
    fs::create_directories(gone.parent_path());
    write_bytes(gone, "x");
    ASSERT_TRUE(bridge.call("trash_file", {{"path", gone.string()}}).ok);
    // fs::remove deletes a folder only when it is empty, which holds here because its one file has
    // just been moved out.
    fs::remove(gone.parent_path());
    EXPECT_EQ(bridge.call("restore_from_trash", {{"path", gone.string()}}).error,
              "Could not put \"clip.mkv\" back: its folder is gone (No such file or directory "
              "(os error 2)).");
    EXPECT_EQ(read_bytes(trash / "files" / "clip.mkv"), "x");
}

}  // namespace
}  // namespace kvr::test
