/*
 * Reads request lines, parses them into a Request and builds the reply text. parse_request checks
 * the length, then the UTF-8, then feeds the line to a SAX reader that builds the JSON value while
 * it counts nesting and keeps a numeric id's text. Failures after the length check carry the id
 * text found so far, which reply_line can put in the reply.
 */
#include "host/request_line.hpp"

#include <fmt/format.h>

#include <optional>

#include "core/text_utils.hpp"

namespace kvr {

LineRead read_request_line(std::istream& in, std::string& line, std::size_t limit) {
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    bool any = false;
    bool too_long = false;
    for (;;) {
        // Reading the buffer directly bypasses the stream's own state flags, so the end of input
        // has to be recorded by hand below.
        const auto c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            // Input that ends right after a line end gives End, while an empty line gives Line
            // with no text.
            if (!any) return LineRead::End;
            break;
        }
        any = true;
        if (c == '\n') break;
        if (too_long) continue;
        // The line end is tested first, so with a limit of 4 "abcd" still fits and a fifth byte
        // makes it too long. The rest is then read and dropped, so that the next call starts at a
        // new line.
        if (line.size() == limit) {
            too_long = true;
            line.clear();
            line.shrink_to_fit();
            continue;
        }
        line.push_back(static_cast<char>(c));
    }
    return too_long ? LineRead::TooLong : LineRead::Line;
}

namespace {

// Builds the request's value while watching its nesting and the id's text: numbers keep
// the text they were sent with (a whole number too large for 64 bits would otherwise come
// back as a rounded floating-point number).
class RequestReader {
  public:
    using Dom = nlohmann::detail::json_sax_dom_parser<Json>;

    explicit RequestReader(Json& root) : m_dom(root, false) {}

    bool too_deep() const { return m_too_deep; }
    const std::optional<std::string>& id_number_text() const { return m_id_number; }

    bool null() { return value(m_dom.null()); }
    bool boolean(bool v) { return value(m_dom.boolean(v)); }
    bool number_integer(Json::number_integer_t v) {
        // Has to come before value(), which clears m_at_id.
        note_number(std::to_string(v));
        return value(m_dom.number_integer(v));
    }
    bool number_unsigned(Json::number_unsigned_t v) {
        note_number(std::to_string(v));
        return value(m_dom.number_unsigned(v));
    }
    bool number_float(Json::number_float_t v, const std::string& text) {
        // The parser hands over a whole number beyond 64 bits as a float together with its source
        // text, so an id of 18446744073709551616 keeps its digits.
        note_number(text);
        return value(m_dom.number_float(v, text));
    }
    bool string(std::string& v) { return value(m_dom.string(v)); }
    bool binary(Json::binary_t& v) { return value(m_dom.binary(v)); }
    bool start_object(std::size_t n) { return open() && m_dom.start_object(n); }
    bool end_object() { return close() && m_dom.end_object(); }
    bool start_array(std::size_t n) { return open() && m_dom.start_array(n); }
    bool end_array() { return close() && m_dom.end_array(); }
    bool key(std::string& k) {
        m_at_id = m_depth == 1 && k == "id";
        // The last of repeated ids wins: without the reset, {"id":1,"id":"a"} would be answered
        // with 1.
        if (m_at_id) m_id_number.reset();
        return m_dom.key(k);
    }
    // Returning false ends the parse without an exception; the members built before the fault stay
    // in the root value, where parse_line looks for the id.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

  private:
    void note_number(std::string text) {
        if (m_at_id && m_depth == 1) m_id_number = std::move(text);
    }
    bool value(bool ok) {
        if (m_depth == 1) m_at_id = false;
        return ok;
    }
    bool open() {
        // An id that is an array or object has no number text of its own: the 7 in {"id":[7]} must
        // not be taken for the id.
        if (m_depth == 1) m_at_id = false;
        // The outermost object is level 1, so level 512 is accepted and opening level 513 ends the
        // parse.
        if (++m_depth > k_max_request_depth) {
            m_too_deep = true;
            return false;
        }
        return true;
    }
    bool close() {
        --m_depth;
        return true;
    }

    Dom m_dom;
    std::size_t m_depth = 0;
    bool m_at_id = false;
    bool m_too_deep = false;
    std::optional<std::string> m_id_number;
};

struct Parsed {
    Json value;
    bool complete = false;
    bool too_deep = false;
    std::string id_text = "null";
};

Parsed parse_line(std::string_view line) {
    Parsed parsed;
    RequestReader reader(parsed.value);
    // The last argument makes the parse strict: anything but white space after the value leaves
    // `complete` false.
    parsed.complete = Json::sax_parse(line, &reader, nlohmann::detail::input_format_t::json, true);
    parsed.too_deep = reader.too_deep();
    // An id seen before the fault still counts: the reply can name its request.
    if (reader.id_number_text()) {
        parsed.id_text = *reader.id_number_text();
    } else if (parsed.value.is_object()) {
        if (const auto id = parsed.value.find("id"); id != parsed.value.end())
            parsed.id_text = to_wire(*id);
    }
    return parsed;
}

}  // namespace

std::string request_too_long_text() {
    return fmt::format("request line is longer than {} MiB", k_max_request_line / (1024 * 1024));
}

std::expected<Request, RequestError> parse_request(std::string_view line) {
    // The line is refused before any parsing, so its id is not looked for.
    if (line.size() > k_max_request_line)
        return std::unexpected(RequestError{"null", request_too_long_text()});
    if (!is_valid_utf8(line)) {
        // Read once more with the faults replaced, only to find the id.
        const auto repaired = parse_line(utf8_lossy(line));
        // The request is refused even when the repaired text parses.
        return std::unexpected(RequestError{repaired.id_text, "request is not valid UTF-8"});
    }
    auto parsed = parse_line(line);
    // Tested before `complete`, since too deep a nesting also ends the parse early and would get
    // the general text below.
    if (parsed.too_deep)
        return std::unexpected(RequestError{
            parsed.id_text,
            fmt::format("request is nested deeper than {} levels", k_max_request_depth)});
    if (!parsed.complete || !parsed.value.is_object())
        return std::unexpected(RequestError{parsed.id_text, "request is not a JSON object"});
    const auto cmd = parsed.value.find("cmd");
    if (cmd == parsed.value.end() || !cmd->is_string())
        return std::unexpected(RequestError{parsed.id_text, "request has no text member \"cmd\""});
    Request request;
    request.id_text = std::move(parsed.id_text);
    request.cmd = cmd->get<std::string>();
    const auto args = parsed.value.find("args");
    // Missing and null args both become {}, so {"cmd":"x"} and {"cmd":"x","args":null} give the
    // same request.
    request.args =
        args == parsed.value.end() || args->is_null() ? Json::object() : std::move(*args);
    return request;
}

std::string reply_line(std::string_view id_text, const CommandResult& result) {
    // reply_text writes the id first: its "null" is swapped for the id's own text.
    std::string text = reply_text(nullptr, result);
    // This must match the start of reply_text's output byte for byte, as only its length is used:
    // with id 7, {"id":null,...} becomes {"id":7,...}. The id goes in unescaped, so id_text has to
    // be JSON text already.
    constexpr std::string_view k_head = "{\"id\":null";
    return fmt::format("{{\"id\":{}{}", id_text, std::string_view(text).substr(k_head.size()));
}

}  // namespace kvr
