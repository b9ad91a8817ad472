// Micro-benchmarks of the jobs' per-file work: crc_file against a plain read loop over the
// same cached file (the ratio is what counts), and the listing and path order of a large
// folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stop_token>
#include <string>
#include <vector>

#include "core/path_order.hpp"
#include "jobs/crc_job.hpp"
#include "jobs/discovery.hpp"

namespace {

namespace fs = std::filesystem;

// A file of 256 MiB of random bytes, made once (so the page cache holds it) and removed
// at exit.
struct CachedFile {
    std::string path =
        (fs::temp_directory_path() / fmt::format("kvr-bench-crc-{}.bin", getpid())).string();
    CachedFile() {
        std::ofstream out(path, std::ios::binary);
        std::mt19937_64 random(42);
        std::vector<std::uint64_t> block(8192);
        for (int i = 0; i < 4096; ++i) {
            for (auto& word : block) word = random();
            out.write(reinterpret_cast<const char*>(block.data()), 65536);
        }
    }
    ~CachedFile() { fs::remove(path); }
};

const std::string& cached_file() {
    static const CachedFile file;
    return file.path;
}

void BM_ReadOnly(benchmark::State& state) {
    const auto& path = cached_file();
    std::vector<char> buffer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY);
        while (read(fd, buffer.data(), buffer.size()) > 0) {
        }
        close(fd);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_ReadOnly)->Arg(65536)->Arg(131072)->Unit(benchmark::kMillisecond);

void BM_CrcFile(benchmark::State& state) {
    const auto& path = cached_file();
    std::stop_source stop;
    for (auto _ : state) benchmark::DoNotOptimize(kvr::crc_file(path, stop.get_token()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_CrcFile)->Unit(benchmark::kMillisecond);

// Listing and sorting a flat folder of media files.
void BM_ListMediaFiles(benchmark::State& state) {
    const auto dir = fs::temp_directory_path() / fmt::format("kvr-bench-list-{}", getpid());
    fs::create_directories(dir);
    for (int i = 0; i < state.range(0); ++i)
        std::ofstream(dir / fmt::format("clip {:06}.mkv", (i * 7919) % state.range(0)));
    const std::optional<kvr::ExtensionSet> custom;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            kvr::list_media_files({dir.string()}, true, custom, kvr::ExtensionSet{}));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fs::remove_all(dir);
}
BENCHMARK(BM_ListMediaFiles)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
