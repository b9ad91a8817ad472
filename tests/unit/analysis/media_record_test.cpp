/*
 * Checks how media records are written as JSON: as an object tree, as text written directly, and
 * as a shorter positional text with a layout beside its rows. The member names and their order are
 * first pinned against literal lists. The two text writers are then held against other forms of
 * the same randomly filled records, so a member that one of them drops or moves shows up as a
 * difference. A last table covers how a file name is taken from a path.
 */
#include "analysis/media_record.hpp"

#include <gtest/gtest.h>

#include <random>

#include "core/command_result.hpp"
#include "core/path_order.hpp"

namespace kvr {
namespace {

// Returns the names in the order the object yields them. The expected lists are not alphabetical,
// so the tests need a Json type that keeps the order of insertion.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

// Shared by the tests of the normal and the failure form, which must carry the same members. A new
// member of the record belongs here at the position where it is written.
const std::vector<std::string> k_record_keys = {
    "path",     "fileName", "fileType",    "sizeBytes", "modified", "durationMs", "overallBitrate",
    "drm",      "comment",  "title",       "crc",       "video",    "audio",      "subtitles",
    "warnings", "brand",    "videoTracks", "chapters",  "timecode", "coverArt"};

// Sets only a few members, because those left at their defaults must be written as well: the unset
// codecUrl appears as an empty text, the unset crc as null.
TEST(MediaRecordJson, MembersInFixedOrderWithNullOnlyForOptionals) {
    MediaRecord r;
    r.path = "/m/a.mkv";
    r.file_name = "a.mkv";
    // The largest 64-bit number. A double cannot hold it and would turn it into
    // 18446744073709551616, so the check below looks for the exact digits in the text.
    r.size_bytes = 18446744073709551615ull;
    VideoTrack v;
    v.codec = "HEVC";
    v.frame_count = 0;
    v.bit_depth = 10;
    r.video = v;
    AudioTrack a;
    a.codec_friendly = "Dolby AC-3";
    r.audio.push_back(a);
    r.subtitles.emplace_back().codec = "UTF-8";
    const Json j = to_json(r);

    EXPECT_EQ(keys_of(j), k_record_keys);
    EXPECT_TRUE(j["crc"].is_null());
    EXPECT_NE(j.dump().find(R"("sizeBytes":18446744073709551615,)"), std::string::npos);
    EXPECT_EQ(
        keys_of(j["video"]),
        (std::vector<std::string>{"codec",          "codecId",  "codecFriendly", "codecUrl",
                                  "width",          "height",   "displayAspect", "frameRateMilli",
                                  "frameCount",     "bitDepth", "hdrFormat",     "bitrate",
                                  "sizeBytes",      "rotation", "frameRateMode", "bitrateNominal",
                                  "bitrateMaximum", "profile",  "chroma",        "scanType",
                                  "colour",         "standard"}));
    EXPECT_EQ(keys_of(j["video"]["colour"]),
              (std::vector<std::string>{"primaries", "transfer", "matrix", "range"}));
    EXPECT_EQ(j["video"]["frameCount"], 0);  // a reported zero is a number, not null
    EXPECT_EQ(j["video"]["bitDepth"], 10);
    EXPECT_TRUE(j["video"]["hdrFormat"].is_null());
    EXPECT_EQ(keys_of(j["audio"][0]),
              (std::vector<std::string>{
                  "codec",          "codecId",         "codecFriendly", "codecUrl",
                  "language",       "channels",        "sampleRate",    "bitrate",
                  "bitrateMode",    "durationMs",      "sizeBytes",     "bitrateNominal",
                  "bitrateMaximum", "inputSampleRate", "bitDepth",      "channelLayout",
                  "title",          "default",         "forced",        "objectAudio"}));
    EXPECT_EQ(j["audio"][0]["codecUrl"], "");
    EXPECT_EQ(keys_of(j["subtitles"][0]),
              (std::vector<std::string>{"codec", "language", "title", "codecFriendly", "default",
                                        "forced"}));
}

// A record without video still has the member, as null. With a default track the object is there
// and its unset optionals are null inside it.
TEST(MediaRecordJson, NoVideoAndUnknownFrameCount) {
    MediaRecord r;
    r.path = "/m/a.mp3";
    EXPECT_TRUE(to_json(r)["video"].is_null());
    r.video = VideoTrack{};
    EXPECT_TRUE(to_json(r)["video"]["frameCount"].is_null());
    EXPECT_TRUE(to_json(r)["video"]["bitDepth"].is_null());
}

// The file name is derived from the path and the message becomes the only warning. Comparing the
// whole text also pins the empty value of each member.
TEST(MediaRecordJson, FailureFormCarriesEveryMember) {
    const Json j = to_json(failure_record("/m/dir/broken.mkv", "MediaInfo exited with 3: boom"));
    EXPECT_EQ(keys_of(j), k_record_keys);
    EXPECT_EQ(
        j.dump(),
        R"({"path":"/m/dir/broken.mkv","fileName":"broken.mkv","fileType":"","sizeBytes":0,)"
        R"("modified":"","durationMs":0,"overallBitrate":0,"drm":false,"comment":"","title":"",)"
        R"("crc":null,"video":null,"audio":[],"subtitles":[],)"
        R"("warnings":["MediaInfo exited with 3: boom"],"brand":"","videoTracks":[],"chapters":0,)"
        R"("timecode":"","coverArt":false})");
}

// The text writer must give exactly what serialising the JSON value for the wire gives, for
// any bytes in any text: quotes, backslashes, control characters, every kind of malformed
// UTF-8 (stray continuation bytes, overlong forms, surrogates, beyond U+10FFFF, cut short).
// Records with every member filled at random, texts from awkward pieces (escapes, malformed
// UTF-8), numbers up to the largest.
std::vector<MediaRecord> random_records() {
    // Pieces are joined at random, so a cut sequence meets different neighbours: "\xc2" followed
    // by "\x80" becomes a valid character, followed by "a" it stays malformed. The NUL needs the
    // count constructor, since a plain literal would end at it and give an empty text.
    const std::vector<std::string> pieces = {
        "a", "Z", " ", "\"", "\\", "/", "\x01", "\x1f", "\x7f", "\n", std::string(1, '\0'),
        // well-formed: 2, 3 and 4 bytes, U+FFFF, U+10FFFF
        "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x8e\xac", "\xef\xbf\xbf", "\xf4\x8f\xbf\xbf",
        // malformed: stray continuation, overlong, cut short, surrogate (and the last byte
        // before it), overlong 4-byte, beyond U+10FFFF, never-used bytes
        "\x80", "\xbf", "\xc0\xaf", "\xc1\xbf", "\xc2", "\xe0\x80\xaf", "\xe0\xa0", "\xed\xa0\x80",
        "\xed\x9f\xbf", "\xf0\x80\x80\x80", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xfe", "\xff"};
    // The standard fixes this generator's sequence, so the seed gives the same records in each run
    // and a failure can be repeated. An added or removed draw changes the values that follow it.
    std::mt19937 rng(2024);
    // Joins 0 to 5 pieces, so empty texts occur as well.
    const auto text = [&] {
        std::string t;
        for (auto n = rng() % 6; n > 0; --n) t += pieces[rng() % pieces.size()];
        return t;
    };
    // About one number in three is the largest 64-bit value. The others stay within 32 bits, as
    // that is all one draw gives.
    const auto number = [&] { return rng() % 3 == 0 ? ~std::uint64_t{0} : std::uint64_t{rng()}; };
    std::vector<MediaRecord> records(400);
    for (auto& r : records) {
        r.path = text();
        r.file_name = text();
        r.file_type = text();
        r.size_bytes = number();
        r.modified = text();
        r.duration_ms = number();
        r.overall_bitrate = number();
        r.drm = rng() % 2 == 0;
        r.comment = text();
        r.title = text();
        // Optionals are left unset about half the time, so that both null and a value get written.
        if (rng() % 2 == 0) r.crc = text();
        if (rng() % 2 == 0) {
            VideoTrack v;
            v.codec = text();
            v.codec_id = text();
            v.codec_friendly = text();
            v.codec_url = text();
            v.width = static_cast<std::uint32_t>(rng());
            v.display_aspect = text();
            if (rng() % 2 == 0) v.frame_count = number();
            // The cast keeps the low 8 bits, so a draw of 300 becomes 44.
            if (rng() % 2 == 0) v.bit_depth = static_cast<std::uint8_t>(rng());
            if (rng() % 2 == 0) v.hdr_format = text();
            v.bitrate = number();
            v.profile = text();
            v.colour.transfer = text();
            v.scan_type = text();
            r.video = v;
            r.video_tracks.push_back(v);
            // A default track after a filled one brings unset optionals and empty texts into the
            // list.
            if (rng() % 2 == 0) r.video_tracks.push_back(VideoTrack{});
        }
        r.chapters = static_cast<std::uint32_t>(rng());
        r.timecode = text();
        r.cover_art = rng() % 2 == 0;
        // Gives 0 to 2 tracks, so empty arrays are covered too.
        for (auto n = rng() % 3; n > 0; --n) {
            AudioTrack a;
            a.codec = text();
            a.codec_id = text();
            a.codec_friendly = text();
            a.codec_url = text();
            a.language = text();
            a.channels = static_cast<std::uint16_t>(rng());
            a.bitrate_mode = text();
            a.bit_depth = static_cast<std::uint16_t>(rng());
            a.channel_layout = text();
            a.is_default = rng() % 2 == 0;
            a.object_audio = text();
            r.audio.push_back(a);
        }
        for (auto n = rng() % 3; n > 0; --n) {
            auto& s = r.subtitles.emplace_back();
            s.codec = text();
            s.language = text();
            s.title = text();
            s.forced = rng() % 2 == 0;
        }
        for (auto n = rng() % 3; n > 0; --n) r.warnings.push_back(text());
    }
    return records;
}

// Serialising the object tree is the reference for the writer that produces text directly. No
// records at all must give an empty array.
TEST(MediaRecordJson, TextWriterMatchesTheWireSerialiser) {
    const auto records = random_records();
    EXPECT_EQ(to_json_text(records), to_wire(to_json(records)));
    EXPECT_EQ(to_json_text({}), "[]");
}

// A positional row back to the object it stands for, by the layout that comes with it.
Json expand(const Json& layout, const Json& row) {
    // Starts as an object, because a default Json value is null and would stay so for an empty
    // layout.
    Json object = Json::object();
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const auto& field = layout[i];
        // A plain name stands for a value copied as it is, null included. Other entries are arrays
        // of a name, a kind and the layout of the nested rows.
        if (field.is_string()) {
            object[field.get<std::string>()] = row[i];
        } else if (row[i].is_null()) {
            // Must come before the nested cases: an absent video track has no row to expand.
            object[field[0].get<std::string>()] = nullptr;
        } else if (field[1] == 1) {
            // Kind 1 is a single nested object. The branch below treats other kinds as a list of
            // rows that share one layout.
            object[field[0].get<std::string>()] = expand(field[2], row[i]);
        } else {
            // Begins as an array, so that a list without items comes back as [] and not as null.
            Json list = Json::array();
            for (const auto& item : row[i]) list.push_back(expand(field[2], item));
            object[field[0].get<std::string>()] = list;
        }
    }
    return object;
}

TEST(MediaRecordJson, PositionalFormExpandsToTheSameRecords) {
    const auto records = random_records();
    // Parsing is a check in itself, since the parser rejects malformed UTF-8 that a writer let
    // through.
    const Json positional = Json::parse(to_positional_json_text(records));
    const Json full = Json::parse(to_json_text(records));
    ASSERT_EQ(positional["rows"].size(), records.size());
    Json expanded = Json::array();
    for (const auto& row : positional["rows"])
        expanded.push_back(expand(positional["layout"], row));
    // Same members, same order, same values.
    EXPECT_EQ(expanded.dump(), full.dump());
    // The shorter form has to earn its place: against 4000 bytes of full text it must stay below
    // 3000.
    EXPECT_LT(to_positional_json_text(records).size(), to_json_text(records).size() * 3 / 4);
    EXPECT_EQ(Json::parse(to_positional_json_text({}))["rows"], Json::array());
}

// A closing slash or "." is dropped, so "/m/dir/." gives "dir", while a final ".." is not resolved
// and gives no name. A backslash is an ordinary character in a name.
TEST(PathText, FileNameIsTheLastComponent) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/m/a.mkv", "a.mkv"},  {"/m/back\\slash.avi", "back\\slash.avi"},
        {"rel.mp3", "rel.mp3"}, {"/m/dir/", "dir"},
        {"/m/dir/.", "dir"},    {"/", ""},
        {"/m/..", ""},          {"//m//x.mp4", "x.mp4"},
    };
    // value_or folds a missing name into an empty one, so the table writes both as "".
    for (const auto& [path, name] : cases) EXPECT_EQ(final_name(path).value_or(""), name) << path;
}

}  // namespace
}  // namespace kvr
