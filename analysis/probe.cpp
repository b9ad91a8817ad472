/*
 * Hands one path to the chosen analyser and returns its result unchanged.
 */
#include "analysis/probe.hpp"

#include "analysis/analyser_choice.hpp"

namespace kvr {

std::expected<MediaRecord, std::string> probe_file(const std::string& path,
                                                   std::optional<std::chrono::seconds> time_limit) {
    // No stop token is set, so a caller cannot cancel the run.
    return chosen_analyser().analyse(path, false, RunLimits{.time_limit = time_limit});
}

}  // namespace kvr
