#include <gtest/gtest.h>

#include "analysis/media_record.hpp"

namespace kvr {
namespace {

std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

const std::vector<std::string> k_record_keys = {
    "path", "fileName", "fileType", "sizeBytes", "modified", "durationMs", "overallBitrate",
    "drm", "comment", "crc", "video", "audio", "subtitles", "warnings"};

TEST(MediaRecordJson, MembersInFixedOrderWithNullOnlyForOptionals) {
    MediaRecord r;
    r.path = "/m/a.mkv";
    r.file_name = "a.mkv";
    r.size_bytes = 18446744073709551615ull;
    VideoTrack v;
    v.codec = "HEVC";
    v.frame_count = 0;
    v.bit_depth = 10;
    r.video = v;
    AudioTrack a;
    a.codec_friendly = "Dolby AC-3";
    r.audio.push_back(a);
    r.subtitles.push_back({"UTF-8", "en", "Forced"});
    const Json j = to_json(r);

    EXPECT_EQ(keys_of(j), k_record_keys);
    EXPECT_TRUE(j["crc"].is_null());
    EXPECT_NE(j.dump().find(R"("sizeBytes":18446744073709551615,)"), std::string::npos);
    EXPECT_EQ(keys_of(j["video"]),
              (std::vector<std::string>{"codec", "codecId", "codecFriendly", "codecUrl", "width",
                                        "height", "displayAspect", "frameRateMilli", "frameCount",
                                        "bitDepth", "hdrFormat", "bitrate", "sizeBytes"}));
    EXPECT_EQ(j["video"]["frameCount"], 0);  // a reported zero is a number, not null
    EXPECT_EQ(j["video"]["bitDepth"], 10);
    EXPECT_TRUE(j["video"]["hdrFormat"].is_null());
    EXPECT_EQ(keys_of(j["audio"][0]),
              (std::vector<std::string>{"codec", "codecId", "codecFriendly", "codecUrl",
                                        "language", "channels", "sampleRate", "bitrate",
                                        "bitrateMode", "durationMs", "sizeBytes"}));
    EXPECT_EQ(j["audio"][0]["codecUrl"], "");
    EXPECT_EQ(keys_of(j["subtitles"][0]), (std::vector<std::string>{"codec", "language", "title"}));
}

TEST(MediaRecordJson, NoVideoAndUnknownFrameCount) {
    MediaRecord r;
    r.path = "/m/a.mp3";
    EXPECT_TRUE(to_json(r)["video"].is_null());
    r.video = VideoTrack{};
    EXPECT_TRUE(to_json(r)["video"]["frameCount"].is_null());
    EXPECT_TRUE(to_json(r)["video"]["bitDepth"].is_null());
}

TEST(MediaRecordJson, FailureFormCarriesAllFourteenMembers) {
    const Json j = to_json(failure_record("/m/dir/broken.mkv", "MediaInfo exited with 3: boom"));
    EXPECT_EQ(keys_of(j), k_record_keys);
    EXPECT_EQ(j.dump(),
              R"({"path":"/m/dir/broken.mkv","fileName":"broken.mkv","fileType":"","sizeBytes":0,)"
              R"("modified":"","durationMs":0,"overallBitrate":0,"drm":false,"comment":"",)"
              R"("crc":null,"video":null,"audio":[],"subtitles":[],)"
              R"("warnings":["MediaInfo exited with 3: boom"]})");
}

TEST(MediaRecord, FileNameIsTheLastComponent) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/m/a.mkv", "a.mkv"}, {"/m/back\\slash.avi", "back\\slash.avi"},
        {"rel.mp3", "rel.mp3"}, {"/m/dir/", "dir"},  {"/m/dir/.", "dir"},
        {"/", ""},              {"/m/..", ""},       {"//m//x.mp4", "x.mp4"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(file_name_of(path), name) << path;
}

}  // namespace
}  // namespace kvr
