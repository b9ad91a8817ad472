#pragma once
#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "analysis/media_record.hpp"

namespace kvr {

// The probe_file command: forces the tool path and the codec catalogue, then analyses one
// file with thorough parsing off, held to the time limit (none: the quick parse's default);
// a failed analysis fails with its text.
std::expected<MediaRecord, std::string> probe_file(
    const std::string& path, std::optional<std::chrono::seconds> time_limit = std::nullopt);

}  // namespace kvr
