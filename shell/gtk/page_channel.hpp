#pragma once
#include <webkit2/webkit2.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/command_result.hpp"
#include "core/event_sink.hpp"

namespace kvr::shell {

// The name of the isolated script world that holds the relay and the message handler.
inline constexpr const char* k_relay_world = "kestrova-relay";

// Carries replies and events from any thread to the page. Everything posted goes through
// one queue and reaches the page in the order posted, one call of the relay per batch, so a
// background reply always follows the events its job sent before it.
class PageChannel final : public EventSink {
  public:
    // The channel delivers into `view`; it must live as long as the process.
    explicit PageChannel(WebKitWebView* view);

    // Sends a "kestrova:event" with the event's name and payload; any thread.
    void emit(std::string_view name, Json payload) override;
    // Sends the "kestrova:reply" that answers call `id`; any thread.
    void post_reply(const Json& id, const CommandResult& result);

  private:
    struct Item {
        std::string dom_event;
        std::string detail;  // the JSON text
    };

    void post(std::string_view dom_event, const Json& detail);
    void post_text(std::string_view dom_event, std::string detail);
    static gboolean deliver(gpointer self);

    WebKitWebView* m_view;
    std::mutex m_mutex;
    std::vector<Item> m_items;
};

}  // namespace kvr::shell
