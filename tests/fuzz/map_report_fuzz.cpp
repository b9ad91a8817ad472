// libFuzzer target: any report shape through map_report. Built by tests/fuzz/run.
#include <cstdio>
#include <cstdlib>

#include "analysis/codec_catalogue.hpp"
#include "analysis/report_mapping.hpp"
#include "tests/fuzz/fuzz_inputs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const kvr::CodecCatalogue catalogue =
        kvr::load_codec_catalogue_file(KVR_PROJECT_DIR "/resources/codecs.xml");
    // Half of the inputs are read as JSON text, the rest drive the report generator.
    kvr::Json report;
    if (size > 0 && data[0] % 2 == 0) {
        report = kvr::Json::parse(data + 1, data + size, nullptr, false);
    } else {
        kvr::fuzz::ByteSource in(data, size);
        report = kvr::fuzz::report_from_bytes(in);
    }
    const auto record = kvr::map_report(report, "/fuzz/file.mkv", catalogue);
    if (const auto fault = kvr::fuzz::record_fault(record); !fault.empty()) {
        std::fprintf(stderr, "record fault: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
