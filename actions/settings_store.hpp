#pragma once
#include <expected>
#include <string>

namespace kvr {

// The settings text exactly as stored, or "{}" when there is none to read.
std::string load_settings();
// Stores the settings text exactly, creating the folder when needed.
std::expected<void, std::string> save_settings(const std::string& json);

}  // namespace kvr
