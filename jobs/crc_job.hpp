#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "host/event_sink.hpp"
#include "host/json.hpp"

namespace kvr {

// The decoded arguments of compute_crcs.
struct CrcRequest {
    std::vector<std::string> paths;
    std::optional<std::uint64_t> concurrency;
};

// One hashed file: 8 upper-case hexadecimal digits, or "--------" when unreadable.
struct CrcResult {
    std::string path;
    std::string crc;
};

// {"path": ..., "crc": ...} in that order.
Json to_json(const CrcResult& result);

// The compute_crcs command: hashes the files, with events; answers the results in the
// order of the paths or fails with one text. Blocks until the job ends.
std::expected<std::vector<CrcResult>, std::string> compute_crcs(const CrcRequest& request,
                                                                EventSink& events);

}  // namespace kvr
