#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace kvr {

// Where the settings live: the per-user configuration folder, the application identifier,
// settings.json; "./settings.json" when no per-user folder can be found. Computed afresh.
std::filesystem::path settings_path();
// The settings text exactly as stored, or "{}" when there is none to read (nor anything but a
// regular file: a FIFO in its place never holds the caller).
std::string load_settings();
// Stores the settings text exactly, creating the folder when needed, as one step: a reader
// sees the old settings or the new, and a failed save keeps the old. Something other than a
// regular file in the settings file's place is refused and left alone.
std::expected<void, std::string> save_settings(const std::string& json);

}  // namespace kvr
