#pragma once
#include <expected>
#include <functional>
#include <string>

#include "host/json.hpp"

namespace kvr {

// The outcome of one command: its JSON answer, or the one text it fails with.
using CommandResult = std::expected<Json, std::string>;

// Receives the outcome of one command, exactly once; background commands call it from
// another thread.
using Reply = std::function<void(CommandResult)>;

// Serialises JSON for the wire: compact, invalid UTF-8 in texts replaced by U+FFFD.
std::string to_wire(const Json& value);

// An answer that is wire text already (a long list written straight from its items, see
// to_json_text). Only a whole answer may be one, never a part of a value: to_wire and
// reply_text write it out as it is.
Json wire_text_answer(std::string text);

// The message that carries a command's outcome, serialised for the wire:
// {"id":ID,"ok":true,"value":VALUE} or {"id":ID,"ok":false,"error":TEXT}.
std::string reply_text(const Json& id, const CommandResult& result);

}  // namespace kvr
