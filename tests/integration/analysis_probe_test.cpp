// probe_file through kestrova-bridge with the real mediainfo on the media fixtures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "tests/support/bridge_client.hpp"

namespace kvr::test {
namespace {

namespace fs = std::filesystem;

// Ends in a slash, so the tests append a bare file name to it.
const std::string k_media = KVR_FIXTURES_DIR "/media/";

// Every member named in `expected` must equal the actual value; objects are compared member
// by member the same way, arrays element by element and in full length.
void expect_subset(const Json& actual, const Json& expected, const std::string& where) {
    // The expected value alone picks the branch, so a null or scalar goes to the plain comparison
    // at the end. An expected empty array is strict: `"warnings": []` fails as soon as the record
    // holds one warning, because the sizes must match.
    if (expected.is_object()) {
        // A failed ASSERT leaves only the current call. The caller's loop goes on with the next
        // member, so one run can report several differences in a record.
        ASSERT_TRUE(actual.is_object()) << where << ": " << actual.dump();
        for (const auto& [key, value] : expected.items()) {
            // Must come before the lookup below: `actual` is const, and indexing a const object
            // with a key it lacks is not allowed.
            ASSERT_TRUE(actual.contains(key)) << where << "." << key;
            // The label grows with the depth, so a failure names the exact spot, such as
            // `hevc10_two_audio.mkv.audio[1].language`.
            expect_subset(actual[key], value, where + "." + key);
        }
    } else if (expected.is_array()) {
        ASSERT_TRUE(actual.is_array()) << where;
        // Checked before the loop, which indexes `actual` with positions taken from `expected`.
        ASSERT_EQ(actual.size(), expected.size()) << where << ": " << actual.dump();
        for (std::size_t i = 0; i < expected.size(); ++i)
            expect_subset(actual[i], expected[i], where + "[" + std::to_string(i) + "]");
    } else {
        EXPECT_EQ(actual, expected) << where;
    }
}

// Shares one bridge process among the tests of the suite, so a probe here also runs after earlier
// probes in the same process. A test that needs another working folder has to start its own
// bridge.
class ProbeFixtures : public ::testing::Test {
  protected:
    // Runs once, before the first test of the suite. The empty value makes BridgeClient drop
    // KVR_MEDIAINFO from the child's environment, so a setting inherited from the developer's
    // shell cannot swap in another analyser.
    static void SetUpTestSuite() {
        s_bridge = std::make_unique<BridgeClient>(
            std::map<std::string, std::string>{{"KVR_MEDIAINFO", ""}});
    }
    // Destroying the client closes the bridge's input and then kills and reaps the child, so no
    // process outlives the suite.
    static void TearDownTestSuite() { s_bridge.reset(); }

    // Returns the record of a probe that has to succeed. ASSERT macros need a function returning
    // void, so a failure is thrown instead; GoogleTest reports the exception and the test ends
    // there. Tests that expect an error call the bridge directly.
    static Json probe_ok(const std::string& path) {
        const auto reply = s_bridge->call("probe_file", {{"path", path}});
        if (!reply.ok) throw std::runtime_error(path + ": " + reply.error);
        return reply.value;
    }

    // Null until SetUpTestSuite fills it, so no process starts during static initialisation.
    static std::unique_ptr<BridgeClient> s_bridge;
};
std::unique_ptr<BridgeClient> ProbeFixtures::s_bridge;

// Probes each listed fixture through the shared bridge and compares the record with the facts in
// the table. A probe that fails outright throws and leaves the remaining cases unchecked, while a
// wrong value is reported and the loop goes on.
TEST_F(ProbeFixtures, MapsTheFactsOfEveryFixture) {
    // Fields left out of a case are not checked. Numbers are scaled integers: 23976 in
    // `frameRateMilli` is 23.976 frames a second, and 24 frames at that rate last 1001 ms. The
    // overall bitrate follows from size and duration: 19267 bytes * 8 / 1.001 s gives 153982. A
    // missing video is null, but missing audio or subtitles are empty lists. `truncated.mp4`
    // leaves out duration and bitrate, which its warning calls unreliable, and `not_video.mkv`
    // shows that a file without media is still a successful probe with a warning.
    const std::pair<std::string, Json> cases[] = {
        {"h264_aac.mp4", Json::parse(R"j({
            "fileName": "h264_aac.mp4", "fileType": "MPEG-4", "sizeBytes": 19267, "durationMs": 1001,
            "overallBitrate": 153982, "drm": false, "comment": "", "title": "Kestrova sample clip", "crc": null,
            "video": {"codec": "AVC", "codecId": "avc1", "codecFriendly": "H.264 / AVC",
                      "codecUrl": "https://www.itu.int/rec/T-REC-H.264", "width": 320, "height": 180,
                      "displayAspect": "16:9", "frameRateMilli": 23976, "frameCount": 24, "bitDepth": 8,
                      "hdrFormat": null, "bitrate": 103312, "sizeBytes": 12970},
            "audio": [{"codec": "AAC", "codecId": "mp4a-40-2", "codecFriendly": "AAC LC",
                       "codecUrl": "https://www.iso.org/standard/76383.html",
                       "language": "", "channels": 1, "sampleRate": 48000, "bitrate": 32663,
                       "bitrateMode": "CBR", "durationMs": 1000, "sizeBytes": 4175}],
            "subtitles": [], "warnings": []})j")},
        {"hevc10_two_audio.mkv", Json::parse(R"j({
            "fileType": "Matroska", "sizeBytes": 24892, "durationMs": 1011, "overallBitrate": 196969,
            "comment": "",
            "video": {"codec": "HEVC", "codecId": "V_MPEGH/ISO/HEVC", "codecFriendly": "H.265 / HEVC",
                      "width": 256, "height": 144, "displayAspect": "16:9", "frameRateMilli": 25000,
                      "frameRateMode": "CFR",
                      "frameCount": 25, "bitDepth": 10, "hdrFormat": null, "bitrate": 49368},
            "audio": [{"codec": "Opus", "codecId": "A_OPUS", "language": "en", "channels": 1,
                       "sampleRate": 48000, "bitrate": 0, "bitrateMode": "", "durationMs": 1008},
                      {"codec": "AC-3", "codecId": "A_AC3", "codecFriendly": "AC-3 (Dolby Digital)", "language": "de",
                       "channels": 2, "sampleRate": 44100, "bitrate": 96000, "bitrateMode": "CBR",
                       "durationMs": 1010, "sizeBytes": 12120}],
            "subtitles": [{"codec": "UTF-8", "language": "fr", "title": "French (forced)"}],
            "warnings": []})j")},
        {"xvid_mp3.avi", Json::parse(R"j({
            "fileType": "AVI", "sizeBytes": 44154, "durationMs": 1045, "overallBitrate": 338021,
            "video": {"codec": "MPEG-4 Visual", "codecId": "XVID", "codecFriendly": "MPEG-4 Part 2 Visual",
                      "codecUrl": "https://www.iso.org/standard/39259.html", "width": 320, "height": 240,
                      "displayAspect": "4:3", "frameRateMilli": 25000, "frameCount": 26,
                      "bitDepth": 8, "bitrate": 185838, "sizeBytes": 24159},
            "audio": [{"codec": "MPEG Audio", "codecId": "55",
                       "codecFriendly": "MPEG Audio Layer 3 (MP3)",
                       "codecUrl": "https://www.iso.org/standard/22412.html", "channels": 1,
                       "sampleRate": 44100, "bitrate": 64000, "bitrateMode": "CBR",
                       "durationMs": 1045, "sizeBytes": 8359}],
            "warnings": []})j")},
        {"vp9_opus.webm", Json::parse(R"j({
            "fileType": "WebM", "durationMs": 1008, "overallBitrate": 133754,
            "video": {"codec": "VP9", "codecId": "V_VP9", "width": 256, "height": 144,
                      "displayAspect": "16:9", "frameRateMilli": 30000, "frameCount": 30, "bitDepth": 8},
            "audio": [{"codec": "Opus", "channels": 1, "sampleRate": 48000}], "warnings": []})j")},
        {"wmv2_wma.wmv", Json::parse(R"j({
            "fileType": "Windows Media", "durationMs": 1046, "overallBitrate": 569797,
            "video": {"codec": "WMV2", "codecId": "WMV2", "codecFriendly": "Windows Media Video 8",
                      "width": 320, "height": 240, "displayAspect": "4:3", "frameRateMilli": 25000,
                      "bitrate": 506373},
            "audio": [{"codec": "WMA", "codecId": "161", "codecFriendly": "Windows Media Audio 2",
                       "codecUrl": "", "channels": 1, "sampleRate": 44100, "bitrate": 32000}],
            "warnings": []})j")},
        {"tone.flac", Json::parse(R"j({
            "fileType": "FLAC", "durationMs": 1000, "video": null,
            "audio": [{"codec": "FLAC", "codecId": "", "channels": 2, "sampleRate": 44100,
                       "bitrate": 99248, "bitrateMode": "VBR"}], "warnings": []})j")},
        {"tone_pcm.wav", Json::parse(R"j({
            "fileType": "Wave", "sizeBytes": 44178, "durationMs": 500, "overallBitrate": 706848,
            "video": null,
            "audio": [{"codec": "PCM", "codecId": "1", "codecFriendly": "PCM", "codecUrl": "",
                       "channels": 2, "sampleRate": 22050, "bitrate": 705600, "durationMs": 500,
                       "sizeBytes": 44100}], "warnings": []})j")},
        {"hdr10_hevc.mp4", Json::parse(R"j({
            "video": {"codec": "HEVC", "codecId": "hvc1", "codecFriendly": "H.265 / HEVC",
                      "bitDepth": 10, "hdrFormat": "HDR10", "frameRateMilli": 25000,
                      "frameCount": 13}, "audio": [], "warnings": []})j")},
        {"truncated.mp4", Json::parse(R"j({
            "fileType": "MPEG-4", "sizeBytes": 12288, "title": "Kestrova sample clip",
            "video": {"codec": "AVC", "width": 320},
            "warnings": ["The file appears to be truncated; duration and bitrate may be wrong."]})j")},
        {"not_video.mkv", Json::parse(R"j({
            "fileName": "not_video.mkv", "fileType": "", "sizeBytes": 47, "durationMs": 0,
            "video": null, "audio": [], "subtitles": [],
            "warnings": ["MediaInfo found no audio or video in this file."]})j")},
    };
    for (const auto& [name, expected] : cases) {
        const Json record = probe_ok(k_media + name);
        // The record must repeat the path exactly as it was sent.
        EXPECT_EQ(record["path"], k_media + name);
        // Has no fixed value in the table; it only must not be the empty string.
        EXPECT_NE(record["modified"], "") << name;
        expect_subset(record, expected, name);
    }
}

// Probes the same awkward name twice: by full path, where the dash is not the first character, and
// then by the bare name, where it is.
TEST_F(ProbeFixtures, NamesWithSpacesLettersOutsideAsciiAndALeadingDash) {
    const std::string name = "-Grüße aus Köln.wav";
    const Json full = probe_ok(k_media + name);
    EXPECT_EQ(full["fileName"], name);
    EXPECT_EQ(full["audio"][0]["sampleRate"], 22050);

    // Relative to the bridge's current folder, the leading dash is the first character that
    // MediaInfo sees; it must still be read as a file, and the record keeps the caller's text.
    const auto old = fs::current_path();
    // A child process inherits the working folder at the moment it is started, which happens in
    // the BridgeClient constructor. The folder is therefore changed only around that line and put
    // back at once, since it belongs to the whole test process. The shared bridge is no use here
    // because it was started elsewhere.
    fs::current_path(k_media);
    BridgeClient here(std::map<std::string, std::string>{{"KVR_MEDIAINFO", ""}});
    fs::current_path(old);
    const auto reply = here.call("probe_file", {{"path", name}});
    ASSERT_TRUE(reply.ok) << reply.error;
    // The relative name must come back without a folder or prefix added.
    EXPECT_EQ(reply.value["path"], name);
    EXPECT_EQ(reply.value["fileName"], name);
    // Shows that the file was really opened and parsed, not just that its name was echoed.
    EXPECT_EQ(reply.value["fileType"], "Wave");
    EXPECT_EQ(reply.value["audio"][0]["codecFriendly"], "PCM");
}

// Calls the bridge directly because `probe_ok` would throw on the expected failure.
TEST_F(ProbeFixtures, AMissingFileFailsWithTheSystemText) {
    // MediaInfo itself would answer an empty report ("no tracks") for a path it cannot open.
    const auto reply = s_bridge->call("probe_file", {{"path", k_media + "no such file.mp4"}});
    EXPECT_FALSE(reply.ok);
    // The text of system error 2, with no path and no mention of MediaInfo.
    EXPECT_EQ(reply.error, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace kvr::test
