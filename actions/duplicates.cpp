#include "actions/duplicates.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "actions/file_actions.hpp"
#include "jobs/job_runner.hpp"
#include "platform/desktop.hpp"
#include "platform/file_facts.hpp"
#include "platform/paths.hpp"

namespace kvr {
namespace {

namespace fs = std::filesystem;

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

// Both files, open, as they were compared.
struct ComparedPair {
    OpenRegular copy;
    OpenRegular kept;
};

std::expected<ComparedPair, std::string> compare_pair(const DuplicateCopy& copy,
                                                      const std::stop_token& stop,
                                                      EventSink& events, VerifyNotice notice) {
    auto file = open_regular(copy.path);
    if (!file) {
        const auto code = file.error();
        if (code == static_cast<int>(std::errc::no_such_file_or_directory) ||
            code == static_cast<int>(std::errc::invalid_argument))
            return std::unexpected(k_changed_since_hashed);
        return std::unexpected(platform::system_error_text(code));
    }
    if (!same_stamp(file->facts, copy)) return std::unexpected(k_changed_since_hashed);

    auto kept = open_regular(copy.kept_path);
    if (!kept) return std::unexpected(k_kept_missing);
    // One file under two names (a link, the same path): trashing one would lose the other.
    if (kept->facts.same_file(file->facts)) return std::unexpected(k_kept_is_same_file);
    if (kept->facts.size != copy.size) return std::unexpected(k_differs_from_kept);
    if (!copy.compare_bytes) return ComparedPair{std::move(*file), std::move(*kept)};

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
    return ComparedPair{std::move(*file), std::move(*kept)};
}

// Why `path` no longer names the open file as it was (same file, still named, same size and
// time); none when it does.
std::optional<const char*> renamed_or_changed(const std::string& path, const OpenRegular& open,
                                              const char* changed) {
    const auto now = open.file.facts();
    const auto named = platform::file_facts(path);
    if (!named) return named.error() == ENOENT ? k_kept_missing : changed;
    if (!now || now->links == 0 || !named->same_file(*now) || now->size != open.facts.size ||
        now->mtime_ns != open.facts.mtime_ns)
        return changed;
    return std::nullopt;
}

}  // namespace

std::expected<void, std::string> verify_duplicate(const DuplicateCopy& copy,
                                                  const std::stop_token& stop, EventSink& events,
                                                  VerifyNotice notice) {
    if (auto compared = compare_pair(copy, stop, events, notice); !compared)
        return std::unexpected(std::move(compared.error()));
    return {};
}

std::expected<void, std::string> trash_duplicate(const DuplicateCopy& copy, std::stop_token stop,
                                                 EventSink& events, VerifyNotice notice) {
    const auto pair = compare_pair(copy, stop, events, notice);
    if (!pair) return std::unexpected(pair.error());
    // Replaced by a rename while it was compared (sync tools and downloaders do): the file
    // now under the name was never compared, and goes nowhere.
    if (auto why = renamed_or_changed(copy.path, pair->copy, k_changed_since_hashed)) {
        return std::unexpected(*why == k_kept_missing ? k_changed_since_hashed : *why);
    }
    if (auto why = renamed_or_changed(copy.kept_path, pair->kept, k_kept_changed))
        return std::unexpected(*why);
    if (auto trashed = trash_file(copy.path); !trashed) return trashed;

    // The move went by name: check what it moved, and what stayed.
    const auto moved = pair->copy.file.facts();
    const auto item = platform::find_trashed(fs::absolute(copy.path));
    const auto in_trash = item ? platform::file_facts(item->content.string())
                               : std::expected<platform::FileFacts, int>(std::unexpected(ENOENT));
    const char* why = nullptr;
    if (!moved || moved->links == 0 || !in_trash || !in_trash->same_file(*moved))
        why = k_changed_since_hashed;
    else if (auto kept_why = renamed_or_changed(copy.kept_path, pair->kept, k_kept_changed))
        why = *kept_why;
    if (why == nullptr) return {};
    if (!item) {
        return std::unexpected(
            fmt::format("{}, and what went to the trash could not be found to move it back", why));
    }
    if (auto back = platform::restore_trashed(*item, copy.path); !back) {
        return std::unexpected(fmt::format("{}, and it could not be moved back from the trash: {}",
                                           why, back.error()));
    }
    // The kept copy is back with the copy: they were one file under two mounts.
    if (why == k_kept_missing && !renamed_or_changed(copy.kept_path, pair->kept, k_kept_changed))
        why = k_same_file_twice;
    return std::unexpected(why);
}

}  // namespace kvr
