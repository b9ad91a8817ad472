#pragma once
#include <string_view>

#include "core/json.hpp"

namespace kvr {

// The event channel from host to interface. emit() may be called from any thread;
// events reach the interface in the order they were sent, and a failed delivery is
// ignored (it never fails the job that emits).
class EventSink {
  public:
    virtual ~EventSink() = default;
    // Sends one named event with its JSON payload.
    virtual void emit(std::string_view name, Json payload) = 0;
    // The same with the payload already written as JSON text (large payloads built without
    // a Json value); a sink that can pass the text on as it is overrides this.
    virtual void emit_text(std::string_view name, std::string json_text) {
        emit(name, Json::parse(json_text));
    }
};

// An event sink that drops everything (for callers that do not listen).
class NullEventSink final : public EventSink {
  public:
    void emit(std::string_view, Json) override {}
};

}  // namespace kvr
