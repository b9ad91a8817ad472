#pragma once
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kvr {

// One codec of the catalogue: its friendly name and a link (possibly empty).
struct CodecEntry {
    std::string name;
    std::string url;
};

// The parsed codec catalogue; empty when the file is missing or invalid.
struct CodecCatalogue {
    std::set<std::string> extension_set;                         // lower case, no "*."
    std::unordered_map<std::string, CodecEntry> video_codecs;    // keyed by fourcc_key
    std::unordered_map<std::uint16_t, CodecEntry> audio_codecs;  // keyed by format tag
    std::unordered_map<std::string, CodecEntry> video_formats;   // keyed by format_key
    std::unordered_map<std::string, CodecEntry> audio_formats;   // keyed by format_key
};

// A four-character code as a lookup key: trimmed, upper case, cut to four characters and
// padded with spaces to four bytes.
std::string fourcc_key(std::string_view code);

// A WAVE format tag from "85", "+85", "0x55" or "0X55" (white space around allowed); nothing
// for any other text or a value above 65535.
std::optional<std::uint16_t> parse_format_tag(std::string_view text);

// A MediaInfo format name and an optional profile text as a lookup key: each trimmed and in
// lower case, joined by a unit separator ("aac", "lc sbr" gives "aac\x1flc sbr").
std::string format_key(std::string_view format, std::string_view profile);

// Builds a catalogue from the bytes of a codecs.xml file; the empty catalogue when they are
// not UTF-8, not well-formed XML, or carry a document type declaration. Never fails.
CodecCatalogue parse_codec_catalogue(std::string_view bytes);

// Reads and parses one catalogue file; the empty catalogue when it cannot be read.
CodecCatalogue load_codec_catalogue_file(const std::filesystem::path& file);

// Loads codecs.xml found by find_resource, else codecs.xml in the current folder.
CodecCatalogue load_codec_catalogue();

// The process-wide catalogue, loaded once on first use (thread-safe).
const CodecCatalogue& codec_catalogue();

// The entry for a video track's codec id, or null.
const CodecEntry* lookup_video_codec(const CodecCatalogue& catalogue, std::string_view codec_id);

// The entry for an audio track's codec id (a format tag), or null.
const CodecEntry* lookup_audio_codec(const CodecCatalogue& catalogue, std::string_view codec_id);

// The entry for MediaInfo's format name of a track: the first of the qualifiers (profile
// texts, in order; empty ones are passed over) that has an entry together with the format,
// else the entry of the format alone, else null.
const CodecEntry* lookup_format(const CodecCatalogue& catalogue, bool audio,
                                std::string_view format,
                                std::initializer_list<std::string_view> qualifiers);

}  // namespace kvr
