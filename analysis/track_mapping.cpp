#include "analysis/track_mapping.hpp"

#include "analysis/tool_runner.hpp"
#include "core/path_order.hpp"
#include "core/path_text.hpp"

namespace kvr {

std::expected<MediaRecord, std::string> analyze_file(const std::string& tool,
                                                     const std::string& path,
                                                     const CodecCatalogue& catalogue, bool thorough,
                                                     const RunLimits& limits) {
    auto report = run_mediainfo(tool, path, thorough, limits);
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
