#pragma once
#include <string>
#include <string_view>

#include "analysis/codec_catalogue.hpp"
#include "analysis/media_record.hpp"
#include "core/json.hpp"

namespace kvr {

// The warning of a report that holds no track list.
inline constexpr std::string_view k_no_tracks_warning =
    "MediaInfo returned no tracks for this file.";
// The warnings that explain a record with little or doubtful content.
inline constexpr std::string_view k_empty_file_warning = "The file is empty.";
inline constexpr std::string_view k_no_streams_warning =
    "MediaInfo found no audio or video in this file.";
inline constexpr std::string_view k_truncated_warning =
    "The file appears to be truncated; duration and bitrate may be wrong.";
// Around the duration the header gives ("4:10"), for a file too small to hold it.
inline constexpr std::string_view k_duration_warning_start = "The duration in the file's header (";
inline constexpr std::string_view k_duration_warning_end = ") is longer than its data can hold.";
// Followed by the extensions MediaInfo expects for the format, then ").".
inline constexpr std::string_view k_extension_warning_start =
    "The extension does not match the format (expected: ";

// True when the container (MediaInfo's General "Format") stores audio codec ids as WAVE
// format tags: the RIFF family and ASF.
bool uses_wave_format_tags(std::string_view container);

// Maps a MediaInfo JSON report onto a record; never fails, whatever the report's shape.
MediaRecord map_report(const Json& report, const std::string& path,
                       const CodecCatalogue& catalogue);

}  // namespace kvr
