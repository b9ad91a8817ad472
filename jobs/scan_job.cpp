#include "jobs/scan_job.hpp"

namespace kvr {

std::expected<std::vector<MediaRecord>, std::string> scan_paths(const ScanRequest&, EventSink&) {
    return std::unexpected("scan_paths is not available yet");
}

}  // namespace kvr
