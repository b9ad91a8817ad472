#include "jobs/discovery.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "analysis/codec_catalogue.hpp"
#include "jobs/path_order.hpp"

namespace kvr {
namespace {

bool is_valid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

// Unicode lower case (full mapping); plain ASCII, by far the common case, skips ICU.
std::string to_lower(std::string_view text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    auto unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

// Removes Unicode white space at both ends.
std::string_view trim_white_space(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t start = 0;
    auto end = static_cast<int32_t>(text.size());
    while (start < end) {
        int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(s, next, end, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    while (end > start) {
        int32_t prev = end;
        UChar32 c = 0;
        U8_PREV(s, start, prev, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = prev;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

}  // namespace

const std::vector<std::string>& builtin_extensions() {
    static const std::vector<std::string> list = {
        "avi", "mkv",  "mp4", "m4v", "mov", "webm", "flv",  "wmv",  "asf",
        "mpg", "mpeg", "mpe", "vob", "ogg", "ogm",  "rm",   "rmvb", "divx",
        "mp3", "wav",  "wma", "m4a", "aac", "flac", "opus", "ac3",  "dts"};
    return list;
}

std::optional<std::string> extension_of(std::string_view path) {
    const auto name = final_name(path);
    if (!name) return std::nullopt;
    const auto dot = name->rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const auto extension = name->substr(dot + 1);
    if (!is_valid_utf8(extension)) return std::nullopt;
    return std::string(extension);
}

bool has_media_extension(std::string_view extension, const std::optional<ExtensionSet>& custom,
                         const ExtensionSet& catalogue_set) {
    if (extension.empty()) return false;
    const std::string lowered = to_lower(extension);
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
        auto entry = trim_white_space(text);
        while (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
        auto lowered = to_lower(entry);
        if (!lowered.empty()) set.insert(std::move(lowered));
    }
    return set;
}

std::vector<std::string> media_extensions(const ExtensionSet& catalogue_set) {
    // std::set<std::string> is already in byte order.
    if (!catalogue_set.empty()) return {catalogue_set.begin(), catalogue_set.end()};
    auto list = builtin_extensions();
    std::sort(list.begin(), list.end());
    return list;
}

std::vector<std::string> media_extensions() {
    return media_extensions(codec_catalogue().extension_set);
}

}  // namespace kvr
