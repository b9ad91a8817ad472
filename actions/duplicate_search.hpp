#pragma once
// Finding duplicates among listed files: their facts, the CRCs already known of unchanged
// files, the first and last blocks of the files that share a size, whole-file hashing of those
// whose blocks agree with another's, and the sets.
#include <cstddef>
#include <expected>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "actions/duplicate_sets.hpp"
#include "core/event_sink.hpp"
#include "jobs/crc_job.hpp"

namespace kvr {

// What to look through.
struct DuplicateSearch {
    std::vector<std::string> paths;
    // CRCs the caller already holds, with the size and time the file had when hashed: reused
    // only while the file still has both.
    std::vector<CrcResult> known;
    bool hash_all = false;  // hash every file, not only those that share a size
    std::size_t workers = 4;
    // Called between the block comparison and the whole-file hashing (for tests).
    std::function<void()> before_hashing;
};

// What was found.
struct DuplicateFindings {
    std::vector<ListedFile> files;        // the files whose facts could be read, in given order
    std::vector<std::string> unreadable;  // the paths whose facts could not be read
    // This run's CRCs, every name of a hashed file, in given order: the files whose blocks
    // agreed with another's; files told apart by their blocks get none.
    std::vector<CrcResult> hashed;
    std::size_t to_hash = 0;  // files that had to be hashed (cancel may cut it short)
    std::vector<DuplicateSet> sets;
};

// Reads the facts, compares the blocks of same-size candidates (all of them hashed instead with
// `hash_all`), hashes those that agree with the CRC job (its events; a stop requested on
// `stop` ends it, and what was hashed before still counts) and builds the sets; fails with the
// job's text. A file whose size or time changed after it was listed is in no set. Takes the
// paths over, so they are held once. Stopped while the facts are read, it gives the files
// looked at so far (fewer `files` and `unreadable` than paths given) and nothing else.
std::expected<DuplicateFindings, std::string> find_duplicates(DuplicateSearch search,
                                                              std::stop_token stop,
                                                              EventSink& events);

}  // namespace kvr
