#pragma once
// Duplicate sets, decided once for the window and the terminal: which files can have a copy
// at all (size first), which files are copies of each other (size and CRC-32 equal), and
// which copy of each set every keep rule keeps.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_facts.hpp"

namespace kvr {

// A listed file with what the file system said of it, and its CRC once known.
struct ListedFile {
    std::string path;
    platform::FileFacts facts;
    std::optional<std::uint32_t> crc;  // none: not hashed, or unreadable
};

// The indices of the files worth hashing, in the given order: regular, not empty, and sharing
// their size with another file (another name of the same file does not count). Each file is
// named once: of several names of one file only the first is listed. `all`: every regular
// file, once per file, whatever its size.
std::vector<std::size_t> hash_candidates(std::span<const ListedFile> files, bool all = false);

// Which copy of a set stays, in the order the choosers offer them.
enum class KeepRule { First, Original, Shortest, Oldest, Newest };
inline constexpr std::size_t k_keep_rule_count = 5;

// A rule's name ("first", "original", "shortest", "oldest", "newest") and its label ("First
// in path order", ...).
struct KeepRuleName {
    KeepRule rule;
    std::string_view name;
    std::string_view label;
};
std::span<const KeepRuleName> keep_rule_names();
std::optional<KeepRule> parse_keep_rule(std::string_view name);
std::string_view keep_rule_name(KeepRule rule);
std::string_view keep_rule_label(KeepRule rule);

// Whether a file name carries a mark that file managers add to a copy: " (1)", " - Copy",
// " - Copy (2)", "Copy of …", "_copy", " copy 2", " (copy)", in English and the common
// localised words (Kopie, copie, copia, cópia, kopia, kopio, kopi, kópia), in any case. A
// four-digit number in brackets is a year ("Film (2019)"), not a copy number.
bool has_copy_mark(std::string_view file_name);

// The length of a path as the user reads it: characters (code points) of its displayed text.
std::size_t displayed_length(std::string_view path);

// One file of a set, with every name it has (hard links).
struct DuplicateMember {
    std::string path;                      // the first of its names in path order
    std::vector<std::string> other_names;  // its other names, in path order
    platform::FileFacts facts;
};

// Files whose size and CRC are equal.
struct DuplicateSet {
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::vector<DuplicateMember> members;  // two or more different files, in path order
    std::array<std::size_t, k_keep_rule_count> kept{};  // the member each rule keeps

    std::uint64_t waste() const { return size * (members.size() - 1); }
    const DuplicateMember& kept_by(KeepRule rule) const {
        return members[kept[static_cast<std::size_t>(rule)]];
    }
};

// The sets among the files: files of one size and one CRC; empty, unreadable and unhashed
// files take part in none; several names of one file (same device and inode) are one member
// and count once, and take the CRC any of them has. Members in path order; sets by waste,
// largest first, equal wastes in the order their first file was listed.
std::vector<DuplicateSet> build_duplicate_sets(std::span<const ListedFile> files);

// How many names go to the trash when `rule` keeps one member per set (every name of every
// other member: a file frees its space only when all its names go), and what that reclaims.
struct DuplicateTotals {
    std::size_t redundant = 0;
    std::uint64_t reclaim = 0;
};
DuplicateTotals duplicate_totals(std::span<const DuplicateSet> sets, KeepRule rule);

}  // namespace kvr
