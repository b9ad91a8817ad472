// libFuzzer target: any bytes through the codec catalogue reader. Built by tests/fuzz/run.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "analysis/codec_catalogue.hpp"
#include "tests/fuzz/fuzz_inputs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text;
    if (size > 0 && data[0] == 0xA5) {  // token mode: well-formed-ish XML more often
        kvr::fuzz::ByteSource in(data + 1, size - 1);
        text = kvr::fuzz::catalogue_from_bytes(in);
    } else {
        text.assign(reinterpret_cast<const char*>(data), size);
    }
    const auto catalogue = kvr::parse_codec_catalogue(text);
    for (const auto& [key, entry] : catalogue.video_codecs) {
        // A key is not always its own lookup key (a code with white space inside its first
        // four characters keeps it there), so only the shape is checked.
        if (key.size() < 4 || entry.name.empty()) std::abort();
        (void)kvr::lookup_video_codec(catalogue, key);
    }
    for (const auto& [tag, entry] : catalogue.audio_codecs)
        if (entry.name.empty()) std::abort();
    for (const auto& ext : catalogue.extension_set)
        if (ext.empty() || ext.find('?') != std::string::npos) std::abort();
    return 0;
}
