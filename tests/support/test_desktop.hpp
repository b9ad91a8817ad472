#pragma once
// Test support for the file action, settings and update fetch tests: a private session bus
// and a private test desktop (XDG folders with one recording "program" registered for a few
// types).
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace kvr::test {

namespace fs = std::filesystem;

inline const fs::path k_desktop_fixtures = fs::path(KVR_FIXTURES_DIR) / "desktop";
// Debian's interpreter: it has the GObject bindings that the file manager stand-in uses.
inline const std::string k_python = "/usr/bin/python3";

inline void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::optional<std::string> read_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The lines of a file, waiting up to the timeout for at least `count` of them.
inline std::vector<std::string> wait_for_lines(
    const fs::path& path, std::size_t count,
    std::chrono::seconds timeout = std::chrono::seconds(15)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::vector<std::string> lines;
        if (std::ifstream file(path); file) {
            for (std::string line; std::getline(file, line);) lines.push_back(line);
        }
        if (lines.size() >= count || std::chrono::steady_clock::now() > deadline) return lines;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A session bus of our own with no activatable services.
class PrivateBus {
  public:
    PrivateBus()
        : m_daemon({"/usr/bin/dbus-daemon",
                    "--config-file=" + (k_desktop_fixtures / "session-bus.conf").string(),
                    "--nofork", "--print-address=1"},
                   ChildOptions{.quiet = true}),
          m_address(m_daemon.read_line()) {}
    const std::string& address() const { return m_address; }

  private:
    ChildProcess m_daemon;
    std::string m_address;
};

// A test desktop in a temporary folder: XDG data and config folders where one program,
// record-open, is the default for plain text, Matroska video and folders, and writes every
// path it is asked to open to open.log. No system program is visible; the system's MIME
// database is. The file manager's calls, when a stand-in runs, go to file-manager.log.
class TestDesktop {
  public:
    TestDesktop() {
        fs::create_directories(m_root / "home");
        fs::copy(k_desktop_fixtures / "data", m_root / "data", fs::copy_options::recursive);
        fs::copy(k_desktop_fixtures / "config", m_root / "config", fs::copy_options::recursive);
        fs::create_directories(m_root / "system");
        fs::create_directory_symlink("/usr/share/mime", m_root / "system" / "mime");
        fs::create_directories(m_root / "files");
    }

    // The environment of a bridge (or file manager stand-in) on this desktop.
    std::map<std::string, std::string> env(const std::string& bus_address) const {
        return {
            {"HOME", (m_root / "home").string()},
            {"XDG_DATA_HOME", (m_root / "data").string()},
            {"XDG_CONFIG_HOME", (m_root / "config").string()},
            {"XDG_DATA_DIRS", (m_root / "system").string()},
            {"XDG_CONFIG_DIRS", (m_root / "system").string()},
            {"XDG_CACHE_HOME", (m_root / "cache").string()},
            {"DBUS_SESSION_BUS_ADDRESS", bus_address},
            {"PATH", k_desktop_fixtures.string() + ":/usr/bin:/bin"},
            {"KVR_OPEN_LOG", open_log().string()},
            {"KVR_FILE_MANAGER_LOG", file_manager_log().string()},
        };
    }

    // The private XDG data and configuration folders.
    fs::path data() const { return m_root / "data"; }
    fs::path config() const { return m_root / "config"; }
    // A folder where the tests put the files they open.
    fs::path files() const { return m_root / "files"; }
    fs::path open_log() const { return m_root / "open.log"; }
    fs::path file_manager_log() const { return m_root / "file-manager.log"; }

  private:
    TempDir m_temp;
    fs::path m_root = m_temp.path();
};

// Whether this process may make a private mount namespace (root, or a user namespace).
inline bool private_mounts_work() {
    const std::string probe = geteuid() == 0 ? "unshare -m true" : "unshare -rm true";
    return std::system((probe + " >/dev/null 2>&1").c_str()) == 0;
}

// The environment that makes tests/fixtures/desktop/in-private-mounts run `program` with
// `readonly` mounted read-only and each of `hidden` covered by an empty folder.
inline std::map<std::string, std::string> private_mounts_env(const std::string& program,
                                                             const std::string& readonly,
                                                             const std::vector<fs::path>& hidden) {
    std::string hidden_list;
    for (const auto& dir : hidden) hidden_list += (hidden_list.empty() ? "" : ":") + dir.string();
    return {{"KVR_REAL_PROGRAM", program},
            {"KVR_READONLY_DIR", readonly},
            {"KVR_HIDDEN_DIRS", hidden_list}};
}

inline const std::string k_private_mounts_wrapper =
    (k_desktop_fixtures / "in-private-mounts").string();

}  // namespace kvr::test
