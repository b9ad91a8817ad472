#include "analysis/track_mapping.hpp"

#include "analysis/tool_runner.hpp"

namespace kvr {

std::expected<MediaRecord, std::string> analyze_file(const std::string& tool,
                                                     const std::string& path,
                                                     const CodecCatalogue& catalogue,
                                                     bool thorough) {
    auto report = run_mediainfo(tool, path, thorough);
    if (!report) return std::unexpected(std::move(report.error()));
    return map_report(*report, path, catalogue);
}

}  // namespace kvr
