#pragma once
#include <webkit2/webkit2.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_result.hpp"
#include "core/event_sink.hpp"

namespace kvr::shell {

// The name of the isolated script world that holds the relay and the message handler.
inline constexpr const char* k_relay_world = "kestrova-relay";

// Carries replies and events from any thread to the page. Everything posted goes through
// one queue and reaches the page in the order posted, one call of the relay per batch, so a
// background reply always follows the events its job sent before it.
// A successful answer at least this long is not handed to the page as a script argument
// (WebKit copies it between processes and converts it on the main thread: seconds for tens
// of megabytes). The page is told an address on our own scheme instead and fetches the
// answer from there, reading it straight into its values.
inline constexpr std::size_t k_fetched_answer_bytes = 256 * 1024;

// Keeps an answer's JSON text until the page fetches it; gives the address's path.
std::string keep_answer(std::string json_text);
// The answer kept under `path` (served once), or none.
std::optional<std::string> take_answer(std::string_view path);

class PageChannel final : public EventSink {
  public:
    // The channel delivers into `view`; it must live as long as the process.
    explicit PageChannel(WebKitWebView* view);

    // Sends a "kestrova:event" with the event's name and payload; any thread.
    void emit(std::string_view name, Json payload) override;
    // The same with the payload's text; a long one is fetched by the page like a long answer.
    void emit_text(std::string_view name, std::string json_text) override;
    // Sends the "kestrova:reply" that answers the call whose id was sent as `id_text` (its
    // JSON text, kept as it came, as parse_request gives it); any thread.
    void post_reply(std::string_view id_text, const CommandResult& result);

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
