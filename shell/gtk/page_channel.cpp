#include "shell/gtk/page_channel.hpp"

#include <fmt/format.h>

#include <atomic>
#include <map>

#include "host/request_line.hpp"

namespace kvr::shell {
namespace {

std::mutex g_answers_mutex;
std::map<std::string, std::string, std::less<>> g_answers;
std::atomic<std::uint64_t> g_next_answer{1};

}  // namespace

std::string keep_answer(std::string json_text) {
    auto path = fmt::format("/answers/{}", g_next_answer.fetch_add(1));
    std::lock_guard lock(g_answers_mutex);
    g_answers.emplace(path, std::move(json_text));
    return path;
}

std::optional<std::string> take_answer(std::string_view path) {
    std::lock_guard lock(g_answers_mutex);
    const auto found = g_answers.find(path);
    if (found == g_answers.end()) return std::nullopt;
    std::string text = std::move(found->second);
    g_answers.erase(found);
    return text;
}

PageChannel::PageChannel(WebKitWebView* view) : m_view(view) {}

void PageChannel::emit(std::string_view name, Json payload) {
    Json detail = Json::object();
    detail["event"] = name;
    detail["payload"] = std::move(payload);
    post("kestrova:event", detail);
}

void PageChannel::emit_text(std::string_view name, std::string json_text) {
    const std::string event = Json(name).dump();
    if (json_text.size() >= k_fetched_answer_bytes) {
        const std::string path = keep_answer(std::move(json_text));
        post_text("kestrova:event",
                  fmt::format(R"({{"event":{},"fetch":"kestrova://app{}"}})", event, path));
        return;
    }
    post_text("kestrova:event", fmt::format(R"({{"event":{},"payload":{}}})", event, json_text));
}

void PageChannel::post_reply(std::string_view id_text, const CommandResult& result) {
    if (result && result->ready_text() && result->ready_text()->size() >= k_fetched_answer_bytes) {
        // Queued like any reply, so it still follows the job's events and precedes later ones.
        const std::string path = keep_answer(*result->ready_text());
        post_text(
            "kestrova:reply",
            fmt::format(R"({{"id":{},"ok":true,"fetch":"kestrova://app{}"}})", id_text, path));
        return;
    }
    post_text("kestrova:reply", reply_line(id_text, result));
}

void PageChannel::post(std::string_view dom_event, const Json& detail) {
    // Serialise on the posting thread; the main thread only hands the texts over.
    post_text(dom_event, to_wire(detail));
}

void PageChannel::post_text(std::string_view dom_event, std::string detail) {
    Item item{std::string(dom_event), std::move(detail)};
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
    std::vector<Item> batch;
    {
        std::lock_guard lock(self->m_mutex);
        batch.swap(self->m_items);
    }
    if (batch.empty()) return G_SOURCE_REMOVE;
    // The texts travel as arguments of the relay's function, not inside its source: WebKit
    // copies an argument string into the page as it is, where a string literal of the same
    // size would first have to be parsed as script (seconds for tens of megabytes). Each
    // text is an argument of its own (a0, a1, ...): WebKit refuses arrays as arguments.
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    std::string body = "globalThis.__kestrovaDeliver?.([";
    std::size_t index = 0;
    const auto add = [&](std::string&& text) {
        const std::string name = fmt::format("a{}", index);
        body += index == 0 ? name : "," + name;
        ++index;
        // The variant takes the text over as it is: no copy, and no second UTF-8 check of
        // tens of megabytes on this thread. Our texts are valid UTF-8 without NUL bytes
        // (to_wire escapes or replaces everything else), as a trusted string variant needs.
        auto* owned = new std::string(std::move(text));
        GVariant* value = g_variant_new_from_data(
            G_VARIANT_TYPE_STRING, owned->c_str(), owned->size() + 1, TRUE,
            [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
        g_variant_builder_add(&arguments, "{sv}", name.c_str(), value);
    };
    for (auto& item : batch) {
        add(std::move(item.dom_event));
        add(std::move(item.detail));
    }
    body += "]);";
    // A page that is gone or not loaded yet simply misses the batch: delivery failures
    // are ignored by design. The calls run in the page in the order they are made.
    webkit_web_view_call_async_javascript_function(
        self->m_view, body.data(), static_cast<gssize>(body.size()),
        g_variant_builder_end(&arguments), k_relay_world, "kestrova://app/relay", nullptr, nullptr,
        nullptr);
    return G_SOURCE_REMOVE;
}

}  // namespace kvr::shell
