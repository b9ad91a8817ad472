#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "analysis/media_record.hpp"
#include "host/event_sink.hpp"

namespace kvr {

// The decoded arguments of scan_paths.
struct ScanRequest {
    std::vector<std::string> paths;
    bool recursive = true;
    std::optional<std::uint64_t> concurrency;
    std::optional<bool> thorough;
    std::optional<std::vector<std::string>> extensions;
};

// The scan_paths command: lists and analyses the files, with events; answers the records
// in path order or fails with one text. Blocks until the scan ends.
std::expected<std::vector<MediaRecord>, std::string> scan_paths(const ScanRequest& request,
                                                                EventSink& events);

}  // namespace kvr
