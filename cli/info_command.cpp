/*
 * Runs MediaInfo on one file, with the stop of Ctrl+C in its limits, and passes the text to
 * write_output or the error to warn.
 */
#include "cli/info_command.hpp"

#include <fmt/format.h>

#include "analysis/tool_runner.hpp"
#include "cli/terminal_common.hpp"

namespace kvr::cli {

int run_info(const std::string& path, const std::string& output) {
    RunLimits limits;
    limits.stop = command_stop().get_token();
    auto report = full_text_report(mediainfo_path(), path, limits);
    if (!report) {
        // Checked before the warning, so a report stopped by Ctrl+C gives 130 without blaming the
        // file.
        if (interrupted()) return k_exit_cancelled;
        warn(fmt::format("{}: {}", path, report.error()));
        return k_exit_failed;
    }
    return write_output(*report, output) ? k_exit_done : k_exit_failed;
}

}  // namespace kvr::cli
