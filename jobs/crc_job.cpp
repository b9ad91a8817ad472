#include "jobs/crc_job.hpp"

namespace kvr {

Json to_json(const CrcResult& result) {
    Json j = Json::object();
    j["path"] = result.path;
    j["crc"] = result.crc;
    return j;
}

std::expected<std::vector<CrcResult>, std::string> compute_crcs(const CrcRequest&, EventSink&) {
    return std::unexpected("compute_crcs is not available yet");
}

}  // namespace kvr
