// The terminal commands: "kestrova scan" and "kestrova dupes", with the same discovery,
// analysis and hashing as the window, through the host's jobs.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "actions/duplicate_search.hpp"
#include "actions/duplicates.hpp"
#include "actions/file_actions.hpp"
#include "cli/export_text.hpp"
#include "cli/progress.hpp"
#include "cli/table.hpp"
#include "cli/terminal_entry.hpp"
#include "core/version.hpp"
#include "jobs/crc_job.hpp"
#include "jobs/discovery.hpp"
#include "jobs/scan_job.hpp"
#include "platform/file_facts.hpp"
#include "platform/interrupt.hpp"
#include "platform/terminal.hpp"

namespace kvr {

namespace {

constexpr int k_exit_done = 0;
constexpr int k_exit_failed = 1;
constexpr int k_exit_usage = 2;
constexpr int k_exit_cancelled = 130;

constexpr std::string_view k_exit_codes =
    "Exit status: 0 done, 1 some files failed or the output could not be written, 2 usage "
    "error, 130 cancelled (Ctrl+C), 141 the output was closed early (as by `| head`).";

// Ctrl+C: the first one stops the running job through the command's stop source (the files
// already finished are still written out); a second one ends the program at once.
std::stop_source g_stop;
const platform::InterruptWatch* g_interrupt_watch = nullptr;

// Whether Ctrl+C was pressed (already true while the stop itself is still on its way).
bool interrupted() { return g_interrupt_watch != nullptr && g_interrupt_watch->interrupted(); }

void warn(std::string_view text) { fmt::print(stderr, "kestrova: {}\n", text); }

// What both commands share: where to look and how.
struct ListingOptions {
    std::vector<std::string> paths;
    bool no_recursive = false;
    std::size_t jobs = k_default_workers;
    std::string extensions;  // comma-separated; empty: the default media extensions
    bool quiet = false;

    std::optional<ExtensionSet> custom_extensions() const {
        if (extensions.empty()) return std::nullopt;
        std::vector<std::string> items;
        std::size_t start = 0;
        while (start <= extensions.size()) {
            const auto comma = extensions.find(',', start);
            const auto end = comma == std::string::npos ? extensions.size() : comma;
            items.push_back(extensions.substr(start, end - start));
            start = end + 1;
        }
        return build_extension_set(items);
    }
};

void add_listing_options(CLI::App& command, ListingOptions& options) {
    command.add_option("PATH", options.paths, "Files and folders to look at")->required();
    command.add_flag("--no-recursive", options.no_recursive,
                     "Look only at the files directly inside the folders");
    command
        .add_option("-j,--jobs", options.jobs,
                    fmt::format("Files worked on at once (1-32, default {})", k_default_workers))
        ->check(CLI::Range(1, 32));
    command.add_option("--extensions", options.extensions,
                       "Comma-separated file extensions to include, e.g. mkv,mp4 (default: "
                       "every media extension the window scans)");
    command.add_flag("-q,--quiet", options.quiet, "No progress on standard error");
}

// Paths given on the command line that cannot be read count as failures.
std::size_t report_missing(const std::vector<std::string>& paths) {
    std::size_t missing = 0;
    for (const auto& p : paths) {
        const auto facts = platform::file_facts(p);
        if (facts) continue;
        warn(fmt::format("{}: {}", p, std::strerror(facts.error())));
        ++missing;
    }
    return missing;
}

// The progress line when standard error is a terminal and the user did not ask for quiet.
std::unique_ptr<EventSink> progress_sink(bool quiet, std::string label) {
    if (quiet || !platform::is_terminal(platform::StdStream::Error))
        return std::make_unique<NullEventSink>();
    return std::make_unique<cli::ProgressLine>(
        stderr, std::move(label),
        platform::terminal_width(platform::StdStream::Error).value_or(80));
}

void clear_progress(EventSink& sink) {
    if (auto* line = dynamic_cast<cli::ProgressLine*>(&sink)) line->clear();
}

// Writes the text to the file, or to standard output followed by a line end when it has
// none (the file gets exactly the text).
bool write_output(const std::string& text, const std::string& output) {
    if (!output.empty()) {
        if (auto saved = save_text(output, text); !saved) {
            warn(fmt::format("could not write {}: {}", output, saved.error()));
            return false;
        }
        return true;
    }
    // A reader that went away ends the program here by SIGPIPE (status 141), as with other
    // tools; a full disk or a bad descriptor is said, never passed over.
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (!text.empty() && text.back() != '\n') std::fputc('\n', stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        warn(fmt::format("could not write the output: {}", std::strerror(errno)));
        return false;
    }
    return true;
}

// ---- kestrova scan ------------------------------------------------------------------------

struct ScanOptions {
    ListingOptions listing;
    bool thorough = false;
    std::string format;
    std::string output;
};

// A record whose analysis failed: nothing but the failure text.
bool is_failure(const MediaRecord& r) {
    return !r.warnings.empty() && r.file_type.empty() && !r.video && r.audio.empty() &&
           r.subtitles.empty() && r.duration_ms == 0;
}

std::string default_format(const std::string& output) {
    for (const std::string_view f : {"csv", "jsonl", "json"})
        if (output.size() > f.size() + 1 && output.ends_with(fmt::format(".{}", f)))
            return std::string(f);
    return "table";
}

int run_scan(const ScanOptions& options) {
    const auto& listing = options.listing;
    std::size_t failures = report_missing(listing.paths);
    ScanSetup setup;
    setup.paths = listing.paths;
    setup.recursive = !listing.no_recursive;
    setup.thorough = options.thorough;
    setup.custom_extensions = listing.custom_extensions();
    setup.workers = listing.jobs;
    // The per-file timing notes are for developers; a terminal user sees the progress line.
    static std::FILE* const no_notes = std::fopen("/dev/null", "w");
    if (no_notes != nullptr) setup.diagnostics = no_notes;
    auto sink = progress_sink(listing.quiet, "Analysing");
    auto scanned =
        interrupted() ? std::vector<MediaRecord>{} : scan_paths(setup, g_stop.get_token(), *sink);
    clear_progress(*sink);
    if (!scanned) {
        warn(scanned.error());
        return k_exit_failed;
    }
    auto records = std::move(*scanned);
    const bool cancelled = interrupted();
    // Ctrl+C reaches the analysers too: their failures then say nothing about the files.
    if (cancelled) std::erase_if(records, is_failure);
    for (const auto& r : records) {
        if (!is_failure(r)) continue;
        warn(fmt::format("{}: {}", r.path, r.warnings.front()));
        ++failures;
    }

    const auto order = cli::name_order(records);
    const std::string format =
        options.format.empty() ? default_format(options.output) : options.format;
    std::string text;
    if (format == "csv") {
        text = cli::csv_text(records, order, cli::default_columns(), cli::SizeUnits::Decimal);
    } else if (format == "json") {
        text = cli::json_text(records, order);
    } else if (format == "jsonl") {
        text = cli::jsonl_text(records, order);
    } else {
        const auto width = options.output.empty()
                               ? platform::terminal_width(platform::StdStream::Output)
                               : std::nullopt;
        text =
            cli::table_text(records, order, cli::default_columns(), cli::SizeUnits::Decimal, width);
    }
    if (!write_output(text, options.output)) ++failures;
    if (cancelled) {
        fmt::print(stderr, "Cancelled: {} file{} finished.\n", records.size(),
                   records.size() == 1 ? "" : "s");
        return k_exit_cancelled;
    }
    return failures > 0 ? k_exit_failed : k_exit_done;
}

// ---- kestrova dupes -----------------------------------------------------------------------

struct DupesOptions {
    ListingOptions listing;
    std::string keep = "first";
    bool trash = false;
    bool yes = false;
    std::string format = "text";
};

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return fmt::format("{} {}", n, n == 1 ? one : many);
}

std::string sets_text(const std::vector<DuplicateSet>& sets, KeepRule rule, std::size_t redundant,
                      std::uint64_t reclaim) {
    using cli::format_size;
    if (sets.empty()) return "No duplicate files found (matched by size and CRC32).\n";
    std::string out;
    for (const auto& s : sets) {
        out += fmt::format("{} · {} copies · {} each · wastes {}\n", crc_text(s.crc),
                           s.members.size(), format_size(s.size, cli::SizeUnits::Decimal),
                           format_size(s.waste(), cli::SizeUnits::Decimal));
        const auto& kept = s.kept_by(rule);
        for (const auto& m : s.members) {
            // A file's other names (hard links) share its fate: never a copy of it.
            const auto* tag = &m == &kept ? "keep" : "delete";
            out += fmt::format("  {:<6}  {}\n", tag, m.path);
            for (const auto& name : m.other_names) out += fmt::format("  {:<6}  {}\n", tag, name);
        }
        out += '\n';
    }
    out += fmt::format("{} · {} · reclaims {}\n",
                       plural(sets.size(), "duplicate set", "duplicate sets"),
                       plural(redundant, "redundant file", "redundant files"),
                       format_size(reclaim, cli::SizeUnits::Decimal));
    return out;
}

std::string sets_json(const std::vector<DuplicateSet>& sets, KeepRule rule, std::size_t redundant,
                      std::uint64_t reclaim) {
    Json list = Json::array();
    for (const auto& s : sets) {
        Json members = Json::array();
        for (const auto& m : s.members) members.push_back(m.path);
        list.push_back({{"crc", crc_text(s.crc)},
                        {"sizeBytes", s.size},
                        {"wasteBytes", s.waste()},
                        {"keep", s.kept_by(rule).path},
                        {"members", std::move(members)}});
    }
    Json all = {{"sets", std::move(list)}, {"redundant", redundant}, {"reclaimBytes", reclaim}};
    return all.dump(2, ' ', false, Json::error_handler_t::replace);
}

// Asks on the terminal; true only for an answer starting with "y".
bool confirm(std::size_t count, std::uint64_t reclaim) {
    fmt::print(stderr, "Move {} to the trash, reclaiming {}? [y/N] ",
               plural(count, "redundant copy", "redundant copies"),
               cli::format_size(reclaim, cli::SizeUnits::Decimal));
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer) || interrupted()) return false;
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

// Sends every redundant copy to the trash after the window's checks (size and time as
// hashed, bytes equal to the kept copy's); counts what went and what stayed.
std::pair<std::size_t, std::size_t> trash_copies(const std::vector<DuplicateSet>& sets,
                                                 KeepRule rule) {
    std::size_t moved = 0, stayed = 0;
    for (const auto& s : sets) {
        const auto& kept = s.kept_by(rule);
        for (const auto& copy : s.members) {
            if (&copy == &kept) continue;
            // Every name of the copy: the file's space is free only when all are gone.
            std::vector<std::string> names{copy.path};
            names.insert(names.end(), copy.other_names.begin(), copy.other_names.end());
            for (const auto& name : names) {
                if (interrupted()) return {moved, stayed};
                NullEventSink quiet;
                const DuplicateCopy check{.path = name,
                                          .kept_path = kept.path,
                                          .size = copy.facts.size,
                                          .mtime_ns = copy.facts.mtime_ns,
                                          .compare_bytes = true};
                if (auto checked = trash_duplicate(check, g_stop.get_token(), quiet)) {
                    fmt::print(stderr, "trashed  {}\n", name);
                    ++moved;
                } else {
                    warn(fmt::format("kept {}: {}", name, checked.error()));
                    ++stayed;
                }
            }
        }
    }
    return {moved, stayed};
}

int run_dupes(const DupesOptions& options) {
    const auto& listing = options.listing;
    const auto rule = parse_keep_rule(options.keep).value_or(KeepRule::First);
    const bool can_ask = platform::is_terminal(platform::StdStream::Input) &&
                         platform::is_terminal(platform::StdStream::Error);
    if (options.trash && !options.yes && !can_ask) {
        warn("--trash moves files: add --yes, or run it on a terminal to confirm");
        return k_exit_usage;
    }
    std::size_t failures = report_missing(listing.paths);
    DuplicateSearch search;
    search.paths =
        list_media_files(listing.paths, !listing.no_recursive, listing.custom_extensions());
    search.workers = listing.jobs;
    auto sink = progress_sink(listing.quiet, "Hashing");
    auto found = find_duplicates(search, g_stop.get_token(), *sink);
    clear_progress(*sink);
    if (!found) {
        warn(found.error());
        return k_exit_failed;
    }
    for (const auto& path : found->unreadable) warn(fmt::format("{}: could not be read", path));
    failures += found->unreadable.size();
    for (const auto& r : found->hashed) {
        if (r.crc) continue;
        warn(fmt::format("{}: could not be read", r.path));
        ++failures;
    }
    const auto& sets = found->sets;
    const auto [redundant, reclaim] = duplicate_totals(sets, rule);
    if (!write_output(options.format == "json" ? sets_json(sets, rule, redundant, reclaim)
                                               : sets_text(sets, rule, redundant, reclaim),
                      ""))
        return k_exit_failed;  // nothing moves on a listing nobody could read
    if (interrupted()) {
        fmt::print(stderr, "Cancelled: {} of {} candidate files hashed; nothing was moved.\n",
                   found->hashed.size(), found->to_hash);
        return k_exit_cancelled;
    }
    if (!options.trash) {
        if (redundant > 0)
            fmt::print(stderr,
                       "Dry run (keep: {}): nothing was moved. Add --trash to move the "
                       "redundant copies to the trash.\n",
                       keep_rule_label(rule));
        return failures > 0 ? k_exit_failed : k_exit_done;
    }
    if (redundant == 0) return failures > 0 ? k_exit_failed : k_exit_done;
    if (!options.yes && !confirm(redundant, reclaim)) {
        fmt::print(stderr, "Nothing was moved.\n");
        return interrupted() ? k_exit_cancelled : k_exit_done;
    }
    const auto [moved, stayed] = trash_copies(sets, rule);
    fmt::print(stderr, "{} moved to the trash, {} stayed.\n", plural(moved, "copy", "copies"),
               stayed);
    if (interrupted()) return k_exit_cancelled;
    return failures + stayed > 0 ? k_exit_failed : k_exit_done;
}

}  // namespace

bool is_terminal_command(int argc, char** argv) {
    if (argc < 2) return false;
    // Any word is taken as a command (a misspelt one gets a usage error, not a window);
    // options other than these belong to the window.
    const std::string_view first = argv[1];
    return (!first.empty() && first[0] != '-') || first == "--help" || first == "-h" ||
           first == "--version";
}

int run_terminal_command(int argc, char** argv) {
    CLI::App app{fmt::format("{}\n\nWithout a command, kestrova opens its window.", k_description),
                 "kestrova"};
    app.footer(std::string(k_exit_codes));
    app.set_version_flag("--version", std::string(k_version));
    app.require_subcommand(1);
    app.fallthrough(false);

    ScanOptions scan;
    auto* scan_command = app.add_subcommand(
        "scan", "Analyse media files and print their records (the window's results grid)");
    add_listing_options(*scan_command, scan.listing);
    scan_command->add_flag("--thorough", scan.thorough,
                           "Read whole files for exact figures (slower)");
    scan_command
        ->add_option("-f,--format", scan.format,
                     "table (the grid's columns fitted to the terminal), csv (the window's CSV "
                     "export), json (the window's JSON export) or jsonl (one record a line); "
                     "default: from the --output file's extension, else table")
        ->check(CLI::IsMember({"table", "csv", "json", "jsonl"}));
    scan_command->add_option("-o,--output", scan.output, "Write to this file, not standard output");
    scan_command->footer(std::string(k_exit_codes));

    DupesOptions dupes;
    auto* dupes_command = app.add_subcommand(
        "dupes",
        "Find duplicate files: same size first, then same CRC-32; a dry run unless "
        "--trash");
    add_listing_options(*dupes_command, dupes.listing);
    dupes_command
        ->add_option("--keep", dupes.keep,
                     "Which copy of each set stays: first (first in path order, default), "
                     "original (a name without a copy mark such as \" (1)\"), shortest "
                     "(fewest characters in the path), oldest, newest")
        ->check(CLI::IsMember({"first", "original", "shortest", "oldest", "newest"}));
    dupes_command->add_flag("--trash", dupes.trash,
                            "Move the redundant copies to the trash, each after checking it is "
                            "unchanged and byte for byte equal to the kept copy");
    dupes_command->add_flag("-y,--yes", dupes.yes, "Do not ask before moving to the trash");
    dupes_command->add_option("-f,--format", dupes.format, "text (default) or json")
        ->check(CLI::IsMember({"text", "json"}));
    dupes_command->footer(std::string(k_exit_codes));

    auto* help_command = app.add_subcommand("help", "Show this help");
    if (const std::string_view first = argv[1];
        first[0] != '-' && first != "scan" && first != "dupes" && first != "help") {
        warn(fmt::format("unknown command \"{}\": the commands are scan, dupes and help", first));
        return k_exit_usage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? k_exit_done : k_exit_usage;
    }
    if (help_command->parsed()) {
        std::cout << app.help();
        return k_exit_done;
    }
    auto watch = platform::InterruptWatch::start([] { g_stop.request_stop(); });
    if (watch)
        g_interrupt_watch = watch->get();
    else
        warn(fmt::format("Ctrl+C will end the program at once: {}", watch.error()));
    const int status = scan_command->parsed() ? run_scan(scan) : run_dupes(dupes);
    g_interrupt_watch = nullptr;
    return status;
}

}  // namespace kvr
