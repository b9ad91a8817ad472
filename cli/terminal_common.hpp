#pragma once
// What the terminal commands share: exit codes, the stop that Ctrl+C pulls, the options that
// say where to look, warnings, the progress line and writing the output.
#include <CLI/CLI.hpp>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/event_sink.hpp"
#include "jobs/discovery.hpp"
#include "jobs/scan_job.hpp"

namespace kvr::cli {

inline constexpr int k_exit_done = 0;
inline constexpr int k_exit_failed = 1;
inline constexpr int k_exit_usage = 2;
inline constexpr int k_exit_cancelled = 130;

// The stop of the running command: Ctrl+C requests it.
std::stop_source& command_stop();
// Whether Ctrl+C was pressed (already true while the stop itself is still on its way).
bool interrupted();
// Starts watching for Ctrl+C (the first one requests command_stop(); a second one ends the
// program); a warning when it cannot be watched. Ends the watch when the returned value goes.
std::shared_ptr<void> watch_interrupts();

// Writes all of the text to the stream: a write cut short by a signal (Ctrl+C while the
// terminal holds the output back) goes on where it stopped. False when it could not be written.
bool write_fully(std::FILE* stream, std::string_view text);
// A message on standard error. Never throws: a standard error that is closed or full loses it.
void say(std::string_view text);
// One line "kestrova: TEXT" on standard error, control characters escaped.
void warn(std::string_view text);
// "1 file", "2 files".
std::string plural(std::size_t n, std::string_view one, std::string_view many);

// Files worked on at once unless told: one per core (1 to 32).
std::size_t default_jobs();

// What both commands share: where to look and how.
struct ListingOptions {
    std::vector<std::string> paths;
    bool no_recursive = false;
    std::size_t jobs = default_jobs();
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

// Adds PATH, --no-recursive, --jobs, --extensions and --quiet to a command.
void add_listing_options(CLI::App& command, ListingOptions& options);

// Warns of every path given on the command line that cannot be read; gives their number.
std::size_t report_missing(const std::vector<std::string>& paths);

// The progress line when standard error is a terminal and the user did not ask for quiet.
std::unique_ptr<EventSink> progress_sink(bool quiet, std::string label);
// Takes the progress line off the terminal.
void clear_progress(EventSink& sink);

// Writes the text to the file, or to standard output followed by a line end when it has
// none (the file gets exactly the text); false (with a warning) when it could not.
bool write_output(const std::string& text, const std::string& output);

}  // namespace kvr::cli
