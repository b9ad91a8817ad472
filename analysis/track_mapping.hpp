#pragma once
#include <expected>
#include <string>

#include "analysis/analyser_pool.hpp"
#include "analysis/codec_catalogue.hpp"
#include "analysis/media_record.hpp"
#include "analysis/report_mapping.hpp"
#include "analysis/tool_runner.hpp"

namespace kvr {

// Analyses one file with the given MediaInfo executable into a record (map_report of its
// report), or fails with one of run_mediainfo's texts, unchanged.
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
