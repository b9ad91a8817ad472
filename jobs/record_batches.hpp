#pragma once
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

#include "analysis/media_record.hpp"
#include "core/event_sink.hpp"

namespace kvr {

// Sends a scan's records while it runs, so that at its end only the last few are left to
// deliver. Each `scan:records` event holds a batch in the positional form with the index of
// each record's file in the listing: {"layout": [...], "rows": [...], "at": [...]}. A batch
// leaves once it holds `k_batch_records` records or a quarter of a second after the last.
// Any thread may add.
class RecordBatches {
  public:
    static constexpr std::size_t k_batch_records = 1000;

    explicit RecordBatches(EventSink& events);

    void add(std::size_t index, MediaRecord&& record);
    // Sends the records not yet sent; gives how many were sent in all.
    std::size_t finish();

  private:
    void send_locked();

    EventSink& m_events;
    std::mutex m_mutex;
    std::string m_rows;
    std::string m_at;
    std::size_t m_pending = 0;
    std::size_t m_sent = 0;
    std::chrono::steady_clock::time_point m_last_sent;
};

}  // namespace kvr
