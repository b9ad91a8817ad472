#include "analysis/probe.hpp"

#include "analysis/analyser_pool.hpp"
#include "analysis/codec_catalogue.hpp"
#include "analysis/tool_runner.hpp"
#include "analysis/track_mapping.hpp"

namespace kvr {

std::expected<MediaRecord, std::string> probe_file(const std::string& path,
                                                   std::optional<std::chrono::seconds> time_limit) {
    const CodecCatalogue& catalogue = codec_catalogue();
    if (AnalyserPool* pool = analyser_pool())
        return analyze_file(*pool, path, catalogue, false, RunLimits{.time_limit = time_limit});
    const std::string& tool = mediainfo_path();
    return analyze_file(tool, path, catalogue, false, RunLimits{.time_limit = time_limit});
}

}  // namespace kvr
