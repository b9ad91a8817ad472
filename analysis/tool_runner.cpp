#include "analysis/tool_runner.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "analysis/find_resource.hpp"
#include "core/text_utils.hpp"
#include "platform/file_facts.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/temp_folder.hpp"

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
    args.emplace_back(thorough ? "--ParseSpeed=1" : "--ParseSpeed=0");
    args.emplace_back("--Output=JSON");
    // MediaInfo reads any argument that begins with a dash as an option, so a relative
    // name such as "-clip.mp4" is passed as "./-clip.mp4": the same file, never an option.
    args.push_back(path.starts_with('-') ? "./" + path : path);
    return args;
}

std::string mediainfo_stopped(std::string_view how) {
    return fmt::format("MediaInfo stopped on this file ({}).", how);
}

std::expected<Json, std::string> parse_report(std::string_view text) {
    try {
        return Json::parse(text);
    } catch (const Json::exception& error) {
        // Drop the library's "[json.exception.parse_error.101] " tag; keep its account.
        std::string_view what = error.what();
        if (what.starts_with("[json.exception.")) {
            if (const auto end = what.find("] "); end != std::string_view::npos)
                what.remove_prefix(end + 2);
        }
        return std::unexpected(fmt::format("Could not parse MediaInfo JSON: {}", what));
    }
}

bool needs_text_named_link(std::string_view path) {
    const bool control =
        std::ranges::any_of(path, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    return control || !is_valid_utf8(path);
}

// Why the file cannot be read, as the system words it; none when it can be opened. MediaInfo
// itself reports a missing or unreadable file as an empty report.
std::optional<std::string> unreadable_file(const std::string& path) {
    // Never blocks: a FIFO without a writer opens at once instead of holding the worker.
    if (const auto error = platform::open_for_reading_failure(path))
        return platform::system_error_text(*error);
    return std::nullopt;
}

TextNamedLink::TextNamedLink(const std::string& path) {
    namespace fs = std::filesystem;
    auto folder = platform::make_private_temp_folder("kvr-mediainfo-");
    if (!folder) return;
    m_folder = std::move(*folder);
    std::string name = "file";
    const auto extension = fs::path(path).extension().string();
    if (!needs_text_named_link(extension) && extension.find('/') == std::string::npos)
        name += extension;
    const auto link = m_folder / name;
    std::error_code error;
    fs::create_symlink(fs::absolute(path, error), link, error);
    if (!error) m_link = link.string();
}

TextNamedLink::~TextNamedLink() {
    std::error_code ignored;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
}

const std::vector<std::string>& mediainfo_environment() {
    static const std::vector<std::string> entries = [] {
        std::vector<std::string> list;
        if (auto locale = platform::utf8_locale_entry()) list.push_back(std::move(*locale));
        return list;
    }();
    return entries;
}

namespace {

// Runs MediaInfo with `options` before the file; its standard output, or the failure's text.
std::expected<std::string, std::string> run_on_file(const std::string& tool,
                                                    const std::string& path,
                                                    std::vector<std::string> args,
                                                    std::chrono::seconds limit,
                                                    const std::stop_token& stop) {
    if (auto why = unreadable_file(path)) return std::unexpected(std::move(*why));
    std::optional<TextNamedLink> link;
    if (needs_text_named_link(path)) link.emplace(path);
    const std::string& named = link && link->path() ? *link->path() : path;
    // MediaInfo reads any argument that begins with a dash as an option.
    args.push_back(named.starts_with('-') ? "./" + named : named);
    const platform::RunOptions options{
        .time_limit = limit, .stop = stop, .environment = mediainfo_environment()};
    auto run = platform::run_process(tool, args, options);
    if (!run) {
        return std::unexpected(
            fmt::format("Could not run MediaInfo ({}): {}. Is the MediaInfo CLI available?", tool,
                        run.error()));
    }
    if (run->stopped == platform::RunStop::Cancelled)
        return std::unexpected(std::string(k_analysis_cancelled));
    if (run->stopped == platform::RunStop::TimedOut)
        return std::unexpected(fmt::format("MediaInfo did not finish within {} s.", limit.count()));
    if (run->status.signalled) return std::unexpected(mediainfo_stopped(run->status.describe()));
    if (!run->status.success()) {
        return std::unexpected(fmt::format("MediaInfo exited with {}: {}", run->status.describe(),
                                           trim_white(utf8_lossy(run->err))));
    }
    return std::move(run->out);
}

}  // namespace

std::expected<Json, std::string> run_mediainfo(const std::string& tool, const std::string& path,
                                               bool thorough, const RunLimits& limits) {
    auto args = mediainfo_arguments(path, thorough);
    args.pop_back();  // the path: run_on_file adds it, through a link where it must
    const auto limit =
        limits.time_limit.value_or(thorough ? k_thorough_time_limit : k_quick_time_limit);
    auto out = run_on_file(tool, path, std::move(args), limit, limits.stop);
    if (!out) return std::unexpected(std::move(out.error()));
    return parse_report(*out);
}

std::expected<std::string, std::string> full_text_report(const std::string& tool,
                                                         const std::string& path,
                                                         const RunLimits& limits) {
    auto out = run_on_file(tool, path, {"--Full"}, limits.time_limit.value_or(k_quick_time_limit),
                           limits.stop);
    if (!out) return out;
    std::string text = is_valid_utf8(*out) ? std::move(*out) : utf8_lossy(*out);
    if (trim_white(text).empty())
        return std::unexpected(std::string("MediaInfo has no report for this file."));
    return text;
}

}  // namespace kvr
