/*
 * Runs numbered tasks on a set of threads and reports their progress as events. The workers draw
 * indices from one atomic counter, so a slow file holds up only its own thread and tasks may end
 * in any order. They share one JobTracker, which thins out the current-file and progress events.
 * Events pass through wrappers that swallow exceptions, so a failing sink is not taken for a
 * failed task.
 */
#include "jobs/job_runner.hpp"

#include <algorithm>
#include <latch>
#include <system_error>
#include <thread>

#include "core/path_order.hpp"
#include "core/text_utils.hpp"
#include "platform/paths.hpp"

namespace kvr {

namespace {
constexpr std::size_t k_max_workers = 32;
constexpr std::size_t k_progress_steps = 200;
constexpr std::uint64_t k_announce_gap_ms = 60;
}  // namespace

JobClock steady_job_clock() {
    return [] { return std::chrono::steady_clock::now(); };
}

std::size_t clamp_workers(std::optional<std::uint64_t> concurrency) {
    if (!concurrency) return k_default_workers;
    // Clamped while still 64 bits wide, then narrowed: 0 gives 1 and 100 gives 32.
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(*concurrency, 1, k_max_workers));
}

std::string display_name(std::string_view path) {
    const auto name = final_name(path);
    if (!name) return {};
    return utf8_lossy(*name);
}

std::uint64_t whole_ms(std::chrono::steady_clock::time_point from,
                       std::chrono::steady_clock::time_point to) {
    // Without this a negative difference would turn into a huge unsigned number.
    if (to <= from) return 0;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

void emit_quietly(EventSink& events, std::string_view name, Json payload) {
    try {
        events.emit(name, std::move(payload));
    } catch (...) {
        // A lost event never stops the job.
    }
}

void emit_text_quietly(EventSink& events, std::string_view name, std::string json_text) {
    try {
        events.emit_text(name, std::move(json_text));
    } catch (...) {
        // A lost event never stops the job (the window then finds records missing).
    }
}

// The step is total / 200 rounded down, but at least 1: 1000 files report every 5th, 150 files
// each one. The minimum also keeps the modulo in finished() from dividing by zero.
JobTracker::JobTracker(EventSink& events, const JobEventNames& names, std::size_t total,
                       JobClock clock)
    : m_events(events),
      m_names(names),
      m_total(total),
      m_step(std::max<std::size_t>(total / k_progress_steps, 1)),
      m_clock(std::move(clock)) {
    emit_quietly(m_events, m_names.begin, m_total);
    m_start = m_clock();
}

void JobTracker::announce(const std::string& name) {
    const std::uint64_t now_ms = whole_ms(m_start, m_clock());
    // One lock for compare, store and send, so announcements leave in time order and at
    // least 61 ms apart.
    std::lock_guard lock(m_announce_mutex);
    // The clock was read before the lock, so a thread that had to wait may hold an older time than
    // the stored one. With 98 against a stored 100 the gap counts as 0 instead of wrapping round.
    const std::uint64_t since = now_ms > m_last_announce_ms ? now_ms - m_last_announce_ms : 0;
    if (since > k_announce_gap_ms) {
        m_last_announce_ms = now_ms;
        emit_quietly(m_events, m_names.current, name);
    }
}

void JobTracker::finished() {
    // Each call gets its own count, so just one sees the total. No lock covers the sending, so
    // progress events may reach the sink out of order.
    const std::size_t done = m_done.fetch_add(1, std::memory_order_seq_cst) + 1;
    if (done % m_step == 0 || done == m_total) {
        Json progress = Json::object();
        progress["done"] = done;
        progress["total"] = m_total;
        emit_quietly(m_events, m_names.progress, std::move(progress));
    }
}

std::expected<void, std::string> run_on_pool(std::size_t workers, std::size_t count,
                                             const std::function<void(std::size_t)>& task) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex fault_mutex;
    std::exception_ptr fault;
    // The workers wait until the whole pool exists, so a pool that cannot be made
    // completely does no work at all.
    std::latch ready(1);
    auto worker = [&] {
        ready.wait();
        while (!stop.load(std::memory_order_relaxed)) {
            // Relaxed order is enough, as the counter only hands out distinct numbers. It may run
            // past `count`, by at most one draw per worker.
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count) break;
            try {
                task(i);
            } catch (...) {
                std::lock_guard lock(fault_mutex);
                if (!fault) fault = std::current_exception();
                // Tasks already running go on to their end; only the drawing of new indices stops.
                stop = true;
            }
        }
    };
    std::vector<std::thread> threads;
    // Reserved before any thread exists, so the vector need not grow while it holds threads that
    // are not yet joined.
    threads.reserve(workers);
    std::optional<std::string> failure;
    try {
        for (std::size_t k = 0; k < workers; ++k) threads.emplace_back(worker);
    } catch (const std::system_error& e) {
        failure = platform::system_error_text(e.code().value());
        stop = true;
    }
    // Needed after a failure too, or the joins would wait for ever. `stop` is set by then, so the
    // threads that did start leave without drawing an index.
    ready.count_down();
    for (auto& thread : threads) thread.join();
    if (failure) return std::unexpected(std::move(*failure));
    if (fault) std::rethrow_exception(fault);
    return {};
}

std::string describe_fault(const std::exception_ptr& fault) {
    try {
        // `fault` must not be null: rethrowing a null pointer is undefined.
        std::rethrow_exception(fault);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown fault";
    }
}

}  // namespace kvr
