#pragma once
#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analysis/tool_runner.hpp"
#include "core/json.hpp"
#include "platform/process.hpp"

namespace kvr {

// How many files one helper analyses before it is replaced, bounding any growth in memory.
// A helper's peak stays at ~19 MiB over thousands of small files, and starting one (with
// MediaInfo's first-use set-up) costs about as much as analysing eight: replaced every 2,000
// files that is 0.4 % of a scan.
inline constexpr std::size_t k_files_per_analyser = 2000;

// Long-lived kestrova-analyser processes (MediaInfo's library kept loaded), one for each
// caller at a time: a scan's workers each hold one while they analyse a file, then give it
// back for the next. A helper that crashes, passes the time limit or is stopped by its job's
// stop token is killed (its process group) and a new one is started for the next file.
class AnalyserPool {
  public:
    explicit AnalyserPool(std::string program, std::size_t files_per_helper = k_files_per_analyser);

    // The report for one file, with run_mediainfo's failure texts: the system error text for
    // a file that cannot be opened, "Could not run MediaInfo (...)", "MediaInfo exited with
    // ...: ..." for a helper that ended, mediainfo_stopped(...) for a crash inside MediaInfo,
    // "MediaInfo did not finish within {n} s.",
    // k_analysis_cancelled, "Could not parse MediaInfo JSON: ...".
    std::expected<Json, std::string> analyse(const std::string& path, bool thorough,
                                             const RunLimits& limits = {});

    // Ends the idle helpers beyond the first `keep`: a scan's workers are done with theirs.
    void release_idle(std::size_t keep);

    // Starts one helper and keeps it idle for the next file; false when it cannot load MediaInfo's
    // library (the helper says so before it takes a request).
    bool start_first();
    // The library version the helpers reported ("MediaInfoLib - v23.04"); empty before one
    // started.
    std::string library_version();

    const std::string& program() const { return m_program; }
    // Process ids of the helpers now idle, for tests.
    std::vector<int> idle_helpers();

  private:
    struct Helper {
        std::unique_ptr<platform::ResidentProcess> process;
        std::size_t served = 0;
    };
    std::expected<Helper, std::string> take();
    std::expected<Helper, std::string> start_helper();

    std::string m_program;
    std::size_t m_files_per_helper;
    std::mutex m_mutex;
    std::vector<Helper> m_idle;
    std::string m_version;
};

// kestrova-analyser beside the running program; none when it is not there, or when
// KVR_MEDIAINFO selects a MediaInfo program of its own (then every file runs that program).
std::optional<std::string> locate_analyser();

// The process's pool, made on first use; none when locate_analyser finds no helper.
AnalyserPool* analyser_pool();

}  // namespace kvr
