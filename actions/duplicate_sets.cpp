#include "actions/duplicate_sets.hpp"

#include <algorithm>
#include <map>
#include <regex>
#include <tuple>
#include <utility>

#include "core/path_order.hpp"
#include "core/path_text.hpp"
#include "core/text_utils.hpp"
#include "core/unicode.hpp"

namespace kvr {
namespace {

using FileKey = std::pair<std::uint64_t, std::uint64_t>;  // device, inode

FileKey key_of(const platform::FileFacts& facts) { return {facts.device, facts.inode}; }

bool takes_part(const ListedFile& file) { return file.facts.regular && file.facts.size > 0; }

constexpr std::array<KeepRuleName, k_keep_rule_count> k_rules{{
    {KeepRule::First, "first", "First in path order"},
    {KeepRule::Original, "original", "Original name"},
    {KeepRule::Shortest, "shortest", "Shortest path"},
    {KeepRule::Oldest, "oldest", "Oldest"},
    {KeepRule::Newest, "newest", "Newest"},
}};

// The words file managers put into a copy's name: English; German and Dutch; French; Italian
// and Spanish; Portuguese; Polish and Swedish; Finnish; Danish and Norwegian; Hungarian and
// Slovak. Matched on the lower-case name.
#define KVR_COPY_WORDS "(copy|kopie|copie|copia|cópia|kopia|kopio|kopi|kópia)"

// The marks, on the lower-case name without its extension. One to three digits in brackets:
// four are a year ("Film (2019)").
const std::array<std::regex, 5>& copy_marks() {
    static const std::array<std::regex, 5> marks{
        std::regex(R"(\s\(\d{1,3}\)$)"),                               // clip (1)
        std::regex(R"(\s(-|–)\s)" KVR_COPY_WORDS R"((\s\(\d+\))?$)"),  // clip - Copy (2)
        std::regex("^" KVR_COPY_WORDS
                   R"((\s\(\d+\))?\s(of|von|de|di|van|av|z)\s)"),  // Copy of clip
        std::regex(R"([_\s])" KVR_COPY_WORDS R"((\s?\d+)?$)"),     // clip_copy, clip copy 2
        std::regex(R"(\s\((another\s|\d+(st|nd|rd|th)\s)?)" KVR_COPY_WORDS
                   R"(\)$)"),  // clip (copy)
    };
    return marks;
}

#undef KVR_COPY_WORDS

// A member's names as the rules see them: the best of its names counts.
bool all_names_marked(const DuplicateMember& m) {
    if (!has_copy_mark(final_name(m.path).value_or(""))) return false;
    return std::all_of(m.other_names.begin(), m.other_names.end(), [](const std::string& name) {
        return has_copy_mark(final_name(name).value_or(""));
    });
}

std::size_t shortest_name(const DuplicateMember& m) {
    std::size_t shortest = displayed_length(m.path);
    for (const auto& name : m.other_names) shortest = std::min(shortest, displayed_length(name));
    return shortest;
}

// The member a rule keeps: the best by the rule, ties to the first in path order.
std::size_t kept_member(const std::vector<DuplicateMember>& members, KeepRule rule) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < members.size(); ++i) {
        const auto& m = members[i];
        const auto& b = members[best];
        bool better = false;
        switch (rule) {
            case KeepRule::First:
                break;
            case KeepRule::Original:
                better = all_names_marked(b) && !all_names_marked(m);
                break;
            case KeepRule::Shortest:
                better = shortest_name(m) < shortest_name(b);
                break;
            case KeepRule::Oldest:
                better = m.facts.mtime_ns < b.facts.mtime_ns;
                break;
            case KeepRule::Newest:
                better = m.facts.mtime_ns > b.facts.mtime_ns;
                break;
        }
        if (better) best = i;
    }
    return best;
}

bool in_path_order(const std::string& a, const std::string& b) { return compare_paths(a, b) < 0; }

}  // namespace

std::vector<std::size_t> hash_candidates(std::span<const ListedFile> files, bool all) {
    // One small entry per regular file, sorted instead of hashed: a library of a million files
    // costs 32 bytes each here.
    struct Entry {
        std::uint64_t size;
        FileKey key;
        std::size_t index;
    };
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i].facts.regular)
            entries.push_back({files[i].facts.size, key_of(files[i].facts), i});
    // The first name of each file.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.key, a.index) < std::tie(b.key, b.index);
    });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const Entry& a, const Entry& b) { return a.key == b.key; }),
                  entries.end());
    // Of those, the files sharing their size with another file.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.size < b.size; });
    std::vector<std::size_t> out;
    for (std::size_t from = 0; from < entries.size();) {
        std::size_t to = from + 1;
        while (to < entries.size() && entries[to].size == entries[from].size) ++to;
        for (std::size_t k = from; k < to; ++k)
            if (all || (to - from > 1 && takes_part(files[entries[k].index])))
                out.push_back(entries[k].index);
        from = to;
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::span<const KeepRuleName> keep_rule_names() { return k_rules; }

std::optional<KeepRule> parse_keep_rule(std::string_view name) {
    for (const auto& r : k_rules)
        if (r.name == name) return r.rule;
    return std::nullopt;
}

std::string_view keep_rule_name(KeepRule rule) {
    return k_rules[static_cast<std::size_t>(rule)].name;
}

std::string_view keep_rule_label(KeepRule rule) {
    return k_rules[static_cast<std::size_t>(rule)].label;
}

bool has_copy_mark(std::string_view file_name) {
    // The name without its extension (a leading dot does not start one).
    std::string stem = to_lower(path_to_text(file_name));
    if (const auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
    return std::any_of(copy_marks().begin(), copy_marks().end(),
                       [&](const std::regex& mark) { return std::regex_search(stem, mark); });
}

std::size_t displayed_length(std::string_view path) {
    const std::string text = path_to_text(path);
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) unicode::next_code_point(text, at);
    return count;
}

std::vector<DuplicateSet> build_duplicate_sets(std::span<const ListedFile> files) {
    // A file's CRC is known when any of its names was hashed.
    std::map<FileKey, std::uint32_t> crc_of;
    for (const auto& f : files)
        if (takes_part(f) && f.crc) crc_of.try_emplace(key_of(f.facts), *f.crc);

    struct Gathering {
        DuplicateSet set;
        std::map<FileKey, std::size_t> member_of;
        std::vector<std::vector<std::string>> names;
    };
    std::vector<Gathering> groups;
    std::map<std::pair<std::uint64_t, std::uint32_t>, std::size_t> group_of;
    for (const auto& f : files) {
        if (!takes_part(f)) continue;
        const auto crc = crc_of.find(key_of(f.facts));
        if (crc == crc_of.end()) continue;
        const auto [at, added] = group_of.try_emplace({f.facts.size, crc->second}, groups.size());
        if (added) groups.push_back({DuplicateSet{crc->second, f.facts.size, {}, {}}, {}, {}});
        auto& g = groups[at->second];
        const auto [member, new_member] = g.member_of.try_emplace(key_of(f.facts), g.names.size());
        if (new_member) {
            g.names.emplace_back();
            g.set.members.push_back(DuplicateMember{"", {}, f.facts});
        }
        g.names[member->second].push_back(f.path);
    }

    std::vector<DuplicateSet> sets;
    for (auto& g : groups) {
        if (g.set.members.size() < 2) continue;
        for (std::size_t i = 0; i < g.names.size(); ++i) {
            auto& names = g.names[i];
            std::stable_sort(names.begin(), names.end(), in_path_order);
            names.erase(std::unique(names.begin(), names.end()),
                        names.end());  // a path given twice
            g.set.members[i].path = std::move(names.front());
            g.set.members[i].other_names.assign(std::make_move_iterator(names.begin() + 1),
                                                std::make_move_iterator(names.end()));
        }
        std::stable_sort(g.set.members.begin(), g.set.members.end(),
                         [](const DuplicateMember& a, const DuplicateMember& b) {
                             return in_path_order(a.path, b.path);
                         });
        for (const auto& r : k_rules)
            g.set.kept[static_cast<std::size_t>(r.rule)] = kept_member(g.set.members, r.rule);
        sets.push_back(std::move(g.set));
    }
    std::stable_sort(sets.begin(), sets.end(), [](const DuplicateSet& a, const DuplicateSet& b) {
        return a.waste() > b.waste();
    });
    return sets;
}

DuplicateTotals duplicate_totals(std::span<const DuplicateSet> sets, KeepRule rule) {
    DuplicateTotals totals;
    for (const auto& s : sets) {
        const auto& kept = s.kept_by(rule);
        for (const auto& m : s.members)
            if (&m != &kept) totals.redundant += 1 + m.other_names.size();
        totals.reclaim += s.waste();
    }
    return totals;
}

}  // namespace kvr
