#include "host/commands.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "actions/duplicate_search.hpp"
#include "actions/duplicates.hpp"
#include "actions/file_actions.hpp"
#include "actions/settings_store.hpp"
#include "actions/update_fetch.hpp"
#include "analysis/probe.hpp"
#include "core/cancel_flags.hpp"
#include "core/path_text.hpp"
#include "jobs/crc_job.hpp"
#include "jobs/discovery.hpp"
#include "jobs/record_batches.hpp"
#include "jobs/scan_job.hpp"
#include "platform/file_facts.hpp"
#include "platform/paths.hpp"

namespace kvr {

// ---- decoded arguments ------------------------------------------------------------------

void DecodedArgs::set(std::string_view key, Json value) {
    m_values.insert_or_assign(std::string(key), std::move(value));
}

const Json* DecodedArgs::find(std::string_view key) const {
    const auto it = m_values.find(key);
    return it == m_values.end() ? nullptr : &it->second;
}

const std::string& DecodedArgs::text(std::string_view key) const {
    return find(key)->get_ref<const std::string&>();
}

bool DecodedArgs::flag(std::string_view key) const { return find(key)->get<bool>(); }

std::vector<std::string> DecodedArgs::texts(std::string_view key) const {
    return find(key)->get<std::vector<std::string>>();
}

std::optional<std::string> DecodedArgs::optional_text(std::string_view key) const {
    const Json* value = find(key);
    return value ? std::optional(value->get<std::string>()) : std::nullopt;
}

std::vector<FileFilter> DecodedArgs::file_filters(std::string_view key) const {
    std::vector<FileFilter> filters;
    const Json* value = find(key);
    if (value == nullptr) return filters;
    for (const auto& item : *value) {
        FileFilter filter;
        if (const auto name = item.find("name"); name != item.end() && name->is_string())
            filter.name = name->get<std::string>();
        for (const auto& extension : item.at("extensions")) {
            auto text = extension.get<std::string>();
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
        r.path = item.at("path").get<std::string>();
        r.size = item.at("size").get<std::uint64_t>();
        const auto mtime = platform::parse_mtime_text(item.at("mtime").get<std::string>());
        r.crc = parse_crc_text(item.at("crc").get<std::string>());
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
            return fmt::format("string {}", to_wire(value));
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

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
    const auto wrong = [&] {
        return fmt::format("invalid type: {}, expected {}", describe(value), expected_name(type));
    };
    // A NUL would end the path where the system reads it: a different file than the one named.
    const auto path_mismatch = [&](const Json& item) -> std::string {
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
                if (auto why = path_mismatch(item); !why.empty()) return why;
            }
            return "";
        case ArgType::Flag:
            return value.is_boolean() ? "" : wrong();
        case ArgType::Count:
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
                const auto is = [&](const char* key, auto test) {
                    const auto it = item.find(key);
                    return it != item.end() && test(*it);
                };
                const bool fits =
                    item.is_object() && is("crc", [](const Json& j) { return j.is_string(); }) &&
                    is("size", [](const Json& j) { return j.is_number_unsigned(); }) &&
                    is("mtime", [](const Json& j) { return j.is_string(); }) &&
                    is("path", [&](const Json& j) { return path_mismatch(j).empty(); });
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

std::expected<DecodedArgs, std::string> decode_args(const CommandSpec& command, const Json& args) {
    DecodedArgs decoded;
    for (const ArgSpec& arg : command.args) {
        const auto invalid = [&](const std::string& why) {
            return std::unexpected(
                fmt::format("invalid args `{}` for command `{}`: {}", arg.key, command.name, why));
        };
        const Json* value = nullptr;
        if (args.is_object()) {
            const auto it = args.find(std::string(arg.key));
            if (it != args.end()) value = &*it;
        }
        if (value == nullptr || value->is_null()) {
            if (arg.optional) continue;
            if (value == nullptr)
                return invalid(
                    fmt::format("command {} missing required key {}", command.name, arg.key));
        }
        if (auto why = mismatch(*value, arg.type); !why.empty()) return invalid(why);
        if (arg.type == ArgType::Path) {
            decoded.set(arg.key, text_to_path(value->get_ref<const std::string&>()));
        } else if (arg.type == ArgType::HashList) {
            Json list = *value;
            for (auto& item : list)
                item["path"] = text_to_path(item["path"].get_ref<const std::string&>());
            decoded.set(arg.key, std::move(list));
        } else if (arg.type == ArgType::PathList) {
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

// ---- the command table ------------------------------------------------------------------

namespace {

CommandResult answer(const std::expected<void, std::string>& outcome) {
    if (!outcome) return std::unexpected(outcome.error());
    return Json(nullptr);
}

template <typename T>
CommandResult answer(const std::expected<T, std::string>& outcome) {
    if (!outcome) return std::unexpected(outcome.error());
    if constexpr (std::is_same_v<T, std::vector<MediaRecord>>) {
        // Scans answer up to hundreds of thousands of records: written straight to text.
        return Answer::wire_text(to_json_text(*outcome));
    } else if constexpr (std::is_same_v<T, std::vector<CrcResult>>) {
        Json list = Json::array();
        for (auto r : *outcome) {
            r.path = path_to_text(r.path);  // the text the caller sent
            list.push_back(to_json(r));
        }
        return list;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return Json(*outcome);
    } else {
        return to_json(*outcome);
    }
}

// The optional per-file time limit in whole seconds, kept between a second and a day.
std::optional<std::chrono::seconds> time_limit(const DecodedArgs& a) {
    const auto seconds = a.optional_count("timeLimit");
    if (!seconds) return std::nullopt;
    return std::chrono::seconds(std::clamp<std::uint64_t>(*seconds, 1, 86'400));
}

CommandResult run_scan_paths(const DecodedArgs& a, EventSink& events) {
    ScanSetup setup;
    setup.paths = a.texts("paths");
    setup.recursive = a.flag("recursive");
    setup.thorough = a.optional_flag("thorough").value_or(false);
    if (const auto extensions = a.optional_texts("extensions"))
        setup.custom_extensions = build_extension_set(*extensions);
    setup.workers = clamp_workers(a.optional_count("concurrency"));
    setup.remember = a.optional_flag("remember").value_or(false);
    setup.time_limit = time_limit(a);
    // `stream`: the records travel in `scan:records` events while the scan runs, and the
    // answer only counts them.
    std::optional<RecordBatches> batches;
    if (a.optional_flag("stream").value_or(false)) {
        batches.emplace(events);
        setup.on_record = [&batches](std::size_t index, MediaRecord&& record) {
            batches->add(index, std::move(record));
        };
    }
    auto records = scan_paths(std::move(setup), events);
    if (records && batches) {
        Json answer = Json::object();
        answer["streamed"] = batches->finish();
        return answer;
    }
    if (records && a.optional_flag("positional").value_or(false))
        return Answer::wire_text(to_positional_json_text(*records));
    return answer(records);
}

CommandResult run_forget_results(const DecodedArgs&, EventSink&) {
    return answer(forget_results(default_results_cache_file()));
}

CommandResult run_cancel_scan(const DecodedArgs&, EventSink&) {
    scan_cancel_flag().exchange(true, std::memory_order_seq_cst);
    return Json(nullptr);
}

CommandResult run_compute_crcs(const DecodedArgs& a, EventSink& events) {
    return answer(
        compute_crcs(a.texts("paths"), clamp_workers(a.optional_count("concurrency")), events));
}

CommandResult run_cancel_crc(const DecodedArgs&, EventSink&) {
    crc_cancel_flag().exchange(true, std::memory_order_seq_cst);
    return Json(nullptr);
}

CommandResult run_check_for_update(const DecodedArgs& a, EventSink&) {
    return answer(check_for_update(a.text("url")));
}

CommandResult run_probe_file(const DecodedArgs& a, EventSink&) {
    return answer(probe_file(a.text("path"), time_limit(a)));
}

CommandResult run_save_text(const DecodedArgs& a, EventSink&) {
    return answer(save_text(a.text("path"), a.text("contents")));
}

CommandResult run_open_file(const DecodedArgs& a, EventSink&) {
    return answer(open_file(a.text("path")));
}

CommandResult run_reveal_file(const DecodedArgs& a, EventSink&) {
    return answer(reveal_file(a.text("path")));
}

CommandResult run_rename_file(const DecodedArgs& a, EventSink&) {
    auto renamed = rename_file(a.text("from"), a.text("newName"));
    if (renamed) *renamed = path_to_text(*renamed);
    return answer(renamed);
}

CommandResult run_trash_file(const DecodedArgs& a, EventSink&) {
    return answer(trash_file(a.text("path")));
}

// {"sets": [{crc, size, waste, members: [{path, mtime, otherNames}], keep: {rule: path}}],
//  "hashed": [CrcResult]}: paths as the texts the caller sent.
Json duplicates_answer(const DuplicateFindings& found) {
    Json sets = Json::array();
    for (const auto& s : found.sets) {
        Json members = Json::array();
        for (const auto& m : s.members) {
            Json others = Json::array();
            for (const auto& name : m.other_names) others.push_back(path_to_text(name));
            Json member = Json::object();
            member["path"] = path_to_text(m.path);
            member["mtime"] = platform::mtime_text(m.facts.mtime_ns);
            member["otherNames"] = std::move(others);
            members.push_back(std::move(member));
        }
        Json keep = Json::object();
        for (const auto& rule : keep_rule_names())
            keep[std::string(rule.name)] = path_to_text(s.kept_by(rule.rule).path);
        Json set = Json::object();
        set["crc"] = crc_text(s.crc);
        set["size"] = s.size;
        set["waste"] = s.waste();
        set["members"] = std::move(members);
        set["keep"] = std::move(keep);
        sets.push_back(std::move(set));
    }
    Json hashed = Json::array();
    for (auto r : found.hashed) {
        r.path = path_to_text(r.path);
        hashed.push_back(to_json(r));
    }
    Json answer = Json::object();
    answer["sets"] = std::move(sets);
    answer["hashed"] = std::move(hashed);
    return answer;
}

CommandResult run_find_duplicates(const DecodedArgs& a, EventSink& events) {
    DuplicateSearch search;
    search.paths = a.texts("paths");
    search.known = a.hash_list("known");
    search.hash_all = a.optional_flag("hashAll").value_or(false);
    search.workers = clamp_workers(a.optional_count("concurrency"));
    const auto found = find_duplicates(search, events);
    if (!found) return std::unexpected(found.error());
    return duplicates_answer(*found);
}

CommandResult run_trash_duplicate(const DecodedArgs& a, EventSink& events) {
    DuplicateCopy copy;
    copy.path = a.text("path");
    copy.kept_path = a.text("keptPath");
    copy.size = a.optional_count("size").value_or(0);
    copy.mtime_ns = platform::parse_mtime_text(a.text("mtime"));
    copy.compare_bytes = a.optional_flag("compareBytes").value_or(true);
    return answer(trash_duplicate(copy, events));
}

CommandResult run_cancel_trash_duplicate(const DecodedArgs&, EventSink&) {
    verify_cancel_flag().exchange(true, std::memory_order_seq_cst);
    return Json(nullptr);
}

CommandResult run_open_notices(const DecodedArgs&, EventSink&) { return answer(open_notices()); }

CommandResult run_media_extensions(const DecodedArgs&, EventSink&) {
    return Json(media_extensions());
}

CommandResult run_load_settings(const DecodedArgs&, EventSink&) { return Json(load_settings()); }

CommandResult run_save_settings(const DecodedArgs& a, EventSink&) {
    return answer(save_settings(a.text("json")));
}

using enum ArgType;
using enum RunMode;

std::vector<CommandSpec> host_commands() {
    return {
        {"scan_paths",
         {{"paths", PathList, false},
          {"recursive", Flag, false},
          {"concurrency", Count, true},
          {"thorough", Flag, true},
          {"extensions", TextList, true},
          {"remember", Flag, true},
          {"timeLimit", Count, true},
          {"positional", Flag, true},
          {"stream", Flag, true}},
         Background,
         run_scan_paths},
        {"cancel_scan", {}, Inline, run_cancel_scan},
        {"compute_crcs",
         {{"paths", PathList, false}, {"concurrency", Count, true}},
         Background,
         run_compute_crcs},
        {"cancel_crc", {}, Inline, run_cancel_crc},
        {"check_for_update", {{"url", Text, false}}, Background, run_check_for_update},
        {"probe_file", {{"path", Path, false}, {"timeLimit", Count, true}}, Inline, run_probe_file},
        {"save_text", {{"path", Path, false}, {"contents", Text, false}}, Inline, run_save_text},
        {"open_file", {{"path", Path, false}}, Inline, run_open_file},
        {"reveal_file", {{"path", Path, false}}, Inline, run_reveal_file},
        {"rename_file", {{"from", Path, false}, {"newName", Path, false}}, Inline, run_rename_file},
        {"trash_file", {{"path", Path, false}}, Inline, run_trash_file},
        {"find_duplicates",
         {{"paths", PathList, false},
          {"concurrency", Count, true},
          {"hashAll", Flag, true},
          {"known", HashList, true}},
         Background,
         run_find_duplicates},
        {"trash_duplicate",
         {{"path", Path, false},
          {"keptPath", Path, false},
          {"size", Count, false},
          {"mtime", Text, false},
          {"compareBytes", Flag, true}},
         Background,
         run_trash_duplicate},
        {"cancel_trash_duplicate", {}, Inline, run_cancel_trash_duplicate},
        {"open_notices", {}, Inline, run_open_notices},
        {"media_extensions", {}, Inline, run_media_extensions},
        {"load_settings", {}, Inline, run_load_settings},
        {"save_settings", {{"json", Text, false}}, Inline, run_save_settings},
        {"forget_results", {}, Inline, run_forget_results},
    };
}

// The table: filled with the host's own rows on first use, extended by register_command at
// start-up only, read-only once calls are dispatched.
std::vector<CommandSpec>& table() {
    static std::vector<CommandSpec> commands = host_commands();
    return commands;
}

std::string broken_invariant(const CommandSpec& command, const std::exception& e) {
    return fmt::format("{} failed: {}", command.name, e.what());
}

// Decodes and runs one call, turning a broken invariant into a failure text so that every
// call is answered.
CommandResult run_command(const CommandSpec& command, const Json& args, EventSink& events) {
    auto decoded = decode_args(command, args);
    if (!decoded) return std::unexpected(decoded.error());
    try {
        return command.handler(*decoded, events);
    } catch (const std::exception& e) {
        return std::unexpected(broken_invariant(command, e));
    }
}

// The same for a command that replies on its own: a handler that throws before it replied
// is answered with the failure text; one that already replied is not answered twice.
void run_replying_command(const CommandSpec& command, const Json& args, Reply reply) {
    auto decoded = decode_args(command, args);
    if (!decoded) return reply(std::unexpected(decoded.error()));
    auto replied = std::make_shared<std::atomic<bool>>(false);
    Reply once = [replied, reply](CommandResult result) {
        if (!replied->exchange(true)) reply(std::move(result));
    };
    try {
        command.replying(*decoded, once);
    } catch (const std::exception& e) {
        once(std::unexpected(broken_invariant(command, e)));
    }
}

// Background commands in flight, so the headless runner can wait for them at the end.
struct Outstanding {
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t count = 0;
};

Outstanding& outstanding() {
    static Outstanding state;
    return state;
}

}  // namespace

std::span<const CommandSpec> command_table() { return table(); }

void register_command(CommandSpec command) {
    for (const auto& row : table()) {
        if (row.name == command.name)
            throw std::logic_error(fmt::format("command {} registered twice", command.name));
    }
    table().push_back(std::move(command));
}

void dispatch_command(std::string_view name, const Json& args, EventSink& events, Reply reply) {
    const CommandSpec* command = nullptr;
    for (const auto& row : table()) {
        if (row.name == name) command = &row;
    }
    if (command == nullptr) {
        reply(std::unexpected(fmt::format("Command {} not found", name)));
        return;
    }
    if (command->mode == RunMode::Inline) {
        if (command->replying)
            run_replying_command(*command, args, std::move(reply));
        else
            reply(run_command(*command, args, events));
        return;
    }
    {
        std::lock_guard lock(outstanding().mutex);
        ++outstanding().count;
    }
    // Background tasks live as long as their work; the process may end while one runs, so
    // the thread is not joined (a job's own worker pool is always joined by the job).
    const auto finished = [] {
        std::lock_guard lock(outstanding().mutex);
        if (--outstanding().count == 0) outstanding().idle.notify_all();
    };
    // The reply is shared so that it is still there when no thread could be started.
    auto shared_reply = std::make_shared<Reply>(std::move(reply));
    try {
        std::thread([command, args, &events, shared_reply, finished] {
            (*shared_reply)(run_command(*command, args, events));
            finished();
        }).detach();
    } catch (const std::system_error& e) {
        (*shared_reply)(std::unexpected(platform::system_error_text(e.code().value())));
        finished();
    }
}

void wait_for_background_commands() {
    std::unique_lock lock(outstanding().mutex);
    outstanding().idle.wait(lock, [] { return outstanding().count == 0; });
}

}  // namespace kvr
