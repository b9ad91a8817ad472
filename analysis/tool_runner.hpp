#pragma once
#include <expected>
#include <string>

#include "host/json.hpp"

namespace kvr {

// The MediaInfo executable to run, resolved once per process (thread-safe).
const std::string& mediainfo_path();

// Runs MediaInfo on one file and parses its JSON report.
std::expected<Json, std::string> run_mediainfo(const std::string& tool, const std::string& path,
                                               bool thorough);

}  // namespace kvr
