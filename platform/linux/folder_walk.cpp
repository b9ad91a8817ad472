/*
 * Lists one folder level and resolves paths for a walk. The folder is opened by descriptor first,
 * so the link rule is applied by the open itself, and entries are then read from that same handle
 * until the end or a stop request.
 */
#include "platform/folder_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace kvr::platform {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

}  // namespace

std::optional<std::vector<FolderEntry>> read_folder(const std::string& path, bool may_be_link,
                                                    const std::stop_token& stop) {
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    // With O_NOFOLLOW the open fails if the last component is a link; links in earlier components
    // are still followed.
    if (!may_be_link) flags |= O_NOFOLLOW;
    const int fd = open(path.c_str(), flags);
    if (fd < 0) return std::nullopt;
    // On success the stream owns the descriptor and closedir closes it; on failure it is still
    // ours to close.
    DirHandle dir(fdopendir(fd));
    if (!dir) {
        close(fd);
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    while (!stop.stop_requested()) {
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = entry->d_type;
        // Some file systems do not report the type, so it is looked up relative to the open
        // folder. An entry that cannot be examined, such as one just deleted, is skipped.
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (fstatat(dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISREG(info.st_mode) ? DT_REG : S_ISDIR(info.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        const EntryKind kind = type == DT_REG   ? EntryKind::File
                               : type == DT_DIR ? EntryKind::Folder
                                                : EntryKind::Other;
        entries.push_back({std::string(name), kind});
    }
    return entries;
}

std::string resolved_path(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

char walk_separator() { return '/'; }

bool ends_with_separator(const std::string& path) { return path.ends_with('/'); }

}  // namespace kvr::platform
