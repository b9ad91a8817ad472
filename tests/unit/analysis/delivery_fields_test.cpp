// The fields a delivery check reads (profile, chroma, scan type, colour, standard, HDR names,
// audio depth and layout, titles and flags, subtitle names, chapters, timecode, cover art): on
// real files through the installed mediainfo, and by MediaInfo's own texts for the formats
// ffmpeg cannot write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/codec_catalogue.hpp"
#include "analysis/report_mapping.hpp"
#include "analysis/tool_runner.hpp"
#include "analysis/track_mapping.hpp"

namespace kvr {
namespace {

// Loaded at the first call and kept for the rest of the run, so the tests share one parsed copy
// and must not depend on changing it.
const CodecCatalogue& shipped_catalogue() {
    static const CodecCatalogue catalogue =
        load_codec_catalogue_file(KVR_PROJECT_DIR "/resources/codecs.xml");
    return catalogue;
}

// A function that returns a value cannot use ASSERT, so a failed analysis is recorded here and an
// empty record goes back. Callers therefore have to check that a track exists before they index or
// dereference it.
MediaRecord analysed(const std::string& file) {
    auto record =
        analyze_file(mediainfo_path(), KVR_FIXTURES_DIR "/" + file, shipped_catalogue(), false);
    EXPECT_TRUE(record.has_value()) << file << ": " << record.error();
    return record ? *record : MediaRecord{};
}

// The default of each field means absent, and a case names only what its file has. What it leaves
// out is still compared: the PAL file must report empty colour texts and no HDR name.
struct VideoFields {
    std::string profile{}, chroma{}, scan{}, standard{};
    ColourDescription colour = {};
    std::optional<std::string> hdr = std::nullopt;
    std::optional<std::uint8_t> depth = std::nullopt;
};

TEST(DeliveryFields, VideoTracksOfRealFiles) {
    struct Case {
        std::string file;
        VideoFields want;
    };
    // Designated initialisers must follow the order in which VideoFields declares its members, so
    // a new field has to be placed the same way in both. The four colour texts are primaries,
    // transfer, matrix and range.
    const Case k_cases[] = {
        {"pro/avc_422_10bit.mp4",
         {.profile = "High 4:2:2@L4.1",
          .chroma = "4:2:2",
          .scan = "Progressive",
          .colour = {"BT.709", "BT.709", "BT.709", "Full"},
          .depth = 10}},
        {"pro/mpeg2_interlaced_pal.ts",
         {.profile = "Main@Main",
          .chroma = "4:2:0",
          .scan = "Interlaced TFF",
          .standard = "PAL",
          .depth = 8}},
        {"media/hdr10_hevc.mp4",
         {.profile = "Main 10@L2@Main",
          .chroma = "4:2:0",
          .scan = "Progressive",
          .colour = {"BT.2020", "PQ", "BT.2020 non-constant", "Limited"},
          .hdr = "HDR10",
          .depth = 10}},
        {"media/hlg_hevc.mp4",
         {.profile = "Main 10@L1@Main",
          .chroma = "4:2:0",
          .scan = "Progressive",
          .colour = {"BT.2020", "HLG", "BT.2020 non-constant", "Limited"},
          .hdr = "HLG",
          .depth = 10}},
    };
    for (const auto& c : k_cases) {
        SCOPED_TRACE(c.file);
        const auto r = analysed(c.file);
        // The optional is dereferenced next, and it is empty when the analysis failed.
        ASSERT_TRUE(r.video);
        const auto& v = *r.video;
        EXPECT_EQ(v.profile, c.want.profile);
        EXPECT_EQ(v.chroma, c.want.chroma);
        EXPECT_EQ(v.scan_type, c.want.scan);
        EXPECT_EQ(v.standard, c.want.standard);
        EXPECT_EQ(v.colour.primaries, c.want.colour.primaries);
        EXPECT_EQ(v.colour.transfer, c.want.colour.transfer);
        EXPECT_EQ(v.colour.matrix, c.want.colour.matrix);
        EXPECT_EQ(v.colour.range, c.want.colour.range);
        EXPECT_EQ(v.hdr_format, c.want.hdr);
        EXPECT_EQ(v.bit_depth, c.want.depth);
        // With a single picture track, the main video and the first list entry must describe the
        // same track. Comparing their JSON covers all serialised fields, including those not
        // checked one by one above.
        ASSERT_EQ(r.video_tracks.size(), 1u);
        EXPECT_EQ(to_json(r.video_tracks.front()), to_json(v));
    }
}

TEST(DeliveryFields, AudioDepthAndLayoutsOfRealFiles) {
    struct Case {
        std::string file;
        std::uint16_t depth;
        std::string layout;
    };
    // A depth of 0 means that none is known, as for the AAC file. Layouts keep the order given for
    // the file and are not sorted: the 5.1 AAC starts with C and ends with LFE, while the 7.1 FLAC
    // starts with L R.
    const Case k_cases[] = {
        {"pro/flac_24bit.flac", 24, "L R"},
        {"pro/flac_7_1.flac", 16, "L R C LFE Lb Rb Ls Rs"},
        {"pro/aac_5_1.m4a", 0, "C L R Ls Rs LFE"},
    };
    for (const auto& c : k_cases) {
        SCOPED_TRACE(c.file);
        const auto r = analysed(c.file);
        // The checks below index the first track, so there has to be one.
        ASSERT_EQ(r.audio.size(), 1u);
        EXPECT_EQ(r.audio[0].bit_depth, c.depth);
        EXPECT_EQ(r.audio[0].channel_layout, c.layout);
    }
}

// Every track of a Matroska file with two pictures, titled and flagged tracks, three subtitle
// formats, chapters and an attached cover; an MP4 with a timecode track and a cover.
TEST(DeliveryFields, TracksChaptersTimecodeAndCoverOfRealFiles) {
    const auto mkv = analysed("pro/chapters_flags_cover.mkv");
    // The two pictures differ in width, 160 and 128, so that the checks can tell which is which
    // and prove that file order is kept.
    ASSERT_EQ(mkv.video_tracks.size(), 2u);
    EXPECT_EQ(mkv.video_tracks[0].width, 160u);
    EXPECT_EQ(mkv.video_tracks[1].width, 128u);
    ASSERT_TRUE(mkv.video);
    // The main video is the first of the two tracks.
    EXPECT_EQ(mkv.video->width, 160u);
    ASSERT_EQ(mkv.audio.size(), 2u);
    EXPECT_EQ(mkv.audio[0].title, "Main mix");
    EXPECT_TRUE(mkv.audio[0].is_default);
    EXPECT_FALSE(mkv.audio[0].forced);
    EXPECT_EQ(mkv.audio[1].title, "Commentary");
    EXPECT_FALSE(mkv.audio[1].is_default);
    ASSERT_EQ(mkv.subtitles.size(), 3u);
    EXPECT_EQ(mkv.subtitles[0].codec_friendly, "SubRip");
    EXPECT_EQ(mkv.subtitles[0].title, "Signs");
    // Default and forced are independent flags: this track has both, while the first audio track
    // is default without being forced.
    EXPECT_TRUE(mkv.subtitles[0].is_default);
    EXPECT_TRUE(mkv.subtitles[0].forced);
    EXPECT_EQ(mkv.subtitles[1].codec_friendly, "ASS");
    EXPECT_FALSE(mkv.subtitles[1].forced);
    EXPECT_EQ(mkv.subtitles[2].codec_friendly, "WebVTT");
    EXPECT_EQ(mkv.chapters, 2u);
    EXPECT_TRUE(mkv.cover_art);
    // No timecode is an empty string, not a missing value.
    EXPECT_EQ(mkv.timecode, "");

    const auto mp4 = analysed("pro/timecode_cover.mp4");
    EXPECT_EQ(mp4.timecode, "01:00:00:00");
    EXPECT_TRUE(mp4.cover_art);
    EXPECT_EQ(mp4.chapters, 0u);
    // The cover picture is no video track of its own.
    EXPECT_EQ(mp4.video_tracks.size(), 1u);
    ASSERT_EQ(mp4.subtitles.size(), 1u);
    EXPECT_EQ(mp4.subtitles[0].codec_friendly, "Timed Text");

    // An MPEG-TS program's Menu track lists no chapters.
    EXPECT_EQ(analysed("pro/mpeg2_interlaced_pal.ts").chapters, 0u);
    // A bare audio file is the counter-case: no cover is reported and the list of video tracks
    // stays empty.
    const auto plain = analysed("media/tone.flac");
    EXPECT_FALSE(plain.cover_art);
    EXPECT_TRUE(plain.video_tracks.empty());
}

// Wraps the tracks in the media and track nesting that map_report reads, so a test can feed it
// MediaInfo's texts without a file or the tool.
Json report_of(Json tracks) { return Json{{"media", {{"track", std::move(tracks)}}}}; }

// Takes the fields by value, so adding the type does not alter the table of cases, whose fields
// are printed later when a check fails.
Json track(const char* type, Json fields) {
    fields["@type"] = type;
    return fields;
}

// The HDR names people know, from MediaInfo's texts (several layers joined by " / ").
TEST(DeliveryFields, HdrNamesFromMediaInfoTexts) {
    struct Case {
        Json fields;
        std::optional<std::string> name;
    };
    // For Dolby Vision the number comes from the profile and the part after the dot from the
    // compatible base: "dvhe.08" with HDR10 gives 8.1, with HLG 8.4. "dvhe.05" has no base, and
    // "Blu-ray" adds no suffix to 7. Where layers are joined, the richer one names the track, so
    // HDR10+ over HDR10 stays HDR10+. An unknown format keeps its own text. With no HDR fields the
    // transfer decides: PQ and HLG are names, BT.709 gives none.
    const Case k_cases[] = {
        {{{"HDR_Format", "Dolby Vision / SMPTE ST 2086"},
          {"HDR_Format_Profile", "dvhe.08 / "},
          {"HDR_Format_Compatibility", "HDR10 / HDR10"}},
         "Dolby Vision 8.1 (HDR10-compatible)"},
        {{{"HDR_Format", "Dolby Vision"},
          {"HDR_Format_Profile", "dvhe.08"},
          {"HDR_Format_Compatibility", "HLG"}},
         "Dolby Vision 8.4 (HLG-compatible)"},
        {{{"HDR_Format", "Dolby Vision"}, {"HDR_Format_Profile", "dvhe.05"}}, "Dolby Vision 5"},
        {{{"HDR_Format", "Dolby Vision"},
          {"HDR_Format_Profile", "dvhe.07"},
          {"HDR_Format_Compatibility", "Blu-ray"}},
         "Dolby Vision 7"},
        {{{"HDR_Format", "Dolby Vision"}}, "Dolby Vision"},
        {{{"HDR_Format", "SMPTE ST 2094 App 4"}, {"HDR_Format_Compatibility", "HDR10+ Profile B"}},
         "HDR10+"},
        {{{"HDR_Format", "SMPTE ST 2094 App 4 / SMPTE ST 2086"},
          {"HDR_Format_Compatibility", "HDR10+ Profile A / HDR10"}},
         "HDR10+"},
        {{{"HDR_Format", "SMPTE ST 2086"}, {"HDR_Format_Compatibility", "HDR10"}}, "HDR10"},
        {{{"HDR_Format_Compatibility", "HDR10"}}, "HDR10"},
        {{{"transfer_characteristics", "PQ"}}, "PQ"},
        {{{"transfer_characteristics", "HLG"}}, "HLG"},
        {{{"HDR_Format", "HDR Vivid"}}, "HDR Vivid"},
        {{{"transfer_characteristics", "BT.709"}}, std::nullopt},
    };
    for (const auto& c : k_cases) {
        // The catalogue is empty, so the name can come only from the mapping of the report fields.
        const auto r = map_report(report_of({track("Video", c.fields)}), "a", CodecCatalogue{});
        ASSERT_TRUE(r.video);
        EXPECT_EQ(r.video->hdr_format, c.name) << c.fields.dump();
    }
}

// Subtitle formats by the names people use, and object audio, from MediaInfo's texts.
TEST(DeliveryFields, SubtitleNamesAndObjectAudioFromMediaInfoTexts) {
    // The format alone can be ambiguous, and then the codec id decides: "RLE" with S_HDMV/PGS is
    // PGS, without an id it is VobSub. An unknown format gives "", so no name is made up for it.
    const std::pair<Json, std::string> k_subtitles[] = {
        {{{"Format", "UTF-8"}, {"CodecID", "S_TEXT/UTF8"}}, "SubRip"},
        {{{"Format", "SubRip"}}, "SubRip"},
        {{{"Format", "WebVTT"}, {"CodecID", "S_TEXT/WEBVTT"}}, "WebVTT"},
        {{{"Format", "ASS"}}, "ASS"},
        {{{"Format", "PGS"}, {"CodecID", "S_HDMV/PGS"}}, "PGS"},
        {{{"Format", "RLE"}, {"CodecID", "S_HDMV/PGS"}}, "PGS"},
        {{{"Format", "RLE"}}, "VobSub"},
        {{{"Format", "VobSub"}, {"CodecID", "S_VOBSUB"}}, "VobSub"},
        {{{"Format", "Timed Text"}, {"CodecID", "tx3g"}}, "Timed Text"},
        {{{"Format", "EIA-608"}}, "CEA-608/708"},
        {{{"Format", "EIA-708"}}, "CEA-608/708"},
        {{{"Format", "DVB Subtitle"}}, "DVB"},
        {{{"Format", "Teletext Subtitle"}}, "Teletext"},
        {{{"Format", "Something new"}}, ""},
    };
    for (const auto& [fields, name] : k_subtitles) {
        const auto r = map_report(report_of({track("Text", fields)}), "a", CodecCatalogue{});
        // A text track must appear even when its format has no friendly name.
        ASSERT_EQ(r.subtitles.size(), 1u);
        EXPECT_EQ(r.subtitles[0].codec_friendly, name) << fields.dump();
    }
    // Either the additional features or the commercial name is enough to reveal object audio. The
    // X must be a word of its own: "XLL X" means DTS:X, while "XLL" alone, which also contains the
    // letter, gives no note.
    const std::pair<Json, std::string> k_audio[] = {
        {{{"Format", "E-AC-3"}, {"Format_AdditionalFeatures", "JOC"}}, "Atmos"},
        {{{"Format", "MLP FBA"}, {"Format_Commercial_IfAny", "Dolby TrueHD with Dolby Atmos"}},
         "Atmos"},
        {{{"Format", "DTS"}, {"Format_AdditionalFeatures", "XLL X"}}, "DTS:X"},
        {{{"Format", "DTS"}, {"Format_Commercial_IfAny", "DTS-HD Master Audio + DTS:X"}}, "DTS:X"},
        {{{"Format", "DTS"}, {"Format_AdditionalFeatures", "XLL"}}, ""},
        {{{"Format", "AC-3"}}, ""},
    };
    for (const auto& [fields, note] : k_audio) {
        const auto r = map_report(report_of({track("Audio", fields)}), "a", CodecCatalogue{});
        ASSERT_EQ(r.audio.size(), 1u);
        // An empty note stands for ordinary channel audio, so plain AC-3 must not be given a
        // label.
        EXPECT_EQ(r.audio[0].object_audio, note) << fields.dump();
    }
}

}  // namespace
}  // namespace kvr
