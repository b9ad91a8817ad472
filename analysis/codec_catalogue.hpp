#pragma once
#include <set>
#include <string>
#include <unordered_map>

namespace kvr {

// One codec of the catalogue: its friendly name and a link (possibly empty).
struct CodecEntry {
    std::string name;
    std::string url;
};

// The parsed codec catalogue; empty when the file is missing or invalid.
struct CodecCatalogue {
    std::unordered_map<std::string, CodecEntry> video;  // keyed by FourCC key
    std::unordered_map<std::string, CodecEntry> audio;  // keyed by format tag
    std::set<std::string> extension_set;                // lower case, no dot
};

// The process-wide catalogue, loaded once on first use (thread-safe).
const CodecCatalogue& codec_catalogue();

}  // namespace kvr
