#pragma once
// Progress of a job on standard error: one line redrawn in place with a bar, files done of
// the total, the rate and the current file.
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "core/event_sink.hpp"

namespace kvr::cli {

// Listens to a job's events ("scan:*" or "crc:*") and draws them on a terminal, at most ten
// times a second. `label` names the job on the line, e.g. "Analyzing".
class ProgressLine final : public EventSink {
  public:
    ProgressLine(std::FILE* out, std::string label, std::size_t width);
    ~ProgressLine() override;
    void emit(std::string_view name, Json payload) override;
    // Removes the line, so that what follows starts on a clean one.
    void clear();

  private:
    void draw(bool force);

    std::FILE* m_out;
    std::string m_label;
    std::size_t m_width;
    std::mutex m_mutex;
    std::size_t m_done = 0;
    std::size_t m_total = 0;
    std::string m_current;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_last{};
};

}  // namespace kvr::cli
