#pragma once
// Test helper: a private temporary folder, removed with everything in it.
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/temp_folder.hpp"

namespace kvr::test {

class TempDir {
  public:
    // A new folder in the system's temporary folder, or in `under`.
    explicit TempDir(const std::filesystem::path& under = {}) {
        auto folder = platform::make_private_temp_folder("kvr-test-", under);
        if (!folder) throw std::runtime_error(folder.error());
        m_path = std::filesystem::canonical(*folder);
    }
    ~TempDir() {
        std::error_code ignored;
        // Folders a test locked must be opened again before they can be removed.
        for (auto it = std::filesystem::recursive_directory_iterator(
                 m_path, std::filesystem::directory_options::skip_permission_denied, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // The full path of a relative name inside the folder.
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return m_path / relative;
    }

    // Writes a file (making its folders) and gives its full path text.
    std::string write(const std::string& relative, const std::string& contents = "x") const {
        const auto full = m_path / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << contents;
        return full.string();
    }
    // Makes a folder (and its parents) and gives its full path text.
    std::string mkdir(const std::string& relative) const {
        std::filesystem::create_directories(m_path / relative);
        return (m_path / relative).string();
    }

  private:
    std::filesystem::path m_path;
};

}  // namespace kvr::test
