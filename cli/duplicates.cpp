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
    return FileFacts{
        path, static_cast<std::uint64_t>(st.st_size),
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
        static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::vector<std::string> size_candidates(const std::vector<FileFacts>& files) {
    std::unordered_map<std::uint64_t, std::size_t> count;
    for (const auto& f : files) ++count[f.size];
    std::vector<std::string> out;
    for (const auto& f : files)
        if (f.size > 0 && count[f.size] > 1) out.push_back(f.path);
    return out;
}

std::vector<DuplicateSet> build_sets(const std::vector<FileFacts>& files,
                                     const std::map<std::string, std::string>& crcs) {
    std::vector<DuplicateSet> sets;
    std::map<std::pair<std::uint64_t, std::string>, std::size_t> index;
    for (const auto& f : files) {
        const auto crc = crcs.find(f.path);
        if (f.size == 0 || crc == crcs.end() || crc->second.empty() || crc->second == "--------")
            continue;
        const auto [at, added] = index.try_emplace({f.size, crc->second}, sets.size());
        if (added) sets.push_back(DuplicateSet{crc->second, f.size, {}, 0});
        sets[at->second].members.push_back(f);
    }
    std::erase_if(sets, [](const DuplicateSet& s) { return s.members.size() < 2; });
    for (auto& s : sets)
        std::stable_sort(s.members.begin(), s.members.end(), [](const auto& a, const auto& b) {
            return compare_paths(a.path, b.path) < 0;
        });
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
    if (const auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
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
                return false;
            case KeepRule::OriginalName: {
                const bool mark_i = has_copy_mark(final_name(m[i].path).value_or(""));
                const bool mark_best = has_copy_mark(final_name(m[best].path).value_or(""));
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

namespace {

class File {
  public:
    explicit File(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File() {
        if (m_fd >= 0) ::close(m_fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    int fd() const { return m_fd; }

  private:
    int m_fd;
};

// Reads until the buffer is full or the file ends; -1 on an error.
ssize_t read_block(int fd, char* buffer, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

std::string read_failure() { return std::string("could not be read: ") + std::strerror(errno); }

}  // namespace

std::expected<void, std::string> verify_duplicate(const FileFacts& kept, const FileFacts& copy,
                                                  const std::atomic<bool>& cancel) {
    const auto copy_now = file_facts(copy.path);
    if (!copy_now || copy_now->size != copy.size || copy_now->modified_ns != copy.modified_ns)
        return std::unexpected("changed since it was hashed");
    const auto kept_now = file_facts(kept.path);
    if (!kept_now) return std::unexpected("the kept copy is missing");
    if (kept_now->size != kept.size || kept_now->modified_ns != kept.modified_ns)
        return std::unexpected("the kept copy changed since it was hashed");
    // Two names of one file (a hard link, or a link to it): trashing one would free nothing,
    // and through a symbolic link it could leave the kept name pointing at the trash.
    if (kept_now->device == copy_now->device && kept_now->inode == copy_now->inode)
        return std::unexpected("is the same file as the kept copy");

    File a(kept.path), b(copy.path);
    if (a.fd() < 0 || b.fd() < 0) return std::unexpected(read_failure());
    constexpr std::size_t k_block = 64 * 1024;
    std::vector<char> left(k_block), right(k_block);
    while (true) {
        if (cancel.load()) return std::unexpected("cancelled");
        const ssize_t n = read_block(a.fd(), left.data(), k_block);
        const ssize_t m = read_block(b.fd(), right.data(), k_block);
        if (n < 0 || m < 0) return std::unexpected(read_failure());
        if (n != m || std::memcmp(left.data(), right.data(), static_cast<std::size_t>(n)) != 0)
            return std::unexpected("differs from the kept copy");
        if (n == 0) break;
    }
    // A write during the comparison would have changed the modification time.
    const auto copy_after = file_facts(copy.path);
    if (!copy_after || copy_after->size != copy.size || copy_after->modified_ns != copy.modified_ns)
        return std::unexpected("changed since it was hashed");
    return {};
}

}  // namespace kvr::cli
