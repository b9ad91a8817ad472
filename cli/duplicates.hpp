#pragma once
// Duplicate sets for the terminal: files grouped by size first, then by CRC among the files
// that share a size; which copy each set keeps; and the check made right before a redundant
// copy goes to the trash.
#include <atomic>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvr::cli {

// What the file system said of a file when it was listed.
struct FileFacts {
    std::string path;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;  // modification time, nanoseconds since the epoch
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// The facts of a regular file (links followed); none when it cannot be read or is no regular
// file.
std::optional<FileFacts> file_facts(const std::string& path);

// The paths, in the given order, of the files that share their size with another file and
// are not empty: the only ones that can have a duplicate.
std::vector<std::string> size_candidates(const std::vector<FileFacts>& files);

// Files whose size and CRC are equal.
struct DuplicateSet {
    std::string crc;
    std::uint64_t size = 0;
    std::vector<FileFacts> members;  // at least two, in path order
    std::size_t keep = 0;            // index of the member kept

    std::uint64_t waste() const { return size * (members.size() - 1); }
};

// The sets among the files (in path order) by size and CRC (path → CRC text): unreadable
// ("--------") and empty files take part in none; members in path order; sets sorted by
// waste, largest first, equal wastes in the order their first member was listed. Each set
// keeps its first member.
std::vector<DuplicateSet> build_sets(const std::vector<FileFacts>& files,
                                     const std::map<std::string, std::string>& crcs);

// Which copy of a set stays.
enum class KeepRule { FirstInPathOrder, OriginalName, ShortestPath, Oldest, Newest };

// The rule named on the command line: "first", "original", "shortest", "oldest", "newest".
std::optional<KeepRule> parse_keep_rule(std::string_view text);
// The rule's name as the duplicates view shows it, e.g. "Original name".
std::string_view keep_rule_label(KeepRule rule);

// Whether a file name carries a copy mark: " (1)", " - Copy", "Copy of ", "_copy" and the
// like, in any letter case.
bool has_copy_mark(std::string_view file_name);

// The member the rule keeps; ties go to the first in path order.
std::size_t kept_member(const DuplicateSet& set, KeepRule rule);

}  // namespace kvr::cli
