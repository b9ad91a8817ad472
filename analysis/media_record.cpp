/*
 * Converts media records to JSON and back, in three written forms: a JSON value, compact JSON
 * text, and positional text that gives the member names once and then bare rows of values. A
 * single set of for_each_member overloads fixes names and order, and the builder, the text writer,
 * the layout and the reader all walk it, which keeps the forms in step. Each walker picks an
 * overload by the member's type and recurses through optionals, lists and nested parts. Reading
 * back signals a mismatch by exception internally, and the public function turns that into an
 * empty result.
 */
#include "analysis/media_record.hpp"

#include <charconv>
#include <concepts>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "core/path_order.hpp"

namespace kvr {

MediaRecord failure_record(std::string path, std::string failure_text) {
    MediaRecord record;
    // The name must be taken before the next line moves the path away. A path without a final name
    // gives an empty file name.
    record.file_name = std::string(final_name(path).value_or(""));
    record.path = std::move(path);
    record.warnings.push_back(std::move(failure_text));
    return record;
}

namespace {

// The members of each object in their fixed order: the one list the serialisers and the
// reader follow.
template <typename Object, typename Visit>
requires std::same_as<std::remove_const_t<Object>, VideoTrack>
void for_each_member(Object& t, Visit&& visit) {
    // Object may be const or not, so the same list serves the writers, which only look, and the
    // reader, which fills the members in. The order here is also the order of values in a
    // positional row: moving a line changes layout and rows together, and a member left out here
    // is lost from every form.
    visit("codec", t.codec);
    visit("codecId", t.codec_id);
    visit("codecFriendly", t.codec_friendly);
    visit("codecUrl", t.codec_url);
    visit("width", t.width);
    visit("height", t.height);
    visit("displayAspect", t.display_aspect);
    visit("frameRateMilli", t.frame_rate_milli);
    visit("frameCount", t.frame_count);
    visit("bitDepth", t.bit_depth);
    visit("hdrFormat", t.hdr_format);
    visit("bitrate", t.bitrate);
    visit("sizeBytes", t.size_bytes);
    visit("rotation", t.rotation);
    visit("frameRateMode", t.frame_rate_mode);
    visit("bitrateNominal", t.bitrate_nominal);
    visit("bitrateMaximum", t.bitrate_maximum);
    visit("profile", t.profile);
    visit("chroma", t.chroma);
    visit("scanType", t.scan_type);
    // A nested part: it becomes an object of its own in the named forms and a list inside the list
    // in the positional one.
    visit("colour", t.colour);
    visit("standard", t.standard);
}

template <typename Object, typename Visit>
requires std::same_as<std::remove_const_t<Object>, ColourDescription>
void for_each_member(Object& c, Visit&& visit) {
    visit("primaries", c.primaries);
    visit("transfer", c.transfer);
    visit("matrix", c.matrix);
    visit("range", c.range);
}

template <typename Object, typename Visit>
requires std::same_as<std::remove_const_t<Object>, AudioTrack>
void for_each_member(Object& t, Visit&& visit) {
    visit("codec", t.codec);
    visit("codecId", t.codec_id);
    visit("codecFriendly", t.codec_friendly);
    visit("codecUrl", t.codec_url);
    visit("language", t.language);
    visit("channels", t.channels);
    visit("sampleRate", t.sample_rate);
    visit("bitrate", t.bitrate);
    visit("bitrateMode", t.bitrate_mode);
    visit("durationMs", t.duration_ms);
    visit("sizeBytes", t.size_bytes);
    visit("bitrateNominal", t.bitrate_nominal);
    visit("bitrateMaximum", t.bitrate_maximum);
    visit("inputSampleRate", t.input_sample_rate);
    visit("bitDepth", t.bit_depth);
    visit("channelLayout", t.channel_layout);
    visit("title", t.title);
    visit("default", t.is_default);
    visit("forced", t.forced);
    visit("objectAudio", t.object_audio);
}

template <typename Object, typename Visit>
requires std::same_as<std::remove_const_t<Object>, SubtitleTrack>
void for_each_member(Object& t, Visit&& visit) {
    visit("codec", t.codec);
    visit("language", t.language);
    visit("title", t.title);
    visit("codecFriendly", t.codec_friendly);
    visit("default", t.is_default);
    visit("forced", t.forced);
}

template <typename Object, typename Visit>
requires std::same_as<std::remove_const_t<Object>, MediaRecord>
void for_each_member(Object& r, Visit&& visit) {
    visit("path", r.path);
    visit("fileName", r.file_name);
    visit("fileType", r.file_type);
    visit("sizeBytes", r.size_bytes);
    visit("modified", r.modified);
    visit("durationMs", r.duration_ms);
    visit("overallBitrate", r.overall_bitrate);
    visit("drm", r.drm);
    visit("comment", r.comment);
    visit("title", r.title);
    visit("crc", r.crc);
    // Null when the record has no video, yet the member is still written, so its place in a row is
    // kept.
    visit("video", r.video);
    visit("audio", r.audio);
    visit("subtitles", r.subtitles);
    visit("warnings", r.warnings);
    visit("brand", r.brand);
    visit("videoTracks", r.video_tracks);
    visit("chapters", r.chapters);
    visit("timecode", r.timecode);
    visit("coverArt", r.cover_art);
}

// Detects the types that have a member list. It has to follow all the for_each_member overloads,
// because ordinary lookup sees only those declared before it and argument-dependent lookup does
// not look inside the unnamed namespace.
template <typename T>
concept Described = requires(const T& value) {
    for_each_member(value, [](const char*, const auto&) {});
};

// bool is an unsigned integral type in C++, so it is shut out here to keep flags from being
// handled as numbers. Counts in the records need unsigned types: the reader has no overload that
// binds to a signed or floating member.
template <typename T>
concept Count = std::unsigned_integral<T> && !std::same_as<T, bool>;

// Builds the JSON value. Members are appended in order without looking each key up first
// (the keys are distinct by construction), which operator[] would do for every member.
struct JsonBuilder {
    static Json value(const std::string& text) { return Json(text); }
    static Json value(bool flag) { return Json(flag); }
    template <Count T>
    static Json value(T number) {
        // Widening gives each count the unsigned JSON number type, which the reader insists on.
        return Json(static_cast<std::uint64_t>(number));
    }
    template <typename T>
    static Json value(const std::optional<T>& item) {
        return item ? value(*item) : Json(nullptr);
    }
    template <typename T>
    static Json value(const std::vector<T>& items) {
        Json list = Json::array();
        list.get_ref<Json::array_t&>().reserve(items.size());
        for (const auto& item : items) list.push_back(value(item));
        return list;
    }
    template <Described T>
    static Json value(const T& object) {
        Json out = Json::object();
        // Works on the underlying list of pairs, so members keep the order in which they are
        // visited.
        auto& members = out.get_ref<Json::object_t&>();
        for_each_member(object, [&](const char* key, const auto& member) {
            members.emplace_back(key, value(member));
        });
        return out;
    }
};

// True when `text` is well-formed UTF-8 (the byte sequences of the Unicode standard's table of
// well-formed UTF-8) holding nothing JSON escapes: such a text goes out exactly as it is.
bool is_plain_text(std::string_view text) {
    // Read as unsigned bytes, since with a signed char the values from 0x80 up would be negative
    // and miss the ranges below.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    const auto continuation = [&](const unsigned char* at, unsigned char lo, unsigned char hi) {
        // The bounds test comes first, so a sequence cut off by the end of the text fails without
        // reading past it.
        return at < end && *at >= lo && *at <= hi;
    };
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c < 0x20 || c == '"' || c == '\\') return false;
            ++p;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (!continuation(p + 1, 0x80, 0xBF)) return false;
            p += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            // The second byte has a narrower range after two lead bytes: E0 needs at least A0,
            // which excludes overlong forms, and ED at most 9F, which excludes the surrogates
            // U+D800 to U+DFFF.
            const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
            const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
            if (!continuation(p + 1, lo, hi) || !continuation(p + 2, 0x80, 0xBF)) return false;
            p += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            // In the same way F0 needs at least 90, as smaller values fit three bytes, and F4 at
            // most 8F, as U+10FFFF is the last code point.
            const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
            const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
            if (!continuation(p + 1, lo, hi) || !continuation(p + 2, 0x80, 0xBF) ||
                !continuation(p + 3, 0x80, 0xBF))
                return false;
            p += 4;
        } else {
            // Stray continuation bytes, C0, C1 and F5 upwards end here. False does not reject the
            // text; it sends it through the slower serialiser, which replaces invalid bytes.
            return false;
        }
    }
    return true;
}

// Writes the same value straight to compact JSON text; `positional` writes each object as the
// list of its members' values in their fixed order (see layout_of).
struct TextWriter {
    // Borrowed from the caller and only appended to, so the string must outlive the writer and
    // keeps what it already held.
    std::string& out;
    bool positional = false;

    void value(const std::string& text) {
        if (is_plain_text(text)) {
            out += '"';
            out += text;
            out += '"';
        } else {
            // Escapes and replacements exactly as the wire serialiser writes them.
            out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
        }
    }
    void value(bool flag) { out += flag ? "true" : "false"; }
    template <Count T>
    void value(T number) {
        // The largest 64-bit value has 20 digits, so the conversion always fits.
        char digits[24];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
    }
    template <typename T>
    void value(const std::optional<T>& item) {
        // An absent value must still write something: a skipped slot in a positional row would
        // shift each value after it.
        if (item)
            value(*item);
        else
            out += "null";
    }
    template <typename T>
    void value(const std::vector<T>& items) {
        out += '[';
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i != 0) out += ',';
            value(items[i]);
        }
        out += ']';
    }
    template <Described T>
    void value(const T& object) {
        // Holds the opening bracket for the first member and a comma for the later ones. This
        // relies on each described type having at least one member, or the bracket would never be
        // written.
        char open = positional ? '[' : '{';
        // Member names are our own plain ASCII constants.
        for_each_member(object, [&](const char* key, const auto& member) {
            out += open;
            open = ',';
            if (!positional) {
                out += '"';
                out += key;
                out += "\":";
            }
            value(member);
        });
        out += positional ? ']' : '}';
    }
};

template <typename T>
struct OneOrMany {
    // Covers everything without a member list, including optionals and lists of plain values such
    // as frameCount and warnings.
    static constexpr int kind = 0;
};
template <Described T>
struct OneOrMany<T> {
    static constexpr int kind = 1;
    using Part = T;
};
template <Described T>
struct OneOrMany<std::optional<T>> {
    static constexpr int kind = 1;
    using Part = T;
};
template <Described T>
struct OneOrMany<std::vector<T>> {
    static constexpr int kind = 2;
    using Part = T;
};

// The members of T in their fixed order: a plain member's name; for a member holding one
// described part (or null) [name, 1, its layout], for a list of them [name, 2, its layout].
template <Described T>
Json layout_of() {
    Json layout = Json::array();
    // Only the member types matter here, so a default object is enough and its empty lists and
    // optionals still yield their full layout.
    const T sample{};
    for_each_member(sample, [&](const char* key, const auto& member) {
        using Member = OneOrMany<std::remove_cvref_t<decltype(member)>>;
        // Has to be decided at compile time, since a plain member has no Part to name. The colour
        // member, for example, gives ["colour",1,["primaries","transfer","matrix","range"]].
        if constexpr (Member::kind == 0)
            layout.push_back(key);
        else
            layout.push_back(Json::array({key, Member::kind, layout_of<typename Member::Part>()}));
    });
    return layout;
}

// Reads a value written by JsonBuilder back; throws on any member missing or of another type.
struct JsonReader {
    // get_ref throws when the value holds another type, so nothing is converted: a number is not
    // taken as text, nor 0 or 1 as a flag.
    static void read(const Json& j, std::string& out) { out = j.get_ref<const std::string&>(); }
    static void read(const Json& j, bool& out) { out = j.get_ref<const bool&>(); }
    template <Count T>
    static void read(const Json& j, T& out) {
        // Negative and fractional numbers fail the first test, and the second refuses what the
        // member cannot hold: 300 for an 8-bit bitDepth throws instead of wrapping to 44.
        if (!j.is_number_unsigned() || j.get<std::uint64_t>() > std::numeric_limits<T>::max())
            throw std::invalid_argument("not a count of this size");
        out = static_cast<T>(j.get<std::uint64_t>());
    }
    template <typename T>
    static void read(const Json& j, std::optional<T>& out) {
        if (j.is_null()) {
            out.reset();
            return;
        }
        read(j, out.emplace());
    }
    template <typename T>
    static void read(const Json& j, std::vector<T>& out) {
        // Tested explicitly because the loop below would also run over the values of an object.
        if (!j.is_array()) throw std::invalid_argument("not a list");
        out.clear();
        out.reserve(j.size());
        for (const auto& item : j) read(item, out.emplace_back());
    }
    template <Described T>
    static void read(const Json& j, T& out) {
        if (!j.is_object()) throw std::invalid_argument("not an object");
        // at() throws on a missing key, so even a null member must be present. Keys that are not
        // in the member list are ignored.
        for_each_member(out, [&](const char* key, auto& member) { read(j.at(key), member); });
    }
};

}  // namespace

std::optional<MediaRecord> record_from_json(const Json& value) {
    try {
        // Filled locally, so a read that throws halfway leaves no partly filled record for the
        // caller.
        MediaRecord record;
        JsonReader::read(value, record);
        return record;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Json to_json(const VideoTrack& track) { return JsonBuilder::value(track); }
Json to_json(const AudioTrack& track) { return JsonBuilder::value(track); }
Json to_json(const SubtitleTrack& track) { return JsonBuilder::value(track); }
Json to_json(const ColourDescription& colour) { return JsonBuilder::value(colour); }
Json to_json(const MediaRecord& record) { return JsonBuilder::value(record); }
Json to_json(const std::vector<MediaRecord>& records) { return JsonBuilder::value(records); }

std::string to_json_text(const std::vector<MediaRecord>& records) {
    std::string out;
    // About 700 bytes per record with two tracks: one allocation for most lists.
    out.reserve(64 + records.size() * 768);
    TextWriter{out}.value(records);
    return out;
}

std::string positional_layout_text() {
    // The layout depends only on the types, so it is built on the first call and kept, once even
    // if several threads arrive together. Each call returns a copy.
    static const std::string layout = layout_of<MediaRecord>().dump();
    return layout;
}

void append_positional_row(std::string& out, const MediaRecord& record) {
    // Adds just the bracketed row, with no comma or line break, so a caller joining several rows
    // has to separate them.
    TextWriter{out, true}.value(record);
}

std::string to_positional_json_text(const std::vector<MediaRecord>& records) {
    std::string out = R"({"layout":)" + positional_layout_text() + R"(,"rows":)";
    // Room for the layout already written plus an estimate per record, lower than in to_json_text
    // because rows carry no names. Longer records simply make the string grow.
    out.reserve(out.size() + 64 + records.size() * 448);
    // Writes the outer brackets as well, so an empty list gives "rows":[] and the text stays valid
    // JSON.
    TextWriter{out, true}.value(records);
    out += '}';
    return out;
}

}  // namespace kvr
