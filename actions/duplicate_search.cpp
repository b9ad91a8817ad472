#include "actions/duplicate_search.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "jobs/edge_blocks.hpp"
#include "jobs/job_runner.hpp"

namespace kvr {
namespace {

using FileKey = std::pair<std::uint64_t, std::uint64_t>;  // device, inode

FileKey key_of(const platform::FileFacts& facts) { return {facts.device, facts.inode}; }

// Whether the file still has the size and time it was listed with.
bool as_listed(const CrcResult& hashed, const platform::FileFacts& listed) {
    return hashed.size == listed.size && hashed.mtime_ns == listed.mtime_ns;
}

// Indices sorted by where their files lie (device, then inode): on most file systems close to
// the order of their data on the disk.
void sort_by_place(std::vector<std::size_t>& indices, const std::vector<ListedFile>& files) {
    std::sort(indices.begin(), indices.end(), [&files](std::size_t a, std::size_t b) {
        return key_of(files[a].facts) < key_of(files[b].facts);
    });
}

// A candidate of the block comparison.
struct Candidate {
    std::size_t index;  // in the files
    bool known;         // its CRC is held already: compared with, never hashed
};

// The first step after the size: every candidate of a size that still has a file to hash gets
// its first and last blocks read, and of the files to hash only those whose blocks another
// file of their size shares go on. A file that fits in its blocks is read whole here: such a
// file with a partner gets its CRC at once (`whole`). Files told apart, and files that changed
// since they were listed, go no further. Reads each file once, both blocks in one go.
struct BlockVerdict {
    std::vector<std::size_t> to_hash;
    std::vector<std::pair<std::size_t, std::uint32_t>> whole;  // index and CRC
};

std::expected<BlockVerdict, std::string> compare_edge_blocks(const std::vector<ListedFile>& files,
                                                             std::vector<Candidate> candidates,
                                                             std::size_t workers,
                                                             const std::stop_token& stop) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&files](const Candidate& a, const Candidate& b) {
                         return files[a.index].facts.size < files[b.index].facts.size;
                     });
    // The candidates of sizes with at least one file to hash.
    std::vector<std::size_t> sampled;
    for (std::size_t from = 0; from < candidates.size();) {
        const std::uint64_t size = files[candidates[from].index].facts.size;
        std::size_t to = from;
        bool any_unknown = false;
        for (; to < candidates.size() && files[candidates[to].index].facts.size == size; ++to)
            any_unknown = any_unknown || !candidates[to].known;
        if (any_unknown)
            for (std::size_t k = from; k < to; ++k) sampled.push_back(k);
        from = to;
    }
    std::vector<std::size_t> read_order = sampled;
    std::sort(read_order.begin(), read_order.end(), [&](std::size_t a, std::size_t b) {
        return key_of(files[candidates[a].index].facts) < key_of(files[candidates[b].index].facts);
    });
    std::vector<EdgeSample> samples(candidates.size());
    if (!read_order.empty()) {
        const auto ran = run_on_pool(std::clamp<std::size_t>(workers, 1, read_order.size()),
                                     read_order.size(), [&](std::size_t k) {
                                         if (stop.stop_requested()) return;
                                         std::array<unsigned char, k_edge_buffer> buffer;
                                         const auto& file = files[candidates[read_order[k]].index];
                                         samples[read_order[k]] =
                                             read_edge_blocks(file.path, file.facts, buffer);
                                     });
        if (!ran) return std::unexpected(ran.error());
    }

    // How many files of a size share a sample.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> sharing;
    const auto sample_key = [&](std::size_t k) {
        return std::pair{files[candidates[k].index].facts.size, samples[k].digest};
    };
    const auto comparable = [&](std::size_t k) {
        return samples[k].kind == EdgeSample::Kind::Edges ||
               samples[k].kind == EdgeSample::Kind::Whole;
    };
    for (const std::size_t k : sampled)
        if (comparable(k)) ++sharing[sample_key(k)];

    BlockVerdict verdict;
    for (const std::size_t k : sampled) {
        const auto& c = candidates[k];
        if (c.known) continue;
        switch (samples[k].kind) {
            case EdgeSample::Kind::Unreadable:       // or not read, after a stop
                verdict.to_hash.push_back(c.index);  // hashing tells why
                break;
            case EdgeSample::Kind::Changed:
                break;
            case EdgeSample::Kind::Edges:
                if (sharing[sample_key(k)] > 1) verdict.to_hash.push_back(c.index);
                break;
            case EdgeSample::Kind::Whole:
                if (sharing[sample_key(k)] > 1)
                    verdict.whole.emplace_back(c.index,
                                               static_cast<std::uint32_t>(samples[k].digest));
                break;
        }
    }
    return verdict;
}

}  // namespace

std::expected<DuplicateFindings, std::string> find_duplicates(DuplicateSearch search,
                                                              std::stop_token stop,
                                                              EventSink& events) {
    DuplicateFindings found;
    found.files.reserve(search.paths.size());
    for (auto& path : search.paths) {
        // Stopped: the files looked at so far, nothing hashed, no sets.
        if (stop.stop_requested()) return found;
        if (auto facts = platform::file_facts(path))
            found.files.push_back(ListedFile{std::move(path), *facts, std::nullopt});
        else
            found.unreadable.push_back(std::move(path));
    }
    std::vector<std::string>().swap(search.paths);
    std::unordered_map<std::string_view, const CrcResult*> known;
    for (const auto& k : search.known)
        if (k.crc) known.emplace(k.path, &k);

    std::vector<Candidate> candidates;
    for (const std::size_t i : hash_candidates(found.files, search.hash_all)) {
        auto& file = found.files[i];
        const auto k = known.find(file.path);
        const bool held = k != known.end() && as_listed(*k->second, file.facts);
        if (held) file.crc = k->second->crc;
        candidates.push_back({i, held});
    }

    // This run's CRCs by file.
    std::map<FileKey, CrcResult> crc_of;
    std::vector<std::size_t> to_hash;
    if (search.hash_all) {
        for (const auto& c : candidates)
            if (!c.known) to_hash.push_back(c.index);
    } else {
        auto verdict =
            compare_edge_blocks(found.files, std::move(candidates), search.workers, stop);
        if (!verdict) return std::unexpected(std::move(verdict.error()));
        to_hash = std::move(verdict->to_hash);
        for (const auto& [i, crc] : verdict->whole) {
            const auto& f = found.files[i];
            crc_of.try_emplace(key_of(f.facts), CrcResult{{}, crc, f.facts.size, f.facts.mtime_ns});
        }
    }
    found.to_hash = to_hash.size() + crc_of.size();

    if (!to_hash.empty()) {
        if (search.before_hashing) search.before_hashing();
        sort_by_place(to_hash, found.files);
        std::vector<std::string> paths;
        paths.reserve(to_hash.size());
        for (const std::size_t i : to_hash) paths.push_back(found.files[i].path);
        auto hashed = compute_crcs(paths, search.workers, std::move(stop), events);
        if (!hashed) return std::unexpected(std::move(hashed.error()));
        std::unordered_map<std::string_view, std::size_t> index_of;
        for (const std::size_t i : to_hash) index_of.emplace(found.files[i].path, i);
        for (auto& result : *hashed) {
            const std::size_t i = index_of.at(result.path);
            crc_of.try_emplace(key_of(found.files[i].facts), std::move(result));
        }
    }

    // Every name of a hashed file shares its result. A file whose size or time moved since it
    // was listed is no copy of anything: its CRC may be of bytes the block check never saw.
    for (auto& file : found.files) {
        if (!file.facts.regular) continue;
        const auto at = crc_of.find(key_of(file.facts));
        if (at == crc_of.end()) continue;
        const auto& result = at->second;
        if (result.crc && as_listed(result, file.facts)) file.crc = result.crc;
        found.hashed.push_back(CrcResult{file.path, result.crc, result.size, result.mtime_ns});
    }
    found.sets = build_duplicate_sets(found.files);
    return found;
}

}  // namespace kvr
