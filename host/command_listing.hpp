#pragma once
#include "core/json.hpp"

namespace kvr {

// The command table as data, one entry per row in table order:
// {"name", "mode": "inline" | "background", "args": [{"key", "type", "optional"}]}, the
// types named "text", "path", "flag", "count", "text_list", "path_list", "file_filters".
// What the interface's own list of commands is checked against.
Json command_table_json();

}  // namespace kvr
