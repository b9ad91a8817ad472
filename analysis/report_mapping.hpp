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

// Maps a MediaInfo JSON report onto a record; never fails, whatever the report's shape.
MediaRecord map_report(const Json& report, const std::string& path,
                       const CodecCatalogue& catalogue);

}  // namespace kvr
