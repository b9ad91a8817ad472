#pragma once
#include <expected>
#include <string>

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

}  // namespace kvr
