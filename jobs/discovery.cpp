/*
 * Answers which file names count as media, going by the extension alone. extension_of() cuts a
 * path down to its extension, and has_media_extension() lowers it and looks it up in a single
 * list: the custom one, else the catalogue's, else the fixed one here. Both sides of that
 * comparison must be lower case, which build_extension_set() ensures for the user's entries. The
 * overloads without a catalogue argument pass in the process-wide one.
 */
#include "jobs/discovery.hpp"

#include <algorithm>

#include "analysis/codec_catalogue.hpp"
#include "core/path_order.hpp"
#include "core/text_utils.hpp"

namespace kvr {

const std::vector<std::string>& builtin_extensions() {
    // The first 27 are the original list; the rest are further audio and video formats
    // MediaInfo reads (raw streams, lossless audio, segments, tracker-free MIDI and so on).
    static const std::vector<std::string> list = {
        "avi", "mkv",  "mp4",  "m4v",  "mov", "webm", "flv",  "wmv", "asf",    "mpg",   "mpeg",
        "mpe", "vob",  "ogg",  "ogm",  "rm",  "rmvb", "divx", "mp3", "wav",    "wma",   "m4a",
        "aac", "flac", "opus", "ac3",  "dts", "ts",   "m2ts", "mts", "m2t",    "trp",   "ps",
        "m2p", "m1v",  "m2v",  "evo",  "mxf", "dv",   "3gp",  "3g2", "qt",     "f4v",   "f4a",
        "m4b", "m4s",  "mka",  "mk3d", "oga", "ogv",  "spx",  "wtv", "dvr-ms", "ivf",   "264",
        "265", "h264", "h265", "hevc", "y4m", "adts", "ac4",  "ec3", "eac3",   "dtshd", "thd",
        "mlp", "mp1",  "mp2",  "mpa",  "aif", "aiff", "aifc", "au",  "snd",    "caf",   "w64",
        "amr", "awb",  "ra",   "ram",  "mpc", "mpp",  "ape",  "wv",  "tta",    "tak",   "ofr",
        "ofs", "shn",  "dsf",  "dff",  "mid", "midi"};
    return list;
}

std::optional<std::string> extension_of(std::string_view path) {
    const auto name = final_name(path);
    if (!name) return std::nullopt;
    const auto dot = name->rfind('.');
    // A dot at index 0 starts a hidden name, not an extension: ".mkv" gives none, while "a.b.mkv"
    // gives "mkv".
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const auto extension = name->substr(dot + 1);
    // Only the extension has to be valid UTF-8; a name with other bytes before the dot still
    // passes.
    if (!is_valid_utf8(extension)) return std::nullopt;
    return std::string(extension);
}

bool has_media_extension(std::string_view extension, const std::optional<ExtensionSet>& custom,
                         const ExtensionSet& catalogue_set) {
    if (extension.empty()) return false;
    const std::string lowered = to_lower(extension);
    // A custom set that is present but empty matches nothing; it does not fall through to the
    // catalogue.
    if (custom) return custom->contains(lowered);
    if (!catalogue_set.empty()) return catalogue_set.contains(lowered);
    const auto& builtin = builtin_extensions();
    return std::find(builtin.begin(), builtin.end(), lowered) != builtin.end();
}

bool has_media_extension(std::string_view extension, const std::optional<ExtensionSet>& custom) {
    return has_media_extension(extension, custom, codec_catalogue().extension_set);
}

ExtensionSet build_extension_set(const std::vector<std::string>& texts) {
    ExtensionSet set;
    for (const auto& text : texts) {
        auto entry = trim_white(text);
        while (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
        // White space goes before the dots, so " ..MKV " becomes "..MKV", then "MKV", then "mkv".
        auto lowered = to_lower(entry);
        if (!lowered.empty()) set.insert(std::move(lowered));
    }
    return set;
}

std::vector<std::string> media_extensions(const ExtensionSet& catalogue_set) {
    // std::set<std::string> is already in byte order.
    if (!catalogue_set.empty()) return {catalogue_set.begin(), catalogue_set.end()};
    // A copy, so that sorting leaves the shared built-in list in its fixed order.
    auto list = builtin_extensions();
    std::sort(list.begin(), list.end());
    return list;
}

std::vector<std::string> media_extensions() {
    return media_extensions(codec_catalogue().extension_set);
}

}  // namespace kvr
