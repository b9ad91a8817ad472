#pragma once
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/text_utils.hpp"

namespace kvr {

// The MediaInfo executable to run: KVR_MEDIAINFO when it is set, valid UTF-8 and names an
// existing path (a bare name in the current folder gets a "./" in front); else
// resources/mediainfo found by find_resource; else the bare name "mediainfo", searched on PATH
// when it is started. Never fails.
std::string locate_mediainfo();

// The MediaInfo executable to run, resolved once per process by locate_mediainfo (thread-safe).
const std::string& mediainfo_path();

// The arguments given to MediaInfo for one file: "--ParseSpeed=0" (a quick parse: the headers)
// or "--ParseSpeed=1" (thorough: the whole file, for exact figures), "--Output=JSON", then the
// path, made unmistakable as a file when it begins with a dash.
std::vector<std::string> mediainfo_arguments(const std::string& path, bool thorough);

// How long one MediaInfo run may take when the caller sets no limit: a quick parse reads a few
// megabytes and ends in well under a second even on slow network shares, so a minute only
// catches a run that hangs; a thorough parse reads whole files (tens of gigabytes at
// ~100 MB/s on a disk), so it gets ten minutes.
inline constexpr std::chrono::seconds k_quick_time_limit{60};
inline constexpr std::chrono::seconds k_thorough_time_limit{600};

// How one MediaInfo run is held: its time limit (none: the default for the parse mode) and the
// stop token of its job, which kills the run at once when a stop is requested.
struct RunLimits {
    std::optional<std::chrono::seconds> time_limit;
    std::stop_token stop = {};
};

// The failure of a MediaInfo run that a signal ended (a crash, an abort): whatever it printed
// before is not a report. `how` names the signal ("signal: 11 (SIGSEGV)").
std::string mediainfo_stopped(std::string_view how);

// The text of a run ended by its job's stop; callers that stopped drop the file.
inline constexpr std::string_view k_analysis_cancelled = "MediaInfo was stopped.";

// Runs MediaInfo on one file and parses its JSON report, or fails with one text: the system
// error text when the file cannot be opened for reading (e.g. "No such file or directory (os
// error 2)"), "Could not run MediaInfo (...)...", "MediaInfo did not finish within {n} s.",
// k_analysis_cancelled, mediainfo_stopped(...) for a crash, "MediaInfo exited with ...",
// "Could not parse MediaInfo JSON: ...".
// MediaInfo runs with a UTF-8 locale, whatever this process's is.
std::expected<Json, std::string> run_mediainfo(const std::string& tool, const std::string& path,
                                               bool thorough, const RunLimits& limits = {});

// MediaInfo's complete text report of one file, every field of every track, as `mediainfo
// --Full FILE` prints it (MediaInfo's own parse depth), within the quick parse's time limit
// unless `limits` sets one; fails with run_mediainfo's texts, or "MediaInfo has no report for
// this file." when it printed nothing.
std::expected<std::string, std::string> full_text_report(const std::string& tool,
                                                         const std::string& path,
                                                         const RunLimits& limits = {});

// Why the file cannot be read, as the system words it; none when it can be opened. MediaInfo
// itself reports a missing or unreadable file as an empty report.
std::optional<std::string> unreadable_file(const std::string& path);

// The environment entries MediaInfo runs with (a UTF-8 locale when this process has none).
const std::vector<std::string>& mediainfo_environment();

// MediaInfo reads its arguments as text in the locale's character set and cannot open a
// path that is not valid UTF-8; and it writes the path into its JSON report unescaped, so a
// control character in it (ESC, BEL, a line feed ...) spoils the report. Such a file is given
// to it through a symbolic link with a plain UTF-8 name (the same extension where it has one)
// in a private temporary folder; the link and its folder go when the run ends.
bool needs_text_named_link(std::string_view path);

class TextNamedLink {
  public:
    explicit TextNamedLink(const std::string& path);
    ~TextNamedLink();
    TextNamedLink(const TextNamedLink&) = delete;
    TextNamedLink& operator=(const TextNamedLink&) = delete;
    // The link's path, or none when it could not be made.
    const std::optional<std::string>& path() const { return m_link; }

  private:
    std::filesystem::path m_folder;
    std::optional<std::string> m_link;
};

// Parses a report printed by MediaInfo: one JSON document, white space around it allowed; a
// document the reader cannot hold (a number beyond the floating-point range) fails as well.
std::expected<Json, std::string> parse_report(std::string_view text);

}  // namespace kvr
