#pragma once
#include <expected>
#include <string>

#include "analysis/analyser_pool.hpp"
#include "analysis/media_record.hpp"
#include "analysis/tool_runner.hpp"

namespace kvr {

// The one analyser of this process, for single files (probe_file) and scans alike: the
// helpers beside the program (MediaInfo's library kept loaded) when they answer, else one
// MediaInfo process per file. Chosen once, by whoever needs it first.
struct ChosenAnalyser {
    AnalyserPool* pool = nullptr;  // none: one MediaInfo process per file
    std::string program;           // the helper or the MediaInfo executable

    // One file's record (with the catalogue's codec names) or one failure text.
    std::expected<MediaRecord, std::string> analyse(const std::string& path, bool thorough,
                                                    const RunLimits& limits = {}) const;
};

// The process's choice, made on first use (thread-safe); it never changes afterwards.
const ChosenAnalyser& chosen_analyser();

}  // namespace kvr
