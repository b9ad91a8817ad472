#include "platform/linux/gui/page_channel.hpp"

namespace kvr::platform::gui {

PageChannel::PageChannel(WebKitWebView* view) : m_view(view) {}

void PageChannel::emit(std::string_view name, Json payload) {
    Json detail = Json::object();
    detail["event"] = name;
    detail["payload"] = std::move(payload);
    post("kestrova:event", detail);
}

void PageChannel::post_reply(const Json& id, const CommandResult& result) {
    Json detail = Json::object();
    detail["id"] = id;
    detail["ok"] = result.has_value();
    if (result) {
        detail["value"] = *result;
    } else {
        detail["error"] = result.error();
    }
    post("kestrova:reply", detail);
}

void PageChannel::post(std::string_view dom_event, const Json& detail) {
    // Serialise on the posting thread; the main thread only joins the texts.
    std::string item = to_wire(Json::array({dom_event, to_wire(detail)}));
    bool was_empty = false;
    {
        std::lock_guard lock(m_mutex);
        was_empty = m_items.empty();
        m_items.push_back(std::move(item));
    }
    // One idle callback per non-empty queue; g_idle_add is safe from any thread and
    // touches no GTK or WebKit object.
    if (was_empty) g_idle_add(&PageChannel::deliver, this);
}

gboolean PageChannel::deliver(gpointer data) {
    auto* self = static_cast<PageChannel*>(data);
    std::vector<std::string> batch;
    {
        std::lock_guard lock(self->m_mutex);
        batch.swap(self->m_items);
    }
    if (batch.empty()) return G_SOURCE_REMOVE;
    std::size_t size = 64;
    for (const auto& item : batch) size += item.size() + 1;
    std::string script;
    script.reserve(size);
    script += "globalThis.__kestrovaDeliver?.([";
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (i != 0) script += ',';
        script += batch[i];
    }
    script += "]);";
    // A page that is gone or not loaded yet simply misses the batch: delivery failures
    // are ignored by design.
    webkit_web_view_evaluate_javascript(self->m_view, script.data(),
                                        static_cast<gssize>(script.size()), k_relay_world,
                                        "kestrova://app/relay", nullptr, nullptr, nullptr);
    return G_SOURCE_REMOVE;
}

}  // namespace kvr::platform::gui
