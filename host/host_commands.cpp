/*
 * Declares the host's own command rows and the functions that run them. A call arrives as decoded
 * arguments; its function reads them by key, calls an action or a job, and turns the outcome into
 * a CommandResult, mostly through the answer() overloads, which hand a failure text on unchanged.
 * The keys and types read in a function must agree with its row in host_commands(), because
 * decoding follows that row alone. Path arguments arrive as bytes, so paths put into JSON here go
 * back through path_to_text. Jobs and their cancel rows are tied together only by a shared
 * JobKind.
 */
#include "host/host_commands.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "actions/duplicate_search.hpp"
#include "actions/duplicates.hpp"
#include "actions/file_actions.hpp"
#include "actions/settings_store.hpp"
#include "actions/update_fetch.hpp"
#include "analysis/probe.hpp"
#include "analysis/tool_runner.hpp"
#include "core/path_text.hpp"
#include "jobs/crc_job.hpp"
#include "jobs/discovery.hpp"
#include "jobs/record_batches.hpp"
#include "jobs/scan_job.hpp"
#include "platform/file_facts.hpp"
#include "platform/paths.hpp"

namespace kvr {

namespace {

// Success without a value becomes JSON null, so the caller still gets "ok":true, with
// "value":null.
CommandResult answer(const std::expected<void, std::string>& outcome) {
    if (!outcome) return std::unexpected(outcome.error());
    return Json(nullptr);
}

// Chooses the JSON form from T at compile time: scan records become finished wire text, hash
// results an array, a string a JSON string. Another result type needs a to_json overload, or the
// call does not compile. A string is taken as it is, so a path must be converted with path_to_text
// before it comes here.
template <typename T>
CommandResult answer(const std::expected<T, std::string>& outcome) {
    if (!outcome) return std::unexpected(outcome.error());
    if constexpr (std::is_same_v<T, std::vector<MediaRecord>>) {
        // Scans answer up to hundreds of thousands of records: written straight to text.
        return Answer::wire_text(to_json_text(*outcome));
    } else if constexpr (std::is_same_v<T, std::vector<CrcResult>>) {
        Json list = Json::array();
        // Iterates by value because the outcome is const and the path is rewritten in the copy.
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
    // Without the argument the limit stays empty and the callee gets no value. Otherwise 0 becomes
    // 1 and 100000 becomes 86400. The clamp is done on the unsigned count, before it becomes
    // std::chrono::seconds, so a huge count cannot turn negative in the signed duration.
    const auto seconds = a.optional_count("timeLimit");
    if (!seconds) return std::nullopt;
    return std::chrono::seconds(std::clamp<std::uint64_t>(*seconds, 1, 86'400));
}

// Copies the arguments into a ScanSetup, runs the scan and answers in one of three forms: a count
// when streaming, positional text, or the plain record list. "stream" is tested first, so it wins
// when "positional" is given too.
CommandResult run_scan_paths(const DecodedArgs& a, std::stop_token stop, EventSink& events) {
    ScanSetup setup;
    setup.paths = a.texts("paths");
    setup.recursive = a.flag("recursive");
    setup.thorough = a.optional_flag("thorough").value_or(false);
    if (const auto extensions = a.optional_texts("extensions"))
        setup.custom_extensions = build_extension_set(*extensions);
    // The optional goes in as it is, so clamp_workers also decides the number of workers when no
    // count was given.
    setup.workers = clamp_workers(a.optional_count("concurrency"));
    setup.remember = a.optional_flag("remember").value_or(false);
    setup.time_limit = time_limit(a);
    // `stream`: the records travel in `scan:records` events while the scan runs, and the
    // answer only counts them.
    std::optional<RecordBatches> batches;
    // The batches exist only for a streaming call; whether the optional is filled is also what
    // selects the form of the answer further down.
    if (a.optional_flag("stream").value_or(false)) {
        batches.emplace(events);
        // Holds `batches` by reference, which is why that variable is declared outside this block:
        // it must stay alive until scan_paths has returned.
        setup.on_record = [&batches](std::size_t index, MediaRecord&& record) {
            batches->add(index, std::move(record));
        };
    }
    auto records = scan_paths(std::move(setup), std::move(stop), events);
    // A failed scan passes both this test and the next one and reaches answer(), which returns its
    // error text. finish() is called only after the scan has returned, when no more records are to
    // be added.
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

CommandResult run_compute_crcs(const DecodedArgs& a, std::stop_token stop, EventSink& events) {
    return answer(compute_crcs(a.texts("paths"), clamp_workers(a.optional_count("concurrency")),
                               std::move(stop), events));
}

CommandResult run_check_for_update(const DecodedArgs& a, EventSink&) {
    return answer(check_for_update(a.text("url")));
}

CommandResult run_probe_file(const DecodedArgs& a, EventSink&) {
    return answer(probe_file(a.text("path"), time_limit(a)));
}

CommandResult run_full_report(const DecodedArgs& a, EventSink&) {
    return answer(full_text_report(mediainfo_path(), a.text("path")));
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
    // Converted here because answer() does not treat a string as a path. On failure there is no
    // value to convert, and the error goes through untouched.
    if (renamed) *renamed = path_to_text(*renamed);
    return answer(renamed);
}

CommandResult run_trash_file(const DecodedArgs& a, EventSink&) {
    return answer(trash_file(a.text("path")));
}

CommandResult run_restore_from_trash(const DecodedArgs& a, EventSink&) {
    return answer(restore_from_trash(a.text("path")));
}

// {"sets": [{crc, size, waste, members: [{path, mtime, otherNames}], keep: {rule: path}}],
//  "hashed": [CrcResult]}: paths as the texts the caller sent.
Json duplicates_answer(const DuplicateFindings& found) {
    // Builds the tree from the inside out: other names into a member, members and keep choices
    // into a set, sets into the answer. Each finished part is moved into its parent, so it must
    // not be used after that.
    Json sets = Json::array();
    for (const auto& s : found.sets) {
        Json members = Json::array();
        for (const auto& m : s.members) {
            Json others = Json::array();
            for (const auto& name : m.other_names) others.push_back(path_to_text(name));
            Json member = Json::object();
            member["path"] = path_to_text(m.path);
            // Sent as text; run_trash_duplicate takes its "mtime" argument as text too and reads
            // it with parse_mtime_text.
            member["mtime"] = platform::mtime_text(m.facts.mtime_ns);
            member["otherNames"] = std::move(others);
            members.push_back(std::move(member));
        }
        Json keep = Json::object();
        // One entry per keep rule, naming the member which that rule would keep. Different rules
        // may name the same path.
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
    // Has the same form as the compute_crcs answer, which is also the form of the "known"
    // argument, so a caller can hand these entries to a later search.
    for (auto r : found.hashed) {
        r.path = path_to_text(r.path);
        hashed.push_back(to_json(r));
    }
    Json answer = Json::object();
    answer["sets"] = std::move(sets);
    answer["hashed"] = std::move(hashed);
    return answer;
}

// Goes through duplicates_answer instead of answer(), so the error is handed on here. Without
// "known" the list of earlier hashes is empty.
CommandResult run_find_duplicates(const DecodedArgs& a, std::stop_token stop, EventSink& events) {
    DuplicateSearch search;
    search.paths = a.texts("paths");
    search.known = a.hash_list("known");
    search.hash_all = a.optional_flag("hashAll").value_or(false);
    search.workers = clamp_workers(a.optional_count("concurrency"));
    const auto found = find_duplicates(std::move(search), std::move(stop), events);
    if (!found) return std::unexpected(found.error());
    return duplicates_answer(*found);
}

CommandResult run_trash_duplicate(const DecodedArgs& a, std::stop_token stop, EventSink& events) {
    DuplicateCopy copy;
    copy.path = a.text("path");
    copy.kept_path = a.text("keptPath");
    // The row declares "size" as required, so decoding has already refused a call without it; the
    // 0 only satisfies the optional accessor, the one DecodedArgs has for counts.
    copy.size = a.optional_count("size").value_or(0);
    copy.mtime_ns = platform::parse_mtime_text(a.text("mtime"));
    // Bytes are compared unless the caller explicitly sends false.
    copy.compare_bytes = a.optional_flag("compareBytes").value_or(true);
    return answer(trash_duplicate(copy, std::move(stop), events));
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

// A background row whose job the cancel row of the same kind stops.
CommandSpec job_row(std::string_view name, std::vector<ArgSpec> args, JobKind kind,
                    JobHandler handler) {
    // The two empty braces leave the plain and the replying handler unset; run_command takes the
    // job handler because it is set. The kind makes dispatch_command register a JobStop before the
    // task starts, and its token is what the handler receives.
    return {name, std::move(args), Background, {}, {}, kind, std::move(handler)};
}

// A row that stops the live jobs of one kind and answers null (also when none runs).
CommandSpec cancel_row(std::string_view name, JobKind kind) {
    // Inline, so the stop is requested on the dispatching thread while the job runs on its own.
    // This null answers the cancel call only; the job still sends its own reply.
    return {name, {}, Inline, [kind](const DecodedArgs&, EventSink&) -> CommandResult {
                stop_jobs(kind);
                return Json(nullptr);
            }};
}

}  // namespace

// The order here is the order of the command table, and the arguments of a row are decoded in the
// order listed, which decides the error reported first. compute_crcs and find_duplicates share
// JobKind::Hashing, so "cancel_crc" stops both. An Inline row holds up the next request until it
// returns, so long work belongs in a Background row. The true or false in an argument is its
// `optional` member: an argument marked false must be given.
std::vector<CommandSpec> host_commands() {
    return {
        job_row("scan_paths",
                {{"paths", PathList, false},
                 {"recursive", Flag, false},
                 {"concurrency", Count, true},
                 {"thorough", Flag, true},
                 {"extensions", TextList, true},
                 {"remember", Flag, true},
                 {"timeLimit", Count, true},
                 {"positional", Flag, true},
                 {"stream", Flag, true}},
                JobKind::Scan, run_scan_paths),
        cancel_row("cancel_scan", JobKind::Scan),
        job_row("compute_crcs", {{"paths", PathList, false}, {"concurrency", Count, true}},
                JobKind::Hashing, run_compute_crcs),
        cancel_row("cancel_crc", JobKind::Hashing),
        {"check_for_update", {{"url", Text, false}}, Background, run_check_for_update},
        {"probe_file", {{"path", Path, false}, {"timeLimit", Count, true}}, Inline, run_probe_file},
        {"save_text", {{"path", Path, false}, {"contents", Text, false}}, Inline, run_save_text},
        {"open_file", {{"path", Path, false}}, Inline, run_open_file},
        {"reveal_file", {{"path", Path, false}}, Inline, run_reveal_file},
        {"rename_file", {{"from", Path, false}, {"newName", Path, false}}, Inline, run_rename_file},
        {"trash_file", {{"path", Path, false}}, Inline, run_trash_file},
        {"restore_from_trash", {{"path", Path, false}}, Inline, run_restore_from_trash},
        job_row("find_duplicates",
                {{"paths", PathList, false},
                 {"concurrency", Count, true},
                 {"hashAll", Flag, true},
                 {"known", HashList, true}},
                JobKind::Hashing, run_find_duplicates),
        job_row("trash_duplicate",
                {{"path", Path, false},
                 {"keptPath", Path, false},
                 {"size", Count, false},
                 {"mtime", Text, false},
                 {"compareBytes", Flag, true}},
                JobKind::DuplicateCheck, run_trash_duplicate),
        cancel_row("cancel_trash_duplicate", JobKind::DuplicateCheck),
        {"open_notices", {}, Inline, run_open_notices},
        {"media_extensions", {}, Inline, run_media_extensions},
        {"load_settings", {}, Inline, run_load_settings},
        {"save_settings", {{"json", Text, false}}, Inline, run_save_settings},
        {"forget_results", {}, Inline, run_forget_results},
        {"full_report", {{"path", Path, false}}, Background, run_full_report},
    };
}

}  // namespace kvr
