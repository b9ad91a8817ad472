/*
 * Turns a job's events into counts, a start time and a current name, then redraws one terminal
 * line from them. emit() and clear() take the mutex, so events from several workers can't
 * interleave; draw() takes none and relies on emit() holding it. The line stays up until clear()
 * or the destructor removes it.
 */
#include "cli/progress.hpp"

#include <fmt/format.h>

#include "cli/table.hpp"
#include "cli/terminal_common.hpp"
#include "cli/terminal_text.hpp"

namespace kvr::cli {

ProgressLine::ProgressLine(std::FILE* out, std::string label, std::size_t width)
    : m_out(out), m_label(std::move(label)), m_width(width) {}

ProgressLine::~ProgressLine() { clear(); }

void ProgressLine::emit(std::string_view name, Json payload) {
    std::lock_guard lock(m_mutex);
    const auto colon = name.find(':');
    // "scan:progress" gives the kind "progress"; a name without a colon is its own kind.
    const std::string_view kind = colon == std::string_view::npos ? name : name.substr(colon + 1);
    if (kind == "counting") {
        m_current = "listing files";
    } else if (kind == "begin" && payload.is_number()) {
        m_total = payload.get<std::size_t>();
        m_done = 0;
        m_current.clear();
        m_start = std::chrono::steady_clock::now();
    } else if (kind == "current" && payload.is_string()) {
        m_current = shown_text(payload.get<std::string>());
    } else if (kind == "progress" && payload.is_object()) {
        m_done = payload.value("done", m_done);
        m_total = payload.value("total", m_total);
    } else if (kind == "done") {
        if (payload.is_number()) m_done = payload.get<std::size_t>();
        draw(true);
        return;
    }
    draw(false);
}

void ProgressLine::draw(bool force) {
    const auto now = std::chrono::steady_clock::now();
    // A skipped draw loses no counts: they are already stored for the next one, and "done" forces
    // the final state out.
    if (!force && now - m_last < std::chrono::milliseconds(100)) return;
    m_last = now;
    constexpr std::size_t k_bar = 24;
    // With 50 of 200 done, 50 * 24 / 200 fills 6 of the 24 cells. The cap keeps k_bar - filled
    // from wrapping below zero when done exceeds total.
    const std::size_t filled = m_total == 0 ? 0 : std::min(k_bar, m_done * k_bar / m_total);
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    const double rate = seconds > 0 ? static_cast<double>(m_done) / seconds : 0;
    std::string line =
        fmt::format("{} [{}{}] {}/{}  {:.1f} files/s", m_label, std::string(filled, '#'),
                    std::string(k_bar - filled, '.'), m_done, m_total, rate);
    if (!m_current.empty()) line += "  " + m_current;
    // One cell short of the width keeps the line on a single row, since \r only returns to the
    // start of the current row.
    line = fit_cell(line, m_width > 1 ? m_width - 1 : 79);
    // Back to the line's start, the line, then erase what an older, longer line left.
    // Never throws: the line is drawn from the job's workers and taken away in a destructor.
    write_fully(m_out, fmt::format("\r{}\x1b[K", line));
    m_shown = true;
}

void ProgressLine::clear() {
    std::lock_guard lock(m_mutex);
    if (!m_shown) return;
    write_fully(m_out, "\r\x1b[K");
    m_shown = false;
}

}  // namespace kvr::cli
