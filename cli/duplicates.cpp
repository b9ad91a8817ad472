/*
 * Groups files by size and then by CRC text, and picks the copy that stays in each group. The
 * facts from file_facts go to size_candidates, which narrows the list to paths worth a checksum;
 * build_sets then takes the same facts with a map from path to CRC text, computed elsewhere.
 * kept_member returns an index and leaves the set unchanged, so storing the choice in
 * DuplicateSet::keep is up to the caller.
 */
#include "cli/duplicates.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <regex>
#include <unordered_map>

#include "core/path_order.hpp"

namespace kvr::cli {

std::optional<FileFacts> file_facts(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // The seconds are widened to 64 bits before the multiplication: 2 s and 5 ns give
    // 2'000'000'005. The path stays as given, even where stat followed a link and the other facts
    // are the target's.
    return FileFacts{
        path, static_cast<std::uint64_t>(st.st_size),
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
        static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::vector<std::string> size_candidates(const std::vector<FileFacts>& files) {
    std::unordered_map<std::uint64_t, std::size_t> count;
    // The counts must be complete before any file is judged: for sizes 5, 7, 5 the first file
    // qualifies only because of the third.
    for (const auto& f : files) ++count[f.size];
    std::vector<std::string> out;
    for (const auto& f : files)
        if (f.size > 0 && count[f.size] > 1) out.push_back(f.path);
    return out;
}

std::vector<DuplicateSet> build_sets(const std::vector<FileFacts>& files,
                                     const std::map<std::string, std::string>& crcs) {
    std::vector<DuplicateSet> sets;
    // Maps size and CRC to a position in sets; unlike a pointer, a position survives the vector's
    // growth.
    std::map<std::pair<std::uint64_t, std::string>, std::size_t> index;
    for (const auto& f : files) {
        const auto crc = crcs.find(f.path);
        if (f.size == 0 || crc == crcs.end() || crc->second.empty() || crc->second == "--------")
            continue;
        // For a new key, sets.size() is the position the set pushed next will take; for a known
        // key, the old position stays.
        const auto [at, added] = index.try_emplace({f.size, crc->second}, sets.size());
        if (added) sets.push_back(DuplicateSet{crc->second, f.size, {}, 0});
        sets[at->second].members.push_back(f);
    }
    // This shifts positions, so index must not be used from here on.
    std::erase_if(sets, [](const DuplicateSet& s) { return s.members.size() < 2; });
    for (auto& s : sets)
        std::stable_sort(s.members.begin(), s.members.end(), [](const auto& a, const auto& b) {
            return compare_paths(a.path, b.path) < 0;
        });
    // Three copies of 10 bytes waste 20 and come before two copies of 15, which waste 15.
    std::stable_sort(sets.begin(), sets.end(),
                     [](const auto& a, const auto& b) { return a.waste() > b.waste(); });
    return sets;
}

namespace {

struct RuleName {
    std::string_view option;
    std::string_view label;
    KeepRule rule;
};

constexpr std::array<RuleName, 5> k_rules{{
    {"first", "First in path order", KeepRule::FirstInPathOrder},
    {"original", "Original name", KeepRule::OriginalName},
    {"shortest", "Shortest path", KeepRule::ShortestPath},
    {"oldest", "Oldest", KeepRule::Oldest},
    {"newest", "Newest", KeepRule::Newest},
}};

}  // namespace

std::optional<KeepRule> parse_keep_rule(std::string_view text) {
    for (const auto& r : k_rules)
        if (r.option == text) return r.rule;
    return std::nullopt;
}

std::string_view keep_rule_label(KeepRule rule) {
    for (const auto& r : k_rules)
        if (r.rule == rule) return r.label;
    return "";
}

bool has_copy_mark(std::string_view file_name) {
    // The name without its extension (a leading dot does not start one).
    std::string stem(file_name);
    // Cutting the extension lets the patterns anchored at the end match: "Film (1).mkv" is tested
    // as "Film (1)", while ".profile" stays whole.
    if (const auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
    // A separator must precede a trailing "copy", so "photocopy" does not match, but "Film_copy2"
    // and "Copy (2) of Film" do.
    static const std::regex k_mark(
        R"((\s\(\d+\)|\s-\s?copy(\s?\(\d+\))?|[ _-]copy\d*|\scopy\s?\d*)$|^copy\s(\(\d+\)\s)?of\s)",
        std::regex::icase | std::regex::ECMAScript | std::regex::optimize);
    return std::regex_search(stem, k_mark);
}

std::size_t kept_member(const DuplicateSet& set, KeepRule rule) {
    const auto& m = set.members;
    std::size_t best = 0;
    // True when member i is preferred over the best so far; ties keep the earlier one.
    auto better = [&](std::size_t i) {
        switch (rule) {
            case KeepRule::FirstInPathOrder:
                // Index 0 stays, which relies on the path order build_sets gives the members.
                return false;
            case KeepRule::OriginalName: {
                const bool mark_i = has_copy_mark(final_name(m[i].path).value_or(""));
                const bool mark_best = has_copy_mark(final_name(m[best].path).value_or(""));
                // Once an unmarked name is best, nothing replaces it: "a (1).mkv", "a.mkv",
                // "b.mkv" keeps index 1.
                return !mark_i && mark_best;
            }
            case KeepRule::ShortestPath:
                return m[i].path.size() < m[best].path.size();
            case KeepRule::Oldest:
                return m[i].modified_ns < m[best].modified_ns;
            case KeepRule::Newest:
                return m[i].modified_ns > m[best].modified_ns;
        }
        return false;
    };
    for (std::size_t i = 1; i < m.size(); ++i)
        if (better(i)) best = i;
    return best;
}

}  // namespace kvr::cli
