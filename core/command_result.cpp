/*
 * Turns a command's outcome into wire text. Text that is wire JSON already is copied through
 * unparsed; other values are dumped.
 */
#include "core/command_result.hpp"

namespace kvr {

Answer Answer::wire_text(std::string text) {
    // The JSON side stays null, so json() is no substitute for the text; callers must look at
    // ready_text() first, as to_wire does.
    Answer answer{Json(nullptr)};
    answer.m_text = std::move(text);
    return answer;
}

std::string to_wire(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string to_wire(const Answer& answer) {
    if (answer.ready_text()) return *answer.ready_text();
    return to_wire(answer.json());
}

std::string reply_text(const Json& id, const CommandResult& result) {
    std::string out = "{\"id\":";
    // Makes room for a large ready text plus the short frame around it before appending starts.
    if (result && result->ready_text()) out.reserve(64 + result->ready_text()->size());
    out += to_wire(id);
    if (result) {
        out += ",\"ok\":true,\"value\":";
        if (result->ready_text())
            out += *result->ready_text();
        else
            out += to_wire(result->json());
    } else {
        out += ",\"ok\":false,\"error\":";
        out += to_wire(Json(result.error()));
    }
    out += '}';
    return out;
}

}  // namespace kvr
