#pragma once

namespace kvr::shell {

// Runs in the isolated world of our own page only. It turns the page's "kestrova:call"
// DOM events into messages to the host and hands the host's batches of replies and events
// (a flat array: DOM event type, detail text, type, detail, ...) back to the page as
// "kestrova:reply" and "kestrova:event" DOM events. Every detail crosses the world boundary
// as a JSON text.
inline constexpr const char* k_relay_script = R"js((() => {
  const bridge = window.webkit.messageHandlers.bridge;
  const send = (type, detail) => window.dispatchEvent(new CustomEvent(type, { detail }));
  window.addEventListener("kestrova:call", (event) => {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    let id = null;
    try {
      const call = JSON.parse(detail);
      if (call !== null && typeof call === "object" && "id" in call) id = call.id;
    } catch (_) {}
    bridge.postMessage(detail).catch((error) =>
      send("kestrova:reply", JSON.stringify({ id, ok: false, error: String(error && error.message || error) })));
  });
  Object.defineProperty(globalThis, "__kestrovaDeliver", {
    value: (items) => { for (let i = 0; i + 1 < items.length; i += 2) send(items[i], items[i + 1]); },
  });
})();)js";

}  // namespace kvr::shell
