/*
 * Turns MediaInfo's JSON report of one file into a MediaRecord and decides whether one run is
 * enough. Both analyze_file overloads settle the time limit, wrap their way of running MediaInfo
 * in a callable and hand it to analyse_in_passes, which picks quick or full parsing from the
 * file's size and from what the first record lacks. Reports and failures alike pass through
 * record_for. The one piece of shared state is the process-wide quick-only switch.
 */
#include "analysis/track_mapping.hpp"

#include <atomic>
#include <filesystem>
#include <string_view>

#include "analysis/tool_runner.hpp"
#include "core/path_order.hpp"
#include "core/path_text.hpp"

namespace kvr {

namespace {

// Read once at the start of each analysis, so a change applies to files begun after it. It guards
// no other data, so a relaxed load is enough.
std::atomic<bool> g_quick_records_only{false};

// `parse(full)` is one MediaInfo run: a full one for a small file, else a quick one first and a
// full one when the quick record needs_second_pass and the file is small enough.
template <typename Parse>
std::expected<MediaRecord, std::string> analyse_in_passes(Parse&& parse, const std::string& path,
                                                          const CodecCatalogue& catalogue,
                                                          bool thorough) {
    const bool quick_only = g_quick_records_only.load(std::memory_order_relaxed);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // A size that cannot be read counts as not small, so such a file gets the quick parse first
    // and line by line below keeps that record.
    const bool small = !error && size <= k_full_parse_bytes;
    auto record = record_for(parse(thorough || (small && !quick_only)), path, catalogue);
    // A 100 KiB file has just had its full parse and returns here; a 100 MiB file whose audio
    // bitrate is 0 goes on to a second run; a 300 MiB one stops at the next test.
    if (thorough || small || quick_only || !record || !needs_second_pass(*record)) return record;
    if (error || size > k_second_pass_bytes) return record;
    auto full = record_for(parse(true), path, catalogue);
    // The second run's error text is dropped, because the quick record is still usable.
    return full ? std::move(full) : std::move(record);
}

}  // namespace

void keep_quick_records_only(bool on) { g_quick_records_only.store(on); }

bool needs_second_pass(const MediaRecord& r) {
    // Comes before the duration test, so a file without video or audio streams is not parsed twice
    // for its zero duration.
    if (!r.video && r.audio.empty()) return false;
    if (r.duration_ms == 0 || r.overall_bitrate == 0) return true;
    if (r.video && (r.video->bitrate == 0 || r.video->frame_rate_milli == 0 ||
                    r.video->frame_rate_mode.empty()))
        return true;
    for (const auto& audio : r.audio)
        if (audio.bitrate == 0) return true;
    return false;
}

std::expected<MediaRecord, std::string> analyze_file(const std::string& tool,
                                                     const std::string& path,
                                                     const CodecCatalogue& catalogue, bool thorough,
                                                     const RunLimits& limits) {
    // The full parse of a quick scan keeps the quick parse's time limit.
    RunLimits same = limits;
    // Filled in here because the second pass runs with full set, and a limit left empty would then
    // fall back to the thorough default of 600 seconds instead of 60.
    same.time_limit =
        limits.time_limit.value_or(thorough ? k_thorough_time_limit : k_quick_time_limit);
    return analyse_in_passes([&](bool full) { return run_mediainfo(tool, path, full, same); }, path,
                             catalogue, thorough);
}

std::expected<MediaRecord, std::string> analyze_file(AnalyserPool& pool, const std::string& path,
                                                     const CodecCatalogue& catalogue, bool thorough,
                                                     const RunLimits& limits) {
    RunLimits same = limits;
    same.time_limit =
        limits.time_limit.value_or(thorough ? k_thorough_time_limit : k_quick_time_limit);
    return analyse_in_passes([&](bool full) { return pool.analyse(path, full, same); }, path,
                             catalogue, thorough);
}

std::expected<MediaRecord, std::string> record_for(std::expected<Json, std::string> report,
                                                   const std::string& path,
                                                   const CodecCatalogue& catalogue) {
    if (!report) return std::unexpected(std::move(report.error()));
    auto record = map_report(*report, path, catalogue);
    if (path_needs_escape(path)) {
        // The record carries the path as text that maps back to exactly these bytes.
        record.path = path_to_text(path);
        // Taken from the converted path, so that both fields spell the name alike; empty when the
        // path has no final name.
        record.file_name = std::string(final_name(record.path).value_or(""));
    }
    return record;
}

}  // namespace kvr
