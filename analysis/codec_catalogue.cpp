/*
 * Turns the codec catalogue's XML into lookup tables and answers queries against them. Loading
 * reads the file's bytes, checks them as UTF-8 and lets the XML walk fill four codec tables and a
 * set of file extensions through two callbacks. The lookups build their keys with the same
 * functions as the parser, so a change to a key function alters both sides together. A file that
 * cannot be read or parsed gives an empty catalogue, in which every lookup returns null.
 */
#include "analysis/codec_catalogue.hpp"

#include <fstream>
#include <iterator>

#include "analysis/catalogue_xml.hpp"
#include "analysis/find_resource.hpp"
#include "core/text_utils.hpp"
#include "core/unicode.hpp"

namespace kvr {

namespace {

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that is_hex_digit accepted; anything else falls through to the last line and
// gives a meaningless number.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

}  // namespace

// Trims, upper-cases and cuts to four code points, then pads with spaces up to four bytes: "avc"
// becomes "AVC ", and "dx50" and "DX50" share one key.
std::string fourcc_key(std::string_view code) {
    const std::string upper = to_upper(trim_white(code));
    std::size_t end = 0;
    for (int taken = 0; taken < 4 && end < upper.size(); ++taken)
        unicode::next_code_point(upper, end);
    std::string key = upper.substr(0, end);
    while (key.size() < 4) key += ' ';
    return key;
}

// Reads decimal, or hexadecimal after 0x: "0x55" gives 85 while "55" gives 55. Blank text, a bare
// "0x", a stray character or a value above 65535 gives none.
std::optional<std::uint16_t> parse_format_tag(std::string_view text) {
    text = trim_white(text);
    const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex) text.remove_prefix(2);
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (hex ? !is_hex_digit(c) : !(c >= '0' && c <= '9')) return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(hex ? hex_value(c) : c - '0');
        // Checked after every digit, so value is at most 65535 before the next multiplication and
        // cannot wrap 32 bits however long the text is.
        if (value > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

std::string format_key(std::string_view format, std::string_view profile) {
    std::string key = to_lower(trim_white(format));
    // The separator keeps the two parts apart: without it "ab" with "c" and "a" with "bc" would
    // share a key.
    key += '\x1f';
    key += to_lower(trim_white(profile));
    return key;
}

CodecCatalogue parse_codec_catalogue(std::string_view bytes) {
    CodecCatalogue catalogue;
    if (!is_valid_utf8(bytes)) return catalogue;
    const bool well_formed = visit_catalogue_xml(
        bytes,
        CatalogueVisitor{
            .on_extensions =
                [&](std::string_view text) {
                    // "*.MKV;*.mp4;" adds "mkv" and "mp4"; the empty piece after the last
                    // semicolon is skipped, as are patterns with a "?".
                    std::size_t start = 0;
                    for (;;) {
                        const auto cut = text.find(';', start);
                        std::string_view piece = trim_white(text.substr(
                            start,
                            cut == std::string_view::npos ? std::string_view::npos : cut - start));
                        while (piece.starts_with("*.")) piece.remove_prefix(2);
                        std::string extension = to_lower(piece);
                        if (!extension.empty() && extension.find('?') == std::string::npos)
                            catalogue.extension_set.insert(std::move(extension));
                        if (cut == std::string_view::npos) break;
                        start = cut + 1;
                    }
                },
            .on_codec =
                [&](const CodecElement& element) {
                    const auto code = trim_white(element.code);
                    const auto name = trim_white(element.name);
                    const auto url = trim_white(element.url);
                    const auto format = trim_white(element.format);
                    const bool audio = element.audio;
                    if (name.empty()) return;
                    CodecEntry entry{std::string(name), std::string(url)};
                    if (code.empty()) {
                        // An entry by format name; one without a format is skipped.
                        if (format.empty()) return;
                        auto& formats = audio ? catalogue.audio_formats : catalogue.video_formats;
                        // A later entry with the same key replaces the earlier one, here and in
                        // both codec tables.
                        formats.insert_or_assign(format_key(format, element.profile),
                                                 std::move(entry));
                    } else if (audio) {
                        // An audio code that is not a number in range is dropped, since audio ids
                        // are looked up by number only.
                        if (const auto tag = parse_format_tag(code))
                            catalogue.audio_codecs.insert_or_assign(*tag, std::move(entry));
                    } else {
                        catalogue.video_codecs.insert_or_assign(fourcc_key(code), std::move(entry));
                    }
                },
        });
    // The callbacks may have stored entries before the walk met an error, so a partly filled
    // catalogue is thrown away.
    return well_formed ? catalogue : CodecCatalogue{};
}

CodecCatalogue load_codec_catalogue_file(const std::filesystem::path& file) {
    std::string bytes;
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) return {};
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return {};
    } catch (const std::exception&) {
        return {};  // a folder or a read error: the stream library reports it by throwing
    }
    return parse_codec_catalogue(bytes);
}

CodecCatalogue load_codec_catalogue() {
    // When the resource is not found, the bare name is tried against the current directory.
    return load_codec_catalogue_file(find_resource("codecs.xml").value_or("codecs.xml"));
}

const CodecCatalogue& codec_catalogue() {
    // Loaded on first use and kept until exit, so later edits to the file are not seen.
    static const CodecCatalogue catalogue = load_codec_catalogue();
    return catalogue;
}

// The pointer returned by this and the other lookups points into the catalogue and must not
// outlive it.
const CodecEntry* lookup_video_codec(const CodecCatalogue& catalogue, std::string_view codec_id) {
    if (catalogue.video_codecs.empty()) return nullptr;
    const auto it = catalogue.video_codecs.find(fourcc_key(codec_id));
    return it == catalogue.video_codecs.end() ? nullptr : &it->second;
}

const CodecEntry* lookup_audio_codec(const CodecCatalogue& catalogue, std::string_view codec_id) {
    const auto tag = parse_format_tag(codec_id);
    if (!tag) return nullptr;
    const auto it = catalogue.audio_codecs.find(*tag);
    return it == catalogue.audio_codecs.end() ? nullptr : &it->second;
}

const CodecEntry* lookup_format(const CodecCatalogue& catalogue, bool audio,
                                std::string_view format,
                                std::initializer_list<std::string_view> qualifiers) {
    const auto& formats = audio ? catalogue.audio_formats : catalogue.video_formats;
    if (formats.empty() || trim_white(format).empty()) return nullptr;
    for (const auto qualifier : qualifiers) {
        // A blank qualifier would build the plain format's key and win over a more specific
        // qualifier later in the list.
        if (trim_white(qualifier).empty()) continue;
        if (const auto it = formats.find(format_key(format, qualifier)); it != formats.end())
            return &it->second;
    }
    // The entry without a profile is the last resort, after every qualifier has missed.
    const auto it = formats.find(format_key(format, ""));
    return it == formats.end() ? nullptr : &it->second;
}

}  // namespace kvr
