#pragma once
// The machinery shared by the scan and the hashing job: a pool of N worker threads over a
// list of paths, the current-file announcements, the thinned progress events, results
// gathered in list order and the guard that turns a fault into its text. The two jobs differ
// only in their per-file work and their event names.
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/event_sink.hpp"

namespace kvr {

// The events of one kind of job, e.g. "crc:begin", "crc:current", "crc:progress", "crc:done".
struct JobEventNames {
    std::string_view begin;
    std::string_view current;
    std::string_view progress;
    std::string_view done;
};

// The monotonic clock a job reads; tests pass a hand-driven one.
using JobClock = std::function<std::chrono::steady_clock::time_point()>;

// The real monotonic clock.
JobClock steady_job_clock();

// Worker threads of a job when the caller chose none.
inline constexpr std::size_t k_default_workers = 4;

// Worker count from the concurrency argument: missing means 4, then clamped to 1..32.
std::size_t clamp_workers(std::optional<std::uint64_t> concurrency);

// The display name of a path: its last component, invalid UTF-8 replaced by U+FFFD; empty
// when the path has none.
std::string display_name(std::string_view path);

// Whole milliseconds from one instant to a later one (0 when it is not later).
std::uint64_t whole_ms(std::chrono::steady_clock::time_point from,
                       std::chrono::steady_clock::time_point to);

// Sends an event; a sink that throws loses the event, never the job.
void emit_quietly(EventSink& events, std::string_view name, Json payload);
// The same with the payload written as JSON text.
void emit_text_quietly(EventSink& events, std::string_view name, std::string json_text);

// Per-job counters and announcements, shared by the workers of one job.
class JobTracker {
  public:
    // Sends the begin event with the total, then reads the start instant.
    JobTracker(EventSink& events, const JobEventNames& names, std::size_t total, JobClock clock);

    // Announces a file being started, if more than 60 ms of job time passed since the last.
    void announce(const std::string& name);
    // Counts one finished file and sends progress when the count is a multiple of the step
    // or the total.
    void finished();

  private:
    EventSink& m_events;
    const JobEventNames& m_names;
    std::size_t m_total;
    std::size_t m_step;
    JobClock m_clock;
    std::chrono::steady_clock::time_point m_start;
    std::atomic<std::size_t> m_done{0};
    std::mutex m_announce_mutex;
    std::uint64_t m_last_announce_ms = 0;
};

// Runs task(i) for i in 0..count on exactly `workers` threads, at most one index per
// thread at a time. Fails with the system's text when the threads cannot be created;
// rethrows the first exception of a task after every thread has ended.
std::expected<void, std::string> run_on_pool(std::size_t workers, std::size_t count,
                                             const std::function<void(std::size_t)>& task);

// The work on one file: the result, or none when the file was cancelled (then not counted).
template <class Result>
using FileWork =
    std::function<std::optional<Result>(const std::string& path, const std::string& name)>;

// Takes each result as it is made, with the index of its path (on the worker's thread).
template <class Result>
using FileFinished = std::function<void(std::size_t index, Result&& result)>;

// Runs one job over the paths: begin event, per-file work on the pool with announcements
// and progress (each file skipped once a stop is requested on `stop`), done event; results in path
// order without gaps. With `finished`, each result is handed to it instead and the job keeps none
// (the done event still counts them).
template <class Result>
std::expected<std::vector<Result>, std::string> run_file_job(
    const std::vector<std::string>& paths, std::size_t workers, const std::stop_token& stop,
    EventSink& events, const JobEventNames& names, const FileWork<Result>& work,
    JobClock clock = steady_job_clock(), const FileFinished<Result>& finished = {}) {
    JobTracker tracker(events, names, paths.size(), std::move(clock));
    std::vector<std::optional<Result>> slots(finished ? 0 : paths.size());
    std::atomic<std::size_t> handed_over{0};
    auto ran = run_on_pool(workers, paths.size(), [&](std::size_t i) {
        if (stop.stop_requested()) return;
        const std::string name = display_name(paths[i]);
        tracker.announce(name);
        auto result = work(paths[i], name);
        if (!result) return;
        tracker.finished();
        if (finished) {
            finished(i, std::move(*result));
            handed_over.fetch_add(1);
        } else {
            slots[i] = std::move(result);
        }
    });
    if (!ran) return std::unexpected(std::move(ran.error()));
    std::vector<Result> results;
    results.reserve(slots.size());
    for (auto& slot : slots)
        if (slot) results.push_back(std::move(*slot));
    emit_quietly(events, names.done, finished ? handed_over.load() : results.size());
    return results;
}

// Describes an exception in flight for a fault text.
std::string describe_fault(const std::exception_ptr& fault);

// Runs a job on the calling thread; a job that throws instead of returning fails with
// fault_format filled with the fault's description.
template <class Result>
std::expected<Result, std::string> guard_job(
    const std::function<std::expected<Result, std::string>()>& job,
    fmt::format_string<std::string> fault_format) {
    try {
        return job();
    } catch (...) {
        return std::unexpected(fmt::format(fault_format, describe_fault(std::current_exception())));
    }
}

}  // namespace kvr
