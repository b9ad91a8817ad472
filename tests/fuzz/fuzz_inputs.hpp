/*
 * Turns a flat byte string into structured but often malformed inputs, and checks the record that
 * comes out of the mapping. One ByteSource is passed by reference through the generators, so each
 * choice moves the shared position and the same bytes give the same choices. The report generator
 * mixes plausible tracks with arbitrary JSON, while the catalogue generator strings together XML
 * fragments. Running out of bytes is not an error: further choices come out as zero, which steers
 * the generators to their first options and ends their loops.
 */
#pragma once
// Inputs for the robustness checks of the report mapping and the catalogue reader, built from
// arbitrary bytes: shared by the libFuzzer targets (tests/fuzz/run) and the randomized unit
// test that runs in every build.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/media_record.hpp"
#include "core/json.hpp"

namespace kvr::fuzz {

// Reads choices out of a byte string; yields zeros once it runs dry.
class ByteSource {
  public:
    // Keeps only the pointer, so the bytes must outlive the source.
    ByteSource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_pos >= m_size; }
    std::uint8_t byte() { return empty() ? 0 : m_data[m_pos++]; }
    // A number in [0, bound).
    std::uint32_t below(std::uint32_t bound) {
        // Two bytes are used up whatever the bound, even 0. Bytes 0x01 0x01 make 257, so below(10)
        // gives 7. The value before the remainder is at most 65535, so a larger bound does not
        // widen the range.
        const std::uint32_t v = static_cast<std::uint32_t>(byte()) << 8 | byte();
        return bound == 0 ? 0 : v % bound;
    }
    std::string raw_text(std::size_t max) {
        std::string out;
        // The length, 0 to max inclusive, is drawn first; the text is shorter if the bytes run
        // out. Bytes are copied unchanged, so the result may hold NULs or invalid UTF-8.
        const std::size_t n = below(static_cast<std::uint32_t>(max + 1));
        for (std::size_t i = 0; i < n && !empty(); ++i) out += static_cast<char>(byte());
        return out;
    }

  private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// Having "@type" in this list lets a later field replace the type a track was given first.
inline constexpr std::array<std::string_view, 22> k_keys{"@type",
                                                         "Format",
                                                         "CodecID",
                                                         "FileSize",
                                                         "File_Modified_Date_Local",
                                                         "File_Modified_Date",
                                                         "Duration",
                                                         "OverallBitRate",
                                                         "Comment",
                                                         "Title",
                                                         "Encryption",
                                                         "Width",
                                                         "Height",
                                                         "DisplayAspectRatio_String",
                                                         "DisplayAspectRatio",
                                                         "FrameRate",
                                                         "FrameCount",
                                                         "BitDepth",
                                                         "HDR_Format",
                                                         "BitRate",
                                                         "SamplingRate",
                                                         "Channels"};
// The empty type and the lower-case "video" sit beside the regular names to test how types are
// matched.
inline constexpr std::array<std::string_view, 9> k_types{
    "General", "Video", "Audio", "Text", "Menu", "Other", "", "video", "Image"};
// Values at the edges of text and number parsing: 18446744073709551615 is the largest unsigned
// 64-bit integer and the next entry is one more, 1e400 is too large for a double and 1e-400 too
// small. Others have stray spaces, signs or units, and "\xFF\xFE" and a lone "\xC3" are not valid
// UTF-8.
inline constexpr std::array<std::string_view, 36> k_texts{"",
                                                          "0",
                                                          "1",
                                                          "1920",
                                                          "23.976",
                                                          "5.568",
                                                          "-1",
                                                          "+5",
                                                          "+",
                                                          "1e400",
                                                          "-1e400",
                                                          "1e-400",
                                                          "nan",
                                                          "inf",
                                                          "-inf",
                                                          "Infinity",
                                                          " 5",
                                                          "5 ",
                                                          "18446744073709551615",
                                                          "18446744073709551616",
                                                          "4294967.2955",
                                                          "none",
                                                          "None",
                                                          "none ",
                                                          "1.778",
                                                          "16:9",
                                                          "2.395",
                                                          "avc1",
                                                          "55",
                                                          "0x37",
                                                          "XVID",
                                                          "\xFF\xFE",
                                                          "\xC3",
                                                          "44100 Hz",
                                                          ".5",
                                                          "nan(1)"};

// A JSON value of any type, nested at most `depth` deep.
inline Json any_value(ByteSource& in, int depth) {
    // At depth 0 only cases 0 to 6 can be drawn, which leaves out arrays and objects and so bounds
    // the recursion. A dry source draws 0 and gives null.
    switch (in.below(depth > 0 ? 9 : 7)) {
        case 0:
            return nullptr;
        case 1:
            return in.byte() % 2 == 0;
        case 2:
            // Spans -1000 to 64535, since below() cannot exceed 65535.
            return static_cast<std::int64_t>(in.below(70000)) - 1000;
        case 3:
            // Dividing by 7 gives mostly fractions without an exact binary form.
            return static_cast<double>(in.below(100000)) / 7.0;
        case 4:
            return std::string(k_texts[in.below(k_texts.size())]);
        case 5:
        // Raw text holds two of the case numbers, so it is drawn about twice as often as the other
        // kinds.
        case 6:
            return in.raw_text(12);
        case 7: {
            Json a = Json::array();
            for (auto n = in.below(4); n > 0; --n) a.push_back(any_value(in, depth - 1));
            return a;
        }
        default: {
            Json o = Json::object();
            // A key drawn twice overwrites its earlier value, so the object may end up with fewer
            // members than were drawn.
            for (auto n = in.below(4); n > 0; --n)
                o[std::string(k_keys[in.below(k_keys.size())])] = any_value(in, depth - 1);
            return o;
        }
    }
}

// A report, usually shaped like MediaInfo's, with tracks of every kind and tricky values.
inline Json report_from_bytes(ByteSource& in) {
    // About one report in ten drops the usual shape altogether. An empty input lands here as well
    // and becomes a null report.
    if (in.below(10) == 0) return any_value(in, 3);
    Json tracks = Json::array();
    for (auto n = in.below(9); n > 0; --n) {
        // About one track in twelve is an arbitrary value, perhaps not even an object.
        if (in.below(12) == 0) {
            tracks.push_back(any_value(in, 2));
            continue;
        }
        Json track = Json::object();
        track["@type"] = in.below(8) == 0 ? any_value(in, 1)
                                          : Json(std::string(k_types[in.below(k_types.size())]));
        // Up to 15 fields, about a quarter of them with a value of any JSON type instead of a
        // listed text.
        for (auto k = in.below(16); k > 0; --k) {
            const std::string key(k_keys[in.below(k_keys.size())]);
            track[key] = in.below(4) == 0 ? any_value(in, 2)
                                          : Json(std::string(k_texts[in.below(k_texts.size())]));
        }
        tracks.push_back(std::move(track));
    }
    // Places the track array directly under "media", without the "track" level. A source that has
    // run dry by now draws 0 and takes this shape too.
    if (in.below(20) == 0) return Json{{"media", tracks}};
    return Json{{"media", {{"track", std::move(tracks)}}}};
}

// Tokens are joined without separators, so tags, comments and CDATA sections are often left open
// or closed out of turn. One token is a whole Codec element, so that complete entries turn up as
// well.
inline constexpr std::array<std::string_view, 40> k_xml_tokens{
    "<",
    ">",
    "</",
    "/>",
    "Codec",
    "Code",
    "Name",
    "Url",
    "Media",
    " Type=\"audio\"",
    " Type=\"AUDIO\"",
    " Type='audio '",
    "FileExtension",
    "*.mkv;",
    "*.*.MP4;",
    "?;",
    "&amp;",
    "&#x41;",
    "&#0;",
    "&bogus;",
    "<![CDATA[",
    "]]>",
    "<!--",
    "-->",
    "<?pi x?>",
    "<!DOCTYPE r>",
    "x:",
    "0x55",
    "55",
    "avc1",
    " ",
    "\n",
    "<r>",
    "</r>",
    "<Codec><Code>a</Code><Name>n</Name></Codec>",
    "\xC3\xA4",
    "\xFF",
    "\"",
    "=",
    "<?xml version=\"1.0\"?>"};

// An XML-like text built from catalogue tokens and raw bytes.
inline std::string catalogue_from_bytes(ByteSource& in) {
    std::string text;
    // Each pass uses up at least two bytes while they last, so the loop ends. The size is checked
    // before appending, so the text can pass 4096 by part of one piece.
    while (!in.empty() && text.size() < 4096) {
        if (in.below(6) == 0)
            text += in.raw_text(4);
        else
            text += k_xml_tokens[in.below(k_xml_tokens.size())];
    }
    return text;
}

// What must hold for every record: an empty text when it is fine, else what is wrong.
inline std::string record_fault(const MediaRecord& r) {
    // Checks run in order and the first failure is returned, so one message may hide later ones.
    if (r.warnings.size() > 1) return "more than one warning";
    if (r.crc) return "crc set";
    // The rule goes one way: a name without a URL is fine, a URL without a name is not.
    const auto paired = [](const std::string& friendly, const std::string& url) {
        return url.empty() || !friendly.empty();
    };
    if (r.video && !paired(r.video->codec_friendly, r.video->codec_url))
        return "video url without name";
    for (const auto& a : r.audio)
        if (!paired(a.codec_friendly, a.codec_url)) return "audio url without name";
    // Serializing is part of the check. The replace handler substitutes invalid UTF-8, which the
    // generators produce on purpose; the library's default handler would throw on it.
    const std::string wire = to_json(r).dump(-1, ' ', false, Json::error_handler_t::replace);
    if (wire.empty()) return "empty JSON";
    return {};
}

}  // namespace kvr::fuzz
