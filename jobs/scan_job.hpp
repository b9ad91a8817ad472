#pragma once
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "analysis/media_record.hpp"
#include "core/event_sink.hpp"
#include "jobs/discovery.hpp"
#include "jobs/job_runner.hpp"
#include "jobs/results_cache.hpp"

namespace kvr {

// Analyses one file (given as its path text) into a record, or fails with one text.
using FileAnalyser =
    std::function<std::expected<MediaRecord, std::string>(const std::string& path)>;

// One scan: what to list, how to analyse, and the seams the tests replace.
struct ScanSetup {
    std::vector<std::string> paths;
    bool recursive = true;
    bool thorough = false;  // MediaInfo's full parse instead of the quick one
    // How long MediaInfo may take on one file; none: the default of the parse mode.
    std::optional<std::chrono::seconds> time_limit;
    std::optional<ExtensionSet> custom_extensions;  // none: the catalogue's extensions
    std::size_t workers = k_default_workers;
    FileAnalyser analyse;                 // empty: the real one, which runs MediaInfo
    JobClock clock = steady_job_clock();  // job time and per-file time
    std::FILE* diagnostics = stderr;      // where slow analyses are reported
    // Told why the remembered results are not used (the scan goes on without them); written
    // to `diagnostics` when unset.
    std::function<void(const std::string&)> notice;
    // Reuse the remembered record of an unchanged file and remember new ones.
    bool remember = false;
    std::filesystem::path cache_file;                   // empty: default_results_cache_file()
    std::optional<AnalyserIdentity> analyser_identity;  // none: the real analyser's
    // Takes each record as it is made, with the index of its file in the listing; the scan
    // then answers no records itself.
    FileFinished<MediaRecord> on_record;
};

// The background part of a scan: scan:counting, the listing, scan:begin, the analysis on
// the pool (failures become records with their text as the warning), scan:done. A file
// whose analysis failed after a stop was requested is left out, like the files not started.
std::expected<std::vector<MediaRecord>, std::string> run_scan_job(const ScanSetup& setup,
                                                                  const std::stop_token& stop,
                                                                  EventSink& events);

// The scan_paths command: lists and analyses the files, with events; answers the records
// in path order or fails with one text. Blocks until the scan ends; a stop requested on `stop`
// ends the analyses in progress at once and starts no more.
std::expected<std::vector<MediaRecord>, std::string> scan_paths(ScanSetup setup,
                                                                std::stop_token stop,
                                                                EventSink& events);

}  // namespace kvr
