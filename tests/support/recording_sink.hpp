#pragma once
// Test helper: an event sink that keeps every event, from any thread, in arrival order.
#include <mutex>
#include <string>
#include <vector>

#include "core/event_sink.hpp"

namespace kvr::test {

struct RecordedEvent {
    std::string name;
    Json payload;
};

class RecordingSink final : public EventSink {
  public:
    void emit(std::string_view name, Json payload) override {
        std::lock_guard lock(m_mutex);
        m_events.push_back({std::string(name), std::move(payload)});
    }
    std::vector<RecordedEvent> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    // The payloads of the events with this name.
    std::vector<Json> named(std::string_view name) const {
        std::vector<Json> out;
        for (const auto& e : events())
            if (e.name == name) out.push_back(e.payload);
        return out;
    }
    // The event names in arrival order.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : events()) out.push_back(e.name);
        return out;
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<RecordedEvent> m_events;
};

}  // namespace kvr::test
