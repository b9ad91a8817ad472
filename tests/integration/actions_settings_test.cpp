// load_settings and save_settings through kestrova-bridge, each case with its own
// XDG_CONFIG_HOME (the per-user folder is fixed for the life of a process).
#include <gtest/gtest.h>

#include "tests/support/bridge_client.hpp"
#include "tests/support/test_desktop.hpp"

namespace kvr::test {
namespace {

constexpr const char* k_identifier = "app.kestrova.Kestrova";

class SettingsStore : public ::testing::Test {
  protected:
    TempDir temp;
    fs::path config = temp / "config";
    fs::path folder = config / k_identifier;
    fs::path file = folder / "settings.json";

    std::map<std::string, std::string> env() const {
        return {{"XDG_CONFIG_HOME", config.string()}, {"HOME", temp.path().string()}};
    }
};

TEST_F(SettingsStore, FirstRunAnswersEmptyObjectAndTheFirstSaveCreatesFolderAndFile) {
    BridgeClient bridge(env());
    const auto first = bridge.call("load_settings");
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.value, "{}");
    EXPECT_FALSE(fs::exists(config));  // loading creates nothing

    const std::string text = R"({"recursive":true,"concurrency":4,"name":"Ça"})";
    const auto saved = bridge.call("save_settings", {{"json", text}});
    ASSERT_TRUE(saved.ok) << saved.error;
    EXPECT_TRUE(saved.value.is_null());
    EXPECT_EQ(read_bytes(file), text);
    EXPECT_EQ(bridge.call("load_settings").value, text);

    // A shorter text replaces the whole file.
    ASSERT_TRUE(bridge.call("save_settings", {{"json", "{}"}}).ok);
    EXPECT_EQ(read_bytes(file), "{}");
}

TEST_F(SettingsStore, LoadAnswersTheStoredTextExactlyOrEmptyObjectWhenUnreadable) {
    struct Case {
        std::string stored;
        std::string answer;
    };
    const Case cases[] = {
        {"", ""},                                            // empty stays empty
        {"not json at all", "not json at all"},              // the interface judges the content
        {"\xEF\xBB\xBF{\"a\":1}", "\xEF\xBB\xBF{\"a\":1}"},  // byte-order mark kept
        {"[1,2]\r\n", "[1,2]\r\n"},
        {"{\"name\":\"\xC3\x28\"}", "{}"},  // not UTF-8
        {"\xED\xA0\x80", "{}"},             // an encoded surrogate is not UTF-8 either
    };
    fs::create_directories(folder);
    for (const auto& c : cases) {
        write_bytes(file, c.stored);
        BridgeClient bridge(env());
        const auto reply = bridge.call("load_settings");
        ASSERT_TRUE(reply.ok);
        EXPECT_EQ(reply.value, c.answer) << c.stored;
        EXPECT_EQ(read_bytes(file), c.stored);  // loading never rewrites
    }
    fs::remove(file);
    fs::create_directory(file);  // a folder where the file should be
    EXPECT_EQ(BridgeClient(env()).call("load_settings").value, "{}");
}

TEST_F(SettingsStore, SaveFailsWithTheSystemTextWhenTheFolderCannotBeMade) {
    write_bytes(config, "a regular file where the configuration folder should be");
    BridgeClient bridge(env());
    const auto saved = bridge.call("save_settings", {{"json", "{}"}});
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.error, "Not a directory (os error 20)");
    EXPECT_EQ(bridge.call("load_settings").value, "{}");
}

TEST_F(SettingsStore, AReadOnlyFolderStillLoadsButRefusesTheSave) {
    fs::create_directories(folder);
    write_bytes(file, R"({"kept":true})");
    std::optional<BridgeClient> bridge;
    std::string refusal;
    if (geteuid() != 0) {
        // Without root, plain permissions make the folder read-only.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        fs::permissions(file, fs::perms::owner_read);
        bridge.emplace(env());
        refusal = "Permission denied (os error 13)";
    } else {
        // Root writes through permissions; a read-only mount stops it.
        if (!private_mounts_work()) GTEST_SKIP() << "no private mount namespace on this machine";
        auto wrapped = env();
        wrapped.merge(private_mounts_env(KVR_BRIDGE_PATH, folder.string(), {}));
        bridge.emplace(wrapped, k_private_mounts_wrapper);
        refusal = "Read-only file system (os error 30)";
    }
    EXPECT_EQ(bridge->call("load_settings").value, R"({"kept":true})");
    const auto saved = bridge->call("save_settings", {{"json", "{}"}});
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.error, refusal);
    bridge.reset();
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(read_bytes(file), R"({"kept":true})");
}

}  // namespace
}  // namespace kvr::test
