/*
 * Copies the live command table into JSON, with run modes and argument types spelled as fixed
 * strings. The table is read anew on each call, so a row added by register_command is listed only
 * if it was added before.
 */
#include "host/command_listing.hpp"

#include <string>

#include "host/commands.hpp"

namespace kvr {
namespace {

std::string type_name(ArgType type) {
    switch (type) {
        case ArgType::Text:
            return "text";
        case ArgType::Flag:
            return "flag";
        case ArgType::TextList:
            return "text_list";
        case ArgType::Count:
            return "count";
        case ArgType::FileFilters:
            return "file_filters";
        case ArgType::Path:
            return "path";
        case ArgType::PathList:
            return "path_list";
        case ArgType::HashList:
            return "hash_list";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new ArgType has no case here.
    return "unknown";
}

}  // namespace

Json command_table_json() {
    Json rows = Json::array();
    for (const CommandSpec& command : command_table()) {
        Json args = Json::array();
        for (const ArgSpec& arg : command.args) {
            Json entry = Json::object();
            entry["key"] = arg.key;
            entry["type"] = type_name(arg.type);
            entry["optional"] = arg.optional;
            args.push_back(std::move(entry));
        }
        Json row = Json::object();
        row["name"] = command.name;
        // A mode other than Inline is listed as "background", which would include a later third
        // one.
        row["mode"] = command.mode == RunMode::Inline ? "inline" : "background";
        row["args"] = std::move(args);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace kvr
