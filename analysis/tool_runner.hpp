#pragma once
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace kvr {

// The MediaInfo executable to run: KVR_MEDIAINFO when it is set, valid UTF-8 and names an
// existing path (a bare name in the current folder gets a "./" in front); else
// resources/mediainfo found by find_resource; else the bare name "mediainfo", searched on PATH
// when it is started. Never fails.
std::string locate_mediainfo();

// The MediaInfo executable to run, resolved once per process by locate_mediainfo (thread-safe).
const std::string& mediainfo_path();

// The arguments given to MediaInfo for one file: "--ParseSpeed=0" (only when not thorough),
// "--Output=JSON", then the path, made unmistakable as a file when it begins with a dash.
std::vector<std::string> mediainfo_arguments(const std::string& path, bool thorough);

// Runs MediaInfo on one file and parses its JSON report, or fails with one of the texts
// "Could not run MediaInfo (...)...", "MediaInfo exited with ...", "Could not parse MediaInfo JSON:
// ...".
std::expected<Json, std::string> run_mediainfo(const std::string& tool, const std::string& path,
                                               bool thorough);

// Parses a report printed by MediaInfo: one JSON document, white space around it allowed.
std::expected<Json, std::string> parse_report(std::string_view text);

}  // namespace kvr
