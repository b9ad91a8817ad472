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

}  // namespace kvr
