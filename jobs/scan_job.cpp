#include "jobs/scan_job.hpp"

#include <fmt/format.h>

#include "analysis/analyser_choice.hpp"
#include "core/path_text.hpp"
#include "core/version.hpp"
#include "platform/process.hpp"

namespace kvr {
namespace {

constexpr JobEventNames k_scan_events{"scan:begin", "scan:current", "scan:progress", "scan:done"};
constexpr std::uint64_t k_slow_analysis_ms = 400;

// What `tool --Version` prints, read once per process: a different MediaInfo at the same
// path must not reuse the records of the old one.
const std::string& mediainfo_version(const std::string& tool) {
    static const std::string version = [&tool] {
        const std::string args[] = {"--Version"};
        const auto run = platform::run_process(tool, args);
        return run && run->status.success() ? run->out : std::string("unknown");
    }();
    return version;
}

}  // namespace

std::expected<std::vector<MediaRecord>, std::string> run_scan_job(const ScanSetup& setup,
                                                                  const std::stop_token& stop,
                                                                  EventSink& events) {
    emit_quietly(events, "scan:counting", nullptr);
    const auto files =
        list_media_files(setup.paths, setup.recursive, setup.custom_extensions, stop);
    std::unique_ptr<ResultsCache> cache;
    if (setup.remember && setup.analyser_identity) {
        std::string refused;
        cache = ResultsCache::open(
            setup.cache_file.empty() ? default_results_cache_file() : setup.cache_file,
            k_results_cache_limit, &refused);
        if (!refused.empty() && setup.notice) {
            setup.notice(refused);
        } else if (!refused.empty()) {
            // The scan goes on without it.
            const auto line = fmt::format("{}\n", refused);
            std::fwrite(line.data(), 1, line.size(), setup.diagnostics);
            std::fflush(setup.diagnostics);
        }
    }
    const FileWork<MediaRecord> scan_one_file =
        [&setup, &cache, &stop](const std::string& path,
                                const std::string& name) -> std::optional<MediaRecord> {
        // Identified before the analysis: a file changed meanwhile is stored under its old
        // identity and so analysed again next time.
        const auto identity = cache ? identify_file(path) : std::nullopt;
        if (identity) {
            if (auto remembered = cache->find(*identity, *setup.analyser_identity))
                return remembered;
        }
        const auto started = setup.clock();
        auto analysed = setup.analyse(path);
        MediaRecord record;
        if (analysed) {
            record = std::move(*analysed);
            // Failures are not remembered: most (a missing tool, a file being written) pass.
            if (identity) cache->store(*identity, *setup.analyser_identity, record);
        } else if (stop.stop_requested()) {
            return std::nullopt;  // ended by the stop: not a finding about the file
        } else {
            // The path as text that maps back to exactly its bytes (and its name with it).
            record = failure_record(path_to_text(path), std::move(analysed.error()));
        }
        if (const auto ms = whole_ms(started, setup.clock()); ms > k_slow_analysis_ms) {
            const auto line = fmt::format("[kvr] slow analyze {}ms: {}\n", ms, name);
            std::fwrite(line.data(), 1, line.size(), setup.diagnostics);
            std::fflush(setup.diagnostics);
        }
        return record;
    };
    return run_file_job(files, setup.workers, stop, events, k_scan_events, scan_one_file,
                        setup.clock, setup.on_record);
}

std::expected<std::vector<MediaRecord>, std::string> scan_paths(ScanSetup setup,
                                                                std::stop_token stop,
                                                                EventSink& events) {
    return guard_job<std::vector<MediaRecord>>(
        [&]() -> std::expected<std::vector<MediaRecord>, std::string> {
            // The process's one analyser, the same that probe_file uses.
            AnalyserPool* used_pool = nullptr;
            if (!setup.analyse) {
                const ChosenAnalyser& analyser = chosen_analyser();
                used_pool = analyser.pool;
                setup.analyse = [&analyser, stop, thorough = setup.thorough,
                                 limit = setup.time_limit](const std::string& path) {
                    return analyser.analyse(path, thorough,
                                            RunLimits{.time_limit = limit, .stop = stop});
                };
                if (setup.remember && !setup.analyser_identity) {
                    setup.analyser_identity =
                        AnalyserIdentity{std::string(k_version), analyser.program,
                                         analyser.pool ? analyser.pool->library_version()
                                                       : mediainfo_version(analyser.program),
                                         setup.thorough};
                }
            }
            auto records = run_scan_job(setup, stop, events);
            // The job's workers are gone: one helper stays for the next file asked about, the
            // others' memory goes back to the system.
            if (used_pool != nullptr) used_pool->release_idle(1);
            return records;
        },
        "scan task failed: {}");
}

}  // namespace kvr
