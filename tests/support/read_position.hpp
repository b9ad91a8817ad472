#pragma once
// Test helper: how far some process has read into a file, from /proc. It lets a test wait
// until a job is really inside a file before it cancels, with no timing guesses.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace kvr::test {

// The largest read position of any open descriptor of `path` in any process, if one is open.
inline std::optional<long long> read_position(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const auto target = fs::canonical(path, error);
    if (error) return std::nullopt;
    std::optional<long long> best;
    for (const auto& process : fs::directory_iterator("/proc", error)) {
        const auto pid = process.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code fd_error;
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", fd_error)) {
            std::error_code link_error;
            if (fs::read_symlink(fd.path(), link_error) != target) continue;
            std::ifstream info(process.path() / "fdinfo" / fd.path().filename());
            std::string key;
            long long pos = 0;
            if (info >> key >> pos && key == "pos:" && (!best || pos > *best)) best = pos;
        }
    }
    return best;
}

}  // namespace kvr::test
