#include "analysis/probe.hpp"

namespace kvr {

std::expected<MediaRecord, std::string> probe_file(const std::string&) {
    return std::unexpected("probe_file is not available yet");
}

}  // namespace kvr
