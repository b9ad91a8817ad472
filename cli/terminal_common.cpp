#include "cli/terminal_common.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "actions/file_actions.hpp"
#include "cli/progress.hpp"
#include "cli/terminal_text.hpp"
#include "platform/file_facts.hpp"
#include "platform/interrupt.hpp"
#include "platform/terminal.hpp"

namespace kvr::cli {

namespace {

const platform::InterruptWatch* g_interrupt_watch = nullptr;

}  // namespace

std::stop_source& command_stop() {
    static std::stop_source stop;
    return stop;
}

bool interrupted() { return g_interrupt_watch != nullptr && g_interrupt_watch->interrupted(); }

std::shared_ptr<void> watch_interrupts() {
    auto watch = platform::InterruptWatch::start([] { command_stop().request_stop(); });
    if (!watch) {
        warn(fmt::format("Ctrl+C will end the program at once: {}", watch.error()));
        return nullptr;
    }
    g_interrupt_watch = watch->get();
    std::shared_ptr<platform::InterruptWatch> owned(std::move(*watch));
    return std::shared_ptr<void>(owned.get(), [owned](void*) mutable {
        g_interrupt_watch = nullptr;
        owned.reset();
    });
}

// Names reach warnings through system and job texts too: no control character of theirs
// reaches the terminal raw.
void warn(std::string_view text) { say(fmt::format("kestrova: {}\n", shown_message(text))); }

bool write_fully(std::FILE* stream, std::string_view text) {
    while (!text.empty()) {
        const std::size_t written = std::fwrite(text.data(), 1, text.size(), stream);
        text.remove_prefix(written);
        if (text.empty()) break;
        if (!std::ferror(stream) || errno != EINTR) return false;
        std::clearerr(stream);
    }
    while (std::fflush(stream) != 0) {
        if (errno != EINTR) return false;
        std::clearerr(stream);
    }
    return !std::ferror(stream);
}

void say(std::string_view text) { write_fully(stderr, text); }

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return fmt::format("{} {}", n, n == 1 ? one : many);
}

std::size_t default_jobs() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 32);
}

void add_listing_options(CLI::App& command, ListingOptions& options) {
    command.add_option("PATH", options.paths, "Files and folders to look at")->required();
    command.add_flag("--no-recursive", options.no_recursive,
                     "Look only at the files directly inside the folders");
    command
        .add_option("-j,--jobs", options.jobs,
                    fmt::format("Files worked on at once (1-32, default: one per core, {})",
                                default_jobs()))
        ->check(CLI::Range(1, 32));
    command.add_option("--extensions", options.extensions,
                       "Comma-separated file extensions to include, e.g. mkv,mp4 (default: "
                       "every media extension the window scans)");
    command.add_flag("-q,--quiet", options.quiet, "No progress on standard error");
}

// Paths given on the command line that cannot be read count as failures, and so do those that
// are neither a file nor a folder (a device or a pipe: never listed, never read).
std::size_t report_missing(const std::vector<std::string>& paths) {
    std::size_t missing = 0;
    for (const auto& p : paths) {
        const auto facts = platform::file_facts(p);
        if (!facts) {
            warn(fmt::format("{}: {}", shown_path(p), std::strerror(facts.error())));
        } else if (std::error_code error;
                   !facts->regular && !std::filesystem::is_directory(p, error)) {
            warn(fmt::format("{}: not a regular file or folder; left out", shown_path(p)));
        } else {
            continue;
        }
        ++missing;
    }
    return missing;
}

// The progress line when standard error is a terminal and the user did not ask for quiet.
std::unique_ptr<EventSink> progress_sink(bool quiet, std::string label) {
    if (quiet || !platform::is_terminal(platform::StdStream::Error))
        return std::make_unique<NullEventSink>();
    return std::make_unique<ProgressLine>(
        stderr, std::move(label),
        platform::terminal_width(platform::StdStream::Error).value_or(80));
}

void clear_progress(EventSink& sink) {
    if (auto* line = dynamic_cast<ProgressLine*>(&sink)) line->clear();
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
    const bool ended = text.empty() || text.back() == '\n';
    if (!write_fully(stdout, text) || (!ended && !write_fully(stdout, "\n"))) {
        warn(fmt::format("could not write the output: {}", std::strerror(errno)));
        return false;
    }
    return true;
}

}  // namespace kvr::cli
