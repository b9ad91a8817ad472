// list_media_files: expands the user's paths into the sorted list of media files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <stop_token>
#include <unordered_map>
#include <unordered_set>

#include "analysis/codec_catalogue.hpp"
#include "core/path_order.hpp"
#include "jobs/discovery.hpp"

namespace kvr {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// The path with every link resolved; the path itself when it cannot be resolved.
std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

class Lister {
  public:
    Lister(bool recursive, const std::optional<ExtensionSet>& custom,
           const ExtensionSet& catalogue_set, const std::stop_token& stop)
        : m_recursive(recursive), m_custom(custom), m_catalogue_set(catalogue_set), m_stop(stop) {}

    void add_given(const std::string& path) {
        if (m_stop.stop_requested()) return;
        struct stat info {};
        if (stat(path.c_str(), &info) != 0) return;  // missing or not inspectable
        if (S_ISREG(info.st_mode)) {
            if (is_media(path)) found(path, resolved(path));
        } else if (S_ISDIR(info.st_mode)) {
            walk(path, resolved(path));
        }
    }

    // The files found, in path order, each file once: when links among the given paths make
    // one file appear under two paths, only the first in path order is kept. (Listed twice,
    // the file would pair with itself as a duplicate, and trashing the "copy" would trash it.)
    // Once stopped, also during the sort, the files found so far as they were found: nobody
    // waits for the sort of a listing that is thrown away (300,000 names take seconds).
    std::vector<std::string> take() {
        if (m_stop.stop_requested()) return std::move(m_found);
        // The names stay in place while their indices are sorted, so a sort given up half way
        // leaves them whole.
        struct Stopped {};
        std::vector<std::size_t> order(m_found.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        try {
            std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
                if (m_stop.stop_requested()) throw Stopped{};
                return compare_paths(m_found[a], m_found[b]) < 0;
            });
        } catch (const Stopped&) {
            return std::move(m_found);
        }
        std::unordered_set<std::string_view> seen;
        std::vector<std::string> unique;
        unique.reserve(m_found.size());
        const std::string* previous = nullptr;
        for (const std::size_t i : order) {
            auto& path = m_found[i];
            if (previous != nullptr && compare_paths(*previous, path) == 0) continue;
            previous = &path;
            if (seen.insert(m_resolved.at(path)).second) unique.push_back(path);
        }
        return unique;
    }

  private:
    bool is_media(std::string_view path) const {
        const auto extension = extension_of(path);
        return extension && has_media_extension(*extension, m_custom, m_catalogue_set);
    }

    // Walks a folder with an explicit stack, so a deep tree costs no recursion and at most
    // one folder handle is open at a time. Only the given folder may be a link, so a found
    // file's resolved path is the folder's resolved path followed by the rest of the file's
    // path. The stop is looked at before every entry: one folder may hold 100,000s of them.
    void walk(const std::string& root, const std::string& resolved_root) {
        std::vector<std::pair<std::string, std::string>> pending{{root, resolved_root}};
        bool is_root = true;
        while (!pending.empty() && !m_stop.stop_requested()) {
            auto [folder, resolved_folder] = std::move(pending.back());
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
            const std::string resolved_prefix =
                resolved_folder.ends_with('/') ? resolved_folder : resolved_folder + '/';
            while (!m_stop.stop_requested()) {
                const dirent* entry = readdir(dir.get());
                if (entry == nullptr) break;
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
                    if (is_media(name))
                        found(prefix + entry->d_name, resolved_prefix + entry->d_name);
                } else if (type == DT_DIR && m_recursive) {
                    pending.emplace_back(prefix + entry->d_name, resolved_prefix + entry->d_name);
                }
                // Links, devices, pipes and sockets are neither entered nor listed.
            }
        }
    }

    void found(std::string path, std::string resolved_path) {
        m_resolved.try_emplace(path, std::move(resolved_path));
        m_found.push_back(std::move(path));
    }

    bool m_recursive;
    const std::optional<ExtensionSet>& m_custom;
    const ExtensionSet& m_catalogue_set;
    const std::stop_token& m_stop;
    std::vector<std::string> m_found;
    std::unordered_map<std::string, std::string> m_resolved;  // found path -> resolved path
};

}  // namespace

std::vector<std::string> list_media_files(const std::vector<std::string>& paths, bool recursive,
                                          const std::optional<ExtensionSet>& custom,
                                          const ExtensionSet& catalogue_set,
                                          const std::stop_token& stop) {
    Lister lister(recursive, custom, catalogue_set, stop);
    for (const auto& path : paths) lister.add_given(path);
    return lister.take();
}

std::vector<std::string> list_media_files(const std::vector<std::string>& paths, bool recursive,
                                          const std::optional<ExtensionSet>& custom,
                                          const std::stop_token& stop) {
    return list_media_files(paths, recursive, custom, codec_catalogue().extension_set, stop);
}

}  // namespace kvr
