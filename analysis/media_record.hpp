#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace kvr {

// How a video's colours are described, as MediaInfo names them ("BT.709", "PQ", "Limited");
// empty where the stream says nothing.
struct ColourDescription {
    std::string primaries;
    std::string transfer;
    std::string matrix;
    std::string range;
};

// One video track of a file.
struct VideoTrack {
    std::string codec;
    std::string codec_id;
    std::string codec_friendly;
    std::string codec_url;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string display_aspect;
    std::uint32_t frame_rate_milli = 0;
    std::optional<std::uint64_t> frame_count;
    std::optional<std::uint8_t> bit_depth;
    std::optional<std::string> hdr_format;
    std::uint64_t bitrate = 0;
    std::uint64_t size_bytes = 0;
    // Degrees clockwise the picture is turned for display: 0, 90, 180 or 270.
    std::uint16_t rotation = 0;
    // "VFR" or "CFR" when MediaInfo measured the frame rate, else empty.
    std::string frame_rate_mode;
    // The rates the stream declares (0: none), shown apart from the measured `bitrate`.
    std::uint64_t bitrate_nominal = 0;
    std::uint64_t bitrate_maximum = 0;
    // Profile and level as MediaInfo writes them together ("High@L4.1", "Main@Main").
    std::string profile;
    // Chroma subsampling ("4:2:0", "4:2:2").
    std::string chroma;
    // "Progressive", "Interlaced TFF", "MBAFF" ...: the scan type with its field order.
    std::string scan_type;
    ColourDescription colour;
    // "PAL" or "NTSC" where the stream says.
    std::string standard;
};

// One audio track.
struct AudioTrack {
    std::string codec;
    std::string codec_id;
    std::string codec_friendly;
    std::string codec_url;
    std::string language;
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint64_t bitrate = 0;
    std::string bitrate_mode;
    std::uint64_t duration_ms = 0;
    std::uint64_t size_bytes = 0;
    // The rates the stream declares (0: none), shown apart from the measured `bitrate`.
    std::uint64_t bitrate_nominal = 0;
    std::uint64_t bitrate_maximum = 0;
    // The rate the encoder was fed where it differs from the decoded `sample_rate` (Opus
    // always decodes at 48 kHz); 0 otherwise.
    std::uint32_t input_sample_rate = 0;
    // Bits per sample where the format has them (0: none).
    std::uint16_t bit_depth = 0;
    // The speakers in stream order ("L R C LFE Ls Rs").
    std::string channel_layout;
    std::string title;
    bool is_default = false;
    bool forced = false;
    // Object-based sound the stream carries: "Atmos" or "DTS:X"; else empty.
    std::string object_audio;
};

// One subtitle (text) track.
struct SubtitleTrack {
    std::string codec;
    std::string language;
    std::string title;
    // The format's common name ("SubRip", "WebVTT", "PGS"); empty when it has none.
    std::string codec_friendly;
    bool is_default = false;
    bool forced = false;
};

// One analysed file: the only description of a file the interface ever sees.
struct MediaRecord {
    std::string path;
    std::string file_name;
    std::string file_type;
    std::uint64_t size_bytes = 0;
    std::string modified;
    std::uint64_t duration_ms = 0;
    std::uint64_t overall_bitrate = 0;
    bool drm = false;
    std::string comment;
    std::string title;  // the file's own title (a movie's name), apart from its comment
    std::optional<std::string> crc;  // the host always leaves it empty
    std::optional<VideoTrack> video;
    std::vector<AudioTrack> audio;
    std::vector<SubtitleTrack> subtitles;
    std::vector<std::string> warnings;
    // The MP4 brand that names the file's flavour ("iso6", "dash", "cmfc") where the container
    // is given as "MPEG-4"; else empty.
    std::string brand;
    // Every video track in file order; the first is also `video`.
    std::vector<VideoTrack> video_tracks;
    std::uint32_t chapters = 0;
    // The first timecode the file gives ("01:00:00:00"), else empty.
    std::string timecode;
    bool cover_art = false;
};

// The record for a file whose analysis failed: path and name set, the failure as its only warning.
MediaRecord failure_record(std::string path, std::string failure_text);

// JSON object with every member in its fixed order.
Json to_json(const VideoTrack& track);
Json to_json(const AudioTrack& track);
Json to_json(const SubtitleTrack& track);
Json to_json(const ColourDescription& colour);
Json to_json(const MediaRecord& record);
// The record a JSON object of to_json(record) describes; none when a member is missing or of
// another type.
std::optional<MediaRecord> record_from_json(const Json& value);
// JSON array of records, in list order.
Json to_json(const std::vector<MediaRecord>& records);
// The same array written straight to compact JSON text, byte for byte what serialising
// to_json(records) for the wire gives (invalid UTF-8 in texts replaced by U+FFFD), without
// building the JSON value first: for 100,000 records several times faster.
std::string to_json_text(const std::vector<MediaRecord>& records);
// The same records with each member's name written once: {"layout": [...], "rows": [...]},
// where a row lists a record's values in the order of the layout (nested parts likewise).
// About half the bytes of to_json_text: for the window's own large answers.
std::string to_positional_json_text(const std::vector<MediaRecord>& records);
// The layout of that form as JSON text, and one record's row appended to `out`.
std::string positional_layout_text();
void append_positional_row(std::string& out, const MediaRecord& record);

}  // namespace kvr
