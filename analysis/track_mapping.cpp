#include "analysis/track_mapping.hpp"

namespace kvr {

std::expected<MediaRecord, std::string> analyze_file(const std::string&, const std::string&,
                                                     const CodecCatalogue&, bool) {
    return std::unexpected("analyze_file is not available yet");
}

}  // namespace kvr
