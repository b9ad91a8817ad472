#pragma once
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "core/json.hpp"

namespace kvr {

// A command's answer: a JSON value, or text that is wire JSON already (a long list written
// straight from its items, see to_json_text in analysis/media_record.hpp).
class Answer {
  public:
    // A JSON answer.
    Answer(Json value) : m_value(std::move(value)) {}  // NOLINT: implicit on purpose
    // An answer whose wire text is given; the caller vouches that it is valid JSON.
    static Answer wire_text(std::string text);

    // The JSON answer (null for a wire text answer).
    const Json& json() const { return m_value; }
    const Json& operator*() const { return m_value; }
    const Json* operator->() const { return &m_value; }
    // The ready wire text, or none for a JSON answer.
    const std::optional<std::string>& ready_text() const { return m_text; }
    // True for a JSON answer equal to `other`.
    bool operator==(const Json& other) const { return !m_text && m_value == other; }

  private:
    Json m_value;
    std::optional<std::string> m_text;
};

// The outcome of one command: its answer, or the one text it fails with.
using CommandResult = std::expected<Answer, std::string>;

// Receives the outcome of one command, exactly once; background commands call it from
// another thread.
using Reply = std::function<void(CommandResult)>;

// Serialises JSON for the wire: compact, invalid UTF-8 in texts replaced by U+FFFD.
std::string to_wire(const Json& value);

// Serialises an answer for the wire (a ready wire text as it is).
std::string to_wire(const Answer& answer);

// The message that carries a command's outcome, serialised for the wire:
// {"id":ID,"ok":true,"value":VALUE} or {"id":ID,"ok":false,"error":TEXT}.
std::string reply_text(const Json& id, const CommandResult& result);

}  // namespace kvr
