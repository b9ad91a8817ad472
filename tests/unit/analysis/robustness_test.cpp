// A short randomized version of the fuzz targets in tests/fuzz: arbitrary report shapes through
// map_report and arbitrary bytes through the catalogue reader must neither crash nor hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "analysis/codec_catalogue.hpp"
#include "analysis/report_mapping.hpp"
#include "tests/fuzz/fuzz_inputs.hpp"

namespace kvr {
namespace {

// Binary mode hands the bytes over unchanged. A file that cannot be opened reads as an empty
// string.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The length is drawn first, from 0 up to and including max, so empty input is among the cases.
std::vector<std::uint8_t> random_bytes(std::mt19937& rng, std::size_t max) {
    std::vector<std::uint8_t> bytes(std::uniform_int_distribution<std::size_t>(0, max)(rng));
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    return bytes;
}

// A copy of the text with a few random bytes changed, inserted or removed.
std::string mutate(std::string text, std::mt19937& rng) {
    // Makes one to four edits. The emptiness check stops the loop once an erase has taken the last
    // byte, because the modulo below needs a size above zero.
    for (int edits = 1 + static_cast<int>(rng() % 4); edits > 0 && !text.empty(); --edits) {
        const std::size_t at = rng() % text.size();
        switch (rng() % 3) {
            case 0:
                text[at] = static_cast<char>(rng());
                break;
            case 1:
                text.insert(at, 1, static_cast<char>(rng()));
                break;
            default:
                // Takes out one to eight bytes; erase cuts the count off at the end of the text,
                // and at is below the size, so it cannot throw.
                text.erase(at, 1 + rng() % 8);
                break;
        }
    }
    return text;
}

TEST(Robustness, AnyReportShapeMapsToASoundRecord) {
    const auto catalogue = load_codec_catalogue_file(KVR_PROJECT_DIR "/resources/codecs.xml");
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 rng(20261216);
    for (int i = 0; i < 3000; ++i) {
        const auto bytes = random_bytes(rng, 600);
        fuzz::ByteSource in(bytes.data(), bytes.size());
        const Json report = fuzz::report_from_bytes(in);
        const auto record = map_report(report, "/r/x.mkv", catalogue);
        ASSERT_EQ(fuzz::record_fault(record), "") << report.dump();
    }
    const std::string seed = read_file(KVR_PROJECT_DIR "/tests/fuzz/seeds/hevc10_two_audio.json");
    for (int i = 0; i < 500; ++i) {
        // With exceptions turned off, broken text gives a discarded value instead of a throw, and
        // map_report has to take that as well.
        const Json report = Json::parse(mutate(seed, rng), nullptr, false);
        ASSERT_EQ(fuzz::record_fault(map_report(report, "x", catalogue)), "");
    }
}

TEST(Robustness, AnyBytesGiveACatalogueOrTheEmptyOne) {
    std::mt19937 rng(1216);
    for (int i = 0; i < 2000; ++i) {
        const auto bytes = random_bytes(rng, 400);
        fuzz::ByteSource in(bytes.data(), bytes.size());
        // Odd rounds shape the bytes into a catalogue first; even rounds pass them raw, which
        // mostly exercises the rejection of text that is no XML.
        const auto c = parse_codec_catalogue(i % 2 ? fuzz::catalogue_from_bytes(in)
                                                   : std::string(bytes.begin(), bytes.end()));
        for (const auto& [key, entry] : c.video_codecs) ASSERT_FALSE(entry.name.empty());
        for (const auto& ext : c.extension_set) ASSERT_EQ(ext.find('?'), std::string::npos);
    }
    const std::string shipped = read_file(KVR_PROJECT_DIR "/resources/codecs.xml");
    // The result is dropped on purpose: an edited catalogue may be valid or not, and only a crash
    // or a hang would fail here.
    for (int i = 0; i < 300; ++i) parse_codec_catalogue(mutate(shipped, rng));
}

TEST(Robustness, DeepNestingNeitherCrashesNorHangs) {
    // Deep enough that code using a stack frame for each level would be likely to run out of
    // stack.
    constexpr int k_depth = 200000;
    std::string xml;
    for (int i = 0; i < k_depth; ++i) xml += "<Media Type=\"audio\">";
    xml += "<Codec><Code>55</Code><Name>deep</Name></Codec>";
    for (int i = 0; i < k_depth; ++i) xml += "</Media>";
    // The entry sits in the innermost element, so it is found only if the whole depth was walked;
    // at throws when it is missing.
    EXPECT_EQ(parse_codec_catalogue(xml).audio_codecs.at(55).name, "deep");

    const std::string deep_json = std::string(k_depth, '[') + std::string(k_depth, ']');
    Json report = {{"media", {{"track", Json::array({{{"@type", "General"}, {"Format", "x"}}})}}}};
    // Title becomes a deeply nested array where text is expected, and the file type must still
    // come through.
    report["media"]["track"][0]["Title"] = Json::parse(deep_json);
    EXPECT_EQ(map_report(report, "x", CodecCatalogue{}).file_type, "x");
}

}  // namespace
}  // namespace kvr
