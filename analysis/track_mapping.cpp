#include "analysis/track_mapping.hpp"

#include "analysis/tool_runner.hpp"
#include "core/path_order.hpp"
#include "core/path_text.hpp"

namespace kvr {

std::expected<MediaRecord, std::string> analyze_file(const std::string& tool,
                                                     const std::string& path,
                                                     const CodecCatalogue& catalogue, bool thorough,
                                                     const RunLimits& limits) {
    return record_for(run_mediainfo(tool, path, thorough, limits), path, catalogue);
}

std::expected<MediaRecord, std::string> analyze_file(AnalyserPool& pool, const std::string& path,
                                                     const CodecCatalogue& catalogue, bool thorough,
                                                     const RunLimits& limits) {
    return record_for(pool.analyse(path, thorough, limits), path, catalogue);
}

std::expected<MediaRecord, std::string> record_for(std::expected<Json, std::string> report,
                                                   const std::string& path,
                                                   const CodecCatalogue& catalogue) {
    if (!report) return std::unexpected(std::move(report.error()));
    auto record = map_report(*report, path, catalogue);
    if (path_needs_escape(path)) {
        // The record carries the path as text that maps back to exactly these bytes.
        record.path = path_to_text(path);
        record.file_name = std::string(final_name(record.path).value_or(""));
    }
    return record;
}

}  // namespace kvr
