// The mapping on real media: every fixture file through the installed mediainfo and the shipped
// catalogue, checked against what a user should see.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "analysis/codec_catalogue.hpp"
#include "analysis/field_readers.hpp"
#include "analysis/report_mapping.hpp"
#include "analysis/tool_runner.hpp"
#include "analysis/track_mapping.hpp"

namespace kvr {
namespace {

const std::string k_media = KVR_FIXTURES_DIR "/media/";

const CodecCatalogue& shipped_catalogue() {
    static const CodecCatalogue catalogue =
        load_codec_catalogue_file(KVR_PROJECT_DIR "/resources/codecs.xml");
    return catalogue;
}

struct Expected {
    std::string file;
    std::string video;  // friendly video name; empty: no video track
    std::vector<std::string> audio;
    std::vector<std::string> warnings = {};
    bool drm = false;
    std::optional<std::string> hdr = std::nullopt;
    std::string aspect = "";
    std::uint16_t rotation = 0;
    std::uint32_t frame_rate_milli = 0;
    std::string frame_rate_mode = "";
};

const std::string k_no_streams(k_no_streams_warning);

const std::vector<Expected> k_fixtures = {
    {.file = "aac_adts.aac", .video = "", .audio = {"AAC LC"}},
    {.file = "avc_aac_mp2.ts",
     .video = "H.264 / AVC",
     .audio = {"AAC LC", "MPEG Audio Layer 2 (MP2)"},
     .aspect = "16:9"},
    {.file = "avc_aac.flv",
     .video = "H.264 / AVC",
     .audio = {"AAC LC"},
     .aspect = "16:9",
     .frame_rate_milli = 25000,
     .frame_rate_mode = "CFR"},
    {.file = "h263_mp3.flv",
     .video = "Sorenson Spark (H.263)",
     .audio = {"MPEG Audio Layer 3 (MP3)"},
     .aspect = "16:9",
     .frame_rate_milli = 25000,
     .frame_rate_mode = "CFR"},
    {.file = "hevc_ac3_eac3_dts.ts",
     .video = "H.265 / HEVC",
     .audio = {"AC-3 (Dolby Digital)", "E-AC-3 (Dolby Digital Plus)", "DTS"},
     .aspect = "16:9",
     .frame_rate_milli = 25000},
    {.file = "avc_ac3_eac3_dts.mkv",
     .video = "H.264 / AVC",
     .audio = {"AC-3 (Dolby Digital)", "E-AC-3 (Dolby Digital Plus)", "DTS"},
     .aspect = "16:9",
     // A quick parse of this Matroska file gives no rate at all, and a guessed mode.
     .frame_rate_milli = 0},
    {.file = "cenc_avc_aac.mp4",
     .video = "H.264 / AVC",
     .audio = {"AAC LC"},
     .drm = true,
     .aspect = "16:9",
     .frame_rate_milli = 25000,
     .frame_rate_mode = "CFR"},
    {.file = "hlg_hevc.mp4",
     .video = "H.265 / HEVC",
     .audio = {},
     .hdr = "HLG",
     .aspect = "16:9",
     .frame_rate_milli = 25000,
     .frame_rate_mode = "CFR"},
    {.file = "pq_hevc.mkv",
     .video = "H.265 / HEVC",
     .audio = {},
     .hdr = "PQ",
     .aspect = "16:9",
     .frame_rate_milli = 25000},  // the stream's declared (original) rate
    {.file = "hdr10_hevc.mp4",
     .video = "H.265 / HEVC",
     .audio = {},
     .hdr = "SMPTE ST 2086",
     .aspect = "16:9",
     .frame_rate_milli = 25000,
     .frame_rate_mode = "CFR"},
    {.file = "rotated_90.mp4",
     .video = "H.264 / AVC",
     .audio = {},
     .aspect = "9:16",
     .rotation = 90,
     .frame_rate_milli = 30000,
     .frame_rate_mode = "CFR"},
    {.file = "portrait_9x16.mp4",
     .video = "H.264 / AVC",
     .audio = {},
     .aspect = "9:16",
     .frame_rate_milli = 30000,
     .frame_rate_mode = "CFR"},
    {.file = "wide_640x352.mkv",
     .video = "H.264 / AVC",
     .audio = {},
     .aspect = "16:9",
     .frame_rate_milli = 0},
    {.file = "vfr_avc.mp4",
     .video = "H.264 / AVC",
     .audio = {},
     .aspect = "16:9",
     .frame_rate_milli = 23571,
     .frame_rate_mode = "VFR"},
    {.file = "truncated.avi",
     .video = "MPEG-4 Part 2 Visual",
     .audio = {},
     .warnings = {std::string(k_truncated_warning)},
     .aspect = "4:3",
     .frame_rate_milli = 25000},
    {.file = "truncated.mp4",
     .video = "H.264 / AVC",
     .audio = {"AAC LC"},
     .warnings = {std::string(k_truncated_warning)},
     .aspect = "16:9",
     .frame_rate_milli = 23976,
     .frame_rate_mode = "CFR"},
    {.file = "wrong_extension.mp3",
     .video = "",
     .audio = {"AAC LC"},
     .warnings = {"The extension does not match the format (expected: aac, aacp, adts)."}},
    {.file = "empty.mp4",
     .video = "",
     .audio = {},
     .warnings = {std::string(k_empty_file_warning)}},
    {.file = "no_stream.ogg", .video = "", .audio = {}, .warnings = {k_no_streams}},
    {.file = "not_video.mkv", .video = "", .audio = {}, .warnings = {k_no_streams}},
    {.file = "xvid_mp3.avi",
     .video = "MPEG-4 Part 2 Visual",
     .audio = {"MPEG Audio Layer 3 (MP3)"},
     .aspect = "4:3",
     .frame_rate_milli = 25000},
    {.file = "wmv2_wma.wmv",
     .video = "Windows Media Video 8",
     .audio = {"Windows Media Audio 2"},
     .aspect = "4:3",
     .frame_rate_milli = 25000},
    {.file = "h264_aac.mp4",
     .video = "H.264 / AVC",
     .audio = {"AAC LC"},
     .aspect = "16:9",
     .frame_rate_milli = 23976,
     .frame_rate_mode = "CFR"},
    {.file = "hevc10_two_audio.mkv",
     .video = "H.265 / HEVC",
     .audio = {"Opus", "AC-3 (Dolby Digital)"},
     .aspect = "16:9",
     .frame_rate_milli = 25000},
    {.file = "vp9_opus.webm",
     .video = "VP9",
     .audio = {"Opus"},
     .aspect = "16:9",
     .frame_rate_milli = 30000,
     .frame_rate_mode = "CFR"},
    {.file = "tone_pcm.wav", .video = "", .audio = {"PCM"}},
    {.file = "tone.flac", .video = "", .audio = {"FLAC"}},
};

TEST(MediaFixtures, RecordsTellTheTruthAboutEachFixture) {
    for (const auto& want : k_fixtures) {
        SCOPED_TRACE(want.file);
        const auto record =
            analyze_file(mediainfo_path(), k_media + want.file, shipped_catalogue(), false);
        ASSERT_TRUE(record.has_value()) << record.error();
        if (want.video.empty()) {
            EXPECT_FALSE(record->video);
        } else if (!record->video) {
            ADD_FAILURE() << "no video track";
        } else {
            const auto& v = *record->video;
            EXPECT_EQ(v.codec_friendly, want.video);
            EXPECT_EQ(v.hdr_format, want.hdr);
            EXPECT_EQ(v.display_aspect, want.aspect);
            EXPECT_EQ(v.rotation, want.rotation);
            EXPECT_EQ(v.frame_rate_milli, want.frame_rate_milli);
            EXPECT_EQ(v.frame_rate_mode, want.frame_rate_mode);
        }
        std::vector<std::string> audio;
        for (const auto& a : record->audio) audio.push_back(a.codec_friendly);
        EXPECT_EQ(audio, want.audio);
        EXPECT_EQ(record->warnings, want.warnings);
        EXPECT_EQ(record->drm, want.drm);
    }
}

TEST(MediaFixtures, TheTableCoversEveryFixture) {
    std::set<std::string> listed, present;
    for (const auto& want : k_fixtures) listed.insert(want.file);
    for (const auto& entry : std::filesystem::directory_iterator(k_media)) {
        const auto name = entry.path().filename().string();
        if (!name.starts_with("-")) present.insert(name);  // the odd-name copy of tone_pcm.wav
    }
    EXPECT_EQ(listed, present);
}

// Every format MediaInfo reports for the fixtures (its name and the profile texts that narrow
// it) gets exactly one friendly name, whatever the container and codec id.
TEST(MediaFixtures, EachFormatHasOneFriendlyNameInEveryContainer) {
    std::map<std::string, std::set<std::string>> names;  // "Video AVC" -> friendly names
    for (const auto& want : k_fixtures) {
        const auto report = run_mediainfo(mediainfo_path(), k_media + want.file, false);
        ASSERT_TRUE(report.has_value()) << want.file;
        const auto record = map_report(*report, k_media + want.file, shipped_catalogue());
        std::size_t audio_index = 0;
        bool first_video = true;
        for (const auto& track : (*report)["media"]["track"]) {
            const auto type = text_field(track, {"@type"}).value_or("");
            std::string friendly;
            if (type == "Video" && first_video) {
                friendly = record.video->codec_friendly;
                first_video = false;
            } else if (type == "Audio") {
                friendly = record.audio.at(audio_index++).codec_friendly;
            } else {
                continue;
            }
            const auto key = type + " " + text_field(track, {"Format"}).value_or("?") + " / " +
                             text_field(track, {"Format_Profile"}).value_or("") + " / " +
                             text_field(track, {"Format_AdditionalFeatures"}).value_or("");
            names[key].insert(friendly);
        }
    }
    EXPECT_GE(names.size(), 15u);
    for (const auto& [format, friendly] : names) {
        EXPECT_EQ(friendly.size(), 1u) << format;
        EXPECT_FALSE(friendly.contains("")) << format << " has no friendly name";
    }
}

}  // namespace
}  // namespace kvr
