#include "analysis/report_mapping.hpp"

#include <limits>

#include "analysis/field_readers.hpp"
#include "core/path_order.hpp"
#include "core/text_utils.hpp"

namespace kvr {

namespace {

constexpr std::uint64_t k_max64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t k_max32 = std::numeric_limits<std::uint32_t>::max();

void read_general(const Json& t, MediaRecord& r) {
    r.file_type = text_field(t, {"Format"}).value_or("");
    r.size_bytes = number_field(t, {"FileSize"}).value_or(0);
    r.modified = text_field(t, {"File_Modified_Date_Local", "File_Modified_Date"}).value_or("");
    r.duration_ms = to_thousandths(t, "Duration", k_max64);
    r.overall_bitrate = number_field(t, {"OverallBitRate"}).value_or(0);
    r.comment = text_field(t, {"Comment", "Title"}).value_or("");
    const auto encryption = text_field(t, {"Encryption"});
    r.drm = encryption && to_lower(*encryption) != "none";
}

VideoTrack read_video(const Json& t) {
    VideoTrack v;
    v.codec = codec_text(t).value_or("");
    v.codec_id = text_field(t, {"CodecID"}).value_or("");
    v.width = static_cast<std::uint32_t>(number_field(t, {"Width"}).value_or(0));
    v.height = static_cast<std::uint32_t>(number_field(t, {"Height"}).value_or(0));
    v.display_aspect =
        text_field(t, {"DisplayAspectRatio_String", "DisplayAspectRatio"}).value_or("");
    v.frame_rate_milli = static_cast<std::uint32_t>(to_thousandths(t, "FrameRate", k_max32));
    v.frame_count = number_field(t, {"FrameCount"});
    if (const auto depth = number_field(t, {"BitDepth"}))
        v.bit_depth = static_cast<std::uint8_t>(*depth);
    v.hdr_format = text_field(t, {"HDR_Format", "HDR_Format_Compatibility"});
    v.bitrate = number_field(t, {"BitRate", "BitRate_Nominal", "BitRate_Maximum"}).value_or(0);
    v.size_bytes = number_field(t, {"StreamSize"}).value_or(0);
    return v;
}

AudioTrack read_audio(const Json& t) {
    AudioTrack a;
    a.codec = codec_text(t).value_or("");
    a.codec_id = text_field(t, {"CodecID"}).value_or("");
    a.language = text_field(t, {"Language"}).value_or("");
    a.channels = static_cast<std::uint16_t>(number_field(t, {"Channels"}).value_or(0));
    a.sample_rate = static_cast<std::uint32_t>(number_field(t, {"SamplingRate"}).value_or(0));
    a.bitrate = number_field(t, {"BitRate", "BitRate_Nominal"}).value_or(0);
    a.bitrate_mode = text_field(t, {"BitRate_Mode"}).value_or("");
    a.duration_ms = to_thousandths(t, "Duration", k_max64);
    a.size_bytes = number_field(t, {"StreamSize"}).value_or(0);
    return a;
}

SubtitleTrack read_text(const Json& t) {
    SubtitleTrack s;
    s.codec = codec_text(t).value_or("");
    s.language = text_field(t, {"Language"}).value_or("");
    s.title = text_field(t, {"Title"}).value_or("");
    return s;
}

// The report's track array, or nothing when the report has no such list.
const Json* track_list(const Json& report) {
    if (!report.is_object()) return nullptr;
    const auto media = report.find("media");
    if (media == report.end() || !media->is_object()) return nullptr;
    const auto tracks = media->find("track");
    if (tracks == media->end() || !tracks->is_array()) return nullptr;
    return &*tracks;
}

}  // namespace

MediaRecord map_report(const Json& report, const std::string& path,
                       const CodecCatalogue& catalogue) {
    MediaRecord record;
    record.path = path;
    record.file_name = std::string(final_name(path).value_or(""));
    const Json* tracks = track_list(report);
    if (tracks == nullptr) {
        record.warnings.emplace_back(k_no_tracks_warning);
        return record;
    }
    for (const Json& track : *tracks) {
        const auto type = text_field(track, {"@type"});
        if (!type) continue;
        if (*type == "General") {
            read_general(track, record);
        } else if (*type == "Video") {
            if (!record.video) record.video = read_video(track);
        } else if (*type == "Audio") {
            record.audio.push_back(read_audio(track));
        } else if (*type == "Text") {
            record.subtitles.push_back(read_text(track));
        }
    }
    if (record.video) {
        auto& video = *record.video;
        video.display_aspect = normalize_aspect(video.display_aspect);
        if (const auto* entry = lookup_video_codec(catalogue, video.codec_id)) {
            video.codec_friendly = entry->name;
            video.codec_url = entry->url;
        }
    }
    for (auto& audio : record.audio) {
        if (const auto* entry = lookup_audio_codec(catalogue, audio.codec_id)) {
            audio.codec_friendly = entry->name;
            audio.codec_url = entry->url;
        }
    }
    return record;
}

}  // namespace kvr
