#include "analysis/tool_runner.hpp"

namespace kvr {

const std::string& mediainfo_path() {
    static const std::string path = "mediainfo";
    return path;
}

std::expected<Json, std::string> run_mediainfo(const std::string&, const std::string&, bool) {
    return std::unexpected("run_mediainfo is not available yet");
}

}  // namespace kvr
