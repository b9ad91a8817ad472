/*
 * Collects records from several threads as JSON text and sends them in batches. add() appends each
 * row and its index to two parallel lists under one lock, and send_locked() wraps both in an event
 * and empties them. finish() belongs after the last add(), as it sends the remainder.
 */
#include "jobs/record_batches.hpp"

#include <charconv>

#include "jobs/job_runner.hpp"

namespace kvr {
namespace {
constexpr auto k_batch_gap = std::chrono::milliseconds(250);
}  // namespace

RecordBatches::RecordBatches(EventSink& events)
    : m_events(events), m_last_sent(std::chrono::steady_clock::now()) {}

void RecordBatches::add(std::size_t index, MediaRecord&& record) {
    // Written outside the lock: the workers write their rows side by side. The record itself
    // is not kept.
    std::string row;
    append_positional_row(row, record);
    // The largest 64-bit index has 20 digits, so the conversion always fits.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    std::lock_guard lock(m_mutex);
    if (m_pending != 0) {
        m_rows += ',';
        m_at += ',';
    }
    m_rows += row;
    m_at.append(digits, end);
    ++m_pending;
    // The age is checked only when a record arrives; there is no timer.
    if (m_pending >= k_batch_records ||
        std::chrono::steady_clock::now() - m_last_sent >= k_batch_gap)
        send_locked();
}

std::size_t RecordBatches::finish() {
    std::lock_guard lock(m_mutex);
    if (m_pending != 0) send_locked();
    return m_sent;
}

// The caller must hold m_mutex.
void RecordBatches::send_locked() {
    static const std::string head = R"({"layout":)" + positional_layout_text() + R"(,"rows":[)";
    std::string text;
    text.reserve(head.size() + m_rows.size() + m_at.size() + 16);
    text += head;
    text += m_rows;
    text += R"(],"at":[)";
    text += m_at;
    text += "]}";
    emit_text_quietly(m_events, "scan:records", std::move(text));
    // A batch the sink lost by throwing is counted as well.
    m_sent += m_pending;
    m_pending = 0;
    m_rows.clear();
    m_at.clear();
    m_last_sent = std::chrono::steady_clock::now();
}

}  // namespace kvr
