/*
 * Gathers paths from the arguments and the list file, scans them as one job and prints the records
 * in the chosen format. Usage errors return before any path is checked or remembered result
 * dropped. From then on problems with single files only add to a failure count, so the other
 * records are still printed and the count decides the exit status at the end. Cancelling takes
 * precedence over that count.
 */
#include "cli/scan_command.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "cli/export_text.hpp"
#include "cli/path_list.hpp"
#include "cli/table.hpp"
#include "cli/terminal_text.hpp"
#include "jobs/results_cache.hpp"
#include "platform/terminal.hpp"

namespace kvr::cli {

namespace {

// A record whose analysis failed: nothing but the failure text.
bool is_failure(const MediaRecord& r) {
    // A record that carries warnings but also a type, a track or a duration counts as analysed, so
    // its warnings are not reported as a failure.
    return !r.warnings.empty() && r.file_type.empty() && !r.video && r.audio.empty() &&
           r.subtitles.empty() && r.duration_ms == 0;
}

std::string default_format(const std::string& output) {
    // The size test wants at least one character before the dot: "a.csv" (5 > 4) gives csv, while
    // a file named just ".csv" (4 > 4 fails) gives the table. The match is case-sensitive.
    for (const std::string_view f : {"csv", "jsonl", "json"})
        if (output.size() > f.size() + 1 && output.ends_with(fmt::format(".{}", f)))
            return std::string(f);
    return "table";
}

}  // namespace

int run_scan(const ScanOptions& options) {
    auto listing = options.listing;
    if (!options.files_from.empty()) {
        auto listed = read_path_list(options.files_from, options.nul_separated);
        if (!listed) {
            warn(listed.error());
            return k_exit_failed;
        }
        listing.paths.insert(listing.paths.end(), listed->begin(), listed->end());
    }
    // An empty --files-from list is no usage error: the scan then runs on no paths.
    if (listing.paths.empty() && options.files_from.empty()) {
        warn("no path given: name files or folders, or --files-from a list of them");
        return k_exit_usage;
    }
    const auto columns = options.columns.empty() ? std::optional(cli::default_columns())
                                                 : cli::columns_by_keys(options.columns);
    if (!columns) {
        std::string keys;
        for (const auto& c : cli::grid_columns())
            keys += (keys.empty() ? "" : ", ") + std::string(c.key);
        warn(fmt::format("unknown column in --columns: the columns are {}", keys));
        return k_exit_usage;
    }
    // Unreadable paths are counted here but stay in the list handed to the scan.
    std::size_t failures = report_missing(listing.paths);
    if (options.forget) {
        if (auto forgotten = forget_results(default_results_cache_file()); !forgotten) {
            warn(forgotten.error());
            return k_exit_failed;
        }
    }
    ScanSetup setup;
    setup.paths = listing.paths;
    setup.recursive = !listing.no_recursive;
    setup.thorough = options.thorough;
    setup.custom_extensions = listing.custom_extensions();
    setup.workers = listing.jobs;
    // The window's remembered results, under the same key: a re-scan analyses only what changed.
    setup.remember = !options.no_cache;
    // The per-file timing notes are for developers; a terminal user sees the progress line.
    static std::FILE* const no_notes = std::fopen("/dev/null", "w");
    if (no_notes != nullptr) setup.diagnostics = no_notes;
    // Why remembered results are not used is for the user.
    setup.notice = [](const std::string& text) { warn(text); };
    auto sink = progress_sink(listing.quiet, "Analyzing");
    // Ctrl+C pressed before this point skips the scan and goes on with no records, so the
    // cancelled path below still prints its output and message.
    auto scanned = interrupted() ? std::vector<MediaRecord>{}
                                 : scan_paths(setup, command_stop().get_token(), *sink);
    // The progress line has to go before any warning or result is printed, or they would start in
    // the middle of it.
    clear_progress(*sink);
    if (!scanned) {
        warn(scanned.error());
        return k_exit_failed;
    }
    auto records = std::move(*scanned);
    // Read once, so that dropping failures, the closing message and the exit status agree even if
    // Ctrl+C comes later.
    const bool cancelled = interrupted();
    // Ctrl+C reaches the analysers too: their failures then say nothing about the files.
    if (cancelled) std::erase_if(records, is_failure);
    for (const auto& r : records) {
        if (!is_failure(r)) continue;
        warn(fmt::format("{}: {}", shown_text(r.path), r.warnings.front()));
        ++failures;
    }

    // The order holds indexes into records, so it is made only after the cancelled failures have
    // been erased.
    const auto order = cli::name_order(records);
    const std::string format =
        options.format.empty() ? default_format(options.output) : options.format;
    std::string text;
    if (format == "csv") {
        text = cli::csv_text(records, order, *columns, cli::SizeUnits::Decimal);
    } else if (format == "json") {
        text = cli::json_text(records, order);
    } else if (format == "jsonl") {
        text = cli::jsonl_text(records, order);
    } else {
        // Only standard output is fitted to a terminal; a file gets every cell in full.
        const auto width = options.output.empty()
                               ? platform::terminal_width(platform::StdStream::Output)
                               : std::nullopt;
        text = cli::table_text(records, order, *columns, cli::SizeUnits::Decimal, width);
    }
    if (!write_output(text, options.output)) ++failures;
    if (cancelled) {
        // The count is taken after the failures were erased, so it covers only records that hold
        // results.
        say(fmt::format("Cancelled: {} file{} finished.\n", records.size(),
                        records.size() == 1 ? "" : "s"));
        return k_exit_cancelled;
    }
    return failures > 0 ? k_exit_failed : k_exit_done;
}

}  // namespace kvr::cli
