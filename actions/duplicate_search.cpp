#include "actions/duplicate_search.hpp"

#include <map>
#include <unordered_map>
#include <utility>

namespace kvr {

std::expected<DuplicateFindings, std::string> find_duplicates(const DuplicateSearch& search,
                                                              std::stop_token stop,
                                                              EventSink& events) {
    DuplicateFindings found;
    for (const auto& path : search.paths) {
        // Stopped: the files looked at so far, nothing hashed, no sets.
        if (stop.stop_requested()) return found;
        if (auto facts = platform::file_facts(path))
            found.files.push_back(ListedFile{path, *facts, std::nullopt});
        else
            found.unreadable.push_back(path);
    }
    std::unordered_map<std::string, const CrcResult*> known;
    for (const auto& k : search.known)
        if (k.crc) known.emplace(k.path, &k);

    std::vector<std::size_t> to_hash;
    for (const std::size_t i : hash_candidates(found.files, search.hash_all)) {
        auto& file = found.files[i];
        const auto k = known.find(file.path);
        if (k != known.end() && k->second->size == file.facts.size &&
            k->second->mtime_ns == file.facts.mtime_ns)
            file.crc = k->second->crc;
        else
            to_hash.push_back(i);
    }
    found.to_hash = to_hash.size();
    if (to_hash.empty()) {
        found.sets = build_duplicate_sets(found.files);
        return found;
    }

    std::vector<std::string> paths;
    paths.reserve(to_hash.size());
    for (const std::size_t i : to_hash) paths.push_back(found.files[i].path);
    auto hashed = compute_crcs(paths, search.workers, std::move(stop), events);
    if (!hashed) return std::unexpected(std::move(hashed.error()));

    // The other names of a hashed file share its result.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::size_t>> names;
    for (std::size_t i = 0; i < found.files.size(); ++i) {
        const auto& facts = found.files[i].facts;
        if (facts.regular) names[{facts.device, facts.inode}].push_back(i);
    }
    std::unordered_map<std::string, std::size_t> index_of;
    for (const std::size_t i : to_hash) index_of.emplace(found.files[i].path, i);
    for (const auto& result : *hashed) {
        const auto& listed = found.files[index_of.at(result.path)].facts;
        for (const std::size_t i : names[{listed.device, listed.inode}]) {
            auto& file = found.files[i];
            file.crc = result.crc;
            // The facts the content was hashed with, so the check before the trash compares
            // with them.
            if (result.crc) {
                file.facts.size = result.size;
                file.facts.mtime_ns = result.mtime_ns;
            }
            found.hashed.push_back(CrcResult{file.path, result.crc, result.size, result.mtime_ns});
        }
    }
    found.sets = build_duplicate_sets(found.files);
    return found;
}

}  // namespace kvr
