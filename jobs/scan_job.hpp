#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/media_record.hpp"
#include "host/event_sink.hpp"
#include "jobs/discovery.hpp"
#include "jobs/job_runner.hpp"

namespace kvr {

// The decoded arguments of scan_paths.
struct ScanRequest {
    std::vector<std::string> paths;
    bool recursive = true;
    std::optional<std::uint64_t> concurrency;
    std::optional<bool> thorough;
    std::optional<std::vector<std::string>> extensions;
};

// Analyses one file (given as its path text) into a record, or fails with one text.
using FileAnalyser =
    std::function<std::expected<MediaRecord, std::string>(const std::string& path)>;

// What the background part of a scan works with.
struct ScanSetup {
    std::vector<std::string> paths;
    bool recursive = true;
    std::optional<ExtensionSet> custom_extensions;
    std::size_t workers = 4;
    FileAnalyser analyse;                 // the real one runs MediaInfo
    JobClock clock = steady_job_clock();  // job time and per-file time
    std::FILE* diagnostics = stderr;      // where slow analyses are reported
};

// The background part of a scan: scan:counting, the listing, scan:begin, the analysis on
// the pool (failures become records with their text as the warning), scan:done.
std::expected<std::vector<MediaRecord>, std::string> run_scan_job(const ScanSetup& setup,
                                                                  const std::atomic<bool>& cancel,
                                                                  EventSink& events);

// The scan_paths command: lists and analyses the files, with events; answers the records
// in path order or fails with one text. Blocks until the scan ends.
std::expected<std::vector<MediaRecord>, std::string> scan_paths(const ScanRequest& request,
                                                                EventSink& events);

}  // namespace kvr
