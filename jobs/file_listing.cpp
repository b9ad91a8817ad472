// list_media_files: expands the user's paths into the sorted list of media files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "analysis/codec_catalogue.hpp"
#include "jobs/discovery.hpp"
#include "jobs/path_order.hpp"

namespace kvr {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

class Lister {
  public:
    Lister(bool recursive, const std::optional<ExtensionSet>& custom,
           const ExtensionSet& catalogue_set)
        : m_recursive(recursive), m_custom(custom), m_catalogue_set(catalogue_set) {}

    void add_given(const std::string& path) {
        struct stat info {};
        if (stat(path.c_str(), &info) != 0) return;  // missing or not inspectable
        if (S_ISREG(info.st_mode)) {
            if (is_media(path)) m_found.push_back(path);
        } else if (S_ISDIR(info.st_mode)) {
            walk(path);
        }
    }

    std::vector<std::string> take() { return std::move(m_found); }

  private:
    bool is_media(std::string_view path) const {
        const auto extension = extension_of(path);
        return extension && has_media_extension(*extension, m_custom, m_catalogue_set);
    }

    // Walks a folder with an explicit stack, so a deep tree costs no recursion and at most
    // one folder handle is open at a time. Only the given folder may be a link.
    void walk(const std::string& root) {
        std::vector<std::string> pending{root};
        bool is_root = true;
        while (!pending.empty()) {
            std::string folder = std::move(pending.back());
            pending.pop_back();
            int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
            if (!is_root) flags |= O_NOFOLLOW;  // replaced by a link meanwhile: not entered
            is_root = false;
            const int fd = open(folder.c_str(), flags);
            if (fd < 0) continue;
            DirHandle dir(fdopendir(fd));
            if (!dir) {
                close(fd);
                continue;
            }
            const std::string prefix = folder.ends_with('/') ? folder : folder + '/';
            while (const dirent* entry = readdir(dir.get())) {
                const std::string_view name = entry->d_name;
                if (name == "." || name == "..") continue;
                unsigned char type = entry->d_type;
                if (type == DT_UNKNOWN) {
                    struct stat info {};
                    if (fstatat(dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                        continue;
                    type = S_ISREG(info.st_mode)   ? DT_REG
                           : S_ISDIR(info.st_mode) ? DT_DIR
                                                   : DT_UNKNOWN;
                }
                if (type == DT_REG) {
                    if (is_media(name)) m_found.push_back(prefix + entry->d_name);
                } else if (type == DT_DIR && m_recursive) {
                    pending.push_back(prefix + entry->d_name);
                }
                // Links, devices, pipes and sockets are neither entered nor listed.
            }
        }
    }

    bool m_recursive;
    const std::optional<ExtensionSet>& m_custom;
    const ExtensionSet& m_catalogue_set;
    std::vector<std::string> m_found;
};

}  // namespace

std::vector<std::string> list_media_files(const std::vector<std::string>& paths, bool recursive,
                                          const std::optional<ExtensionSet>& custom,
                                          const ExtensionSet& catalogue_set) {
    Lister lister(recursive, custom, catalogue_set);
    for (const auto& path : paths) lister.add_given(path);
    auto found = lister.take();
    sort_unique_paths(found);
    return found;
}

std::vector<std::string> list_media_files(const std::vector<std::string>& paths, bool recursive,
                                          const std::optional<ExtensionSet>& custom) {
    return list_media_files(paths, recursive, custom, codec_catalogue().extension_set);
}

}  // namespace kvr
