#pragma once
#include <cstdint>
#include <expected>
#include <string>

#include "analysis/analyser_pool.hpp"
#include "analysis/codec_catalogue.hpp"
#include "analysis/media_record.hpp"
#include "analysis/report_mapping.hpp"
#include "analysis/tool_runner.hpp"

namespace kvr {

// Files up to this size whose quick parse leaves a shown figure empty are parsed again in full;
// a larger file keeps its quick record (a full parse of it is the thorough scan's work).
inline constexpr std::uint64_t k_second_pass_bytes = 256ull << 20;
// Files up to this size are parsed in full at once, even in a quick scan: MediaInfo reads a file
// this small in about the time it reads its headers (a 256 KiB MPEG-4 or Matroska file costs
// ~1-2 ms more, against ~7 ms for each helper run), and a second parse is never needed.
inline constexpr std::uint64_t k_full_parse_bytes = 256ull << 10;

// Keeps every quick analysis to its headers-only record (no full parse of a small file, no
// second pass), for the benchmarks that compare with it; only the test builds of the programs
// turn it on (KVR_QUICK_ONLY=1, build/test-programs/).
void keep_quick_records_only(bool on);

// True when a quick parse left a figure the grid shows empty although the file has streams: no
// duration, no overall bitrate, a video without bitrate, frame rate or frame-rate mode, an audio
// track without bitrate. A full parse of the file usually measures them.
bool needs_second_pass(const MediaRecord& record);

// Analyses one file with the given MediaInfo executable into a record (map_report of its
// report), or fails with one of run_mediainfo's texts, unchanged. A quick analysis of a file of
// up to k_full_parse_bytes is a full parse. A quick analysis whose record
// needs_second_pass parses a file of up to k_second_pass_bytes again in full, within the same
// time limit, and gives that record; when the second parse fails, the quick record stands.
std::expected<MediaRecord, std::string> analyze_file(const std::string& tool,
                                                     const std::string& path,
                                                     const CodecCatalogue& catalogue, bool thorough,
                                                     const RunLimits& limits = {});

// The same through a pool of kestrova-analyser helpers: the same record, the same texts.
std::expected<MediaRecord, std::string> analyze_file(AnalyserPool& pool, const std::string& path,
                                                     const CodecCatalogue& catalogue, bool thorough,
                                                     const RunLimits& limits = {});

// The record for a file from its report (or the report's failure, unchanged).
std::expected<MediaRecord, std::string> record_for(std::expected<Json, std::string> report,
                                                   const std::string& path,
                                                   const CodecCatalogue& catalogue);

}  // namespace kvr
