/*
 * Checks the translation of a MediaInfo JSON report into a MediaRecord. Each test builds a report
 * by hand, usually wraps its track list with report_of, runs map_report with a path and a codec
 * catalogue, and compares the members of the record. Two small catalogues supply the friendly
 * names: one for plain lookups by codec id, one where format entries compete with ids and WAVE
 * tags. Report values are written as text, numbers included, because that is the form the mapping
 * reads. The tests share no changing state and can run in any order.
 */
#include "analysis/track_mapping.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace kvr {
namespace {

// Video codecs are keyed by upper-case text and audio codecs by number. The MP3 entry has no URL,
// which covers a codec that is named but not linked.
CodecCatalogue small_catalogue() {
    CodecCatalogue c;
    c.video_codecs.emplace("AVC1", CodecEntry{"H.264", "https://example.org/h264"});
    c.audio_codecs.emplace(55, CodecEntry{"MP3", ""});
    return c;
}

// Nested braces whose inner lists are all pairs starting with text become JSON objects. That is
// why the track lists in this file are spelled out with Json::array, which keeps them lists.
Json report_of(Json tracks) { return Json{{"media", {{"track", std::move(tracks)}}}}; }

TEST(TrackMapping, MapsEveryMemberOfARealisticReport) {
    const Json report = report_of(Json::array({
        {{"@type", "General"},
         {"Format", "AVI"},
         {"FileSize", "44154"},
         {"File_Modified_Date", "2026-01-01 10:00:00 UTC"},
         {"File_Modified_Date_Local", "2026-01-01 11:00:00"},
         {"Duration", "1.045"},
         {"OverallBitRate", "338021"},
         {"Title", "Holiday"},
         {"Encryption", "AES"}},
        {{"@type", "Video"},
         {"Format", "MPEG-4 Visual"},
         {"CodecID", "avc1"},
         {"Width", "320"},
         {"Height", "240"},
         {"DisplayAspectRatio", "1.333"},
         {"FrameRate", "23.976"},
         {"FrameCount", "26"},
         {"BitDepth", "8"},
         {"HDR_Format_Compatibility", "HDR10"},
         {"BitRate_Maximum", "185838"},
         {"StreamSize", "24159"}},
        {{"@type", "Audio"},
         {"Format", "MPEG Audio"},
         {"CodecID", "55"},
         {"Language", "en"},
         {"Channels", "2"},
         {"SamplingRate", "44100"},
         {"BitRate_Nominal", "64000"},
         {"BitRate_Mode", "CBR"},
         {"Duration", "1.045"},
         {"StreamSize", "8359"}},
        {{"@type", "Text"}, {"CodecID", "S_TEXT/UTF8"}, {"Language", "fr"}, {"Title", "Forced"}},
    }));
    const MediaRecord r = map_report(report, "/media/clips/a.avi", small_catalogue());
    EXPECT_EQ(r.path, "/media/clips/a.avi");
    // The name is the last part of the path given to map_report; the report itself carries none.
    EXPECT_EQ(r.file_name, "a.avi");
    EXPECT_EQ(r.file_type, "AVI");
    EXPECT_EQ(r.size_bytes, 44154u);
    // The local time wins when both dates are present.
    EXPECT_EQ(r.modified, "2026-01-01 11:00:00");
    // Durations arrive in seconds and are kept in milliseconds: "1.045" becomes 1045.
    EXPECT_EQ(r.duration_ms, 1045u);
    EXPECT_EQ(r.overall_bitrate, 338021u);
    // The title does not stand in for a missing comment.
    EXPECT_EQ(r.comment, "");
    EXPECT_EQ(r.title, "Holiday");
    EXPECT_TRUE(r.drm);
    EXPECT_EQ(r.crc, std::nullopt);
    ASSERT_TRUE(r.video);
    EXPECT_EQ(r.video->codec, "MPEG-4 Visual");
    EXPECT_EQ(r.video->codec_id, "avc1");
    // The report says "avc1" and the catalogue key is "AVC1", so the lookup ignores case while
    // codec_id keeps the original spelling.
    EXPECT_EQ(r.video->codec_friendly, "H.264");
    EXPECT_EQ(r.video->codec_url, "https://example.org/h264");
    EXPECT_EQ(r.video->width, 320u);
    EXPECT_EQ(r.video->height, 240u);
    // The ratio 1.333 is recognised as a common one and shown as such; an uncommon ratio stays a
    // decimal number, as a later test shows.
    EXPECT_EQ(r.video->display_aspect, "4:3");
    // Frame rates are held in thousandths, so 23.976 becomes 23976 without any floating-point
    // member.
    EXPECT_EQ(r.video->frame_rate_milli, 23976u);
    EXPECT_EQ(r.video->frame_count, 26u);
    EXPECT_EQ(r.video->bit_depth, 8);
    EXPECT_EQ(r.video->hdr_format, "HDR10");
    // Only a declared maximum and no duration of its own: nothing measured to show.
    EXPECT_EQ(r.video->bitrate, 0u);
    EXPECT_EQ(r.video->bitrate_maximum, 185838u);
    EXPECT_EQ(r.video->size_bytes, 24159u);
    ASSERT_EQ(r.audio.size(), 1u);
    const AudioTrack& a = r.audio[0];
    EXPECT_EQ(a.codec, "MPEG Audio");
    EXPECT_EQ(a.codec_id, "55");
    EXPECT_EQ(a.codec_friendly, "MP3");
    EXPECT_EQ(a.codec_url, "");
    EXPECT_EQ(a.language, "en");
    EXPECT_EQ(a.channels, 2);
    EXPECT_EQ(a.sample_rate, 44100u);
    // Worked out: 8359 bytes are 66872 bits, and 66872 * 1000 / 1045 ms is 63992.3, cut to 63992.
    EXPECT_EQ(a.bitrate, 63992u);  // its size over its duration, not the nominal rate
    EXPECT_EQ(a.bitrate_nominal, 64000u);
    EXPECT_EQ(a.bitrate_mode, "CBR");
    EXPECT_EQ(a.duration_ms, 1045u);
    EXPECT_EQ(a.size_bytes, 8359u);
    ASSERT_EQ(r.subtitles.size(), 1u);
    // This track has no Format, so its codec id serves as the codec.
    EXPECT_EQ(r.subtitles[0].codec, "S_TEXT/UTF8");
    EXPECT_EQ(r.subtitles[0].language, "fr");
    EXPECT_EQ(r.subtitles[0].title, "Forced");
    EXPECT_TRUE(r.warnings.empty());
}

TEST(TrackMapping, ReportsWithoutATrackListGiveTheOneWarning) {
    // Each shape fails to provide a track list at some level: the root is no object, media is
    // missing or no object, or track is no array. The last one shows that key names are
    // case-sensitive.
    const Json shapes[] = {
        Json::object(),
        Json(nullptr),
        Json::array(),
        Json("media"),
        Json{{"media", nullptr}},  // what MediaInfo prints for a missing file
        Json{{"media", Json::array()}},
        Json{{"media", {{"track", Json::object()}}}},
        Json{{"media", {{"track", "General"}}}},
        Json{{"Media", {{"track", Json::array()}}}},
    };
    for (const auto& report : shapes) {
        const MediaRecord r = map_report(report, "x/y.mkv", CodecCatalogue{});
        EXPECT_EQ(r.warnings, std::vector<std::string>{std::string(k_no_tracks_warning)})
            << report.dump();
        // The members taken from the path are filled in even when the report is useless.
        EXPECT_EQ(r.file_name, "y.mkv");
        EXPECT_FALSE(r.video);
    }
    // An empty list is still a track list, so the warning stays away. The warning about missing
    // streams does not appear either, although a report with just a General track gets it.
    const MediaRecord empty = map_report(report_of(Json::array()), "y.mkv", CodecCatalogue{});
    EXPECT_TRUE(empty.warnings.empty());
}

// The second track has members that the first one lacks, so any merging of the two would show up
// in the width or the frame count.
TEST(TrackMapping, OnlyTheFirstVideoTrackCounts) {
    const Json report = report_of(Json::array({
        {{"@type", "Video"}, {"Format", "AVC"}},
        {{"@type", "Video"}, {"Format", "HEVC"}, {"Width", "1920"}, {"FrameCount", "10"}},
    }));
    const MediaRecord r = map_report(report, "a.mkv", CodecCatalogue{});
    ASSERT_TRUE(r.video);
    EXPECT_EQ(r.video->codec, "AVC");
    // A missing width reads as 0, whereas frame count, bit depth and HDR format are optional and
    // stay unset, so absence differs from a real value there.
    EXPECT_EQ(r.video->width, 0u);
    EXPECT_EQ(r.video->frame_count, std::nullopt);
    EXPECT_EQ(r.video->bit_depth, std::nullopt);
    EXPECT_EQ(r.video->hdr_format, std::nullopt);
}

// The second General track has only a duration, yet it clears the format, size and comment set by
// the first. Members are replaced as a group and not filled in one by one.
TEST(TrackMapping, TheLastGeneralTrackDecidesEveryGeneralMember) {
    const Json report = report_of(Json::array({
        {{"@type", "General"},
         {"Format", "AVI"},
         {"FileSize", "10"},
         {"Comment", "first"},
         {"Encryption", "AES"}},
        {{"@type", "General"}, {"Duration", "2"}},
    }));
    const MediaRecord r = map_report(report, "a.avi", CodecCatalogue{});
    EXPECT_EQ(r.file_type, "");
    EXPECT_EQ(r.size_bytes, 0u);
    EXPECT_EQ(r.comment, "");
    EXPECT_TRUE(r.drm);  // encryption anywhere in the report marks the file
    EXPECT_EQ(r.duration_ms, 2000u);
}

TEST(TrackMapping, SkipsUnknownMistypedAndMalformedTracks) {
    // Only the Audio entry may leave a mark on the record. The others have an unhandled type, a
    // type in the wrong case, a type that is not text, no type at all, or are not even objects.
    const Json report = report_of(Json::array({
        {{"@type", "Menu"}, {"Format", "Chapters"}, {"Duration", "9"}},
        {{"@type", "Image"}, {"Width", "640"}},
        {{"@type", "video"}, {"Format", "lower-case type"}},
        {{"@type", ""}, {"Format", "empty type"}},
        {{"@type", 1}, {"Format", "numeric type"}},
        {{"Format", "no type"}},
        "General",
        42,
        nullptr,
        Json::array({"Video"}),
        {{"@type", "Audio"},
         {"Channels", 2},
         {"SamplingRate", "48000 Hz"},
         {"BitRate", "unknown"},
         {"BitRate_Nominal", "128000"}},
        {{"@type", "Other"}, {"Title", "timecode"}},
    }));
    const MediaRecord r = map_report(report, "a.mkv", small_catalogue());
    EXPECT_EQ(r.file_type, "");
    // The Menu track has a Duration of 9, which must not become the duration of the file.
    EXPECT_EQ(r.duration_ms, 0u);
    EXPECT_FALSE(r.video);
    EXPECT_TRUE(r.subtitles.empty());
    EXPECT_TRUE(r.warnings.empty());
    ASSERT_EQ(r.audio.size(), 1u);
    EXPECT_EQ(r.audio[0].channels, 0);  // a JSON number counts as missing
    // The leading digits are read and the unit after them is ignored.
    EXPECT_EQ(r.audio[0].sample_rate, 48000u);
    EXPECT_EQ(r.audio[0].bitrate, 0u);  // the first present text decides, even when not a number
    EXPECT_EQ(r.audio[0].codec_friendly, "");
}

// Values too large for their member wrap around; they are neither clamped nor rejected. 4294967297
// is 2^32 + 1 and leaves 1, 4294967296 leaves 0, 266 is 256 + 10 and leaves 10, and 65538 is 65536
// + 2 and leaves 2.
TEST(TrackMapping, NarrowMembersKeepTheLowBits) {
    const Json report = report_of(Json::array({
        {{"@type", "Video"},
         {"Width", "4294967297"},
         {"Height", "4294967296"},
         {"BitDepth", "266"}},
        {{"@type", "Audio"}, {"Channels", "65538"}, {"SamplingRate", "4294967297"}},
    }));
    const MediaRecord r = map_report(report, "a.mkv", CodecCatalogue{});
    EXPECT_EQ(r.video->width, 1u);
    EXPECT_EQ(r.video->height, 0u);
    EXPECT_EQ(r.video->bit_depth, 10);
    EXPECT_EQ(r.audio[0].channels, 2);
    EXPECT_EQ(r.audio[0].sample_rate, 1u);
}

TEST(TrackMapping, EncryptionSetsDrmUnlessItReadsNone) {
    // The word "none" is compared without regard to case but not trimmed, so a space on either
    // side makes it count as encryption. Empty text and values that are not text do not count.
    const struct {
        Json value;
        bool drm;
    } cases[] = {{"None", false}, {"NONE", false}, {"none", false},
                 {"none ", true}, {" none", true}, {"AES-128", true},
                 {"", false},     {true, false},   {nullptr, false}};
    for (const auto& c : cases) {
        const Json report =
            report_of(Json::array({{{"@type", "General"}, {"Encryption", c.value}}}));
        EXPECT_EQ(map_report(report, "a", CodecCatalogue{}).drm, c.drm) << c.value.dump();
    }
}

TEST(TrackMapping, TitleAndCommentApartAndModifiedFallsBackToUtc) {
    struct Case {
        Json general;
        std::string comment, title;
    };
    // Comment and Title are never swapped for each other, and an empty Comment stays empty. Movie
    // supplies the title when there is no Title.
    const Case cases[] = {
        {{{"Comment", ""}, {"Title", "T"}, {"File_Modified_Date", "UTC"}}, "", "T"},
        {{{"Comment", "C"}, {"Title", "T"}}, "C", "T"},
        {{{"Movie", "M"}}, "", "M"},
    };
    for (const auto& c : cases) {
        // Works on a copy, because the cases are const and the failure messages print the original
        // keys.
        Json general = c.general;
        general["@type"] = "General";
        const MediaRecord r = map_report(report_of(Json::array({general})), "a", CodecCatalogue{});
        EXPECT_EQ(r.comment, c.comment) << c.general.dump();
        EXPECT_EQ(r.title, c.title) << c.general.dump();
    }
    // Without a local date the UTC one is taken, and its text is passed on without being checked
    // as a date.
    const Json report = report_of(Json::array({
        {{"@type", "General"}, {"File_Modified_Date", "UTC"}},
    }));
    EXPECT_EQ(map_report(report, "a", CodecCatalogue{}).modified, "UTC");
}

TEST(TrackMapping, AspectStringWinsAndPassesThrough) {
    // The two values disagree on purpose, so the result shows which one was used.
    const Json report = report_of(Json::array({
        {{"@type", "Video"}, {"DisplayAspectRatio_String", "16:9"}, {"DisplayAspectRatio", "1.9"}},
    }));
    EXPECT_EQ(map_report(report, "a", CodecCatalogue{}).video->display_aspect, "16:9");
    const Json ratio =
        report_of(Json::array({{{"@type", "Video"}, {"DisplayAspectRatio", "1.9"}}}));
    // 1.9 matches no common ratio, so it is printed with three decimals.
    EXPECT_EQ(map_report(ratio, "a", CodecCatalogue{}).video->display_aspect, "1.900");
}

TEST(TrackMapping, CatalogueLookupsNameVideoAndAudioButNotSubtitles) {
    const Json report = report_of(Json::array({
        {{"@type", "General"}, {"Format", "AVI"}},  // audio ids are WAVE format tags here
        {{"@type", "Video"}, {"Format", "AVC"}, {"CodecID", " AVC1-extra "}},
        {{"@type", "Audio"}, {"CodecID", "0x37"}},
        {{"@type", "Audio"}, {"CodecID", "0x55"}},
        {{"@type", "Audio"}, {"CodecID", "AVC1"}},
        {{"@type", "Text"}, {"CodecID", "55"}},
    }));
    // The video id " AVC1-extra " finds the entry AVC1 despite the spaces and the suffix, while
    // codec_id below keeps the text exactly as reported.
    const MediaRecord r = map_report(report, "a", small_catalogue());
    EXPECT_EQ(r.video->codec_friendly, "H.264");
    EXPECT_EQ(r.video->codec_id, " AVC1-extra ");
    EXPECT_EQ(r.audio[0].codec_friendly, "MP3");  // 0x37 is 55
    EXPECT_EQ(r.audio[1].codec_friendly, "");     // 0x55 is 85
    EXPECT_EQ(r.audio[2].codec_friendly, "");     // a video code is no audio tag
    // The catalogue has an audio entry for 55, but it is not consulted for subtitles; the bare id
    // remains.
    EXPECT_EQ(r.subtitles[0].codec, "55");

    const Json unknown =
        report_of(Json::array({{{"@type", "Video"}, {"Format", "X"}, {"CodecID", "ZZZZ"}}}));
    // An id the catalogue does not know still keeps its codec and id; just the friendly name and
    // the URL stay empty.
    const MediaRecord u = map_report(unknown, "a", small_catalogue());
    EXPECT_EQ(u.video->codec, "X");
    EXPECT_EQ(u.video->codec_id, "ZZZZ");
    EXPECT_EQ(u.video->codec_friendly, "");
    EXPECT_EQ(u.video->codec_url, "");
}

// The keys come from fourcc_key and format_key, so these tests do not depend on how a key is
// spelled inside. An empty second argument makes the entry for a format without a profile.
CodecCatalogue naming_catalogue() {
    CodecCatalogue c;
    c.video_codecs.emplace(fourcc_key("mp4v"), CodecEntry{"MPEG-4 Visual", ""});
    c.video_codecs.emplace(fourcc_key("XVID"), CodecEntry{"Xvid", ""});
    // Several of these numbers also appear below as codec ids in containers without WAVE tags. A
    // wrong lookup would then show up as "tag 2" or similar in place of a missing or proper name.
    for (const std::uint16_t tag : {2, 3, 6, 7, 10, 15, 27, 36, 129})
        c.audio_codecs.emplace(tag, CodecEntry{fmt::format("tag {}", tag), ""});
    c.video_formats.emplace(format_key("AVC", ""), CodecEntry{"H.264 / AVC", "h264"});
    c.video_formats.emplace(format_key("JPEG", ""), CodecEntry{"JPEG", ""});
    c.audio_formats.emplace(format_key("AAC", ""), CodecEntry{"AAC", ""});
    c.audio_formats.emplace(format_key("AAC", "LC"), CodecEntry{"AAC LC", "aac"});
    c.audio_formats.emplace(format_key("AAC", "LC SBR"), CodecEntry{"HE-AAC", "aac"});
    c.audio_formats.emplace(format_key("MPEG Audio", "Layer 3"), CodecEntry{"MP3", ""});
    return c;
}

// Friendly names of a report with one General track of the container and the given streams.
std::pair<std::string, std::vector<std::string>> names_of(std::string container, Json streams) {
    Json tracks = Json::array({{{"@type", "General"}, {"Format", std::move(container)}}});
    // The streams were passed by value, so their elements can be moved out without touching the
    // caller's data.
    for (auto& t : streams) tracks.push_back(std::move(t));
    const MediaRecord r = map_report(report_of(std::move(tracks)), "f", naming_catalogue());
    std::vector<std::string> audio;
    for (const auto& a : r.audio) audio.push_back(a.codec_friendly);
    // A dash means there was no video track, while an empty string means there was one that
    // nothing could name.
    return {r.video ? r.video->codec_friendly : "-", audio};
}

TEST(TrackMapping, NumericAudioIdsAreFormatTagsOnlyInWaveTagContainers) {
    // Has both an entry for its format with profile and an id that is a listed tag, so it shows
    // which of the two is asked first.
    const Json mp3 = {{"@type", "Audio"},
                      {"Format", "MPEG Audio"},
                      {"Format_Profile", "Layer 3"},
                      {"CodecID", "2"}};
    // G.726 has no format entry, so the tag is the only possible source of a name.
    const Json unknown = {{"@type", "Audio"}, {"Format", "G.726"}, {"CodecID", "2"}};
    // A stream type in MPEG-TS, a sound id in FLV, an object type in MP4: never a WAVE tag.
    for (const auto* container : {"MPEG-TS", "MPEG-PS", "Flash Video", "MPEG-4", "Matroska", ""}) {
        // The name must be empty here: the id 2 is in the tag list, but the container does not
        // make it a tag.
        EXPECT_EQ(names_of(container, Json::array({unknown})).second, std::vector<std::string>{""})
            << container;
        EXPECT_EQ(names_of(container, Json::array({mp3})).second, std::vector<std::string>{"MP3"})
            << container;
    }
    // The lower-case "wave" at the end shows that the container name is compared without regard to
    // case.
    for (const auto* container : {"AVI", "Wave", "RF64", "Wave64", "Windows Media", "wave"}) {
        EXPECT_EQ(names_of(container, Json::array({unknown})).second,
                  std::vector<std::string>{"tag 2"})
            << container;
        // The format's own entry still comes first, so MP3 is named alike everywhere.
        EXPECT_EQ(names_of(container, Json::array({mp3})).second, std::vector<std::string>{"MP3"})
            << container;
    }
}

TEST(TrackMapping, FormatEntriesNameACodecAlikeInEveryContainer) {
    // Builds an AAC track and leaves the features key out altogether when the text is empty, so
    // the plain case tests a missing key and not an empty value.
    const auto aac = [](const char* id, const char* features) {
        Json t = {{"@type", "Audio"}, {"Format", "AAC"}, {"CodecID", id}};
        if (*features) t["Format_AdditionalFeatures"] = features;
        return t;
    };
    // The ids range from MP4 and Matroska spellings to bare numbers, some of them in the tag list.
    // None may change the name, which follows from the format and its features alone.
    for (const auto* id : {"mp4a-40-2", "A_AAC-2", "15-2", "10-2", "2", "0xFF"}) {
        EXPECT_EQ(names_of("X", Json::array({aac(id, "LC")})).second,
                  std::vector<std::string>{"AAC LC"})
            << id;
        EXPECT_EQ(names_of("X", Json::array({aac(id, "LC SBR")})).second,
                  std::vector<std::string>{"HE-AAC"})
            << id;
        // Without features the entry for the bare format is used.
        EXPECT_EQ(names_of("X", Json::array({aac(id, "")})).second, std::vector<std::string>{"AAC"})
            << id;
    }
    // The profile may also sit in Format_Profile (older MediaInfo).
    EXPECT_EQ(
        names_of("X",
                 Json::array({{{"@type", "Audio"}, {"Format", "AAC"}, {"Format_Profile", "LC"}}}))
            .second,
        std::vector<std::string>{"AAC LC"});
    // Here, too, bare numbers and a compound id change nothing, since the format entry is found
    // before the id is looked at.
    for (const auto* id : {"avc1", "V_MPEG4/ISO/AVC", "27", "7", "encv / avc1", "H264"}) {
        EXPECT_EQ(
            names_of("X", Json::array({{{"@type", "Video"}, {"Format", "AVC"}, {"CodecID", id}}}))
                .first,
            "H.264 / AVC")
            << id;
    }
    // An MP4 id with an object type: "mp4v-6C" is JPEG, not MPEG-4 Visual.
    EXPECT_EQ(
        names_of("MPEG-4",
                 Json::array({{{"@type", "Video"}, {"Format", "JPEG"}, {"CodecID", "mp4v-6C"}}}))
            .first,
        "JPEG");
    // Nothing can name this track. There is no entry for the format, and the entry for mp4v is not
    // used once an object type follows it, although the suffix in " AVC1-extra " above did no
    // harm.
    EXPECT_EQ(names_of("MPEG-4",
                       Json::array(
                           {{{"@type", "Video"}, {"Format", "Unlisted"}, {"CodecID", "mp4v-6C"}}}))
                  .first,
              "");
    // Without a format entry the codec id still names the codec.
    EXPECT_EQ(
        names_of("AVI",
                 Json::array({{{"@type", "Video"}, {"Format", "Unlisted"}, {"CodecID", "XVID"}}}))
            .first,
        "Xvid");
}

TEST(TrackMapping, EncryptionOnAnyTrackSetsDrm) {
    // For "General" the report holds two General tracks, with the encryption on the second. Menu
    // is in the list because even a track that otherwise adds nothing to the record counts for
    // this flag.
    for (const auto* type : {"General", "Video", "Audio", "Text", "Menu"}) {
        const Json report = report_of(
            Json::array({{{"@type", "General"}}, {{"@type", type}, {"Encryption", "Encrypted"}}}));
        EXPECT_TRUE(map_report(report, "a", CodecCatalogue{}).drm) << type;
    }
    // Neither "None" nor empty text sets the flag, and having two such tracks does not change
    // that.
    const Json clear = report_of(Json::array(
        {{{"@type", "Video"}, {"Encryption", "None"}}, {{"@type", "Audio"}, {"Encryption", ""}}}));
    EXPECT_FALSE(map_report(clear, "a", CodecCatalogue{}).drm);
}

TEST(TrackMapping, VideoHdrRotationAndFrameRate) {
    struct Case {
        Json keys;
        // A named HDR_Format wins over the transfer characteristics. Without one, PQ and HLG are
        // reported as they stand, and an ordinary transfer such as BT.709 leaves the member unset.
        std::optional<std::string> hdr;
        // Degrees are brought into the range of one turn: -90 becomes 270, and 450 becomes 450 -
        // 360 = 90. Text that is no number gives 0.
        std::uint16_t rotation;
        // Taken from FrameRate, then FrameRate_Nominal, then FrameRate_Original, in thousandths.
        // An unreadable FrameRate such as "x" is passed over, so "24" from the original gives
        // 24000; for the audio bit rate, by contrast, the first text present decides.
        std::uint32_t rate;
        // The mode is kept only together with a rate from FrameRate itself; with the nominal rate
        // of 25 the reported "VFR" is dropped.
        std::string mode;
        // A quarter turn swaps width and height, so 16:9 becomes 9:16 at 90 and 270 degrees but
        // stays at 180. A decimal ratio is inverted: 1 / 1.9 is 0.526. The text form of the ratio
        // is turned in the same way, from 4:3 to 3:4.
        std::string aspect;
    } cases[] = {
        {{{"HDR_Format", "Dolby Vision"}, {"transfer_characteristics", "PQ"}},
         "Dolby Vision",
         0,
         0,
         "",
         ""},
        {{{"transfer_characteristics", "PQ"}, {"colour_primaries", "BT.2020"}}, "PQ", 0, 0, "", ""},
        {{{"transfer_characteristics", "HLG"}}, "HLG", 0, 0, "", ""},
        {{{"transfer_characteristics", "BT.709"}}, std::nullopt, 0, 0, "", ""},
        {{{"Rotation", "90.000"}, {"DisplayAspectRatio", "1.778"}},
         std::nullopt,
         90,
         0,
         "",
         "9:16"},
        {{{"Rotation", "-90"}, {"DisplayAspectRatio", "1.778"}}, std::nullopt, 270, 0, "", "9:16"},
        {{{"Rotation", "180.000"}, {"DisplayAspectRatio", "1.778"}},
         std::nullopt,
         180,
         0,
         "",
         "16:9"},
        {{{"Rotation", "450"}, {"DisplayAspectRatio_String", "4:3"}},
         std::nullopt,
         90,
         0,
         "",
         "3:4"},
        {{{"Rotation", "270"}, {"DisplayAspectRatio", "1.9"}}, std::nullopt, 270, 0, "", "0.526"},
        {{{"Rotation", "sideways"}}, std::nullopt, 0, 0, "", ""},
        {{{"FrameRate", "23.571"}, {"FrameRate_Mode", "VFR"}}, std::nullopt, 0, 23571, "VFR", ""},
        {{{"FrameRate_Nominal", "25.000"}, {"FrameRate_Original", "30"}, {"FrameRate_Mode", "VFR"}},
         std::nullopt,
         0,
         25000,
         "",
         ""},
        {{{"FrameRate_Original", "29.970"}}, std::nullopt, 0, 29970, "", ""},
        {{{"FrameRate", "x"}, {"FrameRate_Original", "24"}}, std::nullopt, 0, 24000, "", ""},
    };
    for (auto& c : cases) {
        // The type is added to a copy, so the messages below print just the keys that make up the
        // case.
        Json video = c.keys;
        video["@type"] = "Video";
        const MediaRecord r = map_report(report_of(Json::array({video})), "a", CodecCatalogue{});
        // Stops the test if there is no video, as the checks below dereference it.
        ASSERT_TRUE(r.video);
        EXPECT_EQ(r.video->hdr_format, c.hdr) << c.keys.dump();
        EXPECT_EQ(r.video->rotation, c.rotation) << c.keys.dump();
        EXPECT_EQ(r.video->frame_rate_milli, c.rate) << c.keys.dump();
        EXPECT_EQ(r.video->frame_rate_mode, c.mode) << c.keys.dump();
        EXPECT_EQ(r.video->display_aspect, c.aspect) << c.keys.dump();
    }
}

TEST(TrackMapping, WarningsExplainEmptyUnrecognisedTruncatedAndMisnamedFiles) {
    const std::string no_streams(k_no_streams_warning), truncated(k_truncated_warning);
    // A stream that keeps the warning about missing streams out of cases meant to test something
    // else.
    const Json audio = {{"@type", "Audio"}, {"Format", "AAC"}};
    struct Case {
        // A size of "0" gives the empty-file warning in place of the one about missing streams. A
        // Menu does not count as a stream, but a Text track does. An extra member that is not an
        // object is ignored, and IsTruncated matters only when it says "Yes".
        Json tracks;
        // Compared as a whole, so the order counts: empty file before truncation, and truncation
        // before the wrong extension. The expected extensions come as a list separated by spaces,
        // so "aac adts" is shown as "aac, adts" and surrounding spaces vanish.
        std::vector<std::string> warnings;
    } cases[] = {
        {Json::array({{{"@type", "General"}, {"FileSize", "0"}}}),
         {std::string(k_empty_file_warning)}},
        {Json::array({{{"@type", "General"}, {"FileSize", "46"}}}), {no_streams}},
        {Json::array(
             {{{"@type", "General"}, {"Format", "Ogg"}, {"FileSize", "46"}}, {{"@type", "Menu"}}}),
         {no_streams}},
        {Json::array({{{"@type", "General"}, {"FileSize", "9"}}, {{"@type", "Text"}}}), {}},
        {Json::array({{{"@type", "General"}, {"FileSize", "9"}}, audio}), {}},
        {Json::array({{{"@type", "General"},
                       {"FileSize", "10240"},
                       {"extra", {{"IsTruncated", "Yes"}, {"FileExtension_Invalid", "aac adts"}}}},
                      audio}),
         {truncated, "The extension does not match the format (expected: aac, adts)."}},
        {Json::array({{{"@type", "General"}, {"extra", {{"IsTruncated", "No"}}}}, audio}), {}},
        {Json::array({{{"@type", "General"}, {"extra", "IsTruncated"}}, audio}), {}},
        {Json::array(
             {{{"@type", "General"}, {"extra", {{"FileExtension_Invalid", "  mkv "}}}}, audio}),
         {"The extension does not match the format (expected: mkv)."}},
        {Json::array(
             {{{"@type", "General"}, {"FileSize", "0"}, {"extra", {{"IsTruncated", "Yes"}}}}}),
         {std::string(k_empty_file_warning), truncated}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(map_report(report_of(c.tracks), "a", CodecCatalogue{}).warnings, c.warnings)
            << c.tracks.dump();
    }
}

}  // namespace
}  // namespace kvr
