// list_media_files: expands the user's paths into the sorted list of media files.
#include <memory>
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
           const ExtensionSet& catalogue_set)
        : m_recursive(recursive), m_custom(custom), m_catalogue_set(catalogue_set) {}

    void add_given(const std::string& path) {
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
    std::vector<std::string> take() {
        sort_unique_paths(m_found);
        // No file was reached through a link: every path is its own resolved path, and the
        // same path twice is already gone.
        if (m_resolved.empty()) return std::move(m_found);
        std::unordered_set<std::string_view> seen;
        std::vector<bool> keep(m_found.size());
        for (std::size_t i = 0; i < m_found.size(); ++i) {
            const auto resolved = m_resolved.find(m_found[i]);
            keep[i] = seen.insert(resolved != m_resolved.end() ? std::string_view(resolved->second)
                                                               : std::string_view(m_found[i]))
                          .second;
        }
        std::vector<std::string> unique;
        unique.reserve(m_found.size());
        for (std::size_t i = 0; i < m_found.size(); ++i)
            if (keep[i]) unique.push_back(std::move(m_found[i]));
        return unique;
    }

  private:
    bool is_media(std::string_view path) const {
        const auto extension = extension_of(path);
        return extension && has_media_extension(*extension, m_custom, m_catalogue_set);
    }

    // Walks a folder with an explicit stack, so a deep tree costs no recursion and at most
    // one folder handle is open at a time. Only the given folder may be a link.
    // Only the given folder may be a link, so a found file's resolved path is the folder's
    // resolved path followed by the rest of the file's path.
    void walk(const std::string& root, const std::string& resolved_root) {
        std::vector<std::pair<std::string, std::string>> pending{{root, resolved_root}};
        bool is_root = true;
        while (!pending.empty()) {
            auto [folder, resolved_folder] = std::move(pending.back());
            pending.pop_back();
            // Only the given folder may be a link: one replaced by a link meanwhile is not
            // entered.
            const auto entries = platform::read_folder(folder, is_root);
            is_root = false;
            if (!entries) continue;
            const char separator = platform::walk_separator();
            const std::string prefix =
                platform::ends_with_separator(folder) ? folder : folder + separator;
            const std::string resolved_prefix = platform::ends_with_separator(resolved_folder)
                                                    ? resolved_folder
                                                    : resolved_folder + separator;
            for (const auto& entry : *entries) {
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
    std::vector<std::string> m_found;
    std::unordered_map<std::string, std::string>
        m_resolved;  // found path -> resolved path, when not the same
};

}  // namespace

std::vector<std::string> list_media_files(const std::vector<std::string>& paths, bool recursive,
                                          const std::optional<ExtensionSet>& custom,
                                          const ExtensionSet& catalogue_set) {
    Lister lister(recursive, custom, catalogue_set);
    for (const auto& path : paths) lister.add_given(path);
    return lister.take();
}

std::vector<std::string> list_media_files(const std::vector<std::string>& paths, bool recursive,
                                          const std::optional<ExtensionSet>& custom) {
    return list_media_files(paths, recursive, custom, codec_catalogue().extension_set);
}

}  // namespace kvr
