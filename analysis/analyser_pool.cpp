#include "analysis/analyser_pool.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "core/text_utils.hpp"
#include "platform/paths.hpp"

namespace kvr {
namespace {

// An answer's frame: "KIND LENGTH\n" then LENGTH bytes.
struct Frame {
    std::string_view kind;
    std::string_view body;
};

// The kind given to a frame whose header announces more than an answer may hold.
constexpr std::string_view k_oversized = "oversized";

// The whole frame at the start of `buffer`; none while it is incomplete. A header that is not
// one gives an empty kind, one announcing more than an answer may hold k_oversized.
std::optional<Frame> complete_frame(std::string_view buffer) {
    const auto line_end = buffer.find('\n');
    if (line_end == std::string_view::npos) {
        if (buffer.size() > 64) return Frame{};  // no header is this long
        return std::nullopt;
    }
    const std::string_view header = buffer.substr(0, line_end);
    const auto space = header.find(' ');
    std::size_t length = 0;
    if (space == std::string_view::npos) return Frame{};
    const auto digits = header.substr(space + 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
    if (error != std::errc() || end != digits.data() + digits.size()) return Frame{};
    if (length > platform::ResidentProcess::k_answer_limit - line_end - 1)
        return Frame{k_oversized, {}};
    if (buffer.size() - line_end - 1 < length) return std::nullopt;
    return Frame{header.substr(0, space), buffer.substr(line_end + 1, length)};
}

// The failure for a file whose child in the helper ended without a report: "signal N" (a crash
// inside MediaInfo's library) or "exit N".
std::string stopped_child(std::string_view how) {
    platform::ExitStatus status;
    const bool signalled = how.starts_with("signal ");
    how.remove_prefix(std::min(how.size(), how.find(' ') + 1));
    int number = 0;
    std::from_chars(how.data(), how.data() + how.size(), number);
    status.signalled = signalled;
    (signalled ? status.signal : status.code) = number;
    return mediainfo_stopped(status.describe());
}

}  // namespace

AnalyserPool::AnalyserPool(std::string program, std::size_t files_per_helper)
    : m_program(std::move(program)), m_files_per_helper(files_per_helper) {}

std::expected<AnalyserPool::Helper, std::string> AnalyserPool::take() {
    for (;;) {
        std::optional<Helper> idle;
        {
            std::lock_guard lock(m_mutex);
            if (m_idle.empty()) break;
            idle = std::move(m_idle.back());
            m_idle.pop_back();
        }
        // One that died while idle (killed from outside, out of memory) is never handed a
        // file: it would fail it. It is reaped here and another is taken.
        if (idle->process->running()) return std::move(*idle);
        idle->process->finish(false);
    }
    return start_helper();
}

std::expected<AnalyserPool::Helper, std::string> AnalyserPool::start_helper() {
    const auto could_not_run = [this](std::string_view why) {
        return std::unexpected(fmt::format(
            "Could not run MediaInfo ({}): {}. Is the MediaInfo CLI available?", m_program, why));
    };
    auto started = platform::ResidentProcess::start(m_program, {}, mediainfo_environment());
    if (!started) return could_not_run(started.error());
    // Its first frame says that it loaded MediaInfo's library, and which: no process of its own
    // has to load the library only to ask.
    auto& process = **started;
    std::string buffer;
    const auto waited = process.read_answer(
        buffer, [](std::string_view text) { return complete_frame(text).has_value(); },
        k_quick_time_limit, std::stop_token{});
    const auto frame =
        waited == platform::ResidentProcess::Wait::Answered ? complete_frame(buffer) : std::nullopt;
    if (!frame || frame->kind != "ready" ||
        buffer.size() !=
            static_cast<std::size_t>(frame->body.data() - buffer.data()) + frame->body.size()) {
        process.finish(true);
        const std::string errors = utf8_lossy(process.take_errors());
        const std::string why(trim_white(errors));
        return could_not_run(why.empty() ? "it did not start" : why);
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_version.empty()) m_version = frame->body;
    }
    return Helper{std::move(*started), 0};
}

bool AnalyserPool::start_first() {
    auto helper = start_helper();
    if (!helper) return false;
    std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(*helper));
    return true;
}

std::string AnalyserPool::library_version() {
    std::lock_guard lock(m_mutex);
    return m_version;
}

std::vector<int> AnalyserPool::idle_helpers() {
    std::lock_guard lock(m_mutex);
    std::vector<int> ids;
    for (const auto& helper : m_idle) ids.push_back(helper.process->pid());
    return ids;
}

void AnalyserPool::release_idle(std::size_t keep) {
    std::vector<Helper> released;
    {
        std::lock_guard lock(m_mutex);
        if (m_idle.size() <= keep) return;
        released.assign(std::make_move_iterator(m_idle.begin() + static_cast<std::ptrdiff_t>(keep)),
                        std::make_move_iterator(m_idle.end()));
        m_idle.resize(keep);
    }
    // Ended outside the lock: each waits for its process.
    released.clear();
}

std::expected<Json, std::string> AnalyserPool::analyse(const std::string& path, bool thorough,
                                                       const RunLimits& limits) {
    // The same file the command-line path would give MediaInfo, named the same way.
    if (auto why = unreadable_file(path)) return std::unexpected(std::move(*why));
    std::optional<TextNamedLink> link;
    if (needs_text_named_link(path)) link.emplace(path);
    const std::string given =
        mediainfo_arguments(link && link->path() ? *link->path() : path, thorough).back();
    const auto limit =
        limits.time_limit.value_or(thorough ? k_thorough_time_limit : k_quick_time_limit);

    auto helper = take();
    if (!helper) return std::unexpected(std::move(helper.error()));
    auto& process = *helper->process;
    process.take_errors();  // what an earlier file left is not this file's
    std::string buffer;
    auto waited = platform::ResidentProcess::Wait::Ended;
    // A name that is still not UTF-8 here (no link could be made) goes with U+FFFD in place
    // of its bad bytes: MediaInfo finds no such file, as the command-line tool would not.
    const std::string request = Json{{"path", given}, {"thorough", thorough}}.dump(
        -1, ' ', false, Json::error_handler_t::replace);
    if (process.send(request + "\n")) {
        waited = process.read_answer(
            buffer, [](std::string_view text) { return complete_frame(text).has_value(); }, limit,
            limits.stop);
    }
    using Wait = platform::ResidentProcess::Wait;
    if (waited == Wait::Cancelled) return std::unexpected(std::string(k_analysis_cancelled));
    if (waited == Wait::TimedOut)
        return std::unexpected(fmt::format("MediaInfo did not finish within {} s.", limit.count()));
    // The helper is dropped with these: it would still be writing.
    const auto too_long = [this] {
        return std::unexpected(
            fmt::format("MediaInfo's report of this file is larger than {} MiB: the analyser {} "
                        "was stopped.",
                        platform::ResidentProcess::k_answer_limit >> 20, m_program));
    };
    if (waited == Wait::AnswerTooLong) return too_long();
    if (waited == Wait::ErrorsTooLong)
        return std::unexpected(
            fmt::format("The analyser {} wrote more than {} KiB of errors on this file and was "
                        "stopped: {}",
                        m_program, platform::ResidentProcess::k_errors_limit >> 10,
                        trim_white(utf8_lossy(process.take_errors().substr(0, 200)))));
    if (waited == Wait::Ended) {
        // Only the end of its output was seen: wait for the end of the program itself.
        const auto status = process.finish(false);
        if (status.signalled) return std::unexpected(mediainfo_stopped(status.describe()));
        return std::unexpected(fmt::format("MediaInfo exited with {}: {}", status.describe(),
                                           trim_white(utf8_lossy(process.take_errors()))));
    }
    const Frame frame = *complete_frame(buffer);
    if (frame.kind == k_oversized) return too_long();
    // One answer per request: anything after the frame is out of turn too.
    if (frame.kind.empty() ||
        buffer.size() !=
            static_cast<std::size_t>(frame.body.data() - buffer.data()) + frame.body.size()) {
        return std::unexpected(
            fmt::format("Could not parse MediaInfo JSON: the analyser {} gave "
                        "an answer out of form.",
                        m_program));  // the helper is dropped with it
    }
    auto report = frame.kind == "report"    ? parse_report(frame.body)
                  : frame.kind == "stopped" ? std::unexpected(stopped_child(frame.body))
                                            : std::unexpected(std::string(frame.body));
    if (++helper->served < m_files_per_helper) {
        std::lock_guard lock(m_mutex);
        m_idle.push_back(std::move(*helper));
    }
    return report;
}

std::optional<std::string> locate_analyser() {
    if (std::getenv("KVR_MEDIAINFO") != nullptr) return std::nullopt;
    const auto folder = platform::resource_dir();
    if (folder.empty()) return std::nullopt;
    std::error_code error;
    const auto program = folder / "kestrova-analyser";
    if (!std::filesystem::is_regular_file(program, error)) return std::nullopt;
    return program.string();
}

AnalyserPool* analyser_pool() {
    static const std::unique_ptr<AnalyserPool> pool = []() -> std::unique_ptr<AnalyserPool> {
        const auto program = locate_analyser();
        if (!program) return nullptr;
        // A helper that cannot load MediaInfo's library says so here, and every file then
        // runs the command-line tool instead; one that can stays for the first file.
        auto made = std::make_unique<AnalyserPool>(*program);
        return made->start_first() ? std::move(made) : nullptr;
    }();
    return pool.get();
}

}  // namespace kvr
