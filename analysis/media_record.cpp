#include "analysis/media_record.hpp"

#include "platform/paths.hpp"

namespace kvr {

namespace {

template <typename T>
Json optional_json(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace

std::string file_name_of(std::string_view path) {
    // The last real component, split at the platform's separators only (on Linux "a\\b.mkv"
    // is one name): trailing separators and "." components are skipped, and a path that ends
    // in a root or ".." names no file.
    std::string_view last;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto cut = path.find_first_of(platform::path_separators(), start);
        const auto end = cut == std::string_view::npos ? path.size() : cut;
        const auto part = path.substr(start, end - start);
        if (!part.empty() && part != ".") last = part;
        if (cut == std::string_view::npos) break;
        start = cut + 1;
    }
    if (last == "..") return {};
    return std::string(last);
}

MediaRecord failure_record(std::string path, std::string failure_text) {
    MediaRecord record;
    record.file_name = file_name_of(path);
    record.path = std::move(path);
    record.warnings.push_back(std::move(failure_text));
    return record;
}

Json to_json(const VideoTrack& t) {
    Json j = Json::object();
    j["codec"] = t.codec;
    j["codecId"] = t.codec_id;
    j["codecFriendly"] = t.codec_friendly;
    j["codecUrl"] = t.codec_url;
    j["width"] = t.width;
    j["height"] = t.height;
    j["displayAspect"] = t.display_aspect;
    j["frameRateMilli"] = t.frame_rate_milli;
    j["frameCount"] = optional_json(t.frame_count);
    j["bitDepth"] = t.bit_depth ? Json(static_cast<unsigned>(*t.bit_depth)) : Json(nullptr);
    j["hdrFormat"] = optional_json(t.hdr_format);
    j["bitrate"] = t.bitrate;
    j["sizeBytes"] = t.size_bytes;
    return j;
}

Json to_json(const AudioTrack& t) {
    Json j = Json::object();
    j["codec"] = t.codec;
    j["codecId"] = t.codec_id;
    j["codecFriendly"] = t.codec_friendly;
    j["codecUrl"] = t.codec_url;
    j["language"] = t.language;
    j["channels"] = t.channels;
    j["sampleRate"] = t.sample_rate;
    j["bitrate"] = t.bitrate;
    j["bitrateMode"] = t.bitrate_mode;
    j["durationMs"] = t.duration_ms;
    j["sizeBytes"] = t.size_bytes;
    return j;
}

Json to_json(const SubtitleTrack& t) {
    Json j = Json::object();
    j["codec"] = t.codec;
    j["language"] = t.language;
    j["title"] = t.title;
    return j;
}

Json to_json(const MediaRecord& r) {
    Json j = Json::object();
    j["path"] = r.path;
    j["fileName"] = r.file_name;
    j["fileType"] = r.file_type;
    j["sizeBytes"] = r.size_bytes;
    j["modified"] = r.modified;
    j["durationMs"] = r.duration_ms;
    j["overallBitrate"] = r.overall_bitrate;
    j["drm"] = r.drm;
    j["comment"] = r.comment;
    j["crc"] = optional_json(r.crc);
    j["video"] = r.video ? to_json(*r.video) : Json(nullptr);
    j["audio"] = Json::array();
    for (const auto& a : r.audio) j["audio"].push_back(to_json(a));
    j["subtitles"] = Json::array();
    for (const auto& s : r.subtitles) j["subtitles"].push_back(to_json(s));
    j["warnings"] = r.warnings;
    return j;
}

Json to_json(const std::vector<MediaRecord>& records) {
    Json j = Json::array();
    for (const auto& r : records) j.push_back(to_json(r));
    return j;
}

}  // namespace kvr
