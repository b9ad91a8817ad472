// open_file, reveal_file and open_notices through kestrova-bridge on a private test desktop:
// the default programs are a recorder, the file manager a stand-in on a private session bus.
#include <gtest/gtest.h>

#include "tests/support/bridge_client.hpp"
#include "tests/support/test_desktop.hpp"

namespace kvr::test {
namespace {

// Gives each test its own desktop, session bus and sample files. A test starts a bridge in that
// environment, calls an action, then reads two logs: the open log shows what was handed to a
// default program, the file manager log what it was asked to select. Together they tell which
// route an action took, not just whether it succeeded.
class DesktopActions : public ::testing::Test {
  protected:
    // Must stay declared before `files`, whose initializer calls it.
    TestDesktop desktop;
    PrivateBus bus;
    fs::path files = desktop.files();

    void SetUp() override {
        // The explicit length of 4 limits the text to the leading bytes, before the rest is
        // appended.
        write_bytes(files / "clip.mkv", std::string("\x1A\x45\xDF\xA3", 4) + "matroska");
        // Bytes of no known type: nothing on this desktop is registered for them.
        write_bytes(files / "blob.qqq", std::string("\x00\x01\x02\xFE\xFF\x00", 6));
        fs::create_directories(files / "Season 1");
    }

    // Starts the file manager stand-in and waits until it owns its name.
    std::unique_ptr<ChildProcess> start_file_manager(bool silent = false) {
        std::vector<std::string> argv{k_python, (k_desktop_fixtures / "file_manager1.py").string()};
        if (silent) argv.push_back("--silent");
        auto fm =
            std::make_unique<ChildProcess>(argv, ChildOptions{.env = desktop.env(bus.address())});
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(fm->read_line(), "READY");
        return fm;
    }
};

TEST_F(DesktopActions, OpenFileStartsTheDefaultProgramForFilesAndFolders) {
    BridgeClient bridge(desktop.env(bus.address()));
    for (const auto& item : {files / "clip.mkv", files / "Season 1"}) {
        const auto reply = bridge.call("open_file", {{"path", item.string()}});
        ASSERT_TRUE(reply.ok) << reply.error;
        EXPECT_TRUE(reply.value.is_null());
    }
    // The reply does not carry what was opened, so the log is waited for to learn which paths the
    // program received.
    EXPECT_EQ(
        wait_for_lines(desktop.open_log(), 2),
        (std::vector<std::string>{(files / "clip.mkv").string(), (files / "Season 1").string()}));
}

TEST_F(DesktopActions, OpenFileFailsWithTheDesktopsTextWhenNothingCanOpenIt) {
    BridgeClient bridge(desktop.env(bus.address()));
    // The file exists here, so the failure comes from its type having no program, unlike the two
    // path failures below.
    const auto unknown = bridge.call("open_file", {{"path", (files / "blob.qqq").string()}});
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.error, "No application is registered as handling this file");
    const auto missing = bridge.call("open_file", {{"path", (files / "gone.mkv").string()}});
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("No such file or directory"), std::string::npos) << missing.error;
    const auto empty = bridge.call("open_file", {{"path", ""}});
    EXPECT_EQ(empty.error, "No such file or directory (os error 2)");
    // Waiting a second gives a program started by mistake time to show up in the log.
    EXPECT_TRUE(wait_for_lines(desktop.open_log(), 1, std::chrono::seconds(1)).empty());
}

TEST_F(DesktopActions, RevealFileAsksTheFileManagerToSelectTheItem) {
    const auto fm = start_file_manager();
    BridgeClient bridge(desktop.env(bus.address()));
    // Relative parts are folded into the absolute path the file manager gets.
    for (const auto& path : {files / "clip.mkv", files / "Season 1" / ".." / "Season 1"}) {
        const auto reply = bridge.call("reveal_file", {{"path", path.string()}});
        ASSERT_TRUE(reply.ok) << reply.error;
        EXPECT_TRUE(reply.value.is_null());
    }
    // Paths arrive as file URIs, so the space in "Season 1" becomes %20, and "Season 1/../Season
    // 1" shrinks to a single "Season 1". The folder is selected as an item, not entered.
    EXPECT_EQ(wait_for_lines(desktop.file_manager_log(), 2),
              (std::vector<std::string>{"ShowItems file://" + (files / "clip.mkv").string(),
                                        "ShowItems file://" + (files / "Season%201").string()}));
    // No open log at all means the fallback of opening the folder was not used.
    EXPECT_FALSE(fs::exists(desktop.open_log()));
}

TEST_F(DesktopActions, RevealFileOpensTheFolderWhenNoFileManagerAnswers) {
    BridgeClient bridge(desktop.env(bus.address()));
    const auto reply = bridge.call("reveal_file", {{"path", (files / "clip.mkv").string()}});
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(wait_for_lines(desktop.open_log(), 1), std::vector<std::string>{files.string()});
}

TEST_F(DesktopActions, RevealFileOpensTheFolderWhenTheFileManagerHangs) {
    const auto fm = start_file_manager(/*silent=*/true);
    BridgeClient bridge(desktop.env(bus.address()));
    const auto reply = bridge.call("reveal_file", {{"path", (files / "clip.mkv").string()}});
    ASSERT_TRUE(reply.ok) << reply.error;
    // Proves that the request did reach the file manager, so the folder opened below is a fallback
    // from a missing answer and not from a missing service.
    EXPECT_EQ(wait_for_lines(desktop.file_manager_log(), 1),
              std::vector<std::string>{"ShowItems file://" + (files / "clip.mkv").string()});
    EXPECT_EQ(wait_for_lines(desktop.open_log(), 1), std::vector<std::string>{files.string()});
}

TEST_F(DesktopActions, RevealFileReportsItWhenTheFolderCannotBeOpenedEither) {
    // This desktop has no file manager and no program for folders.
    write_bytes(desktop.data() / "applications" / "kvr-test-opener.desktop",
                "[Desktop Entry]\nType=Application\nName=Kestrova test opener\n"
                "Exec=record-open %F\nMimeType=text/plain;\nNoDisplay=true\n");
    // Both the program entry and the defaults now name only text/plain, so a folder matches
    // neither. They are written before the bridge starts.
    write_bytes(desktop.config() / "mimeapps.list",
                "[Default Applications]\ntext/plain=kvr-test-opener.desktop\n");
    BridgeClient bridge(desktop.env(bus.address()));
    const auto reply = bridge.call("reveal_file", {{"path", (files / "clip.mkv").string()}});
    EXPECT_FALSE(reply.ok);
    // The message joins a fixed beginning with the desktop's own text, the same one open_file
    // gives for an unknown type.
    EXPECT_EQ(reply.error,
              "No file manager could show the file, and its folder could not be opened: No "
              "application is registered as handling this file");
}

TEST_F(DesktopActions, RevealFileRefusesEmptyAndMissingPaths) {
    // With a working file manager present, an empty log shows that the paths were refused before
    // any request was sent.
    const auto fm = start_file_manager();
    BridgeClient bridge(desktop.env(bus.address()));
    // The two refusals have different texts: an empty path fails while being made absolute, a
    // missing one at the existence check.
    EXPECT_EQ(bridge.call("reveal_file", {{"path", ""}}).error,
              "cannot make an empty path absolute");
    EXPECT_EQ(bridge.call("reveal_file", {{"path", (files / "gone.mkv").string()}}).error,
              "path doesn't exist");
    EXPECT_TRUE(wait_for_lines(desktop.file_manager_log(), 1, std::chrono::seconds(1)).empty());
}

TEST_F(DesktopActions, OpenNoticesOpensTheShippedNoticesAsText) {
    BridgeClient bridge(desktop.env(bus.address()));
    const auto reply = bridge.call("open_notices");
    ASSERT_TRUE(reply.ok) << reply.error;
    const auto lines = wait_for_lines(desktop.open_log(), 1);
    // Fatal, because the lines below index the first entry.
    ASSERT_EQ(lines.size(), 1u);
    // Only the name is compared, so the test does not depend on which folder the notices were
    // found in.
    EXPECT_EQ(fs::path(lines[0]).filename(), "THIRD-PARTY-NOTICES.txt");
    EXPECT_TRUE(fs::is_regular_file(lines[0]));
}

TEST_F(DesktopActions, OpenNoticesFailsWhenNoNoticesFileIsFound) {
    if (!private_mounts_work()) GTEST_SKIP() << "no private mount namespace on this machine";
    // Every place the notices are looked for is covered by an empty folder.
    const fs::path bridge_dir = fs::path(KVR_BRIDGE_PATH).parent_path();
    std::vector<fs::path> hidden = {fs::path(KVR_PROJECT_DIR) / "resources"};
    // Added only when present, since this folder need not exist beside the bridge.
    if (fs::is_directory(bridge_dir / "resources")) hidden.push_back(bridge_dir / "resources");
    // A copy right beside the bridge could not be hidden this way: covering that folder would
    // cover the bridge program too.
    ASSERT_FALSE(fs::exists(bridge_dir / "THIRD-PARTY-NOTICES.txt"));
    auto env = desktop.env(bus.address());
    env.merge(private_mounts_env(KVR_BRIDGE_PATH, "", hidden));
    // The wrapper starts the bridge with the covered folders, leaving the real ones untouched for
    // other tests.
    BridgeClient bridge(env, k_private_mounts_wrapper);
    EXPECT_EQ(bridge.call("open_notices").error, "Notices file not found.");
    EXPECT_FALSE(fs::exists(desktop.open_log()));
}

}  // namespace
}  // namespace kvr::test
