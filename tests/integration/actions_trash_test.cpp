// trash_file through kestrova-bridge on a real freedesktop trash in a private XDG_DATA_HOME.
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/vfs.h>

#include "tests/support/bridge_client.hpp"
#include "tests/support/test_desktop.hpp"

namespace kvr::test {
namespace {

constexpr std::string_view k_prefix = "Could not move to the trash: ";

class TrashFile : public ::testing::Test {
  protected:
    TempDir temp;
    fs::path trash = temp / "data" / "Trash";
    fs::path files = temp / "files";
    BridgeClient bridge{{{"XDG_DATA_HOME", (temp / "data").string()},
                         {"HOME", temp.path().string()},
                         {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}}};

    void SetUp() override { fs::create_directories(files); }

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
    EXPECT_FALSE(fs::exists(trash));
    EXPECT_EQ(read_bytes(files / "other.mkv"), "other");
}

TEST_F(TrashFile, FailsOnAFileSystemWithoutATrashAndKeepsTheFile) {
    struct statfs info {};
    if (statfs("/dev/shm", &info) != 0 || info.f_type != TMPFS_MAGIC)
        GTEST_SKIP() << "/dev/shm is not a tmpfs here";
    const fs::path file = fs::path("/dev/shm") / fs::path(temp.path()).filename();
    const std::string tmpfs_trash = "/dev/shm/.Trash-" + std::to_string(geteuid());
    const bool had_trash = fs::exists(tmpfs_trash);
    write_bytes(file, "on tmpfs");
    const auto reply = bridge.call("trash_file", {{"path", file.string()}});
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

}  // namespace
}  // namespace kvr::test
