#pragma once
// The checks a duplicate copy passes right before it goes to the trash.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>

#include "core/event_sink.hpp"

namespace kvr {

// A copy about to go to the trash, with what was known of it when it was hashed.
struct DuplicateCopy {
    std::string path;
    std::string kept_path;                 // the copy that stays
    std::uint64_t size = 0;                // size when hashed
    std::optional<std::int64_t> mtime_ns;  // modification time when hashed; none: unknown
    bool compare_bytes = true;             // also compare the content with the kept copy
};

// Why a copy is not sent to the trash (the texts the user reads).
inline constexpr const char* k_changed_since_hashed = "changed since it was hashed";
inline constexpr const char* k_differs_from_kept = "differs from the kept copy";
inline constexpr const char* k_kept_missing = "the kept copy is missing";
inline constexpr const char* k_kept_is_same_file = "it is the kept copy itself";
inline constexpr const char* k_verify_cancelled = "the check was cancelled";
inline constexpr const char* k_kept_changed = "the kept copy changed meanwhile";
inline constexpr const char* k_same_file_twice = "these are the same file seen twice";

// When a long comparison is announced ("verify:file" {name, percent}).
struct VerifyNotice {
    std::chrono::milliseconds after{1000};
    std::chrono::milliseconds every{250};
};

// Checks that the copy still has its size and modification time, that the kept copy is there
// with the same size, and (when asked) that both hold the same bytes, read side by side in
// blocks with `stop` checked before each. Fails with one of the texts above or the system's.
std::expected<void, std::string> verify_duplicate(const DuplicateCopy& copy,
                                                  const std::stop_token& stop, EventSink& events,
                                                  VerifyNotice notice = {});

// The trash_duplicate command: verify_duplicate, then the copy goes to the trash; a stop
// requested on `stop` during the check keeps the copy (k_verify_cancelled). Both names must
// still name the files that were compared, right before the move and after it: the trashed
// item must be the compared copy, and the kept copy must still be there unchanged. Otherwise
// the move is undone and the copy stays (k_changed_since_hashed, k_kept_missing,
// k_kept_changed, or k_same_file_twice when the kept copy went with it: one file seen through
// two mounts).
std::expected<void, std::string> trash_duplicate(const DuplicateCopy& copy, std::stop_token stop,
                                                 EventSink& events, VerifyNotice notice = {});

}  // namespace kvr
