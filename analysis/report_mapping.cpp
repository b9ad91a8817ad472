#include "analysis/report_mapping.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "analysis/field_readers.hpp"
#include "core/path_order.hpp"
#include "core/text_utils.hpp"

namespace kvr {

namespace {

constexpr std::uint64_t k_max64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t k_max32 = std::numeric_limits<std::uint32_t>::max();

// What names a track's codec besides its codec id: MediaInfo's format name and the texts
// that narrow it (AAC's "LC SBR", MPEG Audio's "Layer 3", ProRes's "422 HQ").
struct FormatName {
    std::string format;
    std::string profile;
    std::string features;
    std::string version;
};

FormatName read_format_name(const Json& t) {
    return {text_field(t, {"Format"}).value_or(""), text_field(t, {"Format_Profile"}).value_or(""),
            text_field(t, {"Format_AdditionalFeatures"}).value_or(""),
            text_field(t, {"Format_Version"}).value_or("")};
}

// What the General track says about the file beyond the record's members.
struct GeneralFacts {
    bool seen = false;
    bool has_size = false;
    bool truncated = false;
    bool references_files = false;    // a playlist: its size and duration are its parts'
    std::uint64_t own_size = 0;       // a playlist's own bytes (General's "StreamSize")
    std::string expected_extensions;  // set when the extension does not fit the format
    std::uint64_t stream_bytes = 0;   // the stream sizes the report gives, added up
    std::uint64_t stream_bitrates = 0;
};

// A member of General's "extra" object.
std::optional<std::string> extra_text(const Json& t, std::string_view key) {
    if (!t.is_object()) return std::nullopt;
    const auto extra = t.find("extra");
    if (extra == t.end()) return std::nullopt;
    return text_field(*extra, {key});
}

void read_general(const Json& t, MediaRecord& r, GeneralFacts& facts) {
    r.file_type = text_field(t, {"Format"}).value_or("");
    // An ISO file whose major brand MediaInfo does not know is named by the brand itself
    // ("iso6", "dash", "cmfc"): it is MPEG-4 all the same, of that brand.
    const auto brand = text_field(t, {"CodecID"});
    r.brand.clear();
    if (brand && *brand == r.file_type && text_field(t, {"CodecID_Compatible"})) {
        r.file_type = "MPEG-4";
        r.brand = *brand;
    }
    r.size_bytes = number_field(t, {"FileSize"}).value_or(0);
    r.modified = text_field(t, {"File_Modified_Date_Local", "File_Modified_Date"}).value_or("");
    r.duration_ms = to_thousandths(t, "Duration", k_max64);
    r.overall_bitrate = number_field(t, {"OverallBitRate"}).value_or(0);
    r.comment = text_field(t, {"Comment"}).value_or("");
    r.title = text_field(t, {"Title", "Movie"}).value_or("");
    facts.seen = true;
    facts.has_size = number_field(t, {"FileSize"}).has_value();
    facts.own_size = number_field(t, {"StreamSize"}).value_or(0);
    const auto truncated = extra_text(t, "IsTruncated");
    facts.truncated = truncated && to_lower(*truncated) != "no";
    // MediaInfo lists the extensions it expects, separated by spaces.
    facts.expected_extensions.clear();
    if (const auto expected = extra_text(t, "FileExtension_Invalid")) {
        std::string_view rest = *expected;
        while (!(rest = trim_white(rest)).empty()) {
            const auto cut = rest.find(' ');
            if (!facts.expected_extensions.empty()) facts.expected_extensions += ", ";
            facts.expected_extensions += rest.substr(0, cut);
            rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut);
        }
    }
}

// True when the track holds an "Encryption" text other than none.
bool is_encrypted(const Json& t) {
    const auto encryption = text_field(t, {"Encryption"});
    return encryption && to_lower(*encryption) != "none";
}

// MediaInfo's "Rotation" (degrees, "90.000") as a quarter turn clockwise: 0, 90, 180 or 270.
std::uint16_t read_rotation(const Json& t) {
    const auto text = text_field(t, {"Rotation"});
    if (!text) return 0;
    const auto degrees = parse_decimal(*text);
    if (!degrees || !std::isfinite(*degrees)) return 0;
    const double quarters = std::round(std::fmod(*degrees, 360.0) / 90.0);
    return static_cast<std::uint16_t>((static_cast<int>(quarters) % 4 + 4) % 4 * 90);
}

// MediaInfo joins the values of several HDR layers with " / " ("Dolby Vision / SMPTE ST 2086").
std::vector<std::string> layers(const Json& t, std::string_view key) {
    std::vector<std::string> out;
    const auto text = text_field(t, {key});
    if (!text) return out;
    std::string_view rest = *text;
    while (true) {
        const auto cut = rest.find(" / ");
        out.emplace_back(trim_white(rest.substr(0, cut)));
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 3);
    }
    return out;
}

std::string_view layer(const std::vector<std::string>& values, std::size_t i) {
    return i < values.size() ? std::string_view(values[i]) : std::string_view();
}

// "Dolby Vision 8.1 (HDR10-compatible)": the profile from its codec string ("dvhe.08"), and
// for profile 8 the base layer it falls back to.
std::string dolby_vision_name(std::string_view profile, std::string_view compatibility) {
    std::string name = "Dolby Vision";
    const auto dot = profile.rfind('.');
    const auto digits = dot == std::string_view::npos ? profile : profile.substr(dot + 1);
    unsigned number = 0;
    bool any = false;
    for (const char c : digits) {
        if (c < '0' || c > '9' || number > 100) {
            any = false;
            break;
        }
        number = number * 10 + static_cast<unsigned>(c - '0');
        any = true;
    }
    if (!any) return name;
    name += fmt::format(" {}", number);
    if (number != 8) return name;
    const std::string lowered = to_lower(compatibility);
    if (lowered.starts_with("hdr10")) return name + ".1 (HDR10-compatible)";
    if (lowered.starts_with("sdr") || lowered.starts_with("bt.709"))
        return name + ".2 (SDR-compatible)";
    if (lowered.starts_with("hlg")) return name + ".4 (HLG-compatible)";
    return name;
}

// The HDR format by the name a user knows: "Dolby Vision 8.1 (HDR10-compatible)", "HDR10+",
// "HDR10", "HLG", "PQ"; another format MediaInfo names under its own name. Without HDR
// metadata, the transfer function that makes the video HDR (HLG, or PQ without mastering data).
std::optional<std::string> read_hdr(const Json& t) {
    const auto formats = layers(t, "HDR_Format");
    const auto compatibility = layers(t, "HDR_Format_Compatibility");
    const auto profiles = layers(t, "HDR_Format_Profile");
    for (std::size_t i = 0; i < formats.size(); ++i)
        if (formats[i].starts_with("Dolby Vision"))
            return dolby_vision_name(layer(profiles, i), layer(compatibility, i));
    const auto any_of = [](const std::vector<std::string>& values, std::string_view part) {
        for (const auto& v : values)
            if (v.find(part) != std::string::npos) return true;
        return false;
    };
    if (any_of(formats, "2094 App 4") || any_of(compatibility, "HDR10+")) return "HDR10+";
    if (any_of(formats, "2086") || any_of(compatibility, "HDR10")) return "HDR10";
    const auto transfer = text_field(t, {"transfer_characteristics"});
    if (transfer) {
        if (*transfer == "PQ" || transfer->starts_with("SMPTE ST 2084")) return "PQ";
        if (*transfer == "HLG" || transfer->starts_with("ARIB STD-B67")) return "HLG";
    }
    if (!formats.empty() && !formats.front().empty()) return formats.front();
    if (!compatibility.empty() && !compatibility.front().empty()) return compatibility.front();
    return std::nullopt;
}

// Profile and level as MediaInfo writes them together: "High@L4.1", "Main 10@L5.1@High",
// "Main@Main" (MPEG-2 names its levels).
std::string read_profile(const Json& t) {
    std::string out = text_field(t, {"Format_Profile"}).value_or("");
    if (out.empty()) return out;
    if (const auto level = text_field(t, {"Format_Level"})) {
        const bool numbered = (*level)[0] >= '0' && (*level)[0] <= '9';
        out += numbered ? "@L" : "@";
        out += *level;
    }
    if (const auto tier = text_field(t, {"Format_Tier"})) out += "@" + *tier;
    return out;
}

// "Progressive", "Interlaced TFF", "MBAFF": the scan type with the field order where it has one.
std::string read_scan_type(const Json& t) {
    std::string out = text_field(t, {"ScanType"}).value_or("");
    if (out.empty() || out == "Progressive") return out;
    if (const auto order = text_field(t, {"ScanOrder"})) out += " " + *order;
    return out;
}

// MediaInfo's "Yes"/"No" flags.
bool yes(const Json& t, std::string_view key) {
    const auto text = text_field(t, {key});
    return text && to_lower(*text) == "yes";
}

// Object-based sound: Dolby Atmos (E-AC-3 "JOC", TrueHD) or DTS:X, as MediaInfo reports it.
std::string read_object_audio(const Json& t) {
    const auto commercial = text_field(t, {"Format_Commercial_IfAny"}).value_or("");
    const auto features = text_field(t, {"Format_AdditionalFeatures"}).value_or("");
    if (commercial.find("Atmos") != std::string::npos || features.find("JOC") != std::string::npos)
        return "Atmos";
    if (commercial.find("DTS:X") != std::string::npos) return "DTS:X";
    // DTS-HD's "XLL X": the lossless stream with its DTS:X extension.
    const std::string_view rest = features;
    if (rest == "X" || rest.ends_with(" X") || rest.find(" X ") != std::string_view::npos)
        return "DTS:X";
    return {};
}

// The name people use for a subtitle format; MediaInfo gives a mix of format names and codec
// ids ("UTF-8", "S_TEXT/WEBVTT", "RLE").
std::string subtitle_name(std::string_view format, std::string_view codec_id) {
    const std::string f = to_lower(format);
    const std::string id = to_lower(codec_id);
    const auto has = [](const std::string& text, std::string_view part) {
        return text.find(part) != std::string::npos;
    };
    if (has(f, "webvtt") || has(id, "webvtt") || id == "wvtt") return "WebVTT";
    if (f == "ass" || has(id, "s_text/ass")) return "ASS";
    if (f == "ssa" || has(id, "s_text/ssa")) return "SSA";
    if (f == "pgs" || has(id, "hdmv/pgs")) return "PGS";
    if (f == "vobsub" || has(id, "vobsub") || f == "rle") return "VobSub";
    if (f == "subrip" || f == "utf-8" || has(id, "s_text/utf8")) return "SubRip";
    if (f == "timed text" || id == "tx3g" || f == "ttml" || id == "stpp") return "Timed Text";
    if (f.starts_with("eia-608") || f.starts_with("eia-708") || f.starts_with("cea-608") ||
        f.starts_with("cea-708"))
        return "CEA-608/708";
    if (f.starts_with("dvb")) return "DVB";
    if (f.starts_with("teletext")) return "Teletext";
    return {};
}

// The stream's bitrate as measured: MediaInfo's "BitRate", else its size over its duration.
// The rates a stream declares (nominal, maximum) are no measure of it.
std::uint64_t measured_bitrate(const Json& t) {
    if (const auto rate = number_field(t, {"BitRate"})) return *rate;
    const auto bytes = number_field(t, {"StreamSize"}).value_or(0);
    const auto duration_ms = to_thousandths(t, "Duration", k_max64);
    if (bytes == 0 || duration_ms == 0 || bytes > k_max64 / 8000) return 0;
    return bytes * 8000 / duration_ms;
}

VideoTrack read_video(const Json& t) {
    VideoTrack v;
    v.codec = codec_text(t).value_or("");
    v.codec_id = text_field(t, {"CodecID"}).value_or("");
    v.width = static_cast<std::uint32_t>(number_field(t, {"Width"}).value_or(0));
    v.height = static_cast<std::uint32_t>(number_field(t, {"Height"}).value_or(0));
    v.display_aspect =
        text_field(t, {"DisplayAspectRatio_String", "DisplayAspectRatio"}).value_or("");
    // A quick parse may give no measured rate; the rate the stream declares is then the best.
    for (const auto key : {"FrameRate", "FrameRate_Nominal", "FrameRate_Original"}) {
        v.frame_rate_milli = static_cast<std::uint32_t>(to_thousandths(t, key, k_max32));
        if (v.frame_rate_milli != 0) break;
    }
    // Without a measured rate the mode is a guess (a quick parse of Matroska or MPEG-TS says
    // "VFR" before it has seen any time stamps), so it is only kept beside a rate.
    if (to_thousandths(t, "FrameRate", k_max32) != 0)
        v.frame_rate_mode = text_field(t, {"FrameRate_Mode"}).value_or("");
    v.frame_count = number_field(t, {"FrameCount"});
    if (const auto depth = number_field(t, {"BitDepth"}))
        v.bit_depth = static_cast<std::uint8_t>(*depth);
    v.hdr_format = read_hdr(t);
    v.bitrate = measured_bitrate(t);
    v.bitrate_nominal = number_field(t, {"BitRate_Nominal"}).value_or(0);
    v.bitrate_maximum = number_field(t, {"BitRate_Maximum"}).value_or(0);
    v.size_bytes = number_field(t, {"StreamSize"}).value_or(0);
    v.rotation = read_rotation(t);
    v.profile = read_profile(t);
    v.chroma = text_field(t, {"ChromaSubsampling"}).value_or("");
    v.scan_type = read_scan_type(t);
    v.colour = {text_field(t, {"colour_primaries"}).value_or(""),
                text_field(t, {"transfer_characteristics"}).value_or(""),
                text_field(t, {"matrix_coefficients"}).value_or(""),
                text_field(t, {"colour_range"}).value_or("")};
    v.standard = text_field(t, {"Standard"}).value_or("");
    return v;
}

AudioTrack read_audio(const Json& t) {
    AudioTrack a;
    a.codec = codec_text(t).value_or("");
    a.codec_id = text_field(t, {"CodecID"}).value_or("");
    // MP4's object type 0xDD is Vorbis, which MediaInfo names after the Ogg container.
    if (a.codec == "Ogg" && to_lower(a.codec_id) == "mp4a-dd") a.codec = "Vorbis";
    a.language = text_field(t, {"Language"}).value_or("");
    a.channels = static_cast<std::uint16_t>(number_field(t, {"Channels"}).value_or(0));
    a.sample_rate = static_cast<std::uint32_t>(number_field(t, {"SamplingRate"}).value_or(0));
    // Opus always decodes at 48 kHz; the rate its header holds is what the encoder was fed.
    if (a.codec == "Opus") {
        if (a.sample_rate != 0 && a.sample_rate != 48000) a.input_sample_rate = a.sample_rate;
        a.sample_rate = 48000;
    }
    a.bitrate = measured_bitrate(t);
    a.bitrate_nominal = number_field(t, {"BitRate_Nominal"}).value_or(0);
    a.bitrate_maximum = number_field(t, {"BitRate_Maximum"}).value_or(0);
    a.bitrate_mode = text_field(t, {"BitRate_Mode"}).value_or("");
    a.duration_ms = to_thousandths(t, "Duration", k_max64);
    a.size_bytes = number_field(t, {"StreamSize"}).value_or(0);
    a.bit_depth = static_cast<std::uint16_t>(
        std::min<std::uint64_t>(number_field(t, {"BitDepth"}).value_or(0), 0xffff));
    a.channel_layout = text_field(t, {"ChannelLayout"}).value_or("");
    a.title = text_field(t, {"Title"}).value_or("");
    a.is_default = yes(t, "Default");
    a.forced = yes(t, "Forced");
    a.object_audio = read_object_audio(t);
    return a;
}

SubtitleTrack read_text(const Json& t) {
    SubtitleTrack s;
    s.codec = codec_text(t).value_or("");
    s.language = text_field(t, {"Language"}).value_or("");
    s.title = text_field(t, {"Title"}).value_or("");
    s.codec_friendly = subtitle_name(text_field(t, {"Format"}).value_or(""),
                                     text_field(t, {"CodecID"}).value_or(""));
    s.is_default = yes(t, "Default");
    s.forced = yes(t, "Forced");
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

const CodecEntry* lookup_by_format(const CodecCatalogue& catalogue, bool audio,
                                   const FormatName& name) {
    return lookup_format(catalogue, audio, name.format,
                         {name.profile, name.features, name.version});
}

// An MP4 codec id that carries an object type ("mp4v-6C" is JPEG, "mp4a-40-2" AAC): its first
// four characters do not name the codec.
bool has_object_type(std::string_view codec_id) {
    return codec_id.size() > 4 && codec_id[4] == '-';
}

template <typename Track>
void set_friendly(Track& track, const CodecEntry* entry) {
    if (entry == nullptr) return;
    track.codec_friendly = entry->name;
    track.codec_url = entry->url;
}

// True when the file's bytes cannot hold its duration: the stream sizes MediaInfo gives add up to
// far more than the file, or the file's bytes over the duration are far below what its streams'
// bitrates need. A cut file whose header still tells the whole length looks like this.
bool cannot_hold_duration(const MediaRecord& r, const GeneralFacts& general) {
    if (r.size_bytes == 0 || r.duration_ms < 1000) return false;
    constexpr std::uint64_t k_slack_bytes = 16 * 1024;  // headers, index and rounding
    if (general.stream_bytes > r.size_bytes + r.size_bytes / 4 + k_slack_bytes) return true;
    const double available =
        static_cast<double>(r.size_bytes) * 8000.0 / static_cast<double>(r.duration_ms);
    return available * 4 +
               static_cast<double>(k_slack_bytes) * 8000.0 / static_cast<double>(r.duration_ms) <
           static_cast<double>(general.stream_bitrates);
}

// "4:10" or "1:02:03": a duration as the grid shows it, for the warning's text.
std::string duration_text(std::uint64_t ms) {
    const auto seconds = ms / 1000;
    if (seconds >= 3600)
        return fmt::format("{}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

// A stream cannot run faster than the whole file: such a figure is not a measure of this file.
void keep_below_overall(MediaRecord& r) {
    if (r.overall_bitrate == 0) return;
    const auto limit = r.overall_bitrate + r.overall_bitrate / 20;  // rounding of either figure
    for (auto& video : r.video_tracks)
        if (video.bitrate > limit) video.bitrate = 0;
    for (auto& audio : r.audio)
        if (audio.bitrate > limit) audio.bitrate = 0;
}

// The chapters a Menu track lists: its "extra" members named by their start time
// ("_00_01_30_000"). An MPEG-TS program's Menu track has none.
std::uint32_t chapter_count(const Json& t) {
    const auto extra = t.find("extra");
    if (extra == t.end() || !extra->is_object()) return 0;
    std::uint32_t count = 0;
    for (const auto& [key, value] : extra->items()) {
        if (key.size() > 1 && key[0] == '_' && key[1] >= '0' && key[1] <= '9') ++count;
    }
    return count;
}

}  // namespace

bool uses_wave_format_tags(std::string_view container) {
    static constexpr std::array<std::string_view, 6> k_wave_tag_containers{
        "avi", "wave", "rf64", "wave64", "windows media", "amv"};
    const std::string lowered = to_lower(trim_white(container));
    for (const auto name : k_wave_tag_containers) {
        if (lowered == name) return true;
    }
    return false;
}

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
    GeneralFacts general;
    std::vector<FormatName> video_names;
    std::vector<FormatName> audio_names;
    for (const Json& track : *tracks) {
        const auto type = text_field(track, {"@type"});
        if (!type) continue;
        // A playlist (DASH, HLS, a reference MOV) reads its streams from the files it lists.
        if (*type != "General" && extra_text(track, "Source")) general.references_files = true;
        if (*type == "Video" || *type == "Audio") {
            general.stream_bytes += number_field(track, {"StreamSize"}).value_or(0);
            general.stream_bitrates += number_field(track, {"BitRate"}).value_or(0);
        }
        if (record.timecode.empty())
            record.timecode = text_field(track, {"TimeCode_FirstFrame"}).value_or("");
        if (*type == "General") {
            read_general(track, record, general);
            record.cover_art = yes(track, "Cover");
        } else if (*type == "Video") {
            record.video_tracks.push_back(read_video(track));
            video_names.push_back(read_format_name(track));
        } else if (*type == "Menu") {
            if (record.chapters == 0) record.chapters = chapter_count(track);
        } else if (*type == "Audio") {
            record.audio.push_back(read_audio(track));
            audio_names.push_back(read_format_name(track));
            // The catalogue names the codec the track was found to be (Vorbis, not Ogg).
            if (!audio_names.back().format.empty())
                audio_names.back().format = record.audio.back().codec;
        } else if (*type == "Text") {
            record.subtitles.push_back(read_text(track));
        }
        // Protected files carry "Encryption" on their stream tracks, not only on General.
        if (is_encrypted(track)) record.drm = true;
    }
    // One name per format, whatever the container: the entry for MediaInfo's format name comes
    // first, the codec id's entry only where the format has none.
    for (std::size_t i = 0; i < record.video_tracks.size(); ++i) {
        auto& video = record.video_tracks[i];
        video.display_aspect = turned_aspect(normalize_aspect(video.display_aspect),
                                             video.rotation == 90 || video.rotation == 270);
        const auto* entry = lookup_by_format(catalogue, false, video_names[i]);
        if (entry == nullptr && !has_object_type(video.codec_id))
            entry = lookup_video_codec(catalogue, video.codec_id);
        set_friendly(video, entry);
    }
    // Numeric audio ids are WAVE format tags only in the RIFF family and ASF; elsewhere the
    // same digits are MPEG-TS stream types, FLV sound ids or MP4 object types.
    const bool wave_tags = uses_wave_format_tags(record.file_type);
    for (std::size_t i = 0; i < record.audio.size(); ++i) {
        auto& audio = record.audio[i];
        const auto* entry = lookup_by_format(catalogue, true, audio_names[i]);
        if (entry == nullptr && wave_tags) entry = lookup_audio_codec(catalogue, audio.codec_id);
        set_friendly(audio, entry);
    }
    if (general.has_size && record.size_bytes == 0) {
        record.warnings.emplace_back(k_empty_file_warning);
    } else if (general.seen && record.video_tracks.empty() && record.audio.empty() &&
               record.subtitles.empty()) {
        record.warnings.emplace_back(k_no_streams_warning);
    }
    if (general.truncated) record.warnings.emplace_back(k_truncated_warning);
    // MediaInfo counts the listed files into a playlist's size; the file itself is what the
    // user has on disk (and what a copy or the trash moves).
    if (general.references_files && general.own_size != 0) record.size_bytes = general.own_size;
    if (!general.references_files && cannot_hold_duration(record, general))
        record.warnings.push_back(fmt::format("{}{}{}", k_duration_warning_start,
                                              duration_text(record.duration_ms),
                                              k_duration_warning_end));
    keep_below_overall(record);
    if (!record.video_tracks.empty()) record.video = record.video_tracks.front();
    if (!general.expected_extensions.empty()) {
        record.warnings.push_back(
            fmt::format("{}{}).", k_extension_warning_start, general.expected_extensions));
    }
    return record;
}

}  // namespace kvr
