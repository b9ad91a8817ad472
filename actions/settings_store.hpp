#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace kvr {

// Where the settings live: the per-user configuration folder, the application identifier,
// settings.json; "./settings.json" when no per-user folder can be found. Computed afresh.
std::filesystem::path settings_path();
// The settings text exactly as stored, or "{}" when there is none to read.
std::string load_settings();
// Stores the settings text exactly, creating the folder when needed.
std::expected<void, std::string> save_settings(const std::string& json);

}  // namespace kvr
