#pragma once
// The stops of the jobs now running, by kind. Each scan, hashing or duplicate check owns a
// stop source of its own, registered from the moment its request is dispatched until its task
// ends; a cancel command stops every registered job of its kind and no other.
#include <cstddef>
#include <cstdint>
#include <stop_token>

namespace kvr {

// The kinds of job a cancel command stops.
enum class JobKind {
    Scan,            // scan_paths, stopped by cancel_scan
    Hashing,         // compute_crcs, stopped by cancel_crc
    DuplicateCheck,  // trash_duplicate's check, stopped by cancel_trash_duplicate
};

// One job's registered stop source: in the registry from creation until this ends (or is moved
// from).
class JobStop {
  public:
    // Makes a new stop source and registers it under `kind`.
    explicit JobStop(JobKind kind);
    ~JobStop();
    JobStop(JobStop&& other) noexcept;
    JobStop& operator=(JobStop&&) = delete;
    JobStop(const JobStop&) = delete;
    JobStop& operator=(const JobStop&) = delete;

    // The token the job watches.
    std::stop_token token() const { return m_source.get_token(); }

  private:
    std::uint64_t m_id;  // 0: moved from, nothing registered
    std::stop_source m_source;
};

// Requests a stop of every registered job of `kind` (on the calling thread: the stop callbacks,
// such as killing an analyser, run before this returns); how many jobs that was.
std::size_t stop_jobs(JobKind kind);

}  // namespace kvr
