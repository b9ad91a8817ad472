// The host's part of answering a large scan: 100,000 records to the reply text that leaves the
// process. The baseline is the general way, building the JSON value and serialising it (as
// every other answer does); the scan's answer is written straight from the records. The
// records are what MediaInfo reports for the H.264/AAC fixture, under 100,000 different paths.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "analysis/codec_catalogue.hpp"
#include "analysis/media_record.hpp"
#include "analysis/report_mapping.hpp"
#include "core/command_result.hpp"

namespace {

std::vector<kvr::MediaRecord> records(std::size_t count) {
    std::ifstream in(KVR_PROJECT_DIR "/tests/fuzz/seeds/h264_aac.json", std::ios::binary);
    const auto report = kvr::Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    const auto catalogue = kvr::load_codec_catalogue_file(KVR_PROJECT_DIR "/resources/codecs.xml");
    std::vector<kvr::MediaRecord> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string path = "/media/library/Folder " + std::to_string(i % 500) +
                                 "/Holiday part " + std::to_string(i) + ".mkv";
        out.push_back(kvr::map_report(report, path, catalogue));
    }
    return out;
}

constexpr std::size_t k_count = 100'000;

void via_json_value(benchmark::State& state) {
    const auto list = records(k_count);
    for (auto _ : state) {
        const auto text = kvr::reply_text(1, kvr::to_json(list));
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(via_json_value)->Unit(benchmark::kMillisecond);

void straight_to_text(benchmark::State& state) {
    const auto list = records(k_count);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto text = kvr::reply_text(1, kvr::Answer::wire_text(kvr::to_json_text(list)));
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}
BENCHMARK(straight_to_text)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
