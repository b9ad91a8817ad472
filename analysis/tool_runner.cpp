#include "analysis/tool_runner.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>

#include "analysis/find_resource.hpp"
#include "core/text_utils.hpp"
#include "platform/process.hpp"

namespace kvr {

std::string locate_mediainfo() {
    if (const char* value = std::getenv("KVR_MEDIAINFO"); value != nullptr) {
        const std::string text(value);
        std::error_code error;
        if (!text.empty() && is_valid_utf8(text) && std::filesystem::exists(text, error)) {
            // The check above found the name in the current folder; started as it stands, a
            // name without a slash would be searched on PATH and could be another program.
            return text.find('/') == std::string::npos ? "./" + text : text;
        }
    }
    if (auto shipped = find_resource("mediainfo")) return shipped->string();
    return "mediainfo";
}

const std::string& mediainfo_path() {
    static const std::string path = locate_mediainfo();
    return path;
}

std::vector<std::string> mediainfo_arguments(const std::string& path, bool thorough) {
    std::vector<std::string> args;
    if (!thorough) args.emplace_back("--ParseSpeed=0");
    args.emplace_back("--Output=JSON");
    // MediaInfo reads any argument that begins with a dash as an option, so a relative
    // name such as "-clip.mp4" is passed as "./-clip.mp4": the same file, never an option.
    args.push_back(path.starts_with('-') ? "./" + path : path);
    return args;
}

std::expected<Json, std::string> parse_report(std::string_view text) {
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& error) {
        // Drop the library's "[json.exception.parse_error.101] " tag; keep its account.
        std::string_view what = error.what();
        if (what.starts_with("[json.exception.")) {
            if (const auto end = what.find("] "); end != std::string_view::npos)
                what.remove_prefix(end + 2);
        }
        return std::unexpected(fmt::format("Could not parse MediaInfo JSON: {}", what));
    }
}

std::expected<Json, std::string> run_mediainfo(const std::string& tool, const std::string& path,
                                               bool thorough) {
    const auto args = mediainfo_arguments(path, thorough);
    auto run = platform::run_process(tool, args);
    if (!run) {
        return std::unexpected(
            fmt::format("Could not run MediaInfo ({}): {}. Is the MediaInfo CLI available?", tool,
                        run.error()));
    }
    if (!run->status.success()) {
        return std::unexpected(fmt::format("MediaInfo exited with {}: {}", run->status.describe(),
                                           trim_white(utf8_lossy(run->err))));
    }
    return parse_report(run->out);
}

}  // namespace kvr
