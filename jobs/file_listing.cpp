// list_media_files: expands the user's paths into the sorted list of media files.
#include <algorithm>
#include <memory>
#include <numeric>
#include <stop_token>
#include <unordered_map>
#include <unordered_set>

#include "analysis/codec_catalogue.hpp"
#include "core/path_order.hpp"
#include "jobs/discovery.hpp"
#include "platform/file_facts.hpp"
#include "platform/folder_walk.hpp"

namespace kvr {
namespace {

class Lister {
  public:
    Lister(bool recursive, const std::optional<ExtensionSet>& custom,
           const ExtensionSet& catalogue_set, const std::stop_token& stop)
        : m_recursive(recursive), m_custom(custom), m_catalogue_set(catalogue_set), m_stop(stop) {}

    void add_given(const std::string& path) {
        if (m_stop.stop_requested()) return;
        const auto facts = platform::file_facts(path);
        if (!facts) return;  // missing or not inspectable
        if (facts->regular) {
            if (is_media(path)) found(path, platform::resolved_path(path));
        } else if (facts->folder) {
            walk(path, platform::resolved_path(path));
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
        std::vector<std::size_t> kept;
        kept.reserve(m_found.size());
        const std::string* previous = nullptr;
        for (const std::size_t i : order) {
            const auto& path = m_found[i];
            if (previous != nullptr && compare_paths(*previous, path) == 0) continue;
            previous = &path;
            const auto resolved = m_resolved.find(path);
            if (seen.insert(resolved != m_resolved.end() ? std::string_view(resolved->second)
                                                         : std::string_view(path))
                    .second)
                kept.push_back(i);
        }
        for (const std::size_t i : kept) unique.push_back(std::move(m_found[i]));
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
            // Only the given folder may be a link: one replaced by a link meanwhile is not
            // entered.
            const auto entries = platform::read_folder(folder, is_root, m_stop);
            is_root = false;
            if (!entries) continue;
            const char separator = platform::walk_separator();
            const std::string prefix =
                platform::ends_with_separator(folder) ? folder : folder + separator;
            const std::string resolved_prefix = platform::ends_with_separator(resolved_folder)
                                                    ? resolved_folder
                                                    : resolved_folder + separator;
            for (const auto& entry : *entries) {
                if (m_stop.stop_requested()) break;
                if (entry.kind == platform::EntryKind::File) {
                    if (is_media(entry.name))
                        found(prefix + entry.name, resolved_prefix + entry.name);
                } else if (entry.kind == platform::EntryKind::Folder && m_recursive) {
                    pending.emplace_back(prefix + entry.name, resolved_prefix + entry.name);
                }
                // Links, devices, pipes and sockets are neither entered nor listed.
            }
        }
    }

    // Only a resolved path that differs from the path is kept.
    void found(std::string path, std::string resolved_path) {
        if (resolved_path != path) m_resolved.try_emplace(path, std::move(resolved_path));
        m_found.push_back(std::move(path));
    }

    bool m_recursive;
    const std::optional<ExtensionSet>& m_custom;
    const ExtensionSet& m_catalogue_set;
    const std::stop_token& m_stop;
    std::vector<std::string> m_found;
    std::unordered_map<std::string, std::string>
        m_resolved;  // found path -> resolved path, when not the same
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
