/*
 * Turns media records into cell texts and writes them as CSV, JSON or JSON lines. A fixed table of
 * columns ties each key and label to a function that formats one cell; callers pick columns from
 * it and pass them to csv_text. The order of records travels separately as a list of indices, such
 * as name_order returns, so the records themselves are not moved. The two JSON writers bypass the
 * columns and size units and share one conversion instead.
 */
#include "cli/export_text.hpp"

#include <fmt/format.h>
#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "core/command_result.hpp"
#include "core/json.hpp"
#include "core/text_utils.hpp"

namespace kvr::cli {

// Needs a finite value and digits from 0 to 119, because the first dropped digit is read from 120
// decimals. Rounding works on the decimal text: 0.125 with two digits gives "0.13", while 2.675,
// stored slightly below that number, gives "2.67".
std::string to_fixed(double value, int digits) {
    // printf writes the double's exact decimal expansion when given enough places; the
    // rounding is then done here, ties upward, instead of printf's ties to even.
    std::array<char, 512> buffer{};
    // The sign is set aside and put back at the end, so ties round away from zero: -2.5 with no
    // digits gives "-3". The test against 0 keeps negative zero from printing a minus.
    const bool negative = std::signbit(value) && value != 0;
    // The largest double has 309 whole digits; with the point and 120 decimals that still fits the
    // buffer.
    std::snprintf(buffer.data(), buffer.size(), "%.120f", std::fabs(value));
    std::string text(buffer.data());
    const auto point = text.find('.');
    std::string whole = text.substr(0, point);
    std::string fraction = text.substr(point + 1);
    // One digit is enough to decide: with the exact expansion, a first dropped digit of 5 or more
    // means at least half.
    const bool up = fraction[static_cast<std::size_t>(digits)] >= '5';
    std::string kept = whole + fraction.substr(0, static_cast<std::size_t>(digits));
    if (up) {
        // Carries the one leftwards through the digits, without the point. For 9.996 with two
        // digits, "999" becomes "000" and then gets a leading 1, "1000". The test for i == 0 is
        // reached only after a 9, since any other digit ends the loop.
        std::size_t i = kept.size();
        while (i > 0) {
            --i;
            if (kept[i] == '9') {
                kept[i] = '0';
            } else {
                ++kept[i];
                break;
            }
            if (i == 0) kept.insert(kept.begin(), '1');
        }
    }
    // Counted from the right, because the carry may have lengthened the whole part: "1000" with
    // two digits splits into "10" and "00".
    const std::size_t whole_digits = kept.size() - static_cast<std::size_t>(digits);
    std::string out = negative ? "-" : "";
    out += kept.substr(0, whole_digits);
    if (digits > 0) out += "." + kept.substr(whole_digits);
    return out;
}

std::string format_size(std::uint64_t bytes, SizeUnits units) {
    if (bytes == 0) return "-";
    static constexpr std::array<std::string_view, 5> k_decimal{"B", "KB", "MB", "GB", "TB"};
    static constexpr std::array<std::string_view, 5> k_binary{"B", "KiB", "MiB", "GiB", "TiB"};
    const auto& names = units == SizeUnits::Decimal ? k_decimal : k_binary;
    const double base = units == SizeUnits::Decimal ? 1000.0 : 1024.0;
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // The loop stops at the last unit, so larger sizes stay in TB or TiB. Because rounding comes
    // later, 999,999 bytes stop at KB and print as "1000.00 KB".
    while (value >= base && unit < names.size() - 1) {
        value /= base;
        ++unit;
    }
    if (unit == 0) return to_fixed(value, 0) + " B";
    return fmt::format("{} {}", to_fixed(value, 2), names[unit]);
}

std::string format_duration(std::uint64_t ms) {
    if (ms == 0) return "-";
    // Rounding to whole seconds before the split lets the carry reach minutes and hours: 59,500 ms
    // gives "1:00", never "0:60". A length under half a second gives "0:00", distinct from the "-"
    // for 0.
    const std::uint64_t secs = (ms + 500) / 1000;
    const std::uint64_t h = secs / 3600, m = (secs % 3600) / 60, s = secs % 60;
    return h > 0 ? fmt::format("{}:{:02}:{:02}", h, m, s) : fmt::format("{}:{:02}", m, s);
}

std::string format_bitrate(std::uint64_t bps) {
    if (bps == 0) return "-";
    const double v = static_cast<double>(bps);
    if (v >= 1'000'000) return to_fixed(v / 1'000'000, 2) + " Mbps";
    // Halves round up, so 128,500 gives "129 kbps". Just below the limit, 999,999 gives "1000
    // kbps".
    return fmt::format("{} kbps", static_cast<std::uint64_t>(std::floor(v / 1000 + 0.5)));
}

namespace {

// Texts as the page receives them: invalid UTF-8 already replaced.
std::string shown(std::string_view text) {
    return is_valid_utf8(text) ? std::string(text) : utf8_lossy(text);
}

// Falls back from the friendly name to the codec and then to its id, taking the first that is not
// empty.
template <class Track>
std::string codec_label(const Track& track) {
    if (!track.codec_friendly.empty()) return shown(track.codec_friendly);
    if (!track.codec.empty()) return shown(track.codec);
    if (!track.codec_id.empty()) return shown(track.codec_id);
    return "-";
}

// The value functions share this signature so that GridColumn can hold a pointer to any of them;
// size_value is the one that uses the units.
std::string name_value(const MediaRecord& r, SizeUnits) { return shown(r.file_name); }
std::string type_value(const MediaRecord& r, SizeUnits) {
    return r.file_type.empty() ? "-" : shown(r.file_type);
}
std::string size_value(const MediaRecord& r, SizeUnits units) {
    return format_size(r.size_bytes, units);
}
std::string duration_value(const MediaRecord& r, SizeUnits) {
    return format_duration(r.duration_ms);
}
std::string video_value(const MediaRecord& r, SizeUnits) {
    return r.video ? codec_label(*r.video) : "-";
}
std::string resolution_value(const MediaRecord& r, SizeUnits) {
    if (!r.video) return "-";
    // As the picture is shown: a quarter turn swaps width and height.
    const bool turned = r.video->rotation == 90 || r.video->rotation == 270;
    // A 1920x1080 picture with rotation 90 reads "1080x1920"; with 180 it keeps its order.
    return turned ? fmt::format("{}x{}", r.video->height, r.video->width)
                  : fmt::format("{}x{}", r.video->width, r.video->height);
}
std::string fps_value(const MediaRecord& r, SizeUnits) {
    if (!r.video || r.video->frame_rate_milli == 0) return "-";
    // The rate is stored in thousandths, so 23976 gives "23.976" with no digit lost.
    return to_fixed(r.video->frame_rate_milli / 1000.0, 3);
}
std::string audio_value(const MediaRecord& r, SizeUnits) {
    if (r.audio.empty()) return "-";
    const auto& first = r.audio.front();
    std::string name = !first.codec_friendly.empty() ? shown(first.codec_friendly)
                       : !first.codec.empty()        ? shown(first.codec)
                                                     : "?";
    // Names the first track and counts the others: three tracks starting with AAC give "AAC +2". A
    // nameless first track shows "?", which keeps it apart from "-" for no audio at all.
    return r.audio.size() > 1 ? fmt::format("{} +{}", name, r.audio.size() - 1) : name;
}
std::string rate_value(const MediaRecord& r, SizeUnits) {
    return format_bitrate(r.overall_bitrate);
}
std::string folder_value(const MediaRecord& r, SizeUnits) {
    const std::string path = shown(r.path);
    // "/a/b.mkv" gives "/a". A slash at position 0 is handled apart, since cutting there would
    // leave an empty text instead of the root.
    const auto at = path.rfind('/');
    if (at == std::string::npos) return "-";
    return at == 0 ? "/" : path.substr(0, at);
}
std::string path_value(const MediaRecord& r) { return shown(r.path); }
std::string dash_if_empty(const std::string& text) { return text.empty() ? "-" : shown(text); }
std::string profile_value(const MediaRecord& r, SizeUnits) {
    return r.video ? dash_if_empty(r.video->profile) : "-";
}
std::string chroma_value(const MediaRecord& r, SizeUnits) {
    return r.video ? dash_if_empty(r.video->chroma) : "-";
}
std::string scan_value(const MediaRecord& r, SizeUnits) {
    return r.video ? dash_if_empty(r.video->scan_type) : "-";
}
std::string hdr_value(const MediaRecord& r, SizeUnits) {
    return r.video && r.video->hdr_format ? dash_if_empty(*r.video->hdr_format) : "-";
}
std::string depth_value(const MediaRecord& r, SizeUnits) {
    // The video's depth, else the first audio track's.
    unsigned depth = r.video && r.video->bit_depth ? *r.video->bit_depth : 0;
    // Zero stands for an unknown depth, so a video whose depth is absent or 0 falls through to the
    // audio.
    if (depth == 0 && !r.audio.empty()) depth = r.audio.front().bit_depth;
    return depth == 0 ? "-" : fmt::format("{}-bit", depth);
}
std::string channels_value(const MediaRecord& r, SizeUnits) {
    if (r.audio.empty()) return "-";
    const auto& a = r.audio.front();
    // A layout as people count it: "L R C LFE Ls Rs" is "5.1".
    std::size_t speakers = 0, lfe = 0;
    std::string_view rest = a.channel_layout;
    while (!rest.empty()) {
        const auto cut = rest.find(' ');
        const auto name = rest.substr(0, cut);
        // Doubled or trailing spaces yield empty names, which must not count as speakers.
        if (!name.empty()) {
            ++speakers;
            if (name.starts_with("LFE")) ++lfe;
        }
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    // The prefix test also counts names such as "LFE2", and "L R" gives "2.0". The plain channel
    // count serves when the layout names no speaker.
    if (speakers > 0) return fmt::format("{}.{}", speakers - lfe, lfe);
    return a.channels == 0 ? "-" : fmt::format("{} ch", a.channels);
}
std::string languages_value(const MediaRecord& r, SizeUnits) {
    std::vector<std::string> seen;
    // Keeps the order of first appearance: eng, jpn, eng gives "eng, jpn". Tracks without a
    // language are passed over, so if none has one the cell is "-".
    for (const auto& a : r.audio)
        if (!a.language.empty() && std::ranges::find(seen, a.language) == seen.end())
            seen.push_back(a.language);
    if (seen.empty()) return "-";
    std::string out;
    for (const auto& language : seen) out += (out.empty() ? "" : ", ") + shown(language);
    return out;
}
std::string subtitles_value(const MediaRecord& r, SizeUnits) {
    if (r.subtitles.empty()) return "-";
    std::string out;
    for (const auto& s : r.subtitles) {
        // The "?" branch makes the whole expression a temporary string, which the reference keeps
        // alive until the end of this pass. Unlike the audio languages, repeated names stay, one
        // for each track.
        const std::string& name = !s.language.empty()         ? s.language
                                  : !s.codec_friendly.empty() ? s.codec_friendly
                                  : !s.codec.empty()          ? s.codec
                                                              : std::string("?");
        out += (out.empty() ? "" : ", ") + shown(name);
    }
    return out;
}
std::string modified_value(const MediaRecord& r, SizeUnits) { return dash_if_empty(r.modified); }
std::string crc_value(const MediaRecord& r, SizeUnits) {
    return r.crc && !r.crc->empty() ? shown(*r.crc) : "-";
}

}  // namespace

const std::vector<GridColumn>& grid_columns() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. The row order is the grid order that default_columns and columns_by_keys preserve.
    // The two flags are right_aligned, then hidden_by_default; rows without the last pair get an
    // empty CSV label and a null csv_value.
    static const std::vector<GridColumn> columns{
        {"name", "File", false, false, name_value},
        {"folder", "Folder", false, true, folder_value, "Path", path_value},
        {"type", "Type", false, false, type_value},
        {"size", "Size", true, false, size_value},
        {"dur", "Length", true, false, duration_value},
        {"vcodec", "Video", false, false, video_value},
        {"res", "Resolution", false, false, resolution_value},
        {"fps", "FPS", true, false, fps_value},
        {"profile", "Profile", false, true, profile_value},
        {"chroma", "Chroma", false, true, chroma_value},
        {"scan", "Scan", false, true, scan_value},
        {"hdr", "HDR", false, true, hdr_value},
        {"depth", "Bit depth", true, true, depth_value},
        {"audio", "Audio", false, false, audio_value},
        {"channels", "Channels", true, true, channels_value},
        {"langs", "Languages", false, true, languages_value},
        {"subs", "Subtitles", false, true, subtitles_value},
        {"rate", "Bitrate", true, false, rate_value},
        {"modified", "Modified", false, true, modified_value},
        {"crc", "CRC32", false, true, crc_value},
    };
    return columns;
}

std::vector<GridColumn> default_columns() {
    std::vector<GridColumn> out;
    for (const auto& c : grid_columns())
        if (!c.hidden_by_default) out.push_back(c);
    return out;
}

std::optional<std::vector<GridColumn>> columns_by_keys(const std::vector<std::string>& keys) {
    // One unknown key rejects the whole request. After that the table is walked, not the keys, so
    // order and repeats in the request have no effect: size, name, size gives name, size. An empty
    // request gives an empty list, not nullopt.
    for (const auto& key : keys)
        if (std::ranges::none_of(grid_columns(), [&](const auto& c) { return c.key == key; }))
            return std::nullopt;
    std::vector<GridColumn> out;
    for (const auto& c : grid_columns())
        if (std::ranges::find(keys, c.key) != keys.end()) out.push_back(c);
    return out;
}

std::vector<std::size_t> name_order(const std::vector<MediaRecord>& records) {
    // Converted once up front, so the sort does not decode UTF-8 again at each comparison. keys[i]
    // belongs to records[i], and the sort moves the indices only.
    std::vector<icu::UnicodeString> keys;
    keys.reserve(records.size());
    for (const auto& r : records) {
        const std::string name = shown(r.file_name);
        keys.push_back(icu::UnicodeString::fromUTF8(
            icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size()))));
    }
    std::vector<std::size_t> order(records.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The page's Intl.Collator("en", {numeric: true}): the same ICU rules, digits by value.
    UErrorCode status = U_ZERO_ERROR;
    // ICU calls do nothing when the status passed in already holds a failure, so it must start at
    // U_ZERO_ERROR.
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale::getEnglish(), status));
    if (U_FAILURE(status) || !collator) throw std::runtime_error("no collator for file names");
    // Compares runs of digits as numbers: "Episode 2" comes before "Episode 10".
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        UErrorCode compared = U_ZERO_ERROR;
        // True only for strictly less, as the sort requires; equal names compare false both ways
        // and keep their given order.
        return collator->compare(keys[a], keys[b], compared) == UCOL_LESS;
    });
    return order;
}

std::string csv_field(std::string_view text) {
    // A spreadsheet reads a cell that starts with one of these as a formula (or, for tab and
    // carriage return, strips them and reads what follows): a leading quote keeps it text. The
    // grid's "-" for no value is no formula and stays as it is.
    const bool formula = !text.empty() && text != "-" &&
                         std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    // Quoted: a double quote, a comma, and every kind of line break (LF, VT, FF, CR, and in
    // UTF-8 NEL U+0085, LINE SEPARATOR U+2028, PARAGRAPH SEPARATOR U+2029).
    const bool quoted = text.find_first_of("\",\n\v\f\r") != std::string_view::npos ||
                        text.find("\xC2\x85") != std::string_view::npos ||
                        text.find("\xE2\x80\xA8") != std::string_view::npos ||
                        text.find("\xE2\x80\xA9") != std::string_view::npos;
    if (!formula && !quoted) return std::string(text);
    // The apostrophe goes inside the quotes, so that it belongs to the cell's text. The text
    // =A1,"x" becomes "'=A1,""x""" with its inner quotes doubled. A text that needs no quoting
    // holds no double quote, so the doubling in the loop cannot touch it.
    std::string out = quoted ? "\"" : "";
    if (formula) out += '\'';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    if (quoted) out += '"';
    return out;
}

std::string csv_text(const std::vector<MediaRecord>& records, const std::vector<std::size_t>& order,
                     const std::vector<GridColumn>& columns, SizeUnits units) {
    std::string out;
    // Writes one row without a line end; labels and values take the same path through csv_field,
    // so both are escaped alike. The string field_of returns lives until csv_field has copied from
    // its view.
    auto line = [&](auto&& field_of) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c > 0) out += ',';
            out += csv_field(field_of(columns[c]));
        }
    };
    line([](const GridColumn& c) {
        // A non-null csv_value switches both the label here and the value below, so heading and
        // content change together.
        return std::string(c.csv_value != nullptr ? c.csv_label : c.label);
    });
    for (const std::size_t i : order) {
        // Written before each record rather than after, so the last row has no line end and an
        // empty order leaves just the labels.
        out += "\r\n";
        line([&](const GridColumn& c) {
            return c.csv_value != nullptr ? c.csv_value(records[i]) : c.value(records[i], units);
        });
    }
    return out;
}

namespace {

// The records exactly as the page receives them from a scan's answer.
Json page_records(const std::vector<MediaRecord>& records, const std::vector<std::size_t>& order) {
    // Copies the records in the requested order; each index must lie within records. Both JSON
    // writers start from this one parsed array, so they hold the same data and differ only in
    // layout.
    std::vector<MediaRecord> ordered;
    ordered.reserve(order.size());
    for (const std::size_t i : order) ordered.push_back(records[i]);
    return Json::parse(to_json_text(ordered));
}

}  // namespace

std::string json_text(const std::vector<MediaRecord>& records,
                      const std::vector<std::size_t>& order) {
    // Indented like the page's JSON.stringify(value, null, 2): the same escapes (control
    // characters as \u00xx in lower case, nothing else beyond " and \), "[]" when empty.
    return page_records(records, order).dump(2);
}

std::string jsonl_text(const std::vector<MediaRecord>& records,
                       const std::vector<std::size_t>& order) {
    std::string out;
    // The loop keeps the returned array alive while it runs. dump without an indent stays on one
    // line, because JSON escapes line breaks inside strings. With no records the text is empty,
    // where json_text gives "[]".
    for (const auto& record : page_records(records, order)) {
        out += record.dump();
        out += '\n';
    }
    return out;
}

}  // namespace kvr::cli
