/*
 * Sends each file to the pool of helper processes or to a MediaInfo run of its own, with the same
 * shared codec catalogue either way; the choice between them is made once per process.
 */
#include "analysis/analyser_choice.hpp"

#include "analysis/codec_catalogue.hpp"
#include "analysis/track_mapping.hpp"

namespace kvr {

std::expected<MediaRecord, std::string> ChosenAnalyser::analyse(const std::string& path,
                                                                bool thorough,
                                                                const RunLimits& limits) const {
    const CodecCatalogue& catalogue = codec_catalogue();
    return pool ? analyze_file(*pool, path, catalogue, thorough, limits)
                : analyze_file(program, path, catalogue, thorough, limits);
}

const ChosenAnalyser& chosen_analyser() {
    static const ChosenAnalyser chosen = [] {
        AnalyserPool* pool = analyser_pool();
        // analyse passes this on only when pool is null.
        return ChosenAnalyser{pool, pool ? pool->program() : mediainfo_path()};
    }();
    return chosen;
}

}  // namespace kvr
