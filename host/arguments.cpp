/*
 * Checks a command's JSON arguments against its declared specs and hands them over in typed form.
 * decode_arguments looks up each declared key, lets mismatch explain a value that does not fit,
 * turns path texts into raw path bytes and stores the result in a DecodedArgs. The getters then
 * read without checking again, so each must be called for a key whose spec has the matching type.
 */
#include "host/arguments.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/command_result.hpp"
#include "core/path_text.hpp"
#include "platform/file_facts.hpp"

namespace kvr {

// ---- decoded arguments ------------------------------------------------------------------

void DecodedArgs::set(std::string_view key, Json value) {
    // Setting a key again replaces its earlier value.
    m_values.insert_or_assign(std::string(key), std::move(value));
}

const Json* DecodedArgs::find(std::string_view key) const {
    const auto it = m_values.find(key);
    // A null pointer means the key was not stored, as for an optional argument that was left out
    // or sent as null.
    return it == m_values.end() ? nullptr : &it->second;
}

const std::string& DecodedArgs::text(std::string_view key) const {
    // The getters that return a plain value dereference find() directly, so they are for required
    // arguments: decode_arguments fails rather than return without one of those. The reference
    // points into the stored value and must not outlive this object.
    return find(key)->get_ref<const std::string&>();
}

bool DecodedArgs::flag(std::string_view key) const { return find(key)->get<bool>(); }

std::vector<std::string> DecodedArgs::texts(std::string_view key) const {
    return find(key)->get<std::vector<std::string>>();
}

std::optional<std::string> DecodedArgs::optional_text(std::string_view key) const {
    const Json* value = find(key);
    // Absent and empty stay apart: an empty string that was sent comes back as an empty string,
    // not as nullopt.
    return value ? std::optional(value->get<std::string>()) : std::nullopt;
}

std::vector<FileFilter> DecodedArgs::file_filters(std::string_view key) const {
    std::vector<FileFilter> filters;
    const Json* value = find(key);
    if (value == nullptr) return filters;
    for (const auto& item : *value) {
        FileFilter filter;
        // The decoder lets the name be missing or null; the filter then keeps its default name.
        if (const auto name = item.find("name"); name != item.end() && name->is_string())
            filter.name = name->get<std::string>();
        for (const auto& extension : item.at("extensions")) {
            auto text = extension.get<std::string>();
            // Takes off one leading dot, so ".mkv" and "mkv" mean the same. A lone "." becomes
            // empty and is dropped, and a filter left without extensions is dropped below.
            if (text.starts_with('.')) text.erase(0, 1);
            if (!text.empty()) filter.extensions.push_back(std::move(text));
        }
        if (!filter.extensions.empty()) filters.push_back(std::move(filter));
    }
    return filters;
}

std::vector<CrcResult> DecodedArgs::hash_list(std::string_view key) const {
    std::vector<CrcResult> list;
    const Json* value = find(key);
    if (value == nullptr) return list;
    for (const auto& item : *value) {
        CrcResult r;
        // at() and get() throw on a missing key or wrong type; the HashList check in mismatch has
        // ruled that out before the list was stored.
        r.path = item.at("path").get<std::string>();
        r.size = item.at("size").get<std::uint64_t>();
        const auto mtime = platform::parse_mtime_text(item.at("mtime").get<std::string>());
        r.crc = parse_crc_text(item.at("crc").get<std::string>());
        // An entry whose time cannot be parsed stays in the list with its path and size but loses
        // its hash. This has to come after r.crc is set, or the hash would be put back.
        if (mtime)
            r.mtime_ns = *mtime;
        else
            r.crc.reset();
        list.push_back(std::move(r));
    }
    return list;
}

std::optional<bool> DecodedArgs::optional_flag(std::string_view key) const {
    const Json* value = find(key);
    return value ? std::optional(value->get<bool>()) : std::nullopt;
}

std::optional<std::uint64_t> DecodedArgs::optional_count(std::string_view key) const {
    const Json* value = find(key);
    return value ? std::optional(value->get<std::uint64_t>()) : std::nullopt;
}

std::optional<std::vector<std::string>> DecodedArgs::optional_texts(std::string_view key) const {
    const Json* value = find(key);
    return value ? std::optional(value->get<std::vector<std::string>>()) : std::nullopt;
}

// ---- decoding ---------------------------------------------------------------------------

namespace {

// How a JSON value reads in a decoder message: its kind and, for scalars, the value.
std::string describe(const Json& value) {
    // Lists and maps are named by kind alone, so a large argument does not end up in the error
    // message.
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return fmt::format("boolean `{}`", value.get<bool>());
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return fmt::format("integer `{}`", value.dump());
        case Json::value_t::number_float:
            return fmt::format("floating point `{}`", value.dump());
        case Json::value_t::string:
            // to_wire quotes and escapes the string and replaces invalid UTF-8, where a plain
            // dump() would throw.
            return fmt::format("string {}", to_wire(value));
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

// Completes the phrase "expected ..." in the messages of mismatch. Paths read as plain strings
// here; the rule against NUL has its own message.
std::string expected_name(ArgType type) {
    switch (type) {
        case ArgType::Text:
            return "a string";
        case ArgType::Flag:
            return "a boolean";
        case ArgType::TextList:
            return "a sequence of strings";
        case ArgType::Count:
            return "a whole number not below 0";
        case ArgType::FileFilters:
            return "a sequence of maps {name: string, extensions: [string]}";
        case ArgType::Path:
            return "a string";
        case ArgType::PathList:
            return "a sequence of strings";
        case ArgType::HashList:
            return "a sequence of maps {path: string, crc: string, size: integer, mtime: string}";
    }
    return "a value";
}

// The decoder's account of why a value does not fit its declared type; empty when it fits.
std::string mismatch(const Json& value, ArgType type) {
    // A lambda, so the message is only built once a check has failed.
    const auto wrong = [&] {
        return fmt::format("invalid type: {}, expected {}", describe(value), expected_name(type));
    };
    // A NUL would end the path where the system reads it: a different file than the one named.
    const auto path_mismatch = [&](const Json& item) -> std::string {
        // The type has to be checked first: get_ref throws on anything but a string.
        if (!item.is_string())
            return fmt::format("invalid type: {}, expected a string", describe(item));
        if (item.get_ref<const std::string&>().find('\0') != std::string::npos)
            return fmt::format("invalid value: {}, expected a path without NUL characters",
                               describe(item));
        return "";
    };
    switch (type) {
        case ArgType::Text:
            return value.is_string() ? "" : wrong();
        case ArgType::Path:
            return path_mismatch(value);
        case ArgType::PathList:
            if (!value.is_array()) return wrong();
            for (const auto& item : value) {
                // The first item that does not fit decides the message; later ones are not looked
                // at.
                if (auto why = path_mismatch(item); !why.empty()) return why;
            }
            return "";
        case ArgType::Flag:
            return value.is_boolean() ? "" : wrong();
        case ArgType::Count:
            // The order of these two tests matters, because is_number_integer is true for unsigned
            // numbers as well. Parsed JSON holds 5 as unsigned, which fits; -1 is signed and gets
            // "invalid value"; 1.5 is neither and gets "invalid type".
            if (value.is_number_unsigned()) return "";
            if (value.is_number_integer())
                return fmt::format("invalid value: integer `{}`, expected {}", value.dump(),
                                   expected_name(type));
            return wrong();
        case ArgType::TextList:
            if (!value.is_array()) return wrong();
            for (const auto& item : value) {
                if (!item.is_string())
                    return fmt::format("invalid type: {}, expected a string", describe(item));
            }
            return "";
        case ArgType::HashList:
            if (!value.is_array()) return wrong();
            for (const auto& item : value) {
                // A missing key counts as a misfit, just like a value of the wrong type.
                const auto is = [&](const char* key, auto test) {
                    const auto it = item.find(key);
                    return it != item.end() && test(*it);
                };
                // is_object comes first so that the key lookups run only on maps. The path goes
                // through the same NUL check as a Path argument.
                const bool fits =
                    item.is_object() && is("crc", [](const Json& j) { return j.is_string(); }) &&
                    is("size", [](const Json& j) { return j.is_number_unsigned(); }) &&
                    is("mtime", [](const Json& j) { return j.is_string(); }) &&
                    is("path", [&](const Json& j) { return path_mismatch(j).empty(); });
                // The fields are tested together, so the message quotes the whole item rather than
                // naming the field at fault.
                if (!fits)
                    return fmt::format("invalid value: {}, expected {}", to_wire(item),
                                       expected_name(type));
            }
            return "";
        case ArgType::FileFilters:
            if (!value.is_array()) return wrong();
            for (const auto& item : value) {
                if (!item.is_object()) return wrong();
                const auto name = item.find("name");
                const auto extensions = item.find("extensions");
                // `name` may be absent or null, but `extensions` must be there; an empty list of
                // them passes here and file_filters drops that filter later.
                const bool fits = (name == item.end() || name->is_null() || name->is_string()) &&
                                  extensions != item.end() && extensions->is_array() &&
                                  std::all_of(extensions->begin(), extensions->end(),
                                              [](const Json& e) { return e.is_string(); });
                if (!fits)
                    return fmt::format("invalid value: {}, expected {}", to_wire(item),
                                       expected_name(type));
            }
            return "";
    }
    return wrong();
}

}  // namespace

std::expected<DecodedArgs, std::string> decode_arguments(std::string_view command,
                                                         std::span<const ArgSpec> specs,
                                                         const Json& args) {
    DecodedArgs decoded;
    // Goes by the specs, not by what was sent: keys that no spec names are ignored, and the first
    // argument that fails ends the decoding with its error.
    for (const ArgSpec& arg : specs) {
        const auto invalid = [&](const std::string& why) {
            return std::unexpected(
                fmt::format("invalid args `{}` for command `{}`: {}", arg.key, command, why));
        };
        const Json* value = nullptr;
        // Arguments that are not a map count as having no keys, so a command with only optional
        // arguments still decodes.
        if (args.is_object()) {
            const auto it = args.find(std::string(arg.key));
            if (it != args.end()) value = &*it;
        }
        // Null and missing are the same for an optional argument. For a required one, missing is
        // reported here, while null goes on to mismatch and reads "invalid type: null, expected a
        // string" for a text. Past this block `value` points at a real JSON value.
        if (value == nullptr || value->is_null()) {
            if (arg.optional) continue;
            if (value == nullptr)
                return invalid(fmt::format("command {} missing required key {}", command, arg.key));
        }
        // Must come before the conversions below, which take the strings by get_ref and would
        // throw on another type.
        if (auto why = mismatch(*value, arg.type); !why.empty()) return invalid(why);
        if (arg.type == ArgType::Path) {
            // The stored string holds the path's bytes, which need not be UTF-8: U+F7FF in the
            // argument becomes the byte 0xFF. Escapes only yield bytes from 0x80 up, so the
            // conversion cannot bring in a NUL after the check.
            decoded.set(arg.key, text_to_path(value->get_ref<const std::string&>()));
        } else if (arg.type == ArgType::HashList) {
            // Works on a copy, as the caller's arguments are const; only the path of each item
            // changes.
            Json list = *value;
            for (auto& item : list)
                item["path"] = text_to_path(item["path"].get_ref<const std::string&>());
            decoded.set(arg.key, std::move(list));
        } else if (arg.type == ArgType::PathList) {
            // Order and duplicates are kept, and an empty list stays an empty array. The result is
            // still an array of strings, so texts() can read it.
            Json paths = Json::array();
            for (const auto& item : *value)
                paths.push_back(text_to_path(item.get_ref<const std::string&>()));
            decoded.set(arg.key, std::move(paths));
        } else {
            decoded.set(arg.key, *value);
        }
    }
    return decoded;
}

}  // namespace kvr
