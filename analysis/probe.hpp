#pragma once
#include <expected>
#include <string>

#include "analysis/media_record.hpp"

namespace kvr {

// The probe_file command: forces the tool path and the codec catalogue, then analyses one
// file with thorough parsing off; a failed analysis fails with its text.
std::expected<MediaRecord, std::string> probe_file(const std::string& path);

}  // namespace kvr
