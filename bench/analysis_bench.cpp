// Micro-benchmarks of the analysis: mapping one MediaInfo report (already parsed, and with
// the parsing), reading the codec catalogue, and the two catalogue lookups. The reports are
// the real ones MediaInfo printed for the fixtures (tests/fuzz/seeds).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "analysis/codec_catalogue.hpp"
#include "analysis/report_mapping.hpp"
#include "analysis/tool_runner.hpp"

namespace {

// Times the mapping of stored MediaInfo reports, with and without the JSON parsing, then the
// parsing of the codec catalogue and a pair of lookups in it. Report files are read before the
// timed loops, so disk reads of them stay out of the figures, and results go through DoNotOptimize
// so that the compiler cannot drop the work.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Loaded on the first call and shared by the benchmarks for the rest of the process.
const kvr::CodecCatalogue& catalogue() {
    static const auto c = kvr::load_codec_catalogue_file(KVR_PROJECT_DIR "/resources/codecs.xml");
    return c;
}

// The benchmark argument indexes this array: DenseRange(0, 2) below covers its three entries, so a
// new report needs a higher upper bound there.
const char* const k_reports[] = {"h264_aac", "hevc10_two_audio", "xvid_mp3"};

std::string report_text(std::int64_t index) {
    return read_file(std::string(KVR_PROJECT_DIR "/tests/fuzz/seeds/") + k_reports[index] +
                     ".json");
}

void map_report(benchmark::State& state) {
    const auto report = kvr::Json::parse(report_text(state.range(0)));
    state.SetLabel(k_reports[state.range(0)]);
    for (auto _ : state) {
        benchmark::DoNotOptimize(kvr::map_report(report, "/media/clip.mkv", catalogue()));
    }
}
BENCHMARK(map_report)->DenseRange(0, 2);

void parse_and_map_report(benchmark::State& state) {
    const auto text = report_text(state.range(0));
    state.SetLabel(k_reports[state.range(0)]);
    for (auto _ : state) {
        // Parsed anew in each round, unlike in map_report, so the difference between the two
        // benchmarks is the cost of parsing.
        auto report = kvr::parse_report(text);
        benchmark::DoNotOptimize(kvr::map_report(*report, "/media/clip.mkv", catalogue()));
    }
    // Gives throughput in bytes of report text, which makes reports of different lengths
    // comparable.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(parse_and_map_report)->DenseRange(0, 2);

void load_shipped_catalogue(benchmark::State& state) {
    const auto text = read_file(KVR_PROJECT_DIR "/resources/codecs.xml");
    for (auto _ : state) benchmark::DoNotOptimize(kvr::parse_codec_catalogue(text));
}
BENCHMARK(load_shipped_catalogue);

// One round makes both lookups, so the time shown is their sum.
void lookups(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(kvr::lookup_video_codec(catalogue(), "avc1"));
        benchmark::DoNotOptimize(kvr::lookup_audio_codec(catalogue(), "55"));
    }
}
BENCHMARK(lookups);

}  // namespace

BENCHMARK_MAIN();
