/*
 * Keeps one process-wide, mutex-guarded list of the stop sources of live jobs. Constructing a
 * JobStop adds a row under a fresh id, its destructor erases that row, and stop_jobs copies the
 * matching sources under the lock and stops them after releasing it.
 */
#include "host/job_stops.hpp"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace kvr {
namespace {

struct Registered {
    std::uint64_t id;
    JobKind kind;
    std::stop_source source;  // shares its state with the job's own
};

struct Registry {
    std::mutex mutex;
    std::uint64_t last_id = 0;
    std::vector<Registered> jobs;
};

Registry& registry() {
    static Registry state;
    return state;
}

}  // namespace

JobStop::JobStop(JobKind kind) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    m_id = ++r.last_id;
    r.jobs.push_back({m_id, kind, m_source});
}

// The row is found by id, so a move only hands the id over; the moved-from object keeps 0 and its
// destructor erases nothing.
JobStop::JobStop(JobStop&& other) noexcept
    : m_id(std::exchange(other.m_id, 0)), m_source(other.m_source) {}

JobStop::~JobStop() {
    if (m_id == 0) return;
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase_if(r.jobs, [this](const Registered& job) { return job.id == m_id; });
}

std::size_t stop_jobs(JobKind kind) {
    std::vector<std::stop_source> chosen;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        for (const auto& job : r.jobs)
            if (job.kind == kind) chosen.push_back(job.source);
    }
    // Outside the lock: a stop runs the job's callbacks (killing its analysers) right here.
    for (auto& source : chosen) source.request_stop();
    return chosen.size();
}

}  // namespace kvr
