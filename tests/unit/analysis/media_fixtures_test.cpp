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

// The macro is a string literal, so the compiler joins the two. The closing slash lets a bare file
// name be appended, and "../playlist/manifest.mpd" climb to the neighbouring folder.
const std::string k_media = KVR_FIXTURES_DIR "/media/";

// Loaded on the first call and then shared by the tests, so the XML is read once per process.
// Being a local static, it is not loaded during program start, before the test framework runs.
const CodecCatalogue& shipped_catalogue() {
    static const CodecCatalogue catalogue =
        load_codec_catalogue_file(KVR_PROJECT_DIR "/resources/codecs.xml");
    return catalogue;
}

// The rows name their members, and C++ requires them in the order declared here, so moving a
// member breaks rows that set it. A member left out takes its default and is still compared.
struct Expected {
    std::string file;
    std::string video;  // friendly video name; empty: no video track
    // Friendly names in track order. The whole list is compared, so a missing, extra or swapped
    // track fails.
    std::vector<std::string> audio;
    // Compared as a whole list too, so the order counts: cut_300s.mov expects the truncation
    // warning before the one on duration.
    std::vector<std::string> warnings = {};
    bool drm = false;
    std::optional<std::string> hdr = std::nullopt;
    // This and the members below are compared only when a video track is expected and found.
    std::string aspect = "";
    std::uint16_t rotation = 0;
    // Frames per second times 1000, so 23976 stands for 23.976.
    std::uint32_t frame_rate_milli = 0;
    // Left empty, it demands an empty mode in the record: hevc_ac3_eac3_dts.ts has a frame rate of
    // 25000 but no mode.
    std::string frame_rate_mode = "";
};

// Must stay above k_fixtures, which copies it: globals of one file are initialised in the order
// they are written.
const std::string k_no_streams(k_no_streams_warning);

// Used by three tests: the comparison of records, the check of the folder's contents and the check
// of friendly names. A new file in the media folder needs a row here, or
// TheTableCoversEveryFixture fails.
const std::vector<Expected> k_fixtures = {
    {.file = "aac_adts.aac", .video = "", .audio = {"AAC LC"}},
    // The quick parse of these gives no measured frame rate: the full second parse does.
    {.file = "avc_aac_mp2.ts",
     .video = "H.264 / AVC",
     .audio = {"AAC LC", "MPEG Audio Layer 2 (MP2)"},
     .aspect = "16:9",
     .frame_rate_milli = 25000,
     .frame_rate_mode = "VFR"},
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
     .frame_rate_milli = 25000,
     .frame_rate_mode = "CFR"},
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
     .frame_rate_milli = 25000,
     .frame_rate_mode = "CFR"},
    {.file = "hdr10_hevc.mp4",
     .video = "H.265 / HEVC",
     .audio = {},
     .hdr = "HDR10",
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
     .frame_rate_milli = 25000,
     .frame_rate_mode = "CFR"},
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
     .frame_rate_milli = 25000,
     .frame_rate_mode = "CFR"},
    {.file = "g711_alaw.wav", .video = "", .audio = {"A-law (G.711)"}},
    {.file = "g711_ulaw.wav", .video = "", .audio = {"µ-law (G.711)"}},
    {.file = "vorbis_in.mp4", .video = "", .audio = {"Vorbis"}},
    {.file = "opus_12k.opus", .video = "", .audio = {"Opus"}},
    {.file = "wide_240x100.mp4",
     .video = "H.264 / AVC",
     .audio = {},
     .aspect = "2.40:1",
     .frame_rate_milli = 24000,
     .frame_rate_mode = "CFR"},
    {.file = "declared_max_avc.ts",
     .video = "H.264 / AVC",
     .audio = {},
     .aspect = "16:9",
     .frame_rate_milli = 25000,
     .frame_rate_mode = "VFR"},
    {.file = "brand_iso6.mp4",
     .video = "H.264 / AVC",
     .audio = {},
     .aspect = "16:9",
     .frame_rate_milli = 25000,
     .frame_rate_mode = "CFR"},
    {.file = "cut_250s.mp3",
     .video = "",
     .audio = {"MPEG Audio Layer 3 (MP3)"},
     .warnings = {std::string(k_duration_warning_start) + "4:10" +
                  std::string(k_duration_warning_end)}},
    {.file = "cut_300s.mov",
     .video = "H.264 / AVC",
     .audio = {"AAC LC"},
     .warnings = {std::string(k_truncated_warning), std::string(k_duration_warning_start) + "5:00" +
                                                        std::string(k_duration_warning_end)},
     .aspect = "3:2",
     .frame_rate_milli = 10000,
     .frame_rate_mode = "CFR"},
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
        // Leaves the whole test, because the lines below dereference the record. One file that
        // cannot be analysed therefore keeps the later rows from running.
        ASSERT_TRUE(record.has_value()) << record.error();
        if (want.video.empty()) {
            // An empty name is a demand of its own: a video track reported for an audio file fails
            // here.
            EXPECT_FALSE(record->video);
        } else if (!record->video) {
            // Records the failure without leaving the test. Reading an empty optional would be
            // undefined, so only the video checks are skipped, and the audio, warnings and DRM
            // flag of this file are still compared.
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
        // Gathered into a list first, so that one comparison covers the number, the order and the
        // names of the tracks.
        std::vector<std::string> audio;
        for (const auto& a : record->audio) audio.push_back(a.codec_friendly);
        EXPECT_EQ(audio, want.audio);
        EXPECT_EQ(record->warnings, want.warnings);
        EXPECT_EQ(record->drm, want.drm);
    }
}

// The figures a quick parse must not make up: the container by its format (an MP4 brand goes to
// the details), bitrates only as measured (what a stream declares goes beside them), Opus at the
// rate it decodes to, a playlist at its own size.
TEST(MediaFixtures, FiguresAreMeasuredAndNamesTrue) {
    // Zeros and empty texts left by a row are expected values as well, except for size. A
    // video_maximum of 0 means that the record must not carry a declared maximum, as for
    // h264_aac.mp4.
    struct Figures {
        std::string file;
        std::string container;
        std::string brand = "";
        std::uint64_t size = 0;  // 0: the file's size on disk
        std::uint64_t video_bitrate = 0, video_maximum = 0;
        std::uint32_t sample_rate = 0, input_sample_rate = 0;
    };
    const Figures k_cases[] = {
        // A file this small is parsed in full at once: the measured rate, the declared beside.
        {.file = "brand_iso6.mp4",
         .container = "MPEG-4",
         .brand = "iso6",
         .video_bitrate = 38800,
         .video_maximum = 38123},
        {.file = "h264_aac.mp4",
         .container = "MPEG-4",
         .video_bitrate = 103312,
         .sample_rate = 48000},
        // Measured by the full second parse; the declared 20 Mbps goes beside it.
        {.file = "declared_max_avc.ts",
         .container = "MPEG-TS",
         .video_bitrate = 43308,
         .video_maximum = 20000000},
        {.file = "opus_12k.opus",
         .container = "Ogg",
         .sample_rate = 48000,
         .input_sample_rate = 12000},
        {.file = "vp9_opus.webm",
         .container = "WebM",
         .video_bitrate = 95280,
         .sample_rate = 48000},
        {.file = "../playlist/manifest.mpd", .container = "DASH MPD", .video_bitrate = 14444},
    };
    for (const auto& want : k_cases) {
        SCOPED_TRACE(want.file);
        const auto record =
            analyze_file(mediainfo_path(), k_media + want.file, shipped_catalogue(), false);
        ASSERT_TRUE(record.has_value()) << record.error();
        EXPECT_EQ(record->file_type, want.container);
        EXPECT_EQ(record->brand, want.brand);
        EXPECT_EQ(record->size_bytes,
                  want.size != 0 ? want.size : std::filesystem::file_size(k_media + want.file));
        if (record->video) {
            EXPECT_EQ(record->video->bitrate, want.video_bitrate);
            EXPECT_EQ(record->video->bitrate_maximum, want.video_maximum);
            // One stream cannot take more than the whole file, which ties the two figures together
            // although the table lists no overall rate. The declared maximum is no such bound:
            // brand_iso6.mp4 measures 38800 against a declared 38123.
            EXPECT_LE(record->video->bitrate, record->overall_bitrate);
        }
        // Only the first audio track is compared, and the guard is needed because indexing an
        // empty list is undefined.
        if (!record->audio.empty()) {
            EXPECT_EQ(record->audio[0].sample_rate, want.sample_rate);
            EXPECT_EQ(record->audio[0].input_sample_rate, want.input_sample_rate);
        }
        // The message is built only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(record->warnings.empty()) << record->warnings.front();
    }
}

// Works in both directions: a file without a row fails, and so does a row without a file. Sets
// make the unspecified order of the directory listing irrelevant. The iterator does not descend
// into subfolders.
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
    // Collects over all files first and judges at the end, since two names for one format can come
    // from two different files. The inner set merges equal names, so a size above 1 means a
    // conflict.
    std::map<std::string, std::set<std::string>> names;  // "Video AVC" -> friendly names
    for (const auto& want : k_fixtures) {
        const auto report = run_mediainfo(mediainfo_path(), k_media + want.file, false);
        ASSERT_TRUE(report.has_value()) << want.file;
        // Maps the very report that is walked below, so its tracks and those of the record can be
        // paired by position.
        const auto record = map_report(*report, k_media + want.file, shipped_catalogue());
        // Counts the audio tracks of this file only. The pairing relies on map_report adding one
        // audio entry for each "Audio" track, in report order.
        std::size_t audio_index = 0;
        // The record's video member is paired with the first "Video" track. Later ones fall
        // through to the last branch and are skipped.
        bool first_video = true;
        for (const auto& track : (*report)["media"]["track"]) {
            const auto type = text_field(track, {"@type"}).value_or("");
            std::string friendly;
            if (type == "Video" && first_video) {
                // Relies on map_report filling video whenever the report has a "Video" track.
                friendly = record.video->codec_friendly;
                first_video = false;
            } else if (type == "Audio") {
                // at() throws when the record has fewer audio entries than the report, so a lost
                // track fails the test instead of reading past the end.
                friendly = record.audio.at(audio_index++).codec_friendly;
            } else {
                // Tracks of other types, and those without an "@type", have no codec name to
                // compare here.
                continue;
            }
            // Missing parts keep their place, so different formats do not run together: a video
            // track with only the format AVC gives "Video AVC /  / ".
            const auto key = type + " " + text_field(track, {"Format"}).value_or("?") + " / " +
                             text_field(track, {"Format_Profile"}).value_or("") + " / " +
                             text_field(track, {"Format_AdditionalFeatures"}).value_or("");
            names[key].insert(friendly);
        }
    }
    // Without a lower bound the loop below would pass on an empty map, having checked nothing.
    EXPECT_GE(names.size(), 15u);
    for (const auto& [format, friendly] : names) {
        EXPECT_EQ(friendly.size(), 1u) << format;
        // This is a lookup in a set, so it asks whether the empty text is one of the names. The
        // size check alone would accept a format whose single name is empty.
        EXPECT_FALSE(friendly.contains("")) << format << " has no friendly name";
    }
}

}  // namespace
}  // namespace kvr
