#include "actions/duplicates.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <system_error>

#include "actions/file_actions.hpp"
#include "jobs/job_runner.hpp"
#include "platform/file_facts.hpp"
#include "platform/paths.hpp"

namespace kvr {
namespace {

constexpr std::size_t k_compare_block = 1 << 20;

bool same_stamp(const platform::FileFacts& facts, const DuplicateCopy& copy) {
    return copy.mtime_ns && facts.size == copy.size && facts.mtime_ns == *copy.mtime_ns;
}

// A regular file opened with its facts, or the system's error code (EINVAL for anything else
// but a regular file: a pipe or device may never end).
struct OpenRegular {
    platform::ReadOnlyFile file;
    platform::FileFacts facts;
};

std::expected<OpenRegular, int> open_regular(const std::string& path) {
    auto file = platform::ReadOnlyFile::open(path);
    if (!file) return std::unexpected(file.error());
    const auto facts = file->facts();
    if (!facts) return std::unexpected(facts.error());
    if (!facts->regular) return std::unexpected(static_cast<int>(std::errc::invalid_argument));
    return OpenRegular{std::move(*file), *facts};
}

}  // namespace

std::expected<void, std::string> verify_duplicate(const DuplicateCopy& copy,
                                                  const std::stop_token& stop, EventSink& events,
                                                  VerifyNotice notice) {
    const auto file = open_regular(copy.path);
    if (!file) {
        const auto code = file.error();
        if (code == static_cast<int>(std::errc::no_such_file_or_directory) ||
            code == static_cast<int>(std::errc::invalid_argument))
            return std::unexpected(k_changed_since_hashed);
        return std::unexpected(platform::system_error_text(code));
    }
    if (!same_stamp(file->facts, copy)) return std::unexpected(k_changed_since_hashed);

    const auto kept = open_regular(copy.kept_path);
    if (!kept) return std::unexpected(k_kept_missing);
    // One file under two names (a link, the same path): trashing one would lose the other.
    if (kept->facts.same_file(file->facts)) return std::unexpected(k_kept_is_same_file);
    if (kept->facts.size != copy.size) return std::unexpected(k_differs_from_kept);
    if (!copy.compare_bytes) return {};

    file->file.expect_sequential();
    kept->file.expect_sequential();
    const auto ours = std::make_unique_for_overwrite<unsigned char[]>(k_compare_block);
    const auto theirs = std::make_unique_for_overwrite<unsigned char[]>(k_compare_block);
    const std::string name = display_name(copy.path);
    const auto start = std::chrono::steady_clock::now();
    auto next_notice = start + notice.after;
    std::uint64_t compared = 0;
    for (;;) {
        if (stop.stop_requested()) return std::unexpected(k_verify_cancelled);
        const auto a = file->file.read_full(ours.get(), k_compare_block);
        if (!a) return std::unexpected(platform::system_error_text(a.error()));
        const auto b = kept->file.read_full(theirs.get(), k_compare_block);
        if (!b) return std::unexpected(platform::system_error_text(b.error()));
        if (*a != *b || std::memcmp(ours.get(), theirs.get(), *a) != 0)
            return std::unexpected(k_differs_from_kept);
        if (*a == 0) break;
        compared += *a;
        if (const auto now = std::chrono::steady_clock::now(); now >= next_notice) {
            next_notice = now + notice.every;
            Json payload = Json::object();
            payload["name"] = name;
            payload["percent"] =
                copy.size == 0
                    ? 0
                    : std::min<std::uint64_t>(
                          100, static_cast<std::uint64_t>(static_cast<double>(compared) * 100.0 /
                                                          static_cast<double>(copy.size)));
            emit_quietly(events, "verify:file", std::move(payload));
        }
    }
    // Written to while it was compared: what was compared is no longer what would go.
    const auto after = file->file.facts();
    if (!after || !same_stamp(*after, copy)) return std::unexpected(k_changed_since_hashed);
    return {};
}

std::expected<void, std::string> trash_duplicate(const DuplicateCopy& copy, std::stop_token stop,
                                                 EventSink& events) {
    if (auto verified = verify_duplicate(copy, stop, events); !verified) return verified;
    return trash_file(copy.path);
}

}  // namespace kvr
