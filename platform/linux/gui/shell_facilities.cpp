/*
 * Runs the window-related commands that a caller names with JSON arguments. Each command first
 * reads its arguments through a small checking reader, and the first bad one ends the command with
 * an error reply before anything is shown or changed. Version, title and link commands reply
 * before returning, while the dialog commands hand a callback with its own copy of the reply to
 * the dialog code. Absent and null arguments are treated alike throughout.
 */
#include "platform/linux/gui/shell_facilities.hpp"

#include <fmt/format.h>

#include <array>
#include <optional>

#include "host/shell_config.hpp"
#include "platform/linux/gui/dialogs.hpp"
#include "platform/linux/gui/external_uri.hpp"

namespace kvr::platform::gui {
namespace {

// Keep in step with the branches of run_shell_facility: a name listed here without a branch there
// is answered as not found.
constexpr std::array<std::string_view, 5> k_facilities = {
    "shell:version", "shell:set_title", "shell:open_dialog", "shell:save_dialog",
    "shell:open_url"};

// Reads the facilities' arguments with the dispatcher's wording for argument errors.
class Args {
public:
    // Keeps only a view of the name and a reference to the JSON, so both must outlive this object.
    Args(std::string_view command, const Json& args) : m_command(command), m_args(args) {}

    // Has three outcomes: an error, an empty optional for an absent optional key, or the text.
    // With `required` set, success always holds a text, which is why callers may dereference
    // twice. An empty string counts as present.
    std::expected<std::optional<std::string>, std::string> text(std::string_view key,
                                                                bool required) const {
        const Json* value = find(key);
        if (value == nullptr) {
            if (required) return std::unexpected(missing(key));
            return std::nullopt;
        }
        if (!value->is_string()) return std::unexpected(wrong_type(key, "a text", *value));
        return value->get<std::string>();
    }

    // An absent flag reads as false; a number or text is an error, not converted.
    std::expected<bool, std::string> flag(std::string_view key) const {
        const Json* value = find(key);
        if (value == nullptr) return false;
        if (!value->is_boolean()) return std::unexpected(wrong_type(key, "a boolean", *value));
        return value->get<bool>();
    }

    // An absent key gives an empty list. One malformed item rejects the whole list, and the error
    // names the type of the outer value, so a bad item inside an array is reported as "found
    // array".
    std::expected<std::vector<FileFilter>, std::string> filters(std::string_view key) const {
        std::vector<FileFilter> filters;
        const Json* value = find(key);
        if (value == nullptr) return filters;
        // Dereferences `value` when called, so it may be used only after the null check above.
        const auto bad = [&] {
            return std::unexpected(wrong_type(
                key, "an array of {name: text, extensions: array of texts}", *value));
        };
        if (!value->is_array()) return bad();
        for (const auto& item : *value) {
            if (!item.is_object()) return bad();
            FileFilter filter;
            const auto name = item.find("name");
            // The name is optional and keeps its default when absent or null, whereas `extensions`
            // must be an array.
            if (name != item.end() && !name->is_null()) {
                if (!name->is_string()) return bad();
                filter.name = name->get<std::string>();
            }
            const auto extensions = item.find("extensions");
            if (extensions == item.end() || !extensions->is_array()) return bad();
            for (const auto& extension : *extensions) {
                if (!extension.is_string()) return bad();
                std::string text = extension.get<std::string>();
                // Drops a single leading dot: ".png" and "png" both become "png", while "."
                // becomes empty and is left out.
                if (text.starts_with('.')) text.erase(0, 1);
                if (!text.empty()) filter.extensions.push_back(std::move(text));
            }
            // A filter left with no extensions is dropped without an error.
            if (!filter.extensions.empty()) filters.push_back(std::move(filter));
        }
        return filters;
    }

private:
    // Gives null for an absent key, a JSON null, or arguments that are not an object, so the
    // callers need just one check. Otherwise the pointer refers into the caller's JSON and copies
    // nothing.
    const Json* find(std::string_view key) const {
        if (!m_args.is_object()) return nullptr;
        const auto it = m_args.find(key);
        return it == m_args.end() || it->is_null() ? nullptr : &*it;
    }
    // For `title` of shell:set_title the text ends in "command shell:set_title missing required
    // key title".
    std::string missing(std::string_view key) const {
        return fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}",
                           key, m_command, m_command, key);
    }
    std::string wrong_type(std::string_view key, std::string_view expected,
                           const Json& value) const {
        return fmt::format("invalid args `{}` for command `{}`: expected {}, found {}", key,
                           m_command, expected, value.type_name());
    }

    std::string_view m_command;
    const Json& m_args;
};

// Lets a dialog that yields no path answer as a success with null, not as an error.
Json path_or_null(const std::optional<std::string>& path) {
    return path ? Json(*path) : Json(nullptr);
}

}  // namespace

bool is_shell_facility(std::string_view name) {
    for (const auto facility : k_facilities) {
        if (facility == name) return true;
    }
    return false;
}

// Replies once on each path that ends here; in the dialog branches the callback does it instead.
// The early returns after an argument error keep a second reply from being sent.
void run_shell_facility(std::string_view name, const Json& json, const ShellContext& context,
                        Reply reply) {
    const Args args(name, json);
    if (name == "shell:version") {
        reply(Json(std::string(shell_config().version)));
    } else if (name == "shell:set_title") {
        const auto title = args.text("title", true);
        if (!title) return reply(std::unexpected(title.error()));
        gtk_window_set_title(context.window, (*title)->c_str());
        reply(Json(nullptr));
    } else if (name == "shell:open_url") {
        const auto url = args.text("url", true);
        if (!url) return reply(std::unexpected(url.error()));
        if (auto opened = open_external_uri(**url); !opened) {
            return reply(std::unexpected(opened.error()));
        }
        reply(Json(nullptr));
    } else if (name == "shell:open_dialog") {
        const auto directory = args.flag("directory");
        if (!directory) return reply(std::unexpected(directory.error()));
        const auto title = args.text("title", false);
        if (!title) return reply(std::unexpected(title.error()));
        // The callback captures `reply` by value, so it does not depend on this call's parameter
        // still existing. An absent title is passed as an empty text.
        show_open_dialog(context.window, *directory, title->value_or(""),
                         [reply](std::optional<std::string> path) { reply(path_or_null(path)); });
    } else if (name == "shell:save_dialog") {
        const auto title = args.text("title", false);
        if (!title) return reply(std::unexpected(title.error()));
        const auto default_name = args.text("defaultName", false);
        if (!default_name) return reply(std::unexpected(default_name.error()));
        const auto filters = args.filters("filters");
        if (!filters) return reply(std::unexpected(filters.error()));
        show_save_dialog(context.window, title->value_or(""), default_name->value_or(""), *filters,
                         [reply](std::optional<std::string> path) { reply(path_or_null(path)); });
    } else {
        reply(std::unexpected(fmt::format("Command {} not found", name)));
    }
}

}  // namespace kvr::platform::gui
